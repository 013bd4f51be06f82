/*
 * Checks the message and thread helpers. RaiseMessage throws a plain Exception, and
 * ShowInfoMessage shows a modal information box with only OK. RunOnGuiThread and CallOnGuiThread
 * run work on the GUI thread and bring back its result or exception. Before each dialog, WhenModal
 * arms a handler for the next modal widget, and its returned answer is kept in a local across the
 * call that shows the box. A box left open fails the test and is closed once the deadline passes.
 */
#include "EuDialogs.h"

#include "VelBase.h"
#include "support/VelGuiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

TEST(EuDialogs, RaiseMessageRaisesThePlainException) {
  try {
    RaiseMessage(QStringLiteral("Erro de teste"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Erro de teste"));
  }
}

TEST(EuDialogs, ShowInfoMessageShowsAnInformationBoxWithOk) {
  QString shownText;
  QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
  bool onlyOk = false;
  // The handler runs while the box is modal. It reads the text, icon and buttons before clicking
  // OK, which lets ShowInfoMessage return.
  const auto answer = WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shownText = box->text();
    shownIcon = box->icon();
    onlyOk = box->buttons().size() == 1 && box->standardButtons() == QMessageBox::Ok;
    box->button(QMessageBox::Ok)->click();
  });
  ShowInfoMessage(QStringLiteral("O sistema vai testar a impressão com 3 etiquetas."));
  EXPECT_EQ(shownText, QStringLiteral("O sistema vai testar a impressão com 3 etiquetas."));
  EXPECT_EQ(shownIcon, QMessageBox::Information);
  EXPECT_TRUE(onlyOk);
}

// The empty handler leaves the box open. After 300 ms, WhenModal reports a non-fatal failure with
// this text and closes the box. EXPECT_NONFATAL_FAILURE requires and absorbs that failure, and the
// following check confirms no modal widget remains.
TEST(EuDialogs, AMessageNobodyClosesFailsTheTestAndIsClosedAfterTheDeadline) {
  EXPECT_NONFATAL_FAILURE(
      {
        const auto ignore = WhenModal([](QWidget*) {}, 300);
        ShowInfoMessage(QStringLiteral("Ninguém responde"));
      },
      "was still open after 300 ms; closing it");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Shown from another thread, the same: the thread gets its answer.
  EXPECT_NONFATAL_FAILURE(
      {
        const auto ignore = WhenModal([](QWidget*) {}, 300);
        RunOnOtherThread([] { ShowInfoMessage(QStringLiteral("Ninguém responde")); });
      },
      "was still open after 300 ms; closing it");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Even when a worker asks for the box, it is created and run on the GUI thread. The worker does
// not return before the box is closed, so returned is still false when the handler runs. It is
// atomic because both threads touch it.
TEST(EuDialogs, ShowInfoMessageFromAnotherThreadWaitsForTheOperator) {
  std::atomic<bool> returned = false;
  bool closedBeforeReturn = false;
  bool boxOnGuiThread = false;
  const auto answer = WhenModal([&](QWidget* modal) {
    boxOnGuiThread = modal->thread() == qApp->thread() && QThread::currentThread() == qApp->thread();
    closedBeforeReturn = !returned;
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
  });
  RunOnOtherThread([&] {
    ShowInfoMessage(QStringLiteral("Mensagem da conexão"));
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_TRUE(closedBeforeReturn);
  EXPECT_TRUE(boxOnGuiThread);
}

// The value 42 computed on the GUI thread, and the EConvertError thrown there, both reach the
// waiting worker.
TEST(EuDialogs, CallOnGuiThreadRunsThereAndBringsBackResultAndErrors) {
  EXPECT_TRUE(IsGuiThread());
  bool workerIsGui = true;
  QThread* ranOn = nullptr;
  int result = 0;
  QString message;
  RunOnOtherThread([&] {
    workerIsGui = IsGuiThread();
    result = CallOnGuiThread([&] {
      ranOn = QThread::currentThread();
      return 42;
    });
    try {
      RunOnGuiThread([] { throw EConvertError(QStringLiteral("falhou na janela")); });
    } catch (const EConvertError& error) {
      message = error.Message();
    }
  });
  EXPECT_FALSE(workerIsGui);
  EXPECT_EQ(ranOn, qApp->thread());
  EXPECT_EQ(result, 42);
  EXPECT_EQ(message, QStringLiteral("falhou na janela"));
}

// On the GUI thread the function runs at once, exactly once, and its exception propagates directly
// to the caller.
TEST(EuDialogs, RunOnGuiThreadOnTheGuiThreadRunsDirectly) {
  int calls = 0;
  RunOnGuiThread([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(RunOnGuiThread([] { RaiseMessage(QStringLiteral("x")); }), Exception);
}

}  // namespace
