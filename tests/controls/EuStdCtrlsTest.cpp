/*
 * Exercises the data-typed edit, its label and linked controls, the control placement helper and
 * the combo edit, using Google Test on a live, shown Qt window. The edit fixture installs fresh
 * format settings and a fixed clock, builds a 600 by 400 window holding one edit, and tears the
 * window down before clearing the clock. Tests drive the edit through synthetic key events, text
 * setters, Validate and the typed readers and writers, then check text, flags, colours, pixels and
 * geometry. Focus tests activate the window and pump events so that focus-out validation and modal
 * message boxes run. The combo fixture extends the edit fixture and counts button clicks.
 */
#include "EuStdCtrls.h"

#include "EuDialogs.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"
#include "support/VelGuiTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Types Text into the widget one key at a time, as the keyboard would.
void Type(QWidget* Widget, const QString& Text) {
  // Each character becomes a KeyPress with key code 0 and the character as its text, so the widget
  // sees only the text. sendEvent delivers it synchronously, so the edit's text is already updated
  // when Type returns.
  for (const QChar c : Text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(Widget, &press);
  }
}

// A shown window with the Brazilian settings, the clock at 15 March 2026
// 10:20:30, and an edit on it. (Qt delivers the move and resize events of a
// hidden widget only when it is shown.)
class EuEditTest : public ::testing::Test {
protected:
  // Settings and clock are installed first so every case starts from the same state; the fixed
  // clock supplies the month and year that partial dates fill in, so "5" becomes 05/03/2026
  // further down.
  void SetUp() override {
    SetFormatSettings(TFormatSettings());
    SetClock([] { return EncodeDateTime(2026, 3, 15, 10, 20, 30); });
    FWindow = std::make_unique<QWidget>();
    FWindow->resize(600, 400);
    // The window owns the edit as its Qt parent, so the raw pointer stays valid until TearDown
    // deletes the window, unless a test deletes the edit itself.
    Edit = new TEuEdit(FWindow.get());
    // These coordinates (x 200, y 100, 120 by 24) are the base of the label and linked-control
    // arithmetic below.
    Edit->setGeometry(200, 100, 120, 24);
    FWindow->show();
  }
  // Deleting the window takes the edit, its label and every widget a test added to the window;
  // only then is the clock reset to an empty function.
  void TearDown() override {
    FWindow.reset();
    SetClock({});
  }

  QWidget* Window() const { return FWindow.get(); }

  // Validates Text in the edit and returns the text left.
  QString Validated(TEuDataType Type, const QString& Text) {
    Edit->SetDataType(Type);
    Edit->setText(Text);
    Edit->Validate();
    return Edit->text();
  }

  TEuEdit* Edit = nullptr;

private:
  // Members are destroyed in reverse order of declaration, so the guard outlives the window.
  FormatSettingsGuard FGuard;
  std::unique_ptr<QWidget> FWindow;
};

// ---- Key filter ----

TEST_F(EuEditTest, KeyFilterAcceptsTheCharactersOfEachKind) {
  struct Case {
    TEuDataType Type;
    QString Accepted;
    QString Refused;
  };
  // Each string is checked character by character. The comma, slash and colon come from the
  // settings installed in SetUp. Float refuses the dot and 'e', so neither a thousands dot nor
  // exponent notation can be typed. dtString has no refused characters at all.
  const std::vector<Case> cases = {
      {dtCurrency, QStringLiteral("0123456789+-,"), QStringLiteral("a./: E")},
      {dtFloat, QStringLiteral("0123456789+-,"), QStringLiteral("a./: e")},
      {dtInteger, QStringLiteral("0123456789+-"), QStringLiteral("a,./ ")},
      {dtDate, QStringLiteral("0123456789/"), QStringLiteral("a-:. ")},
      {dtDateTime, QStringLiteral("0123456789/:"), QStringLiteral("a- .")},
      {dtTime, QStringLiteral("0123456789:"), QStringLiteral("a/- ")},
      {dtShortTime, QStringLiteral("0123456789:"), QStringLiteral("a/- ")},
      {dtString, QStringLiteral("aZ €,/ é"), QString()},
  };
  for (const Case& c : cases) {
    // Tags any failure with the numeric data type so the failing row can be found.
    SCOPED_TRACE(static_cast<int>(c.Type));
    Edit->SetDataType(c.Type);
    for (const QChar ch : c.Accepted)
      EXPECT_TRUE(Edit->CaractereValido(ch)) << QString(ch).toStdString();
    for (const QChar ch : c.Refused)
      EXPECT_FALSE(Edit->CaractereValido(ch)) << QString(ch).toStdString();
    // Control characters (backspace, clipboard keys) always pass.
    EXPECT_TRUE(Edit->CaractereValido(QChar(8)));
    EXPECT_TRUE(Edit->CaractereValido(QChar(22)));
  }
  // Characters above U+00FF only for strings.
  Edit->SetDataType(dtInteger);
  // U+0661 is a decimal digit in Unicode terms, yet the integer filter refuses it, so only
  // characters up to U+00FF pass for non-string kinds.
  EXPECT_FALSE(Edit->CaractereValido(QChar(0x0661)));
}

