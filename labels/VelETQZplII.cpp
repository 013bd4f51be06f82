/*
 * Builds ZPL II commands for a label job: the start, setting and end commands, one field per
 * element, and image storage, image deletion and RFID writes. Each element field is a "^FO"
 * position, the element's own command and a data or "^FS" end. The element methods compose small
 * helpers: ComandoCoordenadas checks and converts the position, ComandoCor adds colour (empty here
 * and overridden by TVelETQEscLabel), and dadosDoCampo escapes data into "^FD...^FS". Positions,
 * bar heights and graphic sizes are converted to dots by emDots from the owner's Unidade. Image
 * commands take their drive from fLimparMemoria, so a load and a later print or delete made under
 * the same setting use the same drive.
 */
#include "VelETQZplII.h"

#include "VelBase.h"
#include "VelETQ.h"
#include "VelImage.h"
#include "VelUtilBase.h"
#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"

#include <QIODevice>

#include <algorithm>
#include <array>

namespace {

// Orientation letter of fonts, barcodes and QR codes, in declaration order.
constexpr std::array<char, 4> LetraOrientacao = {
    'N', // orNormal
    'B', // or270
    'I', // or180
    'R', // or90
};

// "^CI" numbers of the code pages, in declaration order.
constexpr std::array<const char*, 7> NumeroCI = {
    "",   // pceNone
    "0",  // pce437
    "13", // pce850
    "13", // pce852
    "13", // pce860
    "27", // pce1250
    "27", // pce1252
};

// ZPL II barcode letters, in declaration order.
constexpr std::array<const char*, 11> LetraBarras = {
    "E", // barEAN13
    "8", // barEAN8
    "J", // barSTANDARD
    "2", // barINTERLEAVED
    "C", // barCODE128
    "3", // barCODE39
    "A", // barCODE93
    "U", // barUPCA
    "K", // barCODABAR
    "M", // barMSI
    "1", // barCODE11
};

// Barcode kinds whose second parameter is the check digit: Code 39, Codabar,
// MSI and Code 11.
const std::array<QString, 4> TiposComDigitoVerificador = {
    QStringLiteral("3"), QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("1")};

// Image types a printer stores (after BMP became GRF).
const std::array<QString, 3> TiposImagem = {
    QStringLiteral("PCX"), QStringLiteral("GRF"), QStringLiteral("PNG")};

// Upper bound of a coordinate in the caller's unit, checked before conversion to dots.
const int LimiteCoordenada = 32000;
// Largest font multiplier ComandoFonte accepts.
const int LimiteMultiplicadorFonte = 32000;

// Looks up by the enum's ordinal, so each table must list its enumerators in declaration order.
template <size_t N, typename T, typename TEnum>
T fromTable(const std::array<T, N>& Table, TEnum Value) {
  return Table[static_cast<size_t>(Value)];
}

QByteArray numero(qint64 Value) { return QByteArray::number(Value); }

// ASCII digits and upper-case letters only, the characters accepted as ZPL II font names and
// barcode types.
bool letraOuDigitoMaiusculo(QChar C) {
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z');
}

} // namespace

TVelETQZplII::TVelETQZplII(TVelETQ* AOwner) : TVelETQClass(AOwner) {
  fpModeloStr = QStringLiteral("ZPLII");
  fpLimiteCopias = 999;
}

// ---- Start and end blocks ----

QByteArray TVelETQZplII::ComandoAbertura() { return "^XA"; }

// "~JSA" for bfOn, "~JSO" for bfOff; bfNone sends nothing.
QByteArray TVelETQZplII::ComandoBackFeed() {
  switch (fBackFeed) {
  case TVelETQBackFeed::bfOn: return "~JSA";
  case TVelETQBackFeed::bfOff: return "~JSO";
  case TVelETQBackFeed::bfNone: break;
  }
  return {};
}

QByteArray TVelETQZplII::ComandoGuilhotina() { return fGuilhotina ? "^MMC" : "^MMT"; }

QByteArray TVelETQZplII::ComandoSistemaMedida() { return {}; }

// At least two digits: 5 gives "~SD05", and unlike the speed, 0 is still sent as "~SD00".
QByteArray TVelETQZplII::ComandoTemperatura() {
  if (fTemperatura < 0 || fTemperatura > 30)
    throw Exception(QStringLiteral("Temperatura deve ser de 0 a 30"));
  return "~SD" + numero(fTemperatura).rightJustified(2, '0');
}

