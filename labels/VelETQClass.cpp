/*
 * Implements the shared part of the label writers: enumeration names, unit conversion, the size
 * and colour holders, and the base writer, whose commands are empty and whose element operations
 * throw. ComandosIniciarEtiqueta and ComandosFinalizarEtiqueta call the virtual command methods in
 * a fixed order and join the non-empty results with AdicionarComando. A language therefore changes
 * the output only by overriding single commands. Positions pass through ConverterParaUnidade,
 * which applies ConverterUnidade with the writer's Unidade and DPI and then rounds half to even.
 * Element data loses its control bytes in dadosSemControle before a language quotes it.
 */
#include "VelETQClass.h"

#include "VelBase.h"
#include "VelImage.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"

#include <cmath>
#include <limits>

namespace {

// Each name table is indexed by the enumerator's ordinal, so its entries must keep the enum's
// declaration order and count.
const char* const OrientacaoNomes[] = {"orNormal", "or270", "or180", "or90"};

const char* const BarraExibeCodigoNomes[] = {"becPadrao", "becSIM", "becNAO"};

const char* const TipoCodBarraNomes[] = {
    "barEAN13",  "barEAN8",  "barSTANDARD", "barINTERLEAVED", "barCODE128", "barCODE39",
    "barCODE93", "barUPCA", "barCODABAR",  "barMSI",         "barCODE11"};

// Dots per inch of each resolution.
const int ResolucaoDPI[] = {203, 300, 600};

// Reads the entry at the enumerator's ordinal; orNormal is ordinal 0 and gives "orNormal".
template <typename TEnum, size_t N>
QString nameFromTable(const char* const (&Names)[N], TEnum Value) {
  return QString::fromLatin1(Names[static_cast<size_t>(Value)]);
}

// Nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double roundHalfEven(double Value) {
  // Taking the floor first keeps the fraction in [0, 1) for negative values too: -2.5 has floor -3
  // and fraction 0.5, and since -3 is odd the result moves up to -2.
  double result = std::floor(Value);
  const double fraction = Value - result;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(result, 2) != 0))
    result += 1;
  return result;
}

} // namespace

QString enumName(TVelETQOrientacao Value) { return nameFromTable(OrientacaoNomes, Value); }

QString enumName(TVelETQBarraExibeCodigo Value) { return nameFromTable(BarraExibeCodigoNomes, Value); }

QString enumName(TVelTipoCodBarra Value) { return nameFromTable(TipoCodBarraNomes, Value); }

double ConverterUnidade(TVelETQUnidade Origem, TVelETQUnidade Destino, TVelETQDPI DPI, double Value) {
  using U = TVelETQUnidade;
  // The same unit returns Value exactly, with no floating-point round trip.
  if (Origem == Destino)
    return Value;

  const double R = ResolucaoDPI[static_cast<size_t>(DPI)];
  // At 203 dpi, D is 203 / 25.4, about 7.992 dots per millimetre, so 10 mm gives about 79.92 dots
  // and 100 dots give about 12.51 mm.
  const double D = R / 2.54 / 10; // dots per millimetre

  // The "default" branches convert into tenths of a millimetre.
  switch (Origem) {
  // Origem equal to Destino has already returned, so each inner default meets only one remaining
  // unit: tenths of a millimetre in the first three cases and dots in the last.
  case U::etqMilimetros:
    switch (Destino) {
    case U::etqPolegadas: return Value / 10 / 2.54;
    case U::etqDots: return Value * D;
    default: return Value * 10;
    }
  case U::etqPolegadas:
    switch (Destino) {
    case U::etqMilimetros: return Value * 10 * 2.54;
    case U::etqDots: return Value * R;
    default: return Value * 10 * 2.54 * 10;
    }
  case U::etqDots:
    switch (Destino) {
    case U::etqMilimetros: return Value / D;
    case U::etqPolegadas: return Value / R;
    default: return Value / D * 10;
    }
  // Tenths to dots: 125 tenths at 203 dpi is 12.5 × 7.992, about 99.9 dots.
  case U::etqDecimoDeMilimetros:
    switch (Destino) {
    case U::etqMilimetros: return Value / 10;
    case U::etqPolegadas: return Value / 100 / 2.54;
    default: return Value / 10 * D;
    }
  }
  // Reached only by an Origem outside the four enumerators; the value comes back unconverted.
  return Value;
}

