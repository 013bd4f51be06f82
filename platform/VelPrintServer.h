// The print server of the desktop (CUPS): the installed printer queues, the
// user's default destination and raw print jobs. Every routine talks to the
// server that libcups chooses for the calling thread (CUPS_SERVER, the
// user's client.conf, else the local one) and may be called from any thread.
//
// Every exchange with the server (reading its queues and the default,
// creating a job, sending its document, closing it, saving the default)
// ends within ALimite (TimeOutServidorImpressao in use; tests pass less), or
// by the program's stop deadline when that comes first (VelParada.h, also a
// stop that begins while the exchange waits). Past it the routine raises
// Exception "Tempo esgotado no servidor de impressão <step> (<ALimite> ms)",
// "(parada do programa)" when the stop cut it; the next call starts afresh.
// A routine that cannot start the thread an exchange runs on raises
// Exception with the system's reason.
#pragma once

#include "VelBase.h"
#include "VelParada.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// The bound of one exchange with the print server.
inline constexpr std::chrono::milliseconds TimeOutServidorImpressao{30000};

// How long past the stop's deadline the cancels of failed prints still go
// on (within the stop's time for its last answers).
inline constexpr std::chrono::seconds FatiaCancelamentosParada{4};

// The file, in the program's folder, that keeps the cancels left pending
// when the program ended.
inline constexpr char ArquivoCancelamentosPendentes[] = "CancelamentosPendentes.txt";

// A print that failed while the print server may have its document: its
// job may still print until the server shows it cancelled.
class EVelTalvezImpresso : public Exception {
public:
  using Exception::Exception;
};

// Names of the installed printer queues, sorted as the server returns them.
// Instances ("queue/instance") are left out: a raw job ignores their options.
// A print server that cannot be reached gives an empty list, as a desktop
// without printers does; one that does not answer raises as above.
QStringList VelImpressorasInstaladas(std::chrono::milliseconds ALimite = TimeOutServidorImpressao);

// The user's default destination (the lpoptions default, LPDEST or PRINTER,
// else the server's default), the queue name without its instance; empty when
// there is none or the server cannot be reached.
QString VelImpressoraPadrao(std::chrono::milliseconds ALimite = TimeOutServidorImpressao);

// Makes the queue AImpressora the user's default destination (the lpoptions
// default that VelImpressoraPadrao and the print dialogs then return). An
// unknown queue raises Exception "Impressora não encontrada [AImpressora]";
// a default that cannot be saved raises Exception with the reason. Nothing is
// saved when the server does not answer in time.
void VelDefinirImpressoraPadrao(const QString& AImpressora,
                                std::chrono::milliseconds ALimite = TimeOutServidorImpressao);

// True when AImpressora names a queue of the print server (without regard to
// case, as the server matches names).
bool VelImpressoraExiste(const QString& AImpressora,
                         std::chrono::milliseconds ALimite = TimeOutServidorImpressao);

