// NFC-e receipts through the whole agent: the settings file names a queue of
// a private print server, the invoice XML comes from a local HTTP server,
// and each job that reaches the queue is read back as a PDF (text, paper,
// consumer QR code).
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelRawHttp.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include "VelUtilCompatibilidade.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What the published invoice nfce111.xml prints and holds.
const QString NomeFantasia = "TUTTINUTTI GELADOS COMESTIVEIS";
const QString ChaveEmBlocos = "4120 0323 2850 8900 0185 6500 1000 0013 0518 1782 2496";
const QByteArray TextoQRCode =
    "http://www.fazenda.pr.gov.br/nfce/qrcode?p=41200323285089000185650010000013051817822496"
    "|2|2|1|9D6AB4765658166993902F7F7C26FCD0965E328F";

// The raw bytes of the first symbol zbarimg reads in a picture.
QByteArray lerSimbolo(const QString& Arquivo) {
  QByteArray lido = RunTool("zbarimg", {"-q", "--raw", "-Sbinary", Arquivo});
  if (lido.endsWith('\n'))
    lido.chop(1);
  return lido;
}

// The published invoice with Itens items in place of its four: the four in
// turn, numbered 1 to Itens.
QByteArray notaComItens(int Itens) {
  const QByteArray nota = NFCeFixtureBytes("nfce111.xml");
  const qsizetype inicio = nota.indexOf("<det nItem=");
  const qsizetype fim = nota.lastIndexOf("</det>") + 6;
  // Each published item after its opening tag.
  QList<QByteArray> publicados;
  for (qsizetype item = inicio; item >= 0 && item < fim;
       item = nota.indexOf("<det nItem=", item + 1)) {
    const qsizetype conteudo = nota.indexOf('>', item) + 1;
    publicados << nota.mid(conteudo, nota.indexOf("</det>", item) + 6 - conteudo);
  }
  QByteArray itens;
  for (int n = 1; n <= Itens; ++n)
    itens += "<det nItem=\"" + QByteArray::number(n) + "\">" +
             publicados[(n - 1) % publicados.size()] + '\n';
  return nota.left(inicio) + itens + nota.mid(fim);
}

// Xml as a server's pretty-printer writes it: each element on a line of
// its own, indented two blanks a level.
QByteArray identada(const QByteArray& Xml) {
  QByteArray saida;
  int nivel = 0;
  for (QByteArray linha : QByteArray(Xml).replace("><", ">\n<").split('\n')) {
    linha = linha.trimmed();
    if (linha.isEmpty())
      continue;
    const bool fecha = linha.startsWith("</");
    const bool abre = linha.startsWith('<') && !fecha && !linha.startsWith("<?") &&
                      !linha.endsWith("/>") && !linha.contains("</");
    if (fecha)
      --nivel;
    saida += QByteArray(2 * std::max(nivel, 0), ' ') + linha + '\n';
    if (abre)
      ++nivel;
  }
  return saida;
}

// The published invoice pretty-printed, with as many items as keep it a
// little under one log message's 64 Ki characters: some two thousand
// lines.
QByteArray notaIdentada() {
  QByteArray nota;
  for (int itens = 4;; ++itens) {
    const QByteArray maior = identada(notaComItens(itens));
    if (maior.size() > 62000)
      return nota;
    nota = maior;
  }
}

class InvoiceTest : public ::testing::Test {
protected:
  // Posts a form with the fields, percent-encoded; the answer must come
  // within PrazoMs.
  long post(const std::vector<std::pair<QByteArray, QString>>& Campos, long PrazoMs = 60000) {
    QByteArray corpo;
    for (const auto& [nome, valor] : Campos)
      corpo += (corpo.isEmpty() ? "" : "&") + nome + "=" + QUrl::toPercentEncoding(valor);
    return send(agent.Port, "", &corpo, "application/x-www-form-urlencoded", PrazoMs).Status;
  }

  // Starts the agent with the queue of the private server as its printer
  // and Logo as the shop's logo.
  bool iniciar(const QByteArray& Logo = {}) {
    if (!cups.Pronto()) {
      ADD_FAILURE() << cups.Log().toStdString();
      return false;
    }
    WriteFileBytes(agent.Config.path() + "/cfg.dat",
                   CfgDatBytes("2", "2", "recibos", "", Logo.constData()));
    return agent.startAndWait();
  }

  QString log() const { return agent.logLines().join('\n'); }

