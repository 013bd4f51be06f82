/*
 * Standard edit controls built on Qt widgets. PosicionarControle places one widget beside, above
 * or below a master widget. TEuLinkControls keeps a list of such placements and replays them
 * whenever the master moves or resizes. TEuEdit is a line edit with a caption label, a data type
 * that filters keystrokes, a Validate step that normalises the text, and a formatted display
 * whenever it lacks focus. Typing resets the validated state, and leaving the field runs Validate.
 * TEuComboEdit adds an embedded tool button, fired by a click or a shortcut key, whose errors,
 * like those of validation on exit, are shown once the event ends.
 */
#include "EuStdCtrls.h"

#include "EuDateTime.h"
#include "EuDialogs.h"
#include "EuFmt.h"
#include "EuString.h"
#include "VelBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>

namespace {

// The left and right positions put the control beside the master; every other position puts it
// above or below.
bool isLeftPosition(TEuPosition P) { return P == poLeftTop || P == poLeftCenter || P == poLeftBottom; }

bool isRightPosition(TEuPosition P) {
  return P == poRightTop || P == poRightCenter || P == poRightBottom;
}

// The master's bounds in the coordinates of the control's parent.
QRect masterBounds(const QWidget* AMaster, const QWidget* AControl) {
  // When both widgets share a parent, or the control has none, the master's geometry is already in
  // the right coordinates; otherwise its top-left corner is mapped through global coordinates into
  // the control's parent.
  const QWidget* controlParent = AControl->parentWidget();
  if (controlParent == AMaster->parentWidget() || controlParent == nullptr)
    return AMaster->geometry();
  const QPoint topLeft = controlParent->mapFromGlobal(AMaster->mapToGlobal(QPoint(0, 0)));
  return QRect(topLeft, AMaster->size());
}

// A key event's text that the edit would insert (printable characters).
bool insertsText(const QString& Text) {
  // Control characters (below 0x20) and DEL (0x7F) do not count as typed text, so keys such as
  // Backspace or Tab go to the line edit's default handling.
  return !Text.isEmpty() && Text[0].unicode() >= 0x20 && Text[0].unicode() != 0x7F;
}

QString messageOf(const std::exception& Error) {
  // Errors of the project's Exception type give their Message(); any other std::exception gives
  // what() decoded as UTF-8.
  if (const auto* error = dynamic_cast<const Exception*>(&Error))
    return error->Message();
  return QString::fromUtf8(Error.what());
}

// The error box for an error that ended an event of the window; shown once
// the event is over, as the window's message loop would show it.
void reportLater(QObject* Context, const std::exception& Error) {
  // The message is copied out now because Error does not outlive the handler. The zero-delay timer
  // fires after the current event returns, and it is tied to Context, so nothing is shown if that
  // widget is destroyed first.
  const QString message = messageOf(Error);
  QTimer::singleShot(0, Context, [message] { ShowErrorMessage(message); });
}

// The two glyphs (normal, disabled) of the ellipsis button, side by side.
QPixmap ellipsisGlyphs() {
  constexpr int Size = 11;
  // The strip is 22 by 11 pixels. Each glyph has three 2x2 dots at x = 1, 5 and 9 within its half,
  // at y = 7: black in the left half and gray in the right half.
  QPixmap strip(2 * Size, Size);
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  const QColor colors[2] = {Qt::black, Qt::gray};
  for (int glyph = 0; glyph < 2; ++glyph)
    for (int dot = 0; dot < 3; ++dot)
      painter.fillRect(glyph * Size + 1 + dot * 4, 7, 2, 2, colors[glyph]);
  return strip;
}

}  // namespace

