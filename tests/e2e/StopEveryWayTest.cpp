// Every way the agent ends is a stop: a closed terminal (SIGHUP), Ctrl+\ (SIGQUIT)
// and a lost display, as SIGTERM. What it answered 200 prints or
// is named in the daily log, never both; a request still coming is
// answered; a copy started meanwhile serves once the stopping one has
// ended; the port refuses connections as soon as the signal comes, however
// busy the window's thread is.
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"
#include "support/VelRawHttp.h"
#include "support/VelSalesData.h"
#include "support/VelServiceTestSupport.h"
#include "support/VelTcpPrinter.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// How long a stop may take, from its signal to the program's end, with room
// for a busy machine (the agent's own limit is a minute).
constexpr int StopLimitMs = 70000;

class StopEveryWay : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
    WriteFileBytes(agent.Config.path() + "/cfg.dat", CfgDatBytes("2", "2", "documentos", "", ""));
  }

  // Posts a receipt for the client Cliente; its status (0: no answer).
  long postReceipt(const QString& Cliente) const {
    const QByteArray body =
        "TipoImpressao=Recibo40&DadosPrincipais=" +
        QUrl::toPercentEncoding(DadosRecibo({{"Cliente_Nome", Cliente}}));
    return send(agent.Port, "", &body, "application/x-www-form-urlencoded", 20000).Status;
  }

  // Posts one receipt for each client, expecting 200 for each.
  void postReceipts(const QStringList& Clientes) const {
    for (const QString& cliente : Clientes)
      EXPECT_EQ(postReceipt(cliente), 200) << cliente.toStdString();
  }

  // Waits for the agent's end; how long it took from Since, or -1 when it
  // did not end within StopLimitMs (it is then killed).
  qint64 waitForEnd(const QElapsedTimer& Since) {
    if (!agent.Main.waitForFinished(static_cast<int>(std::max<qint64>(StopLimitMs - Since.elapsed(), 1)))) {
      agent.Main.kill();
      agent.Main.waitForFinished(5000);
      return -1;
    }
    return Since.elapsed();
  }

  // Each client's receipt printed (its name in the text of a job) or named
  // in the daily log as not printed (its request's lines after "Documento
  // não impresso: "), and none both.
  // The jobs that reached the print server before are passed over.
  // How many were named.
  qsizetype expectEachPrintedOrNamed(const QStringList& Clientes) {
    const QStringList linhas = agent.logLines();
    QStringList nomeados;
    for (qsizetype i = 0; i + 1 < linhas.size(); ++i)
      if (linhas[i].startsWith(u"Documento não impresso: "_qs))
        nomeados << linhas[i + 1];
    const QString registro = linhas.join('\n');
    const auto destes = std::count_if(nomeados.begin(), nomeados.end(), [&](const QString& Linha) {
      return std::any_of(Clientes.begin(), Clientes.end(),
                         [&](const QString& Cliente) { return Linha.contains(Cliente); });
    });
    // The jobs of those not named, which the server may still be writing.
    const QStringList trabalhos =
        cups.Trabalhos(static_cast<int>(trabalhosAntes + Clientes.size() - destes));
    QStringList impressos;
    for (const QString& trabalho : trabalhos)
      impressos << PdfFile(cups.BytesDoTrabalho(PrivateCupsServer::IdDoTrabalho(trabalho))).Text();
    trabalhosAntes = trabalhos.size();
    qsizetype impressosDestes = 0;
    for (const QString& texto : impressos)
      impressosDestes += std::any_of(Clientes.begin(), Clientes.end(),
                                     [&](const QString& Cliente) { return texto.contains(Cliente); });
    std::printf("%lld of %lld receipts printed, %lld named\n", static_cast<long long>(impressosDestes),
                static_cast<long long>(Clientes.size()), static_cast<long long>(destes));
    for (const QString& cliente : Clientes) {
      const auto traz = [&](const QString& Texto) { return Texto.contains(cliente); };
      const auto vezesImpresso = std::count_if(impressos.begin(), impressos.end(), traz);
      const auto vezesNomeado = std::count_if(nomeados.begin(), nomeados.end(), traz);
      EXPECT_EQ(vezesImpresso + vezesNomeado, 1)
          << cliente.toStdString() << ": printed " << vezesImpresso << " times, named "
          << vezesNomeado << " times\n"
          << registro.toStdString();
    }
    return destes;
  }

  PrivateCupsServer cups{{{QStringLiteral("documentos"), true, true}}};
  Agent agent;
  qsizetype trabalhosAntes = 0;
};

