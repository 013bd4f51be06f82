// The shop's terminals keep their connections to the agent alive and post
// between restarts of its listener (the reconnect timer restarts it a second
// after every disconnect): no restart leaves a listener running for them, so
// the agent's threads stay bounded by the connections it serves, and a host
// that never spoke before is answered under a tight limit of threads.
#include "support/VelAgentProcess.h"
#include "support/VelLabelLoad.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The threads of process Pid now; -1 when they cannot be read.
int threadsOf(qint64 Pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("Threads:"))
      return line.mid(8).trimmed().toInt();
  return -1;
}

// A terminal: posts from its own local address on one connection, which
// it keeps alive and opens again when the agent has closed it.
class TTerminal {
public:
  TTerminal(quint16 Port, int Index)
      : Curl(loadHandle(Port, LoadHost(100 + Index), &Form, 10000)) {
    curl_easy_setopt(Curl, CURLOPT_FORBID_REUSE, 0L);
  }
  ~TTerminal() { curl_easy_cleanup(Curl); }
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  // The status of a post (0: no answer).
  long post() {
    long status = 0;
    if (curl_easy_perform(Curl) == CURLE_OK)
      curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

private:
  const QByteArray Form = "Caixa=1";
  CURL* Curl;
};

// Forty terminals post, two more joining after each restart, so that each
// restart would leave behind a listener holding the connections of the
// terminals that joined just before it. The agent, allowed 80 threads,
// holds no more than 60 at any time (the terminals' 40 connections and its
// own), never fails a restart, and with every terminal connected a host
// that never spoke before is answered.
TEST(KeptAliveTerminals, FortyTerminalsAcrossRestartsLeaveNoListenerBehind) {
  constexpr int Terminals = 40;
  constexpr int JoiningEachRound = 2;
  constexpr int MostThreads = 60;
  Agent agent;
  const bool limited = RunAsUserOfItsOwn(agent, 80).isEmpty();
  ASSERT_TRUE(agent.startAndWait());
  const auto alive = [&agent] {
    agent.Main.waitForFinished(0);
    return agent.Main.state() == QProcess::Running;
  };

  std::vector<std::unique_ptr<TTerminal>> terminals;
  int most = 0;
  for (int round = 1;; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < JoiningEachRound; ++i)
      terminals.push_back(std::make_unique<TTerminal>(agent.Port, int(terminals.size())));
    for (std::size_t i = 0; i < terminals.size(); ++i)
      EXPECT_EQ(terminals[i]->post(), 200) << "terminal " << i;
    const int threads = threadsOf(agent.Main.processId());
    most = std::max(most, threads);
    EXPECT_LE(threads, MostThreads);
    if (int(terminals.size()) == Terminals)
      break;
    // A host comes and goes: a second later the timer restarts the listener.
    const int restarts = agent.logLines().count("Tentando reconectar...");
    EXPECT_EQ(send(agent.Port, "").Status, 200);
    ASSERT_TRUE(agent.waitForLog("Tentando reconectar...", restarts + 1));
  }
  std::cout << "the agent's threads peaked at " << most << " with " << terminals.size()
            << " terminals" << (limited ? ", allowed 80" : "") << std::endl;
  RecordProperty("MostThreads", most);

  EXPECT_TRUE(ServedWithin(agent.Port, "127.0.0.200", 20s, alive))
      << "a new host got no answer" << (limited ? " under 80 threads" : "");
  EXPECT_EQ(agent.logLines().count("ERRO AO RECONECTAR"), 0);
  terminals.clear();
  agent.stop();
}

} // namespace
