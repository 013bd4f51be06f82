// The TCP driver: ports "TCP:" + host + an optional ":" + port number (9100
// when none is given), for network label printers that take raw commands on
// a TCP port. The host is a name, an IPv4 address or an IPv6 address in
// brackets ("TCP:[::1]:9100"). One connection lasts from Conectar to
// Desconectar and carries every send between them.
#pragma once

#include "VelDeviceClass.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// A socket failure: ErrorCode is the system's error number (ETIMEDOUT for a
// time-out, ECONNRESET for a connection the other side closed), or for a host
// that cannot be resolved the resolver's negative code.
class ESocketError : public Exception {
public:
  ESocketError(int AErrorCode, const QString& AMessage) : Exception(AMessage), FErrorCode(AErrorCode) {}
  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode;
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

// Buffered reads with a time-out (by count, up to a terminator, or what has
// arrived), the bandwidth limit of writes and the error rule shared by the
// TCP socket and the serial port. With RaiseExcept (the default) every
// failure raises the stream's own exception; without it a failure only sets
// LastError and the operation returns what it has (nothing for reads).
class TVelBlockStream {
public:
  TVelBlockStream() = default;
  TVelBlockStream(const TVelBlockStream&) = delete;
  TVelBlockStream& operator=(const TVelBlockStream&) = delete;
  virtual ~TVelBlockStream() = default;

  // Exactly ACount bytes, waiting up to ATimeOut milliseconds in all.
  QByteArray RecvBufferStr(int ACount, int ATimeOut);
  // The bytes before the next ATerminator (which is consumed, not returned),
  // waiting up to ATimeOut milliseconds in all. An empty terminator reads a
  // packet.
  QByteArray RecvTerminated(int ATimeOut, const QByteArray& ATerminator);
  // What has arrived, waiting up to ATimeOut milliseconds for the first byte.
  QByteArray RecvPacket(int ATimeOut);
  // One byte; 0 when the read failed without RaiseExcept.
  quint8 RecvByte(int ATimeOut);

  bool RaiseExcept() const { return FRaiseExcept; }
  void SetRaiseExcept(bool Value) { FRaiseExcept = Value; }
  // Bytes per second of the writes; 0 or less is no limit.
  int MaxSendBandwidth() const { return FMaxSendBandwidth; }
  void SetMaxSendBandwidth(int Value) { FMaxSendBandwidth = Value; }
  // The error of the last operation: 0 when it succeeded.
  int LastError() const { return FLastError; }
  const QString& LastErrorDesc() const { return FLastErrorDesc; }

protected:
  using Relogio = std::chrono::steady_clock;

  // The moment AMilissegundos from now (no wait for 0 or less).
  static Relogio::time_point limiteDe(int AMilissegundos);
  // Milliseconds from now until ALimite, for poll: -1 for no limit, 0 once past.
  static int restante(Relogio::time_point ALimite);

  // Clears LastError and checks that the stream is open (a failure when not).
  virtual bool exigirAberto() = 0;
  // Appends to FEntrada what has arrived, waiting until ALimite for at least
  // one byte; false after a failure.
  virtual bool receber(Relogio::time_point ALimite) = 0;
  // Raises the failure as the stream's exception.
  [[noreturn]] virtual void lancar(int ACodigo, const QString& ADescricao) const = 0;

  void limparErro();
  // Records the failure in LastError without raising it.
  void anotar(int ACodigo);
  // Records the failure and raises it under RaiseExcept.
  void falha(int ACodigo, const QString& ADescricao);
  // falha with the system's description of the error number.
  void falhaDoSistema(int ACodigo);

  // The most a write may take at once under the bandwidth limit.
  qsizetype fatiaDeEnvio(qsizetype ATamanho) const;
  // Waits until ABytes more may leave without exceeding the bandwidth limit.
  void limitarBanda(qsizetype ABytes);
  void reiniciarBanda() { FProximoEnvio = Relogio::time_point{}; }

