// The document job's shared parts (detail tables, print stamp, output
// options) and the print queue of the service on the GUI thread: jobs from
// several threads print in order, each once; with a printer in the settings
// they go straight to its queue, without one through the modal preview, one
// preview at a time; a print error reaches the operator and the log.
#include "uServico.h"

#include "VelBase.h"
#include "VelHttpServer.h"
#include "uDocumento.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelRawHttp.h"
#include "support/VelSalesData.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr char Fila[] = "velorim-docs";

// A job whose report prints its title on one page.
std::unique_ptr<TVelDocumento> documento(const QString& Titulo,
                                         const QString& Tipo = QStringLiteral("OSComprovante")) {
  auto d = std::make_unique<TVelDocumento>();
  d->TipoImpressao = Tipo;
  d->Relatorio = std::make_unique<TVelReport>();
  d->Relatorio->Title = Titulo;
  d->Relatorio->PaperWidthMM = 76.2;
  auto* rotulo = d->Relatorio->AddBand(TVelBandKind::Title, 40)->Add<TVelReportLabel>(0, 0, 200, 20);
  rotulo->Caption = Titulo;
  DefinirOpcoesSaida(*d->Relatorio);
  return d;
}

// Fails the test and closes any modal window that shows up while it lives.
class TSemJanelas {
public:
  TSemJanelas() {
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      if (QWidget* janela = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "unexpected window " << janela->windowTitle().toStdString();
        CloseWindow(janela);
      }
    });
    FTimer.start(20);
  }

private:
  QTimer FTimer;
};

class uDocumentoTest : public ServiceFoldersTest {
protected:
  // One print server for the whole program: the print library keeps the
  // server it first reached.
  static void SetUpTestSuite() { FCups = new PrivateCupsServer({{Fila, true, true}}); }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
  }
  static PrivateCupsServer* FCups;

  // The number of jobs the server has taken so far.
  static int trabalhos() { return static_cast<int>(FCups->Trabalhos().size()); }

  void TearDown() override {
    Servico.reset();
    ServiceFoldersTest::TearDown();
  }

  TVelServicoImpressao& servico(const QString& Impressora = QString()) {
    if (!Servico) {
      Servico = std::make_unique<TVelServicoImpressao>(0);
      TConfiguracao config = Servico->Configuracoes().Configuracao();
      config.ImpressoraPadrao = Impressora;
      Servico->Configuracoes().Alterar(config);
    }
    return *Servico;
  }

  QString logDoDia() const {
    return QString::fromLatin1(ReadFileBytes(Home.path() + "/Log/2026/dez/Log11_12_2026.txt"));
  }

  FormatSettingsGuard Settings;
  std::unique_ptr<TVelServicoImpressao> Servico;
};

PrivateCupsServer* uDocumentoTest::FCups = nullptr;

} // namespace

TEST_F(uDocumentoTest, DetailTablesStampAndOutputOptions) {
  TVelDocumento d;
  const TVelReportPipeline& itens =
      TabelaDetalhe(d, R"([{"Codigo":"1","Nome":"Capa"},{"Nome":"Chip","Codigo":"2"},{"Codigo":"3"}])");
  ASSERT_EQ(d.Tabelas.size(), 1u);
  EXPECT_EQ(d.Tabelas[0].get(), &itens);
  ASSERT_EQ(itens.RecordCount(), 3);
  EXPECT_EQ(itens.Value(0, "Codigo"), "1");
  EXPECT_EQ(itens.Value(0, "Nome"), "Capa");
  EXPECT_EQ(itens.Value(0, "Preco"), "");
  EXPECT_EQ(itens.Value(1, "Nome"), "Chip");
  EXPECT_EQ(itens.Value(1, "codigo"), "2");
  EXPECT_EQ(itens.Value(2, "Nome"), "");
  for (const char* vazio : {"", "[]"})
    EXPECT_EQ(MessageOf([&] { TabelaDetalhe(d, QString::fromLatin1(vazio)); }),
              "Cannot perform this operation on a closed dataset")
        << vazio;
  EXPECT_TRUE(MessageOf([&] { TabelaDetalhe(d, R"({"Codigo":"1"})"); }).startsWith(u"JSON inválido"_qs));
  EXPECT_EQ(d.Tabelas.size(), 1u);

  EXPECT_EQ(CarimboImpressao(), "11/12/2026 14:30");

  TVelReport r;
  r.MarginLeftMM = 5;
  r.MarginRightMM = 4;
  r.MarginTopMM = 6.35;
  r.PrinterSetup.PrinterName = "antiga";
  DefinirOpcoesSaida(r);
  EXPECT_TRUE(r.ShowPrintDialog);
  EXPECT_EQ(r.MarginLeftMM, 0);
  EXPECT_EQ(r.MarginRightMM, 0);
  EXPECT_EQ(r.MarginTopMM, 6.35);
  EXPECT_TRUE(r.PrinterSetup.PrinterName.isEmpty());
}

