// The device component: the port grammar and the targets of port texts, the
// setters, opening and sending rules, the log, positioned text, the port
// locks, and shared printer paths sent to a private CUPS server that the
// test starts in its own folder.
#include "VelBase.h"
#include "VelDevice.h"
#include "VelParada.h"
#include "VelUtilDateTime.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <cups/cups.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using enum TVelDeviceType;

class VelDeviceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The suite starts one print server for all its tests, with the queues Zebra, LPTFila and
    // TestRaw; the grammar cases below depend on these names, so that "Zebra" and "testraw" read
    // as raw printers while "Etiquetas" is no queue.
    FServidor = new PrivateCupsServer({{QStringLiteral("Zebra"), false, true},
                                       {QStringLiteral("LPTFila"), false, true},
                                       {QStringLiteral("TestRaw"), false, true}});
  }
  static void TearDownTestSuite() {
    // Deleted after the last test and the pointer reset, so the static never outlives the server
    // it points to.
    delete FServidor;
    FServidor = nullptr;
  }
  void SetUp() override {
    // ASSERT in SetUp skips the test body when the server is not ready, so no test runs against a
    // missing spooler.
    ASSERT_TRUE(FServidor->Pronto());
    // The log goes to the test's own folder before any call, so log() sees every line the device
    // writes from the start.
    device.SetArqLOG(dir.filePath(QStringLiteral("device.log")));
  }

  // Read as raw bytes, not text: the log writes "ã" as the single byte 0xE3 and ends lines with
  // CRLF, as the expectation in the log test shows.
  QByteArray log() const { return ReadFileBytes(device.ArqLOG()); }

  static PrivateCupsServer* FServidor;
  QTemporaryDir dir;
  TVelDevice device;
};

// The static pointer stays null outside SetUpTestSuite and TearDownTestSuite.
PrivateCupsServer* VelDeviceTest::FServidor = nullptr;

