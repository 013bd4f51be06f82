// Whole-program test helpers: the agent started on a free port with folders
// of its own, requests posted to it with libcurl, and its daily log read back.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <iostream>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The longest a stop may take, from SIGTERM to the program's end, with some
// room for a busy machine.
inline constexpr int StopDeadlineMs = 65000;

// Room for a start on a busy machine in a sanitizer build: only a program
// that never serves waits it out.
inline constexpr int AgentStartDeadlineMs = 60000;
inline constexpr int AgentLogDeadlineMs = 4000;

// The first of the ports the system hands out to a program that binds or
// connects without naming one (/proc/sys/net/ipv4/ip_local_port_range).
inline int firstSystemChosenPort() {
  QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
  if (range.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    if (bounds.size() == 2)
      return bounds[0].toInt();
  }
  return 32768;
}

// The lowest port freePort chooses: those below are left to the machine's
// services.
inline constexpr int LowestChosenPort = 10000;

// A port that was free a moment ago. It is taken at random from below the
// ports the system hands out, so that no program can be given it between
// this choice and the agent's bind: the whole-program tests bind hundreds
// of client connections to addresses of their own, whose ports the system
// chooses, and on a crowded range it gives a port just released again at
// once. Only a program that names the port can still take it, so a start
// on it may yet find it in use.
inline quint16 freePort() {
  const int below = firstSystemChosenPort();
  for (int tried = 0; below > LowestChosenPort && tried < 64; ++tried) {
    const auto port =
        static_cast<quint16>(QRandomGenerator::global()->bounded(LowestChosenPort, below));
    QTcpServer probe;
    if (probe.listen(QHostAddress::Any, port))
      return port;
  }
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
  // and the connection reaches its log, within StartDeadlineMs. A start
  // whose port another program took before the agent could bind it (the
  // agent then ends with its message) is taken back, its lines in the log
  // with it, and made again on another port; FirstPort, when given, is the
  // port of the first start. When the agent does not serve, the test fails
  // with what was seen: how the agent ended and what it wrote, or, while it
  // runs, where its threads stand.
  bool startAndWait(quint16 FirstPort = 0) {
    const QDeadlineTimer deadline(StartDeadlineMs);
    const QHash<QString, qint64> logBefore = logFileSizes();
    for (int attempt = 1;; ++attempt) {
      Port = attempt == 1 && FirstPort != 0 ? FirstPort : freePort();
      start(Main, Port);
      QString account;
      const TStart outcome = waitUntilServing(deadline, account);
      if (outcome == TStart::Serving)
        return true;
      if (outcome == TStart::PortTaken && attempt < MostStarts) {
        std::cerr << "The agent's port was taken before it could bind it; starting it again: "
                  << account.toStdString() << std::endl;
        restoreLogFiles(logBefore);
        continue;
      }
      ADD_FAILURE() << "The agent did not serve (start " << attempt << " of at most "
                    << MostStarts << ", port " << Port << "): " << account.toStdString();
      return false;
    }
  }

  // Ends the agent the way a service manager does, and expects it to go:
  // at once when it has nothing to do, else once the requests it is
  // handling have ended, within the minute its stop may take.
  void stop() {
    Main.terminate();
    EXPECT_TRUE(Main.waitForFinished(StopDeadlineMs));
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
  // How long startAndWait waits for the agent to serve.
  int StartDeadlineMs = AgentStartDeadlineMs;

private:
  enum class TStart { Serving, PortTaken, Failed };

  // The most starts one startAndWait makes, each but the first after a
  // port that another program took.
  static constexpr int MostStarts = 5;
  // How often the start is looked at.
  static constexpr int StartPollMs = 20;
  // How long the debugger may take to show the stacks of an agent that
  // does not serve.
  static constexpr int BacktraceDeadlineMs = 30000;

  // Waits until the agent started on Port serves, ends, or Deadline
  // passes; Account says what was seen when it does not serve. The wait
  // for the process's end is what looks at it: without it, or an event
  // loop, QProcess would go on saying that an ended agent runs.
  TStart waitUntilServing(const QDeadlineTimer& Deadline, QString& Account) {
    if (!Main.waitForStarted(static_cast<int>(Deadline.remainingTime()))) {
      Account = "the program did not start: " + Main.errorString();
      return TStart::Failed;
    }
    bool connected = false;
    for (;;) {
      if (Main.waitForFinished(StartPollMs))
        return howItEnded(Account);
      if (Deadline.hasExpired())
        break;
      if (!connected) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, Port);
        connected = probe.waitForConnected(200);
        if (connected)
          probe.disconnectFromHost();
      } else if (logLines().contains(QStringLiteral("Connectado..."))) {
        return TStart::Serving;
      }
    }
    Account = QStringLiteral("it still runs (pid %1) after %2 s; its port %3.\n")
                  .arg(Main.processId())
                  .arg(StartDeadlineMs / 1000)
                  .arg(connected ? "took a connection that never reached its log"
                                 : "took no connection") +
              "Its threads (name, state, kernel wait):\n" + threadStates(Main.processId()) +
              backtraces(Main.processId()) + output();
    return TStart::Failed;
  }

  // What an agent that ended before it served did: a port taken before it
  // was bound, or the failure's account.
  TStart howItEnded(QString& Account) {
    const QString errors = QString::fromLocal8Bit(Main.readAllStandardError()).trimmed();
    const bool normal = Main.exitStatus() == QProcess::NormalExit;
    if (normal && Main.exitCode() == 1 &&
        errors.contains(QStringLiteral("Não foi possível abrir a porta %1: ").arg(Port))) {
      Account = errors;
      return TStart::PortTaken;
    }
    Account = (normal ? QStringLiteral("it ended with exit status %1") :
                        QStringLiteral("it was killed by signal %1"))
                  .arg(Main.exitCode());
    if (normal && Main.exitCode() == 0)
      Account += " (as a second copy does, while another holds the lock in " +
                 environment().value("XDG_RUNTIME_DIR") + ")";
    Account += ".\n" + output(errors);
    return TStart::Failed;
  }

  // The agent's standard error (Errors, else what it wrote so far) and the
  // last lines of its daily log; its standard output is the test's.
  QString output(QString Errors = {}) {
    if (Errors.isEmpty())
      Errors = QString::fromLocal8Bit(Main.readAllStandardError()).trimmed();
    const QStringList lines = logLines();
    const QStringList last = lines.mid(std::max<qsizetype>(0, lines.size() - 10));
    return "Its standard error: " + (Errors.isEmpty() ? "(nothing)" : "\n" + Errors.right(8192)) +
           "\nThe end of its daily log: " + (last.isEmpty() ? "(nothing)" : "\n" + last.join('\n'));
  }

  // One line a thread of the process: its id, its name, its state (R runs,
  // S and D wait, T is stopped) and the kernel function it waits in.
  static QString threadStates(qint64 Pid) {
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(Pid);
    QString states;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat(tasks + task + "/stat");
      QFile wait(tasks + task + "/wchan");
      if (!stat.open(QIODevice::ReadOnly))
        continue;
      // "tid (name) state ...": the name may hold blanks and parentheses.
      const QByteArray fields = stat.readAll();
      const qsizetype nameStart = fields.indexOf('(') + 1;
      const qsizetype nameEnd = fields.lastIndexOf(')');
      const QByteArray waitsIn = wait.open(QIODevice::ReadOnly) ? wait.readAll() : QByteArray();
      const QByteArray name = fields.mid(nameStart, nameEnd - nameStart);
      states += "  " + task + ' ' + QString::fromLocal8Bit(name) + ' ' +
                QString::fromLatin1(fields.mid(nameEnd + 2, 1)) + ' ' +
                QString::fromLatin1(waitsIn.isEmpty() ? "-" : waitsIn) + '\n';
    }
    return states.isEmpty() ? QStringLiteral("  (none to be read)\n") : states;
  }

  // The stack of every thread of the process, as the debugger shows it
  // when it is installed and answers within BacktraceDeadlineMs.
  static QString backtraces(qint64 Pid) {
    const QString debugger = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (debugger.isEmpty())
      return {};
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(debugger,
              {"-batch", "-nx", "-p", QString::number(Pid), "-ex", "thread apply all bt"});
    if (!gdb.waitForFinished(BacktraceDeadlineMs)) {
      gdb.kill();
      gdb.waitForFinished(5000);
      return QStringLiteral("The debugger showed no stacks within %1 s.\n")
          .arg(BacktraceDeadlineMs / 1000);
    }
    QString stacks;
    for (const QByteArray& line : gdb.readAll().split('\n'))
      if (line.startsWith("Thread ") || line.startsWith('#'))
        stacks += QString::fromLocal8Bit(line) + '\n';
    return "Their stacks:\n" + stacks.left(64 * 1024);
  }

  // The size of each file of the daily log's folder.
  QHash<QString, qint64> logFileSizes() const {
    QHash<QString, qint64> sizes;
    QDirIterator it(Home.path() + "/Log", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      sizes.insert(it.filePath(), it.fileInfo().size());
    }
    return sizes;
  }

  // Takes back what was written to the daily log's folder since Sizes: a
  // start that never served leaves no line for the test to read.
  void restoreLogFiles(const QHash<QString, qint64>& Sizes) const {
    QDirIterator it(Home.path() + "/Log", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const bool restored = !Sizes.contains(file) ? QFile::remove(file)
                            : it.fileInfo().size() != Sizes.value(file)
                                ? QFile::resize(file, Sizes.value(file))
                                : true;
      EXPECT_TRUE(restored) << file.toStdString();
    }
  }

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

