// USB printers that no kernel driver holds: which node names a device by bus
// and address, and the system's bus for a device that is not there. Jobs
// through libusb run under umockdev in the USB device tests of
// labels/devices.
#include "VelUsbBulk.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(VelUsbBulkTest, OnlyAUsbfsNodeNamesABusAndAddress) {
  struct Caso {
    QString caminho;
    bool nomeia;
    int barramento;
    int endereco;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("/dev/bus/usb/001/004"), true, 1, 4},
      {QStringLiteral("/dev/bus/usb/003/127"), true, 3, 127},
      {QStringLiteral("/dev/bus/usb/1/4"), false, 0, 0},
      {QStringLiteral("/dev/bus/usb/001/004/"), false, 0, 0},
      {QStringLiteral("/dev/bus/usb/001"), false, 0, 0},
      {QStringLiteral("USB:/dev/bus/usb/001/004"), false, 0, 0},
      {QStringLiteral("/dev/usb/lp0"), false, 0, 0},
      {QStringLiteral("/tmp/dev/bus/usb/001/004"), false, 0, 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caminho.toStdString());
    int barramento = 0;
    int endereco = 0;
    EXPECT_EQ(VelUSBBusAddress(caso.caminho, barramento, endereco), caso.nomeia);
    EXPECT_EQ(barramento, caso.barramento);
    EXPECT_EQ(endereco, caso.endereco);
  }
}

TEST(VelUsbBulkTest, TheSystemsBusHasNoDeviceAtAddressZero) {
  // USB gives no device the address 0 once it is configured.
  std::unique_ptr<TVelUSBPrinterLink> ligacao;
  EXPECT_EQ(VelLibusbPrinterBus()->Open(1, 0, ligacao), ENODEV);
  EXPECT_EQ(ligacao, nullptr);
}

} // namespace