// Runs Ativar on a thread of its own; true when it returned (opened or
// raised) within the wait.
bool ativarRetornaEm(TVelDevice& ADevice, std::chrono::milliseconds AEspera) {
  // The flag is shared, not a local, because the detached thread can outlive this call when Ativar
  // blocks; the device, taken by reference, must stay alive until that thread ends.
  auto retornou = std::make_shared<std::atomic<bool>>(false);
  // Detached so that an Ativar that never returns cannot hang the test; any Exception counts as
  // returning.
  std::thread([&ADevice, retornou] {
    try {
      ADevice.Ativar();
    } catch (const Exception&) {
    }
    *retornou = true;
  }).detach();
  // Polls every 10 ms until the flag is set or the wait has passed; false means Ativar is still
  // blocked.
  const auto limite = std::chrono::steady_clock::now() + AEspera;
  while (!*retornou && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return *retornou;
}

TEST_F(VelDeviceTest, ThePortGrammarGivesTheKindAndTheTarget) {
  struct Caso {
    QString porta;
    TVelDeviceType tipo;
    QString arquivo;
    QString fila;
  };
  // Examples: "COM1.txt" is a file because of its extension; "file:LPT2" maps LPTn to
  // /dev/lp(n-1); "COM3" maps to /dev/ttyS2; a two-part share path gives its queue in Fila, while
  // a three-part one stays a file path.
  const std::vector<Caso> casos = {
      {QStringLiteral("*"), dtRawPrinter, {}, {}},
      {QStringLiteral("RAW:*"), dtRawPrinter, {}, {}},
      {QStringLiteral("null"), dtNenhum, {}, {}},
      {QStringLiteral("NULL:qualquer.txt"), dtNenhum, {}, {}},
      {QStringLiteral("tcp:10.0.0.5:9100"), dtTCP, {}, {}},
      {QStringLiteral("raw:Etiquetas"), dtRawPrinter, {}, {}},
      {QStringLiteral("BTH:00:11:22:33:44:55"), dtBlueTooth, {}, {}},
      {QStringLiteral("etiqueta.txt"), dtFile, QStringLiteral("etiqueta.txt"), {}},
      {QStringLiteral("C:\\temp\\ETIQUETA.TXT"), dtFile, QStringLiteral("C:\\temp\\ETIQUETA.TXT"), {}},
      {QStringLiteral("COM1.txt"), dtFile, QStringLiteral("COM1.txt"), {}},
      {QStringLiteral("FILE:/tmp/x.prn"), dtFile, QStringLiteral("/tmp/x.prn"), {}},
      {QStringLiteral("file:LPT2"), dtFile, QStringLiteral("/dev/lp1"), {}},
      {QStringLiteral("FILE:\\\\servidor\\Etiquetas"), dtFile, {}, QStringLiteral("Etiquetas")},
      {QStringLiteral("LPT1"), dtParallel, QStringLiteral("/dev/lp0"), {}},
      {QStringLiteral("lpt3"), dtParallel, QStringLiteral("/dev/lp2"), {}},
      {QStringLiteral("LPTFila"), dtParallel, QStringLiteral("LPTFila"), {}},
      {QStringLiteral("COM3"), dtSerial, QStringLiteral("/dev/ttyS2"), {}},
      {QStringLiteral("\\\\.\\COM12"), dtSerial, QStringLiteral("/dev/COM12"), {}},
      {QStringLiteral("\\\\.\\ttyUSB0"), dtSerial, QStringLiteral("/dev/ttyUSB0"), {}},
      {QStringLiteral("DLL:impressora.so"), dtHook, {}, {}},
      {QStringLiteral("USB"), dtUSB, {}, {}},
      {QStringLiteral("usb:L42"), dtUSB, {}, {}},
      {QStringLiteral("\\\\?\\usb#vid_0a5f&pid_00d3"), dtUSB, {}, {}},
      {QStringLiteral("Zebra"), dtRawPrinter, {}, {}},
      {QStringLiteral("testraw"), dtRawPrinter, {}, {}},
      {QStringLiteral("\\\\servidor\\Etiquetas"), dtFile, {}, QStringLiteral("Etiquetas")},
      {QStringLiteral("\\\\servidor\\a\\b"), dtFile, QStringLiteral("\\\\servidor\\a\\b"), {}},
      {QStringLiteral("/dev/usb/lp0"), dtFile, QStringLiteral("/dev/usb/lp0"), {}},
      {QStringLiteral("/tmp/x.prn"), dtFile, QStringLiteral("/tmp/x.prn"), {}},
      {QStringLiteral("Etiquetas"), dtNenhum, {}, {}},
      {QString(), dtNenhum, {}, {}},
  };
  // Each case checks both the kind the device deduces and the target that ResolverAlvoPorta gives
  // for that kind.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString());
    EXPECT_EQ(device.DeduzirTipoPorta(caso.porta), caso.tipo);
    const TVelAlvoPorta alvo = ResolverAlvoPorta(caso.porta, caso.tipo);
    EXPECT_EQ(alvo.Arquivo, caso.arquivo);
    EXPECT_EQ(alvo.Fila, caso.fila);
  }
  // DeduzirTipoPorta logs its input and then its result, indented by two spaces, each line ending
  // in CRLF.
  EXPECT_TRUE(log().contains("DeduzirTipoPorta(Zebra)\r\n"));
  EXPECT_TRUE(log().contains("  dtRawPrinter\r\n"));
}

