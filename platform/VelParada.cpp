#include "VelParada.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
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

} // namespace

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

bool VelLimitarParada(std::chrono::milliseconds Limite, int Status, std::function<void()> Linha) {
  static std::atomic<bool> limitada{false};
  if (limitada.exchange(true))
    return true;
  // Counted from the stop's start when one has begun; with none, the
  // deadline's max would overflow into the past.
  const TVelRelogioParada::time_point fim =
      (VelParadaIniciada() ? VelInicioParada() : TVelRelogioParada::now()) + Limite;
  try {
    std::thread([fim, Status, Linha = std::move(Linha)] {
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
      std::_Exit(Status);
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
