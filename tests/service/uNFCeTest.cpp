// The invoice print request in the process: the NFC-e comes from a local
// HTTP server, the receipts go to a queue of a private print server and are
// read back with the poppler tools, and the operator's dialogs are answered
// on the GUI thread while the request runs on a thread of its own.
#include "uNFCe.h"

#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelDANFCeRptFr.h"
#include "VelDANFCeRptFrA4.h"
#include "VelNFeNotasFiscais.h"
#include "VelHttpServer.h"
#include "uDownload.h"
#include "uServico.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QMessageBox>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Texts of the two fixtures served: the issuer and an item of each.
const QString Emitente111 = "ANA F. ZCHROTKE MARTIN SORVETERIA";
const QString Item111 = "Gelato Grande";
const QString EmitenteProd2 = u"Lumer Informática LTDA"_qs;

// Every line written, in order, and those also offered to the log pane; a
// log that Recusa every line raises as a full disk does.
class TLogAnotado : public IVelLogDiario {
public:
  void GravarLog(const QString& Msg) override {
    if (Recusa)
      throw Exception(QStringLiteral("Erro ao gravar o arquivo: log.txt (disco cheio)"));
    std::lock_guard<std::mutex> trava(FLock);
    FLinhas << Msg;
  }
  void msglog(const QString& Msg) noexcept override {
    GravarLogSemFalha(Msg);
    std::lock_guard<std::mutex> trava(FLock);
    FPainel << Msg;
  }
  QStringList Linhas() const {
    std::lock_guard<std::mutex> trava(FLock);
    return FLinhas;
  }
  QStringList Painel() const {
    std::lock_guard<std::mutex> trava(FLock);
    return FPainel;
  }
  int Contar(const QString& Linha) const { return static_cast<int>(Linhas().count(Linha)); }

  std::atomic<bool> Recusa = false;

private:
  mutable std::mutex FLock;
  QStringList FLinhas;
  QStringList FPainel;
};

// Settings that a test changes; each reading takes PausaMs, and the most
// readings running at one moment are counted.
class TConfiguracaoTeste : public IVelConfiguracao {
public:
  TConfiguracao Configuracao() const override {
    const int dentro = ++FDentro;
    int maximo = FMaximo;
    while (dentro > maximo && !FMaximo.compare_exchange_weak(maximo, dentro)) {
    }
    if (PausaMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(PausaMs));
    --FDentro;
    std::lock_guard<std::mutex> trava(FLock);
    return FValores;
  }
  void Definir(const TConfiguracao& Valores) {
    std::lock_guard<std::mutex> trava(FLock);
    FValores = Valores;
  }
  int MaximoAoMesmoTempo() const { return FMaximo; }

  int PausaMs = 0;

private:
  mutable std::mutex FLock;
  TConfiguracao FValores;
  mutable std::atomic<int> FDentro = 0;
  mutable std::atomic<int> FMaximo = 0;
};

// Answers every modal window that comes up while it lives, in turn, with
// Act(n, window), n counting from 0; Act must close the window.
class TRespostas {
public:
  explicit TRespostas(std::function<void(int, QWidget*)> Act) : FAct(std::move(Act)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { tick(); });
    FTimer.start(5);
  }
  int Vistas() const { return FVistas; }

private:
  void tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (FOcupado || modal == nullptr || !modal->isVisible())
      return;
    FOcupado = true;
    FAct(FVistas++, modal);
    if (modal->isVisible()) {
      ADD_FAILURE() << "the answer left \"" << modal->windowTitle().toStdString() << "\" open";
      CloseWindow(modal);
    }
    FOcupado = false;
  }

  std::function<void(int, QWidget*)> FAct;
  QTimer FTimer;
  int FVistas = 0;
  bool FOcupado = false;
};

// The choice dialog's options, its preselected option and its title.
struct TDialogo {
  QStringList Opcoes;
  QString Marcada;
  QString Titulo;
};

TDialogo lerDialogo(QWidget* Janela) {
  TDialogo d;
  d.Titulo = Janela->windowTitle();
  for (QRadioButton* radio : Janela->findChildren<QRadioButton*>()) {
    d.Opcoes << radio->text();
    if (radio->isChecked())
      d.Marcada = radio->text();
  }
  return d;
}

