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

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// The bound of one exchange with the print server.
inline constexpr std::chrono::milliseconds TimeOutServidorImpressao{30000};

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
// thread of the agent's own that keeps trying until the program's stop
// deadline; the caller never waits for it. What cannot be cancelled so: a
// job whose creation the server never answered (the agent never learnt its
// number; a job the server creates for it holds no document and prints
// nothing), and one whose closing
// the server took but never answered (it may print).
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