// The settings are replaced after the edit exists, and the filter follows them at once, so
// separators are read at each check rather than fixed when the edit is built.
TEST_F(EuEditTest, KeyFilterUsesTheInjectedSeparatorsAndValidChars) {
  TFormatSettings settings;
  settings.DecimalSeparator = u'.';
  settings.DateSeparator = u'-';
  settings.TimeSeparator = u'h';
  SetFormatSettings(settings);
  Edit->SetDataType(dtFloat);
  EXPECT_TRUE(Edit->CaractereValido(u'.'));
  // Once the dot is the decimal separator, the comma is refused, so only one separator is ever
  // accepted.
  EXPECT_FALSE(Edit->CaractereValido(u','));
  Edit->SetDataType(dtDate);
  EXPECT_TRUE(Edit->CaractereValido(u'-'));
  EXPECT_FALSE(Edit->CaractereValido(u'/'));
  Edit->SetDataType(dtTime);
  EXPECT_TRUE(Edit->CaractereValido(u'h'));

  Edit->SetDataType(dtString);
  // ValidChars narrows a string edit to exactly the listed characters, and the check is
  // case-sensitive: 'B' passes, 'b' does not.
  Edit->SetValidChars(QStringLiteral("ABC"));
  EXPECT_TRUE(Edit->CaractereValido(u'B'));
  EXPECT_FALSE(Edit->CaractereValido(u'b'));
}

TEST_F(EuEditTest, TypingRefusedCharactersLeavesTheText) {
  Edit->SetDataType(dtInteger);
  // "a" and "x" are dropped as they are typed, so "1a2-x3" leaves "12-3".
  Type(Edit, QStringLiteral("1a2-x3"));
  // "-" is accepted anywhere; the parser rejects it on validation.
  EXPECT_EQ(Edit->text(), QStringLiteral("12-3"));
  EXPECT_THROW(Edit->Validate(), EConvertError);
  EXPECT_FALSE(Edit->Validated());
}

TEST_F(EuEditTest, CharCaseConvertsTypedAndPresentText) {
  // Setting the case converts the existing text as well as later keys: "Ação" becomes "AÇÃO".
  Edit->setText(QStringLiteral("Ação"));
  Edit->SetCharCase(ecUpperCase);
  EXPECT_EQ(Edit->text(), QStringLiteral("AÇÃO"));
  // The sharp s stays as typed under upper case, so the expected text keeps it.
  Type(Edit, QStringLiteral("ß"));
  EXPECT_EQ(Edit->text(), QStringLiteral("AÇÃOß"));
  // Switching to lower case rewrites the whole present text, not only new keys, so the old part
  // and the typed X both end up lower case.
  Edit->SetCharCase(ecLowerCase);
  Type(Edit, QStringLiteral("X"));
  EXPECT_EQ(Edit->text(), QStringLiteral("açãoßx"));
}

// ---- Validation ----