// Sends ADados unchanged as one raw job to the queue AImpressora, titled
// ATitulo. Empty data creates no job and returns at once. An unknown queue
// raises Exception "Impressora não encontrada [AImpressora]"; a job that the
// server refuses at any step raises Exception "Trabalho recusado pela
// impressora [AImpressora]: " and the server's message. Returns when the
// server has taken the whole document and closed the job, with the job's id
// (0 when empty data made no job).
//
// The job prints only once it is closed, the last step. A job created for a
// print that then fails (refused, or a step past its bound) is cancelled:
// at once when the server answers, else as soon as it answers again, by a
// thread of the agent's own; the caller never waits for it. An exchange the
// agent gives up on is reset, not closed, so that bytes of it still on
// their way never reach the server; when its whole request had left the
// agent, the server may still take it (a document taken after the cancel
// brings the job back, held, with its document), so the job is cancelled
// again once that exchange has ended at the server (its late answer came,
// or the server dropped the connection). A cancel is done once the server
// then shows the job ended (cancelled or aborted), whatever its answer to
// the cancel; a job the server shows completed has printed, and one it
// shows cancelled after it began printing may have printed, which the log
// is told (VelDefinirAvisoCancelamentos). A cancel the server refuses (not
// authorized, not possible) ends, with its line.
//
// The agent touches only its own jobs: right after the server creates the
// job, the agent reads what identifies it (its job-uuid, its creation time,
// name and user); a job the server cannot show that of is given no
// document. Before it cancels a job, or takes a job's state for its print's
// outcome, it asks the server for the job of that number and goes on only
// when it is the one created: a server that forgot its jobs hands their
// numbers out again, and a job that is not the agent's is left alone (the
// log says the server no longer has the agent's job).
//
// The cancels go on until the stop's deadline and FatiaCancelamentosParada
// past it; those still pending then are kept (VelGuardarCancelamentos) and
// sent at the next start (VelRetomarCancelamentos).
//
// A step whose whole request left the agent and whose answer was lost (the
// connection dropped) is not a failure yet: the job is asked for, within
// ALimite, before the step is decided. A job printing or printed, or
// closed and waiting for its printer (after the close), has gone to the
// printer: the routine returns its id, and it is not cancelled. A job
// still waiting for its document or its close is cancelled, and the
// step's refusal is raised. A job that ended after it began printing
// raises EVelTalvezImpresso saying it may have printed; one the server
// cannot be asked about raises EVelTalvezImpresso as a time-out does.
//
// A step that passes its bound while the server may have the document or
// the closed job (sending the document, closing the job) raises
// EVelTalvezImpresso: the document may still print until the server shows
// the job cancelled. What cannot be cancelled: a job whose creation the
// server never answered (the agent never learnt its number; a job the
// server creates for it holds no document and prints nothing), and one the
// server prints before the cancel reaches it.
int VelEnviarTrabalhoRaw(const QString& AImpressora, const QByteArray& ADados, const QString& ATitulo,
                         std::chrono::milliseconds ALimite = TimeOutServidorImpressao);

// Sends ADados as one job of the document format AFormato (a MIME type such
// as "application/pdf", which the server's filters turn into what the
// printer speaks) to the queue AImpressora, titled ATitulo, ACopias copies
// (values below 2 print one). AUmLado asks for one side of the paper only
// (sides=one-sided); otherwise the queue's default applies. Empty data,
// unknown queues, refusals and failed jobs as in VelEnviarTrabalhoRaw, which
// is this routine with the raw format, one copy and the queue's default
// sides. Returns the job's id (0 when empty data made no job).
int VelEnviarTrabalho(const QString& AImpressora, const QByteArray& ADados, const QString& ATitulo,
                      const QString& AFormato, int ACopias, bool AUmLado,
                      std::chrono::milliseconds ALimite = TimeOutServidorImpressao);

// Where the background cancels tell what the daily log should hold: a job
// whose document the failure said may still print and that the server then
// showed cancelled, and a job the server printed all the same. Called on
// the cancels' thread; AAviso must not raise.
void VelDefinirAvisoCancelamentos(std::function<void(const QString&)> AAviso);

// The stop's end of the cancels: waits until no cancel is pending, or until
// APrazo, then writes those still pending to AArquivo, replaced whole
// (removed when none is left). Returns one line for the log for each job
// kept (its document may still print). A file AArquivo that exists and
// cannot be read is left as it is: the lines then say that the cancels
// still pending could not be kept, and name the file. Raises
// EFileWriteError when the file cannot be written.
QStringList VelGuardarCancelamentos(const QString& AArquivo, TVelRelogioParada::time_point APrazo);

// The start's send of the cancels kept in AArquivo (nothing when there is
// no such file): each is sent as a cancel of this run, waiting at most
// ALimite for them (not for those whose server refuses connections), and
// AArquivo is then written again with those still pending, which go on in
// the background. Lines that do not read as a job are dropped; a line kept
// without the job's identity (an older file) is never cancelled, and the
// log says so. Raises Exception when the file cannot be read (it is then
// left as it is) or written.
void VelRetomarCancelamentos(const QString& AArquivo, std::chrono::milliseconds ALimite);
