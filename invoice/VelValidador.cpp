#include "VelValidador.h"

#include "VelUtilStrings.h"

namespace {

const QString kMascaraCPF = QStringLiteral("***.***.***-**");
const QString kMascaraCNPJ = QStringLiteral("**.***.***/****-**");
const QString kMascaraCAEPF = QStringLiteral("***.***.***/***-**");
const QString kMascaraCheque = QStringLiteral("******-*");
const QString kMascaraPIS = QStringLiteral("**.*****.***.*");
const QString kMascaraCEP = QStringLiteral("*****-***");

// The value left-filled with "0" to the number of cells of the mask (a
// longer value keeps its first characters), then put in the mask.
QString mascaraFixa(const QString& Valor, const QString& Mascara) {
  return AplicarMascara(FillLeft(Valor, Mascara.count(u'*'), u'0'), Mascara);
}

// ---- Phone masks by the number of digits ----

const QString kFone8 = QStringLiteral("****-****");
const QString kFone9 = QStringLiteral("*****-****");
const QString kFone10 = QStringLiteral("(**)****-****");
const QString kFone10Gratuito = QStringLiteral("****-***-****");
const QString kFone11 = QStringLiteral("(**)*****-****");
const QString kFone12 = QStringLiteral("+**(**)****-****");
const QString kFone13 = QStringLiteral("+**(**)*****-****");

QString semZerosIniciais(const QString& Texto) {
  qsizetype i = 0;
  while (i < Texto.size() && Texto.at(i) == u'0')
    ++i;
  return Texto.mid(i);
}

// ---- State registration masks ----

// A row gives the mask of its states; a row with a condition on the
// unfiltered registration gives Mascara when it holds, else MascaraSenao.
struct TLinhaMascaraIE {
  const char* UFs;
  const char* Mascara;
  bool (*Condicao)(const QString& IE);
  const char* MascaraSenao;
};

bool menorQue10(const QString& IE) { return IE.size() < 10; }
bool menorQue14(const QString& IE) { return IE.size() < 14; }
bool igualA11(const QString& IE) { return IE.size() == 11; }
bool produtorRural(const QString& IE) { return IE.size() >= 2 && IE.at(0) == u'P'; }

const TLinhaMascaraIE tabelaMascaraIE[] = {
    {"AC",             "**.***.***/***-**",  nullptr,       nullptr},
    {"AL AP ES MA PI", "*********",          nullptr,       nullptr},
    {"AM GO MS SE",    "**.***.***-*",       nullptr,       nullptr},
    {"BA",             "*******-**",         nullptr,       nullptr},
    {"CE PB RR",       "********-*",         nullptr,       nullptr},
    {"DF",             "***********-**",     nullptr,       nullptr},
    {"MT",             "**********-*",       nullptr,       nullptr},
    {"MG",             "***.***.***/****",   nullptr,       nullptr},
    {"PA",             "**-******-*",        nullptr,       nullptr},
    {"PR",             "***.*****-**",       nullptr,       nullptr},
    {"PE",             "*******-**",         menorQue10,    "**.*.***.*******-*"},
    {"RJ",             "**.***.**-*",        nullptr,       nullptr},
    {"RN",             "**.***.***-*",       menorQue10,    "**.*.***.***-*"},
    {"RS",             "***/*******",        nullptr,       nullptr},
    {"RO",             "***.*****-*",        menorQue14,    "*************-*"},
    {"SC",             "***.***.***",        nullptr,       nullptr},
    {"SP",             "*-********.*/***",   produtorRural, "***.***.***.***"},
    {"TO",             "**.**.******-*",     igualA11,      "**.***.***-*"},
};

}  // namespace

QString AplicarMascara(const QString& Valor, const QString& Mascara) {
  const QString valor = Valor.trimmed();
  QString resultado(Mascara.size(), u' ');
  qsizetype proximo = valor.size() - 1;
  for (qsizetype i = Mascara.size() - 1; i >= 0; --i) {
    if (Mascara.at(i) == u'*')
      resultado[i] = proximo >= 0 ? valor.at(proximo--) : u'0';
    else
      resultado[i] = Mascara.at(i);
  }
  return resultado;
}

