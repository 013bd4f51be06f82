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
#include <functional>

class QObject;

using TVelRelogioParada = std::chrono::steady_clock;

// Begins the stop: from now on work has until Prazo. Only the first call
// counts; later ones keep the deadline set first. Safe in a signal handler.
void VelIniciarParada(TVelRelogioParada::time_point Prazo);

// True once a stop has begun.
bool VelParadaIniciada();

// The stop's deadline; time_point::max() while no stop has begun.
TVelRelogioParada::time_point VelPrazoParada();

// When the stop began (the first VelIniciarParada); time_point::max() while
// no stop has begun.
TVelRelogioParada::time_point VelInicioParada();

// True once the stop's deadline has passed: whatever still waits must give up.
bool VelParadaVencida();

// The earlier of Espera from now and the stop's deadline: the deadline of a
// wait that would take Espera at most.
TVelRelogioParada::time_point VelPrazoAte(TVelRelogioParada::duration Espera);

// How long the line of a forced end (VelLimitarParada) may take before the
// process ends without it.
inline constexpr std::chrono::seconds VelEsperaLinhaFimForcado{1};

// The exit status of a process whose stop its limit ended
// (VelLimitarParada), which a service manager or a script may look for.
inline constexpr int VelSaidaParadaForcada = 3;

// Ends the process Limite after the stop began (after now while none has),
// should it still run then, whatever its other threads do or wait on: on a
// thread of its own, Linha (the line that says so) runs on another thread,
// and once it has returned, or after VelEsperaLinhaFimForcado at most, the
// process ends with status VelSaidaParadaForcada (_Exit: no output buffer
// is flushed, so that a full output pipe cannot hold it). False when no
// thread can be had for it; later calls after one that started do nothing
// and return true.
bool VelLimitarParada(std::chrono::milliseconds Limite, std::function<void()> Linha = {});

// Catches the signals that stop the program as the window's close button
// does: SIGTERM (a service manager, a logout), SIGINT (Ctrl+C), SIGHUP (its
// terminal closed, a remote login dropped), SIGQUIT (Ctrl+\), and every
// other signal that ends a process by default and that a shop's machine
// can send it: SIGUSR1 and SIGUSR2, SIGALRM, SIGVTALRM and SIGPROF (timers),
// SIGPWR (a UPS tool at a power failure), SIGXCPU (a CPU time limit),
// SIGIO. Each one that comes begins the stop (VelIniciarParada, the work
// having PrazoTrabalho from the signal, whatever the program's threads are
// busy with) and writes a byte to a pipe, whose read end is returned for
// VelVigiarSinalEmThread or VelVigiarSinalNoLaco; the code it interrupts
// finds errno as it was. A signal other than SIGTERM that was ignored when
// the program started stays ignored: whoever started it so (nohup for
// SIGHUP, a shell's background job for SIGINT and SIGQUIT) asked that it
// not end the program. SIGPIPE and SIGXFSZ are the program's to ignore (a
// write to a closed peer or past a file-size limit fails as a write). Call
// once, before any thread starts. -1 when no pipe can be had: the signals
// are then left as they were.
int VelCaptarSinaisParada(std::chrono::milliseconds PrazoTrabalho);

// Runs Acao once the read end Fd of a signal's pipe becomes readable (a
// signal handler wrote to it), once, on a thread of its own. False when no
// thread can be had.
bool VelVigiarSinalEmThread(int Fd, std::function<void()> Acao);

// What VelVigiarSinalEmThread does, on the calling thread's event loop:
// once Fd becomes readable its bytes are read, Acao runs, and the pipe is
// watched no more (later signals find the stop begun). The watch belongs to
// Dono.
void VelVigiarSinalNoLaco(int Fd, std::function<void()> Acao, QObject* Dono);

// The text of work that the stop's deadline cut short.
inline constexpr char16_t VelMensagemParada[] =
    u"Programa encerrado antes do fim da impressão: tempo de encerramento esgotado";

// Why a request whose body was still arriving at the stop's deadline is
// answered 503.
inline constexpr char16_t VelMensagemCorpoParada[] =
    u"corpo incompleto no encerramento do programa";

// Raised where the stop's deadline ends work that would otherwise be tried
// again or reported done: a request that ends with it is answered with an
// error status, never as printed.
class EVelParada : public Exception {
public:
  EVelParada() : Exception(QString::fromUtf16(VelMensagemParada)) {}
};
