#include "VelHttpServer.h"

#include "VelBase.h"
#include "VelHttpClient.h"
#include "support/VelRawHttp.h"
#include "support/VelTestHttpServer.h"

#include <QByteArray>
#include <QScopeGuard>

#include <arpa/inet.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A connected socket to the listener at Port on the loopback address of the
// family; -1 when it cannot connect. An IPv4 socket is bound to From first
// when given (the whole of 127/8 is local).
int connectTo(quint16 Port, int Family = AF_INET, const char* From = nullptr) {
  const int fd = ::socket(Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (From) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, From, &source.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
      ::close(fd);
      return -1;
    }
  }
  int result;
  if (Family == AF_INET6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(Port);
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(Port);
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the listener sends on Fd until it closes the connection, or
// until it has sent nothing for 30 seconds; Fd is closed.
QByteArray answerAndClose(int Fd) {
  const timeval deadline{30, 0};
  ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
  QByteArray answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(Fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, got);
  ::close(Fd);
  return answer;
}

// Sends a whole request with "Connection: close" and returns everything the
// listener answered.
QByteArray exchange(quint16 Port, const QByteArray& Request, int Family = AF_INET,
                    const char* From = nullptr) {
  const int fd = connectTo(Port, Family, From);
  if (fd < 0)
    return "<no connection>";
  ::send(fd, Request.constData(), static_cast<size_t>(Request.size()), MSG_NOSIGNAL);
  return answerAndClose(fd);
}

QByteArray request(const QByteArray& Method, const QByteArray& Target,
                   const QByteArray& ContentType = {}, const QByteArray& Body = {}) {
  QByteArray text = Method + " " + Target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
  if (!ContentType.isEmpty())
    text += "Content-Type: " + ContentType + "\r\n";
  if (!Body.isEmpty() || Method == "POST")
    text += "Content-Length: " + QByteArray::number(Body.size()) + "\r\n";
  return text + "\r\n" + Body;
}

QByteArray statusLine(const QByteArray& Answer) {
  return Answer.left(Answer.indexOf("\r\n"));
}

QByteArray body(const QByteArray& Answer) {
  const qsizetype end = Answer.indexOf("\r\n\r\n");
  return end < 0 ? QByteArray("<no body>") : Answer.mid(end + 4);
}

// What the handlers saw, in order.
struct TSeen {
  std::mutex Lock;
  QStringList Events;
  TVelHttpRequest Last;

  void add(const QString& Event) {
    std::lock_guard<std::mutex> guard(Lock);
    Events << Event;
  }
  QStringList events() {
    std::lock_guard<std::mutex> guard(Lock);
    return Events;
  }
};

class VelHttpServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Server.OnDoneWithPostStream = [this](const TVelHttpRequest&) { Seen.add("post stream"); };
    Server.OnCommandGet = [this](const TVelHttpRequest& Request, TVelHttpResponse&) {
      std::lock_guard<std::mutex> guard(Seen.Lock);
      Seen.Events << "command " + QString::fromLatin1(Request.Method);
      Seen.Last = Request;
    };
    Server.Start();
    Port = Server.Port();
  }

  TSeen Seen;
  TVelHttpServer Server{0};
  quint16 Port = 0;
};

