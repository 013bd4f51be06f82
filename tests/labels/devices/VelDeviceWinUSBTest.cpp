// The USB driver: opening USB ports of the device component, sending in
// chunks to a file that stands in for a printer node, reading, listing the
// ports, and telling which equipment is behind a USB or serial port, on a
// device tree the test makes up.
#include "VelBase.h"
#include "VelBlockStream.h"
#include "VelDevice.h"
#include "VelDeviceWinUSB.h"
#include "VelUtilDateTime.h"
#include "support/VelFakeUsbTree.h"
#include "support/VelStopDuringWait.h"
#include "support/VelTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

using enum TVelUSBHardwareType;
using enum TVelDeviceType;

class VelDeviceWinUSBTest : public ::testing::Test {
protected:
  void SetUp() override {
    qputenv("VELORIM_PRINTER_HOME", dir.path().toUtf8());
    device.SetArqLOG(dir.filePath(QStringLiteral("device.log")));
    device.WinUSB()->SetDeviceTree(arvore);
    lp0 = dir.filePath(QStringLiteral("lp0"));
    lp1 = dir.filePath(QStringLiteral("lp1"));
    WriteFileBytes(lp0, "");
    WriteFileBytes(lp1, "");
  }
  void TearDown() override { qunsetenv("VELORIM_PRINTER_HOME"); }

  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }

  QTemporaryDir dir;
  std::shared_ptr<ArvoreFalsa> arvore = std::make_shared<ArvoreFalsa>();
  TVelDevice device;
  QString lp0;
  QString lp1;
};

TEST_F(VelDeviceWinUSBTest, AUSBPortOpensSendsInChunksAndCloses) {
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(lp0, QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/1")),
      registro(lp1, QStringLiteral("2d84"), QStringLiteral("7589"), QStringLiteral("/d/2"))};
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); });
  device.SetPorta(QStringLiteral("usb:elgin"));
  EXPECT_EQ(device.DeviceType(), dtUSB);
  device.SetTimeOutMilissegundos(1500);
  device.SetSendBytesCount(4);
  device.Ativar();
  EXPECT_TRUE(device.WinUSB()->Active());
  EXPECT_EQ(device.WinUSB()->TimeOut(), 1500);
  EXPECT_EQ(device.DeviceAtivo()->TimeOutMilissegundos(), 1500);
  device.EnviaString("^XA\x02^XZ\xE7");
  device.Desativar();
  SetClock({});

  EXPECT_FALSE(device.WinUSB()->Active());
  EXPECT_EQ(ReadFileBytes(lp1), "^XA\x02^XZ\xE7");
  EXPECT_EQ(ReadFileBytes(lp0), "");
  const QByteArray t = "-- 05/03 14:07:09:045 ";
  EXPECT_TRUE(log().endsWith(t + "Ativar - Porta USB: usb:elgin\r\n" + t +
                             "   TVelDeviceWinUSB.Conectar(usb:elgin, 1500)\r\n" + t +
                             "EnviaString^XA[STX]^XZ[231])\r\n" + t + "  TVelDeviceWinUSB.EnviaString\r\n" + t +
                             "  BytesToSend:4\r\n" + t + "  BytesToSend:4\r\n" + t + "Desativar\r\n" + t +
                             "   TVelDeviceWinUSB.Desconectar(True)\r\n"))
      << log().toStdString();
}

