// The labelled edit controls of the settings area: an edit that owns a
// caption label, knows the kind of value it holds, filters keystrokes by
// that kind, validates and normalises its text when the focus leaves, and
// shows a formatted text while it has no focus; the same edit with a button
// inside its right edge; a plain label; and the links that keep further
// controls placed around an edit. GUI thread only.
#pragma once

#include "EuTypes.h"
#include "VelUtilDateTime.h"

#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QToolButton;

// Where a label or linked control stands relative to its master control.
enum TEuPosition {
  poLeftTop,
  poLeftCenter,
  poLeftBottom,
  poRightTop,
  poRightCenter,
  poRightBottom,
  poTopLeft,
  poTopCenter,
  poTopRight,
  poBottomLeft,
  poBottomCenter,
  poBottomRight
};

// The kind of value an edit holds.
enum TEuDataType { dtCurrency, dtDate, dtDateTime, dtFloat, dtInteger, dtString, dtTime, dtShortTime };

// Places AControl beside AMaster at APosition, ASpace pixels away. A label
// that sizes itself to its text takes its natural size first. With
// AAutoSize the control also takes the master's height (left and right
// positions) or width (top and bottom positions). Both controls must share a
// parent.
void PosicionarControle(QWidget* AMaster, QWidget* AControl, TEuPosition APosition, bool AAutoSize,
                        int ASpace);

// A plain label.
class TEuLabel : public QLabel {
  Q_OBJECT
public:
  explicit TEuLabel(QWidget* AParent = nullptr);
  explicit TEuLabel(const QString& ACaption, QWidget* AParent = nullptr);
};

class TEuLinkControls;

// One control kept beside a master edit. It is placed again whenever its
// Control, AutoSize, Position or Space changes, and whenever the master moves
// or resizes. A linked control that is freed elsewhere is unlinked, not
// freed.
class TEuLinkControl {
public:
  explicit TEuLinkControl(TEuLinkControls* ACollection);

  QWidget* Control() const { return FControl; }
  void SetControl(QWidget* Value);
  // Default False.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // Default poRightCenter.
  TEuPosition Position() const { return FPosition; }
  void SetPosition(TEuPosition Value);
  // Gap in pixels, default 5.
  int Space() const { return FSpace; }
  void SetSpace(int Value);

  // Places the control beside the master (nothing without a control).
  void AdjustControl();

private:
  TEuLinkControls* FCollection;
  QPointer<QWidget> FControl;
  bool FAutoSize = false;
  TEuPosition FPosition = poRightCenter;
  int FSpace = 5;
};

// The links of one master control, in order.
class TEuLinkControls {
public:
  explicit TEuLinkControls(QWidget* AMaster);
  TEuLinkControls(const TEuLinkControls&) = delete;
  TEuLinkControls& operator=(const TEuLinkControls&) = delete;

  QWidget* Master() const { return FMaster; }
  // Appends a new link and returns it (owned by the collection).
  TEuLinkControl* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  // The link at Index; raises EListError outside 0 .. Count - 1.
  TEuLinkControl* GetItem(int Index) const;
  // Copies control, auto-size, position and space of Value into the link at
  // Index.
  void SetItem(int Index, const TEuLinkControl& Value);
  void Clear();
  // Places every link's control.
  void AdjustControls();

private:
  QWidget* FMaster;
  std::vector<std::unique_ptr<TEuLinkControl>> FItems;
};

