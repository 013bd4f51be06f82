/*
 * Builds PPLA printer commands. Each setting becomes a short line, many prefixed with STX, and
 * each label element becomes one fixed-width record: rotation, type, multipliers, height or
 * sub-font, position, then data. Positions and bar heights go through unidadeImpressora and
 * posicao, which convert Unidade to tenths of a millimetre or hundredths of an inch and check the
 * 4-digit range; other sizes are sent as given. The writer keeps one piece of state across calls,
 * fImprimirReverso, so the reverse-print switch is written only when that state changes. Images
 * are loaded from BMP (converted by BMP2HEX), PCX, IMG or HEX streams and referred to by one
 * cleaned name.
 */
#include "VelETQPpla.h"

#include "VelBase.h"
#include "VelImage.h"
#include "VelUtilBase.h"
#include "VelUtilStrings.h"

#include <QIODevice>
#include <QStringList>

namespace {

const QByteArray STX("\x02");
const QByteArray CR("\r");

// Barcode letters by TVelTipoCodBarra ordinal; empty where PPLA has none.
const char* const LetrasCodBarras[] = {
    "F", // barEAN13
    "G", // barEAN8
    "",  // barSTANDARD
    "D", // barINTERLEAVED
    "E", // barCODE128
    "A", // barCODE39
    "O", // barCODE93
    "B", // barUPCA
    "I", // barCODABAR
    "K", // barMSI
    "",  // barCODE11
};

// Shared range check: raises Mensagem when Valor lies outside Minimo..Maximo, both ends included.
void validarFaixa(qint64 Valor, qint64 Minimo, qint64 Maximo, const QString& Mensagem) {
  if (Valor < Minimo || Valor > Maximo)
    throw Exception(Mensagem);
}

QByteArray zeroFill(qint64 Valor, int Largura) { return ZeroFillInt(Valor, Largura).toLatin1(); }

// "1" to "4": the orientation's ordinal plus 1.
QByteArray digitoRotacao(TVelETQOrientacao aOrientacao) {
  // orNormal, the first enumerator, gives "1"; the enum's declaration order decides the other
  // digits.
  return QByteArray::number(static_cast<int>(aOrientacao) + 1);
}

// Multipliers, bar widths and module widths as one character: 0 to 9 the
// digit, 10 to 23 "A" to "N". A negative value is taken as 0.
QByteArray caracterMultiplicador(int Valor) {
  if (Valor >= 24)
    throw Exception(QStringLiteral("Informe um valor entre 0 e 24"));
  if (Valor < 0)
    Valor = 0;
  // Above 9 the character is Valor + 55, so 10 gives 'A' (65) and 23 gives 'N'; 24 and more were
  // refused above.
  return QByteArray(1, static_cast<char>(Valor < 10 ? '0' + Valor : Valor + 55));
}

// The printer's name of an image: ASCII letters and digits, 16 at most,
// upper case.
QString nomeImagem(const QString& aNomeImagem) {
  // Loading, printing and deleting all pass names through here, so all three refer to the same
  // stored name.
  return KeepLettersAndDigits(aNomeImagem).left(16).toUpper();
}

// ASCII-only lower-casing: any byte outside A..Z, including the 0 used for a non-ASCII type, is
// returned unchanged.
char minusculaAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

TVelETQPpla::TVelETQPpla(TVelETQ* AOwner) : TVelETQClass(AOwner) {
  fUnidade = TVelETQUnidade::etqMilimetros;
  fpModeloStr = QStringLiteral("PPLA");
  fpLimiteCopias = 9999;
}

QByteArray TVelETQPpla::ComandoAbertura() { return STX + "L"; }

QByteArray TVelETQPpla::ComandoGuilhotina() { return STX + (fGuilhotina ? "V1" : "V0"); }

QByteArray TVelETQPpla::ComandoSistemaMedida() {
  // Inch mode only for etqPolegadas; every other unit is metric, which matches the scaling in
  // unidadeImpressora.
  return STX + (fUnidade == TVelETQUnidade::etqPolegadas ? "n" : "m");
}

// Zero sends no heat setting; 1 to 20 become two digits, e.g. 5 gives "H05".
QByteArray TVelETQPpla::ComandoTemperatura() {
  validarFaixa(fTemperatura, 0, 20, QStringLiteral("Temperatura deve ser de 0 a 20"));
  if (fTemperatura == 0)
    return {};
  return "H" + zeroFill(fTemperatura, 2);
}

// Code page 437 selects "KI<0"; every other code page shares "KI<2".
QByteArray TVelETQPpla::ComandoPaginaDeCodigo() {
  switch (fPaginaDeCodigo) {
  case TVelETQPaginaCodigo::pceNone: return {};
  case TVelETQPaginaCodigo::pce437: return STX + "KI<0";
  default: return STX + "KI<2";
  }
}

QByteArray TVelETQPpla::ComandoDensidadePontos() { return "D11"; }

// Speeds 1 to 4 become the letters A to D, e.g. 3 gives "PC"; 0 or less sends nothing.
QByteArray TVelETQPpla::ComandoVelocidade() {
  if (fVelocidade > 4)
    throw Exception(QStringLiteral("Velocidade deve ser de 1 a 4 "));
  if (fVelocidade <= 0)
    return {};
  return QByteArray("P") + static_cast<char>('A' + fVelocidade - 1);
}

// The whole job passes through here, where its line breaks are normalised to CR, including the CR
// LF written after the A5/A1 switch.
QByteArray TVelETQPpla::TratarComandoAntesDeEnviar(const QByteArray& aCmd) {
  // Latin-1 keeps every byte as one character and back.
  return NormalizeLineBreaks(QString::fromLatin1(aCmd), QStringLiteral("\r")).toLatin1();
}

QByteArray TVelETQPpla::ComandoLimparMemoria() { return STX + "Q"; }

QByteArray TVelETQPpla::ComandoCopias(int NumCopias) {
  ValidarLimiteCopias(NumCopias);
  // Four digits, e.g. 12 copies give "Q0012"; the copies limit of 9999 set in the constructor
  // matches this width.
  return "Q" + zeroFill(NumCopias, 4);
}

QByteArray TVelETQPpla::ComandoImprimir() { return "E"; }

QByteArray TVelETQPpla::ComandoAvancarEtiqueta(int aAvancoEtq) {
  if (aAvancoEtq <= 0)
    return {};
  // Three digits after STX "f", e.g. 220 gives "f220".
  return STX + "f" + zeroFill(aAvancoEtq, 3);
}

QByteArray TVelETQPpla::ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq) {
  // 779 is 999 minus the 220 added below, so the shifted advance stays within 220..999, the
  // three-digit field of ComandoAvancarEtiqueta.
  validarFaixa(aAvancoEtq, 0, 779, QStringLiteral("Avanço de Etiquetas deve ser de 0 a 779"));
  return TVelETQClass::ComandosFinalizarEtiqueta(NumCopias, aAvancoEtq + 220);
}

