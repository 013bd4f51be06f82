// The request service: the daily log, the dispatcher's log lines and the
// routine each request reaches (also when the log cannot take its lines),
// the in-progress flag, errors of the routines, the reconnect timer and the
// listener's status lines, and a label request printed on the label path of
// the settings.
#include "uServico.h"

#include "VelBase.h"
#include "EuLogFile.h"
#include "VelHttpServer.h"
#include "VelMemoryBudget.h"
#include "VelParada.h"
#include "VelUtilDateTime.h"
#include "support/VelFileSizeLimit.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPrivateCups.h"
#include "support/VelRawHttp.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelLabelFrames.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QDeadlineTimer>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <thread>
#include <memory>
#include <vector>

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program sets the download library up in main(); the tests do it here.
const CURLcode bibliotecaPronta = curl_global_init(CURL_GLOBAL_DEFAULT);

// The dispatcher's first line of a request in the day's log.
const qint64 PrimeiraLinha = QByteArray("11/12/2026 14:30:05 Recebendo comando...\r\n").size();

// The service with every print routine noted instead of run.
class TServicoAnotado : public TVelServicoImpressao {
public:
  using TVelServicoImpressao::TVelServicoImpressao;
  ~TServicoAnotado() override { Parar(std::chrono::milliseconds::max()); }

  QStringList Chamadas;

  void ImprimirNFCe(const QString& XML, const QString& SistemaVersao, const QString& Usuario,
                    const QString& Tipo, const QString& QtdImpressao) override {
    anotar("ImprimirNFCe", {XML, SistemaVersao, Usuario, Tipo, QtdImpressao});
  }
  void OSComprovante(const QString& A, const QString& B) override {
    anotar("OSComprovante", {A, B});
  }
  void OSTermoGarantia(const QString& A, const QString& B) override {
    anotar("OSTermoGarantia", {A, B});
  }
  void OSEtiquetaArgox(const QString& A) override { anotar("OSEtiquetaArgox", {A}); }
  void ImprimirEtiquetaArgoxEan13(const QString& A) override { anotar("Ean13", {A}); }
  void ImprimirEtiquetaArgoxEan13_Modelo2(const QString& A) override {
    anotar("Ean13_Modelo2", {A});
  }
  void ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString& A) override {
    anotar("ElginSem", {A});
  }
  void ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString& A) override {
    anotar("ElginQR", {A});
  }
  void ImprimirEtiquetaDinamica(const QString& A) override { anotar("Dinamica", {A}); }
  void VendaOrcamento(const QString& A, const QString& B, const QString& C) override {
    anotar("VendaOrcamento", {A, B, C});
  }
  void Carne(const QString& A, const QString& B, const QString& C) override {
    anotar("Carne", {A, B, C});
  }
  void EspelhoFaturamento(const QString& A, const QString& B, bool Condicional) override {
    anotar("EspelhoFaturamento", {A, B, Condicional ? "true" : "false"});
  }
  void ImprimirRecibo(const QString& A) override {
    if (A == "falha")
      throw Exception(u"JSON inválido"_qs);
    anotar("ImprimirRecibo", {A});
  }

private:
  void anotar(const QString& Nome, const QStringList& Args) {
    Chamadas << (QStringList{Nome} + Args).join('|');
  }
};

// Folders, clock and locale of one test; the service is made by the test.
class uServicoTest : public ServiceFoldersTest {
protected:
  void TearDown() override {
    Servico.reset();
    ServiceFoldersTest::TearDown();
  }

  TServicoAnotado& servico() {
    if (!Servico)
      Servico = std::make_unique<TServicoAnotado>(0);
    return *Servico;
  }

  QString logFile() const { return Home.path() + "/Log/2026/dez/Log11_12_2026.txt"; }

  // The lines of the day's log without their stamps.
  QStringList logLines() const {
    QStringList lines;
    for (const QByteArray& line : ReadFileBytes(logFile()).split('\n')) {
      if (line.isEmpty())
        continue;
      EXPECT_TRUE(line.startsWith("11/12/2026 14:30:05 ")) << line.constData();
      lines << QString::fromLatin1(line.mid(20)).chopped(1);
    }
    return lines;
  }

  // Request through S's dispatcher with the disk full once the day's log
  // (a new file) holds the request's first line: the handler does not
  // raise, the log holds that line alone, and the answer is 200.
  void despacharComDiscoCheio(TVelServicoImpressao& S, const TVelHttpRequest& Request) {
    QFile::remove(logFile());
    TVelHttpResponse answer;
    QString erro;
    {
      const FileSizeLimit full(PrimeiraLinha);
      erro = MessageOf([&] { S.svsCommandGet(Request, answer); });
    }
    EXPECT_EQ(erro, "<no exception>");
    EXPECT_EQ(logLines(), QStringList{"Recebendo comando..."});
    EXPECT_EQ(answer.Status, 200u);
  }

