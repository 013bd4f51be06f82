// The stream part shared by the TCP socket (VelTcpSocket.h) and the serial
// port (VelSerialPort.h): buffered reads with a time-out, the bandwidth
// limit of writes and the rule of raising or only recording failures.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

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

  // Waits until the other side has taken every byte sent: Pendentes puts
  // in AQuantos the bytes still on their way (0: all taken) and returns 0,
  // or an error number that ends the wait. APrazo gives the wait's
  // deadline, taken anew each time the count falls (the other side still
  // takes bytes); the count is looked at every few milliseconds. 0 once
  // all was taken, ETIMEDOUT when the deadline passed with bytes left, else
  // the error Pendentes gave.
  static int aguardarEntrega(const std::function<int(int& AQuantos)>& Pendentes,
                             const std::function<Relogio::time_point()>& APrazo);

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
