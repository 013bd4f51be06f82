// The stream part shared by the TCP socket (VelTcpSocket.h) and the serial
// port (VelSerialPort.h): buffered reads with a time-out, the bandwidth
// limit of writes, the rule of raising or only recording failures, and the
// wait for the other side to take what was written (which the file port's
// pipes use too).
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// How long a printer may take nothing while bytes wait for it before its
// job fails: longer than a label printer's pause while it prints what it
// holds, with the window probes of TCP backed off meanwhile (a receiver
// whose window is full sends no update until about a segment is free).
inline constexpr std::chrono::milliseconds VelPausaMaximaDoReceptor{60000};

// The longest a wait of a port sleeps before it reads the program's stop's
// deadline again (VelParada.h): a stop that begins while the port takes
// nothing ends the wait by its deadline, not by the wait's own limit.
inline constexpr std::chrono::milliseconds VelVoltaDaEsperaDePorta{20};

// The end of a wait of a port whose own limit is ALimite, as it stands now:
// the stop's deadline when a stop has begun and that comes first. A wait
// asks again on every turn, never once at its start.
std::chrono::steady_clock::time_point VelFimDaEsperaDePorta(std::chrono::steady_clock::time_point ALimite);

// Milliseconds, for poll, that a wait of a port ending at ALimite may sleep
// now before it looks at the stop again: at most VelVoltaDaEsperaDePorta, 0
// once ALimite or the stop's deadline has passed.
int VelSonoDaEsperaDePorta(std::chrono::steady_clock::time_point ALimite);

// A wait of a port until ALimite, or the stop's deadline when that comes
// first, in turns: AEsperar waits up to the milliseconds it is given (a poll;
// 0: only a look) and returns 0 when nothing happened. What AEsperar last
// returned: 0 once the time is up (after one look at least, so that a limit
// already past still sees a port ready at once), anything else as soon as
// it comes.
int VelEsperarPorta(std::chrono::steady_clock::time_point ALimite,
                    const std::function<int(int AMilissegundos)>& AEsperar);

// A pause of a port (between the chunks of a job, after a send) of APausa,
// ended sooner by the stop's deadline, even should the stop begin meanwhile.
void VelPausarPorta(std::chrono::milliseconds APausa);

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
  // The longest the other side may take nothing while bytes wait for it,
  // before a write or the wait for its delivery fails; the port's own
  // time-out when that is longer. VelPausaMaximaDoReceptor by default.
  std::chrono::milliseconds PausaMaxima() const { return FPausaMaxima; }
  void SetPausaMaxima(std::chrono::milliseconds Value) { FPausaMaxima = Value; }

  using Relogio = std::chrono::steady_clock;

  // Waits until the other side has taken what it was given, for as long as
  // it goes on taking bytes, however slowly. Pendentes puts in AQuantos the
  // bytes it has not taken yet (0 or less: the wait is over) and returns 0,
  // or an error number that ends the wait; it is asked at once, so that a
  // side that took everything costs no wait. Esperar waits up to the time it
  // is given for something that may end the wait sooner (a reset, a close,
  // the port ready), returning 0, or an error number that ends the wait; the
  // times grow from a fraction of a millisecond to VelVoltaDaEsperaDePorta.
  // APrazo gives the deadline of a wait from now, taken anew each time the
  // count falls below its lowest (the other side still takes bytes); the
  // stop's deadline is read on every turn, so that a stop that begins while
  // nothing is taken ends the wait too. 0 once all was taken, ETIMEDOUT when
  // either deadline passed with bytes left, else the error Pendentes or
  // Esperar gave.
  static int aguardarEntrega(const std::function<int(int& AQuantos)>& Pendentes,
                             const std::function<int(Relogio::duration AEspera)>& Esperar,
                             const std::function<Relogio::time_point()>& APrazo);

protected:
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

  // The deadline of a wait for the other side to take bytes, from now:
  // PausaMaxima or ATimeOut milliseconds, whichever is longer, while
  // ATimeOut is above 0 (0 or less: no limit); the stop's deadline when that
  // comes first.
  Relogio::time_point prazoDeEntrega(int ATimeOut) const;

  // The most a write may take at once under the bandwidth limit.
  qsizetype fatiaDeEnvio(qsizetype ATamanho) const;
  // Waits until ABytes more may leave without exceeding the bandwidth limit.
  void limitarBanda(qsizetype ABytes);
  void reiniciarBanda() { FProximoEnvio = Relogio::time_point{}; }

  QByteArray FEntrada;

private:
  bool FRaiseExcept = true;
  int FMaxSendBandwidth = 0;
  std::chrono::milliseconds FPausaMaxima = VelPausaMaximaDoReceptor;
  // When the bandwidth limit next lets a byte out.
  Relogio::time_point FProximoEnvio{};
  int FLastError = 0;
  QString FLastErrorDesc;
};