TEST_F(VelDeviceTest, SetPortaNormalisesTheTextAndSetsTheKind) {
  struct Caso {
    QString valor;
    QString porta;
    TVelDeviceType tipo;
  };
  // Only the LPT and COM names are upper-cased; every text is trimmed of blanks and tabs, and
  // other texts such as "tcp:Impressora:9100" keep their case.
  const std::vector<Caso> casos = {
      {QStringLiteral("lpt1"), QStringLiteral("LPT1"), dtParallel},
      {QStringLiteral("com3"), QStringLiteral("COM3"), dtSerial},
      {QStringLiteral("  COM1 \t"), QStringLiteral("COM1"), dtSerial},
      {QStringLiteral("tcp:Impressora:9100"), QStringLiteral("tcp:Impressora:9100"), dtTCP},
      {QStringLiteral(" /tmp/Saida.prn "), QStringLiteral("/tmp/Saida.prn"), dtFile},
      {QStringLiteral("Etiquetas"), QStringLiteral("Etiquetas"), dtNenhum},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.valor.toStdString());
    device.SetPorta(caso.valor);
    EXPECT_EQ(device.Porta(), caso.porta);
    EXPECT_EQ(device.DeviceType(), caso.tipo);
  }

  // The same text again changes nothing and logs nothing.
  const QByteArray antes = log();
  device.SetPorta(QStringLiteral("Etiquetas"));
  EXPECT_EQ(log(), antes);
}

TEST_F(VelDeviceTest, SetDeviceTypeAcceptsOnlyKindsThePortGives) {
  struct Caso {
    QString porta;
    TVelDeviceType tipo;
    bool aceito;
  };
  // A file port also takes serial, parallel and none, but not TCP; COM1 takes file, while LPT1
  // refuses file and serial.
  const std::vector<Caso> casos = {
      {QStringLiteral("/tmp/a.prn"), dtSerial, true},  {QStringLiteral("/tmp/a.prn"), dtParallel, true},
      {QStringLiteral("/tmp/a.prn"), dtNenhum, true},  {QStringLiteral("/tmp/a.prn"), dtTCP, false},
      {QStringLiteral("COM1"), dtFile, true},          {QStringLiteral("LPT1"), dtFile, false},
      {QStringLiteral("LPT1"), dtSerial, false},       {QStringLiteral("TCP:x"), dtRawPrinter, false},
      {QStringLiteral("Zebra"), dtUSB, false},         {QStringLiteral("USB"), dtNenhum, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.porta.toStdString() + " " + enumName(caso.tipo).toStdString());
    TVelDevice d;
    d.SetPorta(caso.porta);
    const TVelDeviceType antes = d.DeviceType();
    // The driver pointer is kept to show that a refused kind leaves the active driver object in
    // place, not just the kind.
    TVelDeviceClass* const driverAntes = d.DeviceAtivo();
    // MessageOf gives the text "<no exception>" when the call raises nothing.
    const QString mensagem = MessageOf([&] { d.SetDeviceType(caso.tipo); });
    if (caso.aceito) {
      EXPECT_EQ(mensagem, QStringLiteral("<no exception>"));
      EXPECT_EQ(d.DeviceType(), caso.tipo);
    } else {
      EXPECT_EQ(mensagem, QStringLiteral("Tipo de dispositivo informado não condiz com o valor da Porta"));
      EXPECT_EQ(d.DeviceType(), antes);
      EXPECT_EQ(d.DeviceAtivo(), driverAntes);
    }
  }
}

