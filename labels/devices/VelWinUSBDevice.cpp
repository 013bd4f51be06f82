/*
 * Finds USB printers, serial ports and known USB devices in the device tree and names them from a
 * vendor/product table. That table is an INI file in the program folder, or the built-in resource
 * when the file is absent. A device opens either as a device node, written and read without
 * blocking and waited on with poll, or through FPrinterBus as a claimed printer interface using
 * bulk transfers. Every wait goes through VelEsperarPorta in turns, so a stop's deadline cuts it
 * short. Reads fetch packets, and TakePacket, TakeNumBytes and TakeTerminated carve each answer
 * out of FInternalBuffer, keeping the rest for the next read.
 */
#include "VelWinUSBDevice.h"

#include "VelBlockStream.h"
#include "VelParada.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilDateTime.h"
#include "VelUtilFilesIO.h"
#include "VelUtilStrings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <unistd.h>

// The built-in table lives in a static library: its resource must be
// registered by name, at global scope, before the first lookup.
static void registrarTabelaEmbutida() {
  // call_once registers the resource a single time, even when several first loads run at once.
  static std::once_flag registrada;
  std::call_once(registrada, [] { Q_INIT_RESOURCE(VelUSBID); });
}

namespace {

using enum TVelUSBHardwareType;

const QString kSecaoFabricantes = QStringLiteral("Vendors");

// The device classes of the device tree that discovery searches.
const QString kClasseImpressoras = QStringLiteral("usbmisc");
const QString kClassePortasSeriais = QStringLiteral("tty");
const QString kClasseDispositivosUSB = QStringLiteral("usb");

// The buffer of one read; a packet never exceeds it.
constexpr int kTamanhoLeitura = 1024;
// The most one bulk transfer carries; a longer job goes out in several.
constexpr qsizetype kMaiorTransferencia = 1 << 20;

void verificarHexa(const QString& ANome, const QString& AValor) {
  if (!IsHexText(AValor))
    throw Exception(QStringLiteral("%1 inválido [%2]").arg(ANome, AValor));
}

// A piece of the product text as an integer, 0 when it is not one.
int inteiroOuZero(const QStringList& APartes, int AIndice) {
  // A missing or non-numeric piece gives 0.
  if (AIndice >= APartes.size())
    return 0;
  bool ok = false;
  const int valor = APartes[AIndice].toInt(&ok);
  return ok ? valor : 0;
}

QByteArray decimal(qint64 Value) { return QByteArray::number(Value); }

// Example: "Erro TimeOut, ao enviar 500 bytes para USB".
QString erroEnvio(const QString& ACodigo, qsizetype ABytes) {
  return QStringLiteral("Erro %1, ao enviar %2 bytes para USB").arg(ACodigo).arg(ABytes);
}

using Relogio = std::chrono::steady_clock;

// The end of a wait of ATimeOut ms from now: none of its own below 0.
Relogio::time_point limiteDe(int ATimeOut) {
  // A negative time-out sets no limit of its own (time_point max). A time-out of 0 gives now, so
  // only one look is taken.
  return ATimeOut < 0 ? Relogio::time_point::max() : Relogio::now() + std::chrono::milliseconds(ATimeOut);
}

// poll for AEventos on one descriptor until ALimite (one look for a limit
// already past), or the stop's deadline when that comes first, even should
// the stop begin meanwhile: 0 when they came, ETIMEDOUT when the time is
// up, else the error (EINTR included).
int esperarNo(int AArquivo, short AEventos, Relogio::time_point ALimite) {
  // erro stays ETIMEDOUT unless poll ran and set it. A poll result of 0 becomes ETIMEDOUT, and -1
  // becomes errno.
  int erro = ETIMEDOUT;
  VelEsperarPorta(ALimite, [&](int AMilissegundos) {
    pollfd espera{AArquivo, AEventos, 0};
    const int pronto = ::poll(&espera, 1, AMilissegundos);
    erro = pronto > 0 ? 0 : pronto == 0 ? ETIMEDOUT : errno;
    return pronto;
  });
  return erro;
}

} // namespace

// ---- TVelUSBIDDataBase ----

