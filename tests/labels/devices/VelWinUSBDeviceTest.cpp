// USB devices: the built-in USB-ID table and the file that replaces it, the
// lookup, the names of devices and their serial ports, discovery on a device
// tree the test makes up, and reading and writing a FIFO or a file that
// stands in for a printer node.
#include "VelBase.h"
#include "VelBlockStream.h"
#include "VelUtilDateTime.h"
#include "VelWinUSBDevice.h"
#include "support/VelFakeUsbTree.h"
#include "support/VelStopDuringWait.h"
#include "support/VelTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using enum TVelUSBHardwareType;

// Points the program's folder at a folder of the test while it lives.
class PastaDoPrograma {
public:
  explicit PastaDoPrograma(const QString& APasta) : FAnterior(qgetenv("VELORIM_PRINTER_HOME")) {
    qputenv("VELORIM_PRINTER_HOME", APasta.toUtf8());
  }
  ~PastaDoPrograma() {
    if (FAnterior.isEmpty())
      qunsetenv("VELORIM_PRINTER_HOME");
    else
      qputenv("VELORIM_PRINTER_HOME", FAnterior);
  }

private:
  QByteArray FAnterior;
};

struct Consulta {
  QString vendor;
  QString product;
  bool achou;
  QString fabricante;
  QString modelo;
  TVelUSBHardwareType tipo;
  int protocolo;
};

void conferir(TVelUSBIDDataBase& ATabela, const std::vector<Consulta>& AConsultas) {
  for (const Consulta& c : AConsultas) {
    SCOPED_TRACE((c.vendor + u'/' + c.product).toStdString());
    QString fabricante = QStringLiteral("x");
    QString modelo = QStringLiteral("x");
    int protocolo = -1;
    TVelUSBHardwareType tipo = htFiscal;
    EXPECT_EQ(ATabela.FindDeviceByID(c.vendor, c.product, fabricante, modelo, protocolo, tipo), c.achou);
    EXPECT_EQ(fabricante, c.fabricante);
    EXPECT_EQ(modelo, c.modelo);
    EXPECT_EQ(tipo, c.tipo);
    EXPECT_EQ(protocolo, c.protocolo);
  }
}

class VelWinUSBDeviceTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  PastaDoPrograma pasta{dir.path()};
};

// ---- The table ----

TEST_F(VelWinUSBDeviceTest, TheBuiltInTableHoldsEveryRowAsListed) {
  TVelUSBIDDataBase tabela;
  EXPECT_EQ(tabela.FileName(), dir.path() + QStringLiteral("/VelUSBID.ini"));
  EXPECT_EQ(tabela.ResourceName(), QStringLiteral("VelUSBID"));
  ASSERT_TRUE(tabela.Load());

  QFile recurso(QStringLiteral(":/rcdata/VELUSBID"));
  ASSERT_TRUE(recurso.open(QIODevice::ReadOnly));
  const QByteArray texto = recurso.readAll();
  const QByteArray linhas =
      "\r\n[Vendors]\r\n0483=STMicroelectronics\r\n04b8=Epson\r\n0525=PLX Technology\r\n067b=Prolific\r\n"
      "0a5f=Zebra\r\n0b1b=Bematech\r\n0dd4=Custom\r\n0fe6=Sospita\r\n154f=Shandong New\r\n1753=Gertec\r\n"
      "1cbe=Texas Instruments\r\n1c8a=Shin Heung\r\n20d1=Dascom\r\n23b8=Daruma\r\n2d84=Zhuhai J-Speed\r\n"
      "3036=Control iD\r\n\r\n"
      "[0483]\r\n5743=Tanca,TP-550;1;10\r\n\r\n"
      "[04b8]\r\n0202=USB Controller;0;1\r\n0e03=TM-T20;1;1\r\n0e27=TM-T20X;1;1\r\n\r\n"
      "[0525]\r\na4a7=Tanca, TS-1000;3;2\r\n\r\n"
      "[067b]\r\n2303=USB-to-Serial Comm Port;0\r\n\r\n"
      "[0a5f]\r\n00d3=GC420t;2;0\r\n\r\n"
      "[0b1b]\r\n0003=MP-4200 TH;1;0\r\n0006=MP-5100 TH;1;2\r\n0007=MP-2800 TH;1;1\r\n\r\n"
      "[0dd4]\r\n018e=Q3X;1;7\r\n818e=Q3X;1;7\r\n\r\n"
      "[154f]\r\n1000=Elgin, L42;2;0\r\n\r\n"
      "[1cbe]\r\n0002=Dimep, D-Print 250;1;1\r\n\r\n"
      "[1c8a]\r\n3001=Sweda, SI-300S;1;1\r\n3002=Sweda, SI-300S;1;1\r\n\r\n"
      "[1753]\r\n0b00=G250\r\n\r\n"
      "[20d1]\r\n0700=Elgin, L42 PRO;2;0\r\n7007=Elgin, I7;1;1\r\n7008=Elgin, I9;1;1\r\n\r\n"
      "[2d84]\r\n7589=Elgin, L42DT;2;0\r\n71a9=Tanca, TLP-300;2;0\r\n\r\n"
      "[23b8]\r\n0005=DR800;1;3\r\n\r\n"
      "[3036]\r\n0001=Print iD;1;1\r\n\r\n"
      "[0fe6]\r\n811e=Tanca, TP-650;1;10\r\n";
  EXPECT_TRUE(texto.endsWith(linhas));
  // Everything before the data is comment.
  for (const QByteArray& linha : texto.left(texto.size() - linhas.size()).split('\n')) {
    SCOPED_TRACE(linha.toStdString());
    EXPECT_TRUE(linha.startsWith(';') || linha.trimmed().isEmpty());
  }

  conferir(tabela, {
                       {QStringLiteral("0a5f"), QStringLiteral("00d3"), true, QStringLiteral("Zebra"),
                        QStringLiteral("GC420t"), htLabelPrinter, 0},
                       {QStringLiteral("067b"), QStringLiteral("2303"), true, QStringLiteral("Prolific"),
                        QStringLiteral("USB-to-Serial Comm Port"), htUnknown, 0},
                       {QStringLiteral("1753"), QStringLiteral("0b00"), true, QStringLiteral("Gertec"),
                        QStringLiteral("G250"), htUnknown, 0},
                       {QStringLiteral("0525"), QStringLiteral("a4a7"), true, QStringLiteral("PLX Technology"),
                        QStringLiteral("Tanca, TS-1000"), htFiscal, 2},
                       {QStringLiteral("0fe6"), QStringLiteral("811e"), true, QStringLiteral("Sospita"),
                        QStringLiteral("Tanca, TP-650"), htPOSPrinter, 10},
                       // Identifiers are looked up without regard to case.
                       {QStringLiteral("0DD4"), QStringLiteral("818E"), true, QStringLiteral("Custom"),
                        QStringLiteral("Q3X"), htPOSPrinter, 7},
                       // A known vendor with an unknown product.
                       {QStringLiteral("04b8"), QStringLiteral("ffff"), true, QStringLiteral("Epson"), QString(),
                        htUnknown, 0},
                       // Another vendor's product identifier does not count.
                       {QStringLiteral("ffff"), QStringLiteral("00d3"), false, QString(), QString(), htUnknown, 0},
                       {QString(), QString(), false, QString(), QString(), htUnknown, 0},
                   });
}

