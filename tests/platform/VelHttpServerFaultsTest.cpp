// The listener when memory or a thread cannot be had: an allocation that
// fails anywhere along a request, on the listener's threads, costs that
// request at most, and one that fails anywhere in a restart (the new
// listener's, or the thread that is to stop the old one) leaves every
// connection served and the next restart and the stop working. Each
// allocation along the way is made to fail in turn, one per run.
#include "VelHttpServer.h"

#include "support/VelFailingAllocation.h"
#include "support/VelRawHttp.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// More allocations than a request or a restart makes.
constexpr long MostAllocations = 10000;

// The run under way, named when an exception that crossed the listener's
// frames ends the process.
std::atomic<const char*> Probing{"nothing"};
std::atomic<long> ProbingNth{0};
const std::terminate_handler TerminateBefore = std::set_terminate([] {
  std::fprintf(stderr, "ended while %s ran with its allocation %ld failing\n", Probing.load(),
               ProbingNth.load());
  TerminateBefore();
});

const QByteArray FormHead = "POST / HTTP/1.1\r\nHost: x\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 7\r\n";
const QByteArray Get = "GET /?a=1&b=2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
const QByteArray Post = FormHead + "Connection: close\r\n\r\na=1&b=2";
// What the handler answers for the fields of both.
const QByteArray FieldsRead = "a=1 b=2";

void answerFields(const TVelHttpRequest& Request, TVelHttpResponse& Response) {
  Response.Body = ("a=" + Request.Field("a") + " b=" + Request.Field("b")).toUtf8();
}

// Whether Answer is the handler's answer, whole.
bool served(const QByteArray& Answer) {
  return Answer.startsWith("HTTP/1.1 200 ") && Answer.endsWith("\r\n\r\n" + FieldsRead);
}

// Everything the listener answers to Request, sent whole on a new
// connection, until it closes the connection.
QByteArray exchange(quint16 Port, const QByteArray& Request) {
  const int fd = connectFrom(Port);
  if (fd < 0)
    return "<no connection>";
  sendAll(fd, Request);
  return readUntilClosed(fd);
}

// The answer that comes on a kept-alive connection, once whole (or once the
// listener closes it).
QByteArray keptAliveAnswer(int Fd) {
  QByteArray answer;
  receive(Fd, answer, [](const QByteArray& Answer) { return served(Answer); });
  return answer;
}

TVelHttpLimits shortIdle() {
  TVelHttpLimits limits;
  limits.IdleTimeout = 5s;
  return limits;
}

class VelHttpServerFaults : public ::testing::Test {
protected:
  void SetUp() override {
    Server.OnCommandGet = answerFields;
    Server.Start();
    Port = Server.Port();
  }

  TVelHttpServer Server{0, shortIdle()};
  quint16 Port = 0;
};

// Each allocation made on the listener's threads along a GET and a POST of a
// form (taking the connection, its record, the request's state, the fields,
// the handler's work) fails in turn: that request may fail, the process goes
// on, and the next request is served whole.
// Fails each allocation made on the listener's threads along Request, sent
// to Port, in turn, one a run, and expects the next Request served whole
// after each; how many failed (a test failure stops it early). Settle, when
// given, runs after each Request while its allocation may still fail, and
// waits for what the listener does once the client has its answer.
long failEachAllocation(quint16 Port, const char* Name, const QByteArray& Request,
                        const std::function<void()>& Settle = {}) {
  Probing = Name;
  long failed = 0;
  for (long nth = 1; nth <= MostAllocations; ++nth) {
    ProbingNth = nth;
    const bool failedNow = VelWithNthAllocationFailing(nth, TVelAllocationThreads::Others, [&] {
      exchange(Port, Request);
      if (Settle)
        Settle();
    });
    const QByteArray next = exchange(Port, Request);
    EXPECT_TRUE(served(next)) << "after allocation " << nth << " failed:\n" << next.data();
    if (!served(next) || !failedNow)
      break;
    ++failed;
  }
  std::printf("%s: %ld allocations on the listener's threads failed, one a run\n", Name, failed);
  Probing = "nothing";
  return failed;
}

TEST_F(VelHttpServerFaults, AnAllocationFailingOnTheListenersThreadsCostsOnlyItsRequest) {
  const struct {
    const char* Name;
    QByteArray Request;
  } requests[] = {{"a GET", Get}, {"a POST of a form", Post}};
  for (const auto& request : requests) {
    SCOPED_TRACE(request.Name);
    const long failed = failEachAllocation(Port, request.Name, request.Request);
    // The listener's own records at least: its connection, its request, the
    // fields and the handler's work.
    EXPECT_GE(failed, 4);
    EXPECT_LT(failed, MostAllocations);
  }
}

