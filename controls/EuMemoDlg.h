// The memo input dialog: a modal window with a multi-line text box and OK
// and Cancel buttons that lets the operator edit a list of lines.
#pragma once

#include "EuTypes.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

// The multi-line text box of the dialog: keeps its text in CharCase.
class TEuCaseMemo : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TEuCaseMemo(QWidget* AParent = nullptr);

  // Default ecNormal. Setting it converts the current text too.
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);

  // The text box's lines.
  QStringList Lines() const;
  void SetLines(const QStringList& Value);

  // At most this many characters may be typed; 0: no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value) { FMaxLength = Value; }

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void insertFromMimeData(const QMimeData* Source) override;

private:
  QString cased(const QString& Text) const;
  void insertLimited(const QString& Text);

  TEditCharCase FCharCase = ecNormal;
  int FMaxLength = 0;
};

// The dialog's window exists only while Execute runs, on the GUI thread:
// Execute and ClassExecute may be called from any thread (a call from
// another thread runs on the GUI thread through a blocking queued call).
class TEuMemoDlg : public QObject {
  Q_OBJECT
public:
  explicit TEuMemoDlg(QObject* AOwner = nullptr);

  // Default ecNormal.
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value) { FCharCase = Value; }
  // Window height, default 300.
  int Height() const { return FHeight; }
  void SetHeight(int Value) { FHeight = Value; }
  // The lines (a copy is kept).
  QStringList Lines() const { return FLines; }
  void SetLines(const QStringList& Value) { FLines = Value; }
  // Default 0: no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value) { FMaxLength = Value; }
  // Default False.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Default ssNone.
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value) { FScrollBars = Value; }
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  // Window width, default 600.
  int Width() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Value; }
  // Default False. The text box wraps words whatever this says.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; }

  // Shows the dialog modally. True when the operator confirmed with OK: the
  // lines then hold the edited lines. False (Cancel, Escape, the close
  // button) leaves the lines unchanged.
  bool Execute();

  // Shows a dialog titled ATitle with AText split into lines; on OK, AText
  // becomes the edited lines, each followed by CR LF, and the result is
  // True.
  static bool ClassExecute(const QString& ATitle, QString& AText);

private:
  TEditCharCase FCharCase = ecNormal;
  int FHeight = 300;
  QStringList FLines;
  int FMaxLength = 0;
  bool FReadOnly = false;
  TScrollStyle FScrollBars = ssNone;
  QString FTitle;
  int FWidth = 600;
  bool FWordWrap = false;
};