TEST_F(VelWinUSBDeviceTest, AFileBesideTheProgramReplacesTheWholeTable) {
  WriteFileBytes(dir.filePath(QStringLiteral("VelUSBID.ini")),
                 "; outra tabela\r\n[Vendors]\r\n0a5f=Acme\r\n[0a5f]\r\n00d3=Modelo X;2;4\r\n"
                 "00d4=Sem tipo;abc;\r\n");
  TVelUSBIDDataBase tabela;
  conferir(tabela, {
                       {QStringLiteral("0a5f"), QStringLiteral("00d3"), true, QStringLiteral("Acme"),
                        QStringLiteral("Modelo X"), htLabelPrinter, 4},
                       // Pieces that are not numbers read as 0.
                       {QStringLiteral("0a5f"), QStringLiteral("00d4"), true, QStringLiteral("Acme"),
                        QStringLiteral("Sem tipo"), htUnknown, 0},
                       // No row of the built-in table survives.
                       {QStringLiteral("04b8"), QStringLiteral("0e03"), false, QString(), QString(), htUnknown, 0},
                   });
  EXPECT_TRUE(tabela.Loaded());

  // Naming a file switches to it; a missing one is refused and changes nothing.
  const QString outra = dir.filePath(QStringLiteral("outra.ini"));
  WriteFileBytes(outra, "[Vendors]\r\n04b8=Outra\r\n");
  tabela.SetFileName(outra);
  conferir(tabela, {{QStringLiteral("04b8"), QStringLiteral("0e03"), true, QStringLiteral("Outra"), QString(),
                     htUnknown, 0}});
  const QString faltando = dir.filePath(QStringLiteral("faltando.ini"));
  EXPECT_EQ(MessageOf([&] { tabela.SetFileName(faltando); }),
            QStringLiteral("Arquivo: %1 não encontrado").arg(faltando));
  EXPECT_EQ(tabela.FileName(), outra);
}

TEST_F(VelWinUSBDeviceTest, ATableFileIsReadInTheEncodingItsByteOrderMarkNames) {
  const QString texto = u"[Vendors]\r\n0a5f=Acm\u00E9\r\n[0a5f]\r\n00d3=Modelo \u00E7;2;4\r\n"_qs;
  for (const auto codificacao :
       {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
    SCOPED_TRACE(QStringConverter::nameForEncoding(codificacao));
    WriteFileBytes(dir.filePath(QStringLiteral("VelUSBID.ini")),
                   QStringEncoder(codificacao, QStringConverter::Flag::WriteBom)(texto));
    TVelUSBIDDataBase tabela;
    conferir(tabela, {{QStringLiteral("0a5f"), QStringLiteral("00d3"), true, u"Acm\u00E9"_qs,
                       u"Modelo \u00E7"_qs, htLabelPrinter, 4}});
  }
}

TEST_F(VelWinUSBDeviceTest, LookupsRefuseIdentifiersThatAreNotHexadecimal) {
  TVelUSBIDDataBase tabela;
  QString fabricante;
  QString modelo;
  int protocolo = 0;
  TVelUSBHardwareType tipo = htUnknown;
  EXPECT_EQ(MessageOf([&] { tabela.FindDeviceByID(QStringLiteral("0a5g"), QStringLiteral("00d3"), fabricante,
                                                  modelo, protocolo, tipo); }),
            QStringLiteral("VendorID inválido [0a5g]"));
  EXPECT_EQ(MessageOf([&] { tabela.FindDeviceByID(QStringLiteral("0a5f"), QStringLiteral("00 3"), fabricante,
                                                  modelo, protocolo, tipo); }),
            QStringLiteral("ProductID inválido [00 3]"));

  // A table that is neither a file nor built in cannot be loaded.
  TVelUSBIDDataBase semTabela(dir.filePath(QStringLiteral("nada.ini")), QStringLiteral("Outra"));
  EXPECT_EQ(MessageOf([&] { semTabela.Load(); }), QStringLiteral("Recurso Outra não encontrado"));
}

// ---- Names ----

TEST_F(VelWinUSBDeviceTest, DevicesAreNamedFromTheTableUnlessTheyCarryAName) {
  struct Caso {
    QString vendor;
    QString product;
    QString amigavel;
    QString nome;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("0a5f"), QStringLiteral("00d3"), {}, QStringLiteral("Zebra, GC420t")},
      // A comma in the model leaves the vendor out.
      {QStringLiteral("154f"), QStringLiteral("1000"), {}, QStringLiteral("Elgin, L42")},
      {QStringLiteral("0483"), QStringLiteral("5743"), {}, QStringLiteral("Tanca,TP-550")},
      {QStringLiteral("1753"), QStringLiteral("0b00"), {}, QStringLiteral("Gertec, G250")},
      {QStringLiteral("04b8"), QStringLiteral("ffff"), {}, QStringLiteral("Epson")},
      {QStringLiteral("FFFF"), QStringLiteral("0ABC"), {}, QStringLiteral("ffff, 0abc")},
      {QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("Etiquetas USB (\\\\.\\ttyUSB0)"),
       QStringLiteral("Etiquetas USB (\\\\.\\ttyUSB0)")},
  };
  TVelUSBWinDeviceList lista;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome.toStdString());
    TVelUSBWinDevice* device = lista.New(caso.vendor, caso.product);
    device->SetFrendlyName(caso.amigavel);
    EXPECT_EQ(device->DeviceName(), caso.nome);
    EXPECT_EQ(device->VendorID(), caso.vendor.toLower());
  }

  // The protocol is the table's once the descriptions were looked up.
  TVelUSBWinDevice* custom = lista.New(QStringLiteral("0dd4"), QStringLiteral("018e"));
  EXPECT_EQ(custom->VelProtocol(), 0);
  EXPECT_EQ(custom->DeviceKind(), htPOSPrinter);
  EXPECT_EQ(custom->VelProtocol(), 7);
  custom->Clear();
  EXPECT_EQ(custom->VelProtocol(), 0);
  EXPECT_EQ(custom->DeviceKind(), htUnknown);

  const int antes = lista.Count();
  EXPECT_EQ(MessageOf([&] { lista.New(QStringLiteral("xyz"), QStringLiteral("0001")); }),
            QStringLiteral("VendorID inválido [xyz]"));
  EXPECT_EQ(MessageOf([&] { lista.New(QStringLiteral("0001"), QStringLiteral("-1")); }),
            QStringLiteral("ProductID inválido [-1]"));
  EXPECT_EQ(lista.Count(), antes);
}