// A single-line edit with an owned caption label and a kind of value.
//
// Every change of the text first calls OnChange (and emits textChanged), then
// marks the edit not validated. While it has no focus the edit shows
// DisplayText with Alignment. Its background is DisabledColor when disabled
// or read-only, else EnabledColor.
class TEuEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TEuEdit(QWidget* AParent = nullptr);
  ~TEuEdit() override;

  // Default taLeftJustify; DataType sets it.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // Default False.
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool Value) { setReadOnly(Value); }
  // Default True: the whole text is selected when the edit takes the focus
  // from the keyboard, after a failed validation and after a button click.
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  // Default ecNormal: typed letters keep their case.
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  // Default: the system button-face colour.
  QColor DisabledColor() const { return FDisabledColor; }
  void SetDisabledColor(const QColor& Value);
  // Default: the system window colour.
  QColor EnabledColor() const { return FEnabledColor; }
  void SetEnabledColor(const QColor& Value);
  // Default dtString. A change sets Alignment: right for currency, float and
  // integer, left for the others.
  TEuDataType DataType() const { return FDataType; }
  void SetDataType(TEuDataType Value);
  // Mask of the display text: a number mask for currency, float and
  // integer, a date-time mask for the date and time kinds. Default empty.
  QString DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& Value);
  // The owned label.
  TEuLabel* Label() const { return FLabel.data(); }
  QString LabelCaption() const;
  void SetLabelCaption(const QString& Value);
  QFont LabelFont() const;
  void SetLabelFont(const QFont& Value);
  // Default True.
  bool LabelVisible() const { return FLabelVisible; }
  void SetLabelVisible(bool Value);
  // Default poLeftCenter.
  TEuPosition LabelPos() const { return FLabelPos; }
  void SetLabelPos(TEuPosition Value);
  // Default 3.
  quint8 LabelSpace() const { return FLabelSpace; }
  void SetLabelSpace(quint8 Value);
  // Fixed label width; default 0: the label sizes itself to its caption.
  int LabelWidth() const { return FLabelWidth; }
  void SetLabelWidth(int Value);
  TEuLinkControls* LinkControls() const { return FLinkControls.get(); }
  // Default False: an empty text fails validation when True.
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  // Default 0; otherwise an all-digit text is zero-filled (or cut) to this
  // width on validation.
  quint8 StrZero() const { return FStrZero; }
  void SetStrZero(quint8 Value) { FStrZero = Value; }
  // Default True.
  bool TrimText() const { return FTrimText; }
  void SetTrimText(bool Value) { FTrimText = Value; }
  // Default True.
  bool ValidateOnExit() const { return FValidateOnExit; }
  void SetValidateOnExit(bool Value) { FValidateOnExit = Value; }
  // For dtString: the only characters that may be typed; empty: any.
  QString ValidChars() const { return FValidChars; }
  void SetValidChars(const QString& Value) { FValidChars = Value; }

  // Called on every change of the text, before the edit is marked not
  // validated.
  TNotifyEvent OnChange;
  // Called at the end of a successful validation; an exception it raises
  // fails the validation.
  TNotifyEvent OnValidate;

  // Typed values. A read of an empty text gives 0; a non-empty text that
  // does not parse raises EConvertError. A write replaces the text with the
  // value's default text in the current format settings.
  TCurrency AsCurrency() const;
  void SetAsCurrency(TCurrency Value);
  TDateTime AsDate() const;
  void SetAsDate(TDateTime Value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  int AsInteger() const;
  void SetAsInteger(int Value);
  QString AsString() const { return text(); }
  void SetAsString(const QString& Value) { setText(Value); }
  TDateTime AsTime() const;
  void SetAsTime(TDateTime Value);
  TDateTime AsShortTime() const;
  void SetAsShortTime(TDateTime Value);

  // The text shown while the edit has no focus: empty for an empty text,
  // the text for dtString, else the value formatted with DisplayFormat (or
  // its default text); the raw text when it does not parse. Never raises.
  QString DisplayText() const;
  // The text is empty.
  bool IsNull() const { return text().isEmpty(); }
  // False after every change of the text, True after a successful Validate.
  bool Validated() const { return FValidated; }

  // Trims (TrimText), zero-fills (StrZero), checks Required, normalises the
  // text by DataType and calls OnValidate. Does nothing when already
  // validated. On an error the focus returns to the edit, its text is
  // selected, and the error is raised again; the edit stays not validated.
  void Validate();

  // True when the character may be typed into an edit of this kind.
  bool CaractereValido(QChar Key) const;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  QRect displayTextRect() const;
  QString cased(const QString& Text) const;
  void textChangedHandler();
  void UpdateColors();
  void UpdateLabel();
  void AdjustLabel();
  void replaceText(const QString& Value);
  QString normalisedText(const QString& Text) const;

  // The label stands beside the edit, on the edit's parent; the edit frees
  // it unless the parent already has.
  QPointer<TEuLabel> FLabel;
  std::unique_ptr<TEuLinkControls> FLinkControls;
  TAlignment FAlignment = taLeftJustify;
  TEditCharCase FCharCase = ecNormal;
  bool FAutoSelect = true;
  QColor FDisabledColor;
  QColor FEnabledColor;
  TEuDataType FDataType = dtString;
  QString FDisplayFormat;
  bool FLabelVisible = true;
  TEuPosition FLabelPos = poLeftCenter;
  quint8 FLabelSpace = 3;
  int FLabelWidth = 0;
  bool FRequired = false;
  quint8 FStrZero = 0;
  bool FTrimText = true;
  bool FValidateOnExit = true;
  QString FValidChars;
  bool FValidated = false;
};

// The edit with a small button inside its right edge (the "..." button of
// the printer and file settings). Clicking the button, or pressing
// ButtonShortCut while the button is visible and enabled, focuses the edit,
// calls OnButtonClick and selects the text when auto-select is on. Enter
// and Escape go on to the window (its default and cancel buttons). The
// button works on a read-only edit too.
class TEuComboEdit : public TEuEdit {
  Q_OBJECT
public:
  explicit TEuComboEdit(QWidget* AParent = nullptr);
  ~TEuComboEdit() override;

  // Default Qt::PointingHandCursor.
  Qt::CursorShape ButtonCursor() const;
  void SetButtonCursor(Qt::CursorShape Value);
  // A strip of ButtonNumGlyphs pictures side by side: normal, disabled
  // (further ones are not used). At creation: an ellipsis, two glyphs.
  QPixmap ButtonGlyph() const { return FButtonGlyph; }
  void SetButtonGlyph(const QPixmap& Value);
  QString ButtonHint() const;
  void SetButtonHint(const QString& Value);
  int ButtonNumGlyphs() const { return FButtonNumGlyphs; }
  void SetButtonNumGlyphs(int Value);
  // Default Alt+Down.
  QKeySequence ButtonShortCut() const { return FButtonShortCut; }
  void SetButtonShortCut(const QKeySequence& Value) { FButtonShortCut = Value; }
  // Default True; False hides the button and gives its room to the text.
  bool ButtonVisible() const { return FButtonVisible; }
  void SetButtonVisible(bool Value);
  // Default 17.
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  // The button itself (owned by the edit).
  QToolButton* Button() const { return FButton; }

  TNotifyEvent OnButtonClick;

  // Does what a click on the button does.
  void ButtonClick();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void layoutButton();
  void updateGlyph();
  void clickAndReport();

  QToolButton* FButton = nullptr;
  QPixmap FButtonGlyph;
  int FButtonNumGlyphs = 2;
  QKeySequence FButtonShortCut;
  bool FButtonVisible = true;
  int FButtonWidth = 17;
};