TEST_F(EuEditTest, ValidateNormalisesByKind) {
  struct Case {
    TEuDataType Type;
    QString Text;
    QString Expected;
  };
  // Worked cases: currency keeps four decimals (2,123456 rounds to 2,1235); a lone day "5" takes
  // the clock's March 2026; "0504" is day 05, month 04; the two-digit year 99 becomes 1999; "0930"
  // reads as hours and minutes; short time drops the seconds of "093015"; empty integer text stays
  // empty.
  const std::vector<Case> cases = {
      {dtString, QStringLiteral("  abc  "), QStringLiteral("abc")},
      {dtInteger, QStringLiteral(" +007 "), QStringLiteral("7")},
      {dtFloat, QStringLiteral("1,50"), QStringLiteral("1,5")},
      {dtCurrency, QStringLiteral("2,123456"), QStringLiteral("2,1235")},
      {dtDate, QStringLiteral("5"), QStringLiteral("05/03/2026")},
      {dtDate, QStringLiteral("0504"), QStringLiteral("05/04/2026")},
      {dtDate, QStringLiteral("5/4/99"), QStringLiteral("05/04/1999")},
      {dtDateTime, QStringLiteral("5/4/2026 9:08"), QStringLiteral("05/04/2026 09:08:00")},
      {dtTime, QStringLiteral("0930"), QStringLiteral("09:30:00")},
      {dtTime, QStringLiteral("9:30"), QStringLiteral("09:30:00")},
      {dtShortTime, QStringLiteral("093015"), QStringLiteral("09:30")},
      {dtInteger, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_EQ(Validated(c.Type, c.Text), c.Expected);
    // Every row, including the empty text, must leave the edit marked as validated.
    EXPECT_TRUE(Edit->Validated());
  }
}

// With StrZero 5, all-digit text is padded on the left to five digits ("42" gives "00042") or cut
// to the first five ("1234567" gives "12345"). Trimming runs first, so " 42 " pads as well; text
// with a letter is left alone.
TEST_F(EuEditTest, StrZeroFillsOrCutsAllDigitTexts) {
  Edit->SetStrZero(5);
  EXPECT_EQ(Validated(dtString, QStringLiteral("42")), QStringLiteral("00042"));
  EXPECT_EQ(Validated(dtString, QStringLiteral("1234567")), QStringLiteral("12345"));
  EXPECT_EQ(Validated(dtString, QStringLiteral(" 42 ")), QStringLiteral("00042"));
  EXPECT_EQ(Validated(dtString, QStringLiteral("4a2")), QStringLiteral("4a2"));
  // Without trimming the blank keeps the text from being all digits.
  Edit->SetTrimText(false);
  EXPECT_EQ(Validated(dtString, QStringLiteral("42 ")), QStringLiteral("42 "));
}

TEST_F(EuEditTest, RequiredEmptyTextRaisesWithTheCaption) {
  // Text that trims to nothing counts as empty. Without a caption the message is generic; once a
  // caption is set, the message quotes it.
  Edit->SetRequired(true);
  try {
    Validated(dtString, QStringLiteral("   "));
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("O campo não pode ficar em branco"));
  }
  Edit->SetLabelCaption(QStringLiteral("Margem esquerda"));
  try {
    Validated(dtString, QString());
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("O campo 'Margem esquerda' não pode ficar em branco"));
  }
  EXPECT_FALSE(Edit->Validated());
}

TEST_F(EuEditTest, ChangesFireOnChangeThenClearValidated) {
  std::vector<bool> validatedSeenByOnChange;
  // The handler records the Validated flag as it stands during each change notification, which
  // shows the order of the two steps.
  Edit->OnChange = [&](QObject* Sender) {
    EXPECT_EQ(Sender, Edit);
    validatedSeenByOnChange.push_back(Edit->Validated());
  };
  EXPECT_FALSE(Edit->Validated());
  Edit->setText(QStringLiteral("1"));
  Edit->Validate();
  EXPECT_TRUE(Edit->Validated());
  Edit->setText(QStringLiteral("2"));
  EXPECT_FALSE(Edit->Validated());
  // The second entry is true because OnChange for "2" runs before the flag is cleared. Validate on
  // "1" fired no change, since it needed no rewriting.
  EXPECT_EQ(validatedSeenByOnChange, (std::vector<bool>{false, true}));

  // Normalising writes back only a text that differs, and that is a change.
  validatedSeenByOnChange.clear();
  Edit->SetDataType(dtInteger);
  Edit->setText(QStringLiteral("+3"));
  Edit->Validate();
  // Two changes: setText("+3") itself, then Validate writing back the normalised "3".
  EXPECT_EQ(validatedSeenByOnChange.size(), 2u);
  Edit->setText(QStringLiteral("3"));
  validatedSeenByOnChange.clear();
  Edit->Validate();
  // "3" is already normal, so Validate writes nothing back and no change fires.
  EXPECT_TRUE(validatedSeenByOnChange.empty());
}

TEST_F(EuEditTest, OnValidateRunsLastAndCanRefuse) {
  QString textSeen;
  Edit->SetDataType(dtInteger);
  // The handler sees "12", not "+12", so OnValidate runs after normalising.
  Edit->OnValidate = [&](QObject*) { textSeen = Edit->text(); };
  Edit->setText(QStringLiteral("+12"));
  Edit->Validate();
  EXPECT_EQ(textSeen, QStringLiteral("12"));

  int calls = 0;
  Edit->OnValidate = [&](QObject*) { ++calls; };
  Edit->Validate();  // already validated: nothing runs
  EXPECT_EQ(calls, 0);

  // An exception from OnValidate propagates out of Validate and leaves the edit unvalidated, so a
  // later Validate runs the checks again.
  Edit->OnValidate = [](QObject*) { RaiseMessage(QStringLiteral("Valor recusado")); };
  Edit->setText(QStringLiteral("5"));
  EXPECT_THROW(Edit->Validate(), Exception);
  EXPECT_FALSE(Edit->Validated());
}