TVelUSBIDDataBase::TVelUSBIDDataBase(const QString& ADataBaseFileName, const QString& AResourceName)
    : FFileName(ADataBaseFileName.isEmpty() ? ProgramFolder() + QStringLiteral("VelUSBID.ini")
                                            : ADataBaseFileName),
      FResourceName(AResourceName.isEmpty() ? QStringLiteral("VelUSBID") : AResourceName) {
  // The table is not read here: FLoaded is false, so the first FindDeviceByID loads it.
  Clear();
}

void TVelUSBIDDataBase::Clear() {
  FLoaded = false;
  FIni.Clear();
}

bool TVelUSBIDDataBase::Load() {
  Clear();
  // A file on disk takes precedence over the built-in table. The resource path is ":/rcdata/" plus
  // the upper-cased name, ":/rcdata/VELUSBID" by default.
  if (QFileInfo(FFileName).isFile()) {
    FIni.SetText(TMemIniFile::LoadFileText(FFileName));
  } else {
    registrarTabelaEmbutida();
    QFile recurso(QStringLiteral(":/rcdata/") + UpperCaseSameLength(FResourceName));
    if (!recurso.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Recurso %1 não encontrado").arg(FResourceName));
    FIni.SetText(QString::fromUtf8(recurso.readAll()));
  }
  FLoaded = true;
  return FLoaded;
}

// The same name does nothing. A non-existent name raises before anything changes. An empty name,
// or a path that exists but is no file, makes Load fall back to the built-in table.
void TVelUSBIDDataBase::SetFileName(const QString& Value) {
  if (Value == FFileName)
    return;
  if (!Value.isEmpty() && !QFileInfo::exists(Value))
    throw Exception(QStringLiteral("Arquivo: %1 não encontrado").arg(Value));
  FFileName = Value;
  Load();
}

bool TVelUSBIDDataBase::FindDeviceByID(const QString& AVendorID, const QString& AProductID,
                                       QString& AVendorName, QString& AProductModel, int& AVelProtocol,
                                       TVelUSBHardwareType& ADeviceKind) {
  // The outputs are reset before the hex checks, so a rejected ID leaves them empty and htUnknown.
  AVendorName.clear();
  AProductModel.clear();
  AVelProtocol = 0;
  ADeviceKind = htUnknown;
  verificarHexa(QStringLiteral("VendorID"), AVendorID);
  verificarHexa(QStringLiteral("ProductID"), AProductID);
  if (!FLoaded)
    Load();

  // The vendor name comes from the "Vendors" section keyed by vendor ID. The product entry is in
  // the section named by the vendor ID, keyed by product ID, as "model;kind;protocol". Example
  // "X1;3;2" gives model "X1", kind 3 when it lies within the enum, and protocol 2.
  AVendorName = FIni.ReadString(kSecaoFabricantes, AVendorID, QString());
  QStringList partes;
  AddDelimitedText(FIni.ReadString(AVendorID, AProductID, QString()), u';', partes);
  if (!partes.isEmpty())
    AProductModel = partes[0];
  const int tipo = inteiroOuZero(partes, 1);
  // A kind outside htUnknown..htFiscal keeps htUnknown.
  if (tipo >= static_cast<int>(htUnknown) && tipo <= static_cast<int>(htFiscal))
    ADeviceKind = static_cast<TVelUSBHardwareType>(tipo);
  AVelProtocol = inteiroOuZero(partes, 2);
  // Either a vendor name or a model counts as found.
  return !AVendorName.isEmpty() || !AProductModel.isEmpty();
}

// ---- TVelUSBWinDevice ----

TVelUSBWinDevice::TVelUSBWinDevice(TVelUSBWinDeviceList* AOwner) : FOwner(AOwner) {}

void TVelUSBWinDevice::Clear() {
  FVelProtocol = 0;
  FClassGUID.clear();
  FDeviceKind = htUnknown;
  FFrendlyName.clear();
  FGUID.clear();
  FHardwareID.clear();
  FDeviceInterface.clear();
  FProductID.clear();
  FProductModel.clear();
  FUSBPort.clear();
  FVendorID.clear();
  FVendorName.clear();
  FDescriptionsLoaded = false;
}

void TVelUSBWinDevice::SetVendorID(const QString& Value) {
  // The comparison is made before lowercasing, so "ABCD" against a stored "abcd" is checked again
  // and clears the loaded descriptions.
  if (Value == FVendorID)
    return;
  verificarHexa(QStringLiteral("VendorID"), Value);
  FVendorID = Value.toLower();
  FDescriptionsLoaded = false;
}

void TVelUSBWinDevice::SetProductID(const QString& Value) {
  if (Value == FProductID)
    return;
  verificarHexa(QStringLiteral("ProductID"), Value);
  FProductID = Value.toLower();
  FDescriptionsLoaded = false;
}

// Looks the IDs up once until they change. If the lookup raises (resource missing), the flag stays
// false and the next call retries.
void TVelUSBWinDevice::loadDescriptions() const {
  if (FDescriptionsLoaded)
    return;
  FOwner->Database()->FindDeviceByID(FVendorID, FProductID, FVendorName, FProductModel, FVelProtocol,
                                     FDeviceKind);
  FDescriptionsLoaded = true;
}

TVelUSBHardwareType TVelUSBWinDevice::DeviceKind() const {
  loadDescriptions();
  return FDeviceKind;
}

QString TVelUSBWinDevice::ProductModel() const {
  loadDescriptions();
  return FProductModel;
}

QString TVelUSBWinDevice::VendorName() const {
  loadDescriptions();
  return FVendorName;
}

QString TVelUSBWinDevice::DeviceName() const {
  return FFrendlyName.isEmpty() ? DeviceVelName() : FFrendlyName;
}

// Example: vendor "Acme" and model "X1" give "Acme, X1". A model with a comma gives only the
// model. Vendor "Acme" with no model gives "Acme". With neither, the IDs are used: "1a2b, 3c4d".
QString TVelUSBWinDevice::DeviceVelName() const {
  loadDescriptions();
  QString result;
  if (!FProductModel.contains(u','))
    result = FVendorName;
  if (!result.trimmed().isEmpty() && !FProductModel.trimmed().isEmpty())
    result += QStringLiteral(", ");
  result += FProductModel;
  if (result.isEmpty())
    result = FVendorID + QStringLiteral(", ") + FProductID;
  return result;
}

// ---- Serial port names ----

QString SerialPortOfName(const QString& ADeviceName) {
  // Where the port text begins, for each way a name can carry one.
  const qsizetype com = ADeviceName.indexOf(QStringLiteral("(COM"));
  const qsizetype caminho = ADeviceName.indexOf(QStringLiteral("(\\\\.\\"));
  qsizetype inicio = -1;
  if (com >= 0 && (caminho < 0 || com < caminho))
    inicio = com + 1;
  else if (caminho >= 0)
    inicio = caminho + 1;
  if (inicio < 0)
    return QString();
  const qsizetype fim = ADeviceName.indexOf(u')', inicio);
  return fim < 0 ? QString() : ADeviceName.mid(inicio, fim - inicio);
}

QString NormalizeSerialPortName(const QString& ADeviceName) {
  const QString porta = SerialPortOfName(ADeviceName);
  if (porta.isEmpty())
    return ADeviceName;
  // Every occurrence of the port text becomes "VCOM", so "Zebra (COM3)" and "Zebra (COM4)" compare
  // equal.
  return QString(ADeviceName).replace(porta, QStringLiteral("VCOM"));
}

// ---- TVelUSBWinDeviceList ----

TVelUSBWinDeviceList::TVelUSBWinDeviceList(const QString& ADataBaseFileName)
    : TVelObjectList<TVelUSBWinDevice>(true),
      FDataBase(std::make_unique<TVelUSBIDDataBase>(ADataBaseFileName)) {}

TVelUSBWinDevice* TVelUSBWinDeviceList::New(const QString& AVendorID, const QString& AProductID) {
  // The device is released from the unique_ptr only after Add. If an ID setter (a non-hex ID) or
  // Add raises, the device is freed and not listed.
  auto device = std::make_unique<TVelUSBWinDevice>(this);
  device->SetVendorID(AVendorID);
  device->SetProductID(AProductID);
  Add(device.get());
  return device.release();
}

int TVelUSBWinDeviceList::FindDeviceByGUID(const QString& AGUID) const {
  if (Count() == 0 || AGUID.trimmed().isEmpty())
    return -1;
  // AGUID is lowercased before the exact comparison. A blank GUID always gives -1.
  const QString guid = AGUID.toLower();
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->GUID() == guid)
      return i;
  return -1;
}

