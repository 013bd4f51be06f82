/*
 * Drives a USB printer through an owned TVelUSBWinDeviceAPI. Conectar opens it by port text,
 * EnviaString passes chunks to SendData, and LeString picks a read by byte count, terminator or
 * packet. Discovery fills the access object's device list. AcharPortasUSB lists it as "USB:"
 * names, and DetectarTipoEProtocoloDispositivoUSB reuses it while it is not empty to match a port
 * text to a device.
 */
#include "VelDeviceWinUSB.h"

#include "VelBlockStream.h"
#include "VelDevice.h"
#include "VelUtilStrings.h"

#include <chrono>

namespace {

// Whether a device's serial port is the port APorta, both taken as serial
// ports of this system.
bool mesmaPortaSerial(const QString& APorta, const TVelUSBWinDevice& ADevice) {
  // A device whose name carries no port text can never match a serial port.
  const QString portaDoDispositivo = SerialPortOfName(ADevice.DeviceName());
  if (portaDoDispositivo.isEmpty())
    return false;
  // Both sides are resolved as serial ports and compared by their file. An empty file never
  // matches, so two ports that do not resolve are never taken as the same.
  const QString arquivo = ResolverAlvoPorta(APorta, TVelDeviceType::dtSerial).Arquivo;
  return !arquivo.isEmpty() && arquivo == ResolverAlvoPorta(portaDoDispositivo, TVelDeviceType::dtSerial).Arquivo;
}

} // namespace

TVelDeviceWinUSB::TVelDeviceWinUSB(QObject* AOwner)
    : TVelDeviceClass(AOwner), fsWinUSB(std::make_unique<TVelUSBWinDeviceAPI>()) {
  fsWinUSB->SetLogFile(Owner()->ArqLOG());
}

QString TVelDeviceWinUSB::ClassName() const { return QStringLiteral("TVelDeviceWinUSB"); }

int TVelDeviceWinUSB::GetTimeOutMilissegundos() { return fsWinUSB->TimeOut(); }

void TVelDeviceWinUSB::SetTimeOutMilissegundos(int Value) { fsWinUSB->SetTimeOut(Value); }

void TVelDeviceWinUSB::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  // The time-out is set only after the device opens, so a Connect that raises leaves the previous
  // TimeOut in place.
  fsWinUSB->Connect(APorta);
  fsWinUSB->SetTimeOut(ATimeOutMilissegundos);
}

void TVelDeviceWinUSB::Desconectar(bool IgnorarErros) {
  TVelDeviceClass::Desconectar(IgnorarErros);
  fsWinUSB->Close();
}

void TVelDeviceWinUSB::EnviaString(const QByteArray& AString) {
  GravaLog("  TVelDeviceWinUSB.EnviaString");
  const qsizetype tamanho = AString.size();
  const qsizetype pedaco = Owner()->SendBytesCount() > 0 ? Owner()->SendBytesCount() : tamanho;
  const int intervalo = Owner()->SendBytesInterval();
  for (qsizetype posicao = 0; posicao < tamanho; posicao += pedaco) {
    GravaLog("  BytesToSend:" + QByteArray::number(pedaco));
    // Passes 0 as the time-out, which SendData hands to timeOutOr.
    fsWinUSB->SendData(AString.mid(posicao, pedaco), 0);
    if (intervalo > 0) {
      GravaLog("  Sleep(" + QByteArray::number(intervalo) + ")");
      VelPausarPorta(std::chrono::milliseconds(intervalo));
    }
  }
}

QByteArray TVelDeviceWinUSB::LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) {
  if (NumBytes > 0)
    return fsWinUSB->ReceiveNumBytes(NumBytes, ATimeOutMilissegundos);
  if (!Terminador.isEmpty())
    return fsWinUSB->ReceiveTerminated(Terminador, ATimeOutMilissegundos);
  return fsWinUSB->ReceivePacket(ATimeOutMilissegundos);
}

void TVelDeviceWinUSB::AcharPortasUSB(QStringList& AStringList) {
  GravaLog("AcharPortasUSB");
  // FindUSBPrinters clears and refills the device list. AStringList itself is not cleared, so the
  // names are appended after whatever it already held.
  fsWinUSB->FindUSBPrinters();
  for (const TVelUSBWinDevice* device : *fsWinUSB->DeviceList())
    AStringList.append(QStringLiteral("USB:") + device->DeviceName());
}

void TVelDeviceWinUSB::DetectarTipoEProtocoloDispositivoUSB(const QString& APorta,
                                                            TVelUSBHardwareType& TipoHardware,
                                                            int& ProtocoloVel) {
  const TVelUSBWinDeviceList& lista = *fsWinUSB->DeviceList();
  // Discovers only when the list is empty. If it is still empty afterwards, TipoHardware and
  // ProtocoloVel stay untouched.
  if (lista.Count() == 0)
    fsWinUSB->FindUSBPrinters();
  if (lista.Count() == 0)
    return;

  // The prefix is the first three characters in upper case ("COM", "\\.", "\\?", "USB"), and the
  // name is what follows the fourth. For a bare "USB" the name is empty, and the comparison of an
  // empty prefix makes the first device match.
  const QString maiusculas = UpperCaseSameLength(APorta);
  const QString prefixo = maiusculas.left(3);
  const QString nome = NormalizeSerialPortName(maiusculas.mid(4));
  const TVelUSBWinDevice* encontrado = nullptr;
  for (const TVelUSBWinDevice* device : lista) {
    bool confere = false;
    if (prefixo == QStringLiteral("COM") || prefixo == QStringLiteral("\\\\."))
      confere = mesmaPortaSerial(APorta, *device);
    else if (prefixo == QStringLiteral("\\\\?"))
      confere = UpperCaseSameLength(device->DeviceInterface().left(maiusculas.size())) == maiusculas;
    else if (prefixo == QStringLiteral("USB"))
      confere = UpperCaseSameLength(NormalizeSerialPortName(device->DeviceName()).left(nome.size())) == nome;
    // The first match in discovery order wins.
    if (confere) {
      encontrado = device;
      break;
    }
  }
  if (encontrado == nullptr)
    return;

  // The kind is read first: it looks the protocol up as well.
  TipoHardware = encontrado->DeviceKind();
  ProtocoloVel = encontrado->VelProtocol();
  const QString portaSerial = SerialPortOfName(encontrado->DeviceName());
  // Only a port whose device type is dtUSB is rewritten, so a port already given as serial keeps
  // its text.
  if (Owner()->DeviceType() == TVelDeviceType::dtUSB && !portaSerial.isEmpty())
    Owner()->SetPorta(portaSerial);
}