TEST_F(EuEditTest, LeavingABadFieldShowsTheErrorAndKeepsTheFocus) {
  // A second widget to move the focus to; the window is activated so that focus events reach the
  // edit.
  auto* other = new QLineEdit(Window());
  other->setGeometry(200, 200, 120, 24);
  other->show();
  QApplication::setActiveWindow(Window());
  Edit->SetRequired(true);
  Edit->SetLabelCaption(QStringLiteral("Impressora"));
  Edit->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Edit->hasFocus());

  QString shown;
  // The callback receives the next modal widget, records the text of its message box and accepts
  // it so the event loop continues; the returned value is held in answer until the test ends.
  const auto answer = WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shown = box->text();
    box->accept();
  });
  // The tab focus move triggers the focus-out validation, which fails the required check and shows
  // the box.
  other->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ProcessEventsUntil([&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown, QStringLiteral("O campo 'Impressora' não pode ficar em branco"));
  // After the error the window's focus widget is the edit again, not the other field.
  EXPECT_EQ(Window()->focusWidget(), Edit);
  EXPECT_FALSE(Edit->Validated());

  // A good value lets the focus go.
  QApplication::setActiveWindow(Window());
  Edit->setFocus();
  // A non-empty text passes the required check, so this time the focus move succeeds and the edit
  // ends validated.
  Edit->setText(QStringLiteral("x"));
  other->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_TRUE(other->hasFocus());
  EXPECT_TRUE(Edit->Validated());
}

// ---- Typed values ----

// Each typed reader of the edit, as a number for the tables below.
struct TLeitor {
  const char* Nome;
  std::function<double(const TEuEdit&)> Ler;
};

// Built once on the first call and shared by every test that looks up readers.
const std::vector<TLeitor>& leitores() {
  static const std::vector<TLeitor> tabela = {
      {"AsDate", [](const TEuEdit& e) { return e.AsDate(); }},
      {"AsTime", [](const TEuEdit& e) { return e.AsTime(); }},
      {"AsShortTime", [](const TEuEdit& e) { return e.AsShortTime(); }},
      {"AsDateTime", [](const TEuEdit& e) { return e.AsDateTime(); }},
      {"AsCurrency", [](const TEuEdit& e) { return static_cast<double>(e.AsCurrency()); }},
      {"AsFloat", [](const TEuEdit& e) { return e.AsFloat(); }},
      {"AsInteger", [](const TEuEdit& e) { return e.AsInteger(); }},
  };
  return tabela;
}

// Linear search by name. An unknown name records a non-fatal failure and returns -1, so the
// caller's comparison fails as well.
double ler(const TEuEdit& Edit, const char* Nome) {
  for (const TLeitor& leitor : leitores())
    if (QLatin1String(leitor.Nome) == QLatin1String(Nome))
      return leitor.Ler(Edit);
  ADD_FAILURE() << "no reader " << Nome;
  return -1;
}

TEST_F(EuEditTest, TypedWritersSetTheTextAndReadersGiveTheValueBack) {
  struct TCase {
    const char* Nome;
    std::function<void(TEuEdit&)> Escrever;
    QString Texto;  // empty: the text is not checked
    const char* Leitor;
    double Valor;
  };
  // Worked numbers: SetAsCurrency(12345) shows "1,2345" and reads back 12345, so the value is in
  // ten-thousandths. A time written with seconds and read as short time loses them (09:08:07 reads
  // as 09:08:00). The text "0504" reads as 5 April of the clock's year.
  const std::vector<TCase> cases = {
      {"date", [](TEuEdit& e) { e.SetAsDate(EncodeDate(2026, 4, 5)); }, "05/04/2026", "AsDate",
       EncodeDate(2026, 4, 5)},
      {"short date text", [](TEuEdit& e) { e.setText("0504"); }, "", "AsDate",
       EncodeDate(2026, 4, 5)},
      {"time", [](TEuEdit& e) { e.SetAsTime(EncodeTime(9, 8, 7)); }, "09:08:07", "AsTime",
       EncodeTime(9, 8, 7)},
      {"time read short", [](TEuEdit& e) { e.SetAsTime(EncodeTime(9, 8, 7)); }, "",
       "AsShortTime", EncodeTime(9, 8, 0)},
      {"short time", [](TEuEdit& e) { e.SetAsShortTime(EncodeTime(9, 8, 7)); }, "09:08",
       "AsShortTime", EncodeTime(9, 8, 0)},
      {"date and time", [](TEuEdit& e) { e.SetAsDateTime(EncodeDateTime(2026, 4, 5, 9, 8, 7)); },
       "05/04/2026 09:08:07", "AsDateTime", EncodeDateTime(2026, 4, 5, 9, 8, 7)},
      {"currency", [](TEuEdit& e) { e.SetAsCurrency(12345); }, "1,2345", "AsCurrency", 12345},
      {"float", [](TEuEdit& e) { e.SetAsFloat(-2.5); }, "-2,5", "AsFloat", -2.5},
      {"integer", [](TEuEdit& e) { e.SetAsInteger(-42); }, "-42", "AsInteger", -42},
  };
  // No data type is set in this test, so these writers and readers work on whatever type the edit
  // has. Each writer replaces the whole text, so earlier cases do not affect later ones.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Nome);
    c.Escrever(*Edit);
    if (!c.Texto.isEmpty()) {
      EXPECT_EQ(Edit->text(), c.Texto);
    }
    EXPECT_EQ(ler(*Edit, c.Leitor), c.Valor);
  }
  Edit->SetAsString(QStringLiteral("x"));
  EXPECT_EQ(Edit->AsString(), QStringLiteral("x"));
}