// A label job to a printer that the kernel's printer driver does not hold:
// it goes out through the printer interface, which the job holds from
// Ativar to Desativar, however the job ends.
TEST_F(VelDeviceWinUSBTest, AJobToAPrinterNoDriverHoldsGoesThroughItsPrinterInterface) {
  auto barramento = std::make_shared<BarramentoFalso>();
  device.WinUSB()->SetPrinterBus(barramento);
  arvore->classes[QStringLiteral("usb")] = {registro(QStringLiteral("/dev/bus/usb/002/007"), QStringLiteral("2d84"),
                                                     QStringLiteral("7589"), QStringLiteral("/d/7"))};
  device.SetPorta(QStringLiteral("USB"));
  device.SetTimeOutMilissegundos(1500);
  device.SetSendBytesCount(4);
  const QByteArray job = "^XA^FDx^FS^XZ";

  struct Caso {
    const char* nome;
    qsizetype aceita;
    qsizetype someApos;
    QString mensagem;
    QByteArray recebidos;
  };
  const std::vector<Caso> casos = {
      {"the printer takes it all", -1, -1, QString(), job},
      {"the printer stops taking data", 6, -1, QStringLiteral("Erro TimeOut, ao enviar 4 bytes para USB"),
       job.left(6)},
      {"the printer is unplugged", -1, 6, QStringLiteral("Erro 00000013, ao enviar 4 bytes para USB"), job.left(6)},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ImpressoraFalsa& impressora = barramento->ligar(2, 7);
    impressora.aceita = caso.aceita;
    impressora.someApos = caso.someApos;
    device.Ativar();
    EXPECT_TRUE(impressora.reivindicada);
    if (caso.mensagem.isEmpty())
      device.EnviaString(job);
    else
      EXPECT_EQ(MessageOf([&] { device.EnviaString(job); }), caso.mensagem);
    EXPECT_EQ(impressora.recebidos, caso.recebidos);
    // Every transfer waited a turn at most, so that a stop is seen.
    EXPECT_FALSE(impressora.prazos.empty());
    for (const int prazo : impressora.prazos)
      EXPECT_TRUE(prazo >= 0 && prazo <= VelVoltaDaEsperaDePorta.count()) << prazo;
    device.Desativar();
    EXPECT_FALSE(device.Ativo());
    EXPECT_FALSE(impressora.reivindicada);
    EXPECT_EQ(impressora.fechamentos, 1);
  }

  // The same printer held by the kernel's printer driver has its node: the
  // job goes there, and the bus is not asked.
  ImpressoraFalsa& impressora = barramento->ligar(2, 7);
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(lp0, QStringLiteral("2d84"), QStringLiteral("7589"), QStringLiteral("/d/7"))};
  device.WinUSB()->DeviceList()->Clear();
  device.Ativar();
  device.EnviaString(job);
  device.Desativar();
  EXPECT_EQ(ReadFileBytes(lp0), job);
  EXPECT_EQ(impressora.aberturas, 0);
}

// A stop that begins during the pause between two chunks (5 s here) ends
// the pause by its deadline, and the rest of the label does not go: the
// job fails as on a time-out. (A stop is the process's: this case runs in
// its own process.)
TEST_F(VelDeviceWinUSBTest, AStopThatBeginsWhileTheJobPausesEndsThePauseByItsDeadline) {
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(lp0, QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/1"))};
  device.SetPorta(QStringLiteral("USB"));
  device.SetTimeOutMilissegundos(5000);
  device.SetSendBytesCount(4);
  device.SetSendBytesInterval(5000);
  device.Ativar();
  QString mensagem;
  EsperaTerminouPelaParada(
      DuracoesAposParada({[&] { mensagem = MessageOf([&] { device.EnviaString("^XA^FDx^FS^XZ"); }); }})[0]);
  EXPECT_EQ(mensagem, QStringLiteral("Erro TimeOut, ao enviar 4 bytes para USB"));
  device.Desativar();
  EXPECT_EQ(ReadFileBytes(lp0), "^XA^");
}

TEST_F(VelDeviceWinUSBTest, OpeningFailuresRaiseAndLeaveTheDeviceClosed) {
  struct Caso {
    QString porta;
    QString mensagem;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("USB"), QStringLiteral("Nenhum dispositivo USB encontrado")},
      {QStringLiteral("USB:Zebra"), QStringLiteral("Erro, dispositivo [USB:Zebra] não encontrado")},
      {QStringLiteral("USB:") + dir.filePath(QStringLiteral("nada")),
       QStringLiteral("Erro 00000002 ao abrir o Porta USB USB:") + dir.filePath(QStringLiteral("nada"))},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    device.SetPorta(caso.porta);
    EXPECT_EQ(MessageOf([&] { device.Ativar(); }), caso.mensagem);
    EXPECT_FALSE(device.Ativo());
  }
}

TEST_F(VelDeviceWinUSBTest, ReadsPickTheirKindByCountOrTerminator) {
  const QString resposta = dir.filePath(QStringLiteral("resposta"));
  WriteFileBytes(resposta, "PRONTO\rXY");
  device.SetPorta(QStringLiteral("USB:") + resposta);
  device.Ativar();
  EXPECT_EQ(device.LeString(200, 0, "\r"), QByteArray("PRONTO"));
  EXPECT_EQ(device.LeString(200, 1), QByteArray("X"));
  EXPECT_EQ(device.LeString(200), QByteArray("Y"));
  EXPECT_EQ(device.LeString(200), QByteArray());
  device.Desativar();
}