// Picks Opcao in the choice dialog and confirms it; an empty Opcao cancels.
void escolher(QWidget* Janela, const QString& Opcao) {
  auto* dialogo = qobject_cast<QDialog*>(Janela);
  ASSERT_NE(dialogo, nullptr);
  if (Opcao.isEmpty()) {
    dialogo->reject();
    return;
  }
  for (QRadioButton* radio : Janela->findChildren<QRadioButton*>())
    if (radio->text() == Opcao)
      radio->setChecked(true);
  dialogo->accept();
}

// The queue's and the test server's state, shared by every test of the
// program: one print server, queue "recibos", no default destination.
class NFCeTest : public ServiceFoldersTest {
protected:
  static void SetUpTestSuite() {
    FCups = new PrivateCupsServer({{QStringLiteral("recibos"), false, true}});
  }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
  }

  void SetUp() override {
    ServiceFoldersTest::SetUp();
    ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString();
    VelReceiptEnginePrinter() = TVelPrintSettings();
    FAntes = FCups->Trabalhos();
    TConfiguracao config;
    config.ImpressoraPadrao = QStringLiteral("recibos");
    Ajustes.Definir(config);
    Impressao = std::make_unique<TVelImpressaoNFCe>(Ajustes, Log, Operador, EmAndamento);
  }

  void TearDown() override {
    Impressao.reset();
    VelReceiptEnginePrinter() = TVelPrintSettings();
    ServiceFoldersTest::TearDown();
  }

  // The request, run on a thread of its own while the GUI thread answers.
  void imprimir(const QString& Caminho, const QString& SistemaVersao, const QString& Qtd) {
    RunOnOtherThread([&] {
      Impressao->ImprimirNFCe(Servidor.Url(Caminho), SistemaVersao, "ana", "t", Qtd, Tentativas);
    });
  }

  // The jobs that arrived since FAntes was taken: Esperados of them and any
  // stray one (TrabalhosNovos).
  QStringList novos(int Esperados = 0) const { return FCups->TrabalhosNovos(FAntes, Esperados); }
  static std::unique_ptr<PdfFile> pdf(const QString& Trabalho) {
    return std::make_unique<PdfFile>(FCups->BytesDoTrabalho(Trabalho.mid(4).chopped(4).toInt()));
  }

  std::atomic<int> FFalhas = 0;
  TServidorTeste Servidor{[this](const QByteArray& Pedido) {
    const QByteArray caminho = alvo(Pedido);
    if (caminho == "/111.xml")
      return resposta("200 OK", NFCeFixtureBytes("nfce111.xml"));
    if (caminho == "/prod2.xml")
      return resposta("200 OK", NFCeFixtureBytes("NFCeProd2.xml"));
    if (caminho == "/51.xml") {
      // One more invoice than a text may hold.
      const QByteArray nota = NFCeFixtureBytes("nfce111.xml");
      return resposta("200 OK", nota.mid(nota.indexOf("<nfeProc")).repeated(51));
    }
    if (caminho == "/pagina.html")
      return resposta("200 OK", "<html><body>Nota indisponível</body></html>");
    if (caminho == "/depois-de-2.xml")
      return ++FFalhas <= 2 ? resposta("404 Not Found", "") : resposta("200 OK", NFCeFixtureBytes("nfce111.xml"));
    return resposta("404 Not Found", "");
  }};
  TLogAnotado Log;
  TConfiguracaoTeste Ajustes;
  TVelOperador Operador;
  std::atomic<bool> EmAndamento = false;
  std::unique_ptr<TVelImpressaoNFCe> Impressao;
  // Three attempts, none waiting for the next.
  const TTentativasNFCe Tentativas{3, 0};

  static PrivateCupsServer* FCups;
  QStringList FAntes;
};

PrivateCupsServer* NFCeTest::FCups = nullptr;

const QString PrefixoErro = QString::fromUtf16(PrefixoErroNFCe);
const QString PapelA4 = "A4";
const QString Papel80 = "80";

} // namespace

