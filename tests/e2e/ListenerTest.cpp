// The agent's listener under load it must bound: bodies over the size limit,
// long field values in the daily log, connections that go silent, one host
// that trickles request heads on as many connections as it can, seventeen
// hosts that hold their share of connections each, one host that holds most
// of the memory budget in bodies it never ends, a body of half a million
// fields, and the reconnect timer's restart while a label request is in
// progress.
#include "support/VelAgentProcess.h"
#include "support/VelLabelFrames.h"
#include "support/VelProcessFigures.h"
#include "support/VelRawHttp.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 BodyLimit = 16 * MiB;

// A form body of Size bytes ("a=" and then letters), produced as curl asks.
struct TGeneratedBody {
  qint64 Left;
  bool Started = false;
};

size_t produceBody(char* Buffer, size_t Size, size_t Count, void* Context) {
  auto* body = static_cast<TGeneratedBody*>(Context);
  const auto size = static_cast<qint64>(std::min<qint64>(body->Left, Size * Count));
  std::memset(Buffer, 'a', static_cast<size_t>(size));
  if (!body->Started && size >= 2) {
    Buffer[1] = '=';
    body->Started = true;
  }
  body->Left -= size;
  return static_cast<size_t>(size);
}

// Posts a generated form body of Size bytes, with its length declared or
// chunked, and returns the answer's status (0: no answer).
long postGenerated(quint16 Port, qint64 Size, bool Chunked) {
  CURL* curl = curl_easy_init();
  const QByteArray url = "http://127.0.0.1:" + QByteArray::number(Port) + "/";
  TGeneratedBody body{Size};
  QByteArray ignored;
  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  if (Chunked)
    headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &produceBody);
  curl_easy_setopt(curl, CURLOPT_READDATA, &body);
  if (!Chunked)
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Size));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collectAnswer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ignored);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return status;
}

// Whether the agent closes Fd within Deadline, without answering; Fd is
// closed.
bool refusedByAgent(int Fd, std::chrono::seconds Deadline) {
  if (Fd < 0)
    return false;
  pollfd ready{Fd, POLLIN, 0};
  char buffer[256];
  const bool closed = ::poll(&ready, 1, static_cast<int>(Deadline.count() * 1000)) > 0 &&
                      ::recv(Fd, buffer, sizeof buffer, 0) <= 0;
  ::close(Fd);
  return closed;
}

// The status line of a GET sent on Fd; Fd is closed.
QByteArray statusOfGet(int Fd) {
  if (Fd < 0)
    return "<no connection>";
  const QByteArray get = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(Fd, get.constData(), static_cast<size_t>(get.size()), MSG_NOSIGNAL);
  pollfd ready{Fd, POLLIN, 0};
  char buffer[4096];
  ssize_t got = 0;
  if (::poll(&ready, 1, 5000) > 0)
    got = ::recv(Fd, buffer, sizeof buffer, 0);
  ::close(Fd);
  const QByteArray answer(buffer, std::max<ssize_t>(got, 0));
  return answer.left(answer.indexOf("\r\n"));
}

TEST(Listener, ABodyOverTheLimitIsRefusedWithOneLogLineAndNeverHeld) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const qint64 atStart = VelProcessMemory(agent.Main.processId(), "VmHWM");
  ASSERT_GT(atStart, 0);

  // A declared length is refused before any of the body is read.
  EXPECT_EQ(postGenerated(agent.Port, 100 * MiB, false), 413);
  const qint64 afterDeclared = VelProcessMemory(agent.Main.processId(), "VmHWM");
  EXPECT_LT(afterDeclared - atStart, 16 * MiB)
      << "peak at start " << atStart << ", after " << afterDeclared;

  // A chunked body is held at most up to the limit, then dropped as it
  // comes.
  EXPECT_EQ(postGenerated(agent.Port, 150 * MiB, true), 413);
  const qint64 afterChunked = VelProcessMemory(agent.Main.processId(), "VmHWM");
  EXPECT_LT(afterChunked - atStart, BodyLimit + 16 * MiB)
      << "peak at start " << atStart << ", after " << afterChunked;

  ASSERT_TRUE(agent.waitForLog("Desconectado...", 3));
  EXPECT_EQ(dispatcherLines(agent.logLines()),
            QStringList({QStringLiteral("Pedido recusado: corpo de %1 bytes acima do limite de "
                                        "%2 bytes")
                             .arg(100 * MiB)
                             .arg(BodyLimit),
                         QStringLiteral("Pedido recusado: corpo acima do limite de %1 bytes")
                             .arg(BodyLimit)}));
  // The agent goes on serving.
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  agent.stop();
}

