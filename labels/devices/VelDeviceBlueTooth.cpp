/*
 * Drives a printer over Bluetooth. Conectar turns the port text into a paired device and opens a
 * client socket to it through the services held in fsBluetooth; EnviaString and LeString then use
 * that socket. Each path that touches the services first switches Bluetooth on. Reads keep surplus
 * bytes in fsInternalBuffer for the next LeString. The socket is dropped by Desconectar, by a
 * failed connect, by SetBlueTooth and by the destructor.
 */
#include "VelDeviceBlueTooth.h"

#include "VelBlockStream.h"
#include "VelDevice.h"
#include "VelParada.h"
#include "VelUtilCompatibilidade.h"
#include "VelWinUSBDevice.h"

#include <chrono>

// ---- TVelDeviceBlueTooth ----

TVelDeviceBlueTooth::TVelDeviceBlueTooth(QObject* AOwner)
    : TVelDeviceClass(AOwner), fsBluetooth(VelBlueZBluetooth()) {}

// Closes an open socket before the members are destroyed.
TVelDeviceBlueTooth::~TVelDeviceBlueTooth() { Desconectar(true); }

QString TVelDeviceBlueTooth::ClassName() const { return QStringLiteral("TVelDeviceBlueTooth"); }

// Disconnects and forgets the device first, so that nothing found through the old services is used
// with the new ones.
void TVelDeviceBlueTooth::SetBlueTooth(std::unique_ptr<TVelBluetooth> ABluetooth) {
  Desconectar(true);
  fsBlueToothDevice.reset();
  fsBluetooth = std::move(ABluetooth);
}

// Called before each use of the services; while Bluetooth is already enabled it does nothing.
void TVelDeviceBlueTooth::ligarSeNecessario() {
  if (!fsBluetooth->Enabled())
    fsBluetooth->SetEnabled(true);
}

int TVelDeviceBlueTooth::GetTimeOutMilissegundos() {
  ligarSeNecessario();
  return fsBluetooth->HasManager() ? fsBluetooth->SocketTimeout() : kVelBluetoothTimeOutPadrao;
}

void TVelDeviceBlueTooth::SetTimeOutMilissegundos(int Value) {
  ligarSeNecessario();
  if (fsBluetooth->HasManager())
    fsBluetooth->SetSocketTimeout(Value);
}

// The base call logs and stores the whole port text. The prefix is cut in any case and blanks are
// trimmed, so "bth: Zebra " looks up "Zebra". DoException raises, so the time-out and socket below
// are reached only with a device found. The time-out is set before the socket is made.
void TVelDeviceBlueTooth::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  ligarSeNecessario();
  QString nome = APorta;
  if (nome.startsWith(QStringLiteral("BTH:"), Qt::CaseInsensitive))
    nome = nome.mid(4);
  fsBlueToothDevice = GetBluetoothDevice(nome.trimmed());
  if (!fsBlueToothDevice)
    DoException(Exception(QStringLiteral("Dispositivo [%1] não encontrado ou não pareado").arg(APorta)));
  SetTimeOutMilissegundos(ATimeOutMilissegundos);
  conectarSocket();
}

// A failed Connect is seen through Connected(), not through an exception. On failure the socket's
// error is logged and the socket freed, so later sends see no connection, and then the error is
// raised.
void TVelDeviceBlueTooth::conectarSocket() {
  fsBlueToothSocket = fsBluetooth->CreateClientSocket(*fsBlueToothDevice, kSerialPortProfile, false);
  if (fsBlueToothSocket)
    fsBlueToothSocket->Connect();
  if (!fsBlueToothSocket || !fsBlueToothSocket->Connected()) {
    if (fsBlueToothSocket)
      GravaLog("  " + AnsiBytes(fsBlueToothSocket->LastError()));
    fsBlueToothSocket.reset();
    DoException(Exception(QStringLiteral("Erro ao conectar com Dispositivo [%1]").arg(fsBlueToothDevice->Name)));
  }
}

// IgnorarErros is not used and the base log line is not written. Without a socket this does
// nothing, so repeated calls close nothing twice.
void TVelDeviceBlueTooth::Desconectar(bool IgnorarErros) {
  Q_UNUSED(IgnorarErros);
  if (!fsBlueToothSocket)
    return;
  fsBlueToothSocket->Close();
  fsBlueToothSocket.reset();
}

