/*
 * Gives the invoice model its few behaviours: turning a double into the four-decimal Currency,
 * writing the layout version as an attribute, copying and clearing groups, naming a vehicle's
 * fuel, and loading a whole invoice from XML bytes by handing the decoded text to a TNFeR reader
 * over this model.
 */
#include "fisNFe.h"

#include "VelUtilCompatibilidade.h"
#include "VelUtilMath.h"
#include "fisNFeR.h"

#include <cmath>

Currency Currency::FromDouble(double Valor) {
  // 2^63 ten-thousandths, the first value out of range.
  constexpr double limite = 9223372036854775808.0;
  const double escalado = Valor * 10000.0;
  // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
  if (!(escalado > -limite && escalado < limite))
    throw EConvertError(QStringLiteral("'%1' is out of the range of a currency value")
                            .arg(FormatFloatMask(QString(), Valor, FormatSettings())));
  // The fraction of a value this size is exact, so halves are seen exactly.
  qint64 inteiro = static_cast<qint64>(escalado);
  // The cast truncates toward zero, so the fraction keeps the sign of escalado: 12345.5 gives
  // 12346 and -12345.5 gives -12346, halves going away from zero.
  const double fracao = escalado - static_cast<double>(inteiro);
  if (fracao >= 0.5)
    ++inteiro;
  else if (fracao <= -0.5)
    --inteiro;
  return FromRaw(inteiro);
}

QString TInfNFe::VersaoStr() const {
  return QStringLiteral("versao=\"") + FormatDecimalPlain(Versao(), u'.', QStringLiteral("#0.00")) +
         QChar(u'"');
}

void TInfNFe::Assign(const TInfNFe& Source) {
  ID = Source.ID;
  FVersao = Source.Versao();
}

void TSignature::Clear() {
  URI.clear();
  DigestValue.clear();
  SignatureValue.clear();
  X509Certificate.clear();
}

namespace {
// Descriptions of the fuel codes 1 to 18 of a new vehicle, in code order.
const char* const descricoesCombustivel[] = {
    "01 - ALCOOL",
    "02 - GASOLINA",
    "03 - DIESEL",
    "04 - GASOGENIO",
    "05 - GAS METANO",
    "06 - ELETRICO/FONTE INTERNA",
    "07 - ELETRICO/FONTE EXTERNA",
    "08 - GASOL/GAS NATURAL COMBUSTIVEL",
    "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
    "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
    "11 - VIDE/CAMPO/OBSERVACAO",
    "12 - ALCOOL/GAS NATURAL VEICULAR",
    "13 - GASOLINA/GAS NATURAL VEICULAR",
    "14 - DIESEL/GAS NATURAL VEICULAR",
    "15 - GAS NATURAL VEICULAR",
    "16 - ALCOOL/GASOLINA",
    "17 - GASOLINA/ALCOOL/GAS NATURAL",
    "18 - GASOLINA/ELETRICO",
};
}  // namespace

QString TveicProd::CombDescricao() const {
  bool ok = false;
  const int codigo = tpComb.toInt(&ok);
  constexpr int quantidade = static_cast<int>(std::size(descricoesCombustivel));
  if (!ok || codigo < 1 || codigo > quantidade)
    return tpComb;
  // Code 1 sits at index 0, so "18" picks the last entry.
  return QString::fromLatin1(descricoesCombustivel[codigo - 1]);
}

TNFe::TNFe() {
  Emit.EnderEmit.cPais = 1058;
  Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
  Dest.EnderDest.cPais = 1058;
  Dest.EnderDest.xPais = QStringLiteral("BRASIL");
}

void TNFe::Assign(const TNFe& Source) {
  if (&Source == this)
    return;
  *this = Source;
  // The memberwise copy above brings the raw stored version; this replaces it with the normalised
  // one.
  infNFe.Assign(Source.infNFe);
}

void TNFe::SetXMLString(const QByteArray& AValue) {
  TNFeR leitor(*this);
  leitor.Leitor().SetArquivo(CodePageToText(AValue, CP_ACP));
  leitor.LerXml();
}
