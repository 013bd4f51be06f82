// The agent when the machine runs short: rounds of 128 label requests
// posted at once from sixteen hosts, eight each, with the agent allowed
// only 80 processes and threads as a user of its own, or only 3 GiB of
// address space. While resources are short a request may be refused (503)
// or its connection closed; what must hold is that the agent lives through
// every round and that, after each, a host that never spoke before is
// served.
//
// A round takes the whole machine (eight cores) for half a minute (the
// thread limit) to a minute and a half (the address space), about three
// times as long in the sanitizers' build. The test runs
// VELORIM_SHORT_RESOURCES_ROUNDS rounds of each case (DefaultRounds when
// unset); its CTest time-out fits the default. Three rounds:
//
//   VELORIM_SHORT_RESOURCES_ROUNDS=3 build/tests/test_e2e_ShortResources
#include "support/VelAgentProcess.h"
#include "support/VelLabelLoad.h"
#include "support/VelTestHttpServer.h"
#include "support/VelTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr qint64 KiB = 1024;

// The load of a round: eight requests from each of sixteen hosts.
constexpr int Requests = 128;
constexpr int Hosts = 16;
// How long a host that never spoke before may wait for its answer after a
// round.
constexpr auto NewHostDeadline = 150s;

#if defined(VELORIM_SANITIZED_BUILD)
// The sanitizers' build runs some three times slower. It runs one round,
// for what the sanitizers find under the load; the plain build runs two, for
// what a round leaves behind.
constexpr int SlowFactor = 3;
constexpr int DefaultRounds = 1;
#else
constexpr int SlowFactor = 1;
constexpr int DefaultRounds = 2;
#endif
constexpr int MostRounds = 10;

// The rounds of each case: VELORIM_SHORT_RESOURCES_ROUNDS, at most
// MostRounds.
int rounds() {
  const int asked = qEnvironmentVariableIntValue("VELORIM_SHORT_RESOURCES_ROUNDS");
  return asked > 0 ? std::min(asked, MostRounds) : DefaultRounds;
}

// The agent with the label printer port NULL, started through the wrapper
// commands of each case.
class ShortResourcesTest : public ::testing::Test {
protected:
  void labelPortNull() {
    WriteFileBytes(agent.Config.path() + "/cfg.dat",
                   "<cfg.dat>\r\n  <CaminhoLPT>NULL</CaminhoLPT>\r\n</cfg.dat>\r\n");
  }

  // Whether the agent still runs; the process is looked at now, not when
  // an event loop would next tell.
  bool running() {
    agent.Main.waitForFinished(0);
    return agent.Main.state() == QProcess::Running;
  }

  std::string howItEnded() const {
    return agent.Main.exitStatus() == QProcess::CrashExit
               ? "killed by signal " + std::to_string(agent.Main.exitCode())
               : "exit status " + std::to_string(agent.Main.exitCode());
  }

  // The last lines of the daily log, for a failure's message: a line
  // repeated one after another is shown once with its count, and a line
  // of downloaded data is left out.
  std::string logTail() const {
    QStringList tail;
    int repeated = 0;
    for (const QString& line : agent.logLines()) {
      if (line.startsWith(u'['))
        continue;
      if (!tail.isEmpty() && tail.last() == line.left(160)) {
        ++repeated;
        continue;
      }
      if (repeated > 0)
        tail.last() += QStringLiteral(" (%1 times)").arg(repeated + 1);
      repeated = 0;
      tail << line.left(160);
    }
    if (repeated > 0)
      tail.last() += QStringLiteral(" (%1 times)").arg(repeated + 1);
    return tail.mid(std::max<qsizetype>(0, tail.size() - 16)).join('\n').toStdString();
  }

  // Runs the rounds: each posts Requests label requests for the data at
  // Link, eight from each host, and waits until every one has ended or
  // RoundDeadline has passed (those still waiting then are given up); the
  // agent must still run, and a host that never spoke before (127.0.0.201
  // on) must be served within NewHostDeadline.
  void runRounds(const QString& Link, std::chrono::seconds RoundDeadline) {
    const std::vector<TLoadRequest> load = LoadRequests(ProductLabelForm(Link), Requests, Hosts);
    for (int round = 1; round <= rounds(); ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const auto start = std::chrono::steady_clock::now();
      const TLoadOutcome outcome =
          PostAtOnce(agent.Port, load, RoundDeadline, [this] { return running(); });
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::steady_clock::now() - start);
      std::cout << "round " << round << " (" << seconds.count()
                << " s): " << outcome.summary().toStdString() << std::endl;
      RecordProperty("Round" + std::to_string(round), outcome.summary().toStdString());
      ASSERT_TRUE(running()) << "the agent ended during the round: " << howItEnded() << '\n'
                             << logTail();

      const QByteArray newcomer = "127.0.0." + QByteArray::number(200 + round);
      ASSERT_TRUE(ServedWithin(agent.Port, newcomer, NewHostDeadline, [this] { return running(); }))
          << newcomer.toStdString() << " got no answer within " << NewHostDeadline.count() << " s"
          << (running() ? std::string() : ": the agent ended, " + howItEnded()) << '\n'
          << logTail();
    }
  }

  Agent agent;
};

// 100 KB of product labels without a price a request: every one of the 51
// attempts of each downloads and reads its data and fails on the first
// label, half a second before the next, so that the 128 connections are
// held for half a minute, each with its thread, while the reconnect timer
// restarts the listener. The agent runs as a user of its own, which may
// have 80 processes and threads in all on the machine. Larger data
// (900 KB) takes four times as long and fails the same way.
TEST_F(ShortResourcesTest, EightyThreadsForAnotherUserAndRoundsOfRefusedLabels) {
  TServidorDeCorpo data(ProductLabelData(100 * KiB, false));
  labelPortNull();
  if (const QString why = RunAsUserOfItsOwn(agent, 80); !why.isEmpty())
    GTEST_SKIP() << why.toStdString();
  ASSERT_TRUE(agent.startAndWait()) << logTail();

  runRounds(data.Url("/produtos"), 300s * SlowFactor);
  if (!HasFatalFailure())
    agent.stop();
}

// 1 MiB of product labels with their prices a request: some 5,200 labels,
// which the agent reads and makes whole before it prints them, a row of
// three every half second (a quarter of an hour). The memory budget takes
// a few of them at a time; the others' attempts are refused and tried
// again, 51 times. The round waits 90 seconds: the refused ones have ended
// by then, and the connections of those printing are given up (the agent
// prints on). The agent may hold 3 GiB of address space; the sanitizers'
// runtime reserves far more than that for itself.
TEST_F(ShortResourcesTest, ThreeGibibytesOfAddressSpaceAndRoundsOfLabelsThatPrint) {
#if defined(VELORIM_SANITIZED_BUILD)
  GTEST_SKIP() << "the sanitizers' runtime reserves terabytes of address space";
#endif
  TServidorDeCorpo data(ProductLabelData(1024 * KiB, true));
  labelPortNull();
  agent.Wrapper = {"prlimit", "--as=" + QString::number(qint64(3) << 30)};
  ASSERT_TRUE(agent.startAndWait()) << logTail();

  runRounds(data.Url("/produtos"), 90s * SlowFactor);
  if (!HasFatalFailure())
    agent.stop();
}

} // namespace