// ---- TVelETQDimensoes ----

void TVelETQDimensoes::Clear() {
  // -1 marks each size as unset.
  fLargura = -1;
  fAltura = -1;
  fEspacoEntreEtiquetas = -1;
  fEspacoEsquerda = -1;
}

// ---- TVelETQCor ----

void TVelETQCor::Clear() {
  SetColor(0);
  fOpacidade = 0;
}

// Each component setter rebuilds fColor, so Color() and the three components always agree; setting
// R to 255 on black gives 0x0000FF.
void TVelETQCor::SetR(quint8 Value) {
  fR = Value;
  recomputeColor();
}

void TVelETQCor::SetG(quint8 Value) {
  fG = Value;
  recomputeColor();
}

void TVelETQCor::SetB(quint8 Value) {
  fB = Value;
  recomputeColor();
}

void TVelETQCor::SetColor(quint32 Value) {
  fColor = Value;
  // Red comes from the low byte: 0x336699 gives R 0x99, G 0x66 and B 0x33.
  fR = static_cast<quint8>(Value & 0xFF);
  fG = static_cast<quint8>((Value >> 8) & 0xFF);
  fB = static_cast<quint8>((Value >> 16) & 0xFF);
}

void TVelETQCor::recomputeColor() {
  // Rebuilding from the three bytes drops any top byte that SetColor stored.
  fColor = (quint32(fB) << 16) | (quint32(fG) << 8) | quint32(fR);
}

// ---- TVelETQClass ----

TVelETQClass::TVelETQClass(TVelETQ* AOwner)
    : fpModeloStr(QStringLiteral("Não Definida")), fpOwner(AOwner) {
  // A null owner aborts construction before the colours are set.
  if (!AOwner)
    throw Exception(QStringLiteral("Essa Classe deve ser instanciada por TVelETQ"));
  // The foreground starts as opaque black and the background as white with opacity 0.
  fCorFrente.SetColor(0x000000);
  fCorFrente.SetOpacidade(255);
  fCorFundo.SetColor(0xFFFFFF);
  fCorFundo.SetOpacidade(0);
}

TVelETQClass::~TVelETQClass() = default;

int TVelETQClass::ConverterParaUnidade(TVelETQUnidade AUnidade, int AValue) {
  if (AUnidade == fUnidade)
    return AValue;

  // Example with Unidade in tenths of a millimetre at 203 dpi: AValue 125 into dots converts to
  // about 99.9 and rounds to 100.
  const double rounded = roundHalfEven(ConverterUnidade(fUnidade, AUnidade, fDPI, AValue));

  // The range test is negated, so a NaN result also fails it and throws instead of reaching the
  // cast.
  if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
    throw Exception(QStringLiteral("Valor %1 fora do limite após a conversão de unidade").arg(AValue));
  return static_cast<int>(rounded);
}

// Each base command returns an empty array, which AdicionarComando skips, so a language that does
// not override one leaves no line for it.
QByteArray TVelETQClass::ComandoAbertura() { return {}; }
QByteArray TVelETQClass::ComandoBackFeed() { return {}; }
QByteArray TVelETQClass::ComandoSensorMidia() { return {}; }
QByteArray TVelETQClass::ComandoGuilhotina() { return {}; }
QByteArray TVelETQClass::ComandoTamanhoEtiqueta() { return {}; }
QByteArray TVelETQClass::ComandoSistemaMedida() { return {}; }
QByteArray TVelETQClass::ComandoTemperatura() { return {}; }
QByteArray TVelETQClass::ComandoPaginaDeCodigo() { return {}; }
QByteArray TVelETQClass::ComandoDensidadePontos() { return {}; }
QByteArray TVelETQClass::ComandoOrigemCoordenadas() { return {}; }
QByteArray TVelETQClass::ComandoVelocidade() { return {}; }

