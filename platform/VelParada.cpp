#include "VelParada.h"

#include <atomic>

namespace {

using rep = TVelRelogioParada::duration::rep;

// The deadline's count since the clock's epoch; max while no stop has begun.
std::atomic<rep> prazo{TVelRelogioParada::time_point::max().time_since_epoch().count()};

} // namespace

void VelIniciarParada(TVelRelogioParada::time_point Prazo) {
  rep esperado = TVelRelogioParada::time_point::max().time_since_epoch().count();
  prazo.compare_exchange_strong(esperado, Prazo.time_since_epoch().count());
}

bool VelParadaIniciada() {
  return VelPrazoParada() != TVelRelogioParada::time_point::max();
}

TVelRelogioParada::time_point VelPrazoParada() {
  return TVelRelogioParada::time_point(TVelRelogioParada::duration(prazo.load()));
}

bool VelParadaVencida() {
  return TVelRelogioParada::now() >= VelPrazoParada();
}

TVelRelogioParada::time_point VelPrazoAte(TVelRelogioParada::duration Espera) {
  const TVelRelogioParada::time_point agora = TVelRelogioParada::now();
  const TVelRelogioParada::time_point parada = VelPrazoParada();
  return parada - agora < Espera ? parada : agora + Espera;
}