int TVelUSBWinDeviceList::FindDeviceByDescription(const QString& ADeviceName) const {
  if (Count() == 0)
    return -1;
  // An empty name picks the first device.
  if (ADeviceName.isEmpty())
    return 0;
  const QString procurado = UpperCaseSameLength(NormalizeSerialPortName(ADeviceName));
  // The comparison is a case-insensitive prefix match of the normalized device name cut to the
  // length of the given name; the first hit wins.
  const qsizetype tamanho = ADeviceName.size();
  for (int i = 0; i < Count(); ++i)
    if (UpperCaseSameLength(NormalizeSerialPortName(Items(i)->DeviceName()).left(tamanho)) == procurado)
      return i;
  return -1;
}

// ---- Reading packets ----

QByteArray TakePacket(QByteArray& ABuffer, const QDeadlineTimer& ADeadline, const TVelLerPacote& ALerPacote) {
  // Buffered bytes are all returned first, without reading.
  if (ABuffer.isEmpty())
    return ALerPacote(ADeadline);
  QByteArray result;
  result.swap(ABuffer);
  return result;
}

QByteArray TakeNumBytes(QByteArray& ABuffer, int ANumBytes, const QDeadlineTimer& ADeadline,
                        const TVelLerPacote& ALerPacote) {
  if (ANumBytes < 1)
    return QByteArray();
  // Reads until the buffer holds enough, the deadline passes or a read brings nothing. A short
  // result is possible. Example: with 3 bytes buffered and 10 asked, packets of 4 and 6 bytes give
  // 13, so 10 are returned and 3 stay.
  while (ABuffer.size() < ANumBytes && !ADeadline.hasExpired()) {
    const QByteArray pacote = ALerPacote(ADeadline);
    if (pacote.isEmpty())
      break;
    ABuffer += pacote;
  }
  const QByteArray result = ABuffer.left(ANumBytes);
  ABuffer.remove(0, result.size());
  return result;
}

