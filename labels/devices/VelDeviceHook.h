// The hook driver: ports beginning with "DLL". The driver does no input or
// output of its own: it hands opening, closing, sending and reading to four
// routines that the application assigns on the device (HookAtivar,
// HookDesativar, HookEnviaString, HookLeString). No library is loaded for
// such a port.
//
// A routine that is not assigned is skipped (the port opens and closes
// without a call, reads give nothing), except the sending one: a send on a
// hook port without HookEnviaString raises "Porta DLL sem rotina de envio"
// instead of discarding the data, since only the "NULL" port may throw data
// away. Whatever a routine raises propagates as it is, neither logged nor
// wrapped.
#pragma once

#include "VelDeviceClass.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Opens the port APort (the whole port text, "DLL..."); Params is the
// device's serial parameter text (DeviceToString(false)).
using TVelDeviceHookAtivar = std::function<void(const QString& APort, const QString& Params)>;
// Closes the port opened as APort.
using TVelDeviceHookDesativar = std::function<void(const QString& APort)>;
// Sends the bytes of cmd, as they are.
using TVelDeviceHookEnviaString = std::function<void(const QByteArray& cmd)>;
// Reads: NumBytes bytes are wanted (1 or more), waiting at most ATimeOut
// milliseconds; what came goes into Retorno, which the driver passes empty.
using TVelDeviceHookLeString = std::function<void(int NumBytes, int ATimeOut, QByteArray& Retorno)>;

class TVelDeviceHook : public TVelDeviceClass {
public:
  explicit TVelDeviceHook(QObject* AOwner);

  QString ClassName() const override;

  // The base opening (log line, port remembered), then HookAtivar with the
  // port and the device's DeviceToString(false) when it is assigned.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // The base closing line, then HookDesativar with the port of the last
  // Conectar when it is assigned. IgnorarErros does not reach the routine:
  // what it raises propagates.
  void Desconectar(bool IgnorarErros = false) override;
  // Logs "  TVelDeviceHook.EnviaString" and hands the bytes to
  // HookEnviaString; raises "Porta DLL sem rotina de envio" when it is not
  // assigned.
  void EnviaString(const QByteArray& AString) override;
  // Calls HookLeString, asking each time for max(NumBytes, 1) bytes with the
  // whole time-out, until that many bytes came in all, or a call's data ends
  // with a non-empty Terminador (cut off, and the read ends), or
  // ATimeOutMilissegundos have passed. Without count and terminator the first
  // call that brings anything ends it. Empty when HookLeString is not
  // assigned.
  QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) override;

  // The application's routines; empty at creation.
  const TVelDeviceHookAtivar& HookAtivar() const { return fsHookAtivar; }
  void SetHookAtivar(const TVelDeviceHookAtivar& Value) { fsHookAtivar = Value; }
  const TVelDeviceHookDesativar& HookDesativar() const { return fsHookDesativar; }
  void SetHookDesativar(const TVelDeviceHookDesativar& Value) { fsHookDesativar = Value; }
  const TVelDeviceHookEnviaString& HookEnviaString() const { return fsHookEnviaString; }
  void SetHookEnviaString(const TVelDeviceHookEnviaString& Value) { fsHookEnviaString = Value; }
  const TVelDeviceHookLeString& HookLeString() const { return fsHookLeString; }
  void SetHookLeString(const TVelDeviceHookLeString& Value) { fsHookLeString = Value; }

private:
  TVelDeviceHookAtivar fsHookAtivar;
  TVelDeviceHookDesativar fsHookDesativar;
  TVelDeviceHookEnviaString fsHookEnviaString;
  TVelDeviceHookLeString fsHookLeString;
};