TEST(Listener, ALongFieldValueIsLoggedCutWithItsFullSize) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const QByteArray value(100000, 'x');
  const QByteArray body = "TipoImpressao=Recibo40&DadosPrincipais=" + value;
  EXPECT_EQ(send(agent.Port, "", &body, "application/x-www-form-urlencoded").Status, 200);
  ASSERT_TRUE(agent.waitForLog("Desconectado...", 2));
  const QStringList lines = dispatcherLines(agent.logLines());
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[4], "DadosPrincipais:" + QString(64 * 1024, u'x') +
                          " [cortado: 100000 caracteres no total]");
  // The receipt's data is no JSON: its fill fails and says so.
  EXPECT_TRUE(lines[5].startsWith(u"JSON inválido"_qs)) << lines[5].toStdString();
  agent.stop();
}

// The reconnect timer restarts the listener a second after the second
// client leaves, while the first client's label request waits for its data:
// the first client still gets its answer, and its labels print once.
TEST(Listener, ARestartDuringALabelRequestLeavesItsAnswerAndItsSingleJob) {
  QTemporaryDir labels;
  ASSERT_TRUE(labels.isValid());
  const QString output = labels.filePath("out.prn");

  std::mutex lock;
  std::condition_variable changed;
  bool release = false;
  std::atomic<int> dataRequests{0};
  TServidorTeste data([&](const QByteArray&) {
    ++dataRequests;
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, 20s, [&] { return release; });
    return resposta("200 OK", ReadFileBytes(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                            "/../service/fixtures/etiquetas/ean13-um.json"));
  });
  const auto releaseData = [&] {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    changed.notify_all();
  };

  Agent agent;
  WriteFileBytes(agent.Config.path() + "/cfg.dat",
                 "<cfg.dat><CaminhoLPT>FILE:" + output.toLocal8Bit() + "</CaminhoLPT></cfg.dat>");
  ASSERT_TRUE(agent.startAndWait());

  const QByteArray form = "TipoImpressao=EtiquetaArgoxEan13&Link=" +
                          QUrl::toPercentEncoding(data.Url(QStringLiteral("/produtos")));
  TAnswer slow;
  std::thread first([&] {
    slow = send(agent.Port, "", &form, "application/x-www-form-urlencoded", 30000);
  });
  const QDeadlineTimer started(AgentLogDeadlineMs);
  while (dataRequests == 0 && !started.hasExpired())
    QThread::msleep(20);
  ASSERT_EQ(dataRequests, 1);

  // A second client comes and goes: a second later the listener restarts.
  const int restartsBefore = agent.logLines().count("Tentando reconectar...");
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  const bool restarted = agent.waitForLog("Tentando reconectar...", restartsBefore + 2);
  releaseData();
  first.join();
  ASSERT_TRUE(restarted);

  EXPECT_EQ(slow.Status, 200);
  EXPECT_EQ(ReadFileBytes(output), JobEan13Um);
  EXPECT_EQ(dataRequests, 1);
  // New connections reach the new listener.
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  EXPECT_EQ(agent.logLines().count("Recebendo comando..."), 3);
  agent.stop();
}