// An id that no user and no group of the machine has, from a range far
// above those given to accounts, for a user of the agent's own: the limit on
// processes and threads counts every process of a user, so that any other
// program of an account's user would take from the agent's share. 0 when
// none is found.
inline id_t UnusedUserAndGroupId() {
  constexpr id_t First = 1'500'000'000;
  constexpr id_t Range = 100'000'000;
  const id_t start = First + QRandomGenerator::global()->bounded(Range);
  for (id_t id = start; id < start + 1000; ++id)
    if (!::getpwuid(id) && !::getgrgid(id))
      return id;
  return 0;
}

// Makes AnAgent start as a user and group of its own (UnusedUserAndGroupId),
// which may have Threads processes and threads in all, with its folders
// given to that user. The reason it cannot (only root may change user), or
// an empty text.
inline QString RunAsUserOfItsOwn(Agent& AnAgent, int Threads) {
  if (::geteuid() != 0)
    return QStringLiteral("starting the agent as another user takes root (setpriv)");
  const id_t user = UnusedUserAndGroupId();
  if (user == 0)
    return QStringLiteral("no user id is free");
  for (const QTemporaryDir* folder : {&AnAgent.Config, &AnAgent.Home, &AnAgent.Runtime}) {
    QStringList paths{folder->path()};
    QDirIterator it(folder->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      paths << it.next();
    for (const QString& path : paths)
      if (::chown(QFile::encodeName(path).constData(), user, user) != 0)
        return QStringLiteral("cannot give %1 to user %2").arg(path).arg(user);
  }
  // What the libraries keep under the user's home goes where the user may
  // write.
  AnAgent.Extra.insert("HOME", AnAgent.Home.path());
  AnAgent.Wrapper = {"prlimit",
                     "--nproc=" + QString::number(Threads),
                     "setpriv",
                     "--reuid=" + QString::number(user),
                     "--regid=" + QString::number(user),
                     "--clear-groups"};
  return {};
}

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