QString TVelETQClass::LetraCorrecaoQRCode(int ErrorLevel) {
  switch (ErrorLevel) {
  case 1: return QStringLiteral("M");
  case 2: return QStringLiteral("Q");
  case 3: return QStringLiteral("H");
  default: return QStringLiteral("L");
  }
}

QByteArray TVelETQClass::TratarComandoAntesDeEnviar(const QByteArray& aCmd) {
  // Latin-1 keeps every byte as one character and back.
  return NormalizeLineBreaks(QString::fromLatin1(aCmd), QStringLiteral("\n")).toLatin1();
}

QByteArray TVelETQClass::ComandoLimparMemoria() { return {}; }

// Validation runs even though the base text is empty, so an out-of-range copies value fails in
// every language that keeps this method.
QByteArray TVelETQClass::ComandoCopias(int NumCopias) {
  ValidarLimiteCopias(NumCopias);
  return {};
}

QByteArray TVelETQClass::ComandoImprimir() { return {}; }

QByteArray TVelETQClass::ComandoAvancarEtiqueta(int) { return {}; }

// Each call's result becomes one line, in this order; an override that returns empty drops out
// without leaving a blank line.
QByteArray TVelETQClass::ComandosIniciarEtiqueta() {
  QByteArray result;
  AdicionarComando(ComandoBackFeed(), result);
  AdicionarComando(ComandoAbertura(), result);
  AdicionarComando(ComandoSensorMidia(), result);
  AdicionarComando(ComandoGuilhotina(), result);
  AdicionarComando(ComandoTamanhoEtiqueta(), result);
  AdicionarComando(ComandoSistemaMedida(), result);
  // Memory clearing is added only when fLimparMemoria is set, which it is by default.
  if (fLimparMemoria)
    AdicionarComando(ComandoLimparMemoria(), result);
  AdicionarComando(ComandoTemperatura(), result);
  AdicionarComando(ComandoDensidadePontos(), result);
  AdicionarComando(ComandoOrigemCoordenadas(), result);
  AdicionarComando(ComandoVelocidade(), result);
  // The code-page command is requested only for a page other than pceNone, so this path never asks
  // ComandoPaginaDeCodigo for pceNone.
  if (fPaginaDeCodigo != TVelETQPaginaCodigo::pceNone)
    AdicionarComando(ComandoPaginaDeCodigo(), result);
  return result;
}

QByteArray TVelETQClass::ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq) {
  // With Avanco at its default of 0, the advance passed on may itself be 0.
  if (aAvancoEtq <= 0)
    aAvancoEtq = fAvanco;
  // Copies below 1 become 1 before ComandoCopias validates them, so only values above
  // fpLimiteCopias can fail here.
  if (NumCopias <= 0)
    NumCopias = 1;

  QByteArray result;
  AdicionarComando(ComandoCopias(NumCopias), result);
  AdicionarComando(ComandoImprimir(), result);
  AdicionarComando(ComandoAvancarEtiqueta(aAvancoEtq), result);
  return result;
}

// ErroNaoImplementado is [[noreturn]], so these methods need no return statement; each one always
// throws with its own name and ModeloStr.
QByteArray TVelETQClass::ComandoImprimirTexto(TVelETQOrientacao, const QString&, int, int, int, int,
                                              const QByteArray&, int, bool) {
  ErroNaoImplementado(QStringLiteral("ComandoImprimirTexto"));
}

QString TVelETQClass::ConverterTipoBarras(TVelTipoCodBarra TipoBarras) {
  return QString::number(static_cast<int>(TipoBarras));
}

