// The port driver interface of the device component, with a default for each
// operation. An instance of the base class itself is the "no device" driver
// (ports beginning with "NULL"): it opens without error, accepts and discards
// everything sent to it and reads nothing.
//
// Every driver belongs to one TVelDevice and writes to its log. Byte strings
// (QByteArray) are 8-bit data that no operation converts.
#pragma once

#include "VelBase.h"

#include <QByteArray>
#include <QString>

class QObject;
class TVelDevice;

// The exception's class name + ": " + its message ("EInOutError: ..."), as
// the device logs and messages show it.
QString ExceptionText(const Exception& E);

class TVelDeviceClass {
public:
  // AOwner must be the TVelDevice that keeps this driver: any other owner
  // raises Exception "Dono de TVelDeviceClass deve ser TVelDevice".
  explicit TVelDeviceClass(QObject* AOwner);
  TVelDeviceClass(const TVelDeviceClass&) = delete;
  TVelDeviceClass& operator=(const TVelDeviceClass&) = delete;
  virtual ~TVelDeviceClass() = default;

  // The driver's class name, as its log lines show it.
  virtual QString ClassName() const;

  // Bytes per second of a send; 0 is no limit. The base has no limit and
  // ignores a new value.
  virtual int GetMaxSendBandwidth();
  virtual void SetMaxSendBandwidth(int Value);
  // The time-out of the driver's own waits; the base keeps 100 ms.
  virtual int GetTimeOutMilissegundos();
  virtual void SetTimeOutMilissegundos(int Value);

  // Opens APorta. The base logs "   <class>.Conectar(<port>, <time-out>)"
  // and remembers the port; every driver calls it first.
  virtual void Conectar(const QString& APorta, int ATimeOutMilissegundos);
  // Closes the port. The base logs "   <class>.Desconectar(True|False)".
  virtual void Desconectar(bool IgnorarErros = false);
  // Whether the printer answers; the base says True.
  virtual bool EmLinha(int ATimeOutMilissegundos);
  // Count of input bytes waiting; the base has none.
  virtual int BytesParaLer();
  // Writes the bytes; the base discards them.
  virtual void EnviaString(const QByteArray& AString);
  // EnviaString of the one byte.
  virtual void EnviaByte(quint8 AByte);
  // Reads NumBytes bytes (1 or more), or up to Terminador, or one packet;
  // the base reads nothing.
  virtual QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador);
  // The first byte of a one-byte LeString, 0 when nothing came.
  virtual quint8 LeByte(int ATimeOutMilissegundos);
  // Discards pending input: reads with 100 ms until a read returns nothing.
  virtual void Limpar();

  int TimeOutMilissegundos() { return GetTimeOutMilissegundos(); }
  int MaxSendBandwidth() { return GetMaxSendBandwidth(); }

  // One line in the owner's log, when it names a log file (TVelDevice::GravaLog).
  void GravaLog(const QByteArray& AString, bool Traduz = false) const;

  // One log line: the exception's class name + ": " + its message.
  void GravaLogExcecao(const Exception& AException) const;

  // Logs the exception (GravaLogExcecao), then raises it.
  template <class E>
  [[noreturn]] void DoException(const E& AException) const {
    GravaLogExcecao(AException);
    throw AException;
  }

protected:
  TVelDevice* Owner() const { return fpOwner; }
  // The port of the last Conectar.
  const QString& Porta() const { return fpPorta; }

private:
  TVelDevice* fpOwner;
  QString fpPorta;
};

// Runs AOperacao of a driver's port object; a failure E of the port is
// logged by the driver (DoException) and raised again unchanged.
template <class E, class F>
decltype(auto) RepassarFalha(const TVelDeviceClass& ADriver, F&& AOperacao) {
  try {
    return AOperacao();
  } catch (const E& e) {
    ADriver.DoException(e);
  }
}

// Runs AEspera, a port object's wait for the printer to take what was sent
// to APorta; a failure E of the port (its error code, ErrorCode()) is logged
// with the port's own reason and raised as an E of the same code with the
// message "Erro gravando em: <APorta> ", as a port that takes nothing does.
template <class E, class F>
void AguardarEntregaDaPorta(const TVelDeviceClass& ADriver, const QString& APorta, F&& AEspera) {
  try {
    AEspera();
  } catch (const E& e) {
    ADriver.GravaLogExcecao(e);
    ADriver.DoException(E(e.ErrorCode(), QStringLiteral("Erro gravando em: %1 ").arg(APorta)));
  }
}