QByteArray TVelETQPpla::ComandoImprimirTexto(TVelETQOrientacao aOrientacao, const QString& aFonte,
                                             int aMultHorizontal, int aMultVertical, int aVertical,
                                             int aHorizontal, const QByteArray& aTexto, int aSubFonte,
                                             bool aImprimirReverso) {
  if (aTexto.size() > 255)
    throw Exception(QStringLiteral("Tamanho máximo para o texto 255 caracteres"));

  // An empty font counts as "0", and only the first character is used.
  const QChar fonte = aFonte.isEmpty() ? QChar(u'0') : aFonte.at(0);
  if (fonte < u'0' || fonte > u'9')
    throw Exception(QStringLiteral("Fonte deve ser de 0 a 9"));

  validarFaixa(aSubFonte, 0, 999, QStringLiteral("Subfonte deve ser de 0 a 999"));
  // Only font 9 sends the sub-font; every other font sends "000", though the sub-font is
  // range-checked either way.
  const QByteArray subFonte = fonte == u'9' ? zeroFill(aSubFonte, 3) : QByteArray("000");

  // Record layout, e.g. orNormal, font "2", multipliers 1 and 1, vertical 10 mm and horizontal 5
  // mm in millimetre units give "121100001000050" followed by the text.
  const QByteArray registro = digitoRotacao(aOrientacao) + static_cast<char>(fonte.unicode()) +
                              caracterMultiplicador(aMultHorizontal) +
                              caracterMultiplicador(aMultVertical) + subFonte +
                              posicao(aVertical, aHorizontal).toLatin1() +
                              dadosSemControle(aTexto.left(255));

  // The printer keeps reverse printing on until told otherwise, so the
  // switch is sent only where the state changes, and remembered only once
  // the element is sure to be sent.
  QByteArray prefixo;
  if (aImprimirReverso != fImprimirReverso) {
    fImprimirReverso = aImprimirReverso;
    prefixo = (aImprimirReverso ? "A5" : "A1") + QByteArray("\r\n");
  }
  return prefixo + registro;
}

QString TVelETQPpla::ConverterTipoBarras(TVelTipoCodBarra TipoBarras) {
  // Indexed by the enum's ordinal, so LetrasCodBarras must cover every TVelTipoCodBarra enumerator
  // in declaration order.
  return QString::fromLatin1(LetrasCodBarras[static_cast<size_t>(TipoBarras)]);
}