TEST(VelWinUSBSerialNamesTest, TheSerialPortOfANameBecomesVCOM) {
  struct Caso {
    QString nome;
    QString porta;
    QString normalizado;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("USB Serial (COM3)"), QStringLiteral("COM3"), QStringLiteral("USB Serial (VCOM)")},
      {QStringLiteral("Porta COM3 (COM3)"), QStringLiteral("COM3"), QStringLiteral("Porta VCOM (VCOM)")},
      {QStringLiteral("Etiquetas (\\\\.\\ttyUSB0)"), QStringLiteral("\\\\.\\ttyUSB0"),
       QStringLiteral("Etiquetas (VCOM)")},
      {QStringLiteral("A (COM12) B (\\\\.\\ttyACM0)"), QStringLiteral("COM12"),
       QStringLiteral("A (VCOM) B (\\\\.\\ttyACM0)")},
      // Matched with case, and only with a closing parenthesis.
      {QStringLiteral("USB Serial (com3)"), QString(), QStringLiteral("USB Serial (com3)")},
      {QStringLiteral("USB Serial (COM3"), QString(), QStringLiteral("USB Serial (COM3")},
      {QStringLiteral("Zebra, GC420t"), QString(), QStringLiteral("Zebra, GC420t")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome.toStdString());
    EXPECT_EQ(SerialPortOfName(caso.nome), caso.porta);
    EXPECT_EQ(NormalizeSerialPortName(caso.nome), caso.normalizado);
  }
}

TEST_F(VelWinUSBDeviceTest, DevicesAreFoundByTheLeadingPartOfTheirName) {
  TVelUSBWinDeviceList lista;
  EXPECT_EQ(lista.FindDeviceByDescription(QString()), -1);
  EXPECT_EQ(lista.FindDeviceByGUID(QStringLiteral("/devices/1")), -1);
  lista.New(QStringLiteral("0a5f"), QStringLiteral("00d3"))->SetGUID(QStringLiteral("/Devices/1"));
  lista.New(QStringLiteral("067b"), QStringLiteral("2303"))->SetFrendlyName(QStringLiteral("USB Serial (COM7)"));
  lista.New(QStringLiteral("154f"), QStringLiteral("1000"))->SetGUID(QStringLiteral("/devices/3"));

  struct Caso {
    QString nome;
    int indice;
  };
  const std::vector<Caso> casos = {
      {QString(), 0},
      {QStringLiteral("zebra"), 0},
      {QStringLiteral("ZEBRA, GC420T"), 0},
      {QStringLiteral("usb serial"), 1},
      {QStringLiteral("USB Serial (COM3)"), 1},
      {QStringLiteral("USB Serial (COM12)"), 1},
      {QStringLiteral("elgin"), 2},
      {QStringLiteral("Zebra, GC420t e mais"), -1},
      {QStringLiteral("Epson"), -1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome.toStdString());
    EXPECT_EQ(lista.FindDeviceByDescription(caso.nome), caso.indice);
  }
  EXPECT_EQ(lista.FindDeviceByGUID(QStringLiteral("/DEVICES/1")), 0);
  EXPECT_EQ(lista.FindDeviceByGUID(QStringLiteral("/devices/3")), 2);
  EXPECT_EQ(lista.FindDeviceByGUID(QStringLiteral("  ")), -1);
}

// ---- Discovery ----

class VelWinUSBDiscoveryTest : public VelWinUSBDeviceTest {
protected:
  void SetUp() override { api.SetDeviceTree(arvore); }

  QStringList nomes() const {
    QStringList result;
    for (const TVelUSBWinDevice* device : *api.DeviceList())
      result << device->DeviceName() + QStringLiteral(" @ ") + device->DeviceInterface();
    return result;
  }

  std::shared_ptr<ArvoreFalsa> arvore = std::make_shared<ArvoreFalsa>();
  TVelUSBWinDeviceAPI api;
};

TEST_F(VelWinUSBDiscoveryTest, PrintersComeFirstThenSerialPortsThenKnownUSBDevices) {
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(QStringLiteral("/dev/usb/lp0"), QStringLiteral("04b8"), QStringLiteral("0e03"), QStringLiteral("/d/1")),
      registro(QStringLiteral("/dev/usb/lp1"), QStringLiteral("0A5F"), QStringLiteral("00D3"), QStringLiteral("/d/2")),
      // A node without a path or without identifiers is no device.
      registro(QString(), QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/9")),
      registro(QStringLiteral("/dev/usb/lp9"), QString(), QStringLiteral("00d3"), QStringLiteral("/d/9")),
  };
  arvore->classes[QStringLiteral("tty")] = {registro(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("067b"),
                                                     QStringLiteral("2303"), QStringLiteral("/d/3"),
                                                     QStringLiteral("Etiquetas USB (\\\\.\\ttyUSB0)"))};
  arvore->classes[QStringLiteral("usb")] = {
      // The printer at /d/2 again, through its USB device: already listed.
      registro(QStringLiteral("/dev/bus/usb/001/002"), QStringLiteral("0a5f"), QStringLiteral("00d3"),
               QStringLiteral("/d/2")),
      registro(QStringLiteral("/dev/bus/usb/001/004"), QStringLiteral("2d84"), QStringLiteral("7589"),
               QStringLiteral("/d/4")),
      // A POS printer, a label printer and an unknown vendor's device.
      registro(QStringLiteral("/dev/bus/usb/001/005"), QStringLiteral("0b1b"), QStringLiteral("0003"),
               QStringLiteral("/d/5")),
      registro(QStringLiteral("/dev/bus/usb/001/006"), QStringLiteral("20d1"), QStringLiteral("0700"),
               QStringLiteral("/d/6")),
      registro(QStringLiteral("/dev/bus/usb/001/007"), QStringLiteral("1d6b"), QStringLiteral("0002"),
               QStringLiteral("/d/7")),
  };

  // Any kind of device is kept while HardwareType is htUnknown.
  EXPECT_EQ(api.FindUSBPrinters(), 6);
  EXPECT_EQ(nomes(), QStringList({QStringLiteral("Epson, TM-T20 @ /dev/usb/lp0"),
                                  QStringLiteral("Zebra, GC420t @ /dev/usb/lp1"),
                                  QStringLiteral("Etiquetas USB (\\\\.\\ttyUSB0) @ /dev/ttyUSB0"),
                                  QStringLiteral("Elgin, L42DT @ /dev/bus/usb/001/004"),
                                  QStringLiteral("Bematech, MP-4200 TH @ /dev/bus/usb/001/005"),
                                  QStringLiteral("Elgin, L42 PRO @ /dev/bus/usb/001/006")}));
  const TVelUSBWinDevice* zebra = api.DeviceList()->Items(1);
  EXPECT_EQ(zebra->VendorID(), QStringLiteral("0a5f"));
  EXPECT_EQ(zebra->ClassGUID(), QStringLiteral("usbmisc"));
  EXPECT_EQ(zebra->GUID(), QStringLiteral("/d/2"));
  EXPECT_EQ(zebra->USBPort(), QStringLiteral("1-1"));
  EXPECT_EQ(zebra->HardwareID(), QStringLiteral("USB\\VID_0A5F&PID_00D3&REV_0100"));
  EXPECT_EQ(api.DeviceList()->Items(2)->ClassGUID(), QStringLiteral("tty"));

  // Label printers only: POS printers found as USB devices are dropped, not
  // those found as printer nodes; two label printers both stay.
  api.SetHardwareType(htLabelPrinter);
  EXPECT_EQ(api.FindUSBPrinters(), 5);
  EXPECT_EQ(nomes(), QStringList({QStringLiteral("Epson, TM-T20 @ /dev/usb/lp0"),
                                  QStringLiteral("Zebra, GC420t @ /dev/usb/lp1"),
                                  QStringLiteral("Etiquetas USB (\\\\.\\ttyUSB0) @ /dev/ttyUSB0"),
                                  QStringLiteral("Elgin, L42DT @ /dev/bus/usb/001/004"),
                                  QStringLiteral("Elgin, L42 PRO @ /dev/bus/usb/001/006")}));

  // A given list is filled instead of the own one.
  TVelUSBWinDeviceList outra;
  EXPECT_EQ(api.FindUSBDevicesByGUID(QStringLiteral("tty"), &outra), 1);
  EXPECT_EQ(outra.Count(), 1);
  EXPECT_EQ(api.DeviceList()->Count(), 5);
}