void PosicionarControle(QWidget* AMaster, QWidget* AControl, TEuPosition APosition, bool AAutoSize,
                        int ASpace) {
  // A missing master or control leaves everything unchanged.
  if (AMaster == nullptr || AControl == nullptr)
    return;

  // A label without a fixed width sizes itself to its caption first.
  if (auto* label = qobject_cast<QLabel*>(AControl))
    if (label->minimumWidth() != label->maximumWidth())
      label->adjustSize();

  const QRect m = masterBounds(AMaster, AControl);
  // AutoSize stretches the control to the master's height when it sits beside the master, and to
  // the master's width when it sits above or below.
  if (AAutoSize) {
    if (isLeftPosition(APosition) || isRightPosition(APosition))
      AControl->resize(AControl->width(), m.height());
    else
      AControl->resize(m.width(), AControl->height());
  }

  const QSize c = AControl->size();
  int left = 0;
  int top = 0;
  if (isLeftPosition(APosition) || isRightPosition(APosition)) {
    // With the master at left 100 and width 80, a control 50 wide and ASpace 4: a left position
    // gives 100-4-50 = 46, and a right position gives 100+80+4 = 184.
    left = isLeftPosition(APosition) ? m.left() - ASpace - c.width() : m.left() + m.width() + ASpace;
    switch (APosition) {
      case poLeftTop:
      case poRightTop:
        top = m.top();
        break;
      case poLeftCenter:
      case poRightCenter:
        // Centring example: master top 20, master height 30, control height 20 gives 20 +
        // (30-20)/2 = 25.
        top = m.top() + (m.height() - c.height()) / 2;
        break;
      default:
        // The bottom positions (poLeftBottom, poRightBottom) reach here and align the control's
        // bottom edge with the master's.
        top = m.top() + m.height() - c.height();
        break;
    }
  } else {
    // This relies on the top positions coming no later than poTopRight in TEuPosition; the left
    // and right positions have already been handled above.
    top = APosition <= poTopRight ? m.top() - ASpace - c.height() : m.top() + m.height() + ASpace;
    switch (APosition) {
      case poTopLeft:
      case poBottomLeft:
        left = m.left();
        break;
      case poTopCenter:
      case poBottomCenter:
        left = m.left() + (m.width() - c.width()) / 2;
        break;
      default:
        // The right-aligned positions reach here and align the control's right edge with the
        // master's right edge.
        left = m.left() + m.width() - c.width();
        break;
    }
  }
  AControl->move(left, top);
}

// ---- TEuLabel ----

TEuLabel::TEuLabel(QWidget* AParent) : QLabel(AParent) {}

TEuLabel::TEuLabel(const QString& ACaption, QWidget* AParent) : QLabel(ACaption, AParent) {}

// ---- TEuLinkControl, TEuLinkControls ----

TEuLinkControl::TEuLinkControl(TEuLinkControls* ACollection) : FCollection(ACollection) {}

// Each setter repositions the control at once with the current settings.
void TEuLinkControl::SetControl(QWidget* Value) {
  FControl = Value;
  AdjustControl();
}

void TEuLinkControl::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustControl();
}

void TEuLinkControl::SetPosition(TEuPosition Value) {
  FPosition = Value;
  AdjustControl();
}

void TEuLinkControl::SetSpace(int Value) {
  FSpace = Value;
  AdjustControl();
}

// Nothing happens until a control is assigned; the master comes from the owning collection.
void TEuLinkControl::AdjustControl() {
  if (FControl)
    PosicionarControle(FCollection->Master(), FControl, FPosition, FAutoSize, FSpace);
}

TEuLinkControls::TEuLinkControls(QWidget* AMaster) : FMaster(AMaster) {}

// Items are owned by the collection through unique_ptr, so the returned pointer stays valid across
// later Adds until Clear runs.
TEuLinkControl* TEuLinkControls::Add() {
  FItems.push_back(std::make_unique<TEuLinkControl>(this));
  return FItems.back().get();
}

