// Whole-program test helpers: the agent started on a free port with folders
// of its own, requests posted to it with libcurl, and its daily log read back.
#pragma once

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

#include <algorithm>

#include <gtest/gtest.h>

// Room for a start on a busy machine in a sanitizer build: only a program
// that never serves waits it out.
inline constexpr int AgentStartDeadlineMs = 60000;
inline constexpr int AgentLogDeadlineMs = 4000;

// A port that was free a moment ago.
inline quint16 freePort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::Any, 0));
  return probe.serverPort();
}

inline size_t collectAnswer(char* Data, size_t Size, size_t Count, void* Target) {
  static_cast<QByteArray*>(Target)->append(Data, static_cast<qsizetype>(Size * Count));
  return Size * Count;
}

struct TAnswer {
  long Status = 0;
  QByteArray Body;
};

// One request with its own connection; a form body makes it a POST. The
// answer must come within TimeoutMs.
inline TAnswer send(quint16 Port, const QByteArray& Query, const QByteArray* FormBody = nullptr,
                    const char* ContentType = nullptr, long TimeoutMs = 5000) {
  TAnswer answer;
  CURL* curl = curl_easy_init();
  const QByteArray url = "http://127.0.0.1:" + QByteArray::number(Port) + "/" + Query;
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, TimeoutMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collectAnswer);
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
    env.insert(Extra);
    return env;
  }

  // Starts the program, through the commands of Wrapper when there are any.
  void start(QProcess& Process, quint16 Port) {
    Process.setProcessEnvironment(environment());
    Process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    const QStringList program = {VELORIM_PRINTER_EXE, "--port", QString::number(Port)};
    if (Wrapper.isEmpty())
      Process.start(program.first(), program.mid(1));
    else
      Process.start(Wrapper.first(), Wrapper.mid(1) + program);
  }

  // Starts the agent and waits until it serves: its port takes a connection
  // and the connection reaches its log.
  bool startAndWait() {
    Port = freePort();
    start(Main, Port);
    if (!Main.waitForStarted(AgentStartDeadlineMs))
      return false;
    const QDeadlineTimer deadline(AgentStartDeadlineMs);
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
    return waitForLines([&](const QString& Each) { return Each == Line; }, Count);
  }

  // Waits until the log holds at least Count lines that start with Start.
  bool waitForLogStartingWith(const QString& Start, int Count = 1) const {
    return waitForLines([&](const QString& Each) { return Each.startsWith(Start); }, Count);
  }

  QTemporaryDir Config;
  QTemporaryDir Home;
  QTemporaryDir Runtime;
  // Variables added to the agent's environment.
  QProcessEnvironment Extra;
  // Commands that start the program after their own arguments and replace
  // themselves with it (prlimit, setpriv), so that the process started is
  // the agent itself: {"prlimit", "--as=1073741824"}.
  QStringList Wrapper;
  QProcess Main;
  QProcess Other;
  quint16 Port = 0;

private:
  // Waits until at least Count lines of the log match.
  template <typename Match> bool waitForLines(const Match& Matches, int Count) const {
    const QDeadlineTimer deadline(AgentLogDeadlineMs);
    while (!deadline.hasExpired()) {
      const QStringList lines = logLines();
      if (std::count_if(lines.begin(), lines.end(), Matches) >= Count)
        return true;
      QThread::msleep(20);
    }
    return false;
  }
};

// The lines of the request dispatcher, without the connection events and
// the listener's own status lines.
inline QStringList dispatcherLines(const QStringList& Lines) {
  QStringList result;
  for (const QString& line : Lines)
    if (line != "Connectado..." && line != "Desconectado..." &&
        line != "Tentando reconectar..." && !line.startsWith("Status: "))
      result << line;
  return result;
}
