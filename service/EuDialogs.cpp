/*
 * Message boxes and a helper that runs work on the GUI thread. RunOnGuiThread runs Work at once
 * when called on that thread; from any other thread it queues Work to the application object,
 * waits for it, and raises again there whatever Work raised. Both message functions go through it,
 * so they may be called from any thread.
 */
#include "EuDialogs.h"

#include "VelBase.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <exception>

void RaiseMessage(const QString& Msg) { throw Exception(Msg); }

namespace {

void showMessageBox(QMessageBox::Icon Icon, const QString& Title, const QString& Msg) {
  // Capturing by reference holds because RunOnGuiThread returns only after the box has closed.
  RunOnGuiThread([&] {
    QMessageBox box(Icon, Title, Msg, QMessageBox::Ok);
    box.exec();
  });
}

}  // namespace

void ShowInfoMessage(const QString& Msg) {
  showMessageBox(QMessageBox::Information, QStringLiteral("Informação"), Msg);
}

void ShowErrorMessage(const QString& Msg) {
  showMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), Msg);
}

bool IsGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void RunOnGuiThread(const std::function<void()>& Work) {
  QCoreApplication* app = QCoreApplication::instance();
  // The cast fails for a plain QCoreApplication as well as for none at all, so a program without
  // widgets raises here.
  if (qobject_cast<QApplication*>(app) == nullptr)
    throw Exception(QStringLiteral("Não existe aplicação de janelas para mostrar a tela"));
  if (QThread::currentThread() == app->thread()) {
    Work();
    return;
  }

  // Qt does not carry exceptions across a queued call: the GUI thread keeps
  // the one Work raises and this thread raises it again.
  std::exception_ptr error;
  // BlockingQueuedConnection keeps this thread waiting until the lambda has run, which keeps Work
  // and error, captured by reference, alive.
  QMetaObject::invokeMethod(
      app,
      [&] {
        try {
          Work();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error)
    std::rethrow_exception(error);
}