TEST_F(NFCeTest, TheComponentsStartWithTheirDesignSettings) {
  Impressao->Executar([](TVelNFe& VelNFe, TVelNFeDANFCeRpt& Rpt, TVelNFeDANFCeRptA4& RptA4) {
    const TConfiguracoesNFe& c = *VelNFe.Configuracoes();
    EXPECT_EQ(c.Geral().ModeloDF(), moNFCe);
    EXPECT_EQ(c.Geral().VersaoQRCode(), veqr000);
    EXPECT_FALSE(c.Geral().Salvar());
    EXPECT_FALSE(c.Arquivos().Salvar());
    EXPECT_EQ(c.WebServices().UF(), "RO");
    EXPECT_EQ(c.WebServices().QuebradeLinha(), "|");
    EXPECT_FALSE(c.Certificados().VerificarValidade());
    EXPECT_EQ(VelNFe.DANFE(), nullptr);

    EXPECT_EQ(Rpt.LarguraBobina, 300);
    EXPECT_EQ(Rpt.FonteLinhaItem.Name, "Lucida Console");
    EXPECT_EQ(Rpt.FonteLinhaItem.Size, 9);
    EXPECT_EQ(Rpt.TamanhoLogoHeight, 0);
    EXPECT_EQ(Rpt.TipoDANFE(), tiSemGeracao);
    EXPECT_TRUE(Rpt.MostraPreview);
    const double margens80[] = {Rpt.MargemSuperior, Rpt.MargemInferior, Rpt.MargemEsquerda,
                                Rpt.MargemDireita};
    EXPECT_THAT(margens80, ::testing::ElementsAre(0.8, 0.8, 0.6, 3.0));
    const double margensA4[] = {RptA4.MargemSuperior, RptA4.MargemInferior,
                                RptA4.MargemEsquerda, RptA4.MargemDireita};
    EXPECT_THAT(margensA4, ::testing::ElementsAre(10, 10, 15, 10));
    EXPECT_EQ(RptA4.TipoDANFE(), tiSemGeracao);
  });
}

// Each option of the choice dialog, in the order an operator might pick
// them: the summary after the detailed receipt uses the printer that one set.
TEST_F(NFCeTest, EachVariantPrintsWhatTheOperatorPicks) {
  struct TCaso {
    QString Opcao;  // empty: cancel
    QString Papel;  // empty: nothing prints
    bool ComItens;
  };
  const TCaso casos[] = {
      {"DANFCe Detalhado", Papel80, true},
      {"DANFCe Resumido", Papel80, false},
      {"DANFCe Detalhado em papel A4", PapelA4, true},
      {u"Não imprimir"_qs, "", false},
      {"", "", false},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Opcao.toStdString());
    FAntes = FCups->Trabalhos();
    std::vector<TDialogo> vistos;
    {
      TRespostas respostas([&](int, QWidget* Janela) {
        vistos.push_back(lerDialogo(Janela));
        escolher(Janela, caso.Opcao);
      });
      imprimir("/111.xml", "", "1");
    }
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_EQ(vistos[0].Opcoes, OpcoesDANFCe());
    EXPECT_EQ(vistos[0].Marcada, "DANFCe Detalhado");
    EXPECT_EQ(vistos[0].Titulo, "");
    const QStringList trabalhos = novos(caso.Papel.isEmpty() ? 0 : 1);
    if (caso.Papel.isEmpty()) {
      EXPECT_TRUE(trabalhos.isEmpty());
      continue;
    }
    ASSERT_EQ(trabalhos.size(), 1);
    const auto recibo = pdf(trabalhos[0]);
    const QSizeF papel = recibo->PageSize();
    if (caso.Papel == PapelA4) {
      EXPECT_NEAR(papel.width(), 595.3, 1.0);
      EXPECT_NEAR(papel.height(), 841.9, 1.0);
    } else {
      EXPECT_NEAR(papel.width(), 79 / 25.4 * 72, 1.0);
    }
    const QString texto = recibo->Text();
    EXPECT_TRUE(texto.contains(Emitente111) || texto.contains("TUTTINUTTI")) << texto.toStdString();
    EXPECT_EQ(texto.contains(Item111), caso.ComItens) << texto.toStdString();
  }
  EXPECT_EQ(Log.Contar("QtdImpressao: 1"), 5);
  EXPECT_FALSE(EmAndamento);
}

TEST_F(NFCeTest, TheCopiesFollowQtdImpressaoAndTheFlagCoversThem) {
  struct TCaso {
    QString Qtd;
    int Copias;
  };
  const TCaso casos[] = {{"2", 2}, {"abc", 1}, {"0", 0}, {"-3", 0}};
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Qtd.toStdString());
    FAntes = FCups->Trabalhos();
    std::vector<TDialogo> vistos;
    std::vector<bool> flagNoDialogo;
    {
      TRespostas respostas([&](int, QWidget* Janela) {
        vistos.push_back(lerDialogo(Janela));
        flagNoDialogo.push_back(EmAndamento);
        escolher(Janela, "DANFCe Detalhado");
      });
      imprimir("/111.xml", "", caso.Qtd);
    }
    EXPECT_EQ(static_cast<int>(vistos.size()), caso.Copias);
    for (const TDialogo& d : vistos)
      EXPECT_EQ(d.Marcada, "DANFCe Detalhado");
    EXPECT_EQ(flagNoDialogo, std::vector<bool>(caso.Copias, true));
    EXPECT_FALSE(EmAndamento);
    EXPECT_EQ(novos(caso.Copias).size(), caso.Copias);
    EXPECT_EQ(Log.Contar("QtdImpressao: " + caso.Qtd), 1);
  }
}