  // The private server comes first: the agent takes its place from the
  // environment.
  PrivateCupsServer cups{{{QStringLiteral("recibos"), false, true}}};
  std::atomic<int> falhas = 0;
  TServidorTeste servidor{[this](const QByteArray& Pedido) {
    const QByteArray caminho = alvo(Pedido);
    if (caminho == "/nfce/111.xml")
      return resposta("200 OK", NFCeFixtureBytes("nfce111.xml"));
    if (caminho == "/nfce/depois-de-2.xml")
      return ++falhas <= 2 ? resposta("404 Not Found", "")
                           : resposta("200 OK", NFCeFixtureBytes("nfce111.xml"));
    if (caminho == "/nfce/990-itens.xml")
      return resposta("200 OK", notaComItens(990));
    if (caminho == "/nfce/identada.xml")
      return resposta("200 OK", notaIdentada());
    if (caminho == "/nfce/pagina.html")
      return resposta("200 OK", "<html><body>Consulta fora do ar</body></html>");
    return resposta("404 Not Found", "");
  }};
  Agent agent;
};

} // namespace

TEST_F(InvoiceTest, EachCopyArrivesAsAReceiptWithTheInvoicesTextsAndQRCode) {
  ASSERT_TRUE(iniciar());
  const QString url = servidor.Url("/nfce/111.xml");
  EXPECT_EQ(post({{"XML", url},
                  {"SistemaVersao", "PDV Teste 2.1"},
                  {"Usuario", "ana"},
                  {"Tipo", "Detalhada"},
                  {"QtdImpressao", "2"}}),
            200);
  ASSERT_EQ(cups.Trabalhos(2).size(), 2) << log().toStdString();

  for (int trabalho : {1, 2}) {
    SCOPED_TRACE(trabalho);
    const QByteArray bytes = cups.BytesDoTrabalho(trabalho);
    ASSERT_TRUE(bytes.startsWith("%PDF")) << bytes.left(40).toStdString();
    const PdfFile pdf(bytes);
    const QString texto = pdf.Text();
    EXPECT_EQ(ForaDeOrdem(texto, {NomeFantasia, "CNPJ: 23.285.089/0001-85", "Gelato Grande",
                                  "30,00", ChaveEmBlocos, "PDV Teste 2.1"})
                  .toStdString(),
              "")
        << texto.toStdString();
    EXPECT_NEAR(pdf.PageSize().width(), 79 / 25.4 * 72, 1.0);
    const QString imagem = PrimeiraImagem(pdf);
    ASSERT_FALSE(imagem.isEmpty());
    EXPECT_EQ(lerSimbolo(imagem), "\xEF\xBB\xBF" + TextoQRCode);
  }
  EXPECT_EQ(cups.TituloDoTrabalho(1), "41200323285089000185650010000013051817822496-nfe.xml");

  // The request's lines, the downloaded text among them line by line.
  const QStringList linhas = dispatcherLines(agent.logLines());
  const QStringList esperadas = {"Done post stream", "Recebendo comando...",
                                 "Recebendo comando (POST)", "XML...",
                                 "Obtendo resposta link: " + url, "Resposta..."};
  ASSERT_GT(linhas.size(), esperadas.size() + 1) << log().toStdString();
  EXPECT_EQ(linhas.mid(0, esperadas.size()), esperadas);
  EXPECT_EQ(linhas.value(esperadas.size()), R"(<?xml version="1.0" encoding="UTF-8"?>)");
  EXPECT_EQ(linhas.last(), "QtdImpressao: 2");
  agent.stop();
  EXPECT_EQ(cups.Trabalhos().size(), 2);
}

TEST_F(InvoiceTest, ALinkThatFailsTwiceIsTriedAgainAndPrintsOnce) {
  ASSERT_TRUE(iniciar());
  EXPECT_EQ(post({{"XML", servidor.Url("/nfce/depois-de-2.xml")},
                  {"SistemaVersao", "PDV Teste 2.1"},
                  {"QtdImpressao", "1"}}),
            200);
  ASSERT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
  EXPECT_EQ(agent.logLines().filter("Erro ao consultar nfce: ").size(), 2) << log().toStdString();
  EXPECT_EQ(agent.logLines().count("Erro ao consultar nfce: HTTP/1.1 404 Not Found"), 2);
  EXPECT_EQ(agent.logLines().count("QtdImpressao: 1"), 1);
  agent.stop();
  EXPECT_EQ(cups.Trabalhos().size(), 1);
}

