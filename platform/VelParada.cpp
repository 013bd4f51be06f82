#include "VelParada.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using rep = TVelRelogioParada::duration::rep;

constexpr rep Nenhum = TVelRelogioParada::time_point::max().time_since_epoch().count();

// The deadline's count since the clock's epoch; max while no stop has begun.
std::atomic<rep> prazo{Nenhum};
// When the stop began; max while none has.
std::atomic<rep> inicio{Nenhum};

TVelRelogioParada::time_point instante(rep Contagem) {
  return TVelRelogioParada::time_point(TVelRelogioParada::duration(Contagem));
}

// Reads what the pipe Fd holds, without waiting.
void esvaziar(int Fd) {
  char bytes[64];
  while (::read(Fd, bytes, sizeof bytes) > 0) {
  }
}

// The write end of the stop signals' pipe, and the work's time from a
// signal; set before the handler is installed.
int sinalEscrita = -1;
TVelRelogioParada::duration prazoTrabalhoSinal{};

// The stop's time counts from the signal, whatever the GUI thread is busy
// with (a print waiting on the print server): its deadline is set here, with
// calls that are safe in a signal handler (a clock read, a lock-free atomic,
// a write). The code the signal interrupted finds errno as it left it.
void aoSinalParada(int) {
  const int errnoAntes = errno;
  VelIniciarParada(TVelRelogioParada::now() + prazoTrabalhoSinal);
  const char byte = 1;
  // Nothing can be done about a full pipe: a stop is already on its way.
  [[maybe_unused]] const ssize_t escrito = ::write(sinalEscrita, &byte, 1);
  errno = errnoAntes;
}

// The stop signals (VelCaptarSinaisParada), and whether one ignored at the
// program's start stays ignored.
struct TSinalParada {
  int Sinal;
  bool IgnoradoFica;
};
constexpr TSinalParada SinaisParada[] = {
    {SIGTERM, false}, {SIGINT, true},  {SIGHUP, true},  {SIGQUIT, true},
    {SIGUSR1, true},  {SIGUSR2, true}, {SIGALRM, true}, {SIGVTALRM, true},
    {SIGPROF, true},  {SIGPWR, true},  {SIGXCPU, true}, {SIGIO, true},
};

} // namespace

int VelCaptarSinaisParada(std::chrono::milliseconds PrazoTrabalho) {
  int cano[2];
  if (::pipe2(cano, O_CLOEXEC | O_NONBLOCK) != 0)
    return -1;
  sinalEscrita = cano[1];
  prazoTrabalhoSinal = PrazoTrabalho;
  struct sigaction acao {};
  acao.sa_handler = aoSinalParada;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  for (const TSinalParada& sinal : SinaisParada) {
    struct sigaction inicial {};
    if (sinal.IgnoradoFica && ::sigaction(sinal.Sinal, nullptr, &inicial) == 0 &&
        inicial.sa_handler == SIG_IGN)
      continue;
    ::sigaction(sinal.Sinal, &acao, nullptr);
  }
  return cano[0];
}

void VelIniciarParada(TVelRelogioParada::time_point Prazo) {
  const rep agora = TVelRelogioParada::now().time_since_epoch().count();
  rep esperado = Nenhum;
  if (prazo.compare_exchange_strong(esperado, Prazo.time_since_epoch().count()))
    inicio.store(agora);
}

bool VelParadaIniciada() {
  return VelPrazoParada() != TVelRelogioParada::time_point::max();
}

TVelRelogioParada::time_point VelPrazoParada() {
  return instante(prazo.load());
}

TVelRelogioParada::time_point VelInicioParada() {
  // Set just after the deadline: a stop begun this instant counts from now.
  const rep valor = inicio.load();
  if (valor == Nenhum && VelParadaIniciada())
    return TVelRelogioParada::now();
  return instante(valor);
}

bool VelParadaVencida() {
  return TVelRelogioParada::now() >= VelPrazoParada();
}

TVelRelogioParada::time_point VelPrazoAte(TVelRelogioParada::duration Espera) {
  const TVelRelogioParada::time_point agora = TVelRelogioParada::now();
  const TVelRelogioParada::time_point parada = VelPrazoParada();
  return parada - agora < Espera ? parada : agora + Espera;
}

bool VelLimitarParada(std::chrono::milliseconds Limite, std::function<void()> Linha) {
  static std::atomic<bool> limitada{false};
  if (limitada.exchange(true))
    return true;
  // Counted from the stop's start when one has begun; with none, the
  // deadline's max would overflow into the past.
  const TVelRelogioParada::time_point fim =
      (VelParadaIniciada() ? VelInicioParada() : TVelRelogioParada::now()) + Limite;
  try {
    std::thread([fim, Linha = std::move(Linha)] {
      std::this_thread::sleep_until(fim);
      if (Linha) {
        // The line is written on a thread of its own: a log that blocks
        // (a hung disk) holds that thread, never the end.
        struct TLinha {
          std::function<void()> Escrever;
          std::mutex Lock;
          std::condition_variable Escrita;
          bool Feita = false;
        };
        try {
          auto estado = std::make_shared<TLinha>();
          estado->Escrever = Linha;
          std::thread([estado] {
            try {
              estado->Escrever();
            } catch (...) {
              // The end comes whether or not the line could be written.
            }
            std::lock_guard<std::mutex> guard(estado->Lock);
            estado->Feita = true;
            estado->Escrita.notify_all();
          }).detach();
          std::unique_lock<std::mutex> guard(estado->Lock);
          estado->Escrita.wait_for(guard, VelEsperaLinhaFimForcado,
                                   [&] { return estado->Feita; });
        } catch (const std::exception&) {
          // No thread or memory for the line: the process ends without it.
        }
      }
      std::_Exit(VelSaidaParadaForcada);
    }).detach();
  } catch (const std::exception&) {
    limitada = false;
    return false;
  }
  return true;
}

bool VelVigiarSinalEmThread(int Fd, std::function<void()> Acao) {
  try {
    std::thread([Fd, Acao = std::move(Acao)] {
      pollfd sinal{Fd, POLLIN, 0};
      while (::poll(&sinal, 1, -1) < 0 && errno == EINTR) {
      }
      esvaziar(Fd);
      Acao();
    }).detach();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void VelVigiarSinalNoLaco(int Fd, std::function<void()> Acao, QObject* Dono) {
  auto* notificador = new QSocketNotifier(Fd, QSocketNotifier::Read, Dono);
  QObject::connect(notificador, &QSocketNotifier::activated, notificador,
                   [notificador, Fd, Acao = std::move(Acao)] {
                     // A pipe left full would wake the loop again and again.
                     esvaziar(Fd);
                     notificador->setEnabled(false);
                     Acao();
                   });
}