  FormatSettingsGuard Settings;
  std::unique_ptr<TServicoAnotado> Servico;
};

TVelHttpRequest post(std::initializer_list<TVelHttpRequest::TField> Fields) {
  TVelHttpRequest request;
  request.Method = "POST";
  request.Fields = Fields;
  return request;
}

// The requests of the dispatcher's table: the lines each writes after
// "Recebendo comando..." and the routine it reaches.
struct TCasoDespacho {
  const char* Name;
  TVelHttpRequest Request;
  QStringList Log;  // after "Recebendo comando..."
  QStringList Calls;
};

std::vector<TCasoDespacho> casosDespacho() {
  TVelHttpRequest get;
  get.Method = "GET";
  get.Fields = {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[]"}};
  return {
      {"GET", get, {}, {}},
      {"invoice",
       post({{"TipoImpressao", "Recibo40"}, {"XML", "http://h/n.xml"}, {"QtdImpressao", "2"},
             {"SistemaVersao", "S 1"}, {"Usuario", "ana"}, {"Tipo", "t"}}),
       {"Recebendo comando (POST)", "XML..."},
       {"ImprimirNFCe|http://h/n.xml|S 1|ana|t|2"}},
      {"service-order receipt",
       post({{"TipoImpressao", "OSComprovante"}, {"DadosPrincipais", "[1]"},
             {"DadosAcessorios", "[2]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSComprovante", "DadosPrincipais:[1]",
        u"DadosAcessórios:[2]"_qs},
       {"OSComprovante|[1]|[2]"}},
      {"receipt without accessories",
       post({{"TipoImpressao", "OSComprovante"}, {"DadosPrincipais", "[1]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSComprovante", "DadosPrincipais:[1]",
        u"DadosAcessórios:"_qs},
       {}},
      {"warranty with only its main data",
       post({{"TipoImpressao", "OSTermoGarantia"}, {"DadosPrincipais", "[1]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSTermoGarantia", "DadosPrincipais:[1]",
        u"Dados serviços:"_qs},
       {"OSTermoGarantia|[1]|"}},
      {"service-order labels",
       post({{"TipoImpressao", "OSEtiquetaArgox"}, {"DadosPrincipais", "[1]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: OSEtiquetaArgox", "DadosPrincipais:[1]"},
       {"OSEtiquetaArgox|[1]"}},
      {"EAN-13 labels", post({{"TipoImpressao", "EtiquetaArgoxEan13"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaArgoxEan13", "LINK ARGOX 13:http://l"},
       {"Ean13|http://l"}},
      {"EAN-13 labels, second model",
       post({{"TipoImpressao", "EtiquetaArgoxEan13_Modelo2"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaArgoxEan13_Modelo2",
        "LINK ARGOX 13:http://l"},
       {"Ean13_Modelo2|http://l"}},
      {"label without barcode",
       post({{"TipoImpressao", "EtiquetaElginL42DTSemCodigoBarras"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaElginL42DTSemCodigoBarras",
        "LINK Elgin L42 DT:http://l"},
       {"ElginSem|http://l"}},
      {"label with QR code",
       post({{"TipoImpressao", "EtiquetaElginL42DTComQRCodeLVT"}, {"Link", "http://l"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaElginL42DTComQRCodeLVT",
        "LINK Elgin L42 DT QRCode LVThttp://l"},
       {"ElginQR|http://l"}},
      {"dynamic label",
       post({{"TipoImpressao", "EtiquetaDinamica"}, {"Link", "http://l/d?x=1"},
             {"pcugenerico", "7"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaDinamica",
        "LINK etiqueta dinamicahttp://l/d?x=1"},
       {"Dinamica|http://l/d?x=1&pcugenerico=7&TipoImpressao=EtiquetaDinamica"}},
      {"dynamic label without pcugenerico",
       post({{"TipoImpressao", "EtiquetaDinamica"}, {"Link", "http://l/d"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EtiquetaDinamica",
        "LINK etiqueta dinamicahttp://l/d"},
       {"Dinamica|http://l/d&pcugenerico=&TipoImpressao=EtiquetaDinamica"}},
      {"sales quote",
       post({{"TipoImpressao", "VendaOrcamento"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: VendaOrcamento", "DadosRecebidos:[r]"},
       {"VendaOrcamento|[r]|[p]|"}},
      {"sales quote without products",
       post({{"TipoImpressao", "VendaOrcamento"}, {"DadosRecebidos", "[r]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: VendaOrcamento", "DadosRecebidos:[r]"},
       {}},
      {"booklet",
       post({{"TipoImpressao", "VendaCarnePagamento"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}, {"DadosReceber", "[c]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: VendaCarnePagamento", "DadosPrincipais:"},
       {"Carne|[r]|[p]|[c]"}},
      {"billing mirror",
       post({{"TipoImpressao", "EspelhoFaturamento"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}, {"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: EspelhoFaturamento", "DadosPrincipais:[m]"},
       {"EspelhoFaturamento|[r]|[p]|false"}},
      {"conditional goods",
       post({{"TipoImpressao", "Condicional"}, {"DadosRecebidos", "[r]"},
             {"DadosProdutos", "[p]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: Condicional", "DadosPrincipais:"},
       {"EspelhoFaturamento|[r]|[p]|true"}},
      {"receipt", post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: Recibo40", "DadosPrincipais:[m]"},
       {"ImprimirRecibo|[m]"}},
      {"type in other letter case",
       post({{"TipoImpressao", "recibo40"}, {"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao: recibo40"},
       {}},
      {"no type", post({{"DadosPrincipais", "[m]"}}),
       {"Recebendo comando (POST)", "TipoImpressao:"},  // each line is trimmed
       {}},
  };
}

} // namespace

TEST_F(uServicoTest, TheDailyLogFileIsNamedAfterTheDateInTheLocale) {
  TFormatSettings settings;
  const TDateTime day = EncodeDateTime(2026, 12, 11, 23, 59, 59);
  EXPECT_EQ(ArquivoLogDiario(day, settings), Home.path() + "/Log/2026/dez/Log11_12_2026.txt");
  settings.DateSeparator = u'-';
  settings.ShortMonthNames[0] = "Jan.";
  EXPECT_EQ(ArquivoLogDiario(EncodeDate(2027, 1, 2), settings),
            Home.path() + "/Log/2027/Jan./Log02-01-2027.txt");
}

TEST_F(uServicoTest, MsglogWritesTheFileAndOffersTheLineToThePane) {
  QStringList pane;
  QObject::connect(&servico().Log(), &TVelLogDiario::MensagemPainel,
                   [&pane](const QString& Msg) { pane << Msg; });
  servico().Log().msglog("um");
  servico().Log().GravarLog(u"só no arquivo"_qs);
  EXPECT_EQ(pane, QStringList{"um"});
  EXPECT_EQ(logLines(), QStringList({"um", u"só no arquivo"_qs}));

  ASSERT_TRUE(QFile::remove(logFile()));
  ASSERT_TRUE(QDir().mkpath(logFile()));  // a folder where the file should be
  EXPECT_NO_THROW(servico().Log().msglog("dois"));
  EXPECT_EQ(pane, QStringList({"um", "dois"}));
  EXPECT_THROW(servico().Log().GravarLog("tres"), Exception);
}

// The dispatcher's log lines and the routine each request reaches.
TEST_F(uServicoTest, TheDispatcherLogsEachRequestAndCallsItsRoutine) {
  TServicoAnotado& s = servico();
  for (const TCasoDespacho& c : casosDespacho()) {
    SCOPED_TRACE(c.Name);
    QFile::remove(logFile());
    s.Chamadas.clear();
    TVelHttpResponse answer;
    s.svsCommandGet(c.Request, answer);
    EXPECT_EQ(logLines(), QStringList{"Recebendo comando..."} + c.Log);
    EXPECT_EQ(s.Chamadas, c.Calls);
    EXPECT_EQ(answer.Status, 200u);
  }
}

// One request's lines, however many and however long its fields, grow the
// daily log by at most 16 times what it brought plus 1 MiB; the next
// request has a share of its own, and outside a request only the
// message's cap holds.
TEST_F(uServicoTest, ARequestsLinesStopGrowingTheLogAtItsShare) {
  TServicoAnotado& s = servico();
  s.Log().GravarLog("antes");
  const auto tamanho = [&] { return QFileInfo(logFile()).size(); };
  const TVelHttpRequest pedido =
      post({{"TipoImpressao", "OSEtiquetaArgox"},
            {"DadosPrincipais", QStringLiteral("a\n").repeated(32768)}});
  constexpr qint64 Trouxe = 1000;
  const qint64 parte = 16 * Trouxe + 1024 * 1024;
  TVelMemoryBudget budget;
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    const qint64 antes = tamanho();
    {
      const TVelMemoryScope scope(budget, "cliente", Trouxe);
      for (int i = 0; i < 40; ++i) {
        TVelHttpResponse answer;
        s.svsCommandGet(pedido, answer);
      }
    }
    // Forty lines of 64 KiB would be 2.5 MiB.
    EXPECT_LE(tamanho() - antes, parte);
    EXPECT_GT(tamanho() - antes, parte - 2 * ReservaLinhasDoPrograma);
  }
  EXPECT_EQ(s.Chamadas.size(), 80);
  const qint64 antes = tamanho();
  TVelHttpResponse answer;
  s.svsCommandGet(pedido, answer);
  // The field's 64 Ki characters whole, each of its lines stamped, and four
  // stamped lines of the program's words.
  const qint64 campo = 32768 * (1 + LogLineBreakBytes());
  EXPECT_GE(tamanho() - antes, campo);
  EXPECT_LE(tamanho() - antes, campo + 4 * 64);
}

TEST_F(uServicoTest, ARequestWhileAnInvoicePrintsIsDropped) {
  EXPECT_FALSE(servico().ImpressaoEmAndamento);
  servico().ImpressaoEmAndamento = true;
  TVelHttpResponse answer;
  servico().svsCommandGet(post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[m]"}}),
                          answer);
  EXPECT_EQ(logLines(),
            QStringList({"Recebendo comando...", u"Impressão em andamento..."_qs}));
  EXPECT_TRUE(servico().Chamadas.isEmpty());
  EXPECT_EQ(answer.Status, 200u);
}

TEST_F(uServicoTest, ADocumentWhoseDataDoesNotReadEndsAfterItsLogLinesAndTheFillError) {
  TVelServicoImpressao plain(0);
  TVelHttpResponse answer;
  EXPECT_NO_THROW(plain.svsCommandGet(
      post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[m]"}}), answer));
  const QStringList lines = logLines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines.mid(0, 4), QStringList({"Recebendo comando...", "Recebendo comando (POST)",
                                          "TipoImpressao: Recibo40", "DadosPrincipais:[m]"}));
  EXPECT_TRUE(lines[4].startsWith(u"JSON inválido"_qs)) << lines[4].toStdString();
  EXPECT_EQ(plain.DocumentosPendentes(), 0u);
  EXPECT_EQ(answer.Status, 200u);
}

TEST_F(uServicoTest, ARoutineErrorIsLoggedAndDiscarded) {
  TVelHttpResponse answer;
  EXPECT_NO_THROW(servico().svsCommandGet(
      post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "falha"}}), answer));
  EXPECT_EQ(logLines().last(), u"JSON inválido"_qs);
  EXPECT_EQ(answer.Status, 200u);
}

TEST_F(uServicoTest, AFirstLogLineThatCannotBeWrittenLeavesTheHandler) {
  servico();
  ASSERT_TRUE(QDir().mkpath(logFile()));  // a folder where the file should be
  TVelHttpResponse answer;
  EXPECT_THROW(servico().svsCommandGet(post({}), answer), Exception);
}

// The disk fills up right after a request's first line: every later line
// is lost, never the request, which reaches its routine and is answered
// 200; so does one dropped while an invoice prints, and one whose routine
// fails.
TEST_F(uServicoTest, LinesAfterTheFirstThatTheLogCannotTakeAreDroppedAndTheRequestGoesOn) {
  TServicoAnotado& s = servico();
  for (const TCasoDespacho& c : casosDespacho()) {
    SCOPED_TRACE(c.Name);
    s.Chamadas.clear();
    despacharComDiscoCheio(s, c.Request);
    EXPECT_EQ(s.Chamadas, c.Calls);
  }
  {
    SCOPED_TRACE("a routine that fails");
    despacharComDiscoCheio(s, post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "falha"}}));
  }
  {
    SCOPED_TRACE("while an invoice prints");
    s.Chamadas.clear();
    s.ImpressaoEmAndamento = true;
    despacharComDiscoCheio(s, post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[m]"}}));
    EXPECT_TRUE(s.Chamadas.isEmpty());
  }
}

// The listener's own lines: "Done post stream", written before a form's
// handler runs, and its status.
TEST_F(uServicoTest, TheListenersLinesThatTheLogCannotTakeAreDropped) {
  servico();
  ASSERT_TRUE(QDir().mkpath(logFile()));  // a folder where the file should be
  EXPECT_NO_THROW(servico().svsDoneWithPostStream(post({{"TipoImpressao", "Recibo40"}})));
  EXPECT_NO_THROW(servico().svsStatus("Escutando na porta 1"));
}

// The real routines with the disk full after each request's first line: a
// business document is still queued, and a label request uses what it
// downloaded and prints it.
TEST_F(uServicoTest, WithTheLogFullADocumentIsQueuedAndALabelPrints) {
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  TcpPrinter printer;
  std::atomic<int> downloads{0};
  const QByteArray ean13 = ReadFileBytes(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                         "/fixtures/etiquetas/ean13-um.json");
  TServidorTeste data([&](const QByteArray&) {
    ++downloads;
    return resposta("200 OK", ean13);
  });
  TVelServicoImpressao s(0);
  TConfiguracao config;
  config.CaminhoLPT = printer.PortText();
  s.Configuracoes().Alterar(config);

  const TVelHttpRequest pedidos[] = {
      post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", DadosRecibo()}}),
      post({{"TipoImpressao", "EtiquetaArgoxEan13"}, {"Link", data.Url("/dados")}}),
  };
  for (const TVelHttpRequest& pedido : pedidos)
    despacharComDiscoCheio(s, pedido);
  EXPECT_EQ(s.DocumentosPendentes(), 1u);
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(printer.ReceivedOver(1), std::make_pair(1, JobEan13Um));
}

TEST_F(uServicoTest, ConnectionsDisarmAndDisconnectionsArmTheReconnectTimer) {
  TServicoAnotado& s = servico();
  s.Iniciar();
  EXPECT_FALSE(s.Timer1Ativo());
  s.svsDisconnect();
  QCoreApplication::processEvents();
  EXPECT_TRUE(s.Timer1Ativo());
  s.svsConnect();
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.Timer1Ativo());

  // A restart keeps the port and the listener answering.
  const quint16 port = s.Porta();
  s.svsDisconnect();
  QCoreApplication::processEvents();
  s.Timer1Timer();
  EXPECT_EQ(s.Porta(), port);
  EXPECT_TRUE(s.Ativo());
  // Serving the same port throughout, the listener has no new status.
  const QString escutando = QStringLiteral("Status: Escutando na porta %1").arg(port);
  EXPECT_EQ(logLines(), QStringList({escutando, "Desconectado...", "Connectado...",
                                     "Desconectado...", "Tentando reconectar..."}));

  // A connection that opened after the timer was armed stops it unrestarted.
  s.svsConnect();
  s.Timer1Timer();
  EXPECT_EQ(logLines().last(), "Connectado...");
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.Timer1Ativo());

  ASSERT_TRUE(s.Parar(std::chrono::seconds(5)));
  EXPECT_FALSE(s.Ativo());
  EXPECT_EQ(logLines().mid(logLines().size() - 2),
            QStringList({"Status: Parando", "Status: Parado"}));
}

// After a client leaves, the reconnect timer restarts the listener every
// second until the next one comes: one line for each restart, and no status
// line, since the listener goes on serving its port.
TEST_F(uServicoTest, AnIdleServiceWritesOneLineASecond) {
  TServicoAnotado& s = servico();
  s.Iniciar();
  const quint16 port = s.Porta();
  s.svsDisconnect();
  const QDeadlineTimer deadline(10000);
  while (logLines().count("Tentando reconectar...") < 3 && !deadline.hasExpired()) {
    QEventLoop wait;
    QTimer::singleShot(50, &wait, &QEventLoop::quit);
    wait.exec();
  }
  const QStringList lines = logLines();
  const qsizetype restarts = lines.count("Tentando reconectar...");
  ASSERT_GE(restarts, 3);
  EXPECT_EQ(lines, QStringList({QStringLiteral("Status: Escutando na porta %1").arg(port),
                                "Desconectado..."}) +
                       QStringList(restarts, "Tentando reconectar..."));
  EXPECT_TRUE(s.Ativo());
  EXPECT_EQ(s.Porta(), port);

  ASSERT_TRUE(s.Parar(std::chrono::seconds(5)));
  EXPECT_EQ(logLines().mid(lines.size()), QStringList({"Status: Parando", "Status: Parado"}));
}

TEST_F(uServicoTest, APortInUseStopsTheServiceBeingMade) {
  const quint16 port = servico().Porta();
  EXPECT_NE(port, 0);
  try {
    TVelServicoImpressao second(port);
    FAIL() << "a second service bound the same port";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().contains(QString::number(port))) << error.what();
  }
  EXPECT_FALSE(ReadFileBytes(logFile()).contains("Status:"));
}

TEST_F(uServicoTest, TheDesignValuesAreInForceUntilTheWindowReadsTheSettings) {
  WriteFileBytes(Config.path() + "/cfg.dat", "<CaminhoLPT>/dev/usb/lp0</CaminhoLPT>");
  EXPECT_EQ(servico().Configuracoes().Configuracao(), TConfiguracao());
  EXPECT_EQ(servico().Configuracoes().Caminho, Config.path() + "/");
  servico().Configuracoes().CarregaDados();
  EXPECT_EQ(servico().Configuracoes().Configuracao().CaminhoLPT, "/dev/usb/lp0");
}

TEST_F(uServicoTest, ALabelRequestPrintsOnTheLabelPathOfTheSettings) {
  const QString saida = Home.path() + "/os.prn";
  TVelServicoImpressao s(0);
  TConfiguracao config;
  config.CaminhoLPT = "FILE:" + saida;
  s.Configuracoes().Alterar(config);
  TVelHttpResponse answer;
  s.svsCommandGet(post({{"TipoImpressao", "OSEtiquetaArgox"},
                        {"DadosPrincipais",
                         R"([{"Empresa_NomeFantasia":"Loja","ColunaNaBobina":"1",)"
                         R"("QuantidadeEtiquetas":"1","Id":"7","Cliente_Nome":"Ana",)"
                         R"("Cliente_Telefone":"1"}])"}}),
                  answer);
  EXPECT_EQ(ReadFileBytes(saida).count(InicioPpla), 1);
  EXPECT_EQ(answer.Status, 200u);
}

TEST_F(uServicoTest, TheOperatorsChoiceIsTheChoiceDialogsAnswer) {
  TVelOperador operador;
  QString titulo;
  const auto answer = WhenModal([&titulo](QWidget* Modal) {
    auto* dialog = qobject_cast<QDialog*>(Modal);
    ASSERT_NE(dialog, nullptr);
    titulo = dialog->windowTitle();
    for (QRadioButton* radio : dialog->findChildren<QRadioButton*>())
      radio->setChecked(radio->text() == "B");
    dialog->accept();
  });
  int escolha = 0;
  EXPECT_TRUE(operador.Escolher("T", {"A", "B"}, escolha));
  EXPECT_EQ(escolha, 1);
  EXPECT_EQ(titulo, "T");
}

// ---------------------------------------------------------------------------
// The program's stop

namespace {

// Runs the GUI thread's events until S's stop has ended or Deadline passed;
// whether it ended.
bool esperarParada(TVelServicoImpressao& S, std::chrono::milliseconds Deadline) {
  bool concluida = false;
  QEventLoop loop;
  QObject::connect(&S, &TVelServicoImpressao::ParadaConcluida, &loop, [&] {
    concluida = true;
    loop.quit();
  });
  QTimer::singleShot(Deadline, &loop, &QEventLoop::quit);
  loop.exec();
  return concluida;
}

} // namespace

// The documents answered and waiting print during the stop, which then
// ends; the port takes no more connections.
TEST_F(uServicoTest, AStopPrintsTheDocumentsWaitingAndEndsOnceNothingIsLeft) {
  PrivateCupsServer cups({{QStringLiteral("documentos"), true, true}});
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  TVelServicoImpressao s(0);
  TConfiguracao config;
  config.ImpressoraPadrao = QStringLiteral("documentos");
  s.Configuracoes().Alterar(config);
  s.Iniciar();
  for (int i = 0; i < 3; ++i) {
    TVelHttpResponse answer;
    s.svsCommandGet(post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", DadosRecibo()}}),
                    answer);
    ASSERT_EQ(answer.Status, 200u);
  }
  ASSERT_EQ(s.DocumentosPendentes(), 3u);

  const auto inicio = std::chrono::steady_clock::now();
  s.IniciarParada(std::chrono::seconds(30), std::chrono::seconds(2));
  EXPECT_TRUE(VelParadaIniciada());
  EXPECT_TRUE(esperarParada(s, std::chrono::seconds(40)));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30))
      << "the stop waited for its deadline with nothing left to do";
  EXPECT_EQ(cups.Trabalhos(3).size(), 3) << logLines().join('\n').toStdString();
  EXPECT_EQ(s.DocumentosPendentes(), 0u);
  EXPECT_FALSE(s.Ativo());
  EXPECT_FALSE(logLines().join('\n').contains(u"não impresso"_qs));
  EXPECT_EQ(connectFrom(s.Porta()), -1) << "the port still takes connections";
  // A connection that ends now arms no restart of a stopping listener.
  s.svsDisconnect();
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.Timer1Ativo());
}

// Once the stop's deadline has passed, each document still waiting is named
// in the log, with the lines its request showed, and dropped; a fill that
// ends then is refused with 503 and its line, and so is a label job, which
// no longer takes its port (a pipe with a reader): nothing reaches it.
TEST_F(uServicoTest, PastItsDeadlineAStopNamesEachDocumentLeftAndRefusesNewWorkWith503) {
  QTemporaryDir pasta;
  const QString fifo = pasta.filePath("etiquetas.fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(leitor, 0);
  TVelServicoImpressao s(0);
  TConfiguracao config;
  config.CaminhoLPT = fifo;
  s.Configuracoes().Alterar(config);
  const QString recibos[] = {DadosRecibo({{"Valor", "10,00"}}),
                             DadosRecibo({{"Valor", "20,00"}})};
  for (const QString& dados : recibos) {
    TVelHttpResponse answer;
    s.svsCommandGet(post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", dados}}), answer);
    ASSERT_EQ(answer.Status, 200u);
  }
  QFile::remove(logFile());

  s.IniciarParada(std::chrono::milliseconds(0), std::chrono::seconds(1));
  EXPECT_TRUE(VelParadaVencida());
  EXPECT_TRUE(esperarParada(s, std::chrono::seconds(10)));
  EXPECT_EQ(s.DocumentosPendentes(), 0u);
  QByteArray esperado;
  for (const QString& dados : recibos)
    esperado += "11/12/2026 14:30:05 Documento n\xE3o impresso: TipoImpressao: Recibo40\r\n" +
                QByteArray(20, ' ') + "DadosPrincipais:" + dados.toLatin1() + "\r\n";
  EXPECT_EQ(ReadFileBytes(logFile()), esperado);

  QFile::remove(logFile());
  TVelHttpResponse fill;
  s.svsCommandGet(post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", recibos[0]}}), fill);
  EXPECT_EQ(fill.Status, 503u);
  EXPECT_EQ(logLines().last(), QString::fromUtf16(VelMensagemParada));
  const QByteArray os = ReadFileBytes(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                      "/fixtures/etiquetas/os.json");
  TVelHttpResponse label;
  s.svsCommandGet(post({{"TipoImpressao", "OSEtiquetaArgox"},
                        {"DadosPrincipais", QString::fromUtf8(os)}}),
                  label);
  EXPECT_EQ(label.Status, 503u);
  EXPECT_TRUE(ReadFileBytes(logFile()).endsWith(' ' + QString::fromUtf16(VelMensagemParada).toLatin1() + "\r\n"));
  char byte = 0;
  EXPECT_LE(::read(leitor, &byte, 1), 0) << "a label reached the port past the deadline";
  ::close(leitor);
}

// A document whose print the stop's deadline cut while the print server
// may have taken it (its document held on a slow link) is named as one the
// server may still print, not as one not printed; at the stop's end the
// cancel of its job, which the server cannot make final yet, is kept in
// the program's folder and named in the log.
TEST_F(uServicoTest, ADocumentTheServerMayStillPrintIsNamedSoAndItsCancelIsKept) {
  PrivateCupsServer cups({{QStringLiteral("documentos"), true, true}});
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  PrivateCupsRelay relay(cups.Socket(), ipp_op_t(0), nullptr, IPP_OP_SEND_DOCUMENT, std::chrono::seconds(60));
  ASSERT_TRUE(relay.Pronto());
  qputenv("CUPS_SERVER", relay.Socket().toUtf8());
  cupsSetServer(nullptr);
  TVelServicoImpressao s(0);
  TConfiguracao config;
  config.ImpressoraPadrao = QStringLiteral("documentos");
  s.Configuracoes().Alterar(config);
  s.Iniciar();
  TVelHttpResponse answer;
  s.svsCommandGet(post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", DadosRecibo()}}), answer);
  ASSERT_EQ(answer.Status, 200u);

  // The stop begins as a signal begins it, once the document is on its way:
  // its deadline is set at once, and the service's part runs on the GUI
  // thread once the print there has ended.
  std::thread sinal([&] {
    const QDeadlineTimer prazo(30000);
    while (relay.Retidos() < 1 && !prazo.hasExpired())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    VelIniciarParada(TVelRelogioParada::now() + std::chrono::seconds(1));
    QMetaObject::invokeMethod(&s, [&s] { s.IniciarParada(); }, Qt::QueuedConnection);
  });
  EXPECT_TRUE(esperarParada(s, std::chrono::seconds(40)));
  sinal.join();
  EXPECT_EQ(relay.Retidos(), 1);
  s.GuardarCancelamentos();
  // The document's line goes on with its request's fields, unstamped.
  const QStringList linhas = QString::fromLatin1(ReadFileBytes(logFile())).split(u"\r\n"_qs);
  EXPECT_EQ(linhas.filter(u"Documento não impresso pelo programa, que o servidor de impressão pode ainda "
                          u"imprimir: TipoImpressao: Recibo40"_qs)
                .size(),
            1)
      << linhas.join('\n').toStdString();
  EXPECT_FALSE(linhas.join('\n').contains(u"Documento não impresso:"_qs));
  const QStringList guardados = linhas.filter(u"Cancelamento do trabalho "_qs);
  ASSERT_EQ(guardados.size(), 1) << linhas.join('\n').toStdString();
  EXPECT_TRUE(guardados.first().endsWith(
      u"da impressora [documentos] não confirmado pelo servidor de impressão antes do encerramento: o documento "
      u"pode ainda ser impresso; o cancelamento será enviado de novo no próximo início do programa"_qs));
  const QString arquivo = Home.path() + QStringLiteral("/CancelamentosPendentes.txt");
  EXPECT_TRUE(QFileInfo::exists(arquivo));
  EXPECT_EQ(cups.Trabalhos(), QStringList());
}

// A label job whose data cannot be had is tried again until the stop's
// deadline, then ends with 503 and its line instead of its other attempts.
TEST_F(uServicoTest, ALabelRequestRunningAtTheStopsDeadlineEndsWith503) {
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  std::atomic<int> downloads{0};
  TServidorTeste data([&](const QByteArray&) {
    ++downloads;
    return resposta("500 Internal Server Error", "");
  });
  TVelServicoImpressao s(0);
  s.IniciarParada(std::chrono::seconds(1), std::chrono::seconds(1));
  TVelHttpResponse label;
  s.svsCommandGet(post({{"TipoImpressao", "EtiquetaArgoxEan13"}, {"Link", data.Url("/dados")}}),
                  label);
  EXPECT_TRUE(VelParadaVencida());
  EXPECT_EQ(label.Status, 503u);
  EXPECT_GE(downloads, 2);
  EXPECT_LE(downloads, 3);
  EXPECT_EQ(logLines().last(), QString::fromUtf16(VelMensagemParada));
}

// No dialog holds a stop: the operator is asked nothing (the work that
// would ask ends as not done) and no error box shows.
TEST_F(uServicoTest, DuringAStopNoDialogShows) {
  TVelServicoImpressao s(0);
  s.IniciarParada(std::chrono::seconds(30), std::chrono::seconds(1));
  bool dialogo = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogo = true;
      modal->close();
    }
  });
  vigia.start(50);
  int escolha = 0;
  EXPECT_THROW(s.Operador().Escolher(QStringLiteral("Escolha"), {"A", "B"}, escolha), EVelParada);
  s.Operador().MostrarErro(QStringLiteral("Erro"));
  s.Operador().Informar(QStringLiteral("Aviso"));
  EXPECT_FALSE(dialogo);
}

// During a stop an invoice that would ask the operator which receipt to
// print ends at once with 503, its download not tried again.
TEST_F(uServicoTest, DuringAStopAnInvoiceThatWouldAskTheOperatorEndsWith503AtOnce) {
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  std::atomic<int> downloads{0};
  TServidorTeste nota([&](const QByteArray&) {
    ++downloads;
    return resposta("200 OK", NFCeFixtureBytes("nfce111.xml"));
  });
  TVelServicoImpressao s(0);
  s.IniciarParada(std::chrono::seconds(30), std::chrono::seconds(1));
  const auto inicio = std::chrono::steady_clock::now();
  TVelHttpResponse answer;
  s.svsCommandGet(post({{"XML", nota.Url("/111.xml")}, {"QtdImpressao", "1"}}), answer);
  EXPECT_EQ(answer.Status, 503u);
  EXPECT_EQ(downloads, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
}

// An invoice whose print the stop's deadline cut (the print server no
// longer answers) is answered 503, not as shown to the operator.
TEST_F(uServicoTest, AnInvoiceWhosePrintTheStopsDeadlineCutEndsWith503) {
  ASSERT_EQ(bibliotecaPronta, CURLE_OK);
  PrivateCupsServer cups({{QStringLiteral("documentos"), true, true}});
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  TServidorTeste nota(
      [](const QByteArray&) { return resposta("200 OK", NFCeFixtureBytes("nfce111.xml")); });
  TVelServicoImpressao s(0);
  TConfiguracao config;
  config.ImpressoraPadrao = QStringLiteral("documentos");
  s.Configuracoes().Alterar(config);
  cups.Parar();
  s.IniciarParada(std::chrono::seconds(2), std::chrono::seconds(1));
  TVelHttpResponse answer;
  s.svsCommandGet(post({{"XML", nota.Url("/111.xml")}, {"SistemaVersao", "PDV"},
                        {"QtdImpressao", "1"}}),
                  answer);
  EXPECT_TRUE(VelParadaVencida());
  EXPECT_EQ(answer.Status, 503u);
  cups.Continuar();
}