// The program's own retries: 51 attempts, each failed one followed by a
// wait of 500 ms, so the request is answered after some 26 seconds.
TEST_F(InvoiceTest, ABodyThatIsNoInvoiceFailsEachAttemptAndPrintsNothing) {
  constexpr int tentativas = 51;
  constexpr std::chrono::milliseconds espera(500);
  ASSERT_TRUE(iniciar());
  const QString url = servidor.Url("/nfce/pagina.html");
  QElapsedTimer relogio;
  relogio.start();
  EXPECT_EQ(post({{"XML", url}, {"SistemaVersao", "PDV Teste 2.1"}, {"QtdImpressao", "1"}}), 200);
  EXPECT_GE(std::chrono::milliseconds(relogio.elapsed()), tentativas * espera);
  EXPECT_EQ(agent.logLines().count("Obtendo resposta link: " + url), tentativas)
      << log().toStdString();
  EXPECT_EQ(agent.logLines().count("Erro ao consultar nfce: Nenhuma NFCe carregada"), tentativas);
  EXPECT_TRUE(agent.logLines().filter("QtdImpressao").isEmpty());
  // The agent still takes requests: the flag was never left set.
  EXPECT_EQ(post({{"XML", servidor.Url("/nfce/111.xml")},
                  {"SistemaVersao", "PDV Teste 2.1"},
                  {"QtdImpressao", "1"}}),
            200);
  EXPECT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
  agent.stop();
}

// A pretty-printed invoice of some two thousand lines is written to the
// daily log whole, line by line after "Resposta...", and prints.
TEST_F(InvoiceTest, APrettyPrintedInvoiceIsLoggedWholeAndPrints) {
  const QByteArray nota = notaIdentada();
  const QStringList linhasDaNota = QString::fromUtf8(nota).split('\n', Qt::SkipEmptyParts);
  ASSERT_GT(linhasDaNota.size(), 2000);
  ASSERT_LT(nota.size(), 64 * 1024);
  ASSERT_TRUE(iniciar());
  EXPECT_EQ(post({{"XML", servidor.Url("/nfce/identada.xml")},
                  {"SistemaVersao", "PDV Teste 2.1"},
                  {"QtdImpressao", "1"}}),
            200);
  ASSERT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
  const QStringList linhas = agent.logLines();
  const qsizetype resposta = linhas.indexOf("Resposta...");
  ASSERT_GE(resposta, 0) << log().toStdString();
  // Each of the invoice's lines in turn, read back from the Windows-1252
  // file (its indentation under the stamp's).
  qsizetype iguais = 0;
  while (iguais < linhasDaNota.size() &&
         linhas.value(resposta + 1 + iguais).trimmed() ==
             QString::fromLatin1(TextToCodePage(linhasDaNota[iguais], CP_ACP)).trimmed())
    ++iguais;
  EXPECT_EQ(iguais, linhasDaNota.size())
      << "differs at " << linhas.value(resposta + 1 + iguais).toStdString();
  EXPECT_TRUE(linhas.filter("[cortado").isEmpty()) << log().toStdString();
  EXPECT_EQ(linhas.count("QtdImpressao: 1"), 1);
  agent.stop();
}

// A count of copies no sale needs is refused whole, before the link is
// fetched, and the agent goes on taking requests.
TEST_F(InvoiceTest, ACopyCountPastTheMaximumIsRefusedAndTheNextRequestPrints) {
  ASSERT_TRUE(iniciar());
  const QString url = servidor.Url("/nfce/111.xml");
  EXPECT_EQ(post({{"XML", url}, {"SistemaVersao", "PDV Teste 2.1"}, {"QtdImpressao", "2147483647"}}),
            200);
  EXPECT_EQ(agent.logLines().count(QString::fromLatin1(
                "Pedido recusado: QtdImpressao acima do limite de 100 c\xF3pias")),
            1)
      << log().toStdString();
  EXPECT_EQ(agent.logLines().count("Obtendo resposta link: " + url), 0);
  EXPECT_EQ(post({{"XML", url}, {"SistemaVersao", "PDV Teste 2.1"}, {"QtdImpressao", "1"}}), 200);
  EXPECT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
  agent.stop();
  EXPECT_EQ(cups.Trabalhos().size(), 1);
}

// A request's copies each build the receipt and give it back: fifty copies
// of an invoice of the most items one may hold print fifty receipts, each
// with every item.
TEST_F(InvoiceTest, FiftyCopiesOfAnInvoiceOf990ItemsPrintFifty) {
  constexpr int copias = 50;
  ASSERT_TRUE(iniciar());
  EXPECT_EQ(post({{"XML", servidor.Url("/nfce/990-itens.xml")},
                  {"SistemaVersao", "PDV Teste 2.1"},
                  {"QtdImpressao", QString::number(copias)}},
                 600000),
            200);
  const QStringList trabalhos = cups.Trabalhos(copias);
  EXPECT_EQ(trabalhos.size(), copias) << log().toStdString();
  EXPECT_TRUE(agent.logLines().filter("recusado").isEmpty()) << log().toStdString();
  ASSERT_FALSE(trabalhos.isEmpty());
  const PdfFile primeiro(cups.BytesDoTrabalho(1));
  const PdfFile ultimo(cups.BytesDoTrabalho(copias));
  EXPECT_EQ(ultimo.Info("Pages"), primeiro.Info("Pages"));
  EXPECT_TRUE(ultimo.Lines().contains("990 3 Gelato Grande")) << ultimo.Text().toStdString();
  agent.stop();
}