TEST(VelHttpRequest, FormFieldsAreDecodedAndLookedUpByFirstNameWithoutCase) {
  QList<TVelHttpRequest::TField> fields;
  VelDecodeFormFields("a=1&&B=x+y%21&c&d=%C3%A7%C3%A3o&bad=%zz%4&zero=a%00b&b=second", fields);
  TVelHttpRequest request;
  request.Fields = fields;

  struct TCase {
    const char* Name;
    QString Value;
  };
  const std::vector<TCase> cases = {
      {"a", "1"},
      {"b", "x y!"},             // "+" is a blank; the first "b" wins
      {"B", "x y!"},
      {"c", ""},                 // a name without "="
      {"d", u"ção"_qs},          // UTF-8
      {"bad", "%zz%4"},          // incomplete escapes stay as they are
      {"zero", QString::fromUtf8("a\0b", 3)},
      {"missing", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(request.Field(QString::fromLatin1(c.Name)), c.Value);
  }
  EXPECT_EQ(fields.size(), 7);
}

// The fields are counted, and their cost reckoned, without building them:
// the count is that of the fields decoding makes.
TEST(VelHttpRequest, FormFieldsAreCountedAsDecodingMakesThem) {
  struct TCase {
    const char* Text;
    qsizetype Fields;
  };
  const TCase cases[] = {
      {"", 0},
      {"&&&", 0},
      {"a", 1},
      {"a&", 1},
      {"&a", 1},
      {"a=1&&B=x+y%21&c", 3},
      {"=&=", 2},     // a field with an empty name is a field
      {"a&a&a&a", 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const QByteArray text(c.Text);
    QList<TVelHttpRequest::TField> fields;
    VelDecodeFormFields(text, fields);
    EXPECT_EQ(fields.size(), c.Fields);
    EXPECT_EQ(VelFormFieldCount(text), c.Fields);
    EXPECT_EQ(VelFormFieldsCost(text), c.Fields * VelHttpFieldCost + 2 * text.size());
  }
}

TEST(VelHttpRequest, FormContentTypeIgnoresParametersAndCase) {
  TVelHttpRequest request;
  for (const char* type : {"application/x-www-form-urlencoded",
                           "Application/X-WWW-Form-Urlencoded; charset=UTF-8",
                           " application/x-www-form-urlencoded ;charset=utf-8"}) {
    request.ContentType = type;
    EXPECT_TRUE(request.IsFormEncoded()) << type;
  }
  for (const char* type : {"", "application/json", "multipart/form-data; boundary=x"}) {
    request.ContentType = type;
    EXPECT_FALSE(request.IsFormEncoded()) << type;
  }
}

// The total fits what every connection may hold at once, beside what the
// rest of the program holds at rest and the connections closing, in the
// descriptor limit: a low limit serves connections at 12 each with what
// the process has, a high one keeps the program's total. An account's
// share shrinks with a total cut down, never below 8 while the total holds
// 8.
TEST(VelHttpListenerSize, TheConnectionsFitTheDescriptors) {
  constexpr quint64 Unlimited = std::numeric_limits<quint64>::max();
  struct TLimit {
    quint64 Descriptors;
    unsigned Total;
    unsigned Share;
  };
  const std::vector<TLimit> limits = {
      {0, 1, 1},          {32, 1, 1},          {64, 4, 4},         {128, 9, 8},
      {256, 20, 8},       {343, 27, 8},        {400, 32, 8},       {1024, 82, 8},
      {4096, 328, 20},    {12607, 1023, 63},   {12608, 1024, 64},  {1 << 20, 1024, 64},
      {Unlimited, 1024, 64},
  };
  const quint64 each = VelHttpDescriptorsPerConnection;
  for (const TLimit& t : limits) {
    SCOPED_TRACE(t.Descriptors);
    const unsigned total = VelHttpConnectionsFor(VelHttpMaxConnections, t.Descriptors);
    EXPECT_EQ(total, t.Total);
    EXPECT_EQ(VelHttpShareFor(VelHttpMaxConnectionsPerAddress, VelHttpMaxConnections, total),
              t.Share);
    if (total > 1) {
      EXPECT_LE(total * each + VelHttpClosingFor(total) + VelHttpRestingDescriptors,
                t.Descriptors);
    }
  }
  // The program's total needs the 12,608 descriptors the listener asks for.
  EXPECT_EQ(VelHttpMaxConnections * each + VelHttpClosingConnections + VelHttpReservedDescriptors,
            12608u);
  EXPECT_EQ(VelHttpDescriptorsPerConnection, 12u);
  EXPECT_EQ(VelHttpConnectionsFor(0, 4096), 328u);
  EXPECT_EQ(VelHttpConnectionsFor(0, Unlimited), std::numeric_limits<unsigned>::max());
  EXPECT_EQ(VelHttpConnectionsFor(4, 4096), 4u);

  // One closing connection for every sixteen of the total, rounded up.
  const std::vector<std::pair<unsigned, unsigned>> closing = {
      {1024, 64}, {1000, 63}, {20, 2}, {16, 1}, {4, 1}, {1, 1}, {0, 0}};
  for (const auto& [total, allowed] : closing)
    EXPECT_EQ(VelHttpClosingFor(total), allowed) << total;

  struct TShare {
    unsigned Share, Wanted, Total, Result;
  };
  const std::vector<TShare> shares = {
      {64, 1024, 1024, 64}, {64, 1024, 314, 19}, {64, 1024, 128, 8}, {64, 1024, 58, 8},
      {64, 1024, 8, 8},     {64, 1024, 5, 5},    {64, 1024, 1, 1},   {4, 1024, 58, 4},
      {0, 1024, 58, 0},     {3, 4, 4, 3},        {64, 0, 314, 64},
  };
  for (const TShare& t : shares)
    EXPECT_EQ(VelHttpShareFor(t.Share, t.Wanted, t.Total), t.Result)
        << t.Share << " of " << t.Wanted << " cut to " << t.Total;
}

TEST_F(VelHttpServerTest, AnswersEmpty200AndReadsBodyFieldsBeforeQueryFields) {
  const QByteArray answer =
      exchange(Port, request("POST", "/imprimir?TipoImpressao=query&Extra=q%20v",
                             "application/x-www-form-urlencoded; charset=UTF-8",
                             "tipoimpressao=corpo&Dados=%7B%22a%22%3A1%7D"));
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(body(answer), "");
  EXPECT_EQ(Seen.events(), QStringList({"post stream", "command POST"}));
  EXPECT_EQ(Seen.Last.Field("TipoImpressao"), "corpo");
  EXPECT_EQ(Seen.Last.Field("dados"), "{\"a\":1}");
  EXPECT_EQ(Seen.Last.Field("Extra"), "q v");
  EXPECT_EQ(Seen.Last.Fields.size(), 4);
}

TEST_F(VelHttpServerTest, OtherBodiesCarryOnlyTheQueryFields) {
  exchange(Port, request("POST", "/?XML=u", "application/json", "{\"XML\":\"corpo\"}"));
  EXPECT_EQ(Seen.events(), QStringList({"command POST"}));
  EXPECT_EQ(Seen.Last.Field("XML"), "u");
  EXPECT_EQ(Seen.Last.Body, "{\"XML\":\"corpo\"}");
  EXPECT_EQ(Seen.Last.Fields.size(), 1);
}

TEST_F(VelHttpServerTest, GetAndHeadReachTheHandlerOtherMethodsDoNot) {
  EXPECT_EQ(statusLine(exchange(Port, request("GET", "/?a=1"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusLine(exchange(Port, request("HEAD", "/"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusLine(exchange(Port, request("PUT", "/", "text/plain", "x"))),
            "HTTP/1.1 501 Not Implemented");
  EXPECT_EQ(statusLine(exchange(Port, request("DELETE", "/"))), "HTTP/1.1 501 Not Implemented");
  EXPECT_EQ(Seen.events(), QStringList({"command GET", "command HEAD"}));
}

TEST_F(VelHttpServerTest, AnErrorLeavingTheHandlerAnswers500WithItsText) {
  Server.Stop();
  Server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {
    throw Exception(u"Arquivo em uso: não gravado"_qs);
  };
  Server.Start();
  const QByteArray answer = exchange(Server.Port(), request("GET", "/"));
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(body(answer), u"Arquivo em uso: não gravado"_qs.toUtf8());
}

TEST_F(VelHttpServerTest, ServesIPv4AndIPv6OnOnePort) {
  EXPECT_EQ(statusLine(exchange(Port, request("GET", "/"), AF_INET)), "HTTP/1.1 200 OK");
  const int probe = connectTo(Port, AF_INET6);
  if (probe < 0)
    GTEST_SKIP() << "no IPv6 loopback here";
  ::close(probe);
  EXPECT_EQ(statusLine(exchange(Port, request("GET", "/"), AF_INET6)), "HTTP/1.1 200 OK");
}

TEST_F(VelHttpServerTest, KeepsAConnectionOpenForSeveralRequests) {
  const int fd = connectTo(Port);
  ASSERT_GE(fd, 0);
  const QByteArray one = "GET /?n=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  QByteArray answers;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    ::send(fd, one.constData(), static_cast<size_t>(one.size()), MSG_NOSIGNAL);
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(got, 0);
    answers.append(buffer, got);
  }
  ::close(fd);
  EXPECT_EQ(answers.count("HTTP/1.1 200 OK"), 2);
}

TEST_F(VelHttpServerTest, APortInUseIsAClearError) {
  TVelHttpServer second(Port);
  try {
    second.Listen();
    FAIL() << "bound a port in use";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().startsWith(
        QStringLiteral("Não foi possível abrir a porta %1: ").arg(Port)))
        << error.what();
  }
  EXPECT_FALSE(second.Active());
}

TEST_F(VelHttpServerTest, StopReleasesThePort) {
  Server.Stop();
  EXPECT_FALSE(Server.Active());
  TVelHttpServer again(Port);
  EXPECT_NO_THROW(again.Start());
  EXPECT_EQ(again.Port(), Port);
}

TEST_F(VelHttpServerTest, ReportsConnectionsOpenedAndClosed) {
  Server.Stop();
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  Server.OnConnect = [&] { ++opened; };
  Server.OnDisconnect = [&] { ++closed; };
  Server.Start();
  exchange(Server.Port(), request("GET", "/"));
  exchange(Server.Port(), request("GET", "/"));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (closed < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(closed, 2);
}

TEST_F(VelHttpServerTest, AClientThatLeavesMidRequestIsForgotten) {
  const int fd = connectTo(Port);
  ASSERT_GE(fd, 0);
  const QByteArray partial = "POST /?a=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\nab";
  ::send(fd, partial.constData(), static_cast<size_t>(partial.size()), MSG_NOSIGNAL);
  ::close(fd);
  EXPECT_EQ(statusLine(exchange(Port, request("GET", "/"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(Seen.events(), QStringList({"command GET"}));
}

// A restart must not wait for a handler that is still running: the new
// listener answers at once while the old one finishes in the background,
// and the request in progress still gets its answer.
TEST_F(VelHttpServerTest, RestartHandsTheSocketOverWithoutWaitingForHandlers) {
  Server.Stop();
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  Server.OnCommandGet = [&](const TVelHttpRequest& Request, TVelHttpResponse&) {
    if (Request.Field("wait") != "1")
      return;
    std::unique_lock<std::mutex> guard(lock);
    entered = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
  };
  Server.Start();
  const quint16 port = Server.Port();

  QByteArray slowAnswer;
  std::thread slow([&] { slowAnswer = exchange(port, request("GET", "/?wait=1")); });
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 5s, [&] { return entered; }));
  }
  Server.Restart();
  EXPECT_TRUE(Server.Active());
  EXPECT_EQ(Server.Port(), port);
  EXPECT_EQ(statusLine(exchange(port, request("GET", "/"))), "HTTP/1.1 200 OK");
  Server.Restart();
  EXPECT_EQ(statusLine(exchange(port, request("GET", "/"))), "HTTP/1.1 200 OK");

  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  changed.notify_all();
  slow.join();
  // The old listener served its connection to the end.
  EXPECT_EQ(statusLine(slowAnswer), "HTTP/1.1 200 OK");
  EXPECT_TRUE(Server.Stop(5s));
}

// While it lasts, the process can open Left more files at most: every other
// number below the limit is taken.
class TNoFreeDescriptors {
public:
  explicit TNoFreeDescriptors(int Left = 0) {
    ::getrlimit(RLIMIT_NOFILE, &Saved);
    int highest = 0;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
      highest = std::max(highest, name.toInt());
    rlimit tight = Saved;
    tight.rlim_cur = static_cast<rlim_t>(highest) + 1;
    ::setrlimit(RLIMIT_NOFILE, &tight);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
      Fillers.push_back(fd);
    for (; Left > 0 && !Fillers.empty(); --Left) {
      ::close(Fillers.back());
      Fillers.pop_back();
    }
  }
  ~TNoFreeDescriptors() {
    for (int fd : Fillers)
      ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &Saved);
  }

private:
  rlimit Saved{};
  std::vector<int> Fillers;
};

// The reconnect timer restarts the listener every second while no client is
// connected: a restart that goes on serving the port is no change of state.
TEST_F(VelHttpServerTest, TellsItsStatusOnlyWhenItChanges) {
  Server.Stop();
  QStringList told;
  Server.OnStatus = [&told](const QString& Text) { told << Text; };
  Server.Start();
  const QString listening = QStringLiteral("Escutando na porta %1").arg(Port);
  EXPECT_EQ(told, QStringList{listening});
  for (int i = 0; i < 3; ++i) {
    Server.Restart();
    EXPECT_EQ(statusLine(exchange(Port, request("GET", "/"))), "HTTP/1.1 200 OK");
  }
  EXPECT_EQ(told, QStringList{listening});
  Server.Stop();
  Server.Start();
  Server.Stop();
  EXPECT_EQ(told, QStringList({listening, "Parando", "Parado", listening, "Parando", "Parado"}));
}

// Whether the process holds Count open files, within a few seconds: a
// connection just answered may still be closing.
bool holdsDescriptors(qsizetype Count) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    const auto open = QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    if (open == Count)
      return true;
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(10ms);
  }
}

// A restart whose new listener cannot start leaves the old one serving the
// port: nothing is told, the port answers, no descriptor is left behind,
// and the next restart hands the port over. The new listener finds no
// descriptor of the listening socket for itself, or one but none for its
// wake-up channel. The sanitizers' runtime needs free descriptors of its
// own to check memory: starved, it reports errors that are not there, so
// the sanitizer build leaves this case to the plain one.
TEST_F(VelHttpServerTest, ARestartThatCannotStartItsListenerLeavesTheOldOneServing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs every file descriptor taken, which the sanitizer runtime cannot bear";
#endif
  Server.Stop();
  QStringList told;
  Server.OnStatus = [&told](const QString& Text) { told << Text; };
  Server.Start();
  const QStringList listening{QStringLiteral("Escutando na porta %1").arg(Port)};
  const auto serving = QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
  for (const int left : {0, 1}) {
    SCOPED_TRACE(left);
    {
      TNoFreeDescriptors full(left);
      EXPECT_THROW(Server.Restart(), Exception);
      EXPECT_TRUE(Server.Active());
    }
    EXPECT_TRUE(holdsDescriptors(serving));
    EXPECT_EQ(told, listening);
    EXPECT_EQ(statusLine(exchange(Port, request("GET", "/"))), "HTTP/1.1 200 OK");
  }
  Server.Restart();
  EXPECT_EQ(statusLine(exchange(Port, request("GET", "/"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(told, listening);
  Server.Stop();
  EXPECT_EQ(told, listening + QStringList({"Parando", "Parado"}));
}

// Sends Head, then BodySize bytes of Piece repeated, then Tail, on one
// connection, and returns what the listener answered; the sending stops at
// the first refusal (the listener may close the connection as soon as it
// has answered).
QByteArray sendInPieces(quint16 Port, const QByteArray& Head, qint64 BodySize,
                        const QByteArray& Piece, const QByteArray& Tail = {}) {
  const int fd = connectTo(Port);
  if (fd < 0)
    return "<no connection>";
  // The listener may still be reading what the kernel buffered.
  timeval timeout{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  bool sent = ::send(fd, Head.constData(), static_cast<size_t>(Head.size()), MSG_NOSIGNAL) ==
              Head.size();
  for (qint64 left = BodySize; sent && left > 0; left -= Piece.size()) {
    const auto size = static_cast<size_t>(std::min<qint64>(left, Piece.size()));
    sent = ::send(fd, Piece.constData(), size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  if (sent)
    ::send(fd, Tail.constData(), static_cast<size_t>(Tail.size()), MSG_NOSIGNAL);
  return answerAndClose(fd);
}

// Waits until Condition holds, at most Deadline; whether it holds.
template <typename TCondition>
bool waitUntil(TCondition Condition, std::chrono::milliseconds Deadline = 5s) {
  const auto end = std::chrono::steady_clock::now() + Deadline;
  while (!Condition() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  return Condition();
}

// Whether every byte sent on Fd has reached the listener's side (its kernel
// has acknowledged them), within a few seconds.
bool acknowledged(int Fd) {
  return waitUntil([Fd] {
    int unacknowledged = -1;
    return ::ioctl(Fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
  });
}

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// The program's idle time for the body limits (a loaded machine may pause a
// large transfer for a moment); a short one for the idle time itself; a
// short head time and a small share per address for those bounds; a short
// body time; a small memory budget.
class VelHttpServerBounds : public ::testing::Test {
protected:
  void SetUp() override {
    for (TVelHttpServer* server : {&Server, &Impatient, &Guarded, &Hasty, &Budgeted}) {
      server->OnCommandGet = [this](const TVelHttpRequest& Request, TVelHttpResponse&) {
        std::lock_guard<std::mutex> guard(Seen.Lock);
        Seen.Events << QStringLiteral("command %1 bytes").arg(Request.Body.size());
      };
      server->OnBodyTooLarge = [this](qint64 Declared) {
        Seen.add(QStringLiteral("too large %1").arg(Declared));
      };
      server->OnOverBudget = [this](const QString& Reason) { Seen.add("over budget: " + Reason); };
    }
    Server.Start();
    Port = Server.Port();
  }

  TSeen Seen;
  TVelHttpServer Server{0};
  TVelHttpServer Impatient{0, {.IdleTimeout = 1s}};
  TVelHttpServer Guarded{0, {.HeadTimeout = 2s, .ConnectionsPerAddress = 4}};
  TVelHttpServer Hasty{0, {.BodyTimeout = 1s}};
  TVelHttpServer Budgeted{0, {.MemoryTotal = 3 * MiB, .MemoryPerAddress = 2 * MiB}};
  quint16 Port = 0;
};

TEST_F(VelHttpServerBounds, ABodyUpToTheLimitIsTakenALargerOneRefusedBeforeItIsRead) {
  const QByteArray piece(1 << 20, 'a');
  const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                          "Content-Type: application/octet-stream\r\nContent-Length: ";

  const QByteArray whole = sendInPieces(
      Port, head + QByteArray::number(VelHttpMaxBody) + "\r\n\r\n", VelHttpMaxBody, piece);
  EXPECT_EQ(statusLine(whole), "HTTP/1.1 200 OK");

  // Declared too large: answered from the head alone, nothing of the body sent.
  const QByteArray declared =
      sendInPieces(Port, head + QByteArray::number(VelHttpMaxBody + 1) + "\r\n\r\n", 0, piece);
  EXPECT_EQ(statusLine(declared), "HTTP/1.1 413 Content Too Large");
  EXPECT_EQ(body(declared),
            QStringLiteral("Corpo do pedido acima do limite de %1 bytes").arg(VelHttpMaxBody));
  EXPECT_EQ(VelHttpMaxBody, 16 * MiB);

  const QByteArray huge = sendInPieces(Port, head + "99999999999999999999999\r\n\r\n", 0, piece);
  EXPECT_TRUE(statusLine(huge).startsWith("HTTP/1.1 4")) << huge.toStdString();

  EXPECT_EQ(Seen.events(), QStringList({QStringLiteral("command %1 bytes").arg(VelHttpMaxBody),
                                        QStringLiteral("too large %1").arg(VelHttpMaxBody + 1)}));
}

TEST_F(VelHttpServerBounds, AChunkedBodyIsCountedAsItComes) {
  // One chunk header per MiB; the body passes the limit in its 17th chunk.
  const QByteArray data(1 << 20, 'b');
  const QByteArray chunk = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
  const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n";
  const QByteArray answer = sendInPieces(Port, head, chunk.size() * 18, chunk, "0\r\n\r\n");
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 413 Content Too Large");
  EXPECT_EQ(Seen.events(), QStringList({"too large -1"}));

  // A short chunked body is taken whole.
  const QByteArray small = sendInPieces(Port, head + "3\r\na=1\r\n0\r\n\r\n", 0, chunk);
  EXPECT_EQ(statusLine(small), "HTTP/1.1 200 OK");
  EXPECT_EQ(Seen.events().value(1), "command 3 bytes");
}

// Whether the listener closes Fd within Deadline (what it sends first, an
// error answer, is read and dropped).
bool closedByListener(int Fd, std::chrono::seconds Deadline) {
  const auto end = std::chrono::steady_clock::now() + Deadline;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      return true;
  }
  return false;
}

TEST_F(VelHttpServerBounds, ASilentConnectionIsClosedAfterTheIdleTime) {
  struct TCase {
    const char* Name;
    QByteArray Sent;
  };
  const std::vector<TCase> cases = {
      {"nothing sent", ""},
      {"half a head", "POST / HTTP/1.1\r\nHost: x\r\n"},
      {"half a body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"},
      {"kept alive after an answer", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
  };
  Impatient.Start();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int fd = connectTo(Impatient.Port());
    ASSERT_GE(fd, 0);
    ::send(fd, c.Sent.constData(), static_cast<size_t>(c.Sent.size()), MSG_NOSIGNAL);
    EXPECT_TRUE(closedByListener(fd, 10s));
    ::close(fd);
  }
  // Only the whole request reached the handler.
  EXPECT_EQ(Seen.events(), QStringList({"command 0 bytes"}));
}

// A handler that runs longer than the idle time, the head time or the body
// time (an operator's answer) is not cut: the idle time starts anew with
// the answer, and the body's time ends once the body is whole.
TEST_F(VelHttpServerBounds, ARequestBeingHandledIsNeverTimedOut) {
  std::atomic<int> bodiesCut{0};
  Hasty.OnBodyTimeout = [&bodiesCut](std::chrono::seconds) { ++bodiesCut; };
  const std::vector<TVelHttpServer*> servers = {&Impatient, &Guarded, &Hasty};
  std::vector<QByteArray> answers(servers.size());
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    servers[i]->OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse& Response) {
      std::this_thread::sleep_for(3s);
      Response.Body = "handled";
    };
    servers[i]->Start();
    // Side by side: one wait of the handler's time for all.
    clients.emplace_back([&, i] {
      const int fd = connectTo(servers[i]->Port());
      if (fd < 0)
        return;
      const QByteArray one = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1";
      ::send(fd, one.constData(), static_cast<size_t>(one.size()), MSG_NOSIGNAL);
      timeval timeout{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      char buffer[4096];
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      answers[i] = QByteArray(buffer, std::max<ssize_t>(got, 0));
      ::close(fd);
    });
  }
  for (std::thread& client : clients)
    client.join();
  for (const QByteArray& answer : answers) {
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(body(answer), "handled");
  }
  EXPECT_EQ(bodiesCut, 0);
}

// Sends a request head on Fd a line every Step, never silent for long,
// until the listener closes the connection or Deadline passes; the time
// from the head's first byte to the close, none when it stayed open.
std::optional<std::chrono::milliseconds> trickleHead(int Fd, std::chrono::milliseconds Step,
                                                     std::chrono::seconds Deadline) {
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
  };
  QByteArray line = "GET /?trickled=1 HTTP/1.1\r\n";
  for (int n = 0; elapsed() < Deadline; ++n) {
    if (::send(Fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) < 0)
      return elapsed();
    line = "X-Line-" + QByteArray::number(n) + ": a\r\n";
    pollfd ready{Fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(Step.count())) > 0) {
      char buffer[256];
      if (::recv(Fd, buffer, sizeof buffer, 0) <= 0)
        return elapsed();
    }
  }
  return std::nullopt;
}

// A client that trickles its head a line a second is never silent: the
// head time closes it, counted from the head's first byte, also on a
// kept-alive connection that was silent for longer than the head time
// after its last answer.
TEST_F(VelHttpServerBounds, AHeadThatTakesLongerThanTheHeadTimeIsClosed) {
  struct TCase {
    const char* Name;
    bool AnsweredBefore;
  };
  const std::vector<TCase> cases = {
      {"on a fresh connection", false},
      {"after an answer and a silence", true},
  };
  Guarded.Start();
  std::vector<std::optional<std::chrono::milliseconds>> closedAfter(cases.size());
  std::vector<QByteArray> answers(cases.size());
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < cases.size(); ++i)
    clients.emplace_back([&, i] {
      const int fd = connectTo(Guarded.Port());
      if (fd < 0)
        return;
      if (cases[i].AnsweredBefore) {
        const QByteArray one = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        ::send(fd, one.constData(), static_cast<size_t>(one.size()), MSG_NOSIGNAL);
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        answers[i] = QByteArray(buffer, std::max<ssize_t>(got, 0));
        std::this_thread::sleep_for(3s);
      }
      closedAfter[i] = trickleHead(fd, 1s, 10s);
      ::close(fd);
    });
  for (std::thread& client : clients)
    client.join();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    ASSERT_TRUE(closedAfter[i].has_value());
    EXPECT_GE(*closedAfter[i], 2s);
    EXPECT_LT(*closedAfter[i], 6s);
  }
  EXPECT_EQ(statusLine(answers[1]), "HTTP/1.1 200 OK");
  // Only the whole request reached the handler.
  EXPECT_EQ(Seen.events(), QStringList({"command 0 bytes"}));
}

// One address gets its share of connections and no more, across restarts;
// other hosts are served meanwhile, and a connection that ends frees its
// place. The address's connections are busy with requests being handled,
// which a listener left by a restart serves to their end.
TEST_F(VelHttpServerBounds, OneAddressHoldsABoundedShareOfTheConnections) {
  constexpr char Greedy[] = "127.0.0.2";
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<int> handling{0};
  std::atomic<bool> release{false};
  Guarded.OnConnect = [&] { ++opened; };
  Guarded.OnDisconnect = [&] { ++closed; };
  Guarded.OnCommandGet = [&](const TVelHttpRequest& Request, TVelHttpResponse&) {
    if (Request.Field("wait") != "1")
      return;
    ++handling;
    waitUntil([&] { return release.load(); }, 10s);
  };
  Guarded.Start();
  const quint16 port = Guarded.Port();
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(connectTo(port, AF_INET, Greedy));
    ASSERT_GE(held.back(), 0);
    ASSERT_TRUE(sendAll(held.back(), "GET /?wait=1 HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  ASSERT_TRUE(waitUntil([&] { return handling == 4; }));

  const int extra = connectTo(port, AF_INET, Greedy);
  ASSERT_GE(extra, 0);
  EXPECT_TRUE(closedByListener(extra, 5s));
  ::close(extra);
  EXPECT_EQ(statusLine(exchange(port, request("GET", "/"))), "HTTP/1.1 200 OK");

  // The connections a listener left by a restart still count.
  Guarded.Restart();
  const int afterRestart = connectTo(port, AF_INET, Greedy);
  ASSERT_GE(afterRestart, 0);
  EXPECT_TRUE(closedByListener(afterRestart, 5s));
  ::close(afterRestart);

  // The held connections are served.
  release = true;
  for (int fd : held)
    EXPECT_EQ(statusLine(answerAndClose(fd)), "HTTP/1.1 200 OK");
  ASSERT_TRUE(waitUntil([&] { return closed == 5; }));
  EXPECT_EQ(statusLine(exchange(port, request("GET", "/"), AF_INET, Greedy)), "HTTP/1.1 200 OK");
  // Refused connections never reached the connection handlers.
  EXPECT_EQ(opened, 6);
}

// Whether the listener leaves Fd open for a while: nothing arrives, no end.
bool leftOpen(int Fd) {
  pollfd ready{Fd, POLLIN, 0};
  return ::poll(&ready, 1, 300) == 0;
}

// The status line of a GET sent on the open connection Fd.
QByteArray getOn(int Fd) {
  const QByteArray one = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(Fd, one.constData(), static_cast<size_t>(one.size()), MSG_NOSIGNAL);
  char buffer[4096];
  const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
  return statusLine(QByteArray(buffer, std::max<ssize_t>(got, 0)));
}

// With every connection taken, a newcomer below its share closes the idle
// connection that has waited longest of the account holding the most; a
// connection whose head has begun is never closed for it, and two accounts
// that hold nearly as many never close each other's.
TEST_F(VelHttpServerBounds, AFullListenerClosesAnIdleConnectionOfTheGreediestForANewcomer) {
  TVelHttpServer server{0, {.ConnectionsPerAddress = 3, .Connections = 4}};
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  server.OnConnect = [&] { ++opened; };
  server.OnDisconnect = [&] { ++closed; };
  server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
  server.Start();
  const quint16 port = server.Port();
  const auto open = [&](const char* From) {
    const int before = opened;
    const int fd = connectTo(port, AF_INET, From);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(waitUntil([&] { return opened > before; })) << From;
    return fd;
  };

  // 127.0.0.2 holds its share, 127.0.0.3 one: the listener is full; c2 has
  // begun its head.
  const int c1 = open("127.0.0.2");
  const int c2 = open("127.0.0.2");
  const int c3 = open("127.0.0.2");
  const int d1 = open("127.0.0.3");
  ASSERT_TRUE(sendAll(c2, "GET / HTTP/1.1\r\n"));
  const int refusedAtShare = connectTo(port, AF_INET, "127.0.0.2");
  EXPECT_TRUE(closedByListener(refusedAtShare, 5s));
  ::close(refusedAtShare);

  // 127.0.0.3 comes again: c1, idle longest of 127.0.0.2, makes room.
  const int d2 = open("127.0.0.3");
  EXPECT_TRUE(closedByListener(c1, 5s));
  EXPECT_EQ(getOn(d2), "HTTP/1.1 200 OK");
  // Two each now: 127.0.0.3 would only take 127.0.0.2's place.
  const int refusedAsEven = connectTo(port, AF_INET, "127.0.0.3");
  EXPECT_TRUE(closedByListener(refusedAsEven, 5s));
  ::close(refusedAsEven);

  // A third host: of the idle connections of the two, c3 has waited longest.
  const int e1 = open("127.0.0.4");
  EXPECT_TRUE(closedByListener(c3, 5s));
  EXPECT_EQ(getOn(e1), "HTTP/1.1 200 OK");
  for (int fd : {c2, d1})
    EXPECT_TRUE(leftOpen(fd));
  ASSERT_TRUE(sendAll(c2, "Host: x\r\n\r\n"));
  char buffer[4096];
  const ssize_t got = ::recv(c2, buffer, sizeof buffer, 0);
  EXPECT_EQ(statusLine(QByteArray(buffer, std::max<ssize_t>(got, 0))), "HTTP/1.1 200 OK");

  for (int fd : {c1, c2, c3, d1, d2, e1})
    ::close(fd);
  // Connections closed to make room were told; those refused never were.
  EXPECT_TRUE(waitUntil([&] { return closed == 6; }));
  EXPECT_EQ(opened, 6);
}

// Under a hard descriptor limit of Limit, a listener of the program's
// bounds takes Count connections, each from an account of its own or all
// from one (OneAccount), serves each, and refuses the next one, from a new
// account or the same; the process then ends with 0, or with 1 and what
// failed on stderr.
[[noreturn]] void fillUnderLimit(rlim_t Limit, unsigned Count, bool OneAccount) {
  const auto fail = [](const char* What) {
    std::fprintf(stderr, "%s\n", What);
    std::_Exit(1);
  };
  const rlimit low{Limit, Limit};
  if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
    fail("the limit could not be lowered");
  std::vector<int> held;
  {
    TVelHttpServer server(0);
    std::atomic<unsigned> opened{0};
    server.OnConnect = [&] { ++opened; };
    server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
    server.Start();
    for (unsigned i = 0; i < Count; ++i) {
      const QByteArray from = OneAccount ? "127.0.0.1" : "127.0.1." + QByteArray::number(i + 1);
      held.push_back(connectTo(server.Port(), AF_INET, from.constData()));
      if (held.back() < 0 || !waitUntil([&] { return opened > i; }))
        fail("a connection within the limit was not taken");
    }
    for (int fd : held)
      if (getOn(fd) != "HTTP/1.1 200 OK")
        fail("a connection within the limit was not served");
    const int newcomer = connectTo(server.Port(), AF_INET, OneAccount ? "127.0.0.1" : "127.0.2.1");
    if (newcomer < 0 || !closedByListener(newcomer, 5s))
      fail("a connection past the limit was taken");
    for (int fd : held)
      ::close(fd);
    ::close(newcomer);
  }
  std::_Exit(0);
}

// In a process of its own: its descriptor limit cannot be raised back.
TEST(VelHttpListenerSize, UnderALowDescriptorLimitTheListenerIsFullBeforeTheDescriptors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [limit, total] : {std::pair<rlim_t, unsigned>{64, 4}, {256, 20}, {700, 56}}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(VelHttpConnectionsFor(VelHttpMaxConnections, limit), total);
    EXPECT_EXIT(fillUnderLimit(limit, total, false), ::testing::ExitedWithCode(0), "");
  }
}

// A browser opens up to six connections to a host at once: under the limits
// that leave the listener 9 connections and 82, its account still has
// eight.
TEST(VelHttpListenerSize, UnderALowDescriptorLimitABrowserStillHasEightConnections) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [limit, total] : {std::pair<rlim_t, unsigned>{128, 9}, {1024, 82}}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(VelHttpConnectionsFor(VelHttpMaxConnections, limit), total);
    EXPECT_EXIT(fillUnderLimit(limit, 8, true), ::testing::ExitedWithCode(0), "");
  }
}

// Under a hard descriptor limit of Limit, while one host holds a connection
// to a listener of the program's bounds and sends nothing (a browser's
// preconnect), another host is answered within 5 seconds; the process then
// ends with 0, or with 1 and what failed on stderr.
[[noreturn]] void answeredBesideASilentHost(rlim_t Limit) {
  const auto fail = [](const char* What) {
    std::fprintf(stderr, "%s\n", What);
    std::_Exit(1);
  };
  const rlimit low{Limit, Limit};
  if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
    fail("the limit could not be lowered");
  {
    TVelHttpServer server(0);
    std::atomic<unsigned> opened{0};
    server.OnConnect = [&] { ++opened; };
    server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
    server.Start();
    const int silent = connectTo(server.Port(), AF_INET, "127.0.0.2");
    if (silent < 0 || !waitUntil([&] { return opened == 1; }))
      fail("the silent host's connection was not taken");
    const int other = connectTo(server.Port(), AF_INET, "127.0.0.3");
    if (other < 0)
      fail("the other host could not connect");
    pollfd answered{other, POLLIN, 0};
    if (!sendAll(other, request("GET", "/")) || ::poll(&answered, 1, 5000) != 1)
      fail("the other host was not answered within 5 seconds");
    if (statusLine(answerAndClose(other)) != "HTTP/1.1 200 OK")
      fail("the other host was refused");
    ::close(silent);
  }
  std::_Exit(0);
}

TEST(VelHttpListenerSize, UnderALowDescriptorLimitASilentHostKeepsNoOtherOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const rlim_t limit : {64, 256}) {
    SCOPED_TRACE(limit);
    EXPECT_EXIT(answeredBesideASilentHost(limit), ::testing::ExitedWithCode(0), "");
  }
}

// A newcomer closes an idle connection only of an account that holds at
// least two more than its own (k against k + 1 closes nothing, against
// k + 2 the one idle longest), of the largest account that has an idle
// connection, and a kept-alive connection's wait starts with its answer.
TEST_F(VelHttpServerBounds, ANewcomerClosesOnlyForAnAccountTwoAhead) {
  struct TAccount {
    const char* From;
    int Holds;
    // Each connection of the account has begun its request head.
    bool HeadsBegun = false;
    // The account's first connection is answered once all are open.
    bool FirstAnswered = false;
  };
  struct TCase {
    const char* Name;
    std::vector<TAccount> Accounts;
    // The account that closes a connection, none when nothing is closed,
    // and which of its connections, in the order they opened.
    const char* Closed;
    int ClosedIndex = 0;
  };
  constexpr char Newcomer[] = "127.0.0.3";
  const std::vector<TCase> cases = {
      {"k = 0 against 1", {{"127.0.0.2", 1}}, nullptr},
      {"k = 0 against 2", {{"127.0.0.2", 2}}, "127.0.0.2"},
      {"k = 1 against 2", {{"127.0.0.2", 2}, {Newcomer, 1}}, nullptr},
      {"k = 1 against 3", {{"127.0.0.2", 3}, {Newcomer, 1}}, "127.0.0.2"},
      {"k = 3 against 4", {{"127.0.0.2", 4}, {Newcomer, 3}}, nullptr},
      {"k = 3 against 5", {{"127.0.0.2", 5}, {Newcomer, 3}}, "127.0.0.2"},
      {"the largest account busy", {{"127.0.0.2", 4, true}, {"127.0.0.4", 2}}, "127.0.0.4"},
      {"answered last, waited least", {{"127.0.0.2", 3, false, true}}, "127.0.0.2", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    unsigned total = 0;
    for (const TAccount& account : c.Accounts)
      total += static_cast<unsigned>(account.Holds);
    TVelHttpServer server{0, {.Connections = total}};
    std::atomic<int> opened{0};
    server.OnConnect = [&] { ++opened; };
    server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
    server.Start();
    std::map<QByteArray, std::vector<int>> held;
    for (const TAccount& account : c.Accounts)
      for (int i = 0; i < account.Holds; ++i) {
        const int before = opened;
        const int fd = connectTo(server.Port(), AF_INET, account.From);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(waitUntil([&] { return opened > before; }));
        held[account.From].push_back(fd);
        if (account.HeadsBegun) {
          ASSERT_TRUE(sendAll(fd, "GET / HTTP/1.1\r\n"));
        }
        // Waits apart by more than the clock's grain.
        std::this_thread::sleep_for(2ms);
      }
    for (const TAccount& account : c.Accounts) {
      if (account.FirstAnswered) {
        EXPECT_EQ(getOn(held[account.From].front()), "HTTP/1.1 200 OK");
      }
    }

    const int newcomer = connectTo(server.Port(), AF_INET, Newcomer);
    ASSERT_GE(newcomer, 0);
    if (!c.Closed) {
      EXPECT_TRUE(closedByListener(newcomer, 5s));
      for (const auto& [from, fds] : held)
        EXPECT_TRUE(leftOpen(fds.front())) << from.constData();
    } else {
      EXPECT_EQ(getOn(newcomer), "HTTP/1.1 200 OK");
      const std::vector<int>& fds = held[c.Closed];
      for (int i = 0; i < static_cast<int>(fds.size()); ++i)
        if (i == c.ClosedIndex)
          EXPECT_TRUE(closedByListener(fds[i], 5s)) << i;
        else
          EXPECT_TRUE(leftOpen(fds[i])) << i;
    }
    ::close(newcomer);
    for (const auto& [from, fds] : held)
      for (int fd : fds)
        ::close(fd);
  }
}

// The waits of a kept-alive connection start anew with each answer: a
// handler that takes most of the time, then a next request after most of
// it again, is served, where counting from the first request would have cut
// the connection before it. So is a second head that trickles in over most
// of the head time after a first one that did the same.
TEST_F(VelHttpServerBounds, AKeptAliveConnectionsTimesStartWithItsAnswer) {
  struct TCase {
    const char* Name;
    TVelHttpLimits Limits;
    std::chrono::milliseconds Handling;   // of the first request
    std::chrono::milliseconds Silence;    // from the first answer to the next request
    std::chrono::milliseconds HeadTakes;  // from each head's first byte to its last
  };
  const std::vector<TCase> cases = {
      {"idle time", {.IdleTimeout = 3s, .HeadTimeout = 0s, .BodyTimeout = 0s}, 2s, 2s, 0ms},
      {"head time", {.IdleTimeout = 0s, .HeadTimeout = 3s, .BodyTimeout = 0s}, 2s, 2s, 0ms},
      {"head time, heads trickled",
       {.IdleTimeout = 0s, .HeadTimeout = 3s, .BodyTimeout = 0s},
       0ms,
       0ms,
       2400ms},
  };
  std::vector<std::unique_ptr<TVelHttpServer>> servers;
  std::vector<std::array<QByteArray, 2>> answers(cases.size());
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    servers.push_back(std::make_unique<TVelHttpServer>(0, cases[i].Limits));
    servers[i]->OnCommandGet = [handling = cases[i].Handling](const TVelHttpRequest& Request,
                                                              TVelHttpResponse& Response) {
      if (Request.Field("first") == "1")
        std::this_thread::sleep_for(handling);
      Response.Body = "handled";
    };
    servers[i]->Start();
    // Side by side: one wait for all.
    clients.emplace_back([&, i] {
      const int fd = connectTo(servers[i]->Port());
      if (fd < 0)
        return;
      timeval timeout{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      // A trickled head goes in pieces, evenly apart over its time.
      const int pieces = cases[i].HeadTakes.count() > 0 ? 5 : 1;
      for (std::size_t n = 0; n < 2; ++n) {
        const QByteArray one = QByteArray("GET /?first=") + (n == 0 ? "1" : "0") +
                               " HTTP/1.1\r\nHost: x\r\nX-Line: a\r\n\r\n";
        const qsizetype piece = (one.size() + pieces - 1) / pieces;
        bool sent = true;
        for (int p = 0; sent && p < pieces; ++p) {
          if (p > 0)
            std::this_thread::sleep_for(cases[i].HeadTakes / (pieces - 1));
          sent = sendAll(fd, one.mid(p * piece, piece));
        }
        char buffer[4096];
        const ssize_t got = sent ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
        answers[i][n] = QByteArray(buffer, std::max<ssize_t>(got, 0));
        if (n == 0)
          std::this_thread::sleep_for(cases[i].Silence);
      }
      ::close(fd);
    });
  }
  for (std::thread& client : clients)
    client.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    for (const QByteArray& answer : answers[i]) {
      EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
      EXPECT_EQ(body(answer), "handled");
    }
  }
}

// A listener left by a restart keeps a connection whose request head has
// begun until its request is answered; stopping the server closes it at
// once.
TEST_F(VelHttpServerBounds, StopClosesTheConnectionsOfAListenerLeftByARestart) {
  TVelHttpServer server(0);
  std::atomic<int> opened{0};
  server.OnConnect = [&] { ++opened; };
  server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
  server.Start();
  const int fd = connectTo(server.Port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
  ASSERT_TRUE(sendAll(fd, "GET / HTTP/1.1\r\nHo"));
  ASSERT_TRUE(acknowledged(fd));

  server.Restart();
  EXPECT_TRUE(leftOpen(fd));
  EXPECT_TRUE(server.Stop(5s));
  EXPECT_TRUE(closedByListener(fd, 5s));
  ::close(fd);
}

// The threads of this process now.
qsizetype threadCount() {
  return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Whether the listener closes every one of Fds within Deadline, after
// whatever it sends first; the descriptors stay open.
bool allClosedByListener(const std::vector<int>& Fds, std::chrono::seconds Deadline) {
  std::vector<pollfd> open;
  for (int fd : Fds)
    open.push_back({fd, POLLIN, 0});
  const auto end = std::chrono::steady_clock::now() + Deadline;
  while (!open.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(open.data(), open.size(), static_cast<int>(left.count())) <= 0)
      return false;
    std::erase_if(open, [](const pollfd& Each) {
      char buffer[4096];
      const ssize_t got = Each.revents != 0 ? ::recv(Each.fd, buffer, sizeof buffer, MSG_DONTWAIT)
                                            : -1;
      return got == 0 || (got < 0 && Each.revents != 0 && errno != EAGAIN && errno != EINTR);
    });
  }
  return true;
}

// Kept-alive connections of a listener that hands the port over, each
// awaiting its next request, are closed at once, and the listener ends with
// its threads: forty clients across four restarts leave the process with
// no more threads than before them.
TEST(VelHttpServerHandOver, KeptAliveConnectionsAwaitingARequestAreClosedAndTheOldListenerEnds) {
  TVelHttpServer server(0);
  server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
  server.Start();
  const quint16 port = server.Port();
  const qsizetype before = threadCount();
  std::vector<int> clients(40);
  for (int restart = 1; restart <= 4; ++restart) {
    SCOPED_TRACE(restart);
    for (int& fd : clients) {
      fd = connectTo(port);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(getOn(fd), "HTTP/1.1 200 OK");
    }
    server.Restart();
    EXPECT_TRUE(allClosedByListener(clients, 5s));
    for (int fd : clients)
      ::close(fd);
  }
  EXPECT_TRUE(waitUntil([&] { return threadCount() <= before; }, 10s))
      << threadCount() << " threads, " << before << " before the clients";
  EXPECT_EQ(statusLine(exchange(port, request("GET", "/"))), "HTTP/1.1 200 OK");
}

// The answers read from one connection, each whole as its Content-Length
// says.
struct TAnswerReader {
  explicit TAnswerReader(int AFd) : Fd(AFd) {}

  int Fd;
  QByteArray Buffer;
  // The listener closed the connection (rather than leaving it silent).
  bool Closed = false;

  // The head of the next answer, its body read past; none when the
  // connection ends or is silent for 10 seconds first.
  std::optional<QByteArray> next() {
    for (;;) {
      const qsizetype headEnd = Buffer.indexOf("\r\n\r\n");
      if (headEnd >= 0) {
        const QByteArray head = Buffer.left(headEnd + 4);
        const qsizetype field = head.indexOf("Content-Length: ");
        const qsizetype length =
            field < 0 ? 0 : head.mid(field + 16, head.indexOf("\r\n", field) - field - 16).toLongLong();
        if (Buffer.size() >= head.size() + length) {
          Buffer.remove(0, head.size() + length);
          return head;
        }
      }
      pollfd ready{Fd, POLLIN, 0};
      char buffer[64 * 1024];
      const ssize_t got =
          ::poll(&ready, 1, 10000) == 1 ? ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT) : -1;
      if (got <= 0) {
        Closed = got == 0;
        return std::nullopt;
      }
      Buffer.append(buffer, got);
    }
  }
};

// A listener that hands the port over ends each of its connections once the
// request in progress is answered, and cuts none: a request being handled,
// a request head begun (on a new connection or a kept-alive one, or behind
// an answer), an answer being sent (with or without the next request behind
// it, sent with its own or after it) are all answered whole, and then the
// connection is closed. An answer begun after the hand-over says so
// ("Connection: close"), and a request the client sent behind it is not
// answered; one begun before cannot, and the request behind it is answered,
// even when the listener has read it already. The client then connects to
// the new listener, and the old one ends with its threads.
TEST(VelHttpServerHandOver, AConnectionOfTheOldListenerEndsOnceItsRequestIsAnswered) {
  enum class TStep {
    Send,             // Bytes
    AwaitHandler,     // the handler runs
    AwaitDelivery,    // what was sent has reached the listener's side
    AwaitAnswer,      // the first bytes of an answer have come
    ReadAnswer,       // an answer has come whole, and the listener has ended its request
    Restart,
    ReleaseHandler
  };
  struct TAction {
    TStep Step;
    QByteArray Bytes = {};
  };
  struct TCase {
    const char* Name;
    std::vector<TAction> Actions;
    // Whether each answer read after the actions says the close.
    std::vector<bool> SayClose;
  };
  const QByteArray get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const QByteArray slow = "GET /?wait=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  const QByteArray large = "GET /?large=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  const QByteArray headBegun = "GET / HTTP/1.1\r\nHo";
  const QByteArray headRest = "st: x\r\n\r\n";
  using S = TStep;
  const std::vector<TCase> cases = {
      {"a request being handled",
       {{S::Send, slow}, {S::AwaitHandler}, {S::Restart}, {S::ReleaseHandler}},
       {true}},
      {"a head begun on a new connection",
       {{S::Send, headBegun}, {S::AwaitDelivery}, {S::Restart}, {S::Send, headRest}},
       {true}},
      {"a head begun on a kept-alive connection",
       {{S::Send, get},
        {S::ReadAnswer},
        {S::Send, headBegun},
        {S::AwaitDelivery},
        {S::Restart},
        {S::Send, headRest}},
       {true}},
      {"an answer being sent", {{S::Send, large}, {S::AwaitAnswer}, {S::Restart}}, {false}},
      {"an answer being sent, the next request behind it",
       {{S::Send, large}, {S::AwaitAnswer}, {S::Restart}, {S::Send, get}},
       {false, true}},
      {"an answer being sent, the next request sent right behind its own",
       {{S::Send, large + get}, {S::AwaitAnswer}, {S::Restart}},
       {false, true}},
      {"a request being handled, the next request sent right behind its own",
       {{S::Send, slow + get}, {S::AwaitHandler}, {S::Restart}, {S::ReleaseHandler}},
       {true}},
      {"a request being handled, the next request sent while it is",
       {{S::Send, slow},
        {S::AwaitHandler},
        {S::Send, get},
        {S::AwaitDelivery},
        {S::Restart},
        {S::ReleaseHandler}},
       {true}},
      {"a head begun behind an answer sent before the hand-over",
       {{S::Send, large},
        {S::AwaitAnswer},
        {S::Send, headBegun},
        {S::ReadAnswer},
        {S::Restart},
        {S::Send, headRest}},
       {true}},
  };
  const QByteArray largeBody(32 * MiB, 'b');
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::atomic<bool> handling{false};
    std::atomic<bool> release{false};
    TVelHttpServer server(0);
    server.OnCommandGet = [&](const TVelHttpRequest& Request, TVelHttpResponse& Response) {
      if (Request.Field("large") == "1")
        Response.Body = largeBody;
      if (Request.Field("wait") == "1") {
        handling = true;
        waitUntil([&] { return release.load(); }, 10s);
      }
    };
    std::atomic<int> opened{0};
    server.OnConnect = [&] { ++opened; };
    server.Start();
    const qsizetype before = threadCount();
    TAnswerReader reader(connectTo(server.Port()));
    ASSERT_GE(reader.Fd, 0);
    // The listener to be left by the restart has taken the connection.
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    for (const TAction& action : c.Actions) {
      switch (action.Step) {
      case S::Send:
        ASSERT_TRUE(sendAll(reader.Fd, action.Bytes));
        break;
      case S::AwaitHandler:
        ASSERT_TRUE(waitUntil([&] { return handling.load(); }));
        break;
      case S::AwaitDelivery:
        ASSERT_TRUE(acknowledged(reader.Fd));
        break;
      case S::AwaitAnswer: {
        pollfd ready{reader.Fd, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1);
        break;
      }
      case S::ReadAnswer: {
        const std::optional<QByteArray> head = reader.next();
        ASSERT_TRUE(head);
        EXPECT_EQ(statusLine(*head), "HTTP/1.1 200 OK");
        // Long enough for the listener to end the request and await the
        // next one.
        std::this_thread::sleep_for(100ms);
        break;
      }
      case S::Restart:
        server.Restart();
        break;
      case S::ReleaseHandler:
        release = true;
        break;
      }
    }
    std::vector<bool> sayClose;
    while (const std::optional<QByteArray> head = reader.next()) {
      EXPECT_EQ(statusLine(*head), "HTTP/1.1 200 OK");
      sayClose.push_back(head->contains("\r\nConnection: close\r\n"));
    }
    EXPECT_EQ(sayClose, c.SayClose);
    EXPECT_TRUE(reader.Buffer.isEmpty()) << reader.Buffer.left(200).data();
    EXPECT_TRUE(reader.Closed);
    ::close(reader.Fd);

    EXPECT_EQ(statusLine(exchange(server.Port(), request("GET", "/"))), "HTTP/1.1 200 OK");
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= before; }, 10s))
        << threadCount() << " threads, " << before << " before the connection";
  }
}

// Keeps the calling thread, and every thread it starts meanwhile, on the
// one processor it runs on, for as long as it lives.
class TOneProcessor {
public:
  TOneProcessor() {
    const int processor = ::sched_getcpu();
    Pinned = processor >= 0 && ::sched_getaffinity(0, sizeof Before, &Before) == 0;
    if (!Pinned)
      return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    Pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~TOneProcessor() {
    if (Pinned)
      ::sched_setaffinity(0, sizeof Before, &Before);
  }
  TOneProcessor(const TOneProcessor&) = delete;
  TOneProcessor& operator=(const TOneProcessor&) = delete;

  bool Pinned = false;

private:
  cpu_set_t Before;
};

// The listener that hands the port over closes its own kept-alive
// connections, never one the fresh listener has taken already. Each round
// the listener serving is held in its connection handler by the connection
// it took last, so that the next client waits in the listening queue, and
// the restart's fresh listener takes it as it starts. It often does so
// before the old listener closes its connections: the fresh listener's
// thread shares one processor with the restarting thread, which has run for
// a whole time slice first (a busy spell of one to four milliseconds), and
// the scheduler then tends to let the newcomer run at once. That client is
// never closed, and once let go the fresh listener answers it.
TEST(VelHttpServerHandOver, AConnectionTheFreshListenerTookIsNeverClosedByTheOldOne) {
  const TOneProcessor oneProcessor;
  ASSERT_TRUE(oneProcessor.Pinned);
  TVelHttpServer server(0);
  server.OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
  std::mutex lock;
  std::condition_variable changed;
  // The connections taken so far; the n-th holds its listener's thread until
  // n have been let go.
  int taken = 0;
  int letGo = 0;
  server.OnConnect = [&] {
    std::unique_lock<std::mutex> guard(lock);
    const int mine = ++taken;
    changed.notify_all();
    changed.wait_for(guard, 10s, [&] { return letGo >= mine; });
  };
  const auto letGoOf = [&](int Count) {
    std::lock_guard<std::mutex> guard(lock);
    letGo = Count;
    changed.notify_all();
  };
  // A round that fails leaves no listener held for the stop to wait for.
  const auto letAllGo = qScopeGuard([&] { letGoOf(std::numeric_limits<int>::max()); });
  const auto takenAs = [&](int Count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 5s, [&] { return taken >= Count; });
  };
  server.Start();
  const quint16 port = server.Port();
  int holding = connectTo(port);
  ASSERT_GE(holding, 0);
  ASSERT_TRUE(takenAs(1));
  constexpr int Rounds = 140;
  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE(round);
    const int client = connectTo(port);
    ASSERT_GE(client, 0);
    const auto busyUntil =
        std::chrono::steady_clock::now() + std::chrono::microseconds(1000 + round % 7 * 500);
    while (std::chrono::steady_clock::now() < busyUntil) {
    }
    server.Restart();
    ASSERT_TRUE(takenAs(round + 1));
    pollfd ended{client, POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 0), 0) << "the fresh listener's connection was closed";
    letGoOf(round);
    ::close(holding);
    holding = client;
  }
  letGoOf(Rounds + 1);
  EXPECT_EQ(getOn(holding), "HTTP/1.1 200 OK");
  ::close(holding);
  EXPECT_TRUE(server.Stop(10s));
}