TEST_F(VelDeviceTest, OnlyADefinedPortOpensAndOnlyAnOpenDeviceSends) {
  // Both texts deduce to dtNenhum, yet neither opens: only a NULL prefix makes the discarding
  // device, so the kind alone does not decide.
  for (const QString& porta : {QString(), QStringLiteral("Etiquetas")}) {
    SCOPED_TRACE(porta.toStdString());
    device.SetPorta(porta);
    EXPECT_EQ(MessageOf([&] { device.Ativar(); }), QStringLiteral("Porta não definida"));
    EXPECT_FALSE(device.Ativo());
  }
  // The port is still "Etiquetas" here and the device is closed, so sending raises the same
  // message as opening.
  EXPECT_EQ(MessageOf([&] { device.EnviaString("x"); }), QStringLiteral("Porta não definida"));
  EXPECT_EQ(MessageOf([&] { device.EnviaByte(1); }), QStringLiteral("Porta não definida"));

  // "NULL" in any case opens the device that discards everything.
  device.SetPorta(QStringLiteral("null:descartar"));
  device.Ativar();
  device.EnviaString("nada");
  // While open, a new port is refused and the old text is kept.
  EXPECT_EQ(MessageOf([&] { device.SetPorta(QStringLiteral("LPT1")); }),
            QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo"));
  EXPECT_EQ(device.Porta(), QStringLiteral("null:descartar"));
  device.Desativar();
  // After Desativar the port text is still set, yet sending raises "Porta não definida": the
  // message is also what a closed device gives.
  EXPECT_EQ(MessageOf([&] { device.EnviaString("x"); }), QStringLiteral("Porta não definida"));
}

TEST_F(VelDeviceTest, AFailedOpeningGivesItsPortBack) {
  const QString porta = QStringLiteral("\\\\.\\velorim-sem-porta");
  device.SetPorta(porta);
  // The message carries the port text as given, with its backslashes.
  EXPECT_EQ(MessageOf([&] { device.Ativar(); }), QStringLiteral("Porta \\\\.\\velorim-sem-porta não encontrada"));
  EXPECT_FALSE(device.Ativo());
  TVelDevice outro;
  outro.SetPorta(porta);
  // A second device on the same port must return within 5 s, which holds only if the failed Ativar
  // gave the port lock back.
  EXPECT_TRUE(ativarRetornaEm(outro, std::chrono::seconds(5)));
}

TEST_F(VelDeviceTest, EveryOperationIsLoggedWithItsTime) {
  // The clock is fixed so each log line has the same known prefix.
  SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); });
  device.SetPorta(QStringLiteral("NULL"));
  device.Ativar();
  // A second Ativar on an open device adds no log line: only one "Ativar" entry appears below.
  device.Ativar();
  device.EnviaString("A\x02");
  device.EnviaByte(27);
  // LeByte(0) logs 3000: a zero wait falls back to the device's time-out.
  EXPECT_EQ(device.LeByte(0), 0);
  device.Desativar();
  const QString erro = MessageOf([&] { device.EnviaString("x"); });
  // The clock is reset before the checks, so a failed expectation cannot leave it fixed for later
  // tests.
  SetClock({});

  const QByteArray t = "-- 05/03 14:07:09:045 ";
  // Control bytes are logged by name, e.g. 0x02 as "[STX]"; the exception line holds the message
  // in single-byte form.
  EXPECT_EQ(log(), t + "SetPorta(NULL)\r\n" + t + "DeduzirTipoPorta(NULL)\r\n" + t + "  dtNenhum\r\n" + t +
                       "Ativar - Porta Nenhum: NULL\r\n" + t + "   TVelDeviceClass.Conectar(NULL, 3000)\r\n" + t +
                       "EnviaStringA[STX])\r\n" + t + "EnviaByte(27)\r\n" + t + "LeByte(3000)\r\n" + t + "  0\r\n" +
                       t + "Desativar\r\n" + t + "   TVelDeviceClass.Desconectar(True)\r\n" + t +
                       "EnviaStringx)\r\n" + t + "Exception: Porta n\xE3o definida\r\n");
  EXPECT_EQ(erro, QStringLiteral("Porta não definida"));
}

