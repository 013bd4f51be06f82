// Service-order documents through the whole agent: the settings file names
// a queue of a private print server, the requests carry their JSON, the QR
// pictures come from a local HTTP server, and the job that reaches the
// queue is read back as a PDF (text, paper, picture).
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelProcessFigures.h"
#include "support/VelRawHttp.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QUrl>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The address that the QR server's picture encodes; every printed QR picture must decode back to
// exactly this text.
const QByteArray UrlAcompanhamento = "https://os.exemplo.com.br/acompanhar/4711";

// Members are built in declaration order (cups, then the QR server, then agent) and destroyed in
// reverse, so the agent is stopped and gone before either server.
class DocumentsTest : public ::testing::Test {
protected:
  // Posts a form with the fields, percent-encoded.
  long post(const std::vector<std::pair<QByteArray, QString>>& Campos) {
    // Fields are joined with '&' in the given order. Only values are percent-encoded, so names
    // must already be URL-safe: {{"A","x y"}} gives "A=x%20y".
    QByteArray corpo;
    for (const auto& [nome, valor] : Campos)
      corpo += (corpo.isEmpty() ? "" : "&") + nome + "=" + QUrl::toPercentEncoding(valor);
    // Only the HTTP status is returned; the answer's body is dropped.
    return send(agent.Port, "", &corpo, "application/x-www-form-urlencoded", 20000).Status;
  }

  // The server answers with a picture only for /qr/qr4711.png, so the request data must name that
  // file under this base.
  QString caminhoWeb() const { return qr.Url(QStringLiteral("/qr/")); }

  // The private server comes first: the agent takes its place from the
  // environment.
  PrivateCupsServer cups{{{QStringLiteral("documentos"), true, true}}};
  // Any other target gets a 404 with an empty body.
  TServidorTeste qr{[](const QByteArray& Pedido) {
    return alvo(Pedido) == "/qr/qr4711.png" ? resposta("200 OK", QrPng(UrlAcompanhamento))
                                            : resposta("404 Not Found", "");
  }};
  Agent agent;
};

} // namespace

TEST_F(DocumentsTest, ServiceOrderDocumentsGoStraightToTheQueueOfTheSettings) {
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  // The queue named here, "documentos", is the one the private print server was built with, so
  // jobs land where cups.Trabalhos looks.
  WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "documentos", "", ""));
  ASSERT_TRUE(agent.startAndWait());

  EXPECT_EQ(post({{"TipoImpressao", "OSComprovante"},
                  {"DadosPrincipais", JsonUmObjeto(DadosComprovanteOS(caminhoWeb()))},
                  {"DadosAcessorios", R"([{"Quantidade":"1","Acessorio_Nome":"Carregador"}])"}}),
            200);
  // The job count is checked before the second post, so job 1 is the receipt and job 2 the
  // warranty, as the expectations below assume.
  ASSERT_EQ(cups.Trabalhos(1).size(), 1) << agent.logLines().join('\n').toStdString();
  EXPECT_EQ(post({{"TipoImpressao", "OSTermoGarantia"},
                  {"DadosPrincipais", JsonUmObjeto(DadosTermoGarantiaOS(caminhoWeb()))},
                  {"DadosServicos", JsonLinhas("Servico_Descricao", {"Troca de tela"})}}),
            200);
  ASSERT_EQ(cups.Trabalhos(2).size(), 2) << agent.logLines().join('\n').toStdString();

  struct Esperado {
    int trabalho;
    QStringList textos;
  };
  const Esperado esperados[] = {
      {1,
       {"Oficina Bom Conserto", "COMPROVANTE DE", u"ORDEM DE SERVIÇO"_qs, "4711", "Maria Souza",
        "Valor 150,00", u"Previsão do Orçamento: 15/12/2026 às 16:45 horas"_qs,
        u"Acessórios que acompanha o aparelho:"_qs, "1 Carregador"}},
      {2,
       {"Oficina Bom Conserto", "TERMO DE GARANTIA", "4711", "Maria Souza", "O Valor de 150,00",
        u"SERVIÇO EXECUTADO"_qs, "Troca de tela", u"A violação da etiqueta"_qs}},
  };
  for (const Esperado& e : esperados) {
    SCOPED_TRACE(e.trabalho);
    const QByteArray bytes = cups.BytesDoTrabalho(e.trabalho);
    ASSERT_TRUE(bytes.startsWith("%PDF")) << bytes.left(40).toStdString();
    const PdfFile pdf(bytes);
    const QString texto = pdf.Text();
    // Passes only when ForaDeOrdem returns an empty string for the page text and the expected
    // list.
    EXPECT_EQ(ForaDeOrdem(texto, e.textos).toStdString(), "") << texto.toStdString();
    // The paper is 76.2 mm wide and 297 mm long: 76.2 / 25.4 × 72 = 216 pt and 297 / 25.4 × 72 ≈
    // 841.9 pt, within 1 pt.
    EXPECT_NEAR(pdf.PageSize().width(), 76.2 / 25.4 * 72, 1.0);
    EXPECT_NEAR(pdf.PageSize().height(), 297 / 25.4 * 72, 1.0);
    const QString imagem = PrimeiraImagem(pdf);
    ASSERT_FALSE(imagem.isEmpty());
    EXPECT_EQ(LerCodigos(imagem), QString::fromUtf8(UrlAcompanhamento));
  }
  EXPECT_EQ(cups.TituloDoTrabalho(1), "ComprovanteOS");
  EXPECT_EQ(cups.TituloDoTrabalho(2), "TermoGarantiaOS");
  // One picture request per document: two posts, two fetches.
  EXPECT_EQ(qr.Pedidos().size(), 2u);
  EXPECT_TRUE(QFile::exists(agent.Home.path() + "/Imagens/qr4711.png"));
  agent.stop();
}