// A shop's logo of 1500 x 1000 dots (some 6 MiB decoded) prints on every
// copy of a request: no copy pays for the ones before it.
TEST_F(InvoiceTest, ALargeLogoPrintsOnEveryCopy) {
  constexpr int copias = 4;
  QImage desenho(1500, 1000, QImage::Format_RGB32);
  for (int y = 0; y < desenho.height(); ++y)
    for (int x = 0; x < desenho.width(); ++x)
      desenho.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, (x + y) & 0xFF));
  const QString logo = agent.Home.path() + "/logo.png";
  ASSERT_TRUE(desenho.save(logo, "PNG"));
  ASSERT_TRUE(iniciar(logo.toUtf8()));
  EXPECT_EQ(post({{"XML", servidor.Url("/nfce/111.xml")},
                  {"SistemaVersao", "PDV Teste 2.1"},
                  {"QtdImpressao", QString::number(copias)}}),
            200);
  ASSERT_EQ(cups.Trabalhos(copias).size(), copias) << log().toStdString();
  EXPECT_TRUE(agent.logLines().filter("recusado").isEmpty()) << log().toStdString();
  for (int trabalho = 1; trabalho <= copias; ++trabalho) {
    SCOPED_TRACE(trabalho);
    const PdfFile pdf(cups.BytesDoTrabalho(trabalho));
    // The logo and the QR code.
    EXPECT_EQ(pdf.Images().size(), 2) << pdf.Images().join('\n').toStdString();
    EXPECT_TRUE(pdf.Text().contains(ChaveEmBlocos)) << pdf.Text().toStdString();
  }
  agent.stop();
  EXPECT_EQ(cups.Trabalhos().size(), copias);
}

// A link whose server takes the connection and never answers fails its
// attempt after the read time-out (20 s), and the next attempt comes; the
// request holds nothing for ever, and another host's invoice prints
// meanwhile.
TEST_F(InvoiceTest, ALinkThatNeverAnswersIsTriedAgainAfterItsTimeOut) {
  using Relogio = std::chrono::steady_clock;
  std::mutex trava;
  std::vector<Relogio::time_point> conexoes;
  TServidorTeste mudo(
      [&](const QByteArray&) {
        std::lock_guard<std::mutex> guarda(trava);
        conexoes.push_back(Relogio::now());
        return QByteArray();
      },
      true);
  const auto contadas = [&] {
    std::lock_guard<std::mutex> guarda(trava);
    return conexoes;
  };
  const auto esperarConexoes = [&](std::size_t Quantas, std::chrono::seconds Prazo) {
    const auto fim = Relogio::now() + Prazo;
    while (contadas().size() < Quantas && Relogio::now() < fim)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return contadas().size() >= Quantas;
  };
  ASSERT_TRUE(iniciar());

  const QByteArray corpo = "XML=" + QUrl::toPercentEncoding(mudo.Url("/nfce/mudo.xml")) +
                           "&SistemaVersao=PDV&QtdImpressao=1";
  const int pendente = connectFrom(agent.Port, "127.0.0.2");
  ASSERT_GE(pendente, 0);
  ASSERT_TRUE(sendAll(pendente, "POST / HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                    QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo));
  ASSERT_TRUE(esperarConexoes(1, std::chrono::seconds(10))) << log().toStdString();

  // Another host is served while the link is silent.
  EXPECT_EQ(post({{"XML", servidor.Url("/nfce/111.xml")},
                  {"SistemaVersao", "PDV Teste 2.1"},
                  {"QtdImpressao", "1"}}),
            200);
  EXPECT_EQ(cups.Trabalhos(1).size(), 1) << log().toStdString();
  EXPECT_EQ(contadas().size(), 1u);

  ASSERT_TRUE(esperarConexoes(2, std::chrono::seconds(40))) << log().toStdString();
  const std::vector<Relogio::time_point> vistas = contadas();
  const auto intervalo = vistas[1] - vistas[0];
  EXPECT_GE(intervalo, std::chrono::seconds(19));
  EXPECT_LT(intervalo, std::chrono::seconds(30));
  EXPECT_EQ(agent.logLines().filter("Erro ao consultar nfce: ").size(), 1)
      << log().toStdString();
  EXPECT_EQ(agent.logLines().count("Obtendo resposta link: " + mudo.Url("/nfce/mudo.xml")), 2);
  // A stop would let the request go on with its attempts: the agent is
  // killed instead.
  agent.Main.kill();
  ASSERT_TRUE(agent.Main.waitForFinished(5000));
  ::close(pendente);
}