TEST_F(VelWinUSBDiscoveryTest, AnIdentifierThatIsNotHexadecimalEndsDiscovery) {
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(QStringLiteral("/dev/usb/lp0"), QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/1")),
      registro(QStringLiteral("/dev/usb/lp1"), QStringLiteral("zz12"), QStringLiteral("00d3"), QStringLiteral("/d/2"))};
  EXPECT_EQ(MessageOf([&] { api.FindUSBPrinters(); }), QStringLiteral("VendorID inválido [zz12]"));
  EXPECT_EQ(api.DeviceList()->Count(), 1);
}

// ---- Opening, writing and reading ----

// A FIFO standing in for a printer node, with the test's own end to read
// what was written or to write what the printer answers.
class NoFalso {
public:
  explicit NoFalso(const QString& ACaminho) : caminho(ACaminho) {
    EXPECT_EQ(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
    ponta = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(ponta, 0);
  }
  ~NoFalso() { ::close(ponta); }

  // Reads ATotal bytes in pieces of at most 4 KiB (giving up after ten
  // seconds), so that the writer must wait and loop.
  QByteArray lerDevagar(qsizetype ATotal) const {
    QByteArray result;
    char dados[4096];
    const QDeadlineTimer prazo(10000);
    while (result.size() < ATotal && !prazo.hasExpired()) {
      const ssize_t lidos = ::read(ponta, dados, std::min<qsizetype>(sizeof dados, ATotal - result.size()));
      if (lidos > 0)
        result.append(dados, lidos);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
  }

  void escrever(const QByteArray& ADados) const {
    EXPECT_EQ(::write(ponta, ADados.constData(), static_cast<size_t>(ADados.size())), ADados.size());
  }

  QString caminho;
  int ponta = -1;
};

TEST_F(VelWinUSBDiscoveryTest, ConnectChoosesTheDeviceByPortText) {
  const QString lp0 = dir.filePath(QStringLiteral("lp0"));
  const QString lp1 = dir.filePath(QStringLiteral("lp1"));
  WriteFileBytes(lp0, "");
  WriteFileBytes(lp1, "");

  // No device at all.
  EXPECT_EQ(MessageOf([&] { api.Connect(QStringLiteral("USB")); }),
            QStringLiteral("Nenhum dispositivo USB encontrado"));
  EXPECT_EQ(arvore->consultas, 3);

  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(lp0, QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/1")),
      registro(lp1, QStringLiteral("154f"), QStringLiteral("1000"), QStringLiteral("/d/2"))};
  struct Caso {
    QString porta;
    QString aberto;
    int indice;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("USB"), lp0, 0},
      {QStringLiteral(" usb "), lp0, 0},
      {QStringLiteral("usb:elgin"), lp1, 1},
      {QStringLiteral("USB:Zebra, GC"), lp0, 0},
      {QStringLiteral("USB:") + lp1, lp1, -1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    api.Connect(caso.porta);
    EXPECT_TRUE(api.Active());
    EXPECT_EQ(api.DeviceIndex(), caso.indice);
    EXPECT_EQ(api.InterfaceName(), caso.porta);
    // The node opened is the one written to.
    EXPECT_EQ(api.SendData(caso.porta.toUtf8()), caso.porta.toUtf8().size());
    api.Close();
    EXPECT_FALSE(api.Active());
    EXPECT_TRUE(api.InterfaceName().isEmpty());
    EXPECT_EQ(ReadFileBytes(caso.aberto).left(caso.porta.toUtf8().size()), caso.porta.toUtf8());
  }
  // Discovery ran once: the list is kept.
  EXPECT_EQ(arvore->consultas, 6);

  const QString faltando = dir.filePath(QStringLiteral("lp7"));
  EXPECT_EQ(MessageOf([&] { api.Connect(QStringLiteral("USB:nada")); }),
            QStringLiteral("Erro, dispositivo [USB:nada] não encontrado"));
  EXPECT_EQ(MessageOf([&] { api.Connect(QStringLiteral("USB:") + faltando); }),
            QStringLiteral("Erro 00000002 ao abrir o Porta USB USB:%1").arg(faltando));
  EXPECT_FALSE(QFile::exists(faltando));
  EXPECT_FALSE(api.Active());

  EXPECT_EQ(MessageOf([&] { api.SetDeviceIndex(2); }), QStringLiteral("Dispositivo USB num: 2 não existe"));
  api.Connect(QStringLiteral("USB:elgin"));
  api.SetDeviceIndex(0);
  EXPECT_FALSE(api.Active());
}

TEST_F(VelWinUSBDiscoveryTest, WritesLoopUntilEveryByteIsSent) {
  EXPECT_EQ(MessageOf([&] { api.SendData("x"); }), QStringLiteral("Dispositivo USB não está aberto"));

  const NoFalso no(dir.filePath(QStringLiteral("lp0")));
  api.Connect(QStringLiteral("USB:") + no.caminho);
  // Far more than a pipe holds: the device takes it in many partial writes.
  QByteArray dados;
  for (int i = 0; i < 1 << 20; ++i)
    dados.append(static_cast<char>(i * 7 + i / 251));
  QByteArray lidos;
  std::thread leitor([&] { lidos = no.lerDevagar(dados.size()); });
  const int escritos = api.SendData(dados, 5000);
  leitor.join();
  EXPECT_EQ(escritos, dados.size());
  EXPECT_TRUE(lidos == dados);
}

TEST_F(VelWinUSBDiscoveryTest, AWriteTheDeviceDoesNotTakeInTimeRaises) {
  const NoFalso no(dir.filePath(QStringLiteral("lp0")));
  api.Connect(QStringLiteral("USB:") + no.caminho);
  api.SetTimeOut(100);
  // Nobody reads: the FIFO fills up and the rest waits in vain.
  const QByteArray dados(300000, 'A');
  EXPECT_EQ(MessageOf([&] { api.SendData(dados); }), QStringLiteral("Erro TimeOut, ao enviar 300000 bytes para USB"));
}

TEST_F(VelWinUSBDiscoveryTest, ReadsTakePacketsCountsAndTerminatedAnswers) {
  EXPECT_EQ(MessageOf([&] { api.ReceivePacket(); }), QStringLiteral("Dispositivo USB não está aberto"));
  EXPECT_TRUE(api.ReceiveNumBytes(0).isEmpty());
  EXPECT_TRUE(api.ReceiveTerminated(QByteArray()).isEmpty());

  const NoFalso no(dir.filePath(QStringLiteral("lp0")));
  api.Connect(QStringLiteral("USB:") + no.caminho);
  no.escrever("OK\r\nABCDE");
  EXPECT_EQ(api.ReceiveTerminated("\r\n", 500), QByteArray("OK"));
  EXPECT_EQ(api.ReceiveNumBytes(2, 500), QByteArray("AB"));
  // A terminator that does not come: nothing, and what came is kept.
  EXPECT_EQ(api.ReceiveTerminated("#", 50), QByteArray());
  EXPECT_EQ(api.ReceiveNumBytes(10, 50), QByteArray("CDE"));
  EXPECT_EQ(api.ReceivePacket(50), QByteArray());
  no.escrever("\x06");
  EXPECT_EQ(api.ReceivePacket(500), QByteArray("\x06"));
}

// Collects the access object's log lines; a line can set off what the
// device does next (it runs while the read waits).
class LinhasDoLog {
public:
  explicit LinhasDoLog(TVelUSBWinDeviceAPI& AApi) {
    AApi.SetOnLog([this](const QString& ALinha, bool& Tratado) {
      linhas << ALinha;
      Tratado = true;
      if (ALinha == gatilho && acao) {
        acao();
        acao = nullptr;
      }
    });
  }

  // The lines logged since the last call, one per line of the text.
  std::string tomar() {
    QStringList result;
    result.swap(linhas);
    return texto(result);
  }
  static std::string texto(const QStringList& ALinhas) { return ALinhas.join(u'\n').toStdString(); }

  QStringList linhas;
  QString gatilho;
  std::function<void()> acao;
};

TEST_F(VelWinUSBDiscoveryTest, EveryReadLogsTheErrorOfAskingForItThenWhatItBrought) {
  const NoFalso no(dir.filePath(QStringLiteral("lp0")));
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(no.caminho, QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/1"))};
  api.Connect(QStringLiteral("USB"));
  LinhasDoLog log(api);

  struct Caso {
    const char* nome;
    // What waits at the node before the read, and what comes once the read
    // waits for it.
    QByteArray antes;
    QByteArray depois;
    std::function<QByteArray()> ler;
    QByteArray lido;
    QStringList linhas;
  };
  const std::vector<Caso> casos = {
      {"nothing comes", "", "", [&] { return api.ReceivePacket(50); }, "",
       {QStringLiteral("ReceivePacket: TimeOut: 50"), QStringLiteral("  ReadFile: Err: 11"),
        QStringLiteral("  ReadFile: TimeOut")}},
      {"an answer waits", "OK\r", "", [&] { return api.ReceivePacket(500); }, "OK\r",
       {QStringLiteral("ReceivePacket: TimeOut: 500"), QStringLiteral("  ReadFile: Err: 0"),
        QStringLiteral("  Err: 0, BytesReaded: 3"), QStringLiteral("  Buffer Lido: OK[CR]")}},
      {"an answer comes while the read waits", "", "\x06", [&] { return api.ReceivePacket(5000); }, "\x06",
       {QStringLiteral("ReceivePacket: TimeOut: 5000"), QStringLiteral("  ReadFile: Err: 11"),
        QStringLiteral("  Err: 0, BytesReaded: 1"), QStringLiteral("  Buffer Lido: [ACK]")}},
      // A counted read logs each of its reads.
      {"two reads of a count", "AB", "CD", [&] { return api.ReceiveNumBytes(4, 5000); }, "ABCD",
       {QStringLiteral("ReceiveNumBytes: BytesToRead: 4, TimeOut: 5000"), QStringLiteral("  ReadFile: Err: 0"),
        QStringLiteral("  Err: 0, BytesReaded: 2"), QStringLiteral("  Buffer Lido: AB"),
        QStringLiteral("  ReadFile: Err: 11"), QStringLiteral("  Err: 0, BytesReaded: 2"),
        QStringLiteral("  Buffer Lido: CD")}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (!caso.antes.isEmpty())
      no.escrever(caso.antes);
    log.gatilho = QStringLiteral("  ReadFile: Err: 11");
    log.acao = caso.depois.isEmpty() ? std::function<void()>() : [&] { no.escrever(caso.depois); };
    EXPECT_EQ(caso.ler(), caso.lido);
    EXPECT_EQ(log.tomar(), LinhasDoLog::texto(caso.linhas));
  }
}

// ---- Printers that no kernel driver holds ----

// A label printer that only the USB device tree shows (no printer node),
// at bus 1, address 4 of the fake bus.
class VelWinUSBPrinterInterfaceTest : public VelWinUSBDiscoveryTest {
protected:
  void SetUp() override {
    VelWinUSBDiscoveryTest::SetUp();
    api.SetPrinterBus(barramento);
    arvore->classes[QStringLiteral("usb")] = {registro(QStringLiteral("/dev/bus/usb/001/004"), QStringLiteral("2d84"),
                                                       QStringLiteral("7589"), QStringLiteral("/d/4"))};
    api.SetTimeOut(1500);
  }

  std::shared_ptr<BarramentoFalso> barramento = std::make_shared<BarramentoFalso>();
  ImpressoraFalsa& impressora = barramento->ligar(1, 4);
};

TEST_F(VelWinUSBPrinterInterfaceTest, TheInterfaceIsHeldFromConnectToClose) {
  for (const QString& porta : {QStringLiteral("USB"), QStringLiteral("USB:Elgin"),
                               QStringLiteral("USB:/dev/bus/usb/001/004")}) {
    SCOPED_TRACE(porta.toStdString());
    api.Connect(porta);
    EXPECT_TRUE(api.Active());
    EXPECT_EQ(api.USBHandle(), -1);
    EXPECT_TRUE(impressora.reivindicada);
    api.Close();
    EXPECT_FALSE(api.Active());
    EXPECT_FALSE(impressora.reivindicada);
  }
  EXPECT_EQ(impressora.aberturas, 3);
  EXPECT_EQ(impressora.fechamentos, 3);

  // Selecting another device lets the interface go as well.
  api.Connect(QStringLiteral("USB"));
  api.SetDeviceIndex(-1);
  EXPECT_FALSE(impressora.reivindicada);
  {
    // So does the end of the access object.
    TVelUSBWinDeviceAPI outra;
    outra.SetDeviceTree(arvore);
    outra.SetPrinterBus(barramento);
    outra.Connect(QStringLiteral("USB"));
    EXPECT_TRUE(impressora.reivindicada);
  }
  EXPECT_FALSE(impressora.reivindicada);
}

TEST_F(VelWinUSBPrinterInterfaceTest, OpeningFailuresNameTheSystemsError) {
  struct Caso {
    const char* nome;
    QString porta;
    int erro;
    QString mensagem;
  };
  const std::vector<Caso> casos = {
      {"another program holds it", QStringLiteral("USB"), EBUSY,
       QStringLiteral("Erro 00000010 ao abrir o Porta USB USB")},
      {"no permission", QStringLiteral("USB"), EACCES, QStringLiteral("Erro 0000000D ao abrir o Porta USB USB")},
      {"no printer interface", QStringLiteral("USB"), ENOENT,
       QStringLiteral("Erro 00000002 ao abrir o Porta USB USB")},
      {"no device there", QStringLiteral("USB:/dev/bus/usb/001/009"), 0,
       QStringLiteral("Erro 00000013 ao abrir o Porta USB USB:/dev/bus/usb/001/009")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    impressora.erroAbrir = caso.erro;
    EXPECT_EQ(MessageOf([&] { api.Connect(caso.porta); }), caso.mensagem);
    EXPECT_FALSE(api.Active());
    EXPECT_FALSE(impressora.reivindicada);
  }
}

TEST_F(VelWinUSBPrinterInterfaceTest, SendsGoOutOnBulkOutWithTheDevicesTimeOut) {
  // More than one transfer carries.
  QByteArray dados;
  for (int i = 0; i < 3 << 20; ++i)
    dados.append(static_cast<char>(i * 7 + i / 251));

  struct Caso {
    const char* nome;
    qsizetype porTransferencia;
    qsizetype aceita;
    qsizetype someApos;
    QString mensagem;
    qsizetype recebidos;
  };
  const std::vector<Caso> casos = {
      {"the printer takes it all", -1, -1, -1, QString(), dados.size()},
      // Each transfer times out part-way, but the printer keeps taking data.
      {"the printer takes it slowly", 700000, -1, -1, QString(), dados.size()},
      {"the printer stops taking data", -1, 1500000, -1,
       QStringLiteral("Erro TimeOut, ao enviar %1 bytes para USB").arg(dados.size()), 1500000},
      {"the printer is unplugged", -1, -1, 1500000,
       QStringLiteral("Erro 00000013, ao enviar %1 bytes para USB").arg(dados.size()), 1500000},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    impressora = ImpressoraFalsa();
    impressora.porTransferencia = caso.porTransferencia;
    impressora.aceita = caso.aceita;
    impressora.someApos = caso.someApos;
    api.Connect(QStringLiteral("USB"));
    const auto inicio = std::chrono::steady_clock::now();
    if (caso.mensagem.isEmpty())
      EXPECT_EQ(api.SendData(dados), dados.size());
    else
      EXPECT_EQ(MessageOf([&] { api.SendData(dados); }), caso.mensagem);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_TRUE(impressora.recebidos == dados.left(caso.recebidos));
    // Every transfer waited a turn at most (so that a stop is seen), never
    // without limit; a printer that takes nothing fails the job after the
    // device's time-out, not before.
    EXPECT_GE(impressora.prazos.size(), 3u);
    for (const int prazo : impressora.prazos)
      EXPECT_TRUE(prazo >= 0 && prazo <= VelVoltaDaEsperaDePorta.count()) << prazo;
    if (caso.mensagem.contains(QStringLiteral("TimeOut")))
      EXPECT_GE(duracao, std::chrono::milliseconds(1500));
    else
      EXPECT_LT(duracao, std::chrono::milliseconds(1500));
    // The interface is held until the job closes, and closing a printer
    // that has gone is no error.
    EXPECT_TRUE(impressora.reivindicada || impressora.sumiu);
    api.Close();
    EXPECT_FALSE(api.Active());
    EXPECT_EQ(impressora.fechamentos, 1);
  }
}

TEST_F(VelWinUSBPrinterInterfaceTest, ReadsComeFromBulkIn) {
  api.Connect(QStringLiteral("USB"));
  LinhasDoLog log(api);
  impressora.respostas = {"OK\r\nAB", "CD"};
  EXPECT_EQ(api.ReceiveTerminated("\r\n", 800), QByteArray("OK"));
  EXPECT_EQ(api.ReceiveNumBytes(4, 800), QByteArray("ABCD"));
  EXPECT_EQ(log.tomar(), LinhasDoLog::texto({QStringLiteral("ReceiveTerminated: Terminator: [CR][LF], TimeOut: 800"),
                                             QStringLiteral("  ReadFile: Err: 0"),
                                             QStringLiteral("  Err: 0, BytesReaded: 6"),
                                             QStringLiteral("  Buffer Lido: OK[CR][LF]AB"),
                                             QStringLiteral("ReceiveNumBytes: BytesToRead: 4, TimeOut: 800"),
                                             QStringLiteral("  ReadFile: Err: 0"),
                                             QStringLiteral("  Err: 0, BytesReaded: 2"),
                                             QStringLiteral("  Buffer Lido: CD")}));
  // A read waits what is left of the time, at most the time-out given.
  for (const int prazo : impressora.prazos) {
    EXPECT_GT(prazo, 0);
    EXPECT_LE(prazo, 800);
  }

  // Reads that bring nothing.
  struct Caso {
    const char* nome;
    bool semEntrada;
    bool sumiu;
    QStringList linhas;
  };
  const std::vector<Caso> casos = {
      {"the printer says nothing", false, false,
       {QStringLiteral("  ReadFile: Err: 110"), QStringLiteral("  ReadFile: TimeOut")}},
      {"the interface sends nothing back", true, false,
       {QStringLiteral("  ReadFile: Err: 95"), QStringLiteral("  Err: 95, BytesReaded: 0")}},
      {"the printer has gone", false, true,
       {QStringLiteral("  ReadFile: Err: 19"), QStringLiteral("  Err: 19, BytesReaded: 0")}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    impressora.semEntrada = caso.semEntrada;
    impressora.sumiu = caso.sumiu;
    EXPECT_EQ(api.ReceivePacket(), QByteArray());
    EXPECT_EQ(log.tomar(), LinhasDoLog::texto(QStringList{QStringLiteral("ReceivePacket: TimeOut: 1500")} + caso.linhas));
  }
}

// ---- The program's stop ----

// A stop that begins while a wait of the port runs ends the wait by the
// stop's deadline, bytes moving or not, well before its own limit (5 s
// here): writes to a node nobody reads, a transfer the printer does not
// take, a printer that takes a byte now and then, and reads of an answer
// that never comes; a write fails as on a time-out. (A stop is the
// process's: this case runs in its own process.)
TEST_F(VelWinUSBDiscoveryTest, AStopThatBeginsWhileThePortWaitsEndsTheWaitByItsDeadline) {
  const NoFalso no(dir.filePath(QStringLiteral("lp0")));
  const NoFalso mudo(dir.filePath(QStringLiteral("lp1")));
  auto barramento = std::make_shared<BarramentoFalso>();
  arvore->classes[QStringLiteral("usb")] = {
      registro(QStringLiteral("/dev/bus/usb/001/004"), QStringLiteral("2d84"), QStringLiteral("7589"),
               QStringLiteral("/d/4")),
      registro(QStringLiteral("/dev/bus/usb/001/005"), QStringLiteral("2d84"), QStringLiteral("7589"),
               QStringLiteral("/d/5")),
      registro(QStringLiteral("/dev/bus/usb/001/006"), QStringLiteral("2d84"), QStringLiteral("7589"),
               QStringLiteral("/d/6"))};
  barramento->ligar(1, 4).aceita = 0;
  barramento->ligar(1, 6);
  ImpressoraFalsa& gotejando = barramento->ligar(1, 5);
  gotejando.porTransferencia = 1;
  gotejando.ritmo = std::chrono::milliseconds(5);
  // Far more than the node holds; a byte every 5 ms would take 5 s.
  const QByteArray dados(300000, 'A');
  const QByteArray gotas(1000, 'B');
  const auto tempo = [](const QByteArray& ADados) {
    return QStringLiteral("Erro TimeOut, ao enviar %1 bytes para USB").arg(ADados.size());
  };
  struct Caso {
    const char* nome;
    QString porta;
    std::function<QString(TVelUSBWinDeviceAPI&)> espera;
    QString resultado;
  };
  const auto enviar = [](const QByteArray& ADados) {
    return [&ADados](TVelUSBWinDeviceAPI& AApi) { return MessageOf([&] { AApi.SendData(ADados); }); };
  };
  const auto ler = [](TVelUSBWinDeviceAPI& AApi) { return QString::fromLatin1(AApi.ReceivePacket()); };
  const Caso casos[] = {
      {"a node nobody reads", QStringLiteral("USB:") + no.caminho, enviar(dados), tempo(dados)},
      {"a read of the node", QStringLiteral("USB:") + mudo.caminho, ler, QString()},
      {"a transfer the printer does not take", QStringLiteral("USB:/dev/bus/usb/001/004"), enviar(dados),
       tempo(dados)},
      {"a printer that takes a byte now and then", QStringLiteral("USB:/dev/bus/usb/001/005"), enviar(gotas),
       tempo(gotas)},
      {"a read of bulk IN", QStringLiteral("USB:/dev/bus/usb/001/006"), ler, QString()},
  };
  constexpr int kCasos = std::size(casos);
  std::vector<std::unique_ptr<TVelUSBWinDeviceAPI>> apis;
  for (const Caso& caso : casos) {
    apis.push_back(std::make_unique<TVelUSBWinDeviceAPI>());
    apis.back()->SetDeviceTree(arvore);
    apis.back()->SetPrinterBus(barramento);
    apis.back()->SetTimeOut(5000);
    apis.back()->Connect(caso.porta);
  }
  std::vector<QString> resultados(kCasos);
  std::vector<std::function<void()>> esperas;
  for (int i = 0; i < kCasos; ++i)
    esperas.push_back([&, i] { resultados[i] = casos[i].espera(*apis[i]); });
  const auto duracoes = DuracoesAposParada(esperas);
  for (int i = 0; i < kCasos; ++i) {
    SCOPED_TRACE(casos[i].nome);
    EXPECT_EQ(resultados[i], casos[i].resultado);
    EsperaTerminouPelaParada(duracoes[i]);
  }
  // The printer that took a byte now and then got no byte twice.
  EXPECT_TRUE(gotejando.recebidos == gotas.left(gotejando.recebidos.size()));
  EXPECT_GT(gotejando.recebidos.size(), 0);
}

TEST_F(VelWinUSBDiscoveryTest, LogLinesGoToTheHandlerOrTheFile) {
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); });
  api.SetLogFile(dir.filePath(QStringLiteral("usb.log")));
  api.DoLog("A\x02", true);
  api.DoLog("sem hora", false, false);
  QStringList tomadas;
  api.SetOnLog([&](const QString& ALinha, bool& Tratado) {
    tomadas << ALinha;
    Tratado = ALinha.startsWith(u'T');
  });
  api.DoLog("Tomada");
  api.DoLog("Deixada");
  SetClock({});
  EXPECT_EQ(ReadFileBytes(api.LogFile()),
            "-- 05/03 14:07:09:045 - A[STX]\r\nsem hora\r\n-- 05/03 14:07:09:045 - Deixada\r\n");
  EXPECT_EQ(tomadas, QStringList({QStringLiteral("Tomada"), QStringLiteral("Deixada")}));
}

// ---- The system's device tree ----

// A device tree as umockdev describes it: a label printer (with the node of
// another usbmisc driver), a USB serial adapter, the root hub, and a serial
// port of the board.
const char kArvoreFalsa[] = R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/usbmisc/lp0
N: usb/lp0
E: DEVNAME=/dev/usb/lp0
E: SUBSYSTEM=usbmisc

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0
E: DEVTYPE=usb_interface
E: SUBSYSTEM=usb

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1
N: bus/usb/001/002
E: DEVNAME=/dev/bus/usb/001/002
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
A: idVendor=0a5f
A: idProduct=00d3
A: bcdDevice=0100
A: product=ZTC GC420t

P: /devices/pci0000:00/0000:00:14.0/usb1
N: bus/usb/001/001
E: DEVNAME=/dev/bus/usb/001/001
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
A: idVendor=1d6b
A: idProduct=0002
A: bcdDevice=0601

P: /devices/pci0000:00/0000:00:14.0
E: SUBSYSTEM=pci

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/usbmisc/hiddev0
N: usb/hiddev0
E: DEVNAME=/dev/usb/hiddev0
E: SUBSYSTEM=usbmisc

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: DEVNAME=/dev/ttyUSB0
E: SUBSYSTEM=tty

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0
E: SUBSYSTEM=usb-serial

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0
E: DEVTYPE=usb_interface
E: SUBSYSTEM=usb

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
N: bus/usb/001/003
E: DEVNAME=/dev/bus/usb/001/003
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
A: idVendor=067b
A: idProduct=2303
A: bcdDevice=0300
A: product=USB-Serial Controller (COM1)

P: /devices/platform/serial8250/tty/ttyS0
N: ttyS0
E: DEVNAME=/dev/ttyS0
E: SUBSYSTEM=tty

P: /devices/platform/serial8250
E: SUBSYSTEM=platform
)";

QStringList descrever(const std::vector<TVelUSBDeviceRecord>& ARegistros) {
  QStringList result;
  for (const TVelUSBDeviceRecord& r : ARegistros)
    result << QStringList({r.DeviceInterface, r.VendorID, r.ProductID, r.GUID, r.Location, r.HardwareID,
                           r.FrendlyName})
                  .join(u'|');
  return result;
}

// Whether this run is the one under umockdev. When it is not, the test
// starts itself there, with only its own tests (AFiltro), the device tree
// ADispositivos (umockdev's format) and, for each node of AIoctls, the usbfs
// dialogue umockdev answers on it (node path, script text); the test then
// passes when that run passes.
bool sobUmockdev(const char* AFiltro, const QByteArray& ADispositivos,
                 const std::map<QString, QByteArray>& AIoctls = {}) {
  if (!qEnvironmentVariableIsEmpty("UMOCKDEV_DIR"))
    return true;
  QTemporaryDir dir;
  const QString arvore = dir.filePath(QStringLiteral("arvore.umockdev"));
  WriteFileBytes(arvore, ADispositivos);
  QStringList argumentos = {QStringLiteral("-d"), arvore};
  for (const auto& [no, roteiro] : AIoctls) {
    const QString arquivo = dir.filePath(QStringLiteral("%1.ioctl").arg(argumentos.size()));
    WriteFileBytes(arquivo, roteiro);
    argumentos << QStringLiteral("-i") << no + u'=' + arquivo;
  }
  argumentos << QStringLiteral("--") << QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))
             << QStringLiteral("--gtest_filter=") + QString::fromUtf8(AFiltro);
  QProcess filho;
  QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
  // The faked tree comes through a preloaded library, ahead of the
  // sanitizer's run time in sanitizer builds.
  ambiente.insert(QStringLiteral("ASAN_OPTIONS"),
                  ambiente.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
  filho.setProcessEnvironment(ambiente);
  filho.setProcessChannelMode(QProcess::MergedChannels);
  filho.start(QStringLiteral("umockdev-run"), argumentos);
  EXPECT_TRUE(filho.waitForFinished(60000)) << "umockdev-run (Debian package umockdev) did not run";
  const QByteArray saida = filho.readAll();
  EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
  EXPECT_TRUE(saida.contains("[  PASSED  ] 1 test.")) << saida.toStdString();
  return false;
}

// Runs under umockdev, which fakes sysfs and /dev for the programs it
// starts, with the tree above.
TEST(VelUdevDeviceTreeTest, TheSystemTreeGivesUSBNodesWithTheIdentifiersOfTheirDevice) {
  if (!sobUmockdev("VelUdevDeviceTreeTest.*", kArvoreFalsa))
    return;

  const auto arvore = VelUdevDeviceTree();
  const QString usb1 = QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1");
  EXPECT_EQ(descrever(arvore->Devices(QStringLiteral("usbmisc"))),
            QStringList({QStringLiteral("/dev/usb/lp0|0a5f|00d3|%1/1-1|1-1|USB\\VID_0A5F&PID_00D3&REV_0100|").arg(usb1)}));
  EXPECT_EQ(descrever(arvore->Devices(QStringLiteral("tty"))),
            QStringList({QStringLiteral("/dev/ttyUSB0|067b|2303|%1/1-2|1-2|USB\\VID_067B&PID_2303&REV_0300|"
                                        "USB-Serial Controller [COM1] (\\\\.\\ttyUSB0)")
                             .arg(usb1)}));
  // The device's own product text cannot name the port its jobs go to.
  EXPECT_EQ(SerialPortOfName(arvore->Devices(QStringLiteral("tty")).front().FrendlyName),
            QStringLiteral("\\\\.\\ttyUSB0"));
  EXPECT_EQ(descrever(arvore->Devices(QStringLiteral("usb"))),
            QStringList({QStringLiteral("/dev/bus/usb/001/001|1d6b|0002|%1|usb1|USB\\VID_1D6B&PID_0002&REV_0601|")
                             .arg(usb1),
                         QStringLiteral("/dev/bus/usb/001/002|0a5f|00d3|%1/1-1|1-1|USB\\VID_0A5F&PID_00D3&REV_0100|")
                             .arg(usb1),
                         QStringLiteral("/dev/bus/usb/001/003|067b|2303|%1/1-2|1-2|USB\\VID_067B&PID_2303&REV_0300|")
                             .arg(usb1)}));

  // Discovery keeps each physical device once.
  QTemporaryDir dir;
  const PastaDoPrograma pasta(dir.path());
  TVelUSBWinDeviceAPI api;
  EXPECT_EQ(api.FindUSBPrinters(), 2);
  QStringList portas;
  for (const TVelUSBWinDevice* device : *api.DeviceList())
    portas << device->DeviceName();
  EXPECT_EQ(portas, QStringList({QStringLiteral("Zebra, GC420t"),
                                 QStringLiteral("USB-Serial Controller [COM1] (\\\\.\\ttyUSB0)")}));
}

// A USB device at bus 1, address AEndereco, as umockdev shows it to libusb
// and udev: its identifiers and its descriptors (device, configuration,
// interfaces with their endpoints) in hexadecimal.
QByteArray dispositivoUSB(int AEndereco, const char* AVendor, const char* AProduct, const char* ADescritores) {
  return QStringLiteral("P: /devices/pci0000:00/0000:00:14.0/usb1/1-%1\n"
                        "N: bus/usb/001/%2\n"
                        "E: DEVNAME=/dev/bus/usb/001/%2\n"
                        "E: DEVTYPE=usb_device\n"
                        "E: SUBSYSTEM=usb\n"
                        "A: busnum=1\n"
                        "A: devnum=%1\n"
                        "A: idVendor=%3\n"
                        "A: idProduct=%4\n"
                        "A: bcdDevice=0100\n"
                        "A: bConfigurationValue=1\n"
                        "A: speed=480\n"
                        "H: descriptors=%5\n\n")
      .arg(QString::number(AEndereco), QStringLiteral("%1").arg(AEndereco, 3, 10, QLatin1Char('0')),
           QString::fromLatin1(AVendor), QString::fromLatin1(AProduct), QString::fromLatin1(ADescritores))
      .toUtf8();
}

// Three label printers that no kernel driver holds:
//   001/004 Elgin L42DT: a vendor interface (bulk OUT 0x05), then the
//           bidirectional printer interface 1 (bulk OUT 0x03, bulk IN 0x84);
//   001/005 Zebra GC420t: a vendor interface only;
//   001/006 Elgin L42 PRO: a printer interface that only takes data (bulk
//           OUT 0x01).
const QByteArray kImpressorasSemDriver = dispositivoUSB(4, "2d84", "7589",
                                                        "1201000200000040842D8975000101020301"
                                                        "09023000020100C032"
                                                        "0904000001FF000000"
                                                        "07050502400000"
                                                        "090401000207010200"
                                                        "07050302400000"
                                                        "07058402400000") +
                                         dispositivoUSB(5, "0a5f", "00d3",
                                                        "12010002000000405F0AD300000101020301"
                                                        "09021900010100C032"
                                                        "0904000001FF000000"
                                                        "07050102400000") +
                                         dispositivoUSB(6, "20d1", "0700",
                                                        "1201000200000040D1200007000101020301"
                                                        "09021900010100C032"
                                                        "090400000107010100"
                                                        "07050102400000");

// What the printer at 001/004 takes and answers: bulk URBs (type 3) on
// endpoint 3 and 0x84 (132), with their data in hexadecimal. umockdev
// refuses a transfer whose endpoint or data differ.
const char kDialogoL42DT[] = R"(@DEV /dev/bus/usb/001/004 (usbdevfs)
USBDEVFS_REAPURBNDELAY 0 3 3 0 0 6 6 0 5E58415E585A
USBDEVFS_REAPURBNDELAY 0 3 132 0 0 1024 2 0 4F4B
)";