TEuLinkControl* TEuLinkControls::GetItem(int Index) const {
  // Any index outside 0..Count()-1 goes to RaiseListIndexError.
  if (Index < 0 || Index >= Count())
    RaiseListIndexError(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

// Every setter repositions, and the control is assigned last, so the copied control ends up placed
// with all the copied settings.
void TEuLinkControls::SetItem(int Index, const TEuLinkControl& Value) {
  TEuLinkControl* item = GetItem(Index);
  item->SetAutoSize(Value.AutoSize());
  item->SetPosition(Value.Position());
  item->SetSpace(Value.Space());
  item->SetControl(Value.Control());
}

// Destroys the items and with them every pointer handed out by Add or GetItem; the linked widgets
// themselves are left untouched.
void TEuLinkControls::Clear() { FItems.clear(); }

// Called from the edit's move and resize events, so linked controls follow the master.
void TEuLinkControls::AdjustControls() {
  for (const auto& item : FItems)
    item->AdjustControl();
}

// ---- TEuEdit ----

TEuEdit::TEuEdit(QWidget* AParent)
    : QLineEdit(AParent),
      FLabel(new TEuLabel(AParent)),
      FLinkControls(std::make_unique<TEuLinkControls>(this)),
      FDisabledColor(QApplication::palette().color(QPalette::Button)),
      FEnabledColor(QApplication::palette().color(QPalette::Base)) {
  // The buddy lets the label's mnemonic move focus to the edit. The label is a sibling created on
  // the edit's parent, not a child of the edit.
  FLabel->setBuddy(this);
  // Connected first, so that OnChange runs before any other receiver.
  connect(this, &QLineEdit::textChanged, this, [this] { textChangedHandler(); });
  UpdateColors();
  UpdateLabel();
}

// The label belongs to the edit's parent, so the edit deletes it itself. FLabel reads as null once
// the label is gone, so a label already destroyed with the parent is not deleted twice.
TEuEdit::~TEuEdit() { delete FLabel.data(); }

// Every text change clears FValidated, including changes made inside Validate itself; Validate
// sets it back only at the very end.
void TEuEdit::textChangedHandler() {
  if (OnChange)
    OnChange(this);
  FValidated = false;
}

// Skipping setText for equal text avoids a textChanged signal, so OnChange does not fire and the
// validated state is not lost.
void TEuEdit::replaceText(const QString& Value) {
  if (Value != text())
    setText(Value);
}

QString TEuEdit::cased(const QString& Text) const {
  switch (FCharCase) {
    case ecUpperCase:
      return UpperCaseSameLength(Text);
    case ecLowerCase:
      return Text.toLower();
    case ecNormal:
      break;
  }
  return Text;
}

void TEuEdit::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  // The table is indexed by the TAlignment value in the order left, right, centre; paintEvent uses
  // the same table.
  static constexpr Qt::Alignment Horizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  setAlignment(Horizontal[Value] | Qt::AlignVCenter);
  update();
}

void TEuEdit::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  // Changing the case also rewrites the text already entered.
  replaceText(cased(text()));
  update();
}

void TEuEdit::SetDisabledColor(const QColor& Value) {
  FDisabledColor = Value;
  UpdateColors();
}

void TEuEdit::SetEnabledColor(const QColor& Value) {
  FEnabledColor = Value;
  UpdateColors();
}

void TEuEdit::SetDataType(TEuDataType Value) {
  // A repeated set returns early, so it does not override an alignment chosen after the type.
  if (Value == FDataType)
    return;
  FDataType = Value;
  // Numeric types are right-justified and every other type left-justified.
  const bool numeric = Value == dtCurrency || Value == dtFloat || Value == dtInteger;
  SetAlignment(numeric ? taRightJustify : taLeftJustify);
}

void TEuEdit::SetDisplayFormat(const QString& Value) {
  FDisplayFormat = Value;
  update();
}

QString TEuEdit::LabelCaption() const { return FLabel ? FLabel->text() : QString(); }

void TEuEdit::SetLabelCaption(const QString& Value) {
  if (!FLabel)
    return;
  FLabel->setText(Value);
  AdjustLabel();
}

QFont TEuEdit::LabelFont() const { return FLabel ? FLabel->font() : QFont(); }

void TEuEdit::SetLabelFont(const QFont& Value) {
  if (!FLabel)
    return;
  FLabel->setFont(Value);
  AdjustLabel();
}

void TEuEdit::SetLabelVisible(bool Value) {
  FLabelVisible = Value;
  UpdateLabel();
}

void TEuEdit::SetLabelPos(TEuPosition Value) {
  FLabelPos = Value;
  AdjustLabel();
}