const QStringList CincoClientes = {"CLIENTE ALFA", "CLIENTE BRAVO", "CLIENTE CHARLIE",
                                   "CLIENTE DELTA", "CLIENTE ECHO"};

// Whether Process still runs after Ms milliseconds: the wait for its end is
// what looks at it (without an event loop QProcess goes on saying that a
// process that has ended runs).
bool stillRuns(QProcess& Process, int Ms) {
  return !Process.waitForFinished(Ms) && Process.state() == QProcess::Running;
}

// Whether a connection to Port is refused now.
bool refused(quint16 Port) {
  const int fd = connectFrom(Port);
  if (fd < 0)
    return true;
  ::close(fd);
  return false;
}

} // namespace

// A closed terminal (SIGHUP), Ctrl+\ (SIGQUIT), a tool's SIGUSR1 and a UPS
// tool's SIGPWR at a power failure, each with five receipts answered 200
// waiting on a print server that answers again a second later: the agent
// stops as at SIGTERM, each receipt printed or named, and ends in time with
// status 0.
TEST_F(StopEveryWay, EverySignalThatEndsAProcessStopsTheAgentAsASigtermDoes) {
  struct TCaso {
    int Sinal;
    const char* Nome;
  };
  const TCaso casos[] = {
      {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGPWR, "SIGPWR"}};
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    ASSERT_TRUE(agent.startAndWait());
    cups.Parar();
    QStringList clientes;
    for (const QString& cliente : CincoClientes)
      clientes << cliente + ' ' + QString::fromLatin1(caso.Nome);
    postReceipts(clientes);
    QElapsedTimer relogio;
    relogio.start();
    ::kill(static_cast<pid_t>(agent.Main.processId()), caso.Sinal);
    std::this_thread::sleep_for(1s);
    cups.Continuar();
    const qint64 levou = waitForEnd(relogio);
    EXPECT_GE(levou, 0) << "the agent did not end";
    EXPECT_EQ(agent.Main.exitStatus(), QProcess::NormalExit) << "the signal killed the agent";
    EXPECT_EQ(agent.Main.exitCode(), 0);
    expectEachPrintedOrNamed(clientes);
    // The next round's jobs are told from these by their clients' names.
  }
}

// Started under nohup (SIGHUP ignored), the agent goes on serving when its
// terminal closes.
TEST_F(StopEveryWay, AHangupIgnoredAtStartStaysIgnored) {
  const QString nohup = QStandardPaths::findExecutable("nohup");
  if (nohup.isEmpty())
    GTEST_SKIP() << "nohup is not installed";
  agent.Wrapper = {nohup};
  ASSERT_TRUE(agent.startAndWait());
  ::kill(static_cast<pid_t>(agent.Main.processId()), SIGHUP);
  EXPECT_TRUE(stillRuns(agent.Main, 2000)) << "SIGHUP ended the agent";
  EXPECT_EQ(postReceipt("CLIENTE NOHUP"), 200);
  agent.stop();
  expectEachPrintedOrNamed({"CLIENTE NOHUP"});
}

