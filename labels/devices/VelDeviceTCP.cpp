/*
 * Connects to a raw TCP printer port through a TVelTCPBlockSocket, taking host and port from the
 * port text. Each socket call runs inside RepassarFalha<ESocketError> with the device itself.
 * Conectar first closes any connection with errors ignored, then connects and purges what arrived.
 * Sends go in chunks with optional pauses and end with aguardarEntrega, which hands the socket's
 * own delivery wait to AguardarEntregaDaPorta together with the port text.
 */
#include "VelDeviceTCP.h"

#include "VelBlockStream.h"
#include "VelDevice.h"
#include "VelUtilCompatibilidade.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

constexpr int kPortaPadrao = 9100;
constexpr int kMaxTextoPorta = 255;
constexpr int kMaxNumeroPorta = 5;

} // namespace

// ---- TVelDeviceTCP ----

TVelDeviceTCP::TVelDeviceTCP(QObject* AOwner) : TVelDeviceClass(AOwner) {}

QString TVelDeviceTCP::ClassName() const { return QStringLiteral("TVelDeviceTCP"); }

int TVelDeviceTCP::GetMaxSendBandwidth() { return fsSocket.MaxSendBandwidth(); }

void TVelDeviceTCP::SetMaxSendBandwidth(int Value) { fsSocket.SetMaxSendBandwidth(Value); }

int TVelDeviceTCP::GetTimeOutMilissegundos() { return fsSocket.ConnectionTimeout(); }

void TVelDeviceTCP::SetTimeOutMilissegundos(int Value) { fsSocket.SetConnectionTimeout(Value); }

void TVelDeviceTCP::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  const QString resto = APorta.mid(4, kMaxTextoPorta);
  // An IPv6 address needs its brackets: its own colons would split it.
  const qsizetype fecha = resto.startsWith(u'[') ? resto.indexOf(u']') : -1;
  // Searching from the closing bracket skips the colons inside it; without a bracket fecha is -1
  // and the search starts at 0.
  qsizetype separador = resto.indexOf(u':', std::max<qsizetype>(fecha, 0));
  if (separador < 0)
    separador = resto.size();
  fsPorta = resto.mid(separador + 1, kMaxNumeroPorta);
  if (fsPorta.isEmpty())
    fsPorta = QString::number(kPortaPadrao);
  // Brackets are stripped only when ']' stands right before the separator or the end of the text;
  // otherwise the host is everything before the separator, brackets included.
  fsIP = fecha > 0 && fecha + 1 == separador ? resto.mid(1, fecha - 1) : resto.left(separador);

  // Closes a previous connection without raising before the new time-out and connection.
  Desconectar(true);
  GravaLog("  IP:" + AnsiBytes(fsIP) + ", Porta:" + AnsiBytes(fsPorta) + ")");
  fsSocket.SetConnectionTimeout(ATimeOutMilissegundos);
  RepassarFalha<ESocketError>(*this, [&] { fsSocket.Connect(fsIP, fsPorta); });
  Limpar();
}

void TVelDeviceTCP::Desconectar(bool IgnorarErros) {
  TVelDeviceClass::Desconectar(IgnorarErros);
  // Raising is turned off only for this close. It is set back to true on both the normal and the
  // exception path, so later socket calls raise again.
  fsSocket.SetRaiseExcept(!IgnorarErros);
  try {
    RepassarFalha<ESocketError>(*this, [&] { fsSocket.CloseSocket(); });
  } catch (...) {
    fsSocket.SetRaiseExcept(true);
    throw;
  }
  fsSocket.SetRaiseExcept(true);
}

int TVelDeviceTCP::BytesParaLer() {
  return RepassarFalha<ESocketError>(*this, [&] { return fsSocket.WaitingDataEx(); });
}

void TVelDeviceTCP::EnviaString(const QByteArray& AString) {
  GravaLog("  TVelDeviceTCP.EnviaString");
  const qsizetype tamanho = AString.size();
  // Example: 2500 bytes with SendBytesCount 1000 go as 1000, 1000 and 500. The log line always
  // shows pedaco, also for a shorter last chunk. An empty text skips the loop but still waits for
  // delivery.
  const qsizetype pedaco = Owner()->SendBytesCount() > 0 ? Owner()->SendBytesCount() : tamanho;
  const int intervalo = Owner()->SendBytesInterval();
  for (qsizetype posicao = 0; posicao < tamanho; posicao += pedaco) {
    GravaLog("  BytesToSend:" + QByteArray::number(pedaco));
    RepassarFalha<ESocketError>(*this, [&] { fsSocket.SendString(AString.mid(posicao, pedaco)); });
    if (intervalo > 0) {
      GravaLog("  Sleep(" + QByteArray::number(intervalo) + ")");
      VelPausarPorta(std::chrono::milliseconds(intervalo));
    }
  }
  aguardarEntrega();
}

void TVelDeviceTCP::EnviaByte(quint8 AByte) {
  RepassarFalha<ESocketError>(*this, [&] { fsSocket.SendByte(AByte); });
  aguardarEntrega();
}

void TVelDeviceTCP::aguardarEntrega() {
  AguardarEntregaDaPorta<ESocketError>(*this, Porta(), [&] { fsSocket.AguardarEntrega(); });
}

QByteArray TVelDeviceTCP::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  return RepassarFalha<ESocketError>(*this, [&] {
    // A NumBytes of 0 or below hands Terminador, empty or not, to RecvTerminated.
    if (NumBytes >= 1)
      return fsSocket.RecvBufferStr(NumBytes, ATimeOutMilissegundos);
    return fsSocket.RecvTerminated(ATimeOutMilissegundos, Terminador);
  });
}

quint8 TVelDeviceTCP::LeByte(int ATimeOutMilissegundos) {
  return RepassarFalha<ESocketError>(*this, [&] { return fsSocket.RecvByte(ATimeOutMilissegundos); });
}

void TVelDeviceTCP::Limpar() {
  RepassarFalha<ESocketError>(*this, [&] { fsSocket.Purge(); });
}