// The time-out is kept in milliseconds; TimeOut gives whole seconds, never
// below one, and SetTimeOut takes at least one second.
TEST_F(VelDeviceTest, TimeOutsKeepTheirUnits) {
  struct Caso {
    const char* nome;
    std::function<void(TVelDevice&)> definir;
    int milissegundos;
    int segundos;
  };
  // Seconds are truncated with a floor of one: 2999 ms gives 2 s and 999 ms gives 1 s;
  // SetTimeOut(0) and SetTimeOut(-3) both give 1000 ms.
  const std::vector<Caso> casos = {
      {"default", [](TVelDevice&) {}, 3000, 3},
      {"SetTimeOut(0)", [](TVelDevice& d) { d.SetTimeOut(0); }, 1000, 1},
      {"SetTimeOut(-3)", [](TVelDevice& d) { d.SetTimeOut(-3); }, 1000, 1},
      {"SetTimeOut(5)", [](TVelDevice& d) { d.SetTimeOut(5); }, 5000, 5},
      {"SetTimeOutMilissegundos(1500)", [](TVelDevice& d) { d.SetTimeOutMilissegundos(1500); }, 1500, 1},
      {"SetTimeOutMilissegundos(999)", [](TVelDevice& d) { d.SetTimeOutMilissegundos(999); }, 999, 1},
      {"SetTimeOutMilissegundos(2999)", [](TVelDevice& d) { d.SetTimeOutMilissegundos(2999); }, 2999, 2},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TVelDevice d;
    caso.definir(d);
    EXPECT_EQ(d.TimeOutMilissegundos(), caso.milissegundos);
    EXPECT_EQ(d.TimeOut(), caso.segundos);
  }
}

TEST_F(VelDeviceTest, TheDocumentNameIsTrimmedAndHasADefault) {
  const std::vector<std::pair<std::optional<QString>, QString>> casos = {
      {std::nullopt, QStringLiteral("TVelDevice")},
      {QStringLiteral("  Etiqueta 1 "), QStringLiteral("Etiqueta 1")},
      {QStringLiteral("   "), QStringLiteral("TVelDevice")},
  };
  // A value made only of blanks trims to empty and falls back to the class name.
  for (const auto& [valor, esperado] : casos) {
    SCOPED_TRACE(valor.value_or(QStringLiteral("(none)")).toStdString());
    TVelDevice d;
    if (valor)
      d.SetNomeDocumento(*valor);
    EXPECT_EQ(d.NomeDocumento(), esperado);
  }
}

// Without a port the device's driver sends nothing: no bandwidth limit to
// keep, and always on line.
TEST_F(VelDeviceTest, WithoutAPortThereIsNoBandwidthAndTheDeviceIsOnLine) {
  // The value set is not kept: MaxBandwidth reads 0 with no port.
  device.SetMaxBandwidth(1000);
  EXPECT_EQ(device.MaxBandwidth(), 0);
  EXPECT_TRUE(device.EmLinha(0));
}

TEST_F(VelDeviceTest, AssignCopiesTheSendingSettingsButNotTheTimeOut) {
  device.SetTimeOut(5);
  device.SetSendBytesCount(64);
  device.SetSendBytesInterval(20);
  device.SetProcessMessages(false);
  TVelDevice copia;
  copia.Assign(device);
  EXPECT_EQ(copia.SendBytesCount(), 64);
  EXPECT_EQ(copia.SendBytesInterval(), 20);
  EXPECT_FALSE(copia.ProcessMessages());
  // The copy keeps its own default 3000 ms, not the source's 5000.
  EXPECT_EQ(copia.TimeOutMilissegundos(), 3000);
}

TEST_F(VelDeviceTest, PositionedTextMovesByLineFeedsBlanksAndFormFeeds) {
  const QString arquivo = dir.filePath(QStringLiteral("linhas.prn"));
  device.SetPorta(arquivo);
  device.Ativar();
  // From (0,0): two LF to row 2, five blanks, then "AB", leaving column 7.
  device.ImprimePos(2, 5, "AB");
  // Column 3 is behind column 7 on the same row: CR, then three blanks and "C".
  device.ImprimePos(2, 3, "C");
  // Row 1 is above row 2: form feed, one LF down to row 1, then CR and "D".
  device.ImprimePos(1, 0, "D");
  // A negative row or column, and empty text below, print nothing and leave the position as it is.
  device.ImprimePos(-1, 0, "x");
  device.ImprimePos(0, -1, "x");
  device.ImprimePos(3, 3, QByteArray());
  EXPECT_EQ(ReadFileBytes(arquivo), "\n\n     AB\r   C\x0C\n\rD");
  // Row 1, column 1, just after "D".
  EXPECT_EQ(device.PosImp(), QPoint(1, 1));
  device.Eject();
  // Eject sets the row back to 0 and keeps the column.
  EXPECT_EQ(device.PosImp(), QPoint(0, 1));
}