// NumeroPaginaDeCodigo is virtual, so a derived writer can renumber a code page and still get this
// command; pceNone gives an empty number and no command.
QByteArray TVelETQZplII::ComandoPaginaDeCodigo() {
  const QString numeroCI = NumeroPaginaDeCodigo(fPaginaDeCodigo);
  return numeroCI.isEmpty() ? QByteArray() : "^CI" + AnsiBytes(numeroCI);
}

QByteArray TVelETQZplII::ComandoDensidadePontos() { return {}; }

// ogBottom gives the inverted "^POI"; ogTop and ogNone both give "^PON".
QByteArray TVelETQZplII::ComandoOrigemCoordenadas() {
  return fOrigem == TVelETQOrigem::ogBottom ? "^POI" : "^PON";
}

// 1 is raised to 2, e.g. 1 gives "^PR2" and 8 gives "^PR8"; 0 or less sends nothing.
QByteArray TVelETQZplII::ComandoVelocidade() {
  if (fVelocidade > 12)
    throw Exception(QStringLiteral("Velocidade deve ser de 2 a 12 "));
  if (fVelocidade <= 0)
    return {};
  return "^PR" + numero(std::max(fVelocidade, 2));
}

// The job's line breaks are normalised to CR LF here.
QByteArray TVelETQZplII::TratarComandoAntesDeEnviar(const QByteArray& aCmd) {
  // Latin-1 keeps every byte as one character and back.
  return NormalizeLineBreaks(QString::fromLatin1(aCmd), QStringLiteral("\r\n")).toLatin1();
}

QByteArray TVelETQZplII::ComandoLimparMemoria() { return "^MCY"; }

QByteArray TVelETQZplII::ComandoCopias(int NumCopias) {
  ValidarLimiteCopias(NumCopias);
  return "^PQ" + numero(NumCopias);
}

QByteArray TVelETQZplII::ComandoImprimir() { return "^XZ"; }

QByteArray TVelETQZplII::ComandoAvancarEtiqueta(int aAvancoEtq) {
  // Only "^PH" is written; the amount of the advance itself never appears in the command.
  return aAvancoEtq > 0 ? "^PH" : QByteArray();
}

// ---- Elements ----

QByteArray TVelETQZplII::ComandoImprimirTexto(TVelETQOrientacao aOrientacao, const QString& aFonte,
                                              int aMultHorizontal, int aMultVertical, int aVertical,
                                              int aHorizontal, const QByteArray& aTexto, int,
                                              bool aImprimirReverso) {
  // The 255 limit counts encoded bytes. The sub-font argument has no ZPL II field. The order is
  // position, font, reverse, colour, then the data field.
  if (aTexto.size() > 255)
    throw Exception(QStringLiteral("Tamanho máximo para o texto 255 caracteres"));
  QByteArray result = ComandoCoordenadas(aVertical, aHorizontal);
  result += ComandoFonte(aFonte, aMultVertical, aMultHorizontal, aOrientacao);
  result += ComandoReverso(aImprimirReverso);
  result += ComandoCor();
  return result + dadosDoCampo(aTexto);
}

QString TVelETQZplII::ConverterTipoBarras(TVelTipoCodBarra TipoBarras) {
  return QString::fromLatin1(fromTable(LetraBarras, TipoBarras));
}

QByteArray TVelETQZplII::ComandoImprimirBarras(TVelETQOrientacao aOrientacao,
                                               const QString& aTipoBarras, int aBarraLarga,
                                               int aBarraFina, int aVertical, int aHorizontal,
                                               const QString& aTexto, int aAlturaBarras,
                                               TVelETQBarraExibeCodigo aExibeCodigo) {
  // Colour comes right after the position, before the bar width and type commands.
  QByteArray result = ComandoCoordenadas(aVertical, aHorizontal);
  result += ComandoCor();
  result += ComandoLarguraBarras(aBarraFina, aBarraLarga, aAlturaBarras);
  result += ComandoTipoBarras(aTipoBarras, aOrientacao, aAlturaBarras, aExibeCodigo);
  return result + dadosDoCampo(aTexto);
}

QByteArray TVelETQZplII::ComandoImprimirQRCode(int aVertical, int aHorizontal, const QString& aTexto,
                                               int aLarguraModulo, int aErrorLevel, int aTipo) {
  QByteArray result = ComandoCoordenadas(aVertical, aHorizontal);
  result += ComandoCor();
  // Model and module width are written as given, e.g. model 2 and width 4 give "^BQN,2,4,".
  result += "^BQN," + numero(aTipo) + "," + numero(aLarguraModulo) + ",";
  // The error letter and "A," are placed inside the data field, so dadosDoCampo escapes them
  // together with the text.
  return result + dadosDoCampo(LetraCorrecaoQRCode(aErrorLevel) + QStringLiteral("A,") + aTexto);
}

