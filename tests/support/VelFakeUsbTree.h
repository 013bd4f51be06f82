// A USB device tree made up by a test, for the discovery seam of the USB
// layer.
#pragma once

#include "VelWinUSBDevice.h"

#include <QString>

#include <map>
#include <vector>

// The devices of each class, as the test lists them; counts its queries.
class ArvoreFalsa : public TVelUSBDeviceTree {
public:
  std::vector<TVelUSBDeviceRecord> Devices(const QString& AClass) const override {
    ++consultas;
    const auto classe = classes.find(AClass);
    return classe == classes.end() ? std::vector<TVelUSBDeviceRecord>() : classe->second;
  }

  std::map<QString, std::vector<TVelUSBDeviceRecord>> classes;
  mutable int consultas = 0;
};

// One device record at port 1-1, with the hardware id its ids give.
inline TVelUSBDeviceRecord registro(const QString& ACaminho, const QString& AVendor,
                                    const QString& AProduct, const QString& AGUID,
                                    const QString& ANome = QString()) {
  TVelUSBDeviceRecord r;
  r.DeviceInterface = ACaminho;
  r.VendorID = AVendor;
  r.ProductID = AProduct;
  r.GUID = AGUID;
  r.Location = QStringLiteral("1-1");
  r.HardwareID =
      QStringLiteral("USB\\VID_%1&PID_%2&REV_0100").arg(AVendor.toUpper(), AProduct.toUpper());
  r.FrendlyName = ANome;
  return r;
}