// A copy started half a second after SIGTERM to another of the same shop,
// whose documents wait on a slow print server, serves the port once the
// first has ended; a copy started beside a running one still ends at once
// with status 0.
TEST_F(StopEveryWay, ACopyStartedWhileAnotherStopsServesOnceThatOneHasEnded) {
  ASSERT_TRUE(agent.startAndWait());
  cups.Parar();
  postReceipts({"CLIENTE PRIMEIRO", "CLIENTE SEGUNDO"});
  QElapsedTimer relogio;
  relogio.start();
  agent.Main.terminate();
  std::this_thread::sleep_for(500ms);
  agent.start(agent.Other, agent.Port);
  ASSERT_TRUE(agent.Other.waitForStarted(10000));
  EXPECT_TRUE(stillRuns(agent.Other, 2000)) << "the new copy ended while the other stopped";
  cups.Continuar();
  EXPECT_GE(waitForEnd(relogio), 0) << "the first copy did not end";
  EXPECT_EQ(agent.Main.exitCode(), 0);

  // The new copy serves the port once the first has let it go.
  QDeadlineTimer prazo(AgentStartDeadlineMs);
  long status = 0;
  while (!prazo.hasExpired() && stillRuns(agent.Other, 0) &&
         (status = send(agent.Port, "").Status) != 200)
    std::this_thread::sleep_for(200ms);
  EXPECT_EQ(status, 200) << agent.logLines().join('\n').toStdString();
  expectEachPrintedOrNamed({"CLIENTE PRIMEIRO", "CLIENTE SEGUNDO"});

  // Beside the running copy, another one ends at once.
  QProcess terceira;
  agent.start(terceira, freePort());
  ASSERT_TRUE(terceira.waitForFinished(AgentStartDeadlineMs));
  EXPECT_EQ(terceira.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(terceira.exitCode(), 0);
  EXPECT_TRUE(stillRuns(agent.Other, 200)) << "the serving copy ended beside the third";

  agent.Other.terminate();
  EXPECT_TRUE(agent.Other.waitForFinished(StopDeadlineMs));
  EXPECT_EQ(agent.Other.exitCode(), 0);
}

// A request whose body still trickles in when SIGTERM comes is answered
// with an error status and its line before the agent ends, never cut
// without an answer.
TEST_F(StopEveryWay, ABodyStillComingAtTheStopGetsAnAnswer) {
  ASSERT_TRUE(agent.startAndWait());
  const int fd = connectFrom(agent.Port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendAll(fd, "POST / HTTP/1.1\r\nHost: x\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 1000\r\n\r\nTipoImpressao=Recibo40"));
  std::atomic<bool> fim{false};
  std::jthread gotejar([&] {
    // A byte every two seconds: never silent for the listener's idle time.
    while (!fim) {
      for (int i = 0; i < 20 && !fim; ++i)
        std::this_thread::sleep_for(100ms);
      if (!fim && ::send(fd, "&", 1, MSG_NOSIGNAL) != 1)
        return;
    }
  });
  std::this_thread::sleep_for(500ms);
  QElapsedTimer relogio;
  relogio.start();
  agent.Main.terminate();
  QByteArray resposta;
  receive(fd, resposta, [](const QByteArray& Resposta) { return Resposta.contains("\r\n\r\n"); });
  fim = true;
  gotejar.join();
  ::close(fd);
  EXPECT_TRUE(resposta.startsWith("HTTP/1.1 503 ")) << resposta.data();
  EXPECT_GE(waitForEnd(relogio), 0) << "the agent did not end";
  EXPECT_EQ(agent.Main.exitCode(), 0);
  EXPECT_TRUE(agent.logLines().contains(
      u"Pedido recusado: corpo incompleto no encerramento do programa"_qs))
      << agent.logLines().join('\n').toStdString();
}

// While the window's thread waits on a print server that does not answer,
// SIGTERM still closes the port at once: the signal's own thread closes
// the listener.
TEST_F(StopEveryWay, ThePortRefusesConnectionsAtTheSignalWhileTheWindowsThreadIsBusy) {
  ASSERT_TRUE(agent.startAndWait());
  cups.Parar();
  postReceipts({"CLIENTE OCUPADO"});
  // The receipt's print now waits on the server, on the window's thread.
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(refused(agent.Port));
  QElapsedTimer relogio;
  relogio.start();
  agent.Main.terminate();
  // The print waits up to 30 s for the server: well before, the port
  // refuses.
  bool recusou = false;
  while (!recusou && relogio.elapsed() < 10000) {
    recusou = refused(agent.Port);
    if (!recusou)
      std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(recusou) << "the port still took connections " << relogio.elapsed() << " ms after "
                       << "the signal";
  cups.Continuar();
  EXPECT_GE(waitForEnd(relogio), 0) << "the agent did not end";
  expectEachPrintedOrNamed({"CLIENTE OCUPADO"});
}

// The display of an agent on the X11 platform ends (a logout, the display
// server's crash) while three receipts answered 200 wait on a slow print
// server and a job of twenty labels prints. Whether the display library says
// so before it ends the process or ends it without a word (its warnings
// silenced by the shop's logging rules, so that only the end at exit is
// left to stop the agent), the process ends with status 1, not by a signal;
// the label job's sender is answered 200 once every label has printed; each
// receipt prints or is named, never both. Where the library said nothing,
// the receipts still waiting are named, not printed.
TEST_F(StopEveryWay, ALostDisplayIsAStop) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty())
    GTEST_SKIP() << "Xvfb is not installed";
  struct TCaso {
    const char* Nome;
    // The agent's QT_LOGGING_RULES.
    const char* RegrasDeLog;
    const char16_t* Linha;
    const char* Clientes;
  };
  const TCaso casos[] = {
      {"the library says so", "", u"Conexão com a tela perdida: o programa encerra", "TELA"},
      {"the library says nothing", "default.warning=false",
       u"Fim do processo pedido por uma biblioteca: o programa encerra", "SAIDA"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // A display number that no server holds.
    int tela = 0;
    for (int tentativa = 0; tentativa < 100 && tela == 0; ++tentativa) {
      const int numero = 200 + static_cast<int>(QRandomGenerator::global()->bounded(700));
      if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(numero)) &&
          !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(numero)))
        tela = numero;
    }
    ASSERT_NE(tela, 0);
    QProcess servidorX;
    servidorX.setProcessChannelMode(QProcess::ForwardedChannels);
    servidorX.start(xvfb, {QStringLiteral(":%1").arg(tela), "-nolisten", "tcp", "-screen", "0",
                           "1024x768x24"});
    ASSERT_TRUE(servidorX.waitForStarted(10000));
    const QString soquete = QStringLiteral("/tmp/.X11-unix/X%1").arg(tela);
    for (int i = 0; i < 200 && !QFileInfo::exists(soquete); ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(QFileInfo::exists(soquete)) << "Xvfb did not start";

    TcpPrinter etiquetas;
    TServidorTeste dados([](const QByteArray&) { return resposta("200 OK", twentyLabels()); });
    WriteFileBytes(agent.Config.path() + "/cfg.dat",
                   CfgDatBytes("2", "2", "documentos", etiquetas.PortText().toUtf8().constData(), ""));
    agent.Extra.insert("QT_QPA_PLATFORM", "xcb");
    agent.Extra.insert("DISPLAY", QStringLiteral(":%1").arg(tela));
    agent.Extra.insert("QT_LOGGING_RULES", caso.RegrasDeLog);
    ASSERT_TRUE(agent.startAndWait());
    cups.Parar();
    QStringList clientes;
    for (const char* numero : {" UM", " DOIS", " TRES"})
      clientes << "CLIENTE " + QString::fromLatin1(caso.Clientes) + numero;
    postReceipts(clientes);
    std::atomic<long> statusEtiquetas{-1};
    std::jthread remetente([&] {
      const QByteArray corpo = "TipoImpressao=EtiquetaElginL42DTSemCodigoBarras&Link=" +
                               QUrl::toPercentEncoding(dados.Url("/etiquetas"));
      statusEtiquetas =
          send(agent.Port, "", &corpo, "application/x-www-form-urlencoded", StopLimitMs).Status;
    });
    // Each case's label job answers the download once.
    ASSERT_TRUE(agent.waitForLogStartingWith("Resposta...", static_cast<int>(&caso - casos) + 1));
    QElapsedTimer relogio;
    relogio.start();
    servidorX.kill();
    servidorX.waitForFinished(10000);
    std::this_thread::sleep_for(1s);
    cups.Continuar();
    EXPECT_GE(waitForEnd(relogio), 0) << "the agent did not end";
    remetente.join();
    EXPECT_EQ(statusEtiquetas, 200) << agent.logLines().join('\n').toStdString();
    EXPECT_EQ(etiquetas.ReceivedOver(1).second.count(FimPplb), 20);
    EXPECT_EQ(agent.Main.exitStatus(), QProcess::NormalExit) << "the agent crashed";
    EXPECT_EQ(agent.Main.exitCode(), 1);
    EXPECT_TRUE(agent.logLines().contains(QString::fromUtf16(caso.Linha)))
        << agent.logLines().join('\n').toStdString();
    const qsizetype nomeados = expectEachPrintedOrNamed(clientes);
    if (*caso.RegrasDeLog) {
      EXPECT_GE(nomeados, 1) << "a receipt waiting printed after the library's end";
    }
  }
}
