// The system's USB device tree as discovery of USB printers reads it: the
// device nodes of one device class that belong to USB devices, with the
// identifiers of the USB device each belongs to. TVelUSBDeviceTree is the
// seam where another tree (a test's own) takes the system's place.
#pragma once

#include <QString>

#include <memory>
#include <vector>

// One device node of a USB device, as the device tree shows it.
struct TVelUSBDeviceRecord {
  // The node to open ("/dev/usb/lp0", "/dev/ttyUSB0").
  QString DeviceInterface;
  // The USB device's identifiers, as four hexadecimal digits.
  QString VendorID;
  QString ProductID;
  // The USB device's path in the tree; the same for every node of a device.
  QString GUID;
  // Where the device is plugged in ("1-1.2").
  QString Location;
  // "USB\VID_0A5F&PID_00D3&REV_0100".
  QString HardwareID;
  // Empty for printers; a serial port's name ends in its port text in
  // parentheses.
  QString FrendlyName;
};

// The device tree that discovery reads.
class TVelUSBDeviceTree {
public:
  virtual ~TVelUSBDeviceTree() = default;
  // The nodes of one device class ("usbmisc", "tty", "usb") that belong to
  // USB devices, in the tree's order.
  virtual std::vector<TVelUSBDeviceRecord> Devices(const QString& AClass) const = 0;
};

// The system's device tree, read through libudev. Printer nodes are the
// usbmisc nodes named lpN; every node's identifiers come from the
// usb_device it belongs to.
std::shared_ptr<const TVelUSBDeviceTree> VelUdevDeviceTree();