// The system's own way to such a printer: discovery through udev, libusb for
// the job. umockdev's usbfs cannot time out or unplug a device; the fake bus
// above covers those.
TEST(VelLibusbPrinterBusTest, APrinterNoDriverHoldsIsFoundOpenedWrittenAndRead) {
  if (!sobUmockdev("VelLibusbPrinterBusTest.*", kImpressorasSemDriver,
                   {{QStringLiteral("/dev/bus/usb/001/004"), kDialogoL42DT}}))
    return;

  QTemporaryDir dir;
  const PastaDoPrograma pasta(dir.path());
  TVelUSBWinDeviceAPI api;
  api.SetHardwareType(htLabelPrinter);
  EXPECT_EQ(api.FindUSBPrinters(), 3);

  api.Connect(QStringLiteral("USB:Elgin, L42DT"));
  EXPECT_TRUE(api.Active());
  EXPECT_EQ(api.SendData("^XA^XZ", 500), 6);
  EXPECT_EQ(api.ReceivePacket(500), QByteArray("OK"));
  api.Close();
  EXPECT_FALSE(api.Active());

  // A printer interface that sends nothing back: reads bring nothing.
  api.Connect(QStringLiteral("USB:Elgin, L42 PRO"));
  EXPECT_EQ(api.ReceivePacket(100), QByteArray());
  api.Close();

  EXPECT_EQ(MessageOf([&] { api.Connect(QStringLiteral("USB:Zebra")); }),
            QStringLiteral("Erro 00000002 ao abrir o Porta USB USB:Zebra"));
  EXPECT_EQ(MessageOf([&] { api.Connect(QStringLiteral("USB:/dev/bus/usb/001/009")); }),
            QStringLiteral("Erro 00000013 ao abrir o Porta USB USB:/dev/bus/usb/001/009"));
  EXPECT_FALSE(api.Active());
}

} // namespace
