// NFC-e receipts through the whole agent: the settings file names a queue of
// a private print server, the invoice XML comes from a local HTTP server,
// and each job that reaches the queue is read back as a PDF (text, paper,
// consumer QR code).
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <chrono>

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

class InvoiceTest : public ::testing::Test {
protected:
  // Posts a form with the fields, percent-encoded.
  long post(const std::vector<std::pair<QByteArray, QString>>& Campos) {
    QByteArray corpo;
    for (const auto& [nome, valor] : Campos)
      corpo += (corpo.isEmpty() ? "" : "&") + nome + "=" + QUrl::toPercentEncoding(valor);
    return send(agent.Port, "", &corpo, "application/x-www-form-urlencoded", 60000).Status;
  }

  // Starts the agent with the queue of the private server as its printer.
  bool iniciar() {
    if (!cups.Pronto()) {
      ADD_FAILURE() << cups.Log().toStdString();
      return false;
    }
    WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "recibos", "", ""));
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
