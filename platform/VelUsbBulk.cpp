/*
 * Opens a USB printer through libusb by its bus and address: finds the device, picks its
 * printer-class interface and bulk endpoints, claims it (taking it from a kernel driver when one
 * holds it) and hands back a link whose bulk transfers report errno values. VelUSBBusAddress turns
 * a usbfs path into the bus and address that Open takes. Each link owns its own libusb context and
 * device handle. Close releases the interface, gives a detached driver back and closes the handle
 * before the context, after which transfers return ENODEV.
 */
#include "VelUsbBulk.h"

#include <QRegularExpression>

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// The errno value that stands for a libusb error.
int codigoDoSistema(int AErroLibusb) {
  // Any libusb code not listed here, such as LIBUSB_ERROR_IO or LIBUSB_ERROR_OTHER, becomes EIO.
  switch (AErroLibusb) {
  case LIBUSB_SUCCESS:
    return 0;
  case LIBUSB_ERROR_INVALID_PARAM:
    return EINVAL;
  case LIBUSB_ERROR_ACCESS:
    return EACCES;
  case LIBUSB_ERROR_NO_DEVICE:
    return ENODEV;
  case LIBUSB_ERROR_NOT_FOUND:
    return ENOENT;
  case LIBUSB_ERROR_BUSY:
    return EBUSY;
  case LIBUSB_ERROR_TIMEOUT:
    return ETIMEDOUT;
  case LIBUSB_ERROR_OVERFLOW:
    return EOVERFLOW;
  case LIBUSB_ERROR_PIPE:
    return EPIPE;
  case LIBUSB_ERROR_INTERRUPTED:
    return EINTR;
  case LIBUSB_ERROR_NO_MEM:
    return ENOMEM;
  case LIBUSB_ERROR_NOT_SUPPORTED:
    return EOPNOTSUPP;
  default:
    return EIO;
  }
}

// libusb waits without limit for a time-out of 0.
unsigned int prazoDaTransferencia(int ATimeOut) { return static_cast<unsigned int>(std::max(ATimeOut, 1)); }

// Deleters that let the unique_ptr owners below end a context with libusb_exit and close a handle
// with libusb_close.
struct FecharContexto {
  void operator()(libusb_context* AContexto) const { libusb_exit(AContexto); }
};
struct FecharDispositivo {
  void operator()(libusb_device_handle* ADispositivo) const { libusb_close(ADispositivo); }
};
using TContexto = std::unique_ptr<libusb_context, FecharContexto>;
using TDispositivo = std::unique_ptr<libusb_device_handle, FecharDispositivo>;

// The printer interface chosen on a device, with its bulk endpoints.
struct TInterfaceImpressora {
  int Numero = 0;
  int Alternativa = 0;
  // The address of the first bulk OUT endpoint found; an interface is chosen only when this is not
  // 0.
  unsigned char Saida = 0;
  // 0 when the interface sends nothing back.
  unsigned char Entrada = 0;
};

// How much an alternate setting of the printer class is worth: the
// bidirectional protocol (2) first, then the unidirectional one (1), then
// any other (the IEEE 1284.4 protocol, 3, wraps data in packets of its own).
int ordemDoProtocolo(int AProtocolo) {
  switch (AProtocolo) {
  case 2:
    return 0;
  case 1:
    return 1;
  default:
    return 2;
  }
}