TEST_F(uDocumentoTest, JobsFromSeveralThreadsPrintInOrderEachOnceStraightToThePrinter) {
  PrivateCupsServer& cups = *FCups;
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  const int antes = trabalhos();
  TVelServicoImpressao& s = servico(Fila);
  const TSemJanelas semJanelas;

  constexpr int Threads = 4;
  constexpr int PorThread = 3;
  RunOnOtherThread([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([&s, t] {
        for (int i = 0; i < PorThread; ++i)
          s.Enfileirar(documento(QStringLiteral("T%1-%2").arg(t).arg(i),
                                 i % 2 ? QStringLiteral("Recibo") : QStringLiteral("OSComprovante")));
      });
    for (std::thread& thread : threads)
      thread.join();
  });
  ASSERT_TRUE(ProcessEventsUntil([&] { return s.DocumentosPendentes() == 0; }, 30000));

  ASSERT_EQ(cups.Trabalhos(antes + Threads * PorThread).size(), antes + Threads * PorThread);
  // Titles by job number: each thread's jobs in the order it queued them.
  QStringList emOrdem;
  for (int id = antes + 1; id <= antes + Threads * PorThread; ++id) {
    emOrdem << QString::fromUtf8(cups.TituloDoTrabalho(id));
    EXPECT_TRUE(cups.BytesDoTrabalho(id).startsWith("%PDF")) << id;
  }
  for (int t = 0; t < Threads; ++t) {
    const QStringList daThread = emOrdem.filter(QStringLiteral("T%1-").arg(t));
    EXPECT_EQ(daThread, QStringList({QStringLiteral("T%1-0").arg(t), QStringLiteral("T%1-1").arg(t),
                                     QStringLiteral("T%1-2").arg(t)}))
        << emOrdem.join(' ').toStdString();
  }

  // From one thread, the order is the order of the calls.
  for (const char* titulo : {"um", "dois", "tres"})
    s.Enfileirar(documento(QString::fromLatin1(titulo)));
  ASSERT_TRUE(ProcessEventsUntil([&] { return s.DocumentosPendentes() == 0; }));
  ASSERT_EQ(cups.Trabalhos(antes + Threads * PorThread + 3).size(), antes + Threads * PorThread + 3);
  const int base = antes + Threads * PorThread;
  EXPECT_EQ(cups.TituloDoTrabalho(base + 1), "um");
  EXPECT_EQ(cups.TituloDoTrabalho(base + 2), "dois");
  EXPECT_EQ(cups.TituloDoTrabalho(base + 3), "tres");
}

