#include "VelGuiThread.h"

#include "VelBase.h"
#include "VelParada.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

bool VelProgramaTemJanelas() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && app->inherits("QApplication");
}

void VelExecutarNaThreadDaTela(const std::function<void()>& Work, const QString& SemJanelas) {
  if (!VelProgramaTemJanelas())
    throw Exception(SemJanelas);
  QCoreApplication* app = QCoreApplication::instance();
  if (QThread::currentThread() == app->thread()) {
    Work();
    return;
  }

  // Qt does not carry exceptions across a queued call: the GUI thread keeps
  // the one Work raises and this thread raises it again.
  std::exception_ptr error;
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

void VelMostrarModal(const std::function<void()>& Mostrar) {
  if (VelParadaIniciada())
    throw EVelParada();
  Mostrar();
  if (VelParadaIniciada())
    throw EVelParada();
}