// When no thread can be had, a stop with a deadline cannot wait for its
// listener: it returns false at once, having shut down the listening socket
// (the port refuses connections) and every connection. The thread limit of
// 0 holds for any user but root, whatever else that user runs. The process
// then ends with 0, or with 1 and what failed on stderr.
[[noreturn]] void stopWithNoThread() {
  const auto fail = [](const char* What) {
    std::fprintf(stderr, "%s\n", What);
    std::_Exit(1);
  };
  constexpr uid_t Unprivileged = 65534;
  // Left to the process's end, as a stop that gives up leaves it.
  auto* server = new TVelHttpServer(0);
  server->OnCommandGet = [](const TVelHttpRequest&, TVelHttpResponse&) {};
  server->Start();
  const quint16 port = server->Port();
  const int kept = connectTo(port);
  if (kept < 0 || getOn(kept) != "HTTP/1.1 200 OK")
    fail("the kept-alive connection was not served");
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0 ||
      ::setresuid(Unprivileged, Unprivileged, Unprivileged) != 0)
    fail("the thread limit could not be set");
  if (server->Stop(5s))
    fail("the stop ended with no thread to wait with");
  if (!closedByListener(kept, 5s))
    fail("the kept-alive connection was left open");
  if (connectTo(port) >= 0)
    fail("the port still takes connections");
  // Nor does the listener spin on a socket that no longer listens: half a
  // second takes next to no time of the processor.
  const auto busy = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  };
  const auto busyBefore = busy();
  std::this_thread::sleep_for(500ms);
  if (busy() - busyBefore > 250ms)
    fail("the listener spins");
  std::_Exit(0);
}

