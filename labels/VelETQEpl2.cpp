/*
 * Writes EPL2: it supplies the base's start and end commands as EPL2 lines and builds text,
 * barcode, QR, line, box and image elements. Positions go through posicao and sizes through
 * emDots, both via ConverterParaUnidade from the writer's Unidade, which the constructor sets to
 * dots so they pass unchanged by default. Element data is stripped of control bytes and then
 * quoted by dadosEntreAspas. The lookup tables are indexed by enum ordinal and follow the enums'
 * declaration order. Storing an image checks for a monochrome PCX, then emits delete and store
 * lines around the raw file bytes.
 */
#include "VelETQEpl2.h"

#include "VelBase.h"
#include "VelImage.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"

#include <QIODevice>

#include <algorithm>
#include <array>

namespace {

// Rotation digit of each orientation, in declaration order.
constexpr std::array<const char*, 4> DigitoRotacao = {
    "0", // orNormal
    "3", // or270
    "2", // or180
    "1", // or90
};

// Parameters of the code-page command, in declaration order.
constexpr std::array<const char*, 7> ParametrosPaginaDeCodigo = {
    "",        // pceNone
    "8,0,001", // pce437
    "8,1,001", // pce850
    "8,2,001", // pce852
    "8,3,001", // pce860
    "8,B,001", // pce1250
    "8,A,001", // pce1252
};

// EPL2 barcode codes, in declaration order; empty where EPL2 has none.
constexpr std::array<const char*, 11> CodigoBarras = {
    "E30", // barEAN13
    "E80", // barEAN8
    "",    // barSTANDARD
    "2",   // barINTERLEAVED
    "1",   // barCODE128
    "3",   // barCODE39
    "9",   // barCODE93
    "UA0", // barUPCA
    "K",   // barCODABAR
    "L",   // barMSI
    "",    // barCODE11
};

// Barcode codes whose narrow bar must lie in 2..4 ("2G" in 3..4). A code is
// looked up as a part of this text, so "2" and "3" match as well.
const QString TiposBarraFinaRestrita =
    QStringLiteral("E80;E82;E85;E30;E32;E35;UA0;UA2;UA5;UE0;UE2;UE5;2G");

// Reads the entry at the enumerator's ordinal; barCODE128 gives "1".
template <size_t N, typename TEnum>
QByteArray fromTable(const std::array<const char*, N>& Table, TEnum Value) {
  return QByteArray(Table[static_cast<size_t>(Value)]);
}

QByteArray numero(int Value) { return QByteArray::number(Value); }

// The printer's name of an image: ASCII letters and digits only, the first
// 8, upper case.
QByteArray nomeImagem(const QString& aNomeImagem) {
  // The cut to 8 characters comes before upper-casing; "Logo_01" keeps "Logo01" and becomes
  // "LOGO01".
  return KeepLettersAndDigits(aNomeImagem).left(8).toUpper().toLatin1();
}

// Element data between double quotes, every backslash and double quote
// escaped with a backslash; the bytes come without control bytes.
QByteArray dadosEntreAspas(const QByteArray& Bytes) {
  QByteArray result;
  result.reserve(Bytes.size() + 2);
  result += '"';
  for (const char c : Bytes) {
    if (c == '\\' || c == '"')
      result += '\\';
    result += c;
  }
  result += '"';
  return result;
}

} // namespace

// With dots as the unit, emDots returns its value unchanged until SetUnidade changes it; EPL2
// copies may go up to 65535.
TVelETQEpl2::TVelETQEpl2(TVelETQ* AOwner) : TVelETQClass(AOwner) {
  fUnidade = TVelETQUnidade::etqDots;
  fpModeloStr = QStringLiteral("EPL2");
  fpLimiteCopias = 65535;
}

// ---- Start and end blocks ----

QByteArray TVelETQEpl2::ComandoAbertura() { return "R0,0"; }

// bfNone gives an empty command, so no back-feed line is sent.
QByteArray TVelETQEpl2::ComandoBackFeed() {
  switch (fBackFeed) {
  case TVelETQBackFeed::bfOn: return "JF";
  case TVelETQBackFeed::bfOff: return "JB";
  case TVelETQBackFeed::bfNone: break;
  }
  return {};
}

// The O line is always sent; "OC" adds the cutter option when fGuilhotina is set.
QByteArray TVelETQEpl2::ComandoGuilhotina() { return fGuilhotina ? "OC" : "O"; }

QByteArray TVelETQEpl2::ComandoTemperatura() {
  // The default temperature of 10 gives "D10"; values outside 0 to 15 throw while the start block
  // is built.
  if (fTemperatura < 0 || fTemperatura > 15)
    throw Exception(QStringLiteral("Temperatura deve ser de 0 a 15"));
  return "D" + numero(fTemperatura);
}