QByteArray TVelETQZplII::ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura,
                                              int aAltura) {
  // A line is a box whose thickness is the smaller of width and height, e.g. width 40 and height 2
  // give thickness 2, so the box is filled solid.
  QByteArray result = ComandoCoordenadas(aVertical, aHorizontal);
  result += ComandoCor();
  return result + ComandoGrafico(aAltura, aLargura, std::min(aLargura, aAltura), 0);
}

QByteArray TVelETQZplII::ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura,
                                              int aAltura, int aEspVertical, int aEspHorizontal,
                                              int aCanto) {
  // ^GB takes a single thickness, so the larger of the two is used; ComandoGrafico clamps the
  // corner rounding to 0..8.
  QByteArray result = ComandoCoordenadas(aVertical, aHorizontal);
  result += ComandoCor();
  result += ComandoGrafico(aAltura, aLargura, std::max(aEspVertical, aEspHorizontal), aCanto);
  return result + "^FS";
}

QByteArray TVelETQZplII::ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                               const QString& aNomeImagem) {
  // Values below 2, negatives included, are sent as 1, and the same factor is used for both axes,
  // e.g. 3 gives ",3,3^FS".
  if (aMultImagem > 10)
    throw Exception(QStringLiteral("Multiplicador Imagem deve ser de 1 a 10"));
  const QByteArray multiplicador = numero(aMultImagem < 2 ? 1 : aMultImagem);
  QString tipo;
  return ComandoCoordenadas(aVertical, aHorizontal) + "^XG" + drive() +
         AnsiBytes(nomeImagem(aNomeImagem, QString(), tipo)) + "," + multiplicador + "," +
         multiplicador + "^FS";
}

// ---- Stored images ----

QByteArray TVelETQZplII::ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem, bool,
                                               const QString& aTipo) {
  QString tipo;
  // aNomeImagem returns the stored name with its extension, e.g. "logo.bmp" gives "LOGO.GRF".
  aNomeImagem = nomeImagem(aNomeImagem, aTipo, tipo);
  if (std::find(TiposImagem.begin(), TiposImagem.end(), tipo) == TiposImagem.end())
    throw Exception(
        QStringLiteral("Formato de Imagem deve ser: PNG, BMP, GRF ou PCX e Monocromática"));
  if (!aStream.seek(0))
    throw Exception(QStringLiteral("Stream read error"));
  VerificarImagemMonocromatica(aStream, tipo);

  const QByteArray nome = AnsiBytes(aNomeImagem);
  QByteArray comando;
  // BMP, renamed GRF by nomeImagem, is converted to a "~DG" hex download with inversion on; PCX
  // and PNG are stored as a "~DY" file.
  if (tipo == QLatin1String("GRF")) {
    comando = ComandoBMP2GRF(aStream, aNomeImagem, true);
  } else {
    QByteArray dados = aStream.readAll();
    qint64 tamanho = dados.size();
    QByteArray formato = "B";
    QByteArray extensao = "X";
    // PNG goes as base64 framed by ":B64:" and ":" plus the base64 text's 4-digit CRC; the size
    // field is the file's own byte count plus 6.
    if (tipo == QLatin1String("PNG")) {
      const QByteArray base64 = dados.toBase64();
      dados = ":B64:" + base64 + ":" + AnsiBytes(CRC16Hexa(base64));
      tamanho += 6;
      formato = "P";
      extensao = "P";
    }
    comando = "~DY" + drive() + nome + "," + formato + "," + extensao + "," + numero(tamanho) +
              ",0," + dados;
  }
  // Each load first deletes any image of that name on the drive with "^ID", then stores the new
  // one.
  return "^ID" + drive() + nome + "^FS" + comando;
}

QString TVelETQZplII::ComandoApagarImagem(const QString& NomeImagem) {
  QString tipo;
  // "*" targets every image on the drive as "*.*"; any other name is cleaned by nomeImagem,
  // defaulting to the GRF type.
  const QString alvo = NomeImagem == QLatin1String("*") ? QStringLiteral("*.*")
                                                         : nomeImagem(NomeImagem, QString(), tipo);
  const QString comando = QStringLiteral("^ID") + QString::fromLatin1(drive()) + alvo +
                          QStringLiteral("^FS");
  // When the owner reports no label begun yet, the delete is wrapped in its own "^XA" ... "^XZ"
  // format.
  return fpOwner->EtqInicializada() ? comando
                                    : QStringLiteral("^XA") + comando + QStringLiteral("^XZ");
}

