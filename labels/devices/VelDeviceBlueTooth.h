// The Bluetooth driver: port texts "BTH:" + the leading part of a paired
// device's name. It connects through the serial port profile and writes each
// job in one block.
//
// The platform's Bluetooth services stand behind TVelBluetooth, so that
// another implementation can take their place; the system's one is BlueZ:
// paired devices and the adapter through D-Bus, and an RFCOMM socket whose
// channel the device's service discovery (SDP) gives.
#pragma once

#include "VelDeviceClass.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// A paired device as the platform lists it.
struct TVelBluetoothDevice {
  QString Name;
  // "00:11:22:33:44:55".
  QString Address;
  // The class-of-device value.
  quint32 ClassOfDevice = 0;
};

// A client socket of one service of a device.
class TVelBluetoothSocket {
public:
  virtual ~TVelBluetoothSocket() = default;
  // Connects; on failure Connected stays false and LastError says why.
  virtual void Connect() = 0;
  virtual bool Connected() const = 0;
  virtual QString LastError() const = 0;
  virtual void Close() = 0;
  // Sends every byte or raises Exception; a failure of the link raises a
  // message holding "IOException".
  virtual void SendData(const QByteArray& AData) = 0;
  // What arrives within ATimeOut ms; empty when nothing came.
  virtual QByteArray ReceiveData(int ATimeOut) = 0;
};

// The platform's Bluetooth services.
class TVelBluetooth {
public:
  virtual ~TVelBluetooth() = default;
  // Whether Bluetooth is switched on.
  virtual bool Enabled() = 0;
  // Switches Bluetooth on or off; raises "Sem Permissão para acesso a
  // Dispositivos BlueTooth" when the system refuses it.
  virtual void SetEnabled(bool Value) = 0;
  virtual std::vector<TVelBluetoothDevice> PairedDevices() = 0;
  // Whether there is a manager (an adapter) whose socket time-out applies.
  virtual bool HasManager() = 0;
  // The manager's time-out of connecting and sending, in ms.
  virtual int SocketTimeout() = 0;
  virtual void SetSocketTimeout(int Value) = 0;
  // A client socket for the service AUUID ("{00001101-...}") of the device,
  // not yet connected; null when none can be made. ASecure asks for an
  // authenticated and encrypted link.
  virtual std::unique_ptr<TVelBluetoothSocket> CreateClientSocket(const TVelBluetoothDevice& ADevice,
                                                                  const QString& AUUID, bool ASecure) = 0;
};

// BlueZ on the system bus, or on the bus at ABusAddress when one is given.
// Nothing is asked of the bus before the first operation; without a bus or an
// adapter there is no manager and no paired device.
std::unique_ptr<TVelBluetooth> VelBlueZBluetooth(const QString& ABusAddress = QString());

// ---- Service discovery ----

// An SDP ServiceSearchAttributeRequest PDU for the service AUUID (sent as a
// 16-bit UUID when it is one of the Bluetooth base), asking for its protocol
// descriptor list, with the continuation state of the previous answer
// (empty for the first request).
QByteArray VelSDPServiceSearchAttributeRequest(quint16 ATransaction, const QString& AUUID,
                                               const QByteArray& AContinuation);
// The RFCOMM channel that the attribute lists of SDP answers name (the
// parameter after the RFCOMM protocol UUID 0x0003); -1 when they name none or
// are malformed.
int VelSDPRFCOMMChannel(const QByteArray& AAttributeLists);

// ---- The driver ----

class TVelDeviceBlueTooth : public TVelDeviceClass {
public:
  // The serial port profile.
  static inline const QString kSerialPortProfile = QStringLiteral("{00001101-0000-1000-8000-00805F9B34FB}");

  // Uses the system's Bluetooth services; no socket yet.
  explicit TVelDeviceBlueTooth(QObject* AOwner);
  // Disconnects first.
  ~TVelDeviceBlueTooth() override;

  QString ClassName() const override;

  // Switch Bluetooth on when needed; the manager's socket time-out (5000
  // when there is no manager).
  int GetTimeOutMilissegundos() override;
  void SetTimeOutMilissegundos(int Value) override;

  // Finds the paired device named by the port (after "BTH:", any case,
  // blanks trimmed) and connects to its serial port profile. Raises
  // "Dispositivo [port] não encontrado ou não pareado" or "Erro ao conectar
  // com Dispositivo [name]".
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Closes and frees the socket, when there is one.
  void Desconectar(bool IgnorarErros = false) override;
  // Sends the bytes in one block, then waits as long as they take at 9600
  // bytes per second (at least 100 ms). A link failure (a message holding
  // "IOException" after its first character) reconnects and sends again, at
  // most five times. Raises "Dispositivo BlueTooth não está conectado" when
  // there is no connection.
  void EnviaString(const QByteArray& AString) override;
  // One packet (the bytes earlier reads kept, when there are any), NumBytes
  // bytes or the bytes up to Terminador; a time-out of 0 is 5000 ms. Nothing
  // but kept bytes without a connection.
  QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) override;

  // Appends "BTH:" + the name of every paired device (printers only, unless
  // TodasPortas).
  void AcharPortasBlueTooth(QStringList& AStringList, bool TodasPortas);
  // Whether the class of device says imaging (the bits 0x600 set).
  static bool IsPrinterDevice(const TVelBluetoothDevice& ABluetoothDevice);
  // The first paired device whose name begins with AName, ignoring case.
  std::optional<TVelBluetoothDevice> GetBluetoothDevice(const QString& AName);
  // How long a send of ATamanho bytes waits: ATamanho / 9600 s, at least
  // 100 ms.
  static int EsperaAposEnvio(qsizetype ATamanho);

  TVelBluetooth* BlueTooth() const { return fsBluetooth.get(); }
  TVelBluetoothSocket* BlueToothSocket() const { return fsBlueToothSocket.get(); }
  const std::optional<TVelBluetoothDevice>& BlueToothDevice() const { return fsBlueToothDevice; }
  // Replaces the Bluetooth services (disconnecting first).
  void SetBlueTooth(std::unique_ptr<TVelBluetooth> ABluetooth);

private:
  void ligarSeNecessario();
  void conectarSocket();
  QByteArray lerPacote(const QDeadlineTimer& APrazo);

  std::unique_ptr<TVelBluetooth> fsBluetooth;
  std::unique_ptr<TVelBluetoothSocket> fsBlueToothSocket;
  std::optional<TVelBluetoothDevice> fsBlueToothDevice;
  QByteArray fsInternalBuffer;
};
