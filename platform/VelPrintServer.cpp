#include "VelPrintServer.h"

#include "VelBase.h"

#include <cups/cups.h>

namespace {

// The destinations of the print server, freed with the object.
class DestList {
public:
  DestList() { FCount = cupsGetDests2(CUPS_HTTP_DEFAULT, &FDests); }
  ~DestList() { cupsFreeDests(FCount, FDests); }
  DestList(const DestList&) = delete;
  DestList& operator=(const DestList&) = delete;

  const cups_dest_t* begin() const { return FDests; }
  const cups_dest_t* end() const { return FDests + FCount; }
  cups_dest_t* begin() { return FDests; }
  cups_dest_t* end() { return FDests + FCount; }

  // Writes the destinations back as the user's own (lpoptions); false when
  // the file cannot be written.
  bool Save() { return cupsSetDests2(CUPS_HTTP_DEFAULT, FCount, FDests) == 0; }

private:
  cups_dest_t* FDests = nullptr;
  int FCount = 0;
};

[[noreturn]] void raiseNotFound(const QString& AImpressora) {
  throw Exception(QStringLiteral("Impressora não encontrada [%1]").arg(AImpressora));
}

// Raises with the server's reason for the failed step. A job that was
// created is cancelled first; a document request still open is finished so
// that the connection can carry the cancel request.
[[noreturn]] void raiseRefused(const QByteArray& AQueue, int AJobId, bool ADocumentOpen) {
  const QString reason = QString::fromUtf8(cupsLastErrorString());
  if (ADocumentOpen)
    cupsFinishDocument(CUPS_HTTP_DEFAULT, AQueue.constData());
  if (AJobId > 0)
    cupsCancelJob2(CUPS_HTTP_DEFAULT, AQueue.constData(), AJobId, 0);
  throw Exception(QStringLiteral("Trabalho recusado pela impressora [%1]: %2")
                      .arg(QString::fromUtf8(AQueue), reason));
}

} // namespace

QStringList VelImpressorasInstaladas() {
  QStringList result;
  const DestList dests;
  for (const cups_dest_t& dest : dests)
    if (dest.instance == nullptr)
      result.append(QString::fromUtf8(dest.name));
  return result;
}

QString VelImpressoraPadrao() {
  const DestList dests;
  for (const cups_dest_t& dest : dests)
    if (dest.is_default)
      return QString::fromUtf8(dest.name);
  return QString();
}

void VelDefinirImpressoraPadrao(const QString& AImpressora) {
  DestList dests;
  bool found = false;
  for (cups_dest_t& dest : dests) {
    const bool chosen = dest.instance == nullptr && !found &&
                        QString::fromUtf8(dest.name).compare(AImpressora, Qt::CaseInsensitive) == 0;
    dest.is_default = chosen ? 1 : 0;
    found = found || chosen;
  }
  if (AImpressora.isEmpty() || !found)
    raiseNotFound(AImpressora);
  if (!dests.Save())
    throw Exception(QStringLiteral("Não foi possível definir a impressora padrão [%1]: %2")
                        .arg(AImpressora, QString::fromUtf8(cupsLastErrorString())));
}

bool VelImpressoraExiste(const QString& AImpressora) {
  return VelImpressorasInstaladas().contains(AImpressora, Qt::CaseInsensitive);
}

int VelEnviarTrabalhoRaw(const QString& AImpressora, const QByteArray& ADados,
                         const QString& ATitulo) {
  return VelEnviarTrabalho(AImpressora, ADados, ATitulo, QStringLiteral(CUPS_FORMAT_RAW), 1, false);
}

int VelEnviarTrabalho(const QString& AImpressora, const QByteArray& ADados, const QString& ATitulo,
                      const QString& AFormato, int ACopias, bool AUmLado) {
  // A zero-byte document is refused and leaves its job pending forever.
  if (ADados.isEmpty())
    return 0;
  if (AImpressora.isEmpty() || !VelImpressoraExiste(AImpressora))
    raiseNotFound(AImpressora);

  const QByteArray queue = AImpressora.toUtf8();
  const QByteArray title = ATitulo.toUtf8();
  const QByteArray format = AFormato.toUtf8();

  cups_option_t* options = nullptr;
  int optionCount = 0;
  if (ACopias > 1)
    optionCount = cupsAddOption("copies", QByteArray::number(ACopias).constData(), optionCount, &options);
  if (AUmLado)
    optionCount = cupsAddOption(CUPS_SIDES, CUPS_SIDES_ONE_SIDED, optionCount, &options);
  const int jobId = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), optionCount, options);
  cupsFreeOptions(optionCount, options);
  if (jobId <= 0)
    raiseRefused(queue, 0, false);

  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), jobId, title.constData(),
                        format.constData(), 1) != HTTP_STATUS_CONTINUE)
    raiseRefused(queue, jobId, false);

  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, ADados.constData(),
                           static_cast<size_t>(ADados.size())) != HTTP_STATUS_CONTINUE)
    raiseRefused(queue, jobId, true);

  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    raiseRefused(queue, jobId, false);

  return jobId;
}
