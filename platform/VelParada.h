// The program's stop. Once a stop has begun, the work the agent already
// accepted (requests being handled, documents waiting to be printed) has
// until the stop's deadline to end; every wait that work makes (a write to
// a label port, an exchange with the print server, a download and the pause
// between its attempts) ends by then, failing as a time-out does. No stop
// has begun until VelIniciarParada is called; the state is the process's and
// may be read from any thread.
#pragma once

#include "VelBase.h"

#include <chrono>

using TVelRelogioParada = std::chrono::steady_clock;

// Begins the stop: from now on work has until Prazo. Only the first call
// counts; later ones keep the deadline set first.
void VelIniciarParada(TVelRelogioParada::time_point Prazo);

// True once a stop has begun.
bool VelParadaIniciada();

// The stop's deadline; time_point::max() while no stop has begun.
TVelRelogioParada::time_point VelPrazoParada();

// True once the stop's deadline has passed: whatever still waits must give up.
bool VelParadaVencida();

// The earlier of Espera from now and the stop's deadline: the deadline of a
// wait that would take Espera at most.
TVelRelogioParada::time_point VelPrazoAte(TVelRelogioParada::duration Espera);

// The text of work that the stop's deadline cut short.
inline constexpr char16_t VelMensagemParada[] =
    u"Programa encerrado antes do fim da impressão: tempo de encerramento esgotado";

// Raised where the stop's deadline ends work that would otherwise be tried
// again or reported done: a request that ends with it is answered with an
// error status, never as printed.
class EVelParada : public Exception {
public:
  EVelParada() : Exception(QString::fromUtf16(VelMensagemParada)) {}
};
