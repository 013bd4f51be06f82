// A print the agent reported failed never prints later, through the whole
// agent and a print server over a slow link (a relay that holds chosen
// requests: bytes the agent closed normally still arrive, bytes it reset do
// not). The private server prints a job left open with a document at 60 s
// (MultipleOperationTimeout) and keeps no document of a finished job.
#include "support/VelAgentProcess.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The server's MultipleOperationTimeout, and a margin past it.
constexpr auto TempoDeTrabalhoAberto = 60s;
constexpr auto Folga = 10s;

// One service-order label, whose data the request brings: the job has no
// attempt but its own.
QByteArray umaEtiqueta() {
  const std::vector<std::pair<QByteArray, QByteArray>> campos = {
      {"TipoImpressao", "OSEtiquetaArgox"},
      {"DadosPrincipais", R"([{"Empresa_NomeFantasia": "Oficina", "ColunaNaBobina": "2",
                              "QuantidadeEtiquetas": "1", "Id": "7", "Cliente_Nome": "Ana",
                              "Cliente_Telefone": "123"}])"}};
  QByteArray body;
  for (const auto& [nome, valor] : campos)
    body += (body.isEmpty() ? "" : "&") + nome + "=" + QUrl::toPercentEncoding(QString::fromUtf8(valor));
  return body;
}

class PrintServerCancelsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
    ASSERT_TRUE(relay.Pronto());
    // The agent reaches the server through the relay only.
    qputenv("CUPS_SERVER", relay.Socket().toUtf8());
    // The test asks it through the relay too, on a connection of this
    // case's (the library keeps the last case's one otherwise).
    cupsSetServer(relay.Socket().toUtf8().constData());
    WriteFileBytes(agent.Config.path() + "/cfg.dat",
                   "<cfg.dat><CaminhoLPT>\\\\localhost\\etiquetas</CaminhoLPT></cfg.dat>");
  }

  // Posts the label; its status once answered (0: no answer in 90 s).
  long postar() {
    const QByteArray body = umaEtiqueta();
    return send(agent.Port, "", &body, "application/x-www-form-urlencoded", 90000).Status;
  }

  QString log() const { return agent.logLines().join('\n'); }

  // The state of job AJob, asked through the relay, which holds no such
  // request.
  QString estado(int AJob) const { return cups.EstadoDoTrabalho(AJob); }

  // Waits until the relay has dealt with AHeld held requests.
  void aguardarRetidos(int AHeld, std::chrono::seconds APrazo) {
    const QDeadlineTimer prazo(APrazo);
    while (relay.Entregues() + relay.Descartados() < AHeld && !prazo.hasExpired())
      std::this_thread::sleep_for(100ms);
  }

  PrivateCupsServer cups{{{QStringLiteral("etiquetas"), true, true}}};
  PrivateCupsRelay relay{cups.Socket(), ipp_op_t(0), nullptr};
  Agent agent;
};

// The server takes the label's document 31 s late: the agent has reported
// the print failed at 30 s and cancelled the job; the late document brings
// the job back with it, and the agent cancels it again once that exchange
// ends. Past the server's time-out for open jobs nothing has printed and no
// document waits.
TEST_F(PrintServerCancelsTest, ADocumentTheServerTakesLateIsCancelledAgain) {
  relay.Reter(IPP_OP_SEND_DOCUMENT, 31s);
  ASSERT_TRUE(agent.startAndWait());
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(postar(), 200);
  const QStringList falhas = agent.logLines().filter(
      u"Tempo esgotado no servidor de impressão ao enviar o documento [etiquetas] (30000 ms): o documento pode "
      u"ainda ser impresso, até que o servidor de impressão confirme o cancelamento do trabalho "_qs);
  ASSERT_EQ(falhas.size(), 1) << log().toStdString();
  const int job = falhas.first().section(u' ', -1).toInt();
  ASSERT_GT(job, 0);

  aguardarRetidos(1, 30s);
  EXPECT_EQ(relay.Entregues(), 1);
  EXPECT_TRUE(agent.waitForLog(QStringLiteral("O servidor de impressão confirmou o cancelamento do trabalho %1 da "
                                              "impressora [etiquetas]: o documento não será impresso")
                                   .arg(job)))
      << log().toStdString();
  std::this_thread::sleep_until(inicio + TempoDeTrabalhoAberto + Folga);
  EXPECT_EQ(estado(job), QStringLiteral("canceled"));
  EXPECT_EQ(cups.DocumentosNoSpool(), QStringList());
  EXPECT_EQ(cups.Trabalhos(), QStringList());
  agent.stop();
}