int TVelDeviceBlueTooth::EsperaAposEnvio(qsizetype ATamanho) {
  // The time the bytes take at 9600 per second, in ms, floored to 100. For example, 19200 bytes
  // give 19200*1000/9600 = 2000 ms, while 500 bytes give 52 and so wait 100.
  return static_cast<int>(std::max<qint64>(100, ATamanho * 1000 / 9600));
}

void TVelDeviceBlueTooth::EnviaString(const QByteArray& AString) {
  GravaLog("  TVelDeviceBlueTooth.EnviaString");
  if (!fsBlueToothSocket)
    DoException(Exception(QStringLiteral("Dispositivo BlueTooth não está conectado")));
  constexpr int kMaximoReconexoes = 5;
  int reconexoes = 0;
  // After a failed send with an IO error, the loop pauses 100 ms, reconnects and resends the whole
  // block. Any other error, a sixth failure or a passed deadline is rethrown unchanged.
  for (;;) {
    try {
      fsBlueToothSocket->SendData(AString);
    } catch (const Exception& e) {
      // Past the stop's deadline the link is not tried again.
      if (e.Message().toLower().indexOf(QStringLiteral("ioexception")) < 1 || reconexoes >= kMaximoReconexoes ||
          VelParadaVencida())
        throw;
      Desconectar(true);
      VelPausarPorta(std::chrono::milliseconds(100));
      conectarSocket();
      ++reconexoes;
      continue;
    }
    // Reached only after a send that did not throw, so the wait covers the bytes actually handed
    // over.
    VelPausarPorta(std::chrono::milliseconds(EsperaAposEnvio(AString.size())));
    return;
  }
}

// Returns empty at once without a socket. Otherwise each ReceiveData gets the time left of APrazo,
// and an empty read is tried again until data comes or the wait ends.
QByteArray TVelDeviceBlueTooth::lerPacote(const QDeadlineTimer& APrazo) {
  QByteArray result;
  if (!fsBlueToothSocket)
    return result;
  // Each read ends by the stop's deadline: so do the reads.
  const auto limite = APrazo.deadline<std::chrono::steady_clock>();
  do
    result += fsBlueToothSocket->ReceiveData(static_cast<int>(APrazo.remainingTime()));
  while (result.isEmpty() && VelSonoDaEsperaDePorta(limite) > 0);
  return result;
}

QByteArray TVelDeviceBlueTooth::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  // NumBytes wins over Terminador, and a plain packet is read only when neither is given. For
  // example, NumBytes 4 with Terminador "\r" takes four bytes.
  const QDeadlineTimer prazo(ATimeOutMilissegundos == 0 ? kVelBluetoothTimeOutPadrao : ATimeOutMilissegundos);
  // The helpers pull more data through this callback and keep any surplus in fsInternalBuffer for
  // the next call.
  const TVelLerPacote lerPacote = [this](const QDeadlineTimer& APrazo) { return this->lerPacote(APrazo); };
  if (NumBytes > 0)
    return TakeNumBytes(fsInternalBuffer, NumBytes, prazo, lerPacote);
  if (!Terminador.isEmpty())
    return TakeTerminated(fsInternalBuffer, Terminador, prazo, lerPacote);
  return TakePacket(fsInternalBuffer, prazo, lerPacote);
}

// Appends to what the list already holds; each entry is a port text that Conectar accepts back.
void TVelDeviceBlueTooth::AcharPortasBlueTooth(QStringList& AStringList, bool TodasPortas) {
  GravaLog("AcharPortasBlueTooth");
  ligarSeNecessario();
  for (const TVelBluetoothDevice& device : fsBluetooth->PairedDevices())
    if (TodasPortas || IsPrinterDevice(device))
      AStringList.append(QStringLiteral("BTH:") + device.Name);
}

bool TVelDeviceBlueTooth::IsPrinterDevice(const TVelBluetoothDevice& ABluetoothDevice) {
  // For example, class 0x0680 masks to 0x600 and counts, while 0x0200 masks to 0x200 and does not.
  return (ABluetoothDevice.ClassOfDevice & 0x600) == 0x600;
}

std::optional<TVelBluetoothDevice> TVelDeviceBlueTooth::GetBluetoothDevice(const QString& AName) {
  ligarSeNecessario();
  for (const TVelBluetoothDevice& device : fsBluetooth->PairedDevices())
    if (device.Name.left(AName.size()).compare(AName, Qt::CaseInsensitive) == 0)
      return device;
  return std::nullopt;
}