// Waits out the program's own idle time (60 s); the listener's unit tests
// cover the same with a short one. The head is whole, so that the shorter
// head time has no say.
TEST(Listener, AConnectionSilentForAMinuteIsClosedWhileOthersAreServed) {
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const int fd = connectFrom(agent.Port);
  ASSERT_GE(fd, 0);
  const QByteArray half = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc";
  ::send(fd, half.constData(), static_cast<size_t>(half.size()), MSG_NOSIGNAL);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(send(agent.Port, "").Status, 200);

  timeval step{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof step);
  bool closed = false;
  char buffer[4096];
  while (!closed && std::chrono::steady_clock::now() - start < 90s) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
  ::close(fd);
  EXPECT_TRUE(closed);
  // Never before its minute of silence.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 59s);
  EXPECT_EQ(agent.logLines().count("Recebendo comando..."), 1);
  agent.stop();
}

// One host opens connections and trickles a header line on each, a line a
// second, so that none is ever silent. It gets its share of 64 connections
// and no more, also after the reconnect timer has restarted the listener;
// this computer's browser is served meanwhile; each trickled head is closed
// once it has taken 30 seconds, and the host is served again.
TEST(Listener, OneHostTricklingHeadsCannotLockTheOthersOut) {
  constexpr char Greedy[] = "127.0.0.2";
  constexpr int Share = 64;
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());

  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [start] { return std::chrono::steady_clock::now() - start; };
  std::vector<pollfd> slow;
  const QByteArray firstLine = "POST / HTTP/1.1\r\n";
  for (int i = 0; i < Share; ++i) {
    const int fd = connectFrom(agent.Port, Greedy);
    ASSERT_GE(fd, 0);
    ::send(fd, firstLine.constData(), static_cast<size_t>(firstLine.size()), MSG_NOSIGNAL);
    slow.push_back({fd, POLLIN, 0});
  }
  ASSERT_TRUE(agent.waitForLog("Connectado...", 1 + Share));
  EXPECT_TRUE(refusedByAgent(connectFrom(agent.Port, Greedy), 5s));
  EXPECT_EQ(send(agent.Port, "").Status, 200);
  const int restarts = agent.logLines().count("Tentando reconectar...");
  ASSERT_TRUE(agent.waitForLog("Tentando reconectar...", restarts + 1));
  EXPECT_TRUE(refusedByAgent(connectFrom(agent.Port, Greedy), 5s));

  // Trickle until the agent has closed every slow connection.
  std::vector<std::chrono::steady_clock::duration> closedAt;
  const QByteArray header = "X-Slow: 1\r\n";
  auto nextLine = std::chrono::steady_clock::now();
  while (!slow.empty() && elapsed() < 50s) {
    if (std::chrono::steady_clock::now() >= nextLine) {
      for (const pollfd& connection : slow)
        ::send(connection.fd, header.constData(), static_cast<size_t>(header.size()),
               MSG_NOSIGNAL);
      nextLine += 1s;
    }
    ::poll(slow.data(), slow.size(), 100);
    for (auto it = slow.begin(); it != slow.end();) {
      char buffer[256];
      if (it->revents != 0 && ::recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
        closedAt.push_back(elapsed());
        ::close(it->fd);
        it = slow.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const pollfd& connection : slow)
    ::close(connection.fd);
  ASSERT_EQ(closedAt.size(), std::size_t(Share));
  // Each head began after the start, and none was cut before its time.
  EXPECT_GE(*std::min_element(closedAt.begin(), closedAt.end()), 30s);
  EXPECT_LT(*std::max_element(closedAt.begin(), closedAt.end()), 40s);

  EXPECT_EQ(statusOfGet(connectFrom(agent.Port, Greedy)), "HTTP/1.1 200 OK");
  // The refused connections never reached the connection events.
  EXPECT_EQ(agent.logLines().count("Connectado..."), 1 + Share + 2);
  agent.stop();
}

// Lets this process open Count files at least, raising its soft limit
// towards the hard one; whether it may.
bool allowDescriptors(rlim_t Count) {
  rlimit limits{};
  if (::getrlimit(RLIMIT_NOFILE, &limits) != 0)
    return false;
  if (limits.rlim_cur >= Count)
    return true;
  limits.rlim_cur = std::min(Count, limits.rlim_max);
  return ::setrlimit(RLIMIT_NOFILE, &limits) == 0 && limits.rlim_cur >= Count;
}

// How many connections wait in the kernel's queue of the socket listening
// on Port for the agent to take them; -1 when no such socket is listed.
int acceptQueueLength(quint16 Port) {
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", unsigned(Port));
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues;
      fields >> slot >> local >> remote >> state >> queues;
      if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, port) == 0)
        return static_cast<int>(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
    }
  }
  return -1;
}