TEST_F(VelDeviceWinUSBTest, ThePortListNamesEveryDeviceFound) {
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(lp0, QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/1"))};
  arvore->classes[QStringLiteral("tty")] = {registro(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("067b"),
                                                     QStringLiteral("2303"), QStringLiteral("/d/2"),
                                                     QStringLiteral("USB Serial (\\\\.\\ttyUSB0)"))};
  QStringList portas{QStringLiteral("COM1")};
  device.AcharPortasUSB(portas);
  EXPECT_EQ(portas, QStringList({QStringLiteral("COM1"), QStringLiteral("USB:Zebra, GC420t"),
                                 QStringLiteral("USB:USB Serial (\\\\.\\ttyUSB0)")}));
  EXPECT_TRUE(log().contains("AcharPortasUSB\r\n"));
}

TEST_F(VelDeviceWinUSBTest, IdentificationGivesTheKindAndProtocolOfTheDeviceBehindThePort) {
  arvore->classes[QStringLiteral("usbmisc")] = {
      registro(lp0, QStringLiteral("0a5f"), QStringLiteral("00d3"), QStringLiteral("/d/1")),
      registro(lp1, QStringLiteral("0dd4"), QStringLiteral("018e"), QStringLiteral("/d/2"))};
  arvore->classes[QStringLiteral("tty")] = {registro(QStringLiteral("/dev/ttyUSB3"), QStringLiteral("20d1"),
                                                     QStringLiteral("7007"), QStringLiteral("/d/3"),
                                                     QStringLiteral("Etiquetas USB (\\\\.\\ttyUSB3)"))};
  struct Caso {
    QString porta;
    TVelUSBHardwareType tipo;
    int protocolo;
    // The port afterwards.
    QString porta2;
  };
  const std::vector<Caso> casos = {
      {QStringLiteral("USB"), htLabelPrinter, 0, QStringLiteral("USB")},
      {QStringLiteral("usb:custom"), htPOSPrinter, 7, QStringLiteral("usb:custom")},
      // No such device: the caller's values stay.
      {QStringLiteral("USB:Nada"), htFiscal, 0, QStringLiteral("USB:Nada")},
      // A serial port by the port its device's name carries.
      {QStringLiteral("\\\\.\\ttyUSB3"), htPOSPrinter, 1, QStringLiteral("\\\\.\\ttyUSB3")},
      {QStringLiteral("\\\\.\\ttyUSB4"), htFiscal, 0, QStringLiteral("\\\\.\\ttyUSB4")},
      {QStringLiteral("COM1"), htFiscal, 0, QStringLiteral("COM1")},
      // A USB port whose device is a serial port becomes that port.
      {QStringLiteral("USB:Etiquetas"), htPOSPrinter, 1, QStringLiteral("\\\\.\\ttyUSB3")},
      // Other kinds of port are not looked up.
      {QStringLiteral("NULL"), htFiscal, 0, QStringLiteral("NULL")},
      {QStringLiteral("/dev/usb/lp0"), htFiscal, 0, QStringLiteral("/dev/usb/lp0")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    device.SetPorta(caso.porta);
    TVelUSBHardwareType tipo = htFiscal;
    int protocolo = 99;
    device.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
    EXPECT_EQ(tipo, caso.tipo);
    EXPECT_EQ(protocolo, caso.protocolo);
    EXPECT_EQ(device.Porta(), caso.porta2);
  }
  EXPECT_EQ(device.DeviceType(), dtFile);
  // Discovery ran once; the list is reused.
  EXPECT_EQ(arvore->consultas, 3);

  // The switched port is a serial port.
  device.SetPorta(QStringLiteral("USB:Etiquetas"));
  TVelUSBHardwareType tipo = htUnknown;
  int protocolo = 0;
  device.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
  EXPECT_EQ(device.DeviceType(), dtSerial);
}

TEST_F(VelDeviceWinUSBTest, TheLogFileReachesTheAccessObject) {
  EXPECT_EQ(device.WinUSB()->LogFile(), device.ArqLOG());
  device.SetArqLOG(dir.filePath(QStringLiteral("outro.log")));
  EXPECT_EQ(device.WinUSB()->LogFile(), dir.filePath(QStringLiteral("outro.log")));

  // A driver takes its device's log file when it is made.
  TVelDeviceWinUSB driver(&device);
  EXPECT_EQ(driver.WinUSB()->LogFile(), device.ArqLOG());
  EXPECT_EQ(driver.ClassName(), QStringLiteral("TVelDeviceWinUSB"));
}

} // namespace
