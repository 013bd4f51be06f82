// A USB device tree made up by a test, for the discovery seam of the USB
// layer, and a USB bus of printers that no kernel driver holds, for the seam
// through which such printers are opened.
#pragma once

#include "VelUsbBulk.h"
#include "VelWinUSBDevice.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <utility>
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

// A printer on the fake bus: what reached it, what it answers, how a job
// ends, and whether its printer interface is held. A transfer that moves
// nothing in time waits its time-out, as a device's does, then returns
// ETIMEDOUT; one that moves some returns at once.
struct ImpressoraFalsa {
  // What the printer took on bulk OUT.
  QByteArray recebidos;
  // The packets it sends on bulk IN, one per read; a read with none left
  // times out.
  std::deque<QByteArray> respostas;
  // It takes this many bytes in all and then no more (-1: no limit), so
  // that the rest of a job times out.
  qsizetype aceita = -1;
  // The most it takes in one transfer (-1: no limit); a transfer it cannot
  // take whole times out with what it took.
  qsizetype porTransferencia = -1;
  // It is unplugged once it has taken this many bytes (-1: never); from then
  // on every transfer fails with ENODEV.
  qsizetype someApos = -1;
  // How long a transfer that moves bytes takes (a printer that takes a
  // byte now and then, with porTransferencia 1).
  std::chrono::milliseconds ritmo{0};
  // The error of opening it (EBUSY, EACCES, ENOENT); 0 opens.
  int erroAbrir = 0;
  // Its printer interface sends nothing back.
  bool semEntrada = false;

  bool sumiu = false;
  bool reivindicada = false;
  int aberturas = 0;
  int fechamentos = 0;
  // The time-out of each transfer, in ms.
  std::vector<int> prazos;
};

class LigacaoFalsa : public TVelUSBPrinterLink {
public:
  explicit LigacaoFalsa(std::shared_ptr<ImpressoraFalsa> AImpressora) : impressora(std::move(AImpressora)) {}
  ~LigacaoFalsa() override { Close(); }

  int BulkOut(const char* AData, int ASize, int ATimeOut, int& ATransferred) override {
    ImpressoraFalsa& i = *impressora;
    i.prazos.push_back(ATimeOut);
    ATransferred = 0;
    if (i.sumiu)
      return ENODEV;
    qsizetype cabe = ASize;
    if (i.aceita >= 0)
      cabe = std::min(cabe, i.aceita - i.recebidos.size());
    if (i.porTransferencia >= 0)
      cabe = std::min(cabe, i.porTransferencia);
    if (i.someApos >= 0)
      cabe = std::min(cabe, i.someApos - i.recebidos.size());
    if (cabe == 0 && ASize > 0)
      return esgotar(ATimeOut);
    std::this_thread::sleep_for(i.ritmo);
    i.recebidos.append(AData, cabe);
    ATransferred = static_cast<int>(cabe);
    if (i.someApos >= 0 && i.recebidos.size() >= i.someApos) {
      i.sumiu = true;
      return ENODEV;
    }
    return cabe < ASize ? ETIMEDOUT : 0;
  }

  int BulkIn(char* ABuffer, int ASize, int ATimeOut, int& ATransferred) override {
    ImpressoraFalsa& i = *impressora;
    i.prazos.push_back(ATimeOut);
    ATransferred = 0;
    if (i.sumiu)
      return ENODEV;
    if (i.semEntrada)
      return EOPNOTSUPP;
    if (i.respostas.empty())
      return esgotar(ATimeOut);
    const QByteArray pacote = i.respostas.front().left(ASize);
    i.respostas.pop_front();
    std::copy(pacote.begin(), pacote.end(), ABuffer);
    ATransferred = static_cast<int>(pacote.size());
    return 0;
  }

  // A printer that has gone holds nothing: closing it is no error.
  int Close() override {
    if (fechada)
      return 0;
    fechada = true;
    impressora->reivindicada = false;
    ++impressora->fechamentos;
    return 0;
  }

  std::shared_ptr<ImpressoraFalsa> impressora;
  bool fechada = false;

private:
  static int esgotar(int ATimeOut) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ATimeOut));
    return ETIMEDOUT;
  }
};

// The printers of the fake bus by bus number and address.
class BarramentoFalso : public TVelUSBPrinterBus {
public:
  int Open(int ABus, int AAddress, std::unique_ptr<TVelUSBPrinterLink>& ALink) override {
    ALink.reset();
    const auto achada = impressoras.find({ABus, AAddress});
    if (achada == impressoras.end() || achada->second->sumiu)
      return ENODEV;
    ImpressoraFalsa& i = *achada->second;
    if (i.erroAbrir != 0)
      return i.erroAbrir;
    i.reivindicada = true;
    ++i.aberturas;
    ALink = std::make_unique<LigacaoFalsa>(achada->second);
    return 0;
  }

  // A new printer at that bus and address.
  ImpressoraFalsa& ligar(int ABus, int AAddress) {
    auto& impressora = impressoras[{ABus, AAddress}];
    impressora = std::make_shared<ImpressoraFalsa>();
    return *impressora;
  }

  std::map<std::pair<int, int>, std::shared_ptr<ImpressoraFalsa>> impressoras;
};