// Seventeen hosts open their share of 64 connections each and send nothing:
// more than the agent's 1,024 in all. The last of them is still let in up
// to an even share, closing idle connections of those holding the most, and
// an eighteenth host is served; every host keeps nearly an even share.
TEST(Listener, SeventeenHostsHoldingTheirShareCannotLockAnotherOut) {
  constexpr int Hosts = 17;
  constexpr int Share = 64;
  constexpr int Total = 1024;
  ASSERT_TRUE(allowDescriptors(Hosts * Share + 256));
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());

  // Every fourth connection waits until the agent has taken all but a few
  // of those before it. Were the agent's queue of 15 to overflow, a
  // connection dropped would try again a second later, and a second with
  // no new connection after a close lets the reconnect timer restart the
  // listener, which closes every idle connection.
  constexpr int MostQueued = 8;
  constexpr int Batch = 4;
  std::vector<std::vector<int>> held(Hosts);
  for (int host = 0; host < Hosts; ++host) {
    const QByteArray from = "127.0.0." + QByteArray::number(10 + host);
    for (int i = 0; i < Share; ++i) {
      held[host].push_back(connectFrom(agent.Port, from.constData()));
      ASSERT_GE(held[host].back(), 0);
      if ((host * Share + i + 1) % Batch != 0)
        continue;
      const QDeadlineTimer taken(30s);
      int queued;
      while ((queued = acceptQueueLength(agent.Port)) >= MostQueued && !taken.hasExpired())
        std::this_thread::sleep_for(1ms);
      ASSERT_GE(queued, 0) << "the agent's listening socket is not listed";
      ASSERT_LT(queued, MostQueued) << "the agent's queue held " << queued << " connections for 30 s";
    }
  }
  // The agent takes connections in the order they came: the eighteenth
  // host's comes once every other has been let in or closed.
  EXPECT_EQ(statusOfGet(connectFrom(agent.Port, "127.0.0.40")), "HTTP/1.1 200 OK");
  EXPECT_TRUE(agent.waitForLog("Recebendo comando...", 1));

  // What each host still holds: the closed ones have ended by now.
  int open = 0;
  for (int host = 0; host < Hosts; ++host) {
    int hostOpen = 0;
    for (int fd : held[host]) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 0) == 0)
        ++hostOpen;
      ::close(fd);
    }
    EXPECT_GE(hostOpen, Total / Hosts - 1) << "host " << host;
    open += hostOpen;
  }
  // The total was full: the eighteenth host's connection took one place.
  EXPECT_EQ(open, Total - 1) << "listener restarts by the reconnect timer so far: "
                             << agent.logLines().count("Tentando reconectar...");
  agent.stop();
}

// Half a million one-letter fields ("a&a&...", 15 MiB) would cost far more
// than sixteen times their bytes: the request is refused with one log line
// once its body is whole, before any field is made, and another host is
// served while the body comes.
TEST(Listener, ABodyOfOneLetterFieldsIsRefusedWhileAnotherHostIsServed) {
  constexpr qint64 Size = 15 * MiB;
  const QByteArray reason =
      "memória do pedido acima de 16 vezes os bytes que ele trouxe, mais 16777216";
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  QByteArray fields;
  fields.reserve(Size);
  while (fields.size() < Size)
    fields += "a&";

  const int fd = connectFrom(agent.Port, "127.0.0.1");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendAll(fd, "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " + QByteArray::number(Size) + "\r\n\r\n"));
  ASSERT_TRUE(sendAll(fd, fields.first(Size - 2)));
  EXPECT_EQ(statusOfGet(connectFrom(agent.Port, "127.0.0.2")), "HTTP/1.1 200 OK");
  ASSERT_TRUE(sendAll(fd, fields.last(2)));
  const QByteArray answer = readUntilClosed(fd);
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 503 Service Unavailable"))
      << answer.left(300).toStdString();
  EXPECT_TRUE(answer.endsWith("Pedido recusado: " + reason)) << answer.left(300).toStdString();

  ASSERT_TRUE(agent.waitForLog("Desconectado...", 3));
  const QStringList lines = dispatcherLines(agent.logLines());
  EXPECT_EQ(lines.count(u"Pedido recusado: "_qs + QString::fromUtf8(reason)), 1);
  // Only the other host's request reached the dispatcher.
  EXPECT_EQ(lines.count("Recebendo comando..."), 1);
  agent.stop();
}