// A count past the maximum is refused whole, with its line, before the
// link is fetched; up to the maximum the request goes on (here to a page
// that holds no invoice, so that nothing prints either way).
TEST_F(NFCeTest, MoreCopiesThanTheMaximumAreRefusedBeforeTheDownload) {
  ASSERT_EQ(MaximoCopiasNFCe, 100);
  const QString recusa = u"Pedido recusado: QtdImpressao acima do limite de 100 cópias"_qs;
  struct TCaso {
    QString Qtd;
    bool Recusado;
  };
  const TCaso casos[] = {
      {"100", false}, {"101", true}, {"2147483647", true}, {"99999999999", false}, {"-5", false},
  };
  const QString url = Servidor.Url("/pagina.html");
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Qtd.toStdString());
    const qsizetype antes = Log.Linhas().size();
    imprimir("/pagina.html", "Sistema 1.0", caso.Qtd);
    const QStringList linhas = Log.Linhas().mid(antes);
    if (caso.Recusado) {
      EXPECT_EQ(linhas, QStringList({"QtdImpressao: " + caso.Qtd, recusa}));
    } else {
      EXPECT_EQ(linhas.count("Obtendo resposta link: " + url), 3);
      EXPECT_FALSE(linhas.contains(recusa));
    }
    EXPECT_FALSE(EmAndamento);
  }
  EXPECT_TRUE(novos().isEmpty());
}

TEST_F(NFCeTest, TheRequestLogsItsLinesInOrder) {
  const auto espera = WhenModal([](QWidget* Janela) { escolher(Janela, "DANFCe Detalhado"); });
  imprimir("/depois-de-2.xml", "", "1");
  const QString url = Servidor.Url("/depois-de-2.xml");
  const QStringList linhas = Log.Linhas();
  ASSERT_EQ(linhas.size(), 8) << linhas.join('\n').toStdString();
  EXPECT_EQ(linhas.mid(0, 2), QStringList({"Obtendo resposta link: " + url,
                                           PrefixoErro + "HTTP/1.1 404 Not Found"}));
  EXPECT_EQ(linhas.mid(2, 2), linhas.mid(0, 2));
  EXPECT_EQ(linhas.mid(4, 2), QStringList({"Obtendo resposta link: " + url, "Resposta... "}));
  EXPECT_TRUE(linhas[6].contains("<nfeProc"));
  EXPECT_EQ(linhas[7], "QtdImpressao: 1");
  EXPECT_EQ(novos(1).size(), 1);
}

TEST_F(NFCeTest, ABodyThatIsNoInvoiceFailsEveryAttemptAndPrintsNothing) {
  imprimir("/pagina.html", "Sistema 1.0", "1");
  EXPECT_EQ(Log.Contar(PrefixoErro + "Nenhuma NFCe carregada"), 3);
  EXPECT_EQ(Log.Contar("Obtendo resposta link: " + Servidor.Url("/pagina.html")), 3);
  EXPECT_TRUE(Log.Linhas().filter("QtdImpressao").isEmpty());
  EXPECT_TRUE(novos().isEmpty());
  EXPECT_FALSE(EmAndamento);
}

// No printer in the settings and no default destination: each attempt ends
// in the error after the operator's choice, and downloads again.
TEST_F(NFCeTest, WithoutAnyPrinterEachAttemptFailsWithTheInstallMessage) {
  Ajustes.Definir(TConfiguracao());
  int dialogos = 0;
  {
    TRespostas respostas([&](int, QWidget* Janela) {
      ++dialogos;
      escolher(Janela, "DANFCe Detalhado");
    });
    imprimir("/111.xml", "", "2");
  }
  EXPECT_EQ(dialogos, 3);
  EXPECT_EQ(Log.Contar(PrefixoErro + QString::fromUtf16(ErroSemImpressora)), 3);
  EXPECT_EQ(Log.Contar("QtdImpressao: 2"), 3);
  EXPECT_TRUE(novos().isEmpty());
  EXPECT_FALSE(EmAndamento);
}

