// The Bluetooth driver: port texts "BTH:" + the leading part of a paired
// device's name. It connects through the serial port profile and writes each
// job in one block. The platform's Bluetooth services (platform/VelBluetooth.h)
// stand behind TVelBluetooth.
#pragma once

#include "VelBluetooth.h"
#include "VelDeviceClass.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
  // bytes per second (at least 100 ms; until the program's stop's deadline
  // at most). A link failure (a message holding "IOException" after its
  // first character) reconnects and sends again, at most five times, and
  // never past the stop's deadline. Raises "Dispositivo BlueTooth não está conectado" when
  // there is no connection.
  void EnviaString(const QByteArray& AString) override;
  // One packet (the bytes earlier reads kept, when there are any), NumBytes
  // bytes or the bytes up to Terminador; a time-out of 0 is 5000 ms, and
  // the stop's deadline ends the read sooner. Nothing but kept bytes
  // without a connection.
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
