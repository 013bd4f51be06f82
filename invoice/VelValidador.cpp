#include "VelValidador.h"

#include "VelUtilStrings.h"

#include <QStringView>

#include <array>
#include <span>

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

// ---- Document checks ----

namespace {

const QString kCPFInvalido = QStringLiteral("CPF inválido");
const QString kCNPJInvalido = QStringLiteral("CNPJ inválido");
const QString kGTINInvalido = QStringLiteral("GTIN inválido");
const QString kPrefixoGTINInvalido = QStringLiteral("Prefixo do GTIN inválido");
const QString kIEInvalida = QStringLiteral("Inscrição Estadual inválida");

int digitoEm(QStringView Digitos, qsizetype Posicao) {
  return Digitos.at(Posicao).unicode() - u'0';
}

bool todosIguais(QStringView Digitos) {
  for (const QChar c : Digitos) {
    if (c != Digitos.front())
      return false;
  }
  return true;
}

// Σ digit × weight, the weights aligned with the digits from the first one;
// the text holds at least as many digits as there are weights.
int somaPonderada(QStringView Digitos, std::span<const int> Pesos) {
  int soma = 0;
  for (size_t i = 0; i < Pesos.size(); ++i)
    soma += digitoEm(Digitos, static_cast<qsizetype>(i)) * Pesos[i];
  return soma;
}

// 11 minus the remainder, 0 when that gives 10 or 11 (remainder 0 or 1).
int onzeMenosResto(int Soma) {
  const int digito = 11 - Soma % 11;
  return digito >= 10 ? 0 : digito;
}

// 11 minus the remainder, less 10 when that gives 10 or 11.
int onzeMenosRestoSemDezena(int Soma) {
  const int digito = 11 - Soma % 11;
  return digito > 9 ? digito - 10 : digito;
}

// 10 minus the remainder modulo 10, 0 when the remainder is 0.
int dezMenosResto(int Soma) {
  return (10 - Soma % 10) % 10;
}

// The remainder of ten times the sum, 0 when it is 10.
int restoDoDecuplo(int Soma) {
  const int resto = Soma * 10 % 11;
  return resto == 10 ? 0 : resto;
}

// CPF and CNPJ: each check digit over the digits before it.
bool digitosVerificadoresConferem(QStringView Digitos, int PesoFinal) {
  const qsizetype n = Digitos.size();
  return DigitoModulo11Pesos(Digitos.left(n - 2).toString(), 2, PesoFinal) ==
             digitoEm(Digitos, n - 2) &&
         DigitoModulo11Pesos(Digitos.left(n - 1).toString(), 2, PesoFinal) ==
             digitoEm(Digitos, n - 1);
}

// ---- GS1 prefixes ----

struct TFaixaPrefixo {
  int De, Ate;
};

// Three-digit prefixes of GTIN-13 numbers that GS1 assigns to member
// organisations (and the UPC ranges of the United States and Canada, ISSN and
// ISBN). Everything else is restricted circulation (020-029, 040-049,
// 200-299), coupons (050-059, 981-984, 990-999), refund receipts (980) or not
// assigned.
const TFaixaPrefixo prefixosGS1[] = {
    {0, 19},    {30, 39},   {60, 139},  {300, 380}, {383, 383}, {385, 385}, {387, 387},
    {389, 390}, {400, 440}, {450, 471}, {474, 509}, {520, 521}, {528, 531}, {535, 535},
    {539, 549}, {560, 560}, {569, 579}, {590, 590}, {594, 594}, {599, 601}, {603, 604},
    {608, 609}, {611, 611}, {613, 613}, {615, 631}, {640, 649}, {690, 709}, {729, 746},
    {750, 750}, {754, 755}, {759, 771}, {773, 773}, {775, 775}, {777, 780}, {784, 784},
    {786, 786}, {789, 790}, {800, 850}, {858, 860}, {865, 865}, {867, 880}, {883, 885},
    {888, 888}, {890, 890}, {893, 893}, {896, 896}, {899, 919}, {930, 951}, {955, 955},
    {958, 958}, {960, 969}, {977, 979},
};

bool tamanhoDeGTIN(qsizetype Tamanho) {
  return Tamanho == 8 || Tamanho == 12 || Tamanho == 13 || Tamanho == 14;
}

// ---- State registrations ----

constexpr std::array<int, 8> k9a2 = {9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<int, 9> k10a2 = {10, 9, 8, 7, 6, 5, 4, 3, 2};

// Nine digits whose last one is onzeMenosResto of the others weighted 9 to 2
// (CE, ES, PB, PI, SC, SE; MA, MS and PA with their prefix; TO).
bool noveDigitosModulo11(QStringView D) {
  return D.size() == 9 && digitoEm(D, 8) == onzeMenosResto(somaPonderada(D, k9a2));
}

// Thirteen digits after a fixed prefix, two check digits (AC and DF).
bool trezeDigitosDoisVerificadores(QStringView D, QStringView Prefixo) {
  static constexpr std::array<int, 11> pesos1 = {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static constexpr std::array<int, 12> pesos2 = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  return D.size() == 13 && D.startsWith(Prefixo) &&
         digitoEm(D, 11) == onzeMenosResto(somaPonderada(D, pesos1)) &&
         digitoEm(D, 12) == onzeMenosResto(somaPonderada(D, pesos2));
}

bool ieAC(QStringView D) {
  return trezeDigitosDoisVerificadores(D, u"01");
}

// 24 + company type (0 normal, 3 rural producer, 5 substitute, 7 street
// vendor, 8 micro company) + 5 digits + check digit.
bool ieAL(QStringView D) {
  return D.size() == 9 && D.startsWith(u"24") && QStringView(u"03578").contains(D.at(2)) &&
         digitoEm(D, 8) == restoDoDecuplo(somaPonderada(D, k9a2));
}

// 03 + 6 digits + check digit; the number's range adds a constant to the sum
// and gives the digit that stands for 11.
bool ieAP(QStringView D) {
  if (D.size() != 9 || !D.startsWith(u"03"))
    return false;
  const int numero = D.left(8).toInt();
  int p = 0;
  int d = 0;
  if (numero <= 3017000) {
    p = 5;
  } else if (numero <= 3019022) {
    p = 9;
    d = 1;
  }
  int digito = 11 - (p + somaPonderada(D, k9a2)) % 11;
  if (digito == 10)
    digito = 0;
  else if (digito == 11)
    digito = d;
  return digitoEm(D, 8) == digito;
}

bool ieAM(QStringView D) {
  if (D.size() != 9)
    return false;
  const int soma = somaPonderada(D, k9a2);
  return digitoEm(D, 8) == (soma < 11 ? 11 - soma : onzeMenosResto(soma));
}

// 8 or 9 digits, the last two check digits. The first digit (8 digits) or
// the second (9 digits) chooses modulo 11 (6, 7, 9) or modulo 10. The last
// digit is computed first, over the digits before the pair; the other over
// those digits and the last one.
bool ieBA(QStringView D) {
  const qsizetype n = D.size();
  if (n != 8 && n != 9)
    return false;
  const bool modulo11 = QStringView(u"679").contains(D.at(n == 8 ? 0 : 1));
  const auto digito = [modulo11](int Soma) {
    return modulo11 ? onzeMenosResto(Soma) : dezMenosResto(Soma);
  };
  const QStringView base = D.left(n - 2);
  int soma = 0;
  for (qsizetype i = 0; i < base.size(); ++i)
    soma += digitoEm(base, i) * static_cast<int>(n - 1 - i);
  const int segundo = digito(soma);
  soma = segundo * 2;
  for (qsizetype i = 0; i < base.size(); ++i)
    soma += digitoEm(base, i) * static_cast<int>(n - i);
  return digitoEm(D, n - 2) == digito(soma) && digitoEm(D, n - 1) == segundo;
}

bool ieDF(QStringView D) {
  return trezeDigitosDoisVerificadores(D, u"07");
}

// 10, 11 or 15 + 6 digits + check digit; a remainder of 1 gives 1 within
// 10103105-10119997 and 0 elsewhere, and 11094402 takes either.
bool ieGO(QStringView D) {
  if (D.size() != 9 || !(D.startsWith(u"10") || D.startsWith(u"11") || D.startsWith(u"15")))
    return false;
  const int numero = D.left(8).toInt();
  const int informado = digitoEm(D, 8);
  if (numero == 11094402)
    return informado == 0 || informado == 1;
  const int resto = somaPonderada(D, k9a2) % 11;
  int digito = 11 - resto;
  if (resto == 0)
    digito = 0;
  else if (resto == 1)
    digito = numero >= 10103105 && numero <= 10119997 ? 1 : 0;
  return informado == digito;
}

bool ieMA(QStringView D) {
  return D.startsWith(u"12") && noveDigitosModulo11(D);
}

bool ieMT(QStringView D) {
  static constexpr std::array<int, 10> pesos = {3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  return D.size() == 11 && digitoEm(D, 10) == onzeMenosResto(somaPonderada(D, pesos));
}

bool ieMS(QStringView D) {
  return D.startsWith(u"28") && noveDigitosModulo11(D);
}

// 3 digits of the municipality + 6 of the registration + 2 of the
// establishment + 2 check digits. The first: a "0" is put after the
// municipality, the 12 digits are weighted 1, 2, 1, 2, ... and the digits of
// the products added; the digit takes the sum to the next multiple of 10.
// The second: modulo 11 over the 12 digits before it.
bool ieMG(QStringView D) {
  if (D.size() != 13)
    return false;
  const QString comZero = D.left(3).toString() + u'0' + D.mid(3, 8).toString();
  int soma = 0;
  for (qsizetype i = 0; i < comZero.size(); ++i) {
    const int produto = digitoEm(comZero, i) * (i % 2 == 0 ? 1 : 2);
    soma += produto / 10 + produto % 10;
  }
  static constexpr std::array<int, 12> pesos2 = {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  return digitoEm(D, 11) == dezMenosResto(soma) &&
         digitoEm(D, 12) == onzeMenosResto(somaPonderada(D, pesos2));
}

bool iePA(QStringView D) {
  return D.startsWith(u"15") && noveDigitosModulo11(D);
}

bool iePR(QStringView D) {
  static constexpr std::array<int, 8> pesos1 = {3, 2, 7, 6, 5, 4, 3, 2};
  static constexpr std::array<int, 9> pesos2 = {4, 3, 2, 7, 6, 5, 4, 3, 2};
  return D.size() == 10 && digitoEm(D, 8) == onzeMenosResto(somaPonderada(D, pesos1)) &&
         digitoEm(D, 9) == onzeMenosResto(somaPonderada(D, pesos2));
}

// Nine digits with two check digits, or the former 14 digits with one.
bool iePE(QStringView D) {
  if (D.size() == 9) {
    static constexpr std::array<int, 7> pesos1 = {8, 7, 6, 5, 4, 3, 2};
    return digitoEm(D, 7) == onzeMenosResto(somaPonderada(D, pesos1)) &&
           digitoEm(D, 8) == onzeMenosResto(somaPonderada(D, k9a2));
  }
  static constexpr std::array<int, 13> pesos = {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2};
  return D.size() == 14 && digitoEm(D, 13) == onzeMenosRestoSemDezena(somaPonderada(D, pesos));
}

bool ieRJ(QStringView D) {
  static constexpr std::array<int, 7> pesos = {2, 7, 6, 5, 4, 3, 2};
  return D.size() == 8 && digitoEm(D, 7) == onzeMenosResto(somaPonderada(D, pesos));
}

// 20 + 6 or 7 digits + check digit.
bool ieRN(QStringView D) {
  if (!D.startsWith(u"20"))
    return false;
  if (D.size() == 9)
    return digitoEm(D, 8) == restoDoDecuplo(somaPonderada(D, k9a2));
  return D.size() == 10 && digitoEm(D, 9) == restoDoDecuplo(somaPonderada(D, k10a2));
}

bool ieRS(QStringView D) {
  static constexpr std::array<int, 9> pesos = {2, 9, 8, 7, 6, 5, 4, 3, 2};
  return D.size() == 10 && digitoEm(D, 9) == onzeMenosResto(somaPonderada(D, pesos));
}

// The former 9 digits (3 of the municipality, 5 of the company, check digit
// over those 5) or the 14 digits of today.
bool ieRO(QStringView D) {
  if (D.size() == 9) {
    static constexpr std::array<int, 5> pesos = {6, 5, 4, 3, 2};
    return digitoEm(D, 8) == onzeMenosRestoSemDezena(somaPonderada(D.mid(3), pesos));
  }
  static constexpr std::array<int, 13> pesos = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  return D.size() == 14 && digitoEm(D, 13) == onzeMenosRestoSemDezena(somaPonderada(D, pesos));
}

// 24 + 6 digits + check digit: the digits weighted 1 to 8, modulo 9.
bool ieRR(QStringView D) {
  static constexpr std::array<int, 8> pesos = {1, 2, 3, 4, 5, 6, 7, 8};
  return D.size() == 9 && D.startsWith(u"24") && digitoEm(D, 8) == somaPonderada(D, pesos) % 9;
}

// Industry and commerce: 12 digits with check digits at positions 9 and 12.
// Rural producer: "P" + 8 digits + check digit + 3 digits. Each check digit
// is the last digit of the remainder modulo 11.
bool ieSP(QStringView D) {
  static constexpr std::array<int, 8> pesos1 = {1, 3, 4, 5, 6, 7, 8, 10};
  static constexpr std::array<int, 11> pesos2 = {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  const bool rural = D.startsWith(u'P');
  const QStringView digitos = rural ? D.mid(1) : D;
  if (digitos.size() != 12)
    return false;
  if (digitoEm(digitos, 8) != somaPonderada(digitos, pesos1) % 11 % 10)
    return false;
  return rural || digitoEm(digitos, 11) == somaPonderada(digitos, pesos2) % 11 % 10;
}

// Nine digits, or the former 11 whose digits 3-4 give the kind of
// registration (01, 02, 03 or 99) and are left out of the check digit.
bool ieTO(QStringView D) {
  if (D.size() == 11) {
    const QStringView tipo = D.mid(2, 2);
    if (tipo != u"01" && tipo != u"02" && tipo != u"03" && tipo != u"99")
      return false;
    return noveDigitosModulo11(QString(D.left(2).toString() + D.mid(4).toString()));
  }
  return noveDigitosModulo11(D);
}

struct TRegraIE {
  const char* UF;
  bool (*Valida)(QStringView Digitos);
};

const TRegraIE regrasIE[] = {
    {"AC", ieAC},
    {"AL", ieAL},
    {"AP", ieAP},
    {"AM", ieAM},
    {"BA", ieBA},
    {"CE", noveDigitosModulo11},
    {"DF", ieDF},
    {"ES", noveDigitosModulo11},
    {"GO", ieGO},
    {"MA", ieMA},
    {"MT", ieMT},
    {"MS", ieMS},
    {"MG", ieMG},
    {"PA", iePA},
    {"PB", noveDigitosModulo11},
    {"PR", iePR},
    {"PE", iePE},
    {"PI", noveDigitosModulo11},
    {"RJ", ieRJ},
    {"RN", ieRN},
    {"RS", ieRS},
    {"RO", ieRO},
    {"RR", ieRR},
    {"SC", noveDigitosModulo11},
    {"SP", ieSP},
    {"SE", noveDigitosModulo11},
    {"TO", ieTO},
};

}  // namespace

int DigitoModulo11Pesos(const QString& Digitos, int PesoInicial, int PesoFinal) {
  int soma = 0;
  int peso = PesoInicial;
  for (qsizetype i = Digitos.size() - 1; i >= 0; --i) {
    soma += digitoEm(Digitos, i) * peso;
    peso = peso >= PesoFinal ? PesoInicial : peso + 1;
  }
  return onzeMenosResto(soma);
}

QString ValidarCPF(const QString& CPF) {
  const QString digitos = KeepDigits(CPF);
  if (digitos.size() != 11 || todosIguais(digitos) || !digitosVerificadoresConferem(digitos, 11))
    return kCPFInvalido;
  return QString();
}

QString ValidarCNPJ(const QString& CNPJ) {
  const QString digitos = KeepDigits(CNPJ);
  if (digitos.size() != 14 || todosIguais(digitos) || !digitosVerificadoresConferem(digitos, 9))
    return kCNPJInvalido;
  return QString();
}

QString ValidarCNPJouCPF(const QString& Documento) {
  const qsizetype tamanho = KeepDigits(Documento).size();
  if (tamanho == 14)
    return ValidarCNPJ(Documento);
  if (tamanho == 11)
    return ValidarCPF(Documento);
  return QStringLiteral("CNPJ/CPF inválido");
}

QString ValidarGTIN(const QString& GTIN) {
  if (!tamanhoDeGTIN(GTIN.size()) || !IsDigitText(GTIN))
    return kGTINInvalido;
  int soma = 0;
  int peso = 3;
  for (qsizetype i = GTIN.size() - 2; i >= 0; --i) {
    soma += digitoEm(GTIN, i) * peso;
    peso = 4 - peso;
  }
  return dezMenosResto(soma) == digitoEm(GTIN, GTIN.size() - 1) ? QString() : kGTINInvalido;
}

QString ValidarPrefixoGTIN(const QString& GTIN) {
  if (!tamanhoDeGTIN(GTIN.size()) || !IsDigitText(GTIN))
    return kGTINInvalido;
  QString gtin13 = GTIN;
  if (GTIN.size() == 12)
    gtin13.prepend(u'0');
  else if (GTIN.size() == 14)
    gtin13.remove(0, 1);
  // A GTIN-8 beginning with 0 or 2 is a number for restricted circulation.
  if (GTIN.size() == 8 && (GTIN.startsWith(u'0') || GTIN.startsWith(u'2')))
    return kPrefixoGTINInvalido;
  const int prefixo = gtin13.left(3).toInt();
  for (const TFaixaPrefixo& faixa : prefixosGS1) {
    if (prefixo >= faixa.De && prefixo <= faixa.Ate)
      return QString();
  }
  return kPrefixoGTINInvalido;
}

QString ValidarIE(const QString& IE, const QString& UF) {
  const QString uf = AsciiUpperCase(UF.trimmed());
  const TRegraIE* regra = nullptr;
  for (const TRegraIE& r : regrasIE) {
    if (uf == QLatin1String(r.UF))
      regra = &r;
  }
  if (!regra)
    return QStringLiteral("UF inválida");

  QString semBrancos = IE;
  semBrancos.remove(u' ');
  if (AsciiUpperCase(semBrancos) == QLatin1String("ISENTO"))
    return QString();

  QString digitos = IE.trimmed();
  digitos.remove(u'.');
  digitos.remove(u'-');
  digitos.remove(u'/');
  const bool rural = uf == QLatin1String("SP") && digitos.startsWith(u'P');
  if (digitos.isEmpty() || !IsDigitText(rural ? digitos.mid(1) : digitos))
    return kIEInvalida;
  return regra->Valida(digitos) ? QString() : kIEInvalida;
}
