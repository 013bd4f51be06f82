/*
 * Checks the multi-line text dialog. It covers the defaults, the fixed layout built around a
 * TEuCaseMemo when shown, and the rule that OK copies the edited lines back while Cancel and
 * Escape keep the old ones. Each test arms WhenModal before Execute; the handler edits the memo
 * and clicks a button found by its caption. The class method works on a single text, splitting it
 * into lines and joining the result with CRLF, also when called from a worker thread.
 */
#include "EuMemoDlg.h"
#include "support/VelGuiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Clicks every push button whose text equals Caption. If no caption matches, nothing is clicked
// and the dialog stays open.
void ClickButton(QWidget* Dialog, const QString& Caption) {
  for (QPushButton* button : Dialog->findChildren<QPushButton*>())
    if (button->text() == Caption)
      button->click();
}

// Sends one key press per character, with key code 0 and the character as its text. The memo
// treats these as typed input, so its own case conversion, length limit and read-only rule apply.
void Type(QWidget* Widget, const QString& Text) {
  for (const QChar c : Text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(Widget, &press);
  }
}

const QStringList ThreeLines = {QStringLiteral("primeira"), QStringLiteral("segunda linha"),
                                QStringLiteral("terceira")};

TEST(EuMemoDlg, StartsWithItsDefaults) {
  TEuMemoDlg dialog;
  EXPECT_EQ(dialog.Width(), 600);
  EXPECT_EQ(dialog.Height(), 300);
  EXPECT_EQ(dialog.CharCase(), ecNormal);
  EXPECT_EQ(dialog.ScrollBars(), ssNone);
  EXPECT_EQ(dialog.MaxLength(), 0);
  EXPECT_FALSE(dialog.ReadOnly());
  EXPECT_FALSE(dialog.WordWrap());
  EXPECT_TRUE(dialog.Lines().isEmpty());
  EXPECT_TRUE(dialog.Title().isEmpty());
}

