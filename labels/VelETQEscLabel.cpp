/*
 * Builds ESC label printer commands on top of the ZPL II writer. It replaces the media sensor,
 * label size, resolution, speed and colour commands with "^S(" and "^F(" forms, and gives code
 * page 1250 its own number. It sends no temperature and no RFID commands. PNG images are stored as
 * raw files; every other image type is handed back to ZPL II. Each command reads the inherited
 * settings (fDeteccaoEtiqueta, fDimensoes, fDPI, fVelocidade, fCorFrente, fCorFundo) at the moment
 * it is called.
 */
#include "VelETQEscLabel.h"

#include "VelBase.h"
#include "VelImage.h"
#include "VelUtilCompatibilidade.h"

#include <QIODevice>

#include <array>

namespace {

// Media-sensor letter of each detection mode, in declaration order.
constexpr std::array<const char*, 3> LetraSensorMidia = {
    "N", // mdeNone
    "W", // mdeGap
    "M", // mdeBlackMark
};

// Resolution of each DPI setting as the printer names it, in declaration
// order.
constexpr std::array<const char*, 3> Resolucao = {
    "200", // dpi203
    "300", // dpi300
    "600", // dpi600
};

// Looks up an enum's text by its ordinal, so the table must list every enumerator in declaration
// order; the index is not range-checked.
template <size_t N, typename TEnum>
QByteArray fromTable(const std::array<const char*, N>& Table, TEnum Value) {
  return QByteArray(Table[static_cast<size_t>(Value)]);
}

QByteArray numero(qint64 Value) { return QByteArray::number(Value); }

// Each channel is plain decimal with no padding, e.g. red 255,0,0 at opacity 100 gives
// "255,0,0,100,D".
QByteArray cor(const TVelETQCor& aCor) {
  return numero(aCor.R()) + "," + numero(aCor.G()) + "," + numero(aCor.B()) + "," +
         numero(aCor.Opacidade()) + ",D";
}

} // namespace

TVelETQEscLabel::TVelETQEscLabel(TVelETQ* AOwner) : TVelETQZplII(AOwner) {
  fpModeloStr = QStringLiteral("EscLabel");
  fpLimiteCopias = 99999999;
}

QByteArray TVelETQEscLabel::ComandoSensorMidia() {
  return "^S(CLM,D," + fromTable(LetraSensorMidia, fDeteccaoEtiqueta);
}

// Each dimension is converted to dots by emDots and appended through AdicionarComando; a zero or
// negative value skips its line, so an unset gap or left space sends nothing.
QByteArray TVelETQEscLabel::ComandoTamanhoEtiqueta() {
  const struct {
    const char* comando;
    int valor;
  } dimensoes[] = {
      {"^S(CLS,P,", fDimensoes.Largura()},
      {"^S(CLS,L,", fDimensoes.Altura()},
      {"^S(CLS,C,", fDimensoes.EspacoEntreEtiquetas()},
      {"^S(CLS,G,", fDimensoes.EspacoEsquerda()},
  };
  QByteArray result;
  for (const auto& dimensao : dimensoes)
    if (dimensao.valor > 0)
      AdicionarComando(dimensao.comando + numero(emDots(dimensao.valor)), result);
  return result;
}

QByteArray TVelETQEscLabel::ComandoTemperatura() { return {}; }

// The one resolution value goes into all three commands, e.g. dpi300 gives "^S(CLR,R,300",
// "^S(CLR,P,300" and "^S(CLR,Z,300".
QByteArray TVelETQEscLabel::ComandoDensidadePontos() {
  const QByteArray resolucao = fromTable(Resolucao, fDPI);
  QByteArray result;
  for (const char* comando : {"^S(CLR,R,", "^S(CLR,P,", "^S(CLR,Z,"})
    AdicionarComando(comando + resolucao, result);
  return result;
}

// Values 1 to 14 pass through unchanged, e.g. 8 gives "^S(CMP,S,8"; unlike ZPL II, no minimum of 2
// is forced.
QByteArray TVelETQEscLabel::ComandoVelocidade() {
  if (fVelocidade > 14)
    throw Exception(QStringLiteral("Velocidade deve ser de 1 a 14"));
  if (fVelocidade <= 0)
    return {};
  return "^S(CMP,S," + numero(fVelocidade);
}

QString TVelETQEscLabel::NumeroPaginaDeCodigo(TVelETQPaginaCodigo aPaginaDeCodigo) {
  if (aPaginaDeCodigo == TVelETQPaginaCodigo::pce1250)
    return QStringLiteral("31");
  return TVelETQZplII::NumeroPaginaDeCodigo(aPaginaDeCodigo);
}

QByteArray TVelETQEscLabel::ComandoCor() { return "^F(C" + cor(fCorFrente) + "," + cor(fCorFundo); }

QByteArray TVelETQEscLabel::ComandoCarregarImagem(QIODevice& aStream, QString& aNomeImagem,
                                                  bool aFlipped, const QString& aTipo) {
  QString tipo;
  // nomeImagem takes the type from the name's extension when there is one, otherwise from aTipo,
  // so "logo.png" comes here even with an empty aTipo.
  const QString nome = nomeImagem(aNomeImagem, aTipo, tipo);
  if (tipo != QLatin1String("PNG"))
    return TVelETQZplII::ComandoCarregarImagem(aStream, aNomeImagem, aFlipped, aTipo);

  aNomeImagem = nome;
  if (!aStream.seek(0))
    throw Exception(QStringLiteral("Stream read error"));
  if (!IsMonochromePNG(aStream, false))
    throw Exception(QStringLiteral("Imagem não é PNG"));
  const QByteArray dados = aStream.readAll();
  const QByteArray nomeBytes = AnsiBytes(nome);
  // "^IDR:" deletes any image of that name on R: before "~DYR:" stores the file with format B and
  // extension P; the size field is the raw byte count and the bytes follow unencoded, not in ZPL
  // II's base64 form.
  return "^IDR:" + nomeBytes + "^FS~DYR:" + nomeBytes + ",B,P," + numero(dados.size()) + ",0," +
         dados;
}

QByteArray TVelETQEscLabel::ComandoGravaRFIDHexaDecimal(const QString&) { return {}; }

QByteArray TVelETQEscLabel::ComandoGravaRFIDASCII(const QString&) { return {}; }