// The printer interface of the device's active configuration: the best
// alternate setting of class 7 that has a bulk OUT endpoint.
std::optional<TInterfaceImpressora> interfaceImpressora(libusb_device* ADevice) {
  libusb_config_descriptor* configuracao = nullptr;
  if (libusb_get_active_config_descriptor(ADevice, &configuracao) != LIBUSB_SUCCESS)
    return std::nullopt;
  std::optional<TInterfaceImpressora> result;
  // Read only once result is set, so its starting 0 is never compared. With settings of protocol 1
  // and then 2, the first is taken with rank 1 and the second replaces it with rank 0; a later
  // setting of equal rank never replaces an earlier one.
  int melhorOrdem = 0;
  for (int i = 0; i < configuracao->bNumInterfaces; ++i) {
    const libusb_interface& interface = configuracao->interface[i];
    for (int a = 0; a < interface.num_altsetting; ++a) {
      const libusb_interface_descriptor& alternativa = interface.altsetting[a];
      if (alternativa.bInterfaceClass != LIBUSB_CLASS_PRINTER)
        continue;
      TInterfaceImpressora achada{alternativa.bInterfaceNumber, alternativa.bAlternateSetting, 0, 0};
      for (int e = 0; e < alternativa.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ponto = alternativa.endpoint[e];
        if ((ponto.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
          continue;
        unsigned char& endereco =
            (ponto.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN ? achada.Entrada : achada.Saida;
        // Only the first bulk endpoint of each direction in a setting is kept.
        if (endereco == 0)
          endereco = ponto.bEndpointAddress;
      }
      const int ordem = ordemDoProtocolo(alternativa.bInterfaceProtocol);
      if (achada.Saida != 0 && (!result || ordem < melhorOrdem)) {
        result = achada;
        melhorOrdem = ordem;
      }
    }
  }
  libusb_free_config_descriptor(configuracao);
  return result;
}

// Claims the interface. Only when a kernel driver holds it is that driver
// asked to let go (ADriverSeparado tells); it gets the interface back when
// the link is closed.
int reivindicar(libusb_device_handle* ADispositivo, int AInterface, bool& ADriverSeparado) {
  ADriverSeparado = false;
  int erro = libusb_claim_interface(ADispositivo, AInterface);
  // Only a busy interface that a kernel driver holds leads to a detach; any other error is
  // returned as it is.
  if (erro == LIBUSB_ERROR_BUSY && libusb_kernel_driver_active(ADispositivo, AInterface) == 1) {
    erro = libusb_detach_kernel_driver(ADispositivo, AInterface);
    if (erro != LIBUSB_SUCCESS)
      return erro;
    ADriverSeparado = true;
    erro = libusb_claim_interface(ADispositivo, AInterface);
    if (erro != LIBUSB_SUCCESS) {
      // The claim failed again: the driver is given back, so the device is left as it was found.
      libusb_attach_kernel_driver(ADispositivo, AInterface);
      ADriverSeparado = false;
    }
  }
  return erro;
}

class TVelLibusbPrinterLink : public TVelUSBPrinterLink {
public:
  TVelLibusbPrinterLink(TContexto AContexto, TDispositivo ADispositivo, const TInterfaceImpressora& AInterface,
                        bool ADriverSeparado)
      : FContexto(std::move(AContexto)), FDispositivo(std::move(ADispositivo)), FInterface(AInterface),
        FDriverSeparado(ADriverSeparado) {}
  ~TVelLibusbPrinterLink() override { Close(); }

  // ATransferred starts at 0, so a failure before any transfer reports nothing sent; after a
  // time-out libusb may leave a partial count in it.
  int BulkOut(const char* AData, int ASize, int ATimeOut, int& ATransferred) override {
    ATransferred = 0;
    if (!FDispositivo)
      return ENODEV;
    // libusb takes a non-const buffer for both directions; an OUT transfer
    // only reads it.
    unsigned char* dados = reinterpret_cast<unsigned char*>(const_cast<char*>(AData));
    return codigoDoSistema(libusb_bulk_transfer(FDispositivo.get(), FInterface.Saida, dados, ASize, &ATransferred,
                                                prazoDaTransferencia(ATimeOut)));
  }

  int BulkIn(char* ABuffer, int ASize, int ATimeOut, int& ATransferred) override {
    ATransferred = 0;
    if (!FDispositivo)
      return ENODEV;
    // An interface without a bulk IN endpoint cannot read back.
    if (FInterface.Entrada == 0)
      return EOPNOTSUPP;
    return codigoDoSistema(libusb_bulk_transfer(FDispositivo.get(), FInterface.Entrada,
                                                reinterpret_cast<unsigned char*>(ABuffer), ASize, &ATransferred,
                                                prazoDaTransferencia(ATimeOut)));
  }

  int Close() override {
    if (!FDispositivo)
      return 0;
    int erro = libusb_release_interface(FDispositivo.get(), FInterface.Numero);
    // A device that is already gone counts as released, and there is no driver to give back to it.
    if (erro == LIBUSB_ERROR_NO_DEVICE)
      erro = LIBUSB_SUCCESS;
    else if (erro == LIBUSB_SUCCESS && FDriverSeparado)
      libusb_attach_kernel_driver(FDispositivo.get(), FInterface.Numero);
    // The handle is closed before the context ends, the same order the member declarations give
    // the destructor.
    FDispositivo.reset();
    FContexto.reset();
    return codigoDoSistema(erro);
  }

private:
  // Declared first: the device must close before its context ends.
  TContexto FContexto;
  TDispositivo FDispositivo;
  TInterfaceImpressora FInterface;
  bool FDriverSeparado;
};

class TVelLibusbPrinterBus : public TVelUSBPrinterBus {
public:
  int Open(int ABus, int AAddress, std::unique_ptr<TVelUSBPrinterLink>& ALink) override {
    ALink.reset();
    libusb_context* novo = nullptr;
    // Each Open makes a fresh context. On any failing return below, contexto and dispositivo close
    // whatever was made; on success both move into the link.
    if (const int erro = libusb_init(&novo); erro != LIBUSB_SUCCESS)
      return codigoDoSistema(erro);
    TContexto contexto(novo);

    // The device at that bus and address, when there is one.
    libusb_device** lista = nullptr;
    const ssize_t quantos = libusb_get_device_list(contexto.get(), &lista);
    if (quantos < 0)
      return codigoDoSistema(static_cast<int>(quantos));
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < quantos && device == nullptr; ++i)
      if (libusb_get_bus_number(lista[i]) == ABus && libusb_get_device_address(lista[i]) == AAddress)
        device = libusb_ref_device(lista[i]);
    libusb_free_device_list(lista, 1);
    if (device == nullptr)
      return ENODEV;

    const std::optional<TInterfaceImpressora> interface = interfaceImpressora(device);
    libusb_device_handle* aberto = nullptr;
    // A device without a printer interface is never opened and fails with ENOENT.
    const int erroAbrir = interface ? libusb_open(device, &aberto) : LIBUSB_ERROR_NOT_FOUND;
    libusb_unref_device(device);
    if (erroAbrir != LIBUSB_SUCCESS)
      return codigoDoSistema(erroAbrir);
    TDispositivo dispositivo(aberto);

    bool driverSeparado = false;
    int erro = reivindicar(dispositivo.get(), interface->Numero, driverSeparado);
    // Only a non-zero alternate setting is selected. When that fails, the claim is undone and a
    // detached driver is given back before the error is returned.
    if (erro == LIBUSB_SUCCESS && interface->Alternativa != 0) {
      erro = libusb_set_interface_alt_setting(dispositivo.get(), interface->Numero, interface->Alternativa);
      if (erro != LIBUSB_SUCCESS) {
        libusb_release_interface(dispositivo.get(), interface->Numero);
        if (driverSeparado)
          libusb_attach_kernel_driver(dispositivo.get(), interface->Numero);
      }
    }
    if (erro != LIBUSB_SUCCESS)
      return codigoDoSistema(erro);
    ALink = std::make_unique<TVelLibusbPrinterLink>(std::move(contexto), std::move(dispositivo), *interface,
                                                    driverSeparado);
    return 0;
  }
};

} // namespace

// Each call makes a new bus object; every Open on it is independent of the others.
std::shared_ptr<TVelUSBPrinterBus> VelLibusbPrinterBus() { return std::make_shared<TVelLibusbPrinterBus>(); }

bool VelUSBBusAddress(const QString& APath, int& ABus, int& AAddress) {
  // Accepts only three-digit bus and device numbers: "/dev/bus/usb/001/005" gives bus 1 and
  // address 5, since toInt drops the leading zeros. Any other path returns false and leaves ABus
  // and AAddress unchanged.
  static const QRegularExpression kNoUsbfs(QStringLiteral("^/dev/bus/usb/(\\d{3})/(\\d{3})$"));
  const QRegularExpressionMatch partes = kNoUsbfs.match(APath);
  if (!partes.hasMatch())
    return false;
  ABus = partes.captured(1).toInt();
  AAddress = partes.captured(2).toInt();
  return true;
}
