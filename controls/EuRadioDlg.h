// The choice dialog: a modal window with a group of radio buttons and OK and
// Cancel buttons that reports the option the operator chose.
#pragma once

#include "EuTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QDialog;
class QGroupBox;
class QButtonGroup;
class QPushButton;
class QRadioButton;

// The dialog's window and controls live on the GUI thread whatever thread
// creates the component: every member may be called from any thread, and one
// called elsewhere runs on the GUI thread through a blocking queued call (see
// EuDialogs.h). One instance is used by one thread at a time.
class TEuRadioDlg : public QObject {
  Q_OBJECT
public:
  // Creates the component with its window, radio group and buttons. The
  // window starts with a dialog frame, not staying on top, font Arial 12 pt.
  explicit TEuRadioDlg(QObject* AOwner = nullptr);
  ~TEuRadioDlg() override;

  TBorderIcons BorderIcons() const;
  void SetBorderIcons(TBorderIcons Value);
  TFormBorderStyle BorderStyle() const;
  void SetBorderStyle(TFormBorderStyle Value);
  TFormStyle FormStyle() const;
  void SetFormStyle(TFormStyle Value);

  // The options, in order. The setter copies the list and makes one radio
  // button per option, all enabled, with no option selected.
  QStringList Items() const;
  void SetItems(const QStringList& Value);

  // The selected option, -1 when none; a value outside the options selects
  // none.
  int ItemIndex() const;
  void SetItemIndex(int Value);

  // The window's caption.
  QString Title() const;
  void SetTitle(const QString& Value);

  // Enabled state of option Index; raises EListError for an index outside
  // the options.
  bool GetItemEnabled(int Index) const;
  void SetItemEnabled(int Index, bool Value);

  // The radio button of option Index (owned by the dialog, living on the GUI
  // thread); raises EListError for an index outside the options.
  QRadioButton* GetRadioButton(int Index) const;

  // The dialog's window (owned by the dialog, living on the GUI thread).
  QDialog* Form() const { return FForm; }

  // Shows the dialog modally and waits for the operator. Before showing it,
  // an ItemIndex outside the options or on a disabled option moves to the
  // first enabled option (left as it is when none is enabled). True when the
  // operator closed it with OK; Cancel, Escape or the close button give
  // False and leave ItemIndex where the operator left it. Raises Exception
  // "TEuRadioDlg: Não existem itens" when there are no options.
  bool Execute();

  // Shows a dialog with ATitle (or "Opções") and the options AItems,
  // preselecting AIndex; on OK, AIndex becomes the chosen index and the
  // result is True. AIndex is left alone on Cancel.
  static bool ClassExecute(const QString& ATitle, const QStringList& AItems, int& AIndex);
  static bool ClassExecute(const QStringList& AItems, int& AIndex);

  // As above, preselecting the first option equal to AValue (exact, case
  // sensitive; none when absent); on OK, AValue becomes the chosen option's
  // text.
  static bool ClassExecute(const QString& ATitle, const QStringList& AItems, QString& AValue);
  static bool ClassExecute(const QStringList& AItems, QString& AValue);

private:
  void buildParts();
  void applyWindowFlags();
  void layoutParts();
  void checkIndex(int Index) const;

  QDialog* FForm = nullptr;
  QGroupBox* FRadioGroup = nullptr;
  QButtonGroup* FButtons = nullptr;
  QPushButton* FOkButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QStringList FItems;
  TBorderIcons FBorderIcons = TBorderIcons(biSystemMenu) | biMinimize | biMaximize;
  TFormBorderStyle FBorderStyle = bsDialog;
  TFormStyle FFormStyle = fsNormal;
};
