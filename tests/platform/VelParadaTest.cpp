#include "VelParada.h"

#include <gtest/gtest.h>

// The stop's state is the process's: each case runs in a process of its own
// (one CTest test each), and the first begins no stop.

using namespace std::chrono_literals;

TEST(VelParada, WithoutAStopEveryWaitKeepsItsOwnLength) {
  EXPECT_FALSE(VelParadaIniciada());
  EXPECT_FALSE(VelParadaVencida());
  EXPECT_EQ(VelPrazoParada(), TVelRelogioParada::time_point::max());
  const auto antes = TVelRelogioParada::now();
  const auto prazo = VelPrazoAte(30s);
  EXPECT_GE(prazo, antes + 30s);
  EXPECT_LE(prazo, TVelRelogioParada::now() + 30s);
}

TEST(VelParada, AStopCutsLongerWaitsToItsDeadlineAndKeepsItsFirstDeadline) {
  const auto prazo = TVelRelogioParada::now() + 10s;
  VelIniciarParada(prazo);
  VelIniciarParada(TVelRelogioParada::now() + 1h);
  VelIniciarParada(TVelRelogioParada::now() - 1s);
  EXPECT_TRUE(VelParadaIniciada());
  EXPECT_EQ(VelPrazoParada(), prazo);
  EXPECT_FALSE(VelParadaVencida());
  EXPECT_EQ(VelPrazoAte(30s), prazo);
  const auto curta = VelPrazoAte(1s);
  EXPECT_LT(curta, prazo);
}

TEST(VelParada, APassedDeadlineEndsEveryWaitAtOnce) {
  const auto prazo = TVelRelogioParada::now() - 1ms;
  VelIniciarParada(prazo);
  EXPECT_TRUE(VelParadaVencida());
  EXPECT_EQ(VelPrazoAte(30s), prazo);
}