// The program's memory budget: 256 MiB in all, 64 MiB for one address.
constexpr qint64 AddressShare = 64 * MiB;
constexpr char RefusedByAddress[] =
    "memória de pedidos e downloads acima do limite de 67108864 bytes por endereço";

// Four bodies of nearly 16 MiB from one address, each begun and never
// ended: together all but 1 MiB of the address's share. Heads of 2 MiB
// posts from the address, whose bodies are never sent, tell when the agent
// has taken the bodies in: it then refuses one (Refusal).
struct THeldBodies {
  std::vector<int> Connections;
  QByteArray Refusal;

  THeldBodies(quint16 Port, const char* From) {
    constexpr qint64 Each = AddressShare / 4 - 256 * 1024;
    for (int i = 0; i < 4; ++i) {
      Connections.push_back(connectFrom(Port, From));
      EXPECT_TRUE(holdBody(Connections.back(), BodyLimit, Each));
    }
    const auto end = std::chrono::steady_clock::now() + 20s;
    do
      Refusal = answerToHead(connectFrom(Port, From), 2 * MiB);
    while (!Refusal.startsWith("HTTP/1.1 503") && std::chrono::steady_clock::now() < end);
  }
  ~THeldBodies() { release(); }
  void release() {
    for (int fd : Connections)
      ::close(fd);
    Connections.clear();
  }
};

// One host holds nearly its share of the budget in bodies it never ends:
// its next request is answered 503 with one log line and reaches no
// dispatcher, while this computer's request is served; once the host lets
// go, it is served again.
TEST(Listener, AHostPastItsMemoryShareIsAnswered503WhileAnotherIsServed) {
  constexpr char Greedy[] = "127.0.0.2";
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  THeldBodies held(agent.Port, Greedy);
  ASSERT_TRUE(held.Refusal.startsWith("HTTP/1.1 503 Service Unavailable"))
      << held.Refusal.left(300).toStdString();
  EXPECT_TRUE(held.Refusal.endsWith(QByteArray("Pedido recusado: ") + RefusedByAddress));
  // The same body from here is served.
  EXPECT_EQ(postGenerated(agent.Port, 2 * MiB, false), 200);

  held.release();
  int refused = 1;
  QByteArray again;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!again.startsWith("HTTP/1.1 200 OK") && std::chrono::steady_clock::now() < end) {
    if (again.startsWith("HTTP/1.1 503"))
      ++refused;
    again = postAnnounced(connectFrom(agent.Port, Greedy), QByteArray(2 * MiB, 'p'));
  }
  EXPECT_TRUE(again.startsWith("HTTP/1.1 200 OK")) << again.left(300).toStdString();

  ASSERT_TRUE(agent.waitForLog("Recebendo comando...", 2));
  const QStringList lines = agent.logLines();
  EXPECT_EQ(lines.count(QStringLiteral("Pedido recusado: ") + QString::fromUtf8(RefusedByAddress)),
            refused);
  // Only the two requests served reached the dispatcher.
  EXPECT_EQ(lines.count("Recebendo comando..."), 2);
  agent.stop();
}