QByteArray TakeTerminated(QByteArray& ABuffer, const QByteArray& ATerminator, const QDeadlineTimer& ADeadline,
                          const TVelLerPacote& ALerPacote) {
  if (ATerminator.isEmpty())
    return QByteArray();
  // When no terminator arrives in time, the result is empty and the bytes stay buffered. The
  // terminator itself is dropped: "OK\r\nX" with "\r\n" returns "OK" and keeps "X".
  while (!ABuffer.contains(ATerminator) && !ADeadline.hasExpired()) {
    const QByteArray pacote = ALerPacote(ADeadline);
    if (pacote.isEmpty())
      break;
    ABuffer += pacote;
  }
  const qsizetype posicao = ABuffer.indexOf(ATerminator);
  if (posicao < 0)
    return QByteArray();
  const QByteArray result = ABuffer.left(posicao);
  ABuffer.remove(0, posicao + ATerminator.size());
  return result;
}

// ---- TVelUSBWinDeviceAPI ----

TVelUSBWinDeviceAPI::TVelUSBWinDeviceAPI()
    : FDeviceList(std::make_unique<TVelUSBWinDeviceList>()), FDeviceTree(VelUdevDeviceTree()),
      FPrinterBus(VelLibusbPrinterBus()) {}

TVelUSBWinDeviceAPI::~TVelUSBWinDeviceAPI() {
  if (FUSBHandle != -1)
    ::close(FUSBHandle);
}

TVelUSBWinDeviceList* TVelUSBWinDeviceAPI::listOr(TVelUSBWinDeviceList* AList) const {
  return AList ? AList : FDeviceList.get();
}

int TVelUSBWinDeviceAPI::FindUSBPrinters(TVelUSBWinDeviceList* ADeviceList) {
  TVelUSBWinDeviceList* lista = listOr(ADeviceList);
  // The list is cleared first. The count is the sum of printers, serial ports and kept known
  // devices.
  lista->Clear();
  int result = FindUSBDevicesByGUID(kClasseImpressoras, lista);
  result += FindUSBDevicesByGUID(kClassePortasSeriais, lista);
  result += FindUSBKnownDevices(lista);
  return result;
}