// After clear() the edit is null, and each listed reader gives 0 instead of raising.
TEST_F(EuEditTest, AnEmptyEditReadsAsZero) {
  Edit->SetAsInteger(7);
  Edit->clear();
  EXPECT_TRUE(Edit->IsNull());
  for (const char* nome : {"AsDate", "AsTime", "AsShortTime", "AsCurrency", "AsInteger"}) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(ler(*Edit, nome), 0);
  }
}

// Letters are no value of any kind, so each listed reader raises EConvertError; the AsTime message
// quotes the offending text.
TEST_F(EuEditTest, ATextThatIsNoValueRaisesAConvertError) {
  Edit->setText(QStringLiteral("abc"));
  for (const char* nome : {"AsDate", "AsDateTime", "AsFloat", "AsInteger", "AsCurrency"}) {
    SCOPED_TRACE(nome);
    EXPECT_THROW(ler(*Edit, nome), EConvertError);
  }
  try {
    Edit->AsTime();
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("'abc' is not a valid time"));
  }
}

TEST_F(EuEditTest, DisplayTextFormatsTheValue) {
  struct Case {
    TEuDataType Type;
    QString Format;
    QString Text;
    QString Expected;
  };
  // Worked cases: string ignores the format; "#,##0.00" groups with the dot and keeps two decimals
  // (1234,5 gives 1.234,50); "000000" pads 42 to six digits; "mmm" gives the abbreviated month
  // name; text that is no value, such as 31 February, is shown raw, and empty stays empty.
  const std::vector<Case> cases = {
      {dtString, QStringLiteral("#,##0.00"), QStringLiteral("1234"), QStringLiteral("1234")},
      {dtFloat, QString(), QStringLiteral("1234,50"), QStringLiteral("1234,5")},
      {dtFloat, QStringLiteral("#,##0.00"), QStringLiteral("1234,5"), QStringLiteral("1.234,50")},
      {dtCurrency, QStringLiteral("R$ #,##0.00"), QStringLiteral("2,5"), QStringLiteral("R$ 2,50")},
      {dtInteger, QStringLiteral("000000"), QStringLiteral("42"), QStringLiteral("000042")},
      {dtInteger, QString(), QStringLiteral("+42"), QStringLiteral("42")},
      {dtDate, QString(), QStringLiteral("0504"), QStringLiteral("05/04/2026")},
      {dtDate, QStringLiteral("dd/mmm/yy"), QStringLiteral("05/04/2026"), QStringLiteral("05/abr/26")},
      {dtDateTime, QStringLiteral("dd hh:nn"), QStringLiteral("05/04/2026 09:08"), QStringLiteral("05 09:08")},
      {dtTime, QString(), QStringLiteral("9"), QStringLiteral("09:00:00")},
      {dtShortTime, QString(), QStringLiteral("093015"), QStringLiteral("09:30")},
      // Not a value of the kind: the raw text.
      {dtFloat, QStringLiteral("#,##0.00"), QStringLiteral("1,2,3"), QStringLiteral("1,2,3")},
      {dtDate, QString(), QStringLiteral("31/02/2026"), QStringLiteral("31/02/2026")},
      {dtFloat, QStringLiteral("#,##0.00"), QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    Edit->SetDataType(c.Type);
    // Format and text are both reset in every iteration, so the rows do not depend on each other.
    Edit->SetDisplayFormat(c.Format);
    Edit->setText(c.Text);
    EXPECT_EQ(Edit->DisplayText(), c.Expected);
  }
}

// ---- Appearance ----

TEST_F(EuEditTest, DataTypeSetsTheAlignment) {
  // Numeric kinds align right and every other kind aligns left; returning to dtString restores
  // left alignment.
  EXPECT_EQ(Edit->Alignment(), taLeftJustify);
  for (TEuDataType type : {dtCurrency, dtFloat, dtInteger}) {
    Edit->SetDataType(type);
    EXPECT_EQ(Edit->Alignment(), taRightJustify);
    Edit->SetDataType(dtString);
    EXPECT_EQ(Edit->Alignment(), taLeftJustify);
  }
  for (TEuDataType type : {dtDate, dtDateTime, dtTime, dtShortTime}) {
    Edit->SetDataType(type);
    EXPECT_EQ(Edit->Alignment(), taLeftJustify);
  }
}

TEST_F(EuEditTest, BackgroundFollowsEnabledAndReadOnly) {
  // The background is read from the Base role of the edit's palette.
  const auto background = [&] { return Edit->palette().color(QPalette::Base); };
  Edit->SetEnabledColor(Qt::yellow);
  Edit->SetDisabledColor(Qt::gray);
  EXPECT_EQ(background(), QColor(Qt::yellow));
  Edit->SetReadOnly(true);
  EXPECT_EQ(background(), QColor(Qt::gray));
  // The plain QLineEdit setter also restores the enabled colour, so the colour follows the
  // widget's own read-only state, not only SetReadOnly.
  Edit->setReadOnly(false);
  EXPECT_EQ(background(), QColor(Qt::yellow));
  Edit->setEnabled(false);
  EXPECT_EQ(background(), QColor(Qt::gray));
  Window()->setEnabled(true);
  Edit->setEnabled(true);
  EXPECT_EQ(background(), QColor(Qt::yellow));
}

TEST_F(EuEditTest, UnfocusedEditPaintsItsDisplayText) {
  // The unfocused edit shows the formatted value, so it paints differently
  // from the same edit showing the raw text.
  Edit->SetDataType(dtFloat);
  Edit->setText(QStringLiteral("1234,5"));
  // The edit has never had focus in this test, so each grab paints the unfocused appearance.
  const QImage raw = Edit->grab().toImage();
  Edit->SetDisplayFormat(QStringLiteral("#,##0.00"));
  const QImage formatted = Edit->grab().toImage();
  EXPECT_NE(raw, formatted);
  Edit->SetDisplayFormat(QString());
  // Clearing the format paints exactly the raw image again.
  EXPECT_EQ(Edit->grab().toImage(), raw);
}

// ---- Label and linked controls ----

TEST_F(EuEditTest, LabelStandsBesideTheEdit) {
  // The label is created with the edit, parented to the edit's parent window, and uses the edit as
  // its buddy.
  TEuLabel* label = Edit->Label();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->parentWidget(), Window());
  EXPECT_EQ(label->buddy(), Edit);
  Edit->SetLabelCaption(QStringLiteral("Margem esquerda"));
  EXPECT_EQ(Edit->LabelCaption(), QStringLiteral("Margem esquerda"));
  // A new caption resizes the label to its size hint.
  EXPECT_EQ(label->size(), label->sizeHint());
  // Default: left, centred, 3 pixels away.
  EXPECT_EQ(label->x(), 200 - 3 - label->width());
  // For example, a 16 pixel label gives y = 100 + (24 - 16) / 2 = 104.
  EXPECT_EQ(label->y(), 100 + (24 - label->height()) / 2);

  Edit->SetLabelPos(poTopLeft);
  // Above and left-aligned: x equals the edit's 200, and the label's bottom sits 3 pixels above
  // the edit's top.
  EXPECT_EQ(label->pos(), QPoint(200, 100 - 3 - label->height()));
  Edit->SetLabelSpace(10);
  EXPECT_EQ(label->y(), 100 - 10 - label->height());
  // Moving the edit moves the label with it, keeping the new 10 pixel space.
  Edit->move(50, 60);
  EXPECT_EQ(label->pos(), QPoint(50, 60 - 10 - label->height()));
  Edit->SetLabelWidth(300);
  // An explicit width overrides the size hint.
  EXPECT_EQ(label->width(), 300);
  Edit->SetLabelPos(poRightCenter);
  // Right and centred: 50 + 120 + 10 = 180, the edit's right edge plus the space.
  EXPECT_EQ(label->x(), 50 + 120 + 10);
}

