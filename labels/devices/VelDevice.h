// The device component: the one port object of the label printer component.
// It owns one driver of every kind of port, chooses the active one from the
// text of its port (Porta), and forwards opening, closing, sending, reading
// and the time-out and bandwidth settings to it. Every operation writes a
// line to its own log file when one is named.
//
// Port texts on this system: "NULL..." no device; "TCP:host[:port]";
// "RAW:queue", "*" and the name of an installed print queue (print server);
// "BTH:..."; names ending in ".TXT", "FILE:path" and any other text holding a
// "\" or "/" are files or devices ("/dev/usb/lp0", "/tmp/x.prn"), a shared
// printer path "\\host\queue" sending raw jobs to the print queue "queue";
// "LPTn" is /dev/lp{n-1}; "COMn" is /dev/ttyS{n-1} and "\\.\NAME" /dev/NAME;
// "DLL..." hook ports; "USB..." and "\\?\usb..." USB ports.
//
// One device is used from one thread at a time. Devices of different jobs
// may share a port: an open device holds its port's lock from Ativar to
// Desativar (or its destruction), so that their jobs never interleave;
// Ativar waits while another device holds the port, and no job starts on
// a port past the program's stop's deadline (VelParada.h).
#pragma once

#include "VelBase.h"
#include "VelDeviceHook.h"
#include "VelDeviceSerial.h"
#include "VelTcpSocket.h"
#include "VelWinUSBDevice.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class TVelBluetooth;
class TVelDeviceClass;

// The kind of a port.
enum class TVelDeviceType : quint8 {
  dtNenhum,
  dtFile,
  dtSerial,
  dtParallel,
  dtTCP,
  dtRawPrinter,
  dtHook,
  dtUSB,
  dtBlueTooth
};

// The declared name of a kind ("dtNenhum", "dtRawPrinter"), as the logs show it.
QString enumName(TVelDeviceType Value);

// What a file, parallel or serial port text reaches on this system: a file or
// device path, or, for a shared printer path "\\host\queue", a print queue.
// At most one of the two is set; both are empty for other kinds.
struct TVelAlvoPorta {
  QString Arquivo;
  QString Fila;
};

// The target of APorta taken as a port of kind ATipo; only file, parallel and
// serial ports have one. A file port's name is its text after "FILE:" (any
// case) or its whole text; a file port "\\host\queue" reaches the queue.
// Otherwise the name is the path, except that "LPTn" is /dev/lp{n-1},
// "COMn" /dev/ttyS{n-1} and "\\.\NAME" /dev/NAME.
TVelAlvoPorta ResolverAlvoPorta(const QString& APorta, TVelDeviceType ATipo);

class TVelDevice : public QObject {
  Q_OBJECT
public:
  // Creates the drivers; Porta empty, time-out 3000 ms, no chunks, no pause,
  // ProcessMessages on, kind dtNenhum with the "no device" driver active.
  explicit TVelDevice(QObject* AOwner = nullptr);
  // Logs "Destroy" and frees the drivers; an open port is given back to
  // other devices (its lock released), its driver closing what it holds.
  ~TVelDevice() override;

  // Logs "SetDefaultValues", puts the serial parameters back to their
  // defaults and the print position at (0, 0).
  void SetDefaultValues();

  // Copies the settings of another device, in this order: Baud, Data,
  // Parity, Stop, MaxBandwidth, SendBytesCount, SendBytesInterval,
  // HandShake, SoftFlow, HardFlow, ProcessMessages, OnStatus and then the hook
  // routines HookEnviaString, HookLeString, HookAtivar and HookDesativar (not
  // the port, the log, the document name nor the time-outs).
  void Assign(const TVelDevice& Source);

  // The kind of port a text gives (the port grammar, logged). A name that no
  // earlier rule takes is asked of the print server's queue list, on every
  // call.
  TVelDeviceType DeduzirTipoPorta(const QString& APorta);

  // Opens the port: nothing when already open. Raises Exception "Porta não
  // definida" for an empty port, or a port of no kind that does not begin
  // with "NULL"; driver failures propagate and leave the device closed.
  // Waits while another device holds the port; raises EVelParada, the port
  // not taken, once the program's stop's deadline has passed.
  void Ativar();
  // Closes the port, the driver ignoring its closing errors; nothing when
  // not open.
  void Desativar();