TEST(VelHttpServerStop, AStopWithNoThreadToWaitWithTakesNoMoreConnections) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a user whose thread limit applies is taken as root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stopWithNoThread(), ::testing::ExitedWithCode(0), "");
}

constexpr char Refused[] = "HTTP/1.1 503 Service Unavailable";
constexpr char Served[] = "HTTP/1.1 200 OK";

// Announces posts of Size bytes from From, every few milliseconds for at
// most ten seconds, until the listener refuses one from its head (a body
// being held may still sit in the kernel's buffers); no body is sent, so
// the tries take nothing from the budget. The last answer.
QByteArray untilRefused(quint16 Port, const char* From, qint64 Size) {
  QByteArray answer;
  const auto end = std::chrono::steady_clock::now() + 10s;
  do {
    answer = answerToHead(connectTo(Port, AF_INET, From), Size);
    if (statusLine(answer) == Refused)
      break;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < end);
  return answer;
}

// Posts Size bytes from From until the listener serves one, for at most ten
// seconds (a request that ended a moment ago may not have given its bytes
// back yet); the answers.
std::vector<QByteArray> untilServed(quint16 Port, const char* From, qint64 Size) {
  std::vector<QByteArray> answers;
  const auto end = std::chrono::steady_clock::now() + 10s;
  do {
    answers.push_back(postAnnounced(connectTo(Port, AF_INET, From), QByteArray(Size, 'p')));
    if (statusLine(answers.back()) == Served)
      break;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < end);
  return answers;
}

