// The agent as a whole: start-up, single instance, the listener's answers,
// the daily log of each request, the settings file and the reconnect timer.
#include "VelBase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <curl/curl.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

constexpr int StartDeadlineMs = 8000;
constexpr int LogDeadlineMs = 4000;

// A port that was free a moment ago.
quint16 freePort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::Any, 0));
  return probe.serverPort();
}

size_t collect(char* Data, size_t Size, size_t Count, void* Target) {
  static_cast<QByteArray*>(Target)->append(Data, static_cast<qsizetype>(Size * Count));
  return Size * Count;
}

struct TAnswer {
  long Status = 0;
  QByteArray Body;
};

// One request with its own connection; a form body makes it a POST.
TAnswer send(quint16 Port, const QByteArray& Query, const QByteArray* FormBody = nullptr,
             const char* ContentType = nullptr) {
  TAnswer answer;
  CURL* curl = curl_easy_init();
  const QByteArray url = "http://127.0.0.1:" + QByteArray::number(Port) + "/" + Query;
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
  curl_slist* headers = nullptr;
  if (FormBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, FormBody->constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(FormBody->size()));
    if (ContentType) {
      headers = curl_slist_append(headers, (QByteArray("Content-Type: ") + ContentType).constData());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
  }
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// The agent started with folders of its own.
class Agent {
public:
  Agent() {
    EXPECT_TRUE(Config.isValid() && Home.isValid() && Runtime.isValid());
    QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ~Agent() {
    for (QProcess* process : {&Main, &Other})
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELORIM_PRINTER_CONFIG", Config.path());
    env.insert("VELORIM_PRINTER_HOME", Home.path());
    env.insert("XDG_RUNTIME_DIR", Runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("VELORIM_PRINTER_PORT");
    return env;
  }

  void start(QProcess& Process, quint16 Port) {
    Process.setProcessEnvironment(environment());
    Process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    Process.start(VELORIM_PRINTER_EXE, {"--port", QString::number(Port)});
  }

  // Starts the agent and waits until it serves: its port takes a connection
  // and the connection reaches its log.
  bool startAndWait() {
    Port = freePort();
    start(Main, Port);
    if (!Main.waitForStarted(StartDeadlineMs))
      return false;
    const QDeadlineTimer deadline(StartDeadlineMs);
    while (!deadline.hasExpired() && Main.state() == QProcess::Running) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, Port);
      if (probe.waitForConnected(200)) {
        probe.disconnectFromHost();
        return waitForLog("Connectado...");
      }
      QThread::msleep(20);
    }
    return false;
  }

  // Ends the agent the way a service manager does, and expects it to go.
  void stop() {
    Main.terminate();
    EXPECT_TRUE(Main.waitForFinished(5000));
    EXPECT_EQ(Main.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Main.exitCode(), 0);
  }

  // Every line of the daily logs without its stamp, in file order.
  QStringList logLines() const {
    QStringList lines;
    QDirIterator it(Home.path() + "/Log", {"Log*.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly))
        continue;
      for (const QByteArray& line : file.readAll().split('\n'))
        if (line.size() > 20)
          lines << QString::fromLatin1(line.mid(20)).chopped(1);
    }
    return lines;
  }

  // Waits until the log holds Line at least Count times.
  bool waitForLog(const QString& Line, int Count = 1) const {
    const QDeadlineTimer deadline(LogDeadlineMs);
    while (!deadline.hasExpired()) {
      if (logLines().count(Line) >= Count)
        return true;
      QThread::msleep(20);
    }
    return false;
  }

  QTemporaryDir Config;
  QTemporaryDir Home;
  QTemporaryDir Runtime;
  QProcess Main;
  QProcess Other;
  quint16 Port = 0;
};

// The lines of the request dispatcher, without the connection events.
QStringList dispatcherLines(const QStringList& Lines) {
  QStringList result;
  for (const QString& line : Lines)
    if (line != "Connectado..." && line != "Desconectado..." && line != "Tentando reconectar...")
      result << line;
  return result;
}

} // namespace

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
                         u"DadosRecebidos:[{\"Cliente_Nome\":\"João da Silva\"}]"_qs}));
  agent.stop();
}

TEST(Agent, APostWithXmlIsAnInvoiceRequestAndAJsonBodyCarriesNoFields) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const QByteArray form = "TipoImpressao=Recibo40&DadosPrincipais=x&XML=http%3A%2F%2Fh%2Fn.xml";
  EXPECT_EQ(send(agent.Port, "", &form, "application/x-www-form-urlencoded").Status, 200);
  const QByteArray json = "{\"TipoImpressao\":\"Recibo40\"}";
  EXPECT_EQ(send(agent.Port, "", &json, "application/json").Status, 200);
  ASSERT_TRUE(agent.waitForLog("Desconectado...", 3));
  EXPECT_EQ(dispatcherLines(agent.logLines()),
            QStringList({"Done post stream", "Recebendo comando...", "Recebendo comando (POST)",
                         "XML...", "Recebendo comando...", "Recebendo comando (POST)",
                         "TipoImpressao:"}));
  agent.stop();
}

TEST(Agent, ASecondCopyEndsAtOnceWhileTheFirstRuns) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  agent.start(agent.Other, freePort());
  ASSERT_TRUE(agent.Other.waitForFinished(StartDeadlineMs));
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
  ASSERT_TRUE(agent.Main.waitForFinished(StartDeadlineMs));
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