TEST_F(EuEditTest, LabelVisibilityFollowsTheEdit) {
  TEuLabel* label = Edit->Label();
  EXPECT_TRUE(label->isVisible());
  Edit->SetLabelVisible(false);
  EXPECT_FALSE(label->isVisible());
  Edit->SetLabelVisible(true);
  EXPECT_TRUE(label->isVisible());
  // Hiding or showing the edit hides or shows its label too.
  Edit->hide();
  EXPECT_FALSE(label->isVisible());
  Edit->show();
  EXPECT_TRUE(label->isVisible());
}

TEST_F(EuEditTest, LabelIsFreedWithTheEdit) {
  // QPointer becomes null when the label is destroyed, so the check shows that deleting the edit
  // also frees a label whose parent is the window.
  QPointer<TEuLabel> label = Edit->Label();
  delete Edit;
  EXPECT_TRUE(label.isNull());
}

// Worked numbers: master at (100, 100), 80 by 20. Left x = 100 - 4 - 31 = 65, right x = 100 + 80 +
// 4 = 184, top y = 100 - 4 - 11 = 85, bottom y = 100 + 20 + 4 = 124. Centred y = 100 + 9 / 2 =
// 104, centred x = 100 + 49 / 2 = 124, far edges 100 + 20 - 11 = 109 and 100 + 80 - 31 = 149.
TEST(EuPosicionarControle, PlacesTheControlAroundTheMaster) {
  QWidget parent;
  QWidget master(&parent);
  master.setGeometry(100, 100, 80, 20);
  QWidget control(&parent);
  struct Case {
    TEuPosition Position;
    QPoint Expected;
  };
  // Control 31 x 11, space 4; centres round toward zero.
  const std::vector<Case> cases = {
      {poLeftTop, {100 - 4 - 31, 100}},    {poLeftCenter, {65, 104}},  {poLeftBottom, {65, 109}},
      {poRightTop, {184, 100}},            {poRightCenter, {184, 104}}, {poRightBottom, {184, 109}},
      {poTopLeft, {100, 100 - 4 - 11}},    {poTopCenter, {124, 85}},   {poTopRight, {149, 85}},
      {poBottomLeft, {100, 124}},          {poBottomCenter, {124, 124}}, {poBottomRight, {149, 124}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Position));
    // The size is restored before each row so that every placement starts from 31 by 11.
    control.resize(31, 11);
    PosicionarControle(&master, &control, c.Position, false, 4);
    EXPECT_EQ(control.pos(), c.Expected);
  }
  // Auto-size takes the master's height beside it and its width above it.
  control.resize(31, 11);
  PosicionarControle(&master, &control, poRightCenter, true, 4);
  EXPECT_EQ(control.geometry(), QRect(184, 100, 31, 20));
  PosicionarControle(&master, &control, poBottomLeft, true, 4);
  EXPECT_EQ(control.geometry(), QRect(100, 124, 80, 20));
}

