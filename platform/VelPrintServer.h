// The print server of the desktop (CUPS): the installed printer queues, the
// user's default destination and raw print jobs. Every routine talks to the
// server that libcups chooses (CUPS_SERVER, the user's client.conf, else the
// local one) and may be called from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Names of the installed printer queues, sorted as the server returns them.
// Instances ("queue/instance") are left out: a raw job ignores their options.
// A print server that cannot be reached gives an empty list, as a desktop
// without printers does.
QStringList VelImpressorasInstaladas();

// The user's default destination (the lpoptions default, LPDEST or PRINTER,
// else the server's default), the queue name without its instance; empty when
// there is none or the server cannot be reached.
QString VelImpressoraPadrao();

// Makes the queue AImpressora the user's default destination (the lpoptions
// default that VelImpressoraPadrao and the print dialogs then return). An
// unknown queue raises Exception "Impressora não encontrada [AImpressora]";
// a default that cannot be saved raises Exception with the reason.
void VelDefinirImpressoraPadrao(const QString& AImpressora);

// True when AImpressora names a queue of the print server (without regard to
// case, as the server matches names).
bool VelImpressoraExiste(const QString& AImpressora);

// Sends ADados unchanged as one raw job to the queue AImpressora, titled
// ATitulo. Empty data creates no job and returns at once. An unknown queue
// raises Exception "Impressora não encontrada [AImpressora]"; a job that the
// server refuses at any step is cancelled and raises Exception with the
// server's message. Returns when the server has taken the whole document,
// with the job's id (0 when empty data made no job).
int VelEnviarTrabalhoRaw(const QString& AImpressora, const QByteArray& ADados,
                          const QString& ATitulo);

// Sends ADados as one job of the document format AFormato (a MIME type such
// as "application/pdf", which the server's filters turn into what the
// printer speaks) to the queue AImpressora, titled ATitulo, ACopias copies
// (values below 2 print one). AUmLado asks for one side of the paper only
// (sides=one-sided); otherwise the queue's default applies. Empty data,
// unknown queues and refusals as in VelEnviarTrabalhoRaw, which is this
// routine with the raw format, one copy and the queue's default sides.
// Returns the job's id (0 when empty data made no job).
int VelEnviarTrabalho(const QString& AImpressora, const QByteArray& ADados, const QString& ATitulo,
                      const QString& AFormato, int ACopias, bool AUmLado);