TEST_F(uDocumentoTest, WithoutAPrinterOnePreviewAtATimeAndAJobQueuedMeanwhileWaits) {
  TVelServicoImpressao& s = servico();
  QStringList vistos;
  bool segundoEsperou = false;
  const auto primeiro = WhenModal([&](QWidget* janela) {
    if (vistos.isEmpty()) {
      vistos << janela->windowTitle();
      EXPECT_TRUE(janela->windowState() & Qt::WindowMaximized);
      // A job queued while this preview is open: the timers fire in this
      // window's event loop, but no second preview opens.
      s.Enfileirar(documento(QStringLiteral("B")));
      ProcessEventsUntil([] { return false; }, 200);
      segundoEsperou = QApplication::activeModalWidget() == janela && s.DocumentosPendentes() == 1;
    }
    CloseWindow(janela);
  });
  s.Enfileirar(documento(QStringLiteral("A")));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !vistos.isEmpty(); }));
  const auto segundo = WhenModal([&](QWidget* janela) {
    vistos << janela->windowTitle();
    CloseWindow(janela);
  });
  ASSERT_TRUE(ProcessEventsUntil([&] { return vistos.size() == 2; }));
  EXPECT_EQ(vistos, QStringList({"A", "B"}));
  EXPECT_TRUE(segundoEsperou);
  EXPECT_EQ(s.DocumentosPendentes(), 0u);
}

TEST_F(uDocumentoTest, APrintErrorGoesToTheOperatorAndTheLogAndTheNextJobStillPrints) {
  PrivateCupsServer& cups = *FCups;
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  const int antes = trabalhos();
  TVelServicoImpressao& s = servico(QStringLiteral("fila-que-nao-existe"));
  QString mensagem;
  {
    const auto erro = WhenModal([&](QWidget* janela) {
      if (auto* caixa = qobject_cast<QMessageBox*>(janela))
        mensagem = caixa->text();
      // The next job waits while the error box is open.
      TConfiguracao config = s.Configuracoes().Configuracao();
      config.ImpressoraPadrao = QString::fromLatin1(Fila);
      s.Configuracoes().Alterar(config);
      ProcessEventsUntil([] { return false; }, 100);
      EXPECT_EQ(s.DocumentosPendentes(), 1u);
      CloseWindow(janela);
    });
    s.Enfileirar(documento(QStringLiteral("falha")));
    s.Enfileirar(documento(QStringLiteral("depois"), QStringLiteral("Carne")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !mensagem.isEmpty(); }));
  }
  EXPECT_EQ(mensagem, u"Impressora não encontrada [fila-que-nao-existe]"_qs);
  EXPECT_TRUE(logDoDia().contains(u"Impressora não encontrada [fila-que-nao-existe]"_qs));
  // The printer is read when each job prints: the second one reaches it.
  ASSERT_TRUE(ProcessEventsUntil([&] { return s.DocumentosPendentes() == 0; }));
  ASSERT_EQ(cups.Trabalhos(antes + 1).size(), antes + 1);
  EXPECT_EQ(cups.TituloDoTrabalho(antes + 1), "depois");
}

TEST_F(uDocumentoTest, AReceiptGoesStraightToThePrinterAndPreviewsAgainOnceThePrinterIsCleared) {
  PrivateCupsServer& cups = *FCups;
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  TServidorTeste qr([](const QByteArray&) { return resposta("200 OK", QrPng("https://os/1")); });
  const QString principal = JsonUmObjeto(DadosComprovanteOS(qr.Url("/")));
  const int antes = trabalhos();
  TVelServicoImpressao& s = servico(Fila);

  // The request's routine runs on a connection thread.
  {
    const TSemJanelas semJanelas;
    RunOnOtherThread([&] { s.OSComprovante(principal, "[]"); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return s.DocumentosPendentes() == 0; }));
  }
  ASSERT_EQ(cups.Trabalhos(antes + 1).size(), antes + 1);
  EXPECT_EQ(cups.TituloDoTrabalho(antes + 1), "ComprovanteOS");

  TConfiguracao config = s.Configuracoes().Configuracao();
  config.ImpressoraPadrao.clear();
  s.Configuracoes().Alterar(config);
  QString previa;
  {
    const auto resposta = WhenModal([&](QWidget* janela) {
      previa = janela->windowTitle();
      CloseWindow(janela);
    });
    RunOnOtherThread([&] { s.OSComprovante(principal, "[]"); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return !previa.isEmpty(); }));
  }
  EXPECT_EQ(previa, "ComprovanteOS");
  EXPECT_EQ(trabalhos(), antes + 1);
}