int TVelUSBWinDeviceAPI::FindUSBKnownDevices(TVelUSBWinDeviceList* ADeviceList) {
  TVelUSBWinDeviceList* lista = listOr(ADeviceList);
  // Only the entries this call adds are filtered. One is kept when its kind fits FHardwareType (or
  // no type is asked), its vendor is in the table and it is the first with its GUID. So a device
  // already found as a printer or serial port, or one with a blank GUID, is removed. Delete keeps
  // i in place for the next entry.
  const int primeiro = lista->Count();
  FindUSBDevicesByGUID(kClasseDispositivosUSB, lista);
  int result = 0;
  int i = primeiro;
  while (i < lista->Count()) {
    const TVelUSBWinDevice* device = lista->Items(i);
    const bool tipoServe = FHardwareType == htUnknown || device->DeviceKind() == FHardwareType;
    if (tipoServe && !device->VendorName().isEmpty() && lista->FindDeviceByGUID(device->GUID()) == i) {
      ++result;
      ++i;
    } else {
      lista->Delete(i);
    }
  }
  return result;
}

int TVelUSBWinDeviceAPI::FindUSBDevicesByGUID(const QString& AGUID, TVelUSBWinDeviceList* ADeviceList) {
  TVelUSBWinDeviceList* lista = listOr(ADeviceList);
  int result = 0;
  // Records without an interface path or an ID are skipped. A non-hex ID raises from New and ends
  // discovery.
  for (const TVelUSBDeviceRecord& registro : FDeviceTree->Devices(AGUID)) {
    if (registro.DeviceInterface.trimmed().isEmpty() || registro.VendorID.isEmpty() ||
        registro.ProductID.isEmpty())
      continue;
    TVelUSBWinDevice* device = lista->New(registro.VendorID, registro.ProductID);
    device->SetClassGUID(AGUID);
    device->SetDeviceInterface(registro.DeviceInterface.trimmed());
    device->SetUSBPort(registro.Location);
    device->SetGUID(registro.GUID);
    device->SetFrendlyName(registro.FrendlyName);
    device->SetHardwareID(registro.HardwareID);
    ++result;
  }
  return result;
}

// The index changes only to a new value, closing an open device first. -1 selects a path instead
// of a listed device.
void TVelUSBWinDeviceAPI::SetDeviceIndex(int Value) {
  if (Value == FDeviceIndex)
    return;
  if (Value >= FDeviceList->Count())
    throw Exception(QStringLiteral("Dispositivo USB num: %1 não existe").arg(Value));
  if (Active())
    Close();
  FDeviceIndex = Value;
}

