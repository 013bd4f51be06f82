// A serial port in raw mode over the system's terminal calls (termios2, so
// that any speed can be set), opened exclusively, with its status event.
// Once the program's stop has begun (VelParada.h), every wait of the port
// also ends by the stop's deadline, failing as its time-out does.
#pragma once

#include "VelBase.h"
#include "VelBlockStream.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

struct termios2;

// A serial port failure: ErrorCode is the system's error number (ENOENT for
// a port that does not exist, EBUSY for one in use).
class ESerialError : public Exception {
public:
  ESerialError(int AErrorCode, const QString& AMessage) : Exception(AMessage), FErrorCode(AErrorCode) {}
  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode;
};

// The system calls of a serial port. Each returns what the system call
// returns (-1 with errno on failure). The default makes the real calls;
// tests give their own to see what a pseudo-terminal cannot show.
class TVelSerialSistema {
public:
  virtual ~TVelSerialSistema() = default;
  // open(2) for reading and writing, without becoming the controlling
  // terminal, non-blocking, closed on exec.
  virtual int Abrir(const QByteArray& ACaminho);
  virtual int Fechar(int AArquivo);
  // Refuses later opens of the terminal (TIOCEXCL).
  virtual int Exclusivo(int AArquivo);
  // An exclusive advisory lock that does not wait (flock).
  virtual int Travar(int AArquivo);
  virtual int LerModo(int AArquivo, termios2& AModo);
  virtual int GravarModo(int AArquivo, const termios2& AModo);
  // Raises the modem lines of the mask (TIOCMBIS).
  virtual int LigarLinhas(int AArquivo, int ALinhas);
  // The modem lines that are up (TIOCMGET).
  virtual int LerLinhas(int AArquivo, int& ALinhas);
  // poll(2) on the one descriptor; the returned events, 0 on time-out.
  virtual int Esperar(int AArquivo, short AEventos, int AMilissegundos);
  virtual ssize_t Gravar(int AArquivo, const char* ADados, size_t ATamanho);
  virtual ssize_t Ler(int AArquivo, char* ADados, size_t ATamanho);
  // Bytes waiting to be read (FIONREAD).
  virtual int Pendentes(int AArquivo, int& AQuantidade);
  // Bytes written that the port has not sent yet (TIOCOUTQ).
  virtual int PendentesSaida(int AArquivo, int& AQuantidade);
  // Discards the input and output the terminal still holds (TCIOFLUSH).
  virtual int Descartar(int AArquivo);
};

// What the status event of a serial port reports.
enum class TVelSerialStatus : quint8 { ssConectado, ssFechado, ssLidos, ssGravados, ssErro };

class TVelBlockSerial;

// The status event: the port, what happened and a value (the port's path,
// a byte count, or the error code and its description).
using TVelSerialStatusEvent = std::function<void(TVelBlockSerial* Sender, TVelSerialStatus Reason, const QString& Value)>;

// A serial port in raw mode, opened exclusively: no other open of the
// terminal (TIOCEXCL) and an exclusive lock (flock) that other programs and
// other port objects respect, since TIOCEXCL does not stop the superuser.
// Its failures are ESerialError.
class TVelBlockSerial : public TVelBlockStream {
public:
  explicit TVelBlockSerial(std::shared_ptr<TVelSerialSistema> ASistema = nullptr);
  // Closes the port.
  ~TVelBlockSerial() override;

  // Replaces the system calls (for tests); the port must be closed.
  void SetSistema(std::shared_ptr<TVelSerialSistema> ASistema);
  const std::shared_ptr<TVelSerialSistema>& Sistema() const { return FSistema; }

  // Opens the terminal at ACaminho exclusively, in raw mode (no echo, no
  // line editing, no translation of bytes). An open port is closed first. A
  // port that another port object or program holds fails with EBUSY.
  void Connect(const QString& ACaminho);
  // Closes the port; nothing when it is not open. Pending input is lost.
  void CloseSocket();
  bool InstanceActive() const { return FArquivo >= 0; }

  // Sets speed (any speed the device takes), data bits (5 to 8), parity
  // ('N', 'O', 'E', 'M' or 'S'), stop bits (0 one, 1 one and a half, 2 two;
  // the system makes one and a half of two when the word has 5 bits) and
  // the software (XON/XOFF) and hardware (RTS/CTS) flow control.
  void Config(int ABaud, int AData, char AParity, int AStop, bool ASoftFlow, bool AHardFlow);
  void LigarRTS();
  void LigarDTR();
  bool CTS();
  bool DSR();

  // Writes what the port takes of the bytes within DeadlockTimeout and
  // returns the count (0 when it took nothing in that time), at most a
  // twentieth of a second's worth under the bandwidth limit.
  int SendBuffer(const char* ABuffer, int ALength);
  // Writes the byte within DeadlockTimeout or fails with ETIMEDOUT.
  void SendByte(quint8 AByte);
  // Waits until the port has sent every byte written (its output queue is
  // empty), for as long as it goes on sending them, however slowly: a pause
  // of PausaMaxima (or DeadlockTimeout when longer; no limit when
  // DeadlockTimeout is 0 or less) in which it sends nothing (a printer that
  // holds the handshake line down) fails with ETIMEDOUT, after the bytes
  // still queued are discarded, so that closing the port never waits for
  // them. Looks before it waits: returns at once when nothing waits. A pseudo-terminal keeps no output queue of
  // its own: what its other side has not read yet is not counted, so the
  // wait ends at once, and only once its buffers are full do writes wait.
  void AguardarEntrega();
  // Discards the input that has arrived and the output not yet sent.
  void Purge();
  // Count of input bytes that can be read without waiting.
  int WaitingDataEx();

  // The longest a write waits for the port to take bytes, in milliseconds
  // (0: a write takes what the port takes at once; below 0: no limit), and
  // with PausaMaxima, the longest AguardarEntrega waits for the port to
  // send one (0 or less: no limit).
  int DeadlockTimeout() const { return FDeadlockTimeout; }
  void SetDeadlockTimeout(int Value) { FDeadlockTimeout = Value; }

  const TVelSerialStatusEvent& OnStatus() const { return FOnStatus; }
  void SetOnStatus(TVelSerialStatusEvent Value) { FOnStatus = std::move(Value); }

protected:
  bool exigirAberto() override;
  bool receber(Relogio::time_point ALimite) override;
  [[noreturn]] void lancar(int ACodigo, const QString& ADescricao) const override;

private:
  void status(TVelSerialStatus AReason, const QString& AValue);
  // The deadline of one wait of DeadlockTimeout from now (none when it is
  // 0 or less), the stop's deadline when that comes first.
  Relogio::time_point prazoDeEspera() const;
  // FSistema->Esperar on the port until ALimite (once, without waiting, for
  // a limit already past), or the stop's deadline when that comes first,
  // even should the stop begin meanwhile. The events, 0 on time-out, -1 with
  // errno on failure.
  int esperarPorta(short AEventos, Relogio::time_point ALimite);
  bool linha(int ALinha);

  std::shared_ptr<TVelSerialSistema> FSistema;
  int FArquivo = -1;
  QString FCaminho;
  int FDeadlockTimeout = 1000;
  TVelSerialStatusEvent FOnStatus;
};
