// The serial driver: ports "COMn" (/dev/ttyS{n-1}) and "\\.\NAME"
// (/dev/NAME), or any terminal device path when the device's kind is set to
// serial. It holds the serial parameters (speed, data bits, parity, stop
// bits, handshake), which the device also shows as its own properties and as
// the text ParamsString, opens the port exclusively in raw mode, sends in
// chunks with a failure count, and reads. The port itself is
// platform/VelSerialPort.h.
#pragma once

#include "VelDeviceClass.h"
#include "VelSerialPort.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TVelSerialParity : quint8 { pNone, pOdd, pEven, pMark, pSpace };
enum class TVelSerialStop : quint8 { s1, s1eMeio, s2 };
enum class TVelHandShake : quint8 { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// The declared names ("pEven", "s1eMeio", "hsRTS_CTS"), as the logs show them.
QString enumName(TVelSerialParity Value);
QString enumName(TVelSerialStop Value);
QString enumName(TVelHandShake Value);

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
  // ao enviar dados para a porta: <port>". Then waits until the port has
  // sent every byte (TVelBlockSerial::AguardarEntrega): a port that sent
  // nothing for the time-out meanwhile raises ESerialError "Erro gravando
  // em: <port> " with the port's error code, after a log line with the
  // port's reason, and what it still held is discarded.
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
  void aguardarEntrega();

  TVelBlockSerial fsSerial;
  bool fsHardFlow = false;
  bool fsSoftFlow = false;
  TVelHandShake fsHandShake = TVelHandShake::hsNenhum;
  char fsParity = 'N';
  int fsData = 8;
  int fsBaud = 9600;
  int fsStop = 0;
};