TEST_F(DocumentsTest, AFillThatFailsPrintsNothingAndIsLogged) {
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "documentos", "", ""));
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_EQ(post({{"TipoImpressao", "OSTermoGarantia"},
                  {"DadosPrincipais", JsonUmObjeto(DadosTermoGarantiaOS(caminhoWeb()))},
                  {"DadosServicos", "[]"}}),
            200);
  // The failed fill is seen only through this log line; the post itself still answers 200.
  EXPECT_TRUE(agent.waitForLog("Cannot perform this operation on a closed dataset"))
      << agent.logLines().join('\n').toStdString();
  // A good one after it still prints, and it is the only job.
  EXPECT_EQ(post({{"TipoImpressao", "OSTermoGarantia"},
                  {"DadosPrincipais", JsonUmObjeto(DadosTermoGarantiaOS(caminhoWeb()))},
                  {"DadosServicos", ""}}),
            200);
  // The first post queued nothing, so job 1 belongs to the second post.
  ASSERT_EQ(cups.Trabalhos(1).size(), 1);
  EXPECT_TRUE(PdfFile(cups.BytesDoTrabalho(1)).Text().contains("TERMO DE GARANTIA"));
  agent.stop();
  // Checked again after the agent stops, so that no late job from the failed fill was queued.
  EXPECT_EQ(cups.Trabalhos().size(), 1);
}

TEST_F(DocumentsTest, ReceiptsWhoseQrPictureIsTooLargeAreRefusedWhileAnotherHostPrints) {
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "documentos", "", ""));
  ASSERT_TRUE(agent.startAndWait());
  // The peak resident size is divided by 1024 to get KiB, the unit that the message at the end
  // prints.
  const qint64 repouso = VelProcessMemory(agent.Main.processId(), "VmHWM") / 1024;
  ASSERT_GT(repouso, 0);
  // 5600 x 5600 pixels, 125 MB decoded, in a PNG of a few KB.
  const QByteArray png = PngEmBranco(5600, 5600);
  ASSERT_FALSE(png.isEmpty());
  const QByteArray pequeno = QrPng(UrlAcompanhamento);
  TServidorTeste imagens{[&](const QByteArray& Pedido) {
    // Targets under /grande/ get the blank giant; every other target gets the real QR picture.
    return resposta("200 OK", alvo(Pedido).startsWith("/grande/") ? png : pequeno);
  }, true};
  const auto corpo = [&](const QString& Caminho, const QString& Nome) {
    // NomeImagemQrCode is overridden so that each request saves its picture under its own name,
    // which the per-request log check below relies on.
    const QVariantMap dados = DadosComprovanteOS(imagens.Url(Caminho), {{"NomeImagemQrCode", Nome}});
    return "TipoImpressao=OSComprovante&DadosPrincipais=" +
           QUrl::toPercentEncoding(JsonUmObjeto(dados)) + "&DadosAcessorios=%5B%5D";
  };

  constexpr int Grandes = 8;
  // Eight large requests and one from another source address all run at once, so the small receipt
  // competes with the refused ones.
  std::vector<std::thread> pedidos;
  std::vector<long> respostas(Grandes);
  QByteArray outroHost;
  for (int i = 0; i < Grandes; ++i)
    pedidos.emplace_back([&, i, c = corpo("/grande/", QStringLiteral("grande%1.png").arg(i))] {
      // Each thread writes only its own slot, and the vector is sized before any thread starts.
      respostas[i] = send(agent.Port, "", &c, "application/x-www-form-urlencoded", 20000).Status;
    });
  pedidos.emplace_back([&, c = corpo("/qr/", QStringLiteral("qr4711.png"))] {
    outroHost = postAnnounced(connectFrom(agent.Port, "127.0.0.2"), c, "application/x-www-form-urlencoded");
  });
  // Every thread is joined before anything is checked, so all answers and log lines are in place.
  for (std::thread& pedido : pedidos)
    pedido.join();

  EXPECT_TRUE(outroHost.startsWith("HTTP/1.1 200 ")) << outroHost.toStdString();
  for (int i = 0; i < Grandes; ++i) {
    EXPECT_EQ(respostas[i], 200);
    EXPECT_TRUE(agent.waitForLog(u"Imagem inválida: "_qs + agent.Home.path() +
                                 QStringLiteral("/Imagens/grande%1.png").arg(i)))
        << agent.logLines().join('\n').toStdString();
  }
  // The other host's receipt is the only job, with its QR picture.
  ASSERT_EQ(cups.Trabalhos(1).size(), 1) << agent.logLines().join('\n').toStdString();
  const PdfFile pdf(cups.BytesDoTrabalho(1));
  EXPECT_TRUE(pdf.Text().contains("COMPROVANTE DE"));
  const QString imagem = PrimeiraImagem(pdf);
  ASSERT_FALSE(imagem.isEmpty());
  EXPECT_EQ(LerCodigos(imagem), QString::fromUtf8(UrlAcompanhamento));
  // No picture was decoded: the agent's peak rose by less than one of them
  // (122,500 KiB), the other host's print and a sanitizer's own bookkeeping
  // included.
  const qint64 pico = VelProcessMemory(agent.Main.processId(), "VmHWM") / 1024;
  // 100 × 1024 KiB is below the 122,500 KiB that a single decoded picture would add.
  EXPECT_LT(pico - repouso, 100 * 1024) << "repouso " << repouso << " KiB, pico " << pico << " KiB";
  agent.stop();
  EXPECT_EQ(cups.Trabalhos().size(), 1);
}