// The bodies being received are charged to their client's address as they
// come: one address holds its share and no more, all of them the total;
// another address is served meanwhile; a refused request never reaches the
// handler; every byte comes back when a request ends, answered or not.
TEST_F(VelHttpServerBounds, BodiesBeingReceivedShareTheMemoryBudget) {
  Budgeted.Start();
  const quint16 port = Budgeted.Port();
  int refused = 0;
  std::vector<int> held;
  // Holder holds Sent bytes of a body of Declared that never ends; once
  // they are in, a declared body of 16 KiB from Prober is refused from its
  // head. The refusal's text.
  const auto holdUntilRefused = [&](const char* Holder, qint64 Declared, qint64 Sent,
                                    const char* Prober) {
    held.push_back(connectTo(port, AF_INET, Holder));
    EXPECT_TRUE(holdBody(held.back(), Declared, Sent));
    const QByteArray answer = untilRefused(port, Prober, 16 * KiB);
    EXPECT_EQ(statusLine(answer), Refused);
    ++refused;
    return body(answer);
  };

  // 127.0.0.2 holds all but 8 KiB of its share.
  EXPECT_EQ(holdUntilRefused("127.0.0.2", 2 * MiB, 2 * MiB - 8 * KiB, "127.0.0.2"),
            "Pedido recusado: memória de pedidos e downloads acima do limite de 2097152 bytes "
            "por endereço");
  // A chunked one is refused as it passes.
  const QByteArray data(16 * KiB, 'c');
  EXPECT_EQ(statusLine(exchange(port,
                                "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n" +
                                    QByteArray::number(data.size(), 16) + "\r\n" + data +
                                    "\r\n0\r\n\r\n",
                                AF_INET, "127.0.0.2")),
            Refused);
  ++refused;
  // Another address is served.
  EXPECT_EQ(statusLine(postAnnounced(connectTo(port), QByteArray(16 * KiB, 'p'))), Served);

  // 127.0.0.3 takes all but 4 KiB of what is left in all.
  EXPECT_EQ(holdUntilRefused("127.0.0.3", 1 * MiB, 1 * MiB - 4 * KiB, "127.0.0.1"),
            "Pedido recusado: memória de pedidos e downloads acima do limite de 3145728 bytes "
            "no total");

  for (int fd : held)
    ::close(fd);
  const std::vector<QByteArray> again = untilServed(port, "127.0.0.2", 2 * MiB);
  ASSERT_EQ(statusLine(again.back()), Served);
  refused += static_cast<int>(again.size()) - 1;

  const QStringList events = Seen.events();
  EXPECT_EQ(events.filter("command").size(), 2);
  EXPECT_EQ(events.filter("over budget: ").size(), refused);
}