// With the calling system named, a print error goes to a message box and
// the daily log for each copy; the request does not download again.
TEST_F(NFCeTest, APrintErrorWithTheCallingSystemNamedIsShownAndLogged) {
  TConfiguracao config;
  config.ImpressoraPadrao = "inexistente";
  Ajustes.Definir(config);
  QStringList caixas;
  {
    TRespostas respostas([&](int, QWidget* Janela) {
      auto* caixa = qobject_cast<QMessageBox*>(Janela);
      ASSERT_NE(caixa, nullptr);
      caixas << caixa->text();
      caixa->accept();
    });
    imprimir("/111.xml", "Sistema 1.0", "2");
  }
  const QString erro = "Ocorreu o seguinte erro: Impressora não encontrada [inexistente]";
  EXPECT_EQ(caixas, QStringList({erro, erro}));
  // The daily log holds it; the log pane is not its place.
  EXPECT_EQ(Log.Contar(erro), 2);
  EXPECT_EQ(Log.Painel(), QStringList());
  EXPECT_EQ(Log.Contar("Obtendo resposta link: " + Servidor.Url("/111.xml")), 1);
  EXPECT_TRUE(Log.Linhas().filter(PrefixoErro).isEmpty());
  EXPECT_TRUE(novos().isEmpty());
  EXPECT_FALSE(EmAndamento);
}

TEST_F(NFCeTest, WithTheCallingSystemNamedTheDetailedReceiptPrintsWithoutAsking) {
  Impressao->Executar([](TVelNFe&, TVelNFeDANFCeRpt& Rpt, TVelNFeDANFCeRptA4&) {
    EXPECT_TRUE(Rpt.MostraPreview);
  });
  imprimir("/111.xml", "Sistema 1.0", "1");
  const QStringList trabalhos = novos(1);
  ASSERT_EQ(trabalhos.size(), 1);
  const QString texto = pdf(trabalhos[0])->Text();
  EXPECT_TRUE(texto.contains(Item111));
  EXPECT_TRUE(texto.contains("Sistema 1.0")) << texto.toStdString();
  Impressao->Executar([](TVelNFe& VelNFe, TVelNFeDANFCeRpt& Rpt, TVelNFeDANFCeRptA4&) {
    EXPECT_FALSE(Rpt.MostraPreview);
    EXPECT_EQ(Rpt.Impressora, "recibos");
    EXPECT_EQ(Rpt.Site, QString::fromUtf16(SiteDANFCe));
    EXPECT_TRUE(Rpt.ImprimeNomeFantasia);  // no logo file
    EXPECT_EQ(VelNFe.NotasFiscais()->Count(), 0);
  });
}

// A log that takes no line (a full disk) costs an invoice request nothing:
// its invoice is downloaded once and every copy prints.
TEST_F(NFCeTest, ALogThatTakesNoLineCostsTheInvoiceNothing) {
  Log.Recusa = true;
  imprimir("/111.xml", "Sistema 1.0", "2");
  EXPECT_EQ(novos(2).size(), 2);
  EXPECT_EQ(Servidor.Pedidos().size(), 1u);
  EXPECT_TRUE(Log.Linhas().isEmpty());
}