TEST(TVelFilaDocumentos, HoldsAtMostItsLimitAndRefusesTheNextWithoutTouchingTheOthers) {
  TVelFilaDocumentos fila(2);
  fila.Acrescentar(documento(QStringLiteral("um")));
  fila.Acrescentar(documento(QStringLiteral("dois"), QStringLiteral("Recibo")));
  EXPECT_EQ(MessageOf([&] { fila.Acrescentar(documento(QStringLiteral("tres"))); }),
            u"Documento recusado: 2 documentos aguardando impressão"_qs);
  // The refusal for lack of room is told apart from a fill's other errors.
  EXPECT_THROW(fila.Acrescentar(documento(QStringLiteral("tres"))), EVelFilaCheia);
  EXPECT_EQ(fila.Tamanho(), 2u);
  // The job being printed has left the queue: there is room again.
  EXPECT_EQ(fila.Retirar()->Relatorio->Title, "um");
  fila.Acrescentar(documento(QStringLiteral("quatro")));
  EXPECT_EQ(fila.Retirar()->Relatorio->Title, "dois");
  EXPECT_EQ(fila.Retirar()->Relatorio->Title, "quatro");
  EXPECT_EQ(fila.Retirar(), nullptr);
  EXPECT_EQ(TVelFilaDocumentos().Tamanho(), 0u);
}

// What a document holds beyond its own charges: the texts of its
// components, sub-reports included; nothing of the design, of its detail
// tables or of its pictures, which carry charges of their own.
TEST(TVelFilaDocumentos, MemoryOfADocumentCountsTheTextsOfItsComponents) {
  auto d = documento(QStringLiteral("titulo"));       // 6 characters
  TVelReportBand& banda = *d->Relatorio->Bands().front();
  banda.Add<TVelReportMemo>(0, 20, 100, 10)->Lines = QString(1000, u'm');
  auto* sub = banda.Add<TVelReportSubReport>(0, 30, 100, 10);
  sub->Report().AddBand(TVelBandKind::Detail, 10)->Add<TVelReportLabel>(0, 0, 50, 10)->Caption =
      QString(100, u's');
  auto* imagem = banda.Add<TVelReportPicture>(0, 40, 10, 10);
  imagem->Picture = QImage(10, 20, QImage::Format_ARGB32);
  TabelaDetalhe(*d, R"([{"a":"xx","b":"yyy"},{"a":"z"}])");
  EXPECT_EQ(MemoriaDoDocumento(*d), 2 * (6 + 1000 + 100));
}

// A detail table charges its rows what they cost to lay out and print, on
// top of the table itself, and the document carries that charge with the
// texts the queue charges; a table whose rows do not fit is refused before
// it joins the document.
TEST(TVelFilaDocumentos, ADocumentCarriesTheChargeOfItsRowsIntoTheQueue) {
  TVelMemoryBudget orcamento(qint64(1) << 30, qint64(1) << 20);
  TVelFilaDocumentos fila(8);
  {
    const TVelMemoryScope pedido(orcamento, "cliente");
    auto d = documento(QStringLiteral("titulo"));
    TabelaDetalhe(*d, R"([{"Nome":"Capa","Codigo":"1"},{"Nome":"Chip"}])", {"Nome", "Preco"});
    EXPECT_EQ(d->Carga.Bytes(), 2 * CustoLinhaImpressa + 8 * CustoCaractereImpresso);
    const qint64 tabela = orcamento.Held("cliente") - d->Carga.Bytes();
    EXPECT_GT(tabela, 0);
    fila.Acrescentar(std::move(d));
    EXPECT_EQ(orcamento.Held("cliente"),
              tabela + 2 * CustoLinhaImpressa + 8 * CustoCaractereImpresso + 2 * 6);

    // Empty objects: each one is a band to lay out all the same.
    auto grande = documento(QStringLiteral("grande"));
    QString vazios = QStringLiteral(R"([{"Nome":"a"})");
    for (int k = 0; k < 1000; ++k)
      vazios += QStringLiteral(",{}");
    vazios += u']';
    EXPECT_EQ(MessageOf([&] { TabelaDetalhe(*grande, vazios); }),
              u"Documento recusado: memória de pedidos e downloads acima do limite de 1048576 bytes "
              "por endereço"_qs);
    EXPECT_TRUE(grande->Tabelas.empty());
    EXPECT_EQ(grande->Carga.Bytes(), 0);
  }
  fila.Retirar();
  EXPECT_EQ(orcamento.Held(), 0);
}