QByteArray TVelETQClass::ComandoImprimirBarras(TVelETQOrientacao, const QString&, int, int, int, int,
                                               const QString&, int, TVelETQBarraExibeCodigo) {
  ErroNaoImplementado(QStringLiteral("ComandoImprimirBarras"));
}

QByteArray TVelETQClass::ComandoImprimirQRCode(int, int, const QString&, int, int, int) {
  ErroNaoImplementado(QStringLiteral("ComandoImprimirQRCode"));
}

QByteArray TVelETQClass::ComandoImprimirLinha(int, int, int, int) {
  ErroNaoImplementado(QStringLiteral("ComandoImprimirLinha"));
}

QByteArray TVelETQClass::ComandoImprimirCaixa(int, int, int, int, int, int, int) {
  ErroNaoImplementado(QStringLiteral("ComandoImprimirCaixa"));
}

QByteArray TVelETQClass::ComandoImprimirImagem(int, int, int, const QString&) {
  ErroNaoImplementado(QStringLiteral("ComandoImprimirImagem"));
}

QByteArray TVelETQClass::ComandoCarregarImagem(QIODevice&, QString&, bool, const QString&) {
  ErroNaoImplementado(QStringLiteral("ComandoCarregarImagem"));
}

QString TVelETQClass::ComandoApagarImagem(const QString&) {
  ErroNaoImplementado(QStringLiteral("ComandoApagarImagem"));
}

QByteArray TVelETQClass::ComandoGravaRFIDHexaDecimal(const QString&) {
  ErroNaoImplementado(QStringLiteral("ComandoGravaRFIDHexaDecimal"));
}

QByteArray TVelETQClass::ComandoGravaRFIDASCII(const QString&) {
  ErroNaoImplementado(QStringLiteral("ComandoGravaRFIDASCII"));
}

// Skipping empty commands and adding the separator only before a later command keeps the text free
// of blank lines and of a trailing CR LF.
void TVelETQClass::AdicionarComando(const QByteArray& aComando, QByteArray& aTexto) {
  if (aComando.isEmpty())
    return;
  if (!aTexto.isEmpty())
    aTexto += "\r\n";
  aTexto += aComando;
}

void TVelETQClass::ValidarLimiteCopias(int NumCopias) const {
  // With fpLimiteCopias at 999, 0 and 1000 throw and 1 to 999 pass.
  if (NumCopias <= 0 || NumCopias > fpLimiteCopias)
    throw Exception(QStringLiteral("NumCopias deve ser de 1 a ") + QString::number(fpLimiteCopias));
}

void TVelETQClass::ErroNaoImplementado(const QString& NomeMetodo) const {
  throw Exception(QStringLiteral("Metodo: ") + NomeMetodo + QStringLiteral(" não implementada em: ") +
                  fpModeloStr);
}

void TVelETQClass::VerificarImagemMonocromatica(QIODevice& aStream, const QString& aTipo) {
  // Types are compared exactly, so a lower-case "pcx" skips the check.
  if (aTipo == QLatin1String("PCX")) {
    if (!IsMonochromePCX(aStream))
      throw Exception(QStringLiteral("Imagem não é PCX Monocromática"));
  } else if (aTipo == QLatin1String("PNG")) {
    if (!IsMonochromePNG(aStream))
      throw Exception(QStringLiteral("Imagem não é PNG Monocromático"));
  } else if (aTipo == QLatin1String("BMP")) {
    if (!IsMonochromeBMP(aStream))
      throw Exception(QStringLiteral("Imagem não é BMP Monocromática"));
  }
}

QByteArray TVelETQClass::dadosSemControle(const QString& aTexto) {
  return dadosSemControle(AnsiBytes(aTexto));
}

QByteArray TVelETQClass::dadosSemControle(const QByteArray& aBytes) {
  QByteArray bytes = aBytes;
  // Each control byte is replaced by a blank, so the length is kept: "A\tB" becomes "A B". Bytes
  // 0x80 and above are left as they are.
  for (char& c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F)
      c = ' ';
  }
  return bytes;
}
