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
#include <cstdint>
#include <optional>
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

// The link drops the answer to the label's Close-Job 1.5 s after the
// server sent it: the agent asks the server, which shows the job closed,
// and the label is printed: it prints once, its request is answered 200,
// and no line says it was refused or will not print.
TEST_F(PrintServerCancelsTest, ALabelWhoseCloseAnswerTheLinkDropsPrintsOnce) {
  relay.PerderResposta(IPP_OP_CLOSE_JOB, 1500ms);
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_EQ(postar(), 200);
  EXPECT_EQ(relay.Perdidas(), 1);
  const QStringList impressos = cups.TrabalhosNovos({}, 1);
  ASSERT_EQ(impressos.size(), 1) << impressos.join(u' ').toStdString();
  EXPECT_EQ(estado(PrivateCupsServer::IdDoTrabalho(impressos.first())), QStringLiteral("completed"));
  agent.stop();
  EXPECT_FALSE(log().contains(u"não será impresso"_qs)) << log().toStdString();
  EXPECT_FALSE(log().contains(u"Trabalho recusado"_qs)) << log().toStdString();
  EXPECT_EQ(cups.Trabalhos(), impressos);
}

// A label held on the server as another till's: its document waits until
// the test releases it. Asked on the server's socket.
int trabalhoDeOutroCaixa(const QByteArray& ADados) {
  cups_option_t* opcoes = nullptr;
  const int total = cupsAddOption("job-hold-until", "indefinite", 0, &opcoes);
  const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, "etiquetas", "Etiqueta do outro caixa", total, opcoes);
  cupsFreeOptions(total, opcoes);
  if (id > 0) {
    cupsStartDocument(CUPS_HTTP_DEFAULT, "etiquetas", id, "etiqueta", CUPS_FORMAT_RAW, 1);
    cupsWriteRequestData(CUPS_HTTP_DEFAULT, ADados.constData(), static_cast<size_t>(ADados.size()));
    cupsFinishDocument(CUPS_HTTP_DEFAULT, "etiquetas");
  }
  return id;
}

void liberar(int AJob) {
  ipp_t* pedido = ippNewRequest(IPP_OP_RELEASE_JOB);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/etiquetas");
  ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", AJob);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, pedido, "/jobs"));
}

// A cancel kept through a stop while the server hangs (it stopped once the
// label's document was on its way). The next start, with the server gone
// (its address refuses connections), serves at once and keeps the cancel.
// The server then comes back after a crash that lost its jobs, and another
// till's label gets the kept job's number: the start after leaves that
// label alone and says the server no longer has the agent's job; the label
// prints once.
TEST_F(PrintServerCancelsTest, AKeptCancelHoldsNoStartAndLeavesAnotherTillsJob) {
  std::optional<PrivateCupsRelay> ligacao;
  ligacao.emplace(cups.Socket(), IPP_OP_SEND_DOCUMENT, [&] { cups.Parar(); });
  ASSERT_TRUE(ligacao->Pronto());
  const std::uint16_t porta = ligacao->Porta();
  qputenv("CUPS_SERVER", ligacao->Socket().toUtf8());
  ASSERT_TRUE(agent.startAndWait());
  std::thread envio([&] { postar(); });
  const QDeadlineTimer parou(30000);
  while (!ligacao->Parou() && !parou.hasExpired())
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(ligacao->Parou());
  agent.Main.terminate();
  EXPECT_TRUE(agent.Main.waitForFinished(StopDeadlineMs));
  envio.join();
  const QString guardados = agent.Home.path() + QStringLiteral("/CancelamentosPendentes.txt");
  const QByteArray guardado = ReadFileBytes(guardados);
  ASSERT_EQ(guardado.count('\n'), 1) << log().toStdString();
  const int job = guardado.left(guardado.indexOf('\t')).toInt();
  ASSERT_GT(job, 0);

  // The start counts as served once a request of its own is answered (the
  // log holds the earlier starts' connections).
  ligacao.reset();
  const auto inicio = std::chrono::steady_clock::now();
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_NE(send(agent.Port, "").Status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);
  EXPECT_EQ(ReadFileBytes(guardados), guardado);
  agent.stop();
  EXPECT_EQ(ReadFileBytes(guardados), guardado);

  ASSERT_TRUE(cups.Esquecer()) << cups.Log().toStdString();
  ligacao.emplace(cups.Socket(), ipp_op_t(0), nullptr, ipp_op_t(0), std::chrono::milliseconds(), porta);
  ASSERT_TRUE(ligacao->Pronto());
  cupsSetServer(cups.Socket().toUtf8().constData());
  const QByteArray etiqueta = "^XA^FO20,20^FDOutro caixa^FS^XZ";
  ASSERT_EQ(trabalhoDeOutroCaixa(etiqueta), job);
  ASSERT_TRUE(agent.startAndWait());
  EXPECT_TRUE(agent.waitForLogStartingWith(
      QStringLiteral("O servidor de impressão não tem mais o trabalho %1 da impressora [etiquetas]: ").arg(job)))
      << log().toStdString();
  EXPECT_EQ(cups.EstadoDoTrabalho(job), QStringLiteral("pending-held"));
  liberar(job);
  EXPECT_EQ(cups.TrabalhosNovos({}, 1), QStringList{QStringLiteral("job-%1.prn").arg(job)});
  EXPECT_EQ(cups.BytesDoTrabalho(job), etiqueta);
  EXPECT_EQ(cups.EstadoDoTrabalho(job), QStringLiteral("completed"));
  agent.stop();
  EXPECT_FALSE(QFileInfo::exists(guardados));
}

} // namespace