QByteArray TVelETQEpl2::ComandoPaginaDeCodigo() {
  // pce850 gives "I8,1,001"; the empty entry for pceNone gives an empty command.
  const QByteArray parametros = fromTable(ParametrosPaginaDeCodigo, fPaginaDeCodigo);
  return parametros.isEmpty() ? QByteArray() : "I" + parametros;
}

QByteArray TVelETQEpl2::ComandoOrigemCoordenadas() {
  // Any origin but ogTop, ogNone included, yields "ZB".
  return fOrigem == TVelETQOrigem::ogTop ? "ZT" : "ZB";
}

QByteArray TVelETQEpl2::ComandoVelocidade() {
  // The default of -1 leaves the speed unset and sends nothing; 3 gives "S3".
  if (fVelocidade < 0)
    return {};
  if (fVelocidade > 6)
    throw Exception(QStringLiteral("Velocidade deve ser de 0 a 6"));
  return "S" + numero(fVelocidade);
}

QByteArray TVelETQEpl2::ComandoLimparMemoria() { return "N"; }

QByteArray TVelETQEpl2::ComandoCopias(int NumCopias) {
  ValidarLimiteCopias(NumCopias);
  // After validation, 5 copies give "P5".
  return "P" + numero(NumCopias);
}

// ---- Elements ----

QByteArray TVelETQEpl2::ComandoImprimirTexto(TVelETQOrientacao aOrientacao, const QString& aFonte,
                                             int aMultHorizontal, int aMultVertical, int aVertical,
                                             int aHorizontal, const QByteArray& aTexto, int,
                                             bool aImprimirReverso) {
  // Only the first character of aFonte counts; an empty font means "3".
  QChar fonte = aFonte.isEmpty() ? u'3' : aFonte.front();
  if (fonte < u'0' || fonte > u'5')
    throw Exception(QStringLiteral("Fonte deve ser de \"0\" a \"5\""));
  // Both multipliers are checked against 1 to 24 before any output is built.
  for (const int multiplicador : {aMultHorizontal, aMultVertical})
    if (multiplicador < 1 || multiplicador > 24)
      throw Exception(QStringLiteral("Multiplicador deve ser de 1 a 24"));

  QByteArray dados = dadosSemControle(aTexto);
  // Font "0" is sent as "3", and font "5" has its data upper-cased in ASCII.
  if (fonte == u'0')
    fonte = u'3';
  else if (fonte == u'5')
    dados = AsciiUpperCase(dados);

  // Example in dots: or90, font "2", multipliers 1 and 1, vertical 50, horizontal 100 and text ABC
  // give A100,50,1,2,1,1,N,"ABC".
  return "A" + posicao(aVertical, aHorizontal) + "," + fromTable(DigitoRotacao, aOrientacao) + "," +
         QByteArray(1, fonte.toLatin1()) + "," + numero(aMultHorizontal) + "," +
         numero(aMultVertical) + "," + (aImprimirReverso ? "R" : "N") + "," +
         dadosEntreAspas(dados);
}

QString TVelETQEpl2::ConverterTipoBarras(TVelTipoCodBarra TipoBarras) {
  return QString::fromLatin1(fromTable(CodigoBarras, TipoBarras));
}

QByteArray TVelETQEpl2::ComandoImprimirBarras(TVelETQOrientacao aOrientacao,
                                              const QString& aTipoBarras, int aBarraLarga,
                                              int aBarraFina, int aVertical, int aHorizontal,
                                              const QString& aTexto, int aAlturaBarras,
                                              TVelETQBarraExibeCodigo aExibeCodigo) {
  // Every kind's narrow-bar limits lie within 1..10, so no narrow bar that
  // passes them is outside the printer's general range.
  int finaMinima = 1;
  int finaMaxima = 10;
  // "E30" narrows the narrow bar to 2..4 and "2G" to 3..4, while "1" (CODE128) keeps 1..10.
  if (!aTipoBarras.isEmpty() && TiposBarraFinaRestrita.contains(aTipoBarras)) {
    finaMinima = aTipoBarras == QLatin1String("2G") ? 3 : 2;
    finaMaxima = 4;
  }
  if (aBarraFina < finaMinima || aBarraFina > finaMaxima)
    throw Exception(QStringLiteral("Barra Fina para o Cod.Barras %1 deve ser de %2 a %3")
                        .arg(aTipoBarras)
                        .arg(finaMinima)
                        .arg(finaMaxima));
  // Both bar widths go out as given, unlike the height, which is converted to dots.
  if (aBarraLarga < 2 || aBarraLarga > 30)
    throw Exception(QStringLiteral("Barra Larga deve ser de 2 a 30"));
  if (aBarraLarga < aBarraFina)
    throw Exception(QStringLiteral("Barra Fina deve ser inferior ou Igual a Barra Larga"));

  // Only becSIM prints the readable line ("B"); becPadrao and becNAO both give "N".
  return "B" + posicao(aVertical, aHorizontal) + "," + fromTable(DigitoRotacao, aOrientacao) + "," +
         AnsiBytes(aTipoBarras) + "," + numero(aBarraFina) + "," +
         numero(aBarraLarga) + "," + numero(emDots(aAlturaBarras)) + "," +
         (aExibeCodigo == TVelETQBarraExibeCodigo::becSIM ? "B" : "N") + "," +
         dadosEntreAspas(dadosSemControle(aTexto));
}