void TEuEdit::SetLabelSpace(quint8 Value) {
  FLabelSpace = Value;
  AdjustLabel();
}

void TEuEdit::SetLabelWidth(int Value) {
  FLabelWidth = Value;
  AdjustLabel();
}

void TEuEdit::UpdateColors() {
  QPalette colors = palette();
  // A disabled or read-only edit uses DisabledColor as its background; otherwise it uses
  // EnabledColor.
  colors.setColor(QPalette::Base, !isEnabled() || isReadOnly() ? FDisabledColor : FEnabledColor);
  setPalette(colors);
}

void TEuEdit::UpdateLabel() {
  if (!FLabel)
    return;
  // The label follows the edit to a new parent. It is shown only when the edit has a parent, is
  // visible within it, and LabelVisible is set.
  QWidget* parent = parentWidget();
  if (FLabel->parentWidget() != parent)
    FLabel->setParent(parent);
  const bool editVisible = parent != nullptr ? isVisibleTo(parent) : !isHidden();
  FLabel->setVisible(parent != nullptr && editVisible && FLabelVisible);
  AdjustLabel();
}

void TEuEdit::AdjustLabel() {
  if (!FLabel)
    return;
  // A positive LabelWidth fixes the label's width. Otherwise the limits are removed, so
  // PosicionarControle sizes the label to its caption.
  if (FLabelWidth > 0) {
    FLabel->setFixedWidth(FLabelWidth);
  } else {
    FLabel->setMinimumWidth(0);
    FLabel->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  PosicionarControle(this, FLabel, FLabelPos, false, FLabelSpace);
}

// Each typed getter returns 0 for an empty edit instead of parsing the text.
TCurrency TEuEdit::AsCurrency() const { return IsNull() ? 0 : TextToCurrency(text()); }

void TEuEdit::SetAsCurrency(TCurrency Value) { setText(CurrencyToText(Value)); }

TDateTime TEuEdit::AsDate() const { return IsNull() ? 0 : ParseDateDigits(text()); }

void TEuEdit::SetAsDate(TDateTime Value) { setText(DateToText(Value)); }

TDateTime TEuEdit::AsDateTime() const { return IsNull() ? 0 : TextToDateTime(text()); }

void TEuEdit::SetAsDateTime(TDateTime Value) { setText(DateTimeToText(Value)); }

double TEuEdit::AsFloat() const { return IsNull() ? 0 : TextToFloat(text()); }

void TEuEdit::SetAsFloat(double Value) { setText(FloatToText(Value)); }

int TEuEdit::AsInteger() const { return IsNull() ? 0 : TextToInteger(text()); }

void TEuEdit::SetAsInteger(int Value) { setText(QString::number(Value)); }

TDateTime TEuEdit::AsTime() const { return IsNull() ? 0 : ParseTimeDigits(text()); }

void TEuEdit::SetAsTime(TDateTime Value) { setText(TimeToText(Value)); }

// The time is parsed as for AsTime and then truncated to whole minutes.
TDateTime TEuEdit::AsShortTime() const { return TruncateToMinute(AsTime()); }

void TEuEdit::SetAsShortTime(TDateTime Value) { setText(ShortTimeToText(Value)); }

// The text shown while the edit is unfocused. With a DisplayFormat, numbers go through
// FormatNumberMask and dates through FormatDateTime; without one, the type's default formatter is
// used.
QString TEuEdit::DisplayText() const {
  if (IsNull() || FDataType == dtString)
    return text();

  const bool masked = !FDisplayFormat.isEmpty();
  const auto number = [&](long double Value, const QString& Default) {
    return masked ? FormatNumberMask(FDisplayFormat, Value) : Default;
  };
  const auto dateTime = [&](TDateTime Value, QString (*Default)(TDateTime)) {
    return masked ? FormatDateTime(FDisplayFormat, Value, FormatSettings()) : Default(Value);
  };
  try {
    switch (FDataType) {
      case dtCurrency: {
        const TCurrency value = AsCurrency();
        // TCurrency holds the value scaled by 10000, so a stored 12345000 is masked as 1234.5.
        return number(static_cast<long double>(value) / 10000.0L, CurrencyToText(value));
      }
      case dtFloat: {
        const double value = AsFloat();
        return number(value, FloatToText(value));
      }
      case dtInteger: {
        const int value = AsInteger();
        return number(value, QString::number(value));
      }
      case dtDate:
        return dateTime(AsDate(), DateToText);
      case dtDateTime:
        return dateTime(AsDateTime(), DateTimeToText);
      case dtTime:
        return dateTime(AsTime(), TimeToText);
      case dtShortTime:
        return dateTime(AsShortTime(), ShortTimeToText);
      case dtString:
        break;
    }
  } catch (const Exception&) {
    // A text that is not a value of the kind is shown as it stands.
  }
  return text();
}

// Parses the text and formats it back, so any accepted spelling becomes the type's standard form;
// parse errors propagate to Validate.
QString TEuEdit::normalisedText(const QString& Text) const {
  switch (FDataType) {
    case dtCurrency:
      return CurrencyToText(TextToCurrency(Text));
    case dtDate:
      return DateToText(ParseDateDigits(Text));
    case dtDateTime:
      return DateTimeToText(TextToDateTime(Text));
    case dtFloat:
      return FloatToText(TextToFloat(Text));
    case dtInteger:
      return QString::number(TextToInteger(Text));
    case dtTime:
      return TimeToText(ParseTimeDigits(Text));
    case dtShortTime:
      return ShortTimeToText(ParseTimeDigits(Text));
    case dtString:
      break;
  }
  return Text;
}

// Runs at most once per text change. The order is: trim, zero padding of all-digit text, the
// required check, normalisation, then OnValidate.
void TEuEdit::Validate() {
  if (FValidated)
    return;

  if (FTrimText)
    replaceText(TrimBlanks(text()));
  if (FStrZero != 0 && IsAllDigits(text()))
    replaceText(::StrZero(text(), FStrZero));

  try {
    // The error message names the field by its label caption when there is one.
    if (FRequired && text().isEmpty()) {
      const QString caption = LabelCaption();
      throw Exception(caption.isEmpty()
                          ? QStringLiteral("O campo não pode ficar em branco")
                          : QStringLiteral("O campo '%1' não pode ficar em branco").arg(caption));
    }
    if (!text().isEmpty())
      replaceText(normalisedText(text()));
    if (OnValidate)
      OnValidate(this);
  } catch (...) {
    if (focusPolicy() != Qt::NoFocus && isEnabled() && isVisible())
      setFocus();
    if (FAutoSelect)
      selectAll();
    throw;
  }
  FValidated = true;
}

// Control characters always pass. String edits accept anything unless ValidChars is set, in which
// case only those characters pass. Other types accept only Latin-1 characters, with separators
// taken from the current format settings.
bool TEuEdit::CaractereValido(QChar Key) const {
  const char16_t code = Key.unicode();
  if (code < 0x20)
    return true;
  if (FDataType == dtString)
    return FValidChars.isEmpty() || FValidChars.contains(Key);
  if (code > 0xFF)
    return false;

  const TFormatSettings settings = FormatSettings();
  const bool digit = IsDigitChar(Key);
  switch (FDataType) {
    case dtCurrency:
    case dtFloat:
      return digit || Key == u'+' || Key == u'-' || Key == settings.DecimalSeparator;
    case dtInteger:
      return digit || Key == u'+' || Key == u'-';
    case dtDate:
      return digit || Key == settings.DateSeparator;
    case dtDateTime:
      return digit || Key == settings.DateSeparator || Key == settings.TimeSeparator;
    case dtTime:
    case dtShortTime:
      return digit || Key == settings.TimeSeparator;
    case dtString:
      break;
  }
  return true;
}

// A key that inserts no text goes straight to QLineEdit. If any typed character is refused, the
// whole key press beeps and is swallowed.
void TEuEdit::keyPressEvent(QKeyEvent* Event) {
  const QString typed = Event->text();
  if (!insertsText(typed)) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  for (const QChar c : typed)
    if (!CaractereValido(c)) {
      QApplication::beep();
      Event->accept();
      return;
    }
  // With a case setting, the converted text is inserted directly; read-only edits fall through to
  // QLineEdit, which does not insert.
  if (FCharCase != ecNormal && !isReadOnly()) {
    insert(cased(typed));
    Event->accept();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TEuEdit::focusInEvent(QFocusEvent* Event) {
  // The line edit selects the whole text when the focus comes from the
  // keyboard; without auto-select the text stays as it was.
  const bool selecionado = hasSelectedText();
  QLineEdit::focusInEvent(Event);
  // Whether text was selected before the base handler ran decides whether its selection is undone.
  if (!FAutoSelect && !selecionado)
    deselect();
  UpdateColors();
  update();
}

void TEuEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  UpdateColors();
  update();
  // The focus leaves the edit only when it moves to another control; a
  // window switch or a pop-up menu keeps it.
  const Qt::FocusReason reason = Event->reason();
  // Validation on exit is skipped when disabled, and for window switches and pop-ups, where the
  // edit keeps logical focus.
  if (!FValidateOnExit || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
    return;
  try {
    Validate();
  } catch (const std::exception& error) {
    // The error cannot leave the event handler, so it is shown as a message box after the event
    // ends; the edit keeps its unvalidated state.
    reportLater(this, error);
  }
}

// The area QLineEdit draws its text in, minus the text margins (which include the combo button's
// width), so unfocused text lines up with focused text.
QRect TEuEdit::displayTextRect() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  area = area.marginsRemoved(textMargins());
  // The edit's own horizontal text margin.
  constexpr int Margin = 2;
  return area.adjusted(Margin, 0, -Margin, 0);
}

void TEuEdit::paintEvent(QPaintEvent* Event) {
  // While focused the plain editable text is drawn. Otherwise the frame is drawn and DisplayText
  // is painted in its place, with case conversion applied.
  if (hasFocus()) {
    QLineEdit::paintEvent(Event);
    return;
  }

  QPainter painter(this);
  QStyleOptionFrame option;
  initStyleOption(&option);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

  QString shown = cased(DisplayText());
  // Password modes show one mask character per displayed character, and NoEcho shows nothing.
  if (echoMode() == QLineEdit::Password || echoMode() == QLineEdit::PasswordEchoOnEdit)
    shown = QString(shown.size(),
                    QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, this)));
  else if (echoMode() == QLineEdit::NoEcho)
    shown.clear();

  static constexpr Qt::Alignment Horizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  painter.setFont(font());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::Text));
  const QRect area = displayTextRect();
  painter.setClipRect(area);
  painter.drawText(area, static_cast<int>(Horizontal[FAlignment] | Qt::AlignVCenter), shown);
}