// The connection handlers run on the listener's threads as well, and they
// allocate (the program's write a line to its log): an allocation failing in
// either costs only its own work, and the connection is served.
TEST(VelHttpServerConnectionFaults, AnAllocationFailingInAConnectionHandlerCostsOnlyItsWork) {
  TVelHttpServer server(0, shortIdle());
  server.OnCommandGet = answerFields;
  // Each handler counts its calls begun and ended around a line it makes.
  std::atomic<long> begun{0};
  std::atomic<long> ended{0};
  std::atomic<qsizetype> made{0};
  const auto note = [&](const char* Event) {
    ++begun;
    made += QStringLiteral("%1 %2").arg(QLatin1String(Event)).arg(begun.load()).size();
    ++ended;
  };
  std::atomic<long> opened{0};
  std::atomic<long> closed{0};
  server.OnConnect = [&] {
    ++opened;
    note("Conectado...");
  };
  server.OnDisconnect = [&] {
    ++closed;
    note("Desconectado...");
  };
  server.Start();
  // The connection closed is told on its thread once the client has its
  // answer: each run waits for it, so that its allocations fail in the run.
  const auto toldClosed = [&] {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (closed.load() < opened.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
  };
  const long failed = failEachAllocation(server.Port(), "a GET, its connection told", Get, toldClosed);
  EXPECT_LT(failed, MostAllocations);
  // Both handlers' lines failed in turn.
  EXPECT_GE(begun - ended, 2);
  EXPECT_TRUE(server.Stop(10s));
}

// A restart while a kept-alive connection of the old listener has a request
// coming: whatever allocation of the restart fails (the new listener's own,
// or the stopper's thread, after which the old listener is left holding its
// connections), the request is answered, a new connection is served, the
// next restart hands the port over and the stop ends.
TEST(VelHttpServerRestartFaults, ARestartShortOfMemoryOrAThreadLeavesEveryConnectionServed) {
  Probing = "a restart";
  long failed = 0;
  for (long nth = 1; nth <= MostAllocations; ++nth) {
    SCOPED_TRACE(nth);
    ProbingNth = nth;
    TVelHttpServer server(0, shortIdle());
    server.OnCommandGet = answerFields;
    server.Start();
    const quint16 port = server.Port();
    const int kept = connectFrom(port);
    ASSERT_TRUE(sendAll(kept, FormHead + "\r\na=1&b=2"));
    ASSERT_TRUE(served(keptAliveAnswer(kept)));
    ASSERT_TRUE(sendAll(kept, FormHead + "\r\na=1&"));

    const bool failedNow = VelWithNthAllocationFailing(nth, TVelAllocationThreads::Calling, [&] {
      try {
        server.Restart();
      } catch (const std::exception&) {
        // The old listener goes on serving; the next restart tries again.
      }
    });
    EXPECT_TRUE(server.Active());

    ASSERT_TRUE(sendAll(kept, "b=2"));
    const QByteArray keptAnswer = keptAliveAnswer(kept);
    ::close(kept);
    EXPECT_TRUE(served(keptAnswer)) << keptAnswer.data();
    EXPECT_TRUE(served(exchange(port, Get)));
    EXPECT_NO_THROW(server.Restart());
    EXPECT_TRUE(served(exchange(port, Get)));
    EXPECT_TRUE(server.Stop(10s));
    if (HasFailure() || !failedNow)
      break;
    ++failed;
  }
  std::printf("%ld allocations of a restart failed, one a run\n", failed);
  // At least the room for the old listener, the new one's record and the
  // stopper's thread.
  EXPECT_GE(failed, 3);
  EXPECT_LT(failed, MostAllocations);
  Probing = "nothing";
}

// The program's stop without the thread that ends the serving listener
// (no thread or memory for it when Encerrar runs), each allocation of
// Encerrar failing in turn: asking whether the stop has ended tries again,
// so that an idle listener ends at once instead of at the stop's end.
TEST(VelHttpServerStopFaults, AStopShortOfAThreadEndsOnceOneCanBeHad) {
  Probing = "a stop";
  long failed = 0;
  for (long nth = 1; nth <= MostAllocations; ++nth) {
    SCOPED_TRACE(nth);
    ProbingNth = nth;
    TVelHttpServer server(0, shortIdle());
    server.OnCommandGet = answerFields;
    server.Start();
    const quint16 port = server.Port();
    EXPECT_TRUE(served(exchange(port, Get)));

    const bool failedNow = VelWithNthAllocationFailing(nth, TVelAllocationThreads::Calling, [&] {
      try {
        server.Encerrar();
      } catch (const std::exception&) {
        // Nothing changed: the stop's watch calls it again.
      }
    });
    // What the stop's watch does at each of its steps.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      server.Encerrar();
      ended = server.Encerrado();
      if (!ended)
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended) << "the stop did not end after allocation " << nth << " failed";
    EXPECT_FALSE(server.Active());
    EXPECT_TRUE(server.Stop(10s));
    if (HasFailure() || !failedNow)
      break;
    ++failed;
  }
  std::printf("%ld allocations of a stop failed, one a run\n", failed);
  // At least the room for the listener among those stopping and the
  // stopper's thread.
  EXPECT_GE(failed, 2);
  Probing = "nothing";
}

} // namespace