void TVelUSBWinDeviceAPI::Connect(const QString& AInterfaceName) {
  if (Active())
    Close();

  QString nome = AInterfaceName.trimmed();
  // "USB:name" becomes "name" and a bare "USB" becomes empty, in any letter case.
  if (UpperCaseSameLength(nome.left(3)) == QStringLiteral("USB"))
    nome = nome.mid(4);
  // Discovery runs only for an empty list; otherwise the last list found is used.
  if (FDeviceList->Count() == 0)
    FindUSBPrinters();

  if (nome.isEmpty()) {
    if (FDeviceList->Count() == 0)
      throw Exception(QStringLiteral("Nenhum dispositivo USB encontrado"));
    SetDeviceIndex(0);
  } else if (nome.startsWith(u'/') || nome.startsWith(QStringLiteral("\\\\"))) {
    SetDeviceIndex(-1);
  } else {
    const int indice = FDeviceList->FindDeviceByDescription(nome);
    if (indice < 0)
      throw Exception(QStringLiteral("Erro, dispositivo [%1] não encontrado").arg(AInterfaceName));
    SetDeviceIndex(indice);
  }
  // A chosen device's interface path replaces the name as the thing to open.
  if (FDeviceIndex >= 0)
    nome = FDeviceList->Items(FDeviceIndex)->DeviceInterface();

  int barramento = 0;
  int endereco = 0;
  if (VelUSBBusAddress(nome, barramento, endereco)) {
    // The USB device's own node: no printer driver holds the device, so its
    // printer interface is claimed for the job instead.
    const int erro = FPrinterBus->Open(barramento, endereco, FPrinterLink);
    if (erro != 0)
      throw Exception(QStringLiteral("Erro %1 ao abrir o Porta USB %2").arg(ErrorCodeHex(erro), AInterfaceName));
  } else {
    // Non-blocking, so that every wait is a poll with its own time-out; a
    // missing node is an error, never created.
    const QByteArray caminho = QFile::encodeName(nome);
    const int handle = ::open(caminho.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
      throw Exception(QStringLiteral("Erro %1 ao abrir o Porta USB %2").arg(ErrorCodeHex(errno), AInterfaceName));
    FUSBHandle = handle;
  }
  // Bytes left from an earlier connection are dropped.
  FInternalBuffer.clear();
  FInterfaceName = AInterfaceName;
}

void TVelUSBWinDeviceAPI::Close() {
  if (!Active())
    return;
  // The name and the handle are cleared before the result is checked, so even a failed close
  // leaves the object closed and only then raises.
  const QString nome = FInterfaceName;
  FInterfaceName.clear();
  int erro = 0;
  if (FPrinterLink) {
    erro = FPrinterLink->Close();
    FPrinterLink.reset();
  } else {
    const int handle = FUSBHandle;
    FUSBHandle = -1;
    if (::close(handle) != 0)
      erro = errno;
  }
  if (erro != 0)
    throw Exception(QStringLiteral("Erro %1 ao fechar a Porta USB %2").arg(ErrorCodeHex(erro), nome));
}

void TVelUSBWinDeviceAPI::checkOpen() const {
  if (!Active())
    throw Exception(QStringLiteral("Dispositivo USB não está aberto"));
}

int TVelUSBWinDeviceAPI::SendData(const QByteArray& AData, int ATimeout) {
  checkOpen();
  const int timeOut = timeOutOr(ATimeout);
  const qsizetype total = AData.size();
  qsizetype enviados = 0;
  while (enviados < total) {
    // Past the stop's deadline nothing more goes, even to a printer that
    // still takes a byte now and then.
    if (VelParadaVencida())
      throw Exception(erroEnvio(QStringLiteral("TimeOut"), total));
    qsizetype escritos = 0;
    // The limit is recomputed on each pass, so the time-out runs again after every byte taken.
    const int erro = writeSome(AData.constData() + enviados, total - enviados, limiteDe(timeOut), escritos);
    enviados += escritos;
    // The time-out counts from the last byte the device took.
    if (escritos > 0 || erro == EAGAIN || erro == EINTR)
      continue;
    throw Exception(erroEnvio(erro == ETIMEDOUT ? QStringLiteral("TimeOut") : ErrorCodeHex(erro), total));
  }
  // On return every byte has gone, so this equals the size of AData.
  return static_cast<int>(enviados);
}

int TVelUSBWinDeviceAPI::writeSome(const char* AData, qsizetype ASize, Relogio::time_point ALimite,
                                   qsizetype& AWritten) {
  AWritten = 0;
  if (!FPrinterLink) {
    // The node path waits for room to write, then writes once. A write of 0 bytes is reported as
    // EIO.
    if (const int erro = esperarNo(FUSBHandle, POLLOUT, ALimite); erro != 0)
      return erro;
    const ssize_t escritos = ::write(FUSBHandle, AData, static_cast<size_t>(ASize));
    if (escritos < 0)
      return errno;
    AWritten = escritos;
    return escritos > 0 ? 0 : EIO;
  }
  // Transfers in turns: each is given no more than a turn, so that a stop
  // that begins meanwhile ends the wait by its deadline; what a transfer
  // took before its turn ended counts, and never goes again.
  int erro = ETIMEDOUT;
  // A transfer is capped at 1 MiB; SendData's loop sends the rest.
  const int tamanho = static_cast<int>(std::min(ASize, kMaiorTransferencia));
  VelEsperarPorta(ALimite, [&](int AMilissegundos) {
    int transferidos = 0;
    erro = FPrinterLink->BulkOut(AData, tamanho, AMilissegundos, transferidos);
    AWritten = transferidos;
    // Goes on to another turn only when the turn timed out with nothing moved; otherwise it stops.
    return erro == ETIMEDOUT && transferidos == 0 ? 0 : 1;
  });
  // Success with nothing written becomes EIO. An error after some bytes keeps its code, and
  // SendData continues because bytes moved.
  return erro != 0 || AWritten > 0 ? erro : EIO;
}

int TVelUSBWinDeviceAPI::readOnce(char* ABuffer, int ASize, Relogio::time_point ALimite, int& ARead) {
  ARead = 0;
  if (!FPrinterLink) {
    // A non-blocking read does not wait: with nothing there it returns EAGAIN for readPacket to
    // handle.
    const ssize_t lidos = ::read(FUSBHandle, ABuffer, static_cast<size_t>(ASize));
    if (lidos < 0)
      return errno;
    ARead = static_cast<int>(lidos);
    return 0;
  }
  // In turns, as writes are.
  int erro = ETIMEDOUT;
  VelEsperarPorta(ALimite, [&](int AMilissegundos) {
    erro = FPrinterLink->BulkIn(ABuffer, ASize, AMilissegundos, ARead);
    return erro == ETIMEDOUT && ARead == 0 ? 0 : 1;
  });
  return erro;
}

QByteArray TVelUSBWinDeviceAPI::readPacket(const QDeadlineTimer& ADeadline) {
  const Relogio::time_point limite = ADeadline.deadline<Relogio>();
  char dados[kTamanhoLeitura];
  for (;;) {
    int lidos = 0;
    int erro = readOnce(dados, kTamanhoLeitura, limite, lidos);
    DoLog("  ReadFile: Err: " + decimal(erro));
    // Nothing at the node yet: wait for it within the time left.
    if (!FPrinterLink && (erro == EAGAIN || erro == EINTR)) {
      erro = esperarNo(FUSBHandle, POLLIN, limite);
      if (erro == 0)
        erro = readOnce(dados, kTamanhoLeitura, limite, lidos);
    }
    if (erro == ETIMEDOUT && lidos == 0) {
      DoLog("  ReadFile: TimeOut");
      return QByteArray();
    }
    // Another EAGAIN or EINTR, such as a read that finds nothing after poll, retries while time
    // remains.
    if ((erro == EAGAIN || erro == EINTR) && !ADeadline.hasExpired())
      continue;
    DoLog("  Err: " + decimal(erro) + ", BytesReaded: " + decimal(lidos));
    // Other errors and a read of 0 bytes give an empty packet. Errors are only logged, never
    // raised.
    if (lidos <= 0)
      return QByteArray();
    const QByteArray result(dados, lidos);
    DoLog("  Buffer Lido: " + result, true);
    return result;
  }
}

QByteArray TVelUSBWinDeviceAPI::ReceivePacket(int ATimeOut) {
  checkOpen();
  const int timeOut = timeOutOr(ATimeOut);
  DoLog("ReceivePacket: TimeOut: " + decimal(timeOut));
  // QDeadlineTimer takes a negative time-out as no deadline.
  return TakePacket(FInternalBuffer, QDeadlineTimer(timeOut),
                    [this](const QDeadlineTimer& prazo) { return readPacket(prazo); });
}

QByteArray TVelUSBWinDeviceAPI::ReceiveNumBytes(int BytesToRead, int ATimeout) {
  // A count of 0 or below returns before the open check, so it does not raise on a closed device.
  if (BytesToRead <= 0)
    return QByteArray();
  checkOpen();
  const int timeOut = timeOutOr(ATimeout);
  DoLog("ReceiveNumBytes: BytesToRead: " + decimal(BytesToRead) + ", TimeOut: " + decimal(timeOut));
  return TakeNumBytes(FInternalBuffer, BytesToRead, QDeadlineTimer(timeOut),
                      [this](const QDeadlineTimer& prazo) { return readPacket(prazo); });
}

QByteArray TVelUSBWinDeviceAPI::ReceiveTerminated(const QByteArray& ATerminator, int ATimeOut) {
  if (ATerminator.isEmpty())
    return QByteArray();
  checkOpen();
  const int timeOut = timeOutOr(ATimeOut);
  DoLog("ReceiveTerminated: Terminator: " + ATerminator + ", TimeOut: " + decimal(timeOut), true);
  return TakeTerminated(FInternalBuffer, ATerminator, QDeadlineTimer(timeOut),
                        [this](const QDeadlineTimer& prazo) { return readPacket(prazo); });
}

void TVelUSBWinDeviceAPI::DoLog(const QByteArray& AMessage, bool Translate, bool AddTimeStamp) {
  const QByteArray mensagem = Translate ? AnsiBytes(TranslateControlChars(AMessage)) : AMessage;
  // A handler that sets tratado takes the line instead of the log file. Without a log file name
  // nothing is written. The time stamp goes in front of the line, after the control-character
  // translation.
  if (FOnLog) {
    bool tratado = false;
    FOnLog(CodePageToText(mensagem, CP_ACP), tratado);
    if (tratado)
      return;
  }
  if (FLogFile.isEmpty())
    return;
  QByteArray linha = mensagem;
  if (AddTimeStamp)
    linha = "-- " + AnsiBytes(FormatDateTimeText(QStringLiteral("dd/mm hh:nn:ss:zzz"), Now())) + " - " + linha;
  WriteLogLine(FLogFile, linha, false);
}