QByteArray TVelETQEpl2::ComandoImprimirQRCode(int aVertical, int aHorizontal, const QString& aTexto,
                                              int aLarguraModulo, int aErrorLevel, int aTipo) {
  // The module width and aTipo go out unconverted; error level 2 gives "eQ".
  return "b" + posicao(aVertical, aHorizontal) + ",Q,m" + numero(aTipo) + ",s" +
         numero(aLarguraModulo) + ",e" + LetraCorrecaoQRCode(aErrorLevel).toLatin1() + ",iA," +
         dadosEntreAspas(dadosSemControle(aTexto));
}

QByteArray TVelETQEpl2::ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura,
                                             int aAltura) {
  // Width and height are converted to dots, like the position.
  return "LO" + posicao(aVertical, aHorizontal) + "," + numero(emDots(aLargura)) + "," +
         numero(emDots(aAltura));
}

QByteArray TVelETQEpl2::ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura,
                                             int aAltura, int aEspVertical, int aEspHorizontal,
                                             int) {
  // The thicker of the two edges sets the single thickness, at least 1 dot, so 0 still draws a
  // 1-dot frame.
  const int espessura = std::max(emDots(std::max(aEspVertical, aEspHorizontal)), 1);
  // The end corner is the start plus the size, converted as one sum: vertical 10 and height 100 in
  // dots end at y 110.
  return "X" + posicao(aVertical, aHorizontal) + "," + numero(espessura) + "," +
         posicao(aVertical + aAltura, aHorizontal + aLargura);
}

QByteArray TVelETQEpl2::ComandoImprimirImagem(int, int aVertical, int aHorizontal,
                                              const QString& aNomeImagem) {
  // The name is reduced by nomeImagem just as when it was stored, so "Logo_01" refers to LOGO01.
  return "GG" + posicao(aVertical, aHorizontal) + ",\"" + nomeImagem(aNomeImagem) + "\"";
}

// ---- Stored images ----

QByteArray TVelETQEpl2::ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool,
                                              const QString& aTipo) {
  const QString tipo = imageTypeOfLastThree(aTipo, QStringLiteral("PCX"));
  // The type must come out as "PCX" and the stream must hold a monochrome PCX; anything else
  // throws before the file is read.
  if (tipo != QLatin1String("PCX") || !IsMonochromePCX(aStream))
    throw Exception(QStringLiteral("Imagem não é PCX Monocromática"));

  // Rewinds so that the whole file is read from any position the stream was left at.
  if (!aStream.seek(0))
    throw Exception(QStringLiteral("Stream read error"));
  const QByteArray arquivo = aStream.readAll();

  const QByteArray nome = nomeImagem(aNomeImagem);
  // The caller gets back the reduced name by which the printer will know the image.
  aNomeImagem = QString::fromLatin1(nome);
  const QByteArray apagar = "GK\"" + nome + "\"\n";
  // The delete line appears twice, then GM with the name and the byte count, LF and the raw file:
  // a 1200-byte file stored as LOGO gives GM"LOGO"1200 followed by the data.
  return apagar + apagar + "GM\"" + nome + "\"" + numero(static_cast<int>(arquivo.size())) + "\n" +
         arquivo;
}

QString TVelETQEpl2::ComandoApagarImagem(const QString& NomeImagem) {
  // "*" deletes all stored images with a single GK line; any other name is reduced and its delete
  // line doubled, as in ComandoCarregarImagem.
  if (NomeImagem == QLatin1String("*"))
    return QStringLiteral("GK\"*\"\n");
  const QString apagar = QStringLiteral("GK\"") + QString::fromLatin1(nomeImagem(NomeImagem)) +
                         QStringLiteral("\"\n");
  return apagar + apagar;
}

// ---- Units ----

int TVelETQEpl2::emDots(int aValue) { return ConverterParaUnidade(TVelETQUnidade::etqDots, aValue); }

// EPL2 takes x before y, so posicao(50, 100) gives "100,50" in dots.
QByteArray TVelETQEpl2::posicao(int aVertical, int aHorizontal) {
  return numero(emDots(aHorizontal)) + "," + numero(emDots(aVertical));
}