void TEuEdit::changeEvent(QEvent* Event) {
  QLineEdit::changeEvent(Event);
  switch (Event->type()) {
    case QEvent::EnabledChange:
    case QEvent::ReadOnlyChange:
      UpdateColors();
      update();
      break;
    case QEvent::FontChange:
      update();
      break;
    default:
      break;
  }
}

void TEuEdit::moveEvent(QMoveEvent* Event) {
  QLineEdit::moveEvent(Event);
  // Moving or resizing the edit drags its label and linked controls with it.
  AdjustLabel();
  FLinkControls->AdjustControls();
}

void TEuEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  AdjustLabel();
  FLinkControls->AdjustControls();
}

bool TEuEdit::event(QEvent* Event) {
  // Show, hide and parent changes are handled after QLineEdit, so UpdateLabel sees the edit's new
  // visibility and parent.
  const bool handled = QLineEdit::event(Event);
  switch (Event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ParentChange:
      UpdateLabel();
      break;
    default:
      break;
  }
  return handled;
}

// ---- TEuComboEdit ----

TEuComboEdit::TEuComboEdit(QWidget* AParent)
    : TEuEdit(AParent),
      FButton(new QToolButton(this)),
      FButtonGlyph(ellipsisGlyphs()),
      FButtonShortCut(Qt::ALT | Qt::Key_Down) {
  // The button never takes focus, so clicking it leaves the focus and the text state in the edit.
  // Its default shortcut is Alt+Down.
  FButton->setCursor(Qt::PointingHandCursor);
  FButton->setFocusPolicy(Qt::NoFocus);
  FButton->setAutoRaise(true);
  connect(FButton, &QToolButton::clicked, this, [this] { clickAndReport(); });
  updateGlyph();
  layoutButton();
}

