// The agent as a whole: start-up, single instance, the listener's answers,
// the daily log of each request, the settings file and the reconnect timer.
#include "VelBase.h"
#include "support/VelAgentProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>

#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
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
  // some 26 seconds, and a stop would let it: its answer is not awaited,
  // and the agent is killed once the second attempt has failed.
  const QByteArray form =
      "TipoImpressao=Recibo40&DadosPrincipais=x&XML=http%3A%2F%2F127.0.0.1%3A1%2Fn.xml";
  const std::jthread invoice(
      [&] { send(agent.Port, "", &form, "application/x-www-form-urlencoded", 60000); });
  ASSERT_TRUE(agent.waitForLogStartingWith("Erro ao consultar nfce: ", 2));
  agent.Main.kill();
  ASSERT_TRUE(agent.Main.waitForFinished(5000));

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

// Started without a session folder, the agent keeps its lock in a folder of
// the user's own: another local user who makes and holds the lock files
// that it could look for in the temporary folder (the user's lock file, the
// user's folder there and the lock in it) does not make it step aside, and
// the user's own second copy still ends at once.
TEST(Agent, AnotherUsersLockFilesInTheTemporaryFolderLeaveTheAgentServing) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "acting as another user takes root (setpriv)";
  const id_t other = UnusedUserAndGroupId();
  ASSERT_NE(other, 0u);
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 01777), 0);
  const QString uid = QString::number(::getuid());
  const QString folder = tmp.filePath("velorim-" + uid);
  // The other user's locks are held for as long as its process runs.
  QProcess holder;
  holder.start("setpriv",
               {"--reuid=" + QString::number(other), "--regid=" + QString::number(other),
                "--clear-groups", "sh", "-c",
                "umask 0; mkdir \"$2\" && exec 3>\"$1\" 4>\"$2/ZO.DUROVU.lock\" && "
                "flock -n 3 && flock -n 4 && echo held && exec sleep 600",
                "sh", tmp.filePath("ZO.DUROVU-" + uid + ".lock"), folder});
  ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().data();
  ASSERT_EQ(holder.readAllStandardOutput(), "held\n");

  Agent agent;
  agent.Extra.insert("XDG_RUNTIME_DIR", "");
  agent.Extra.insert("TMPDIR", tmp.path());
  agent.Extra.insert("HOME", agent.Home.path());
  EXPECT_TRUE(agent.startAndWait());
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  agent.start(agent.Other, freePort());
  ASSERT_TRUE(agent.Other.waitForFinished(AgentStartDeadlineMs));
  EXPECT_EQ(agent.Other.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(agent.Other.exitCode(), 0);
  EXPECT_TRUE(QFileInfo::exists(agent.Home.filePath(".cache/velorim/ZO.DUROVU.lock")));
  agent.stop();
  holder.kill();
  holder.waitForFinished(5000);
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

// The start-up of the tests themselves. The port chosen for an agent is
// none that the system hands out to a program that binds or connects
// without naming a port (the tests' own clients, bound to addresses of
// their own, are such programs), so that none of them can take it before
// the agent binds it.
TEST(Agent, ThePortChosenForAnAgentIsNoneTheSystemHandsOut) {
  const int systemFirst = firstSystemChosenPort();
  if (systemFirst <= LowestChosenPort)
    GTEST_SKIP() << "the system hands out ports from " << systemFirst;
  for (int i = 0; i < 16; ++i)
    EXPECT_LT(freePort(), systemFirst);
}

// A port that another program takes before the agent binds it is no
// failure, and leaves nothing in the log.
TEST(Agent, APortTakenBeforeTheAgentBindsItIsChosenAgain) {
  Agent agent;
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  ASSERT_TRUE(agent.startAndWait(holder.serverPort()));
  EXPECT_NE(agent.Port, holder.serverPort());
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  ASSERT_TRUE(agent.waitForLog("Desconectado...", 2));
  EXPECT_EQ(dispatcherLines(agent.logLines()), QStringList{"Recebendo comando..."});
  agent.stop();
}

// A start that does not serve fails the test with what the agent did: how
// it ended and what it wrote, or, while it runs, where its threads stand.
TEST(Agent, AStartThatDoesNotServeSaysWhatTheAgentDid) {
  struct TCase {
    const char* Name;
    // Commands the program is started through.
    QStringList Wrapper;
    // Whether the test holds the agent's single-instance lock.
    bool LockHeld;
    int DeadlineMs;
    std::vector<std::string> Said;
  };
  // The stacks that the debugger shows, when it is installed.
  const std::string stacks = QStandardPaths::findExecutable("gdb").isEmpty() ? "" : "#0 ";
  const std::vector<TCase> cases = {
      {"a port option after the helper's",
       {"sh", "-c", "exec \"$@\" --port 0", "sh"},
       false,
       AgentStartDeadlineMs,
       {"it ended with exit status 2", "velorim-printer: porta inválida: 0"}},
      {"a second copy", {}, true, AgentStartDeadlineMs, {"it ended with exit status 0", "lock"}},
      {"stopped before it starts",
       {"sh", "-c", "kill -STOP $$; exec \"$@\"", "sh"},
       false,
       2000,
       {"it still runs", "its port took no connection", " sh T do_signal_stop", stacks}},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    Agent agent;
    agent.Wrapper = each.Wrapper;
    agent.StartDeadlineMs = each.DeadlineMs;
    const int lock =
        ::open(QFile::encodeName(agent.Runtime.filePath("ZO.DUROVU.lock")).constData(),
               O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    if (each.LockHeld) {
      ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    ::testing::TestPartResultArray failures;
    bool served = true;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      served = agent.startAndWait();
    }
    ::close(lock);
    EXPECT_FALSE(served);
    ASSERT_EQ(failures.size(), 1);
    const std::string said = failures.GetTestPartResult(0).message();
    for (const std::string& part : each.Said)
      EXPECT_THAT(said, ::testing::HasSubstr(part));
  }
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
