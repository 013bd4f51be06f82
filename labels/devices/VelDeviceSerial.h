// The serial driver: ports "COMn" (/dev/ttyS{n-1}) and "\\.\NAME"
// (/dev/NAME), or any terminal device path when the device's kind is set to
// serial. It holds the serial parameters (speed, data bits, parity, stop
// bits, handshake), which the device also shows as its own properties and as
// the text ParamsString, opens the port exclusively in raw mode, sends in
// chunks with a failure count, and reads.
#pragma once

#include "VelDeviceClass.h"
#include "VelDeviceTCP.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/types.h>

struct termios2;

enum class TVelSerialParity : quint8 { pNone, pOdd, pEven, pMark, pSpace };
enum class TVelSerialStop : quint8 { s1, s1eMeio, s2 };
enum class TVelHandShake : quint8 { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// The declared names ("pEven", "s1eMeio", "hsRTS_CTS"), as the logs show them.
QString enumName(TVelSerialParity Value);
QString enumName(TVelSerialStop Value);
QString enumName(TVelHandShake Value);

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
  // Discards the input that has arrived and the output not yet sent.
  void Purge();
  // Count of input bytes that can be read without waiting.
  int WaitingDataEx();

  // The longest a write waits for the port to take bytes, in milliseconds.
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
  bool linha(int ALinha);

  std::shared_ptr<TVelSerialSistema> FSistema;
  int FArquivo = -1;
  QString FCaminho;
  int FDeadlockTimeout = 1000;
  TVelSerialStatusEvent FOnStatus;
};

class TVelDeviceSerial : public TVelDeviceClass {
public:
  explicit TVelDeviceSerial(QObject* AOwner);

  QString ClassName() const override;

  int GetMaxSendBandwidth() override;
  void SetMaxSendBandwidth(int Value) override;
  // The port's DeadlockTimeout.
  int GetTimeOutMilissegundos() override;
  void SetTimeOutMilissegundos(int Value) override;

  // Opens the port with ATimeOutMilissegundos as the write time-out,
  // configures it and discards pending input. A port that does not exist
  // raises "Porta <port> não encontrada", another port error its own
  // message; the port is then left closed.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Closes the port; its errors raise only when IgnorarErros is false.
  void Desconectar(bool IgnorarErros = false) override;
  // False when the port is not open. With the RTS/CTS handshake, whether
  // CTS comes up within the time-out; with DTR/DSR, DSR; else True.
  bool EmLinha(int ATimeOutMilissegundos) override;
  int BytesParaLer() override;
  // Writes the bytes in chunks of the device's SendBytesCount (read for each
  // chunk; all at once when 0), pausing SendBytesInterval milliseconds after
  // each when it is above 0, and continues a partial write from the first
  // byte not yet written. Ten writes in a row that take nothing raise "Erro
  // ao enviar dados para a porta: <port>".
  void EnviaString(const QByteArray& AString) override;
  void EnviaByte(quint8 AByte) override;
  // NumBytes of 1 or more reads that many bytes; else a non-empty Terminador
  // reads up to it; else one packet. A time-out raises ESerialError.
  QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) override;
  quint8 LeByte(int ATimeOutMilissegundos) override;
  void Limpar() override;

  // Every parameter back to its default: 9600 baud, 8 data bits, no parity,
  // one stop bit, no handshake (no log, the port is not reconfigured).
  void ValoresPadroes();
  // Gives the parameters to the open port (nothing when it is closed) and
  // raises RTS or DTR for their handshakes.
  void ConfigurarSerial();
  // The parameter text "BAUD=9600 DATA=8 ..."; with ApenasExcecoes only the
  // values that differ from the defaults (logged).
  QString ParametrosSerial(bool ApenasExcecoes);
  // Reads a parameter text back: every parameter it does not name returns to
  // its default, and the device's MaxBandwidth, SendBytesCount and
  // SendBytesInterval take the values it names.
  void SetParamsString(const QString& Value);
  QString ParamsString() { return ParametrosSerial(true); }
  // Appends "COMn" for each n from 1 to UltimaPorta whose port opens.
  void AcharPortasSeriais(QStringList& AStringList, int UltimaPorta);

  int Baud() const { return fsBaud; }
  // Raises "Valor deve estar na faixa de 50 a 4000000. ..." outside that range.
  void SetBaud(int Value);
  int Data() const { return fsData; }
  // Raises "Valor deve estar na faixa de 5 a 8. ..." outside that range.
  void SetData(int Value);
  TVelSerialParity Parity() const;
  void SetParity(TVelSerialParity Value);
  TVelSerialStop Stop() const;
  void SetStop(TVelSerialStop Value);
  TVelHandShake HandShake() const { return fsHandShake; }
  // Always reconfigures, also for the current value.
  void SetHandShake(TVelHandShake Value);
  bool SoftFlow() const { return fsSoftFlow; }
  void SetSoftFlow(bool Value);
  bool HardFlow() const { return fsHardFlow; }
  void SetHardFlow(bool Value);
  const TVelSerialStatusEvent& OnStatus() const { return fsSerial.OnStatus(); }
  void SetOnStatus(TVelSerialStatusEvent Value) { fsSerial.SetOnStatus(std::move(Value)); }

  TVelBlockSerial* Serial() { return &fsSerial; }

private:
  TVelBlockSerial fsSerial;
  bool fsHardFlow = false;
  bool fsSoftFlow = false;
  TVelHandShake fsHandShake = TVelHandShake::hsNenhum;
  char fsParity = 'N';
  int fsData = 8;
  int fsBaud = 9600;
  int fsStop = 0;
};