TEST_F(EuEditTest, LinkedControlsFollowTheEditAndUnlinkWhenFreed) {
  auto* button = new QPushButton(QStringLiteral("..."), Window());
  button->resize(30, 10);
  // A new link defaults to right and centred, 5 pixels away, without auto-size.
  TEuLinkControl* link = Edit->LinkControls()->Add();
  EXPECT_EQ(link->Position(), poRightCenter);
  EXPECT_EQ(link->Space(), 5);
  EXPECT_FALSE(link->AutoSize());
  link->SetControl(button);
  // Placed as soon as the control is set: x = 200 + 120 + 5 = 325, y = 100 + (24 - 10) / 2 = 107.
  EXPECT_EQ(button->pos(), QPoint(200 + 120 + 5, 100 + 7));
  link->SetAutoSize(true);
  // Auto-size stretches the button to the edit's height of 24, so y drops to the edit's top at
  // 100.
  EXPECT_EQ(button->geometry(), QRect(325, 100, 30, 24));
  Edit->move(10, 20);
  EXPECT_EQ(button->pos(), QPoint(10 + 120 + 5, 20));
  EXPECT_EQ(Edit->LinkControls()->Count(), 1);
  EXPECT_EQ(Edit->LinkControls()->GetItem(0), link);
  // An index past the last link raises EListError rather than returning null.
  EXPECT_THROW(Edit->LinkControls()->GetItem(1), EListError);

  delete button;
  // The link notices its control being destroyed and clears its pointer, so later placements skip
  // it.
  EXPECT_EQ(link->Control(), nullptr);
  Edit->move(30, 30);  // places the links again without the freed control
}

// ---- Combo edit ----

class EuComboEditTest : public EuEditTest {
protected:
  void SetUp() override {
    // The base SetUp runs first so the clock, the window and the edit exist before the combo is
    // added to the same window.
    EuEditTest::SetUp();
    Combo = new TEuComboEdit(Window());
    Combo->setGeometry(10, 10, 200, 24);
    Combo->show();
    // Every click checks that the combo is the sender and counts it.
    Combo->OnButtonClick = [this](QObject* Sender) {
      EXPECT_EQ(Sender, Combo);
      ++Clicks;
    };
  }

  TEuComboEdit* Combo = nullptr;
  int Clicks = 0;
};

