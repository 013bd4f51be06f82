/*
 * Cuts a sender's text for the daily log. It walks the text one character or one run of line
 * breaks at a time, adding the bytes the log will write, and stops before the first step that
 * would pass either limit.
 */
#include "uInterfaces.h"

#include "EuLogFile.h"
#include "VelMemoryBudget.h"

#include <limits>

namespace {

bool quebraDeLinha(QChar C) {
  return C == u'\r' || C == u'\n';
}

} // namespace

QString CortarTextoLog(const QString& Inicio, qsizetype Total, qint64 LimiteBytes,
                       qsizetype LimiteCaracteres) {
  const qint64 quebra = LogLineBreakBytes();
  const qsizetype tamanho = Inicio.size();
  qint64 bytes = 0;
  qsizetype fim = 0;
  while (fim < tamanho) {
    // The next character, or run of line breaks, and what it writes.
    qsizetype unidades = 1;
    qint64 custo = 1;
    if (quebraDeLinha(Inicio[fim])) {
      while (fim + unidades < tamanho && quebraDeLinha(Inicio[fim + unidades]))
        ++unidades;
      // A run of k breaks costs LogLineBreakBytes plus k - 1. With LogLineBreakBytes of B, a CR LF
      // run costs B + 1.
      custo = quebra + unidades - 1;
    } else if (Inicio[fim].isHighSurrogate() && fim + 1 < tamanho &&
               Inicio[fim + 1].isLowSurrogate()) {
      unidades = 2;
    }
    // Comparing against what is left keeps a byte limit at the qint64 maximum from overflowing. A
    // negative limit stops at once, leaving only the cut notice.
    if (unidades > LimiteCaracteres - fim || custo > LimiteBytes - bytes)
      break;
    bytes += custo;
    fim += unidades;
  }
  // When Inicio is only a beginning shorter than Total, the notice is added even though all of
  // Inicio fit.
  if (fim == tamanho && tamanho >= Total)
    return Inicio;
  return Inicio.left(fim) + QStringLiteral(" [cortado: %1 caracteres no total]").arg(Total);
}

QString TextoParaLog(const QString& Inicio, qsizetype Total) {
  const qint64 resta = TVelMemoryScope::LogLeft();
  // A negative LogLeft leaves the byte limit open. A share smaller than the reserve gives a
  // negative limit, so the text is cut down to just the notice.
  const qint64 limiteBytes = resta >= 0 ? resta - ReservaLinhasDoPrograma
                                        : std::numeric_limits<qint64>::max();
  return CortarTextoLog(Inicio, Total, limiteBytes, MaxTextoLog);
}