// A waiting document stays on its request's account until it leaves the
// queue's hands: past the request's share it is refused, and the ones
// waiting stay; printed (taken out and let go), its bytes come back.
TEST(TVelFilaDocumentos, AWaitingDocumentStaysOnItsRequestsAccountUntilItIsLetGo) {
  TVelMemoryBudget orcamento(100000, 5000);
  TVelFilaDocumentos fila(8);
  const auto comTexto = [](const QString& Titulo, int Caracteres) {
    auto d = documento(Titulo);
    d->Relatorio->Bands().front()->Add<TVelReportMemo>(0, 20, 100, 10)->Lines =
        QString(Caracteres, u'x');
    return d;
  };
  {
    const TVelMemoryScope pedido(orcamento, "cliente");
    fila.Acrescentar(comTexto(QStringLiteral("um"), 1000));
    EXPECT_EQ(orcamento.Held("cliente"), 2004);
    fila.Acrescentar(comTexto(QStringLiteral("dois"), 1000));
    EXPECT_EQ(MessageOf([&] { fila.Acrescentar(comTexto(QStringLiteral("tres"), 1000)); }),
              u"Documento recusado: memória de pedidos e downloads acima do limite de 5000 bytes "
              "por endereço"_qs);
    EXPECT_EQ(fila.Tamanho(), 2u);
  }
  // The request has ended; its documents are still on its account.
  EXPECT_EQ(orcamento.Held("cliente"), 4012);
  {
    const TVelMemoryScope outro(orcamento, "outro");
    fila.Acrescentar(comTexto(QStringLiteral("de outro"), 1000));
  }
  fila.Retirar();
  EXPECT_EQ(orcamento.Held("cliente"), 2008);
  auto segundo = fila.Retirar();
  EXPECT_EQ(segundo->Relatorio->Title, "dois");
  EXPECT_EQ(orcamento.Held("cliente"), 2008);
  segundo.reset();
  EXPECT_EQ(orcamento.Held("cliente"), 0);
  EXPECT_EQ(orcamento.Held(), 2016);
  // Outside any request nothing is charged (the test actions).
  fila.Acrescentar(comTexto(QStringLiteral("teste"), 100000));
  EXPECT_EQ(orcamento.Held(), 2016);
}