QString MascararFone(const QString& Telefone, const QString& DDDPadrao) {
  QString digitos = KeepDigits(Telefone);
  const bool comecaComZero = digitos.startsWith(u'0');
  digitos = StripLeadingZeros(digitos);
  if (digitos.isEmpty() || digitos == QLatin1String("0"))
    return QString();

  if (digitos.size() <= 9 && !DDDPadrao.trimmed().isEmpty())
    digitos = DDDPadrao.left(2) + digitos;
  // The country code stays; the zeros of a trunk prefix after it go.
  if (digitos.size() > 12)
    digitos = digitos.left(2) + semZerosIniciais(digitos.mid(2));

  const qsizetype tamanho = digitos.size();
  const QString* mascara = &kFone13;
  if (tamanho < 9)
    mascara = &kFone8;
  else if (tamanho == 9)
    mascara = &kFone9;
  else if (tamanho == 10)
    mascara = comecaComZero && digitos.mid(1, 2) == QLatin1String("00") ? &kFone10Gratuito
                                                                         : &kFone10;
  else if (tamanho == 11)
    mascara = &kFone11;
  else if (tamanho == 12)
    mascara = &kFone12;
  return AplicarMascara(digitos, *mascara);
}

QString MascararCPF(const QString& Texto) {
  return mascaraFixa(KeepDigits(Texto), kMascaraCPF);
}

QString MascararCNPJ(const QString& Texto) {
  return mascaraFixa(KeepDigits(Texto), kMascaraCNPJ);
}

QString MascararCNPJouCPF(const QString& Texto) {
  const QString digitos = KeepDigits(Texto);
  if (digitos.isEmpty())
    return QString();
  return digitos.size() == 14 ? MascararCNPJ(digitos) : MascararCPF(digitos);
}

QString MascararCAEPF(const QString& Texto) {
  return mascaraFixa(KeepDigits(Texto), kMascaraCAEPF);
}

QString MascararIE(const QString& IE, const QString& UF) {
  if (IE.trimmed().toUpper() == QLatin1String("ISENTO"))
    return IE;
  return AplicarMascara(KeepLettersAndDigits(IE), MascaraIE(IE, UF));
}

QString MascaraIE(const QString& IE, const QString& UF) {
  const QString uf = UpperCaseSameLength(UF);
  if (uf.size() == 2) {
    for (const TLinhaMascaraIE& linha : tabelaMascaraIE) {
      if (!QString::fromLatin1(linha.UFs).split(u' ').contains(uf))
        continue;
      if (linha.Condicao && !linha.Condicao(IE))
        return QString::fromLatin1(linha.MascaraSenao);
      return QString::fromLatin1(linha.Mascara);
    }
  }
  return QString(IE.size(), u'*');
}

QString MascararCEP(const QString& Texto) {
  QString digitos = KeepDigits(Texto);
  if (digitos.size() < 5)
    digitos = FillLeft(digitos, 5, u'0');
  if (digitos.size() == 5)
    digitos += QStringLiteral("000");
  return mascaraFixa(digitos, kMascaraCEP);
}

QString MascararCEPNumero(qint64 Valor) {
  return MascararCEP(QString::number(Valor));
}

QString MascararPlaca(const QString& Texto) {
  const QString placa = UpperCaseSameLength(Texto.trimmed());
  return placa.left(3) + u'-' + placa.mid(3, 4);
}

QString MascararCheque(const QString& Texto) {
  return mascaraFixa(Texto.trimmed(), kMascaraCheque);
}

QString MascararPIS(const QString& Texto) {
  return mascaraFixa(Texto.trimmed(), kMascaraPIS);
}

QString MascararSuframa(const QString& Texto) {
  return Texto;
}
