// Service-order documents through the whole agent: the settings file names
// a queue of a private print server, the requests carry their JSON, the QR
// pictures come from a local HTTP server, and the job that reaches the
// queue is read back as a PDF (text, paper, picture).
#include "support/VelAgentProcess.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelServiceOrderData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QByteArray UrlAcompanhamento = "https://os.exemplo.com.br/acompanhar/4711";

class DocumentsTest : public ::testing::Test {
protected:
  // Posts a form with the fields, percent-encoded.
  long post(const std::vector<std::pair<QByteArray, QString>>& Campos) {
    QByteArray corpo;
    for (const auto& [nome, valor] : Campos)
      corpo += (corpo.isEmpty() ? "" : "&") + nome + "=" + QUrl::toPercentEncoding(valor);
    return send(agent.Port, "", &corpo, "application/x-www-form-urlencoded", 20000).Status;
  }

  QString caminhoWeb() const { return qr.Url(QStringLiteral("/qr/")); }

  // The private server comes first: the agent takes its place from the
  // environment.
  PrivateCupsServer cups{{{QStringLiteral("documentos"), true, true}}};
  TServidorTeste qr{[](const QByteArray& Pedido) {
    return alvo(Pedido) == "/qr/qr4711.png" ? resposta("200 OK", QrPng(UrlAcompanhamento))
                                            : resposta("404 Not Found", "");
  }};
  Agent agent;
};

} // namespace

TEST_F(DocumentsTest, ServiceOrderDocumentsGoStraightToTheQueueOfTheSettings) {
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "documentos", "", ""));
  ASSERT_TRUE(agent.startAndWait());

  EXPECT_EQ(post({{"TipoImpressao", "OSComprovante"},
                  {"DadosPrincipais", JsonUmObjeto(DadosComprovanteOS(caminhoWeb()))},
                  {"DadosAcessorios", R"([{"Quantidade":"1","Acessorio_Nome":"Carregador"}])"}}),
            200);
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
    EXPECT_EQ(ForaDeOrdem(texto, e.textos).toStdString(), "") << texto.toStdString();
    EXPECT_NEAR(pdf.PageSize().width(), 76.2 / 25.4 * 72, 1.0);
    EXPECT_NEAR(pdf.PageSize().height(), 297 / 25.4 * 72, 1.0);
    const QString imagem = PrimeiraImagem(pdf);
    ASSERT_FALSE(imagem.isEmpty());
    EXPECT_EQ(LerCodigos(imagem), QString::fromUtf8(UrlAcompanhamento));
  }
  EXPECT_EQ(cups.TituloDoTrabalho(1), "ComprovanteOS");
  EXPECT_EQ(cups.TituloDoTrabalho(2), "TermoGarantiaOS");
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
  EXPECT_TRUE(agent.waitForLog("Cannot perform this operation on a closed dataset"))
      << agent.logLines().join('\n').toStdString();
  // A good one after it still prints, and it is the only job.
  EXPECT_EQ(post({{"TipoImpressao", "OSTermoGarantia"},
                  {"DadosPrincipais", JsonUmObjeto(DadosTermoGarantiaOS(caminhoWeb()))},
                  {"DadosServicos", ""}}),
            200);
  ASSERT_EQ(cups.Trabalhos(1).size(), 1);
  EXPECT_TRUE(PdfFile(cups.BytesDoTrabalho(1)).Text().contains("TERMO DE GARANTIA"));
  agent.stop();
  EXPECT_EQ(cups.Trabalhos().size(), 1);
}