// The fields decoded from a form body take up to two bytes a byte of it,
// and are charged beside the body before any handler runs: a form body
// that fits on its own may not fit with its fields.
TEST_F(VelHttpServerBounds, TheFieldsOfARequestAreChargedBesideItsBody) {
  Budgeted.Start();
  const quint16 port = Budgeted.Port();
  const QByteArray form = "application/x-www-form-urlencoded";
  struct TCase {
    const char* Name;
    qint64 Size;
    QByteArray ContentType;
    const char* Expected;
  };
  // The share is 2 MiB: a body and its fields, three times the body.
  const TCase cases[] = {
      {"a form body whose fields fit", 600 * KiB, form, Served},
      {"a form body whose fields do not", 700 * KiB, form, Refused},
      {"the same size, no fields", 700 * KiB, "application/octet-stream", Served},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray answer =
        postAnnounced(connectTo(port, AF_INET, "127.0.0.2"), "a=" + QByteArray(c.Size - 2, 'x'),
                      c.ContentType);
    EXPECT_EQ(statusLine(answer), c.Expected);
  }
  EXPECT_EQ(Seen.events(),
            QStringList({QStringLiteral("command %1 bytes").arg(600 * KiB),
                         "over budget: memória de pedidos e downloads acima do limite de 2097152 "
                         "bytes por endereço",
                         QStringLiteral("command %1 bytes").arg(700 * KiB)}));
}