// H marks the value as hex and A (below) as ASCII; the value is written between "^FD" and "^FS" as
// AnsiBytes gives it, without dadosDoCampo.
QByteArray TVelETQZplII::ComandoGravaRFIDHexaDecimal(const QString& aValue) {
  return "^RFW,H^FD" + AnsiBytes(aValue) + "^FS";
}

QByteArray TVelETQZplII::ComandoGravaRFIDASCII(const QString& aValue) {
  return "^RFW,A^FD" + AnsiBytes(aValue) + "^FS";
}

// ---- Operations of ZPL II ----

QString TVelETQZplII::NumeroPaginaDeCodigo(TVelETQPaginaCodigo aPaginaDeCodigo) {
  // 850, 852 and 860 share 13; 1250 and 1252 share 27.
  return QString::fromLatin1(fromTable(NumeroCI, aPaginaDeCodigo));
}

// Only the narrow bar and the height are written; the ratio field is left empty, the wide bar is
// not used and the height is not converted here.
QByteArray TVelETQZplII::ComandoLarguraBarras(int aBarraFina, int, int aAlturaBarras) {
  return "^BY" + numero(aBarraFina) + ",," + numero(aAlturaBarras);
}

// Each coordinate is checked against 0..32000 in the caller's unit, then converted to dots;
// horizontal is written before vertical.
QByteArray TVelETQZplII::ComandoCoordenadas(int aVertical, int aHorizontal) {
  if (aVertical < 0 || aVertical > LimiteCoordenada)
    throw Exception(QStringLiteral("Vertical deve estar entre 0 e 32000"));
  if (aHorizontal < 0 || aHorizontal > LimiteCoordenada)
    throw Exception(QStringLiteral("Horizontal deve estar entre 0 e 32000"));
  return "^FO" + numero(emDots(aHorizontal)) + "," + numero(emDots(aVertical));
}

QByteArray TVelETQZplII::ComandoReverso(bool aImprimirReverso) {
  return aImprimirReverso ? "^FR" : QByteArray();
}

QByteArray TVelETQZplII::ComandoFonte(const QString& aFonte, int aMultVertical, int aMultHorizontal,
                                      TVelETQOrientacao aOrientacao) {
  // The messages name 10 as the lower limit, but small multipliers are sent
  // as 1 rather than refused.
  if (aMultVertical > LimiteMultiplicadorFonte)
    throw Exception(QStringLiteral("Multiplicador Vertical deve estar entre 10 e 32000"));
  if (aMultHorizontal > LimiteMultiplicadorFonte)
    throw Exception(QStringLiteral("Multiplicador Horizontal deve estar entre 10 e 32000"));
  // An empty font is font A; only the first character counts.
  const QChar fonte = aFonte.isEmpty() ? u'A' : aFonte.front();
  if (!letraOuDigitoMaiusculo(fonte))
    throw Exception(QStringLiteral("Fonte deve \"0\" a \"9\" e \"A\" a \"Z\""));

  // Vertical multiplier before horizontal, e.g. font "0", or90, vertical 30 and horizontal 20 give
  // "^A0R,30,20".
  return "^A" + QByteArray(1, fonte.toLatin1()) + fromTable(LetraOrientacao, aOrientacao) + "," +
         numero(aMultVertical < 2 ? 1 : aMultVertical) + "," +
         numero(aMultHorizontal < 2 ? 1 : aMultHorizontal);
}

// Empty, so plain ZPL II fields carry no colour command.
QByteArray TVelETQZplII::ComandoCor() { return {}; }