// Once a request's copies end, whatever way they end, the invoice list holds
// nothing of its body. A body past the reader's limits fails each attempt
// with its reason and prints nothing.
TEST_F(NFCeTest, TheInvoiceListHoldsNothingOnceTheCopiesEnd) {
  struct TCaso {
    const char* Nome;
    QString Caminho;
    QString Sistema;
    QString Impressora;
    QString Erro;  // logged by each attempt; empty when it prints
  };
  const TCaso casos[] = {
      {"printed", "/111.xml", "Sistema 1.0", "recibos", ""},
      {"a copy fails", "/111.xml", "", "inexistente",
       "Ocorreu o seguinte erro: Impressora não encontrada [inexistente]"},
      {"more invoices than a text may hold", "/51.xml", "Sistema 1.0", "recibos",
       "Documento com mais de 50 notas fiscais"},
      {"no invoice", "/pagina.html", "Sistema 1.0", "recibos", "Nenhuma NFCe carregada"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FAntes = FCups->Trabalhos();
    const int errosAntes = Log.Contar(PrefixoErro + caso.Erro);
    TConfiguracao config;
    config.ImpressoraPadrao = caso.Impressora;
    Ajustes.Definir(config);
    {
      TRespostas respostas([&](int, QWidget* Janela) { escolher(Janela, "DANFCe Detalhado"); });
      imprimir(caso.Caminho, caso.Sistema, "1");
    }
    Impressao->Executar([](TVelNFe& VelNFe, TVelNFeDANFCeRpt&, TVelNFeDANFCeRptA4&) {
      EXPECT_EQ(VelNFe.NotasFiscais()->Count(), 0);
    });
    EXPECT_EQ(Log.Contar(PrefixoErro + caso.Erro) - errosAntes, caso.Erro.isEmpty() ? 0 : 3);
    EXPECT_EQ(novos(caso.Erro.isEmpty() ? 1 : 0).size(), caso.Erro.isEmpty() ? 1 : 0);
    EXPECT_FALSE(EmAndamento);
  }
}

// Two requests at once: each loads and prints its own invoice while the
// other waits, and both print.
TEST_F(NFCeTest, TwoRequestsAtOnceNeverOverlap) {
  Ajustes.PausaMs = 100;
  std::thread outro([&] {
    Impressao->ImprimirNFCe(Servidor.Url("/prod2.xml"), "Sistema 1.0", "ana", "", "1",
                            Tentativas);
  });
  imprimir("/111.xml", "Sistema 1.0", "1");
  outro.join();
  EXPECT_EQ(Ajustes.MaximoAoMesmoTempo(), 1);
  const QStringList trabalhos = novos(2);
  ASSERT_EQ(trabalhos.size(), 2);
  QStringList emitentes;
  for (const QString& trabalho : trabalhos) {
    const QString texto = pdf(trabalho)->Text();
    emitentes << (texto.contains(Item111) ? "111" : texto.contains(EmitenteProd2) ? "prod2" : "?");
  }
  emitentes.sort();
  EXPECT_EQ(emitentes, QStringList({"111", "prod2"}));
}

// ---- Through the dispatcher ----

namespace {

TVelHttpRequest post(std::initializer_list<TVelHttpRequest::TField> Fields) {
  TVelHttpRequest request;
  request.Method = "POST";
  request.Fields = Fields;
  return request;
}

// The lines of the daily logs under the program's folder, without stamps.
QStringList linhasDoLog(const QString& Home) {
  QStringList linhas;
  QDirIterator arquivos(Home + "/Log", {"Log*.txt"}, QDir::Files, QDirIterator::Subdirectories);
  while (arquivos.hasNext())
    for (const QByteArray& linha : ReadFileBytes(arquivos.next()).split('\n'))
      if (linha.size() > 20)
        linhas << QString::fromLatin1(linha.mid(20)).chopped(1);
  return linhas;
}

} // namespace

// While the copies print, other requests are dropped; once they are done a
// request prints again.
TEST_F(NFCeTest, RequestsWhileTheCopiesPrintAreDropped) {
  const QString etiquetas = Home.path() + "/etiquetas.prn";
  TVelServicoImpressao servico(0);
  TConfiguracao config;
  config.ImpressoraPadrao = "recibos";
  config.CaminhoLPT = "FILE:" + etiquetas;
  servico.Configuracoes().Alterar(config);
  const TVelHttpRequest etiqueta =
      post({{"TipoImpressao", "OSEtiquetaArgox"},
            {"DadosPrincipais", R"([{"Empresa_NomeFantasia":"Loja","ColunaNaBobina":"1",)"
                                R"("QuantidadeEtiquetas":"1","Id":"7","Cliente_Nome":"Ana",)"
                                R"("Cliente_Telefone":"1"}])"}});
  const TVelHttpRequest documento = post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "[]"}});

  {
    TRespostas respostas([&](int, QWidget* Janela) {
      TVelHttpResponse resposta;
      servico.svsCommandGet(etiqueta, resposta);
      servico.svsCommandGet(documento, resposta);
      escolher(Janela, "DANFCe Detalhado");
    });
    RunOnOtherThread([&] {
      TVelHttpResponse resposta;
      servico.svsCommandGet(post({{"XML", Servidor.Url("/111.xml")}, {"QtdImpressao", "1"}}),
                            resposta);
    });
    EXPECT_EQ(respostas.Vistas(), 1);
  }
  EXPECT_EQ(linhasDoLog(Home.path()).count(u"Impressão em andamento..."_qs), 2)
      << linhasDoLog(Home.path()).join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(etiquetas));
  EXPECT_EQ(servico.DocumentosPendentes(), 0u);
  EXPECT_EQ(novos(1).size(), 1);

  TVelHttpResponse resposta;
  servico.svsCommandGet(etiqueta, resposta);
  EXPECT_TRUE(ReadFileBytes(etiquetas).size() > 0);
}
