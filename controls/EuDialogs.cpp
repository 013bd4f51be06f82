#include "EuDialogs.h"

#include "VelBase.h"
#include "VelGuiThread.h"
#include "VelParada.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

void RaiseMessage(const QString& Msg) { throw Exception(Msg); }

namespace {

// Once the program's stop has begun no box shows: the callers have logged
// what it says, and the stop waits for no operator.
void showMessageBox(QMessageBox::Icon Icon, const QString& Title, const QString& Msg) {
  if (VelParadaIniciada())
    return;
  RunOnGuiThread([&] {
    if (VelParadaIniciada())
      return;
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
  VelExecutarNaThreadDaTela(Work, QStringLiteral("Não existe aplicação de janelas para mostrar a tela"));
}