QByteArray TVelETQPpla::ComandoImprimirBarras(TVelETQOrientacao aOrientacao, const QString& aTipoBarras,
                                              int aBarraLarga, int aBarraFina, int aVertical,
                                              int aHorizontal, const QString& aTexto,
                                              int aAlturaBarras, TVelETQBarraExibeCodigo aExibeCodigo) {
  // Upper case prints the human-readable text under the bars, lower case
  // hides it.
  const QChar primeiro = aTipoBarras.isEmpty() ? QChar(u'a') : aTipoBarras.at(0);
  // A non-ASCII first character becomes 0, which the range check below refuses; e.g. "E" with
  // becNAO becomes "e".
  char tipo = primeiro.unicode() < 0x80 ? static_cast<char>(primeiro.unicode()) : '\0';
  tipo = aExibeCodigo == TVelETQBarraExibeCodigo::becNAO ? minusculaAscii(tipo) : AsciiUpperByte(tipo);
  if (!((tipo >= 'A' && tipo <= 'T') || (tipo >= 'a' && tipo <= 't')))
    throw Exception(QStringLiteral("Tipo Cod.Barras deve ser de \"A\" a \"T\""));

  // The bar height is converted like a position, e.g. 12 mm gives 120, and must fit three digits.
  const qint64 altura = unidadeImpressora(aAlturaBarras);
  validarFaixa(altura, 0, 999, QStringLiteral("Altura Barras deve ser de 0 a 999"));

  // Here the wide bar precedes the narrow one; each is a single caracterMultiplicador character,
  // so each must be below 24.
  return digitoRotacao(aOrientacao) + tipo + caracterMultiplicador(aBarraLarga) +
         caracterMultiplicador(aBarraFina) + zeroFill(altura, 3) +
         posicao(aVertical, aHorizontal).toLatin1() + dadosSemControle(aTexto.left(255));
}

QByteArray TVelETQPpla::ComandoImprimirQRCode(int aVertical, int aHorizontal, const QString& aTexto,
                                              int aLarguraModulo, int aErrorLevel, int aTipo) {
  // One module character fills both multiplier positions; aTipo and the error letter then precede
  // "A," and the data.
  const QByteArray modulo = caracterMultiplicador(aLarguraModulo);
  return "1W1D" + modulo + modulo + "000" + posicao(aVertical, aHorizontal).toLatin1() +
         QByteArray::number(aTipo) + "," + LetraCorrecaoQRCode(aErrorLevel).toLatin1() + "A," +
         dadosSemControle(aTexto);
}

QByteArray TVelETQPpla::ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura) {
  const QByteArray pos = posicao(aVertical, aHorizontal).toLatin1();
  validarFaixa(aLargura, 0, 999, QStringLiteral("Largura deve ser de 0 a 999"));
  validarFaixa(aAltura, 0, 999, QStringLiteral("Altura deve ser de 0 a 999"));
  // Lines are written unrotated with fixed "X11000" fields; width and height are not converted
  // from Unidade and take three digits each, e.g. 50 and 2 give "L050002".
  return digitoRotacao(TVelETQOrientacao::orNormal) + "X11000" + pos + "L" + zeroFill(aLargura, 3) +
         zeroFill(aAltura, 3);
}

QByteArray TVelETQPpla::ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                             int aEspVertical, int aEspHorizontal, int) {
  const QByteArray pos = posicao(aVertical, aHorizontal).toLatin1();
  validarFaixa(aLargura, 0, 999, QStringLiteral("Largura deve ser de 0 a 999"));
  validarFaixa(aAltura, 0, 999, QStringLiteral("Altura deve ser de 0 a 999"));
  validarFaixa(aEspHorizontal, 0, 999, QStringLiteral("Espessura Horizontal deve ser de 0 a 999"));
  validarFaixa(aEspVertical, 0, 999, QStringLiteral("Espessura Vertical deve ser de 0 a 999"));
  // No corner field exists here; the thicknesses follow the sizes, horizontal before vertical,
  // each three digits.
  return "1X11000" + pos + "B" + zeroFill(aLargura, 3) + zeroFill(aAltura, 3) +
         zeroFill(aEspHorizontal, 3) + zeroFill(aEspVertical, 3);
}

QByteArray TVelETQPpla::ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                              const QString& aNomeImagem) {
  // Anything below 2, negatives included, becomes 1, so only values above 99 raise; e.g. 3 gives
  // "1Y03000".
  if (aMultImagem < 2)
    aMultImagem = 1;
  validarFaixa(aMultImagem, 1, 99, QStringLiteral("Multiplicador Imagem deve ser de 0 a 99"));
  return "1Y" + zeroFill(aMultImagem, 2) + "000" + posicao(aVertical, aHorizontal).toLatin1() +
         nomeImagem(aNomeImagem).toLatin1();
}

