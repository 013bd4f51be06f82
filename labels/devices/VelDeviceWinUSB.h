// The USB driver: port texts "USB" (the first USB printer found), "USB:" +
// the leading part of a device's name, "USB:" + a device path, and "\\?\usb"
// interface paths. It writes through its own TVelUSBWinDeviceAPI and tells
// the label printer component which kind of equipment is behind a USB or
// serial port.
#pragma once

#include "VelDeviceClass.h"
#include "VelWinUSBDevice.h"

#include <QStringList>

#include <memory>

class TVelDeviceWinUSB : public TVelDeviceClass {
public:
  // The access object's LogFile takes the device's ArqLOG.
  explicit TVelDeviceWinUSB(QObject* AOwner);

  QString ClassName() const override;

  // The access object's TimeOut.
  int GetTimeOutMilissegundos() override;
  void SetTimeOutMilissegundos(int Value) override;

  // Opens the device of the port (TVelUSBWinDeviceAPI::Connect); the
  // time-out becomes the access object's TimeOut.
  void Conectar(const QString& APorta, int ATimeOutMilissegundos) override;
  // Closes the device; a closing failure raises whatever IgnorarErros says.
  void Desconectar(bool IgnorarErros = false) override;
  // Writes the bytes in chunks of the device's SendBytesCount (all at once
  // when 0), pausing SendBytesInterval ms after each (until the program's
  // stop's deadline at most); every chunk is written whole or raises.
  void EnviaString(const QByteArray& AString) override;
  // NumBytes bytes when above 0, else up to Terminador when given, else one
  // packet; a time-out of 0 takes the access object's TimeOut.
  QByteArray LeString(int ATimeOutMilissegundos, int NumBytes, const QByteArray& Terminador) override;

  // Discovers the USB printers and appends "USB:" + the name of each, in
  // discovery order.
  void AcharPortasUSB(QStringList& AStringList);

  // Finds the discovered device behind APorta (discovering first when the
  // list is empty): a serial port ("COMn", "\\.\NAME") by the port its name
  // carries, an interface path ("\\?\...") by its path, "USB" and "USB:" +
  // name by the leading part of its name. When one matches, TipoHardware and
  // ProtocoloVel take its kind and protocol from the USB-ID table, and a USB
  // port whose device is a serial port becomes that serial port (the
  // device's Porta changes). When none matches, both stay as they are.
  void DetectarTipoEProtocoloDispositivoUSB(const QString& APorta, TVelUSBHardwareType& TipoHardware,
                                            int& ProtocoloVel);

  TVelUSBWinDeviceAPI* WinUSB() const { return fsWinUSB.get(); }

private:
  std::unique_ptr<TVelUSBWinDeviceAPI> fsWinUSB;
};
