/*
 * Finds the print queue that a raw port names and sends each job to it through the print server.
 * AcharImpressora prefers a case-blind exact match and only then looks at the name after the
 * server in network entries. GetPrinterIndex strips a "RAW:" prefix and maps "*" to the default
 * destination, falling back to the first queue. Conectar runs this lookup once, so a port that
 * names no queue fails early. EnviaString repeats the lookup on a freshly read list for every
 * send.
 */
#include "VelDeviceRaw.h"

#include "VelDevice.h"
#include "VelPrintServer.h"
#include "VelUtilStrings.h"

namespace {

// Compares without regard to case, and the first of several equal entries wins.
int indiceExato(const QStringList& AImpressoras, const QString& ANome) {
  for (qsizetype i = 0; i < AImpressoras.size(); ++i)
    if (AImpressoras[i].compare(ANome, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

// The printer name of a network printer entry "\\server\name": the text after
// the two backslashes and the server; an entry without a further backslash
// keeps the text after the two backslashes.
QString nomeSemServidor(const QString& AEntrada) {
  const QString resto = AEntrada.mid(2);
  // For "\\srv\zebra" the rest is "srv\zebra" and the name is "zebra". For "\\zebra" there is no
  // further backslash, so the name is "zebra".
  const qsizetype barra = resto.indexOf(u'\\');
  return barra < 0 ? resto : resto.mid(barra + 1);
}

} // namespace

int AcharImpressora(const QStringList& AImpressoras, const QString& ANome) {
  const int exato = indiceExato(AImpressoras, ANome);
  if (exato >= 0)
    return exato;
  // This pass runs only when no entry matched exactly, so a local "zebra" wins over "\\srv\zebra"
  // even when the network entry comes first.
  for (qsizetype i = 0; i < AImpressoras.size(); ++i)
    if (AImpressoras[i].startsWith(QStringLiteral("\\\\")) &&
        nomeSemServidor(AImpressoras[i]).compare(ANome, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

TVelDeviceRaw::TVelDeviceRaw(QObject* AOwner) : TVelDeviceClass(AOwner) {}

QString TVelDeviceRaw::ClassName() const { return QStringLiteral("TVelDeviceRaw"); }

void TVelDeviceRaw::Conectar(const QString& APorta, int ATimeOutMilissegundos) {
  TVelDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  GetPrinterIndex(VelImpressorasInstaladas());
}

void TVelDeviceRaw::EnviaString(const QByteArray& AString) {
  GravaLog("  TVelDeviceRaw.EnviaStringWindows");
  // The installed list is read again on each send, so a queue added or removed since Conectar is
  // taken into account.
  const QStringList impressoras = VelImpressorasInstaladas();
  const QString impressora = impressoras.at(GetPrinterIndex(impressoras));
  try {
    VelEnviarTrabalhoRaw(impressora, AString, Owner()->NomeDocumento());
  } catch (const Exception& e) {
    DoException(e);
  }
}

void TVelDeviceRaw::AcharPortasRAW(QStringList& AStringList) {
  for (const QString& impressora : VelImpressorasInstaladas())
    AStringList.append(QStringLiteral("RAW:") + impressora);
}

int TVelDeviceRaw::GetLabelPrinterIndex(const QString& APrinterName) {
  return indiceExato(VelImpressorasInstaladas(), APrinterName);
}

// The position in AImpressoras of the printer of the port.
int TVelDeviceRaw::GetPrinterIndex(const QStringList& AImpressoras) {
  GravaLog("GetPrinterIndex");
  QString nome = Porta();
  // The prefix is compared in upper case, so "raw:zebra" also gives "zebra".
  if (UpperCaseSameLength(nome.left(4)) == QStringLiteral("RAW:"))
    nome = nome.mid(4);

  int indice = -1;
  if (nome != QStringLiteral("*")) {
    indice = AcharImpressora(AImpressoras, nome);
    if (indice < 0)
      DoException(Exception(QStringLiteral("Impressora não encontrada [%1]").arg(nome)));
  } else {
    // For "*", the default destination must match exactly; the short name of a network entry is
    // not tried here. When there is no match, index 0 is taken.
    indice = indiceExato(AImpressoras, VelImpressoraPadrao());
    if (indice < 0) {
      if (AImpressoras.isEmpty())
        DoException(Exception(QStringLiteral("Erro Nenhuma impressora Padrão foi detectada")));
      indice = 0;
    }
  }
  GravaLog("  " + QByteArray::number(indice));
  return indice;
}