QByteArray TVelETQZplII::ComandoTipoBarras(const QString& aTipoBarras, TVelETQOrientacao aOrientacao,
                                           int aAlturaBarras, TVelETQBarraExibeCodigo aExibeCodigo) {
  // An empty type is tested as a blank, which fails the check and raises.
  if (!letraOuDigitoMaiusculo(aTipoBarras.isEmpty() ? u' ' : aTipoBarras.front()))
    throw Exception(QStringLiteral("Tipo Cod.Barras deve estar \"0\" a \"9\" ou \"A\" a \"Z\""));

  // Without the check-digit parameter these kinds would read the height as
  // the check digit and the human-readable flag as the height.
  const bool digitoVerificador =
      std::find(TiposComDigitoVerificador.begin(), TiposComDigitoVerificador.end(), aTipoBarras) !=
      TiposComDigitoVerificador.end();
  // e.g. type "3", orNormal and becSIM give "^B3N,N,<height in dots>,Y,N", while type "C" gives
  // "^BCN,<height in dots>,Y,N".
  return "^B" + AnsiBytes(aTipoBarras) + fromTable(LetraOrientacao, aOrientacao) +
         (digitoVerificador ? ",N," : ",") + numero(emDots(aAlturaBarras)) + "," +
         (aExibeCodigo == TVelETQBarraExibeCodigo::becSIM ? "Y" : "N") + ",N";
}

QByteArray TVelETQZplII::ComandoGrafico(int aAltura, int aLargura, int aEspessura,
                                        int aArredondamento) {
  // Width and height go through emDots, the thickness is at least 1 dot and the rounding is
  // clamped to 0..8, e.g. 12 is sent as 8.
  return "^GB" + numero(emDots(aLargura)) + "," + numero(emDots(aAltura)) + "," +
         numero(std::max(emDots(aEspessura), 1)) + ",B," +
         numero(std::clamp(aArredondamento, 0, 8)) + "^FS";
}

QString TVelETQZplII::CRC16Hexa(const QByteArray& aDados) {
  // Crc16 of the data, written as four upper-case hex digits with leading zeros.
  return QStringLiteral("%1").arg(Crc16(aDados, 0, 0x1021), 4, 16, QChar(u'0')).toUpper();
}

// "~DG" takes the raster's total byte count, then the bytes per row rounded up to whole bytes (100
// pixels give 13), then the raster in hex.
QByteArray TVelETQZplII::ComandoBMP2GRF(QIODevice& aStream, const QString& aNomeImagem,
                                        bool Inverter) {
  int larguraBits = 0;
  int altura = 0;
  QByteArray raster;
  MonoBitmapToRaster(aStream, Inverter, larguraBits, raster, altura);
  const int bytesPorLinha = (larguraBits + 7) / 8;
  return "~DG" + drive() + AnsiBytes(aNomeImagem) + "," + numero(raster.size()) + "," +
         numero(bytesPorLinha) + "," + BytesToHex(raster).toLatin1();
}

// ---- Helpers ----

QByteArray TVelETQZplII::drive() const { return fLimparMemoria ? "R:" : "E:"; }

// The type comes from up to three characters after the last point, upper-cased, else from aTipo,
// else GRF; BMP becomes GRF because it is converted on load. The base keeps letters and digits, 8
// at most, upper case, e.g. "My-Logo.bmp" gives "MYLOGO.GRF".
QString TVelETQZplII::nomeImagem(const QString& aNome, const QString& aTipo, QString& Tipo) {
  QString base = aNome;
  const qsizetype ponto = aNome.lastIndexOf(u'.');
  if (ponto >= 0) {
    Tipo = UpperCaseSameLength(aNome.mid(ponto + 1, 3));
    base = aNome.left(ponto);
  } else {
    // The component passes a file's extension with its point.
    Tipo = imageTypeWord(aTipo);
    if (Tipo.isEmpty())
      Tipo = QStringLiteral("GRF");
  }
  if (Tipo == QLatin1String("BMP"))
    Tipo = QStringLiteral("GRF");
  return KeepLettersAndDigits(base).left(8).toUpper() + u'.' + Tipo;
}

QByteArray TVelETQZplII::dadosDoCampo(const QString& aTexto) { return dadosDoCampo(AnsiBytes(aTexto)); }

// Backslash, caret and tilde become \x escapes so they cannot end the field, BytesToEscapedText
// handles the remaining bytes, and "\x" is then shortened to "\" for the ^FH form. "^FH\" is added
// only when the escaped bytes differ from the input.
QByteArray TVelETQZplII::dadosDoCampo(const QByteArray& aBytes) {
  QByteArray bytes = aBytes;
  bytes.replace('\\', "\\x5C");
  bytes.replace('^', "\\x5E");
  bytes.replace('~', "\\x7E");
  QByteArray escapado = BytesToEscapedText(bytes).toLatin1();
  escapado.replace("\\x", "\\");

  const QByteArray campo = "^FD" + escapado + "^FS";
  return escapado == aBytes ? campo : "^FH\\" + campo;
}

int TVelETQZplII::emDots(int aValue) { return ConverterParaUnidade(TVelETQUnidade::etqDots, aValue); }
