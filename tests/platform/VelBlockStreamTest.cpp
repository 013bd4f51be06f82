// The wait for the other side of a port to take what it was given: it looks
// at what is pending before it ever sleeps, fails when nothing is taken for
// its limit, and ends by the program's stop's deadline even when the stop
// begins while nothing moves.
#include "VelBlockStream.h"
#include "VelParada.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Relogio = TVelBlockStream::Relogio;
using namespace std::chrono_literals;

// The counts a side reports in turn; the last stays once the others are gone.
struct Lado {
  std::deque<int> pendentes;

  int operator()(int& AQuantos) {
    AQuantos = pendentes.front();
    if (pendentes.size() > 1)
      pendentes.pop_front();
    return 0;
  }
};

// Each sleep costs the wait one call of Esperar: a side that has taken
// everything when first asked costs none, and one that takes its last bytes
// after n looks costs n sleeps, never one more.
TEST(VelBlockStream, TheWaitLooksAtWhatIsPendingBeforeItSleeps) {
  struct Caso {
    std::deque<int> pendentes;
    int sonos;
  };
  for (const Caso& caso : {Caso{{0}, 0}, Caso{{-1}, 0}, Caso{{5, 0}, 1}, Caso{{7, 3, 3, 0}, 3}}) {
    SCOPED_TRACE(caso.pendentes.size());
    Lado lado{caso.pendentes};
    int sonos = 0;
    const int erro = TVelBlockStream::aguardarEntrega(
        lado,
        [&](Relogio::duration) {
          ++sonos;
          return 0;
        },
        [] { return Relogio::now() + 60s; });
    EXPECT_EQ(erro, 0);
    EXPECT_EQ(sonos, caso.sonos);
  }
}

// Outside a stop, a side that takes nothing fails the wait at its own limit.
TEST(VelBlockStream, ASideThatTakesNothingFailsAtTheWaitsLimit) {
  Lado lado{{5}};
  const auto inicio = Relogio::now();
  const int erro = TVelBlockStream::aguardarEntrega(
      lado,
      [](Relogio::duration AEspera) {
        std::this_thread::sleep_for(AEspera);
        return 0;
      },
      [] { return VelPrazoAte(200ms); });
  EXPECT_EQ(erro, ETIMEDOUT);
  EXPECT_GE(Relogio::now() - inicio, 200ms);
  EXPECT_LT(Relogio::now() - inicio, 2s);
}

// A stop that begins while the wait sleeps and nothing is taken ends the
// wait by the stop's deadline, though the wait's own limit is far off: no
// sleep is longer than the turn after which the stop is read again. (A stop
// is the process's: this case runs in its own process, and last.)
TEST(VelBlockStream, AStopThatBeginsWhileNothingMovesEndsTheWaitByItsDeadline) {
  Lado lado{{5}};
  int sonos = 0;
  Relogio::duration maiorSono{};
  Relogio::time_point inicio{};
  const int erro = TVelBlockStream::aguardarEntrega(
      lado,
      [&](Relogio::duration AEspera) {
        if (++sonos == 3) {
          inicio = Relogio::now();
          VelIniciarParada(inicio + 200ms);
        }
        maiorSono = std::max(maiorSono, AEspera);
        std::this_thread::sleep_for(AEspera);
        return 0;
      },
      [] { return Relogio::now() + 5s; });
  EXPECT_EQ(erro, ETIMEDOUT);
  EXPECT_GE(Relogio::now() - inicio, 200ms);
  EXPECT_LT(Relogio::now() - inicio, 2s);
  EXPECT_LE(maiorSono, VelVoltaDaEsperaDePorta);
}

} // namespace