// A host that trickles its bodies, a byte every ten seconds, is never silent
// for the idle minute: each body is cut when it is not whole 120 seconds
// after its head, with one log line, and what it held goes back, so that
// the host is served again.
TEST(Listener, BodiesThatTrickleAreCutAtTheirDeadlineAndGiveTheirShareBack) {
  constexpr char Greedy[] = "127.0.0.2";
  Agent agent;
  ASSERT_TRUE(agent.startAndWait());
  const auto start = std::chrono::steady_clock::now();
  THeldBodies held(agent.Port, Greedy);
  ASSERT_TRUE(held.Refusal.startsWith("HTTP/1.1 503")) << held.Refusal.left(300).toStdString();

  std::vector<pollfd> slow;
  for (int fd : held.Connections)
    slow.push_back({fd, POLLIN, 0});
  std::vector<std::chrono::steady_clock::duration> closedAt;
  auto nextByte = std::chrono::steady_clock::now();
  while (!slow.empty() && std::chrono::steady_clock::now() - start < 150s) {
    if (std::chrono::steady_clock::now() >= nextByte) {
      for (const pollfd& connection : slow)
        ::send(connection.fd, "h", 1, MSG_NOSIGNAL);
      nextByte += 10s;
    }
    ::poll(slow.data(), slow.size(), 200);
    for (auto it = slow.begin(); it != slow.end();) {
      char buffer[256];
      if (it->revents != 0 && ::recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
        closedAt.push_back(std::chrono::steady_clock::now() - start);
        it = slow.erase(it);
      } else {
        ++it;
      }
    }
  }
  ASSERT_EQ(closedAt.size(), held.Connections.size());
  // The heads were sent after the start, the last of them within seconds.
  EXPECT_GE(*std::min_element(closedAt.begin(), closedAt.end()), 120s);
  EXPECT_LT(*std::max_element(closedAt.begin(), closedAt.end()), 135s);
  held.release();

  EXPECT_TRUE(postAnnounced(connectFrom(agent.Port, Greedy), QByteArray(2 * MiB, 'p'))
                  .startsWith("HTTP/1.1 200 OK"));
  ASSERT_TRUE(agent.waitForLog("Recebendo comando...", 1));
  EXPECT_EQ(agent.logLines().count(
                u"Pedido recusado: corpo incompleto 120 segundos após o cabeçalho; conexão encerrada"_qs),
            4);
  agent.stop();
}

// A label request from a host that holds nearly its share: the label data
// does not fit, so the attempt fails like any failed download; once the host
// lets go, the next attempt downloads and prints, once.
TEST(Listener, ADownloadPastTheMemoryShareFailsItsAttemptAndTheNextOnePrints) {
  constexpr char Greedy[] = "127.0.0.2";
  QTemporaryDir labels;
  ASSERT_TRUE(labels.isValid());
  const QString output = labels.filePath("out.prn");
  // The label data with 2 MiB of blanks after it.
  const QByteArray labelData =
      ReadFileBytes(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                    "/../service/fixtures/etiquetas/ean13-um.json") +
      QByteArray(2 * MiB, ' ');
  TServidorTeste data([&](const QByteArray&) { return resposta("200 OK", labelData); });

  Agent agent;
  WriteFileBytes(agent.Config.path() + "/cfg.dat",
                 "<cfg.dat><CaminhoLPT>FILE:" + output.toLocal8Bit() + "</CaminhoLPT></cfg.dat>");
  ASSERT_TRUE(agent.startAndWait());
  THeldBodies held(agent.Port, Greedy);
  ASSERT_TRUE(held.Refusal.startsWith("HTTP/1.1 503"));

  const QByteArray form = "TipoImpressao=EtiquetaArgoxEan13&Link=" +
                          QUrl::toPercentEncoding(data.Url(QStringLiteral("/produtos")));
  QByteArray answer;
  std::thread request([&] {
    answer = postAnnounced(connectFrom(agent.Port, Greedy), form,
                           "application/x-www-form-urlencoded");
  });
  const QString failed = QStringLiteral("Erro ao consultar: Download recusado: ") +
                         QString::fromUtf8(RefusedByAddress);
  const bool attemptFailed = agent.waitForLog(failed);
  held.release();
  request.join();
  ASSERT_TRUE(attemptFailed) << agent.logLines().join('\n').toStdString();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
  EXPECT_EQ(ReadFileBytes(output), JobEan13Um);
  agent.stop();
}

} // namespace