// A request's fields count against its own bound (sixteen times its bytes
// and 16 MiB) by what they cost, a field at a time: half a million
// one-letter fields in 1 MiB pass it and are refused before any is made,
// while one field of the same size is served.
TEST_F(VelHttpServerBounds, TheFieldsOfARequestCountAgainstItsBoundByTheirNumber) {
  QByteArray manyFields;
  for (qint64 i = 0; i < 512 * KiB; ++i)
    manyFields += "a&";
  struct TCase {
    const char* Name;
    QByteArray Body;
    const char* Expected;
  };
  const TCase cases[] = {
      {"one field", "a=" + QByteArray(MiB - 2, 'x'), Served},
      {"one-letter fields", manyFields, Refused},
  };
  const QByteArray reason =
      "memória do pedido acima de 16 vezes os bytes que ele trouxe, mais 16777216";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray answer = postAnnounced(connectTo(Port, AF_INET, "127.0.0.2"), c.Body,
                                            "application/x-www-form-urlencoded");
    EXPECT_EQ(statusLine(answer), c.Expected);
    if (statusLine(answer) == Refused) {
      EXPECT_EQ(body(answer), "Pedido recusado: " + reason);
    }
  }
  EXPECT_EQ(Seen.events(), QStringList({QStringLiteral("command %1 bytes").arg(MiB),
                                        "over budget: " + QString::fromUtf8(reason)}));
}

