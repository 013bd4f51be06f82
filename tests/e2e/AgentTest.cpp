// The agent as a whole: start-up, single instance, the listener's answers,
// the daily log of each request, the settings file and the reconnect timer.
#include "VelBase.h"
#include "support/VelAgentProcess.h"

#include <QFile>
#include <QTcpServer>

#include <thread>

#include <gtest/gtest.h>

TEST(Agent, AGetIsAnswered200EmptyWithOneLogLine) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const TAnswer answer = send(agent.Port, "?TipoImpressao=Recibo40&DadosPrincipais=x");
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Body, "");
  ASSERT_TRUE(agent.waitForLog("Desconectado...", 2));
  EXPECT_EQ(dispatcherLines(agent.logLines()), QStringList{"Recebendo comando..."});
  agent.stop();
}

TEST(Agent, AFormPostIsLoggedStepByStep) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const QByteArray body = "TipoImpressao=VendaOrcamento&DadosRecebidos=%5B%7B%22Cliente_Nome%22"
                          "%3A%22Jo%C3%A3o+da+Silva%22%7D%5D&DadosProdutos=%5B%5D";
  const TAnswer answer =
      send(agent.Port, "?TipoImpressao=Recibo40", &body, "application/x-www-form-urlencoded");
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Body, "");
  ASSERT_TRUE(agent.waitForLog("Desconectado...", 2));
  EXPECT_EQ(dispatcherLines(agent.logLines()),
            QStringList({"Done post stream", "Recebendo comando...", "Recebendo comando (POST)",
                         "TipoImpressao: VendaOrcamento",
                         u"DadosRecebidos:[{\"Cliente_Nome\":\"João da Silva\"}]"_qs,
                         "Field 'NomeImagemQrCode' not found"}));
  agent.stop();
}

TEST(Agent, APostWithXmlIsAnInvoiceRequestAndAJsonBodyCarriesNoFields) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const QByteArray json = "{\"TipoImpressao\":\"Recibo40\"}";
  EXPECT_EQ(send(agent.Port, "", &json, "application/json").Status, 200);
  // No server answers the invoice link, so the request goes on retrying for
  // some 26 seconds: its answer is not awaited, and the agent is stopped
  // once the second attempt has failed.
  const QByteArray form =
      "TipoImpressao=Recibo40&DadosPrincipais=x&XML=http%3A%2F%2F127.0.0.1%3A1%2Fn.xml";
  const std::jthread invoice(
      [&] { send(agent.Port, "", &form, "application/x-www-form-urlencoded", 60000); });
  ASSERT_TRUE(agent.waitForLogStartingWith("Erro ao consultar nfce: ", 2));
  agent.stop();

  const QStringList lines = dispatcherLines(agent.logLines());
  const QString attempt = "Obtendo resposta link: http://127.0.0.1:1/n.xml";
  ASSERT_GE(lines.size(), 10) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(0, 8),
            QStringList({"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao:",
                         "Done post stream", "Recebendo comando...", "Recebendo comando (POST)",
                         "XML...", attempt}));
  EXPECT_TRUE(lines[8].startsWith("Erro ao consultar nfce: ")) << lines[8].toStdString();
  EXPECT_EQ(lines[9], attempt);
}

TEST(Agent, ASecondCopyEndsAtOnceWhileTheFirstRuns) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  agent.start(agent.Other, freePort());
  ASSERT_TRUE(agent.Other.waitForFinished(AgentStartDeadlineMs));
  EXPECT_EQ(agent.Other.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(agent.Other.exitCode(), 0);
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  agent.stop();
}

TEST(Agent, APortInUseEndsTheStartUpWithAClearError) {
  Agent agent;
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  agent.start(agent.Main, holder.serverPort());
  ASSERT_TRUE(agent.Main.waitForFinished(AgentStartDeadlineMs));
  EXPECT_EQ(agent.Main.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(agent.Main.exitCode(), 0);
  const QString expected =
      QStringLiteral("Não foi possível abrir a porta %1: ").arg(holder.serverPort());
  EXPECT_TRUE(QString::fromLocal8Bit(agent.Main.readAllStandardError()).contains(expected));
  EXPECT_TRUE(agent.logLines().value(0).startsWith(expected));
}

TEST(Agent, AfterAClientLeavesTheListenerRestartsAndKeepsAnswering) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  ASSERT_TRUE(agent.waitForLog("Tentando reconectar...", 2));
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  EXPECT_EQ(agent.logLines().count("Recebendo comando..."), 1);
  agent.stop();
}

TEST(Agent, TheSettingsFileIsReadAtStartAndWrittenInItsNormalForm) {
  Agent agent;
  QFile file(agent.Config.path() + "/cfg.dat");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<cfg.dat>\n<MargemEsquerda></MargemEsquerda><MargemDireita>4</MargemDireita>"
             "<ImpressoraPadrao>Caixa \xE7</ImpressoraPadrao>"
             "<CaminhoLogotipo>/l.bmp</CaminhoLogotipo></cfg.dat>\n");
  file.close();
  ASSERT_TRUE(agent.startAndWait());
  agent.stop();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "<cfg.dat>\r\n"
                            "  <MargemEsquerda>2</MargemEsquerda>\r\n"
                            "  <MargemDireita>4</MargemDireita>\r\n"
                            "  <ImpressoraPadrao>Caixa \xE7</ImpressoraPadrao>\r\n"
                            "  <CaminhoLPT></CaminhoLPT>\r\n"
                            "  <CaminhoLogotipo>/l.bmp</CaminhoLogotipo>\r\n"
                            "</cfg.dat>\r\n");
}