  // Sends the bytes through the active driver, which writes them all or
  // raises; a TCP, serial or pipe port returns only once the printer has
  // taken them (see each driver). A device that is not open raises "Porta
  // não definida": nothing is discarded but by the "NULL" port.
  void EnviaString(const QByteArray& AString);
  void EnviaByte(quint8 AByte);
  // Reads through the active driver; a time-out below 1 takes
  // TimeOutMilissegundos.
  QByteArray LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0,
                      const QByteArray& Terminador = QByteArray());
  quint8 LeByte(int ATimeOutMilissegundos = 0);
  // Discards pending input.
  void Limpar();
  int BytesParaLer();
  // Whether the printer answers within max(ATimeOutSegundos, 1) seconds.
  bool EmLinha(int ATimeOutSegundos = 1);

  // Text for line printers at line Linha, column Coluna (from 0): form feed
  // to go back up, line feeds to go down, CR and blanks to reach the column.
  // Nothing for empty text or a negative line or column.
  void ImprimePos(int Linha, int Coluna, const QByteArray& AString);
  // Form feed; the print position goes back to line 0.
  void Eject();

  // The serial driver's parameter text ("BAUD=9600 DATA=8 ..."); with
  // OnlyException only the values that differ from the defaults (logged).
  QString DeviceToString(bool OnlyException);

  // ProtocoloVel := 0; for a serial or USB port, the USB driver looks for
  // the USB device behind the port and, when it finds one, gives its kind
  // and protocol from the USB-ID table; a USB port whose device is a serial
  // port then becomes that serial port (Porta changes). Otherwise
  // TipoHardware keeps the caller's value. Call it while the port is closed.
  void DetectarTipoEProtocoloDispositivoUSB(TVelUSBHardwareType& TipoHardware, int& ProtocoloVel);
  // Appends "COMn" for each n from 1 to UltimaPorta whose serial port opens.
  void AcharPortasSeriais(QStringList& AStringList, int UltimaPorta);
  // Appends "RAW:" + the name of every queue of the print server, in the
  // server's order.
  void AcharPortasRAW(QStringList& AStringList);
  // Appends "USB:" + the name of every USB printer found.
  void AcharPortasUSB(QStringList& AStringList);
  // Appends "BTH:" + the name of every paired Bluetooth printer (every
  // paired device when TodasPortas).
  void AcharPortasBlueTooth(QStringList& AStringList, bool TodasPortas);
  // The USB driver's access object (discovery, its log file, HardwareType).
  TVelUSBWinDeviceAPI* WinUSB() const;
  // The Bluetooth driver's services.
  TVelBluetooth* BlueTooth() const;

  bool IsSerialPort() const { return fsDeviceType == TVelDeviceType::dtSerial; }
  bool IsParallelPort() const { return fsDeviceType == TVelDeviceType::dtParallel; }
  bool IsTXTFilePort() const { return fsDeviceType == TVelDeviceType::dtFile; }
  bool IsDLLPort() const { return fsDeviceType == TVelDeviceType::dtHook; }
  bool IsUSBPort() const { return fsDeviceType == TVelDeviceType::dtUSB; }
  bool IsTCPPort() const { return fsDeviceType == TVelDeviceType::dtTCP; }
  bool IsRawPort() const { return fsDeviceType == TVelDeviceType::dtRawPrinter; }

  // One line "-- dd/mm hh:nn:ss:zzz " + AString in ArqLOG (control bytes
  // named when Traduz); nothing when ArqLOG is empty; never raises.
  void GravaLog(const QByteArray& AString, bool Traduz = false) const;
  bool TemArqLog() const { return !fsArqLOG.isEmpty(); }

  // Logs the exception's class name + ": " + its message, then raises it.
  template <class E>
  [[noreturn]] void DoException(const E& AException) const {
    logException(AException);
    throw AException;
  }

  // ---- Properties ----

  const QString& Porta() const { return fsPorta; }
  // Stores the trimmed port ("LPT..." and "COM..." in upper case) and its
  // kind. Raises "Não é possível mudar a Porta com o Dispositivo Ativo" while
  // open. The same text again changes nothing.
  void SetPorta(const QString& Value);

  TVelDeviceType DeviceType() const { return fsDeviceType; }
  // Makes the driver of the kind active. Raises "Tipo de dispositivo
  // informado não condiz com o valor da Porta" when the port text does not
  // give that kind (file and serial ports may be taken for each other;
  // dtNenhum and dtParallel need no match).
  void SetDeviceType(TVelDeviceType Value);

  bool Ativo() const { return fsAtivo; }
  void SetAtivo(bool Value);

  // Seconds: max(1, TimeOutMilissegundos / 1000).
  int TimeOut() const;
  // Stores max(Value, 1) × 1000 ms.
  void SetTimeOut(int Value);
  int TimeOutMilissegundos() const { return fsTimeOutMilissegundos; }
  // The time-out reaches the active driver at once, any driver when it opens.
  void SetTimeOutMilissegundos(int Value);

  // The active driver's bandwidth limit (bytes per second, 0 none).
  int MaxBandwidth() const;
  void SetMaxBandwidth(int Value);

  // Chunk size of a send (0: the whole data at once) and pause after each
  // chunk in milliseconds (0 or less: none), read by the drivers.
  int SendBytesCount() const { return fsSendBytesCount; }
  void SetSendBytesCount(int Value) { fsSendBytesCount = Value; }
  int SendBytesInterval() const { return fsSendBytesInterval; }
  void SetSendBytesInterval(int Value) { fsSendBytesInterval = Value; }

  // Let the calling thread's pending events run while a threaded send waits.
  bool ProcessMessages() const { return fProcessMessages; }
  void SetProcessMessages(bool Value) { fProcessMessages = Value; }

  // The document name of print jobs; "TVelDevice" while none is set.
  QString NomeDocumento();
  void SetNomeDocumento(const QString& Value);

  const QString& ArqLOG() const { return fsArqLOG; }
  // The USB driver's access object logs to the same file.
  void SetArqLOG(const QString& Value);

  // X the current line, Y the current column of ImprimePos.
  QPoint PosImp() const { return fsPosImp; }

  // The active driver.
  TVelDeviceClass* DeviceAtivo() const { return fsDeviceAtivo; }
  // The TCP driver's socket.
  TVelTCPBlockSocket* Socket() const;
  // The serial driver's port object.
  TVelBlockSerial* Serial() const;

  // The serial parameters, kept by the serial driver, which also says how
  // each is checked and logged: 9600 baud, 8 data bits, no parity, one stop
  // bit and no handshake by default.
  int Baud() const;
  void SetBaud(int Value);
  int Data() const;
  void SetData(int Value);
  TVelSerialParity Parity() const;
  void SetParity(TVelSerialParity Value);
  TVelSerialStop Stop() const;
  void SetStop(TVelSerialStop Value);
  TVelHandShake HandShake() const;
  void SetHandShake(TVelHandShake Value);
  bool SoftFlow() const;
  void SetSoftFlow(bool Value);
  bool HardFlow() const;
  void SetHardFlow(bool Value);
  // The serial parameter text of the values that differ from the defaults;
  // writing it sets every serial parameter and the sending settings it names.
  QString ParamsString() const;
  void SetParamsString(const QString& Value);
  // The serial port's status event.
  const TVelSerialStatusEvent& OnStatus() const;
  void SetOnStatus(const TVelSerialStatusEvent& Value);

  // The application's routines of a hook port ("DLL..."), kept by the hook
  // driver; empty at creation.
  const TVelDeviceHookAtivar& HookAtivar() const;
  void SetHookAtivar(const TVelDeviceHookAtivar& Value);
  const TVelDeviceHookDesativar& HookDesativar() const;
  void SetHookDesativar(const TVelDeviceHookDesativar& Value);
  const TVelDeviceHookEnviaString& HookEnviaString() const;
  void SetHookEnviaString(const TVelDeviceHookEnviaString& Value);
  const TVelDeviceHookLeString& HookLeString() const;
  void SetHookLeString(const TVelDeviceHookLeString& Value);

private:
  void logException(const Exception& AException) const;
  void liberarPorta();
  TVelDeviceHook* deviceHook() const;
  TVelDeviceSerial* deviceSerial() const;
  // The driver of that kind, made the first time it is needed: a device
  // makes only the drivers of the ports it is given (and the serial one,
  // which keeps the serial parameters).
  TVelDeviceClass* driver(int ADriver) const;

  TVelDeviceClass* fsDeviceAtivo = nullptr;
  // At most one driver per kind of driver.
  mutable std::array<std::unique_ptr<TVelDeviceClass>, 8> fsDrivers;
  QPoint fsPosImp;
  QString fsPorta;
  QString fsNomeDocumento;
  TVelDeviceType fsDeviceType = TVelDeviceType::dtNenhum;
  int fsTimeOutMilissegundos = 3000;
  bool fsAtivo = false;
  int fsSendBytesCount = 0;
  int fsSendBytesInterval = 0;
  bool fProcessMessages = true;
  QString fsArqLOG;
  // The lock key of the open port; empty while the device holds no lock.
  std::optional<QString> fsChavePorta;
};