// A slow server (the job's creation answered 22 s late, its document held
// 40 s) and SIGTERM a second after the label request: the stop cuts the
// print at its deadline and the sender is told 503; the cancel, which the
// server cannot yet make final (the document is still on its way), is kept
// and the log says the document may still print; the document, reset with
// the agent's end, never arrives; the agent started again at once sends the
// cancel kept, and nothing prints nor waits on the server.
TEST_F(PrintServerCancelsTest, ACancelLeftAtTheStopIsSentAtTheNextStart) {
  relay.Reter(IPP_OP_CREATE_JOB, 22s);
  relay.Reter(IPP_OP_SEND_DOCUMENT, 40s);
  ASSERT_TRUE(agent.startAndWait());
  const auto inicio = std::chrono::steady_clock::now();
  std::atomic<long> status{-1};
  std::thread envio([&] { status = postar(); });
  std::this_thread::sleep_for(1s);
  agent.Main.terminate();
  EXPECT_TRUE(agent.Main.waitForFinished(StopDeadlineMs));
  envio.join();
  EXPECT_EQ(status, 503);
  const QStringList falhas = agent.logLines().filter(
      u"Tempo esgotado no servidor de impressão ao enviar o documento [etiquetas] (parada do programa): o "
      u"documento pode ainda ser impresso, até que o servidor de impressão confirme o cancelamento do trabalho "_qs);
  ASSERT_EQ(falhas.size(), 1) << log().toStdString();
  const int job = falhas.first().section(u' ', -1).toInt();
  ASSERT_GT(job, 0);
  EXPECT_EQ(agent.logLines().count(
                QStringLiteral("Cancelamento do trabalho %1 da impressora [etiquetas] não confirmado pelo servidor de "
                               "impressão antes do encerramento: o documento pode ainda ser impresso; o cancelamento "
                               "será enviado de novo no próximo início do programa")
                    .arg(job)),
            1)
      << log().toStdString();
  const QString guardados = agent.Home.path() + QStringLiteral("/CancelamentosPendentes.txt");
  EXPECT_TRUE(QFileInfo::exists(guardados));

  ASSERT_TRUE(agent.startAndWait());
  EXPECT_TRUE(agent.waitForLog(QStringLiteral("O servidor de impressão confirmou o cancelamento do trabalho %1 da "
                                              "impressora [etiquetas]: o documento não será impresso")
                                   .arg(job)))
      << log().toStdString();
  // The start rewrites the file once its wait for the cancels has ended.
  const QDeadlineTimer semArquivo(15000);
  while (QFileInfo::exists(guardados) && !semArquivo.hasExpired())
    std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(QFileInfo::exists(guardados));

  // The held creation reached the server; the document, reset with the
  // first agent's end, never does.
  aguardarRetidos(2, 60s);
  EXPECT_EQ(relay.Entregues(), 1);
  EXPECT_EQ(relay.Descartados(), 1);
  std::this_thread::sleep_until(inicio + 22s + TempoDeTrabalhoAberto + Folga);
  EXPECT_EQ(estado(job), QStringLiteral("canceled"));
  EXPECT_EQ(cups.DocumentosNoSpool(), QStringList());
  EXPECT_EQ(cups.Trabalhos(), QStringList());
  agent.stop();
}

} // namespace