TEST_F(EuComboEditTest, ButtonSitsInsideTheRightEdge) {
  EXPECT_EQ(Combo->ButtonWidth(), 17);
  EXPECT_EQ(Combo->ButtonNumGlyphs(), 2);
  EXPECT_TRUE(Combo->ButtonVisible());
  EXPECT_EQ(Combo->ButtonShortCut(), QKeySequence(Qt::ALT | Qt::Key_Down));
  EXPECT_EQ(Combo->ButtonCursor(), Qt::PointingHandCursor);
  EXPECT_FALSE(Combo->Button()->icon().isNull());
  const QRect button = Combo->Button()->geometry();
  EXPECT_EQ(button.width(), 17);
  // 199 is the last pixel column of the 200-wide combo; the left bound allows up to 4 pixels of
  // frame between the 17-pixel button and the edge.
  EXPECT_LE(button.right(), 199);
  EXPECT_GE(button.left(), 200 - 17 - 4);
  // The right text margin equals the button width, so text never runs under the button; hiding the
  // button sets the margin back to 0.
  EXPECT_EQ(Combo->textMargins().right(), 17);

  Combo->SetButtonWidth(25);
  EXPECT_EQ(Combo->Button()->width(), 25);
  Combo->resize(300, 24);
  // After the resize to 300 the button stays at the right edge: x at least 300 - 25 - 4 = 271.
  EXPECT_GE(Combo->Button()->x(), 300 - 25 - 4);
  Combo->SetButtonVisible(false);
  EXPECT_TRUE(Combo->Button()->isHidden());
  EXPECT_EQ(Combo->textMargins().right(), 0);
}

TEST_F(EuComboEditTest, ButtonAndShortcutCallOnButtonClick) {
  Combo->setText(QStringLiteral("Impressora"));
  // A click runs the handler and also selects the whole text.
  Combo->Button()->click();
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Combo->selectedText(), QStringLiteral("Impressora"));

  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  QApplication::sendEvent(Combo, &altDown);
  EXPECT_EQ(Clicks, 2);
  // The shortcut event is accepted, so it does not travel on to the parent.
  EXPECT_TRUE(altDown.isAccepted());

  // Not when the button is hidden.
  Combo->SetButtonVisible(false);
  // A hidden button also disables its shortcut, so the count stays at 2.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  QApplication::sendEvent(Combo, &again);
  EXPECT_EQ(Clicks, 2);
}

TEST_F(EuComboEditTest, AutoSelectDecidesWhetherKeyboardFocusAndTheButtonSelectTheText) {
  auto* other = new QLineEdit(Window());
  other->setGeometry(10, 50, 120, 24);
  other->show();
  QApplication::setActiveWindow(Window());
  Combo->setText(QStringLiteral("Impressora"));
  // For each setting, focus leaves and returns by tab; only with AutoSelect on is the text
  // selected, both on focus and after a button click.
  for (const bool autoSelect : {true, false}) {
    SCOPED_TRACE(autoSelect);
    Combo->SetAutoSelect(autoSelect);
    const QString selected = autoSelect ? QStringLiteral("Impressora") : QString();
    other->setFocus(Qt::TabFocusReason);
    Combo->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Combo->hasFocus());
    EXPECT_EQ(Combo->selectedText(), selected);
    Combo->deselect();
    Combo->Button()->click();
    EXPECT_EQ(Combo->selectedText(), selected);
  }
}

TEST_F(EuComboEditTest, ReadOnlyComboPaintsDisabledColorAndItsButtonWorks) {
  Combo->SetDisabledColor(QColor(200, 10, 10));
  Combo->SetReadOnly(true);
  Combo->SetAutoSelect(false);
  const QImage image = Combo->grab().toImage();
  // The pixel at a third of the width and half the height lies in the text area, left of the
  // button, so it shows the read-only background.
  EXPECT_EQ(image.pixelColor(image.width() / 3, image.height() / 2), QColor(200, 10, 10));
  Combo->Button()->click();
  EXPECT_EQ(Clicks, 1);
  // With AutoSelect off, the click still runs the handler but leaves nothing selected.
  EXPECT_TRUE(Combo->selectedText().isEmpty());
}

TEST_F(EuComboEditTest, AnErrorOfTheClickHandlerIsShown) {
  // The handler raises; the expectation below is that the error is shown in a message box instead
  // of escaping from click().
  Combo->OnButtonClick = [](QObject*) { RaiseMessage(QStringLiteral("Impressora indisponível")); };
  QString shown;
  const auto answer = WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shown = box->text();
    box->accept();
  });
  Combo->Button()->click();
  EXPECT_TRUE(ProcessEventsUntil([&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown, QStringLiteral("Impressora indisponível"));
}

}  // namespace