TEST(EuMemoDlg, CreatingAndFreeingShowsNothing) {
  const int before = static_cast<int>(QApplication::topLevelWidgets().size());
  { TEuMemoDlg dialog; }
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

// The memo is inset 10 pixels at left, top and right, and leaves 25 + 30 pixels below it. With a
// 600 by 300 client that gives 10,10 and 580 by 245. It wraps at widget width and uses Courier
// New. Replacing the text with "um\ndois" and clicking OK yields two lines.
TEST(EuMemoDlg, OkTakesTheEditedLinesAndBuildsTheLayout) {
  TEuMemoDlg dialog;
  dialog.SetTitle(QStringLiteral("Observações"));
  dialog.SetLines(ThreeLines);
  QStringList shownLines;
  QString caption;
  QRect memoGeometry;
  QSize client;
  bool wraps = false;
  QString font;
  const auto answer = WhenModal([&](QWidget* modal) {
    auto* memo = modal->findChild<TEuCaseMemo*>();
    ASSERT_NE(memo, nullptr);
    shownLines = memo->Lines();
    caption = modal->windowTitle();
    memoGeometry = memo->geometry();
    client = modal->size();
    wraps = memo->lineWrapMode() == QPlainTextEdit::WidgetWidth;
    font = memo->font().family();
    memo->setPlainText(QStringLiteral("um\ndois"));
    ClickButton(modal, QStringLiteral("OK"));
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(shownLines, ThreeLines);
  EXPECT_EQ(caption, QStringLiteral("Observações"));
  EXPECT_EQ(client, QSize(600, 300));
  EXPECT_EQ(memoGeometry, QRect(10, 10, 600 - 20, 300 - 25 - 30));
  EXPECT_TRUE(wraps);  // whatever WordWrap says
  EXPECT_EQ(font, QStringLiteral("Courier New"));
  EXPECT_EQ(dialog.Lines(), QStringList({QStringLiteral("um"), QStringLiteral("dois")}));
}

TEST(EuMemoDlg, CancelAndEscapeLeaveTheLinesUnchanged) {
  TEuMemoDlg dialog;
  dialog.SetLines(ThreeLines);
  // One instance runs twice. Both times Execute returns false and the three lines survive, so
  // edits made in the memo are discarded.
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    const auto answer = WhenModal([&](QWidget* modal) {
      modal->findChild<TEuCaseMemo*>()->setPlainText(QStringLiteral("mudado"));
      if (escape) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(modal, &key);
      } else {
        ClickButton(modal, QStringLiteral("Cancelar"));
      }
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Lines(), ThreeLines);
  }
}

// Upper case applies to the stored "ab" as well as to typed text, and MaxLength 5 cuts "ABCDEFG"
// to "ABCDE". Vertical scroll bars are always on and horizontal ones off.
TEST(EuMemoDlg, TextBoxKeepsCaseLengthAndReadOnly) {
  TEuMemoDlg dialog;
  dialog.SetCharCase(ecUpperCase);
  dialog.SetMaxLength(5);
  dialog.SetScrollBars(ssVertical);
  dialog.SetLines({QStringLiteral("ab")});
  bool verticalOnly = false;
  const auto first = WhenModal([&](QWidget* modal) {
    auto* memo = modal->findChild<TEuCaseMemo*>();
    verticalOnly = memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn &&
                   memo->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
    memo->moveCursor(QTextCursor::End);
    Type(memo, QStringLiteral("cdefg"));
    ClickButton(modal, QStringLiteral("OK"));
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_TRUE(verticalOnly);
  // Upper-cased already present and typed text, cut at five characters.
  EXPECT_EQ(dialog.Lines(), QStringList({QStringLiteral("ABCDE")}));

  // A read-only memo ignores typed text even with the length limit lifted, so the lines stay
  // "ABCDE".
  dialog.SetReadOnly(true);
  dialog.SetMaxLength(0);
  const auto second = WhenModal([&](QWidget* modal) {
    auto* memo = modal->findChild<TEuCaseMemo*>();
    Type(memo, QStringLiteral("x"));
    ClickButton(modal, QStringLiteral("OK"));
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Lines(), QStringList({QStringLiteral("ABCDE")}));
}

// Input lines break at CRLF or LF. On OK, every line, the last included, is written back followed
// by CRLF. On Cancel, the text is left exactly as given, lone CR included.
TEST(EuMemoDlg, ClassExecuteGivesEachLineWithCrLf) {
  QString text = QStringLiteral("primeira\r\nsegunda linha\nterceira");
  const auto first = WhenModal([](QWidget* modal) { ClickButton(modal, QStringLiteral("OK")); });
  EXPECT_TRUE(TEuMemoDlg::ClassExecute(QStringLiteral("Texto"), text));
  EXPECT_EQ(text, QStringLiteral("primeira\r\nsegunda linha\r\nterceira\r\n"));

  const auto second = WhenModal([](QWidget* modal) { ClickButton(modal, QStringLiteral("Cancelar")); });
  QString unchanged = QStringLiteral("a\rb");
  EXPECT_FALSE(TEuMemoDlg::ClassExecute(QStringLiteral("Texto"), unchanged));
  EXPECT_EQ(unchanged, QStringLiteral("a\rb"));

  // An empty text has no lines and comes back empty.
  QString empty;
  const auto third = WhenModal([](QWidget* modal) { ClickButton(modal, QStringLiteral("OK")); });
  EXPECT_TRUE(TEuMemoDlg::ClassExecute(QStringLiteral("Texto"), empty));
  EXPECT_EQ(empty, QString());
}

// From a worker, the dialog still reaches WhenModal, and the appended line comes back as its own
// CRLF-terminated line.
TEST(EuMemoDlg, ExecuteFromAnotherThread) {
  bool result = false;
  QString text = QStringLiteral("linha");
  const auto answer = WhenModal([](QWidget* modal) {
    modal->findChild<TEuCaseMemo*>()->appendPlainText(QStringLiteral("nova"));
    ClickButton(modal, QStringLiteral("OK"));
  });
  RunOnOtherThread([&] { result = TEuMemoDlg::ClassExecute(QStringLiteral("Texto"), text); });
  EXPECT_TRUE(result);
  EXPECT_EQ(text, QStringLiteral("linha\r\nnova\r\n"));
}

}  // namespace