// Receipts with long texts come from one host through the listener while
// the GUI thread is busy. They wait on the host's account, so once its share
// is taken the host's next receipt is refused with a line in the log and
// never prints, while another host's is taken; once the GUI thread is free,
// those taken print in order.
TEST_F(uDocumentoTest, WaitingDocumentsWithLongTextsReachTheirHostsShare) {
  PrivateCupsServer& cups = *FCups;
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  const QStringList anteriores = cups.Trabalhos();
  const int antes = static_cast<int>(anteriores.size());
  TVelServicoImpressao& s = servico(Fila);
  s.Iniciar();
  // A body of about 5 MiB: itself, its fields and its document's text take
  // about 25 MiB of the host's 64 while it is handled, and its document 10
  // MiB while it waits.
  QString palavras;
  for (int i = 0; palavras.size() < 5 * 1024 * 1024; ++i)
    palavras += QStringLiteral("palavra%1 ").arg(i);
  const auto recibo = [&](int Numero) {
    const QString dados =
        DadosRecibo({{"Referente", QStringLiteral("Pedido %1 ").arg(Numero) + palavras}});
    return "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(dados);
  };
  const QString recusado =
      u"Documento recusado: memória de pedidos e downloads acima do limite de 67108864 bytes "
      "por endereço"_qs;
  int aceitos = 0;
  // The requests' connection threads; the GUI thread runs no event meanwhile.
  std::thread([&] {
    for (int numero = 1; numero <= 10 && !logDoDia().contains(recusado); ++numero) {
      const QByteArray resposta = postAnnounced(connectFrom(s.Porta(), "127.0.0.2"),
                                                recibo(numero), "application/x-www-form-urlencoded");
      EXPECT_TRUE(resposta.startsWith("HTTP/1.1 200 OK")) << resposta.left(200).toStdString();
      aceitos = static_cast<int>(s.DocumentosPendentes());
    }
    EXPECT_EQ(postAnnounced(connectFrom(s.Porta(), "127.0.0.1"), recibo(100),
                            "application/x-www-form-urlencoded")
                  .left(15),
              "HTTP/1.1 200 OK");
  }).join();
  EXPECT_EQ(logDoDia().count(recusado), 1) << logDoDia().right(2000).toStdString();
  ASSERT_GE(aceitos, 2);
  EXPECT_LE(aceitos, 6);
  EXPECT_EQ(s.DocumentosPendentes(), static_cast<std::size_t>(aceitos) + 1);

  const TSemJanelas semJanelas;
  ASSERT_TRUE(ProcessEventsUntil([&] { return s.DocumentosPendentes() == 0; }, 120000));
  ASSERT_EQ(cups.TrabalhosNovos(anteriores, aceitos + 1).size(), aceitos + 1);
  const std::vector<std::pair<int, int>> impressos = {{1, 1}, {aceitos, aceitos}, {aceitos + 1, 100}};
  for (const auto& [trabalho, numero] : impressos) {
    SCOPED_TRACE(numero);
    EXPECT_TRUE(PdfFile(cups.BytesDoTrabalho(antes + trabalho))
                    .Text()
                    .contains(QStringLiteral("Pedido %1 palavra0").arg(numero)));
  }
}

// Receipt requests reach the dispatcher while the GUI thread is busy: 64 of
// them wait, each answered 200, the next is refused with a line in the log
// and answered 503 (never 200 for a document that will not print), and
// once the GUI thread is free the 64 print in order.
TEST_F(uDocumentoTest, AFillPastTheDocumentsWaitingIsRefusedAndTheWaitingOnesPrint) {
  PrivateCupsServer& cups = *FCups;
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  const QStringList anteriores = cups.Trabalhos();
  const int antes = static_cast<int>(anteriores.size());
  TVelServicoImpressao& s = servico(Fila);
  const auto recibo = [](std::size_t Numero) {
    TVelHttpRequest pedido;
    pedido.Method = "POST";
    const QString referente = QStringLiteral("Referente ao pedido %1").arg(Numero);
    pedido.Fields = {{"TipoImpressao", "Recibo40"},
                     {"DadosPrincipais", DadosRecibo({{"Referente", referente}})}};
    return pedido;
  };
  // The requests' connection thread; the GUI thread runs no event meanwhile.
  std::vector<unsigned> situacoes;
  std::thread([&] {
    for (std::size_t numero = 1; numero <= MaxDocumentosAguardando + 1; ++numero) {
      TVelHttpResponse resposta;
      s.svsCommandGet(recibo(numero), resposta);
      situacoes.push_back(resposta.Status);
    }
  }).join();
  ASSERT_EQ(MaxDocumentosAguardando, 64u);
  EXPECT_EQ(s.DocumentosPendentes(), 64u);
  std::vector<unsigned> esperadas(64, 200u);
  esperadas.push_back(503u);
  EXPECT_EQ(situacoes, esperadas);
  EXPECT_EQ(logDoDia().count(u"Documento recusado: 64 documentos aguardando impressão"_qs), 1)
      << logDoDia().toStdString();

  const TSemJanelas semJanelas;
  ASSERT_TRUE(ProcessEventsUntil([&] { return s.DocumentosPendentes() == 0; }, 60000));
  ASSERT_EQ(cups.TrabalhosNovos(anteriores, 64).size(), 64);
  for (const int numero : {1, 64}) {
    SCOPED_TRACE(numero);
    EXPECT_TRUE(PdfFile(cups.BytesDoTrabalho(antes + numero))
                    .Text()
                    .contains(QStringLiteral("Referente ao pedido %1").arg(numero)));
  }
}