TEST_F(VelDeviceTest, AnOpenDeviceHoldsItsPortUntilItCloses) {
  device.SetPorta(QStringLiteral("/dev/null"));
  device.Ativar();

  // Another port is free; the same port, however spelled, waits.
  TVelDevice outraPorta;
  outraPorta.SetPorta(QStringLiteral("/dev/zero"));
  // A different device path is another lock, so this opens at once while device holds /dev/null.
  EXPECT_TRUE(ativarRetornaEm(outraPorta, std::chrono::seconds(5)));
  EXPECT_TRUE(outraPorta.Ativo());

  // Kept on the heap so it can be destroyed on purpose later; it must stay alive while the
  // detached Ativar waits.
  auto mesmaPorta = std::make_unique<TVelDevice>();
  // The path resolves to /dev/null, and the lock is keyed on the resolved path, so this waits.
  mesmaPorta->SetPorta(QStringLiteral("/dev/../dev/./null"));
  EXPECT_FALSE(ativarRetornaEm(*mesmaPorta, std::chrono::milliseconds(300)));
  device.Desativar();
  // Up to 5 s for the waiting Ativar to take the port given back.
  for (int i = 0; i < 500 && !mesmaPorta->Ativo(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(mesmaPorta->Ativo());

  // Destroying an open device gives its port back too.
  mesmaPorta.reset();
  EXPECT_TRUE(ativarRetornaEm(device, std::chrono::seconds(5)));
  EXPECT_TRUE(device.Ativo());
  device.Desativar();
}

// A job queued behind another on its port waits no longer than the
// program's stop's deadline, and once that has passed no job starts on the
// port, held or free: each raises EVelParada with the port not taken. (A
// stop is the process's: this case runs in its own process.)
TEST_F(VelDeviceTest, NoJobStartsOnAPortPastTheStopsDeadline) {
  const QString arquivo = dir.filePath(QStringLiteral("porta.prn"));
  device.SetPorta(arquivo);
  device.Ativar();
  TVelDevice seguinte;
  // Its own log file, so the two devices never write the same log.
  seguinte.SetArqLOG(dir.filePath(QStringLiteral("seguinte.log")));
  seguinte.SetPorta(arquivo);
  QString mensagem;
  std::atomic<bool> terminou = false;
  std::chrono::steady_clock::time_point fim;
  std::thread espera([&] {
    mensagem = MessageOf([&] { seguinte.Ativar(); });
    fim = std::chrono::steady_clock::now();
    terminou = true;
  });
  // The second job waits for the port.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto inicio = std::chrono::steady_clock::now();
  // The stop's deadline is 300 ms after inicio; the waiting job must end after it but well before
  // 2 s.
  VelIniciarParada(inicio + std::chrono::milliseconds(300));
  // Up to 2 s for the waiting thread to end on its own.
  for (int i = 0; i < 200 && !terminou; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Given back now, should the wait still hold the test.
  device.Desativar();
  espera.join();
  // VelMensagemParada is UTF-16 text; the waiting job must raise exactly it.
  const QString parada = QString::fromUtf16(VelMensagemParada);
  EXPECT_EQ(mensagem, parada);
  EXPECT_FALSE(seguinte.Ativo());
  EXPECT_GE(fim - inicio, std::chrono::milliseconds(300));
  EXPECT_LT(fim - inicio, std::chrono::seconds(2));

  // The port is free: still no job starts on it.
  EXPECT_EQ(MessageOf([&] { device.Ativar(); }), parada);
  EXPECT_FALSE(device.Ativo());
}

TEST_F(VelDeviceTest, ASharedPrinterPathSendsEachJobToItsQueue) {
  device.SetPorta(QStringLiteral("\\\\servidor\\TestRaw"));
  device.SetNomeDocumento(QStringLiteral("Etiquetas da OS"));
  ASSERT_EQ(device.DeviceType(), dtFile);
  device.Ativar();
  // An empty send makes no job: three sends below give two jobs.
  device.EnviaString(QByteArray());
  device.EnviaString("\x02L\rD11\rE\r");
  device.EnviaString("segundo");
  device.Desativar();

  // Each non-empty send is its own job on the queue named by the path's last part.
  const QStringList trabalhos = FServidor->Trabalhos(2);
  ASSERT_EQ(trabalhos.size(), 2);
  EXPECT_EQ(ReadFileBytes(FServidor->Saida() + u'/' + trabalhos[0]), "\x02L\rD11\rE\r");
  EXPECT_EQ(ReadFileBytes(FServidor->Saida() + u'/' + trabalhos[1]), "segundo");
  // Copied first because replace changes its string in place and the list is const; the title file
  // holds the document name.
  EXPECT_EQ(ReadFileBytes(FServidor->Saida() + u'/' + QString(trabalhos[0]).replace(".prn", ".title")),
            "Etiquetas da OS");

  device.SetPorta(QStringLiteral("\\\\servidor\\Nenhuma"));
  // A queue the server lacks is named in the message.
  EXPECT_EQ(MessageOf([&] { device.Ativar(); }), QStringLiteral("Impressora não encontrada [Nenhuma]"));
  EXPECT_FALSE(device.Ativo());
}

// The spooler's ports are the print server's queues in the order the server
// gives them; a user's instance of a queue (a saved set of options) is no
// queue of its own.
TEST_F(VelDeviceTest, TheRawPortsAreThePrintServersQueuesInItsOrder) {
  // A user options file adds the instance Zebra/rascunho, which the library lists as a destination
  // of its own.
  const QString opcoes = QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/.cups/lpoptions");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(opcoes).path()));
  WriteFileBytes(opcoes, "Dest Zebra/rascunho copies=2\n");
  cups_dest_t* destinos = nullptr;
  const int total = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
  QStringList daCups;
  for (int i = 0; i < total; ++i)
    daCups.append(QString::fromUtf8(destinos[i].name) +
                  (destinos[i].instance != nullptr ? u'/' + QString::fromUtf8(destinos[i].instance) : QString()));
  cupsFreeDests(total, destinos);

  QStringList portas{QStringLiteral("COM1")};
  // Queues are appended after the entries already in the list, each with a "RAW:" prefix, with no
  // instance.
  device.AcharPortasRAW(portas);
  // Removed before the checks, so a failure cannot leave the instance for later tests.
  QFile::remove(opcoes);
  EXPECT_EQ(daCups, QStringList({QStringLiteral("LPTFila"), QStringLiteral("TestRaw"), QStringLiteral("Zebra"),
                                 QStringLiteral("Zebra/rascunho")}));
  EXPECT_EQ(portas, QStringList({QStringLiteral("COM1"), QStringLiteral("RAW:LPTFila"), QStringLiteral("RAW:TestRaw"),
                                 QStringLiteral("RAW:Zebra")}));

  // A print server that cannot be reached has no queues. The library keeps
  // its server per thread: a thread of its own reads the other address.
  const QByteArray servidor = qgetenv("CUPS_SERVER");
  // A socket path in the temp folder that no server listens on.
  qputenv("CUPS_SERVER", QDir::tempPath().toUtf8() + "/velorim-no-such-cups.sock");
  QStringList nenhuma{QStringLiteral("COM1")};
  // Joined at once, so the list is read only after the thread ends.
  std::thread([&] { device.AcharPortasRAW(nenhuma); }).join();
  // Restored before the check, so the rest of the process uses the private server again.
  qputenv("CUPS_SERVER", servidor);
  EXPECT_EQ(nenhuma, QStringList{QStringLiteral("COM1")});
}

} // namespace
