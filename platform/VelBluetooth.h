// The platform's Bluetooth services: paired devices, the adapter's switch
// and socket time-out, and client sockets of a device's service. The
// system's implementation is BlueZ: paired devices and the adapter through
// D-Bus, and an RFCOMM socket whose channel the device's service discovery
// (SDP) gives. TVelBluetooth is the seam where another implementation (a
// test's own BlueZ on a private bus, or a fake) takes its place.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The time-out of connecting and sending when there is no manager, in ms.
inline constexpr int kVelBluetoothTimeOutPadrao = 5000;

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
  // message holding "IOException". Every wait for the link to take bytes
  // ends by the program's stop's deadline (VelParada.h), as a time-out.
  virtual void SendData(const QByteArray& AData) = 0;
  // What arrives within ATimeOut ms, or by the stop's deadline when that
  // comes first; empty when nothing came.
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

// A client socket on ADescriptor, a non-blocking stream socket already
// connected to the service (closed with it), whose sends wait up to
// ATimeOut ms each time the link takes nothing: what CreateClientSocket gives
// once connected.
std::unique_ptr<TVelBluetoothSocket> VelBluetoothSocketOn(int ADescriptor, int ATimeOut);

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