TEuComboEdit::~TEuComboEdit() = default;

Qt::CursorShape TEuComboEdit::ButtonCursor() const { return FButton->cursor().shape(); }

void TEuComboEdit::SetButtonCursor(Qt::CursorShape Value) { FButton->setCursor(Value); }

void TEuComboEdit::SetButtonGlyph(const QPixmap& Value) {
  FButtonGlyph = Value;
  updateGlyph();
}

QString TEuComboEdit::ButtonHint() const { return FButton->toolTip(); }

void TEuComboEdit::SetButtonHint(const QString& Value) { FButton->setToolTip(Value); }

void TEuComboEdit::SetButtonNumGlyphs(int Value) {
  // At least one glyph is kept, because updateGlyph divides the strip width by this count.
  FButtonNumGlyphs = std::max(Value, 1);
  updateGlyph();
}

void TEuComboEdit::SetButtonVisible(bool Value) {
  FButtonVisible = Value;
  FButton->setVisible(Value);
  layoutButton();
}

void TEuComboEdit::SetButtonWidth(int Value) {
  FButtonWidth = std::max(Value, 0);
  layoutButton();
}

void TEuComboEdit::updateGlyph() {
  QIcon icon;
  if (!FButtonGlyph.isNull()) {
    // The strip is cut into equal frames: the first is the normal icon and the second, when
    // present, the disabled icon. With two frames, the 22-pixel ellipsis strip gives two 11-pixel
    // glyphs.
    const int width = FButtonGlyph.width() / FButtonNumGlyphs;
    const QPixmap normal = FButtonGlyph.copy(0, 0, width, FButtonGlyph.height());
    icon.addPixmap(normal, QIcon::Normal);
    if (FButtonNumGlyphs >= 2)
      icon.addPixmap(FButtonGlyph.copy(width, 0, width, FButtonGlyph.height()), QIcon::Disabled);
    FButton->setIconSize(normal.size());
  }
  FButton->setIcon(icon);
}

