#include "VelParada.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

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

// Every signal that ends a process by default and that a shop's machine
// can send begins the stop and reaches the pipe instead of ending the
// process; one ignored when the program started stays ignored, but for
// SIGTERM; the handler leaves errno as the code it interrupted had it, even
// when its write fails (a full pipe).
TEST(VelParada, EveryStopSignalBeginsTheStopAndLeavesErrnoAsItWas) {
  // As nohup, a shell's background job or a supervisor may start the program.
  for (const int ignorado : {SIGHUP, SIGUSR2, SIGTERM})
    std::signal(ignorado, SIG_IGN);
  const int lido = VelCaptarSinaisParada(10s);
  ASSERT_GE(lido, 0);
  struct TCaso {
    int Sinal;
    const char* Nome;
    bool Captado;
  };
  const TCaso casos[] = {
      {SIGTERM, "SIGTERM", true},   {SIGINT, "SIGINT", true},   {SIGHUP, "SIGHUP", false},
      {SIGQUIT, "SIGQUIT", true},   {SIGUSR1, "SIGUSR1", true}, {SIGUSR2, "SIGUSR2", false},
      {SIGALRM, "SIGALRM", true},   {SIGVTALRM, "SIGVTALRM", true},
      {SIGPROF, "SIGPROF", true},   {SIGPWR, "SIGPWR", true},   {SIGXCPU, "SIGXCPU", true},
      {SIGIO, "SIGIO", true},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const auto antes = TVelRelogioParada::now();
    errno = EDOM;
    ASSERT_EQ(std::raise(caso.Sinal), 0);
    EXPECT_EQ(errno, EDOM);
    char byte;
    EXPECT_EQ(::read(lido, &byte, 1) == 1, caso.Captado);
    if (caso.Captado && &caso == casos) {
      EXPECT_TRUE(VelParadaIniciada());
      EXPECT_GE(VelPrazoParada(), antes + 10s);
      EXPECT_LE(VelPrazoParada(), TVelRelogioParada::now() + 10s);
    }
  }

  // The pipe full, the handler's write fails.
  ASSERT_GT(::fcntl(lido, F_SETPIPE_SZ, 4096), 0);
  const int capacidade = ::fcntl(lido, F_GETPIPE_SZ);
  for (int i = 0; i <= capacidade; ++i) {
    errno = EDOM;
    ASSERT_EQ(std::raise(SIGUSR1), 0);
    ASSERT_EQ(errno, EDOM) << "after " << i << " signals";
  }
}

namespace {

// What the line of a forced end does.
enum class TLinha { Escreve, Bloqueia };

// The status a forced end has, as the program's users are told.
constexpr int StatusForcado = 3;
// How long after the stop's start (or now) these cases end the process.
constexpr auto Limite = 1500ms;

// Makes standard output a pipe that nobody reads, full, with text of the
// program's waiting in its buffer: a flush would block for ever.
void saidaNumCanoCheio() {
  int cano[2];
  if (::pipe(cano) != 0)
    std::abort();
  ::fcntl(cano[1], F_SETFL, O_NONBLOCK);
  const char bloco[4096] = {};
  while (::write(cano[1], bloco, sizeof bloco) > 0) {
  }
  ::fcntl(cano[1], F_SETFL, 0);
  ::dup2(cano[1], STDOUT_FILENO);
  std::printf("esperando no buffer");
}

// In the death test's process: the watchdog armed, then this thread blocks
// for ever, as a stop that its deadlines do not reach.
[[noreturn]] void limitarEBloquear(bool ParadaIniciada, TLinha Linha, const QString& Arquivo) {
  saidaNumCanoCheio();
  if (ParadaIniciada)
    VelIniciarParada(TVelRelogioParada::now() + 1h);
  VelLimitarParada(Limite, [Linha, Arquivo] {
    if (Linha == TLinha::Bloqueia)
      for (;;)
        std::this_thread::sleep_for(1h);
    QFile arquivo(Arquivo);
    if (arquivo.open(QIODevice::WriteOnly))
      arquivo.write("fim forçado");
  });
  for (;;)
    std::this_thread::sleep_for(1h);
}

} // namespace

// The watchdog ends a process that nothing else ends, at its time (counted
// from the stop's start, or from now with no stop begun, never at once),
// with its status, whatever blocks: its line, a flush behind a full output
// pipe.
TEST(VelParada, TheWatchdogEndsTheProcessAtItsTimeWithItsStatusWhateverBlocks) {
  // Forked as it stands (this process runs one thread), so that the
  // process ended writes its line where this one looks.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct TCaso {
    const char* Nome;
    bool ParadaIniciada;
    TLinha Linha;
  };
  const TCaso casos[] = {
      {"no stop begun, the line written", false, TLinha::Escreve},
      {"a stop begun, the line written", true, TLinha::Escreve},
      {"no stop begun, the line never ends", false, TLinha::Bloqueia},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString arquivo = pasta.filePath("linha");
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EXIT(limitarEBloquear(caso.ParadaIniciada, caso.Linha, arquivo),
                ::testing::ExitedWithCode(StatusForcado), "");
    const auto levou = std::chrono::milliseconds(relogio.elapsed());
    EXPECT_GE(levou, Limite) << "the process ended before its time";
    // Its time, the line's wait and a busy machine's start of a process.
    EXPECT_LT(levou, Limite + VelEsperaLinhaFimForcado + 20s);
    EXPECT_EQ(QFile::exists(arquivo), caso.Linha == TLinha::Escreve);
  }
}

// Without a thread for the signal's watch, the event loop watches the pipe
// as the thread would: once its bytes are read the stop begins once, and
// the loop is not woken again and again by a pipe left full.
TEST(VelParada, TheEventLoopsSignalWatchReadsItsPipeAndStopsOnce) {
  int argc = 1;
  char nome[] = "teste";
  char* argv[] = {nome, nullptr};
  QCoreApplication app(argc, argv);
  int cano[2];
  ASSERT_EQ(::pipe2(cano, O_NONBLOCK | O_CLOEXEC), 0);
  int paradas = 0;
  QObject dono;
  VelVigiarSinalNoLaco(cano[0], [&] { ++paradas; }, &dono);
  const auto laco = [](std::chrono::milliseconds Tempo) {
    QElapsedTimer relogio;
    relogio.start();
    while (relogio.elapsed() < Tempo.count())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  laco(200ms);
  EXPECT_EQ(paradas, 0);
  ASSERT_EQ(::write(cano[1], "\1\1", 2), 2);
  laco(500ms);
  EXPECT_EQ(paradas, 1);
  char byte;
  EXPECT_EQ(::read(cano[0], &byte, 1), -1) << "the pipe was not read";
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(::write(cano[1], "\1", 1), 1);
  laco(300ms);
  EXPECT_EQ(paradas, 1);
  ::close(cano[0]);
  ::close(cano[1]);
}
