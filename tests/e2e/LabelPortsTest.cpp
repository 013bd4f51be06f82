// A label job to a network printer through the whole agent ends only once
// the printer has taken its bytes: a printer that takes the connection and
// closes it without reading (switched off, reset, a serial-to-network box
// that drops the link) fails the job with the port's error in the daily log,
// and a label request that downloads its data tries again as it does for
// any failed attempt; a printer that reads prints the job once, with no
// error line.
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QUrl>

#include <vector>

#include <gtest/gtest.h>

namespace {

// The settings file of Agent with the label path Porta.
void labelPath(const Agent& AAgent, const QString& APorta) {
  WriteFileBytes(AAgent.Config.path() + "/cfg.dat",
                 "<cfg.dat><CaminhoLPT>" + APorta.toLatin1() + "</CaminhoLPT></cfg.dat>");
}

// Posts the form fields, percent-encoded; the answer comes once the job has
// ended.
long post(const Agent& AAgent, const std::vector<std::pair<QByteArray, QByteArray>>& AFields) {
  QByteArray body;
  for (const auto& [name, value] : AFields)
    body += (body.isEmpty() ? "" : "&") + name + "=" + QUrl::toPercentEncoding(QString::fromUtf8(value));
  return send(AAgent.Port, "", &body, "application/x-www-form-urlencoded", 60000).Status;
}

// One service-order label, whose data the request brings: the job has no
// attempt but its own.
const std::vector<std::pair<QByteArray, QByteArray>> OneServiceOrderLabel = {
    {"TipoImpressao", "OSEtiquetaArgox"},
    {"DadosPrincipais", R"([{"Empresa_NomeFantasia": "Oficina", "ColunaNaBobina": "2",
                            "QuantidadeEtiquetas": "1", "Id": "7", "Cliente_Nome": "Ana",
                            "Cliente_Telefone": "123"}])"}};
const QByteArray OneServiceOrderJob = InicioPpla +
                                      "121100001700405OFICINA\r111100001500405OS Interna\r131100001000445" "7\r"
                                      "121100000550405Ana               \r121100000150405" "123\r" +
                                      FimPpla;

TEST(LabelPorts, AOneLabelJobFailsWithThePortsErrorWhenThePrinterClosesWithoutReading) {
  struct Caso {
    const char* Nome;
    int Closed;
    QByteArray Printed;
    bool Failed;
  };
  const std::vector<Caso> casos = {
      {"closes the connection without reading", 1, QByteArray(), true},
      {"reads the label", 0, OneServiceOrderJob, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TcpPrinter printer(2000, caso.Closed);
    Agent agent;
    labelPath(agent, printer.PortText());
    ASSERT_TRUE(agent.startAndWait());
    EXPECT_EQ(post(agent, OneServiceOrderLabel), 200);
    EXPECT_EQ(printer.ReceivedOver(1).second, caso.Printed);
    // The daily log keeps the message without its trailing blank.
    const QString erro = QStringLiteral("Erro gravando em: %1").arg(printer.PortText());
    if (caso.Failed)
      EXPECT_TRUE(agent.waitForLog(erro)) << agent.logLines().join('\n').toStdString();
    const QStringList lines = agent.logLines();
    EXPECT_EQ(lines.count(erro), caso.Failed ? 1 : 0);
    if (!caso.Failed)
      EXPECT_TRUE(lines.filter(QStringLiteral("Erro")).isEmpty()) << lines.join('\n').toStdString();
    agent.stop();
  }
}

// A label request whose data comes from its link tries again after an
// attempt whose printer closed without reading, as it does after any failed
// attempt: the second connection reads the label, which prints once.
TEST(LabelPorts, ADownloadedLabelIsTriedAgainAfterThePrinterClosedWithoutReading) {
  TcpPrinter printer(2000, 1);
  TServidorTeste data([](const QByteArray&) {
    return resposta("200 OK",
                    R"([{"Empresa": "Loja Virtual", "Codigo": "77", "Link": "https://velorim.test/p?id=77"}])",
                    "Content-Type: application/json; charset=utf-8\r\n");
  });
  Agent agent;
  labelPath(agent, printer.PortText());
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_EQ(post(agent, {{"TipoImpressao", "EtiquetaElginL42DTComQRCodeLVT"},
                         {"Link", data.Url(QStringLiteral("/qr")).toUtf8()}}),
            200);
  const QByteArray job = InicioPplb +
                         "A304,1,0,2,1,2,N,\"Loja Virtual\"\nA304,48,0,2,1,1,N,\"ID: 77\"\n"
                         "b352,72,Q,m2,s5,eL,iA,\"https://velorim.test/p?id=77\"\n" +
                         FimPplb;
  EXPECT_EQ(printer.ReceivedOver(2).second, job);
  EXPECT_EQ(data.Pedidos().size(), 2u);
  const QStringList lines = agent.logLines();
  EXPECT_EQ(lines.count(QStringLiteral("Erro ao consultar: Erro gravando em: %1").arg(printer.PortText())), 1)
      << lines.join('\n').toStdString();
  agent.stop();
}

} // namespace
