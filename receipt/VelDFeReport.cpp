/*
 * Holds the shared settings of the fiscal receipt reports and splits a PDF location between a
 * folder (FPathPDF) and a file name (FNomeDocumento). SetPathPDF and SetNomeDocumento feed each
 * other. A path whose last part has a dot hands that part to SetNomeDocumento, and a name with a
 * folder part moves that folder into FPathPDF. PathPDF falls back to the program folder plus
 * "pdf/". The number formatters take either a mask or a decimal count from CasasDecimais, chosen
 * by its Formato.
 */
#include "VelDFeReport.h"

#include "VelUtilFilesIO.h"
#include "VelUtilMath.h"

#include <algorithm>
#include <cmath>

namespace {


// Splits a path at its last "/": the folder (with the "/") and the name.
void splitPath(const QString& APath, QString& AFolder, QString& AName) {
  const qsizetype slash = APath.lastIndexOf(QLatin1Char('/'));
  // With no "/", lastIndexOf gives -1, so the folder is empty and the name is the whole path;
  // "out/n.pdf" gives "out/" and "n.pdf".
  AFolder = APath.left(slash + 1);
  AName = APath.mid(slash + 1);
}

} // namespace

QString TrimDFe(const QString& AText) {
  qsizetype first = 0;
  qsizetype last = AText.size();
  // Every code unit up to 0x20 (blank or control) is dropped from both ends; a text made only of
  // them comes back empty.
  while (first < last && AText[first].unicode() <= 0x20)
    ++first;
  while (last > first && AText[last - 1].unicode() <= 0x20)
    --last;
  return AText.mid(first, last - first);
}

TCasasDecimais::TCasasDecimais(QObject* AOwner) : TVelComponent(AOwner) {
  setObjectName(QStringLiteral("CasasDecimais"));
}

// For example, 7 is stored as 4 and -1 as 0.
void TCasasDecimais::SetqCom(int Value) { FqCom = std::clamp(Value, 0, 4); }
void TCasasDecimais::SetvUnCom(int Value) { FvUnCom = std::clamp(Value, 0, 10); }

TExpandeLogoMarcaConfig::TExpandeLogoMarcaConfig(QObject* AOwner) : TVelComponent(AOwner) {
  setObjectName(QStringLiteral("ExpandeLogoMarcaConfig"));
}

TVelDFeReport::TVelDFeReport(QObject* AOwner)
    : TVelComponent(AOwner),
      FExpandeLogoMarcaConfig(new TExpandeLogoMarcaConfig(this)),
      FCasasDecimais(new TCasasDecimais(this)) {}

void TVelDFeReport::SetNomeDocumento(const QString& Value) {
  if (Value == FNomeDocumento)
    return;
  QString folder;
  QString name;
  splitPath(TrimDFe(Value), folder, name);
  // The folder is stored before the name is checked, so "out/" changes the PDF folder even though
  // the stored name stays.
  if (!folder.isEmpty())
    FPathPDF = WithTrailingBackslash(folder);
  // Trimmed again because blanks after the last "/" survive the first trim; "out/ nota" gives
  // "nota".
  name = TrimDFe(name);
  if (name.isEmpty())
    return;
  // "nota" becomes "nota.pdf", while "nota.txt" is kept as it is.
  if (!name.contains(QLatin1Char('.')))
    name += QStringLiteral(".pdf");
  FNomeDocumento = name;
}

void TVelDFeReport::SetNumCopias(int Value) {
  if (Value >= 0)
    FNumCopias = Value;
}

QString TVelDFeReport::PathPDF() const {
  QString path = TrimDFe(FPathPDF);
  if (path.isEmpty())
    path = ProgramFolder() + QStringLiteral("pdf/");
  if (UsaSeparadorPathPDF)
    path = WithTrailingBackslash(AjustarPathPDF(path));
  return path;
}

void TVelDFeReport::SetPathPDF(const QString& Value) {
  if (Value == FPathPDF)
    return;
  QString folder;
  QString name;
  splitPath(TrimDFe(Value), folder, name);
  const bool hasExtension = name.contains(QLatin1Char('.'));
  // Without a dot, the last part is taken as a folder too; "out/pdfs" is stored as that folder
  // with a trailing separator.
  if (!hasExtension)
    folder += name;
  FPathPDF = folder.isEmpty() ? QString() : WithTrailingBackslash(folder);
  // Only the bare name is passed on, so SetNomeDocumento finds no folder and leaves the FPathPDF
  // just set.
  if (hasExtension)
    SetNomeDocumento(name);
}

QString TVelDFeReport::AjustarPathPDF(const QString& APath) const { return APath; }

QString TVelDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const {
  double whole = 0;
  // A whole value such as 3.0, when decimals are not forced, goes to FormatFloatMask with an empty
  // mask.
  if (!(std::modf(dValor, &whole) > 0) && !dForcarDecimais)
    return FormatFloatMask(QString(), dValor, FormatSettings());
  if (CasasDecimais().Formato == tdetMascara)
    return FormatDecimalComma(dValor, CasasDecimais().MaskqCom);
  return FormatDecimalComma(dValor, DecimalMask(CasasDecimais().qCom()));
}

QString TVelDFeReport::FormatarValorUnitario(double dValor) const {
  if (CasasDecimais().Formato == tdetMascara)
    return FormatDecimalComma(dValor, CasasDecimais().MaskvUnCom);
  return FormatDecimalComma(dValor, DecimalMask(CasasDecimais().vUnCom()));
}
