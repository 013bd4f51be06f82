/*
 * Forwards each port operation of a hook port to the routine stored in the matching std::function
 * field. Opening and closing run the base class's logging first.
 */
#include "VelDeviceHook.h"

#include "VelDevice.h"

#include <algorithm>
#include <chrono>

TVelDeviceHook::TVelDeviceHook(QObject* AOwner) : TVelDeviceClass(AOwner) {}

QString TVelDeviceHook::ClassName() const { return QStringLiteral("TVelDeviceHook"); }

void TVelDeviceHook::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  if (fsHookAtivar)
    fsHookAtivar(APorta, Owner()->DeviceToString(false));
}

void TVelDeviceHook::Desconectar(bool IgnorarErros) {
  TVelDeviceClass::Desconectar(IgnorarErros);
  if (fsHookDesativar)
    fsHookDesativar(Porta());
}

void TVelDeviceHook::EnviaString(const QByteArray& AString) {
  if (!fsHookEnviaString)
    DoException(Exception(QStringLiteral("Porta DLL sem rotina de envio")));
  GravaLog("  TVelDeviceHook.EnviaString");
  fsHookEnviaString(AString);
}

QByteArray TVelDeviceHook::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  QByteArray result;
  if (!fsHookLeString)
    return result;

  using Relogio = std::chrono::steady_clock;
  const Relogio::time_point limite = Relogio::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
  // For example, with NumBytes 10, a first call bringing 6 bytes and a second bringing 4 end the
  // read at 10. Each call is given the whole time-out and the clock is checked only after a call,
  // so the loop may run past ATimeOutMilissegundos.
  int desejados = std::max(NumBytes, 1);
  do {
    QByteArray buffer;
    fsHookLeString(desejados, ATimeOutMilissegundos, buffer);
    if (!Terminador.isEmpty() && buffer.endsWith(Terminador)) {
      buffer.chop(Terminador.size());
      // Zero makes the loop condition false, so the read ends with this call's data.
      desejados = 0;
    }
    result += buffer;
  } while (result.size() < desejados && Relogio::now() <= limite);
  return result;
}
