// Printing to a USB printer that no kernel driver holds (so it has no
// /dev/usb/lpN node, only its usbfs node /dev/bus/usb/BBB/DDD): the device is
// reached by its bus number and address, its printer interface (USB class 7)
// is claimed while a job lasts, the job goes out on the interface's bulk OUT
// endpoint and answers come in on its bulk IN endpoint. The system's
// implementation is libusb-1.0; TVelUSBPrinterBus is the seam where another
// bus (a test's own) takes its place.
//
// Every operation returns 0 or an errno value: ENODEV for a device that is
// not there (or has gone), ETIMEDOUT for a transfer that did not complete in
// time, EBUSY for an interface another program holds, EACCES when the node
// may not be opened, ENOENT for a device without a printer interface.
#pragma once

#include <QString>

#include <memory>

// The claimed printer interface of one open device.
class TVelUSBPrinterLink {
public:
  // Closes the link when Close was not called.
  virtual ~TVelUSBPrinterLink() = default;
  // Sends up to ASize bytes on bulk OUT, waiting at most ATimeOut ms (a
  // time-out below 1 ms waits 1 ms, never without limit). ATransferred is
  // the count that went out, also when the transfer timed out or failed
  // part-way.
  virtual int BulkOut(const char* AData, int ASize, int ATimeOut, int& ATransferred) = 0;
  // Reads what the device sends on bulk IN, up to ASize bytes (a multiple of
  // the endpoint's packet size), waiting at most ATimeOut ms as BulkOut does.
  // EOPNOTSUPP when the interface sends nothing back (no bulk IN endpoint).
  virtual int BulkIn(char* ABuffer, int ASize, int ATimeOut, int& ATransferred) = 0;
  // Releases the interface (giving it back to a kernel driver that had to
  // let it go for the claim) and closes the device. A device that has gone
  // holds nothing any more: that is no error. Later calls do nothing.
  virtual int Close() = 0;
};

// The USB devices that can be opened for printing.
class TVelUSBPrinterBus {
public:
  virtual ~TVelUSBPrinterBus() = default;
  // Opens the device at ABus/AAddress and claims its printer interface: a
  // bidirectional one when it has one, else one that only takes data (either
  // needs a bulk OUT endpoint). On success ALink holds the link; on failure
  // it is left empty and nothing stays claimed or open.
  virtual int Open(int ABus, int AAddress, std::unique_ptr<TVelUSBPrinterLink>& ALink) = 0;
};

// The system's devices through libusb-1.0; each link has a libusb context of
// its own, so that jobs on different threads share nothing.
std::shared_ptr<TVelUSBPrinterBus> VelLibusbPrinterBus();

// The bus number and address of a usbfs node ("/dev/bus/usb/001/004" gives 1
// and 4); false for any other path.
bool VelUSBBusAddress(const QString& APath, int& ABus, int& AAddress);
