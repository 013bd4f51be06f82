// The program's stop (SIGTERM) through the whole agent: what it answered 200
// for prints before it ends, a request in progress is answered, and the stop
// ends within a minute whatever the printers do.
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelPrivateCups.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QElapsedTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// How long a stop may take, from its signal to the program's end.
constexpr int StopLimitMs = 60000;

class StopTest : public ::testing::Test {
protected:
  // The settings file with the document printer Impressora and the label
  // path Caminho.
  void settings(const char* Impressora, const QString& Caminho) {
    WriteFileBytes(agent.Config.path() + "/cfg.dat",
                   CfgDatBytes("2", "2", Impressora, Caminho.toUtf8().constData(), ""));
  }

  // Posts a form with the fields, percent-encoded, and waits for the answer
  // at most TimeoutMs; its status (0: no answer).
  long post(const std::vector<std::pair<QByteArray, QString>>& Fields, int TimeoutMs = 20000) {
    QByteArray body;
    for (const auto& [name, value] : Fields)
      body += (body.isEmpty() ? "" : "&") + name + "=" + QUrl::toPercentEncoding(value);
    return send(agent.Port, "", &body, "application/x-www-form-urlencoded", TimeoutMs).Status;
  }

  // Sends SIGTERM and waits for the agent's end; how long it took, or -1
  // when it did not end within StopDeadlineMs (it is then killed).
  qint64 terminate() {
    QElapsedTimer clock;
    clock.start();
    agent.Main.terminate();
    if (!agent.Main.waitForFinished(StopDeadlineMs)) {
      agent.Main.kill();
      agent.Main.waitForFinished(5000);
      return -1;
    }
    EXPECT_EQ(agent.Main.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.Main.exitCode(), 0);
    return clock.elapsed();
  }

  QString log() const { return agent.logLines().join('\n'); }

  // Starts the agent with the label path Caminho and posts, on a thread of
  // its own, a job of twenty labels served from Data; returns once the agent
  // has the labels' data, the thread putting the job's answer in Status.
  std::jthread postTwentyLabels(const QString& Caminho, const TServidorTeste& Data,
                                std::atomic<long>& Status) {
    settings("", Caminho);
    if (!agent.startAndWait())
      return {};
    std::jthread sender([this, &Data, &Status] {
      Status = post({{"TipoImpressao", "EtiquetaElginL42DTSemCodigoBarras"},
                     {"Link", Data.Url("/etiquetas")}},
                    StopDeadlineMs + 5000);
    });
    EXPECT_TRUE(agent.waitForLogStartingWith("Resposta..."));
    return sender;
  }

  Agent agent;
};

} // namespace

// Forty documents answered 200, then SIGTERM as the last answer arrives:
// every one of them prints before the program ends.
TEST_F(StopTest, DocumentsAnsweredBeforeASigtermAllPrint) {
  PrivateCupsServer cups({{QStringLiteral("documentos"), true, true}});
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  settings("documentos", QString());
  ASSERT_TRUE(agent.startAndWait());

  constexpr int Documents = 40;
  std::atomic<int> answered{0};
  std::vector<std::thread> senders;
  for (int sender = 0; sender < 4; ++sender)
    senders.emplace_back([&, sender] {
      for (int i = 0; i < Documents / 4; ++i) {
        const QString valor = QStringLiteral("%1,00").arg(sender * 100 + i + 1);
        if (post({{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", DadosRecibo({{"Valor", valor}})}}) ==
            200)
          ++answered;
      }
    });
  for (std::thread& sender : senders)
    sender.join();
  ASSERT_EQ(answered, Documents);

  const qint64 took = terminate();
  EXPECT_GE(took, 0) << "the agent did not end";
  EXPECT_EQ(cups.Trabalhos(Documents).size(), Documents) << log().toStdString();
  EXPECT_FALSE(log().contains(u"Documento não impresso"_qs)) << log().toStdString();
}

// SIGTERM 0.3 s into a twenty-label job on a TCP printer: the job runs to its
// end and its sender is answered 200 once every label has printed.
TEST_F(StopTest, ASigtermDuringALabelJobLetsItPrintWholeAndItsSenderIsAnswered) {
  TcpPrinter printer;
  TServidorTeste data([](const QByteArray&) { return resposta("200 OK", twentyLabels()); });
  std::atomic<long> status{-1};
  std::jthread sender = postTwentyLabels(printer.PortText(), data, status);
  ASSERT_FALSE(HasFailure());
  std::this_thread::sleep_for(300ms);
  const qint64 took = terminate();
  sender.join();
  EXPECT_GE(took, 0) << "the agent did not end";
  EXPECT_EQ(status, 200) << log().toStdString();
  const auto [connections, bytes] = printer.ReceivedOver(1);
  EXPECT_EQ(bytes.count(FimPplb), 20) << log().toStdString();
  EXPECT_EQ(connections, 1);
}

// A label printer that never takes what it is sent (a pipe whose reader
// never reads) holds its job past the stop's deadline: the stop still ends
// within a minute, and the sender is told the job did not print (503),
// never an empty reply or 200.
TEST_F(StopTest, AJobThePrinterNeverTakesIsCutAtTheStopsDeadlineAnd503Answered) {
  QTemporaryDir folder;
  const QString fifo = folder.filePath("etiquetas.fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The reader opens the pipe and never reads.
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TServidorTeste data([](const QByteArray&) { return resposta("200 OK", twentyLabels()); });
  std::atomic<long> status{-1};
  std::jthread sender = postTwentyLabels(fifo, data, status);
  ASSERT_FALSE(HasFailure());
  const qint64 took = terminate();
  sender.join();
  ::close(reader);
  EXPECT_GE(took, 0) << "the agent did not end";
  EXPECT_LT(took, StopLimitMs);
  EXPECT_EQ(status, 503) << log().toStdString();
  EXPECT_TRUE(agent.logLines().contains(QString::fromUtf16(
      u"Programa encerrado antes do fim da impressão: tempo de encerramento esgotado")))
      << log().toStdString();
}

// A print server that stops answering (SIGSTOP) while documents answered
// 200 wait to print: SIGTERM still ends the agent within a minute, its log
// names each document it could not print, the next start serves, and
// nothing prints once the server answers again.
TEST_F(StopTest, WithThePrintServerStoppedASigtermEndsTheAgentAndTheNextStartServes) {
  PrivateCupsServer cups({{QStringLiteral("documentos"), true, true}});
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  settings("documentos", QString());
  ASSERT_TRUE(agent.startAndWait());

  cups.Parar();
  for (int i = 1; i <= 2; ++i)
    EXPECT_EQ(post({{"TipoImpressao", "Recibo40"},
                    {"DadosPrincipais", DadosRecibo({{"Valor", QStringLiteral("%1,00").arg(i)}})}}),
              200);
  // The first document's print waits on the server.
  std::this_thread::sleep_for(1s);
  const qint64 took = terminate();
  EXPECT_GE(took, 0) << "the agent did not end";
  EXPECT_LT(took, StopLimitMs);
  EXPECT_EQ(agent.logLines().filter(u"Documento não impresso: TipoImpressao: Recibo40"_qs).size(), 2)
      << log().toStdString();

  ASSERT_TRUE(agent.startAndWait());
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  cups.Continuar();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(cups.Trabalhos().size(), 0) << log().toStdString();
  agent.stop();
}