void TEuComboEdit::layoutButton() {
  const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
  // The button sits inside the frame at the right edge. For example, width 120, button width 18
  // and frame 1 put it at x = 101. The right text margin reserves its width only while it is
  // visible.
  FButton->setGeometry(width() - FButtonWidth - frame, frame, FButtonWidth,
                       std::max(height() - 2 * frame, 0));
  setTextMargins(0, 0, FButtonVisible ? FButtonWidth : 0, 0);
  update();
}

void TEuComboEdit::ButtonClick() {
  // The edit takes focus before OnButtonClick runs, and the text is selected afterwards when
  // AutoSelect is on.
  if (focusPolicy() != Qt::NoFocus && isEnabled() && isVisible())
    setFocus();
  if (OnButtonClick)
    OnButtonClick(this);
  if (AutoSelect())
    selectAll();
}

// Errors from the button are shown after the event, as with validation on exit.
void TEuComboEdit::clickAndReport() {
  try {
    ButtonClick();
  } catch (const std::exception& error) {
    reportLater(this, error);
  }
}

void TEuComboEdit::keyPressEvent(QKeyEvent* Event) {
  // The shortcut works only while the button is visible and enabled; any other key goes through
  // TEuEdit's filtering.
  if (FButtonVisible && FButton->isEnabled() && !FButtonShortCut.isEmpty() &&
      QKeySequence(Event->keyCombination()) == FButtonShortCut) {
    Event->accept();
    clickAndReport();
    return;
  }
  TEuEdit::keyPressEvent(Event);
}

void TEuComboEdit::resizeEvent(QResizeEvent* Event) {
  TEuEdit::resizeEvent(Event);
  // The base class first repositions the label and linked controls; then the button is laid out
  // again for the new size.
  layoutButton();
}