QByteArray TVelETQPpla::ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool aFlipped,
                                              const QString& aTipo) {
  aStream.seek(0);
  const QString tipo = imageTypeOfLastThree(aTipo, QStringLiteral("BMP"));

  // formato holds the load command's format letter, and temDados marks BMP, whose converted hex
  // takes the place of the stream's bytes.
  char formato = '\0';
  QByteArray dados;
  bool temDados = false;
  if (tipo == QLatin1String("PCX")) {
    if (!IsMonochromePCX(aStream))
      throw Exception(QStringLiteral("Imagem não é PCX Monocromática"));
    formato = 'p';
  } else if (tipo == QLatin1String("BMP")) {
    if (!IsMonochromeBMP(aStream))
      throw Exception(QStringLiteral("Imagem não é BMP Monocromática"));
    dados = BMP2HEX(aStream, aFlipped).toLatin1();
    temDados = true;
    formato = 'F';
  } else if (tipo == QLatin1String("IMG")) {
    formato = 'i';
  } else if (tipo == QLatin1String("HEX")) {
    formato = 'F';
  } else {
    throw Exception(QStringLiteral("Formato de Imagem deve ser: BMP, PCX, IMG ou HEX, e Monocromática"));
  }

  // Flipping upper-cases the letter: p becomes P and i becomes I, while F stays F.
  if (aFlipped)
    formato = AsciiUpperByte(formato);

  // PCX, IMG and HEX are sent byte for byte from the start of the stream; IMG and HEX get no
  // content check.
  if (!temDados) {
    aStream.seek(0);
    dados = aStream.readAll();
  }

  // The cleaned name is returned through aNomeImagem, so later print and delete calls can use it
  // as it is.
  aNomeImagem = nomeImagem(aNomeImagem);
  return STX + "IA" + formato + aNomeImagem.toLatin1() + CR + dados;
}

QString TVelETQPpla::ComandoApagarImagem(const QString& NomeImagem) {
  // "*" clears every stored image with STX "qA"; any other name deletes one image with STX "xAG",
  // the cleaned name and CR.
  if (NomeImagem == QLatin1String("*"))
    return QStringLiteral("\x02qA");
  return QStringLiteral("\x02xAG") + nomeImagem(NomeImagem) + QStringLiteral("\r");
}

QString TVelETQPpla::BMP2HEX(QIODevice& aStream, bool Inverter) {
  int larguraBits = 0;
  int altura = 0;
  QByteArray raster;
  // The raster is inverted unless Inverter is set; larguraBits and altura come back with it.
  MonoBitmapToRaster(aStream, !Inverter, larguraBits, raster, altura);

  // Rows are padded to whole bytes, e.g. 100 pixels wide takes 13 bytes, so the prefix is "800D"
  // and each row holds 26 hex digits.
  const int bytesPorLinha = (larguraBits + 7) / 8;
  const QString hex = BytesToHex(raster);
  const QString prefixo =
      QStringLiteral("80") + QString::number(bytesPorLinha, 16).toUpper().rightJustified(2, u'0');

  // The printer takes the rows from the bottom of the picture up.
  QStringList linhas;
  for (int linha = altura - 1; linha >= 0; --linha)
    linhas += prefixo + hex.mid(linha * bytesPorLinha * 2, bytesPorLinha * 2) + QStringLiteral("\r");
  // "FFFF" followed by CR marks the end of the image data.
  return linhas.join(QString()) + QStringLiteral("FFFF\r");
}

// Millimetres times 10 and inches times 100 give PPLA's metric and inch units, e.g. 25 mm gives
// 250; dots are first converted to millimetres and then scaled the same way; tenths of a
// millimetre pass through.
qint64 TVelETQPpla::unidadeImpressora(int aValue) {
  switch (fUnidade) {
  case TVelETQUnidade::etqMilimetros: return qint64(aValue) * 10;
  case TVelETQUnidade::etqPolegadas: return qint64(aValue) * 100;
  case TVelETQUnidade::etqDots: return qint64(ConverterParaUnidade(TVelETQUnidade::etqMilimetros, aValue)) * 10;
  case TVelETQUnidade::etqDecimoDeMilimetros: return aValue;
  }
  return aValue;
}

// Each coordinate must fit 0..9999 after conversion, so in millimetres it is at most 999; e.g.
// vertical 3 mm and horizontal 12 mm give "00300120".
QString TVelETQPpla::posicao(int aVertical, int aHorizontal) {
  const qint64 vertical = unidadeImpressora(aVertical);
  validarFaixa(vertical, 0, 9999, QStringLiteral("Vertical deve ser de 0 a 9999"));
  const qint64 horizontal = unidadeImpressora(aHorizontal);
  validarFaixa(horizontal, 0, 9999, QStringLiteral("Horizontal deve ser de 0 a 9999"));
  return ZeroFillInt(vertical, 4) + ZeroFillInt(horizontal, 4);
}