  QByteArray FEntrada;

private:
  bool FRaiseExcept = true;
  int FMaxSendBandwidth = 0;
  // When the bandwidth limit next lets a byte out.
  Relogio::time_point FProximoEnvio{};
  int FLastError = 0;
  QString FLastErrorDesc;
};

// A blocking TCP client socket with a connection time-out. Its failures are
// ESocketError. Writes never raise SIGPIPE.
class TVelTCPBlockSocket : public TVelBlockStream {
public:
  TVelTCPBlockSocket() = default;
  // Closes the connection.
  ~TVelTCPBlockSocket() override;

  // Connects to AHost (a name or an address) on APort (a number or a service
  // name), trying each address the resolver gives until one answers, all
  // within ConnectionTimeout milliseconds (0 or less: the system's own
  // limit). An open connection is closed first.
  void Connect(const QString& AHost, const QString& APort);
  // Closes the connection; nothing when none is open. Pending input is lost.
  void CloseSocket();
  // True while a connection is open.
  bool Conectado() const { return FSocket >= 0; }

  // Writes every byte, waiting while the other side does not read, and keeps
  // the rate at or below MaxSendBandwidth bytes per second when it is above 0.
  // A wait of ConnectionTimeout milliseconds (when above 0) in which the
  // other side takes nothing fails the write with ETIMEDOUT.
  void SendString(const QByteArray& AData);
  void SendByte(quint8 AByte);
  // Discards the input that has arrived, without waiting.
  void Purge();
  // Count of input bytes that can be read without waiting.
  int WaitingDataEx();

  int ConnectionTimeout() const { return FConnectionTimeout; }
  void SetConnectionTimeout(int Value) { FConnectionTimeout = Value; }

protected:
  bool exigirAberto() override;
  bool receber(Relogio::time_point ALimite) override;
  [[noreturn]] void lancar(int ACodigo, const QString& ADescricao) const override;

private:
  bool conectarEndereco(const struct addrinfo& AEndereco, Relogio::time_point ALimite, int& AErro);
  bool gravar(const char* ADados, qsizetype ATamanho);

  int FSocket = -1;
  QString FDestino;
  int FConnectionTimeout = 0;
};

class TVelDeviceTCP : public TVelDeviceClass {
public:
  explicit TVelDeviceTCP(QObject* AOwner);

  QString ClassName() const override;

  int GetMaxSendBandwidth() override;
  void SetMaxSendBandwidth(int Value) override;
  // The connection time-out of the socket.
  int GetTimeOutMilissegundos() override;
  void SetTimeOutMilissegundos(int Value) override;

  // Takes host and port from APorta (the text after "TCP:", at most 255
  // characters; the port at most 5 characters, 9100 when empty), closes any
  // open connection, connects within ATimeOutMilissegundos and discards
  // whatever the printer sent on connection. A failure raises the socket's
  // ESocketError.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Closes the connection; its errors raise only when IgnorarErros is false.
  void Desconectar(bool IgnorarErros = false) override;
  int BytesParaLer() override;
  // Writes the bytes in chunks of the device's SendBytesCount (all at once
  // when 0), pausing SendBytesInterval milliseconds after each chunk when it
  // is above 0. Every byte is written or ESocketError is raised.
  void EnviaString(const QByteArray& AString) override;
  void EnviaByte(quint8 AByte) override;
  // NumBytes of 1 or more reads that many bytes; else a non-empty Terminador
  // reads up to it; else one packet. A time-out raises ESocketError.
  QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) override;
  quint8 LeByte(int ATimeOutMilissegundos) override;
  void Limpar() override;

  TVelTCPBlockSocket* Socket() { return &fsSocket; }
  // Host and port of the last Conectar.
  const QString& IP() const { return fsIP; }
  const QString& PortaTCP() const { return fsPorta; }

private:
  TVelTCPBlockSocket fsSocket;
  QString fsIP;
  QString fsPorta;
};