// A body that trickles in is never silent for the idle time; it is cut when
// it is not whole the body time after its head, and what it held goes back.
TEST_F(VelHttpServerBounds, ABodyThatTricklesIsCutAtTheBodyTime) {
  TVelHttpServer server{0, {.BodyTimeout = 2s, .MemoryTotal = 3 * MiB, .MemoryPerAddress = 2 * MiB}};
  std::atomic<int> cut{0};
  server.OnBodyTimeout = [&cut](std::chrono::seconds Timeout) {
    EXPECT_EQ(Timeout, 2s);
    ++cut;
  };
  std::atomic<int> served{0};
  server.OnCommandGet = [&served](const TVelHttpRequest&, TVelHttpResponse&) { ++served; };
  server.Start();
  const quint16 port = server.Port();

  const int fd = connectTo(port, AF_INET, "127.0.0.2");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(holdBody(fd, 2 * MiB, 2 * MiB - 8 * KiB));
  // Its share is taken meanwhile.
  EXPECT_EQ(statusLine(untilRefused(port, "127.0.0.2", 16 * KiB)), Refused);
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() - start < 10s) {
    closed = ::send(fd, "h", 1, MSG_NOSIGNAL) < 0;
    pollfd ready{fd, POLLIN, 0};
    if (!closed && ::poll(&ready, 1, 200) > 0) {
      char buffer[256];
      closed = ::recv(fd, buffer, sizeof buffer, 0) <= 0;
    }
  }
  const auto after = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_TRUE(closed);
  EXPECT_GE(after, 2s);
  EXPECT_LT(after, 5s);
  // Told right after the socket is shut down.
  EXPECT_TRUE(waitUntil([&cut] { return cut == 1; }));
  // What it held is free again; a body sent in time is served.
  EXPECT_EQ(statusLine(untilServed(port, "127.0.0.2", 2 * MiB - 1).back()), Served);
  EXPECT_EQ(served, 1);
  EXPECT_EQ(cut, 1);
}

// The downloads a request's handler makes are charged to the request's
// client, beside its body: past the client's share they fail, while another
// client's go through.
TEST_F(VelHttpServerBounds, TheDownloadsOfARequestCountAgainstItsClientsShare) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  TServidorTeste data(
      [](const QByteArray&) { return resposta("200 OK", QByteArray(64 * KiB, 'd')); });
  Budgeted.OnCommandGet = [&data](const TVelHttpRequest& Request, TVelHttpResponse& Response) {
    if (Request.Uri != "/download")
      return;
    try {
      Response.Body = QByteArray::number(VelHttpGetOk(data.Url("/"), {}).Corpo.size());
    } catch (const Exception& error) {
      Response.Body = error.Message().toUtf8();
    }
  };
  Budgeted.Start();
  const quint16 port = Budgeted.Port();
  const auto download = [port](const char* From) {
    return body(postAnnounced(connectTo(port, AF_INET, From), "x", "text/plain", "/download"));
  };

  // 127.0.0.2 holds all but 32 KiB of its share.
  const int held = connectTo(port, AF_INET, "127.0.0.2");
  ASSERT_TRUE(holdBody(held, 2 * MiB, 2 * MiB - 32 * KiB));
  ASSERT_EQ(statusLine(untilRefused(port, "127.0.0.2", 64 * KiB)), Refused);

  EXPECT_EQ(download("127.0.0.2"), "Download recusado: memória de pedidos e downloads acima do "
                                   "limite de 2097152 bytes por endereço");
  EXPECT_EQ(download("127.0.0.1"), "65536");
  ::close(held);
  EXPECT_EQ(statusLine(untilServed(port, "127.0.0.2", 2 * MiB - 1).back()), Served);
  EXPECT_EQ(download("127.0.0.2"), "65536");
}

} // namespace

// The program's stop: the listener takes no more connections, closes those
// awaiting a request, and answers every request in progress (a handler
// running, a head begun) before it ends each of their connections; it
// never starts again.
TEST(VelHttpServerStop, EncerrarAnswersWhatIsInProgressAndTakesNothingNew) {
  TVelHttpServer server(0);
  std::mutex lock;
  std::condition_variable changed;
  bool handlerRuns = false;
  bool release = false;
  server.OnCommandGet = [&](const TVelHttpRequest& Request, TVelHttpResponse&) {
    if (Request.Uri != "/slow")
      return;
    std::unique_lock<std::mutex> guard(lock);
    handlerRuns = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
  };
  TSeen statuses;
  server.OnStatus = [&](const QString& Text) { statuses.add(Text); };
  server.Start();
  const quint16 port = server.Port();

  const int idle = connectTo(port);
  ASSERT_GE(idle, 0);
  ASSERT_EQ(getOn(idle), "HTTP/1.1 200 OK");
  const int slow = connectTo(port);
  ASSERT_GE(slow, 0);
  ASSERT_TRUE(sendAll(slow, "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 5s, [&] { return handlerRuns; }));
  }
  const int begun = connectTo(port);
  ASSERT_GE(begun, 0);
  ASSERT_TRUE(sendAll(begun, "GET /begun HTTP/1.1\r\nHost: x\r\n"));
  // The listener has read the head's first bytes before the stop.
  std::this_thread::sleep_for(300ms);

  server.Encerrar();
  EXPECT_TRUE(allClosedByListener({idle}, 5s));
  EXPECT_EQ(connectTo(port), -1) << "the port still takes connections";
  EXPECT_FALSE(server.Active());
  EXPECT_FALSE(server.Encerrado());

  ASSERT_TRUE(sendAll(begun, "\r\n"));
  TAnswerReader begunAnswers(begun);
  const std::optional<QByteArray> begunHead = begunAnswers.next();
  ASSERT_TRUE(begunHead);
  EXPECT_EQ(statusLine(*begunHead), "HTTP/1.1 200 OK");
  EXPECT_TRUE(begunHead->contains("Connection: close"));
  EXPECT_FALSE(begunAnswers.next());
  EXPECT_TRUE(begunAnswers.Closed);

  // The handler that runs is never cut: the stop waits for it.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(server.Encerrado());
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    changed.notify_all();
  }
  TAnswerReader slowAnswers(slow);
  const std::optional<QByteArray> slowHead = slowAnswers.next();
  ASSERT_TRUE(slowHead);
  EXPECT_EQ(statusLine(*slowHead), "HTTP/1.1 200 OK");
  EXPECT_FALSE(slowAnswers.next());
  EXPECT_TRUE(slowAnswers.Closed);
  EXPECT_TRUE(waitUntil([&] { return server.Encerrado(); }, 5s));

  server.Restart();
  server.Start();
  EXPECT_FALSE(server.Active());
  EXPECT_EQ(connectTo(port), -1);
  EXPECT_TRUE(server.Stop(5s));
  EXPECT_EQ(statuses.events(), QStringList({"Escutando na porta " + QString::number(port),
                                            "Parando", "Parado"}));
  for (int fd : {idle, slow, begun})
    ::close(fd);
}
