/*
 * Lists the device nodes of one device class through libudev and turns each into a record with the
 * identifiers of the USB device it belongs to. Devices makes a udev context and an enumeration for
 * each call, matches the subsystem (for the "usb" class, only whole USB devices), and walks the
 * result list. It hands each node to registroDe, which drops nodes without a device node,
 * printer-class nodes not named lpN, and nodes with no USB device above them. Every udev object a
 * call makes is released before it returns, so calls share no state. Serial-port records also get
 * a friendly name.
 */
#include "VelUsbTree.h"

#include "VelUtilStrings.h"

#include <libudev.h>

#include <optional>

namespace {

// The device classes whose nodes are read in their own way.
const QString kClasseImpressoras = QStringLiteral("usbmisc");
// For this class the listed node is the USB device itself, so registroDe reads the identifiers
// from the node and not from a parent.
const QString kClasseDispositivosUSB = QStringLiteral("usb");
// Only records of this class get a FrendlyName.
const QString kClassePortasSeriais = QStringLiteral("tty");

// ---- The system's device tree ----

QString atributo(udev_device* ADevice, const char* ANome) {
  // A missing attribute gives null, which becomes an empty text; blanks around a value are
  // dropped.
  const char* valor = udev_device_get_sysattr_value(ADevice, ANome);
  return valor ? QString::fromUtf8(valor).trimmed() : QString();
}

// "lp" followed by digits: the nodes of the USB printer driver.
bool ehNoDeImpressora(const char* ANome) {
  const QString nome = QString::fromUtf8(ANome);
  // "lp0" and "lp12" qualify; "lpa" and "usblp0" do not, since the prefix must start the name and
  // only digits may follow it.
  return nome.startsWith(QStringLiteral("lp")) && IsDigitText(nome.mid(2));
}

class TVelUdevDeviceTree : public TVelUSBDeviceTree {
public:
  std::vector<TVelUSBDeviceRecord> Devices(const QString& AClass) const override {
    std::vector<TVelUSBDeviceRecord> result;
    // A fresh context per call; when none can be made the list is empty.
    udev* contexto = udev_new();
    if (contexto == nullptr)
      return result;
    udev_enumerate* busca = udev_enumerate_new(contexto);
    const QByteArray classe = AClass.toUtf8();
    udev_enumerate_add_match_subsystem(busca, classe.constData());
    // The usb subsystem also holds the devices' interfaces; the DEVTYPE match keeps only whole
    // devices, so each appears once.
    if (AClass == kClasseDispositivosUSB)
      udev_enumerate_add_match_property(busca, "DEVTYPE", "usb_device");
    udev_enumerate_scan_devices(busca);

    udev_list_entry* item = nullptr;
    udev_list_entry_foreach(item, udev_enumerate_get_list_entry(busca)) {
      // A device that went away between the scan and this read gives null and is skipped.
      udev_device* no = udev_device_new_from_syspath(contexto, udev_list_entry_get_name(item));
      if (no == nullptr)
        continue;
      if (const auto registro = registroDe(no, AClass))
        result.push_back(*registro);
      // The record holds its own texts, so the node can be released at once.
      udev_device_unref(no);
    }
    udev_enumerate_unref(busca);
    udev_unref(contexto);
    return result;
  }

private:
  static std::optional<TVelUSBDeviceRecord> registroDe(udev_device* ANo, const QString& AClass) {
    // Entries with no node under /dev cannot be opened and give no record.
    const char* caminho = udev_device_get_devnode(ANo);
    if (caminho == nullptr)
      return std::nullopt;
    if (AClass == kClasseImpressoras && !ehNoDeImpressora(udev_device_get_sysname(ANo)))
      return std::nullopt;
    // The node itself when it is the USB device, else the USB device above it.
    udev_device* usb = AClass == kClasseDispositivosUSB
                           ? ANo
                           : udev_device_get_parent_with_subsystem_devtype(ANo, "usb", "usb_device");
    // The parent found this way belongs to ANo and is not released on its own; a node not under a
    // USB device gives no record.
    if (usb == nullptr)
      return std::nullopt;

    TVelUSBDeviceRecord registro;
    registro.DeviceInterface = QString::fromUtf8(caminho);
    registro.VendorID = atributo(usb, "idVendor");
    registro.ProductID = atributo(usb, "idProduct");
    // The device's path in the tree; every node under the same USB device gets the same text, so
    // records can be grouped by it.
    registro.GUID = QString::fromUtf8(udev_device_get_devpath(usb));
    registro.Location = QString::fromUtf8(udev_device_get_sysname(usb));
    // For vendor "0a5f", product "00d3" and bcdDevice "0100" this gives
    // "USB\VID_0A5F&PID_00D3&REV_0100".
    registro.HardwareID = QStringLiteral("USB\\VID_%1&PID_%2&REV_%3")
                              .arg(UpperCaseSameLength(registro.VendorID), UpperCaseSameLength(registro.ProductID),
                                   UpperCaseSameLength(atributo(usb, "bcdDevice")));
    if (AClass == kClassePortasSeriais) {
      // The product text comes from the device itself: parentheses in it
      // must not pass for the port that the name carries.
      QString produto = atributo(usb, "product");
      produto.replace(u'(', u'[').replace(u')', u']');
      // Product "Adapter (X)" on node ttyUSB0 gives "Adapter [X] (\\.\ttyUSB0)"; with no product
      // text it is "USB Serial (\\.\ttyUSB0)".
      registro.FrendlyName = (produto.isEmpty() ? QStringLiteral("USB Serial") : produto) +
                             QStringLiteral(" (\\\\.\\") + QString::fromUtf8(udev_device_get_sysname(ANo)) +
                             u')';
    }
    return registro;
  }
};

} // namespace

// Each call gives a new tree; it holds no state between reads.
std::shared_ptr<const TVelUSBDeviceTree> VelUdevDeviceTree() { return std::make_shared<TVelUdevDeviceTree>(); }
