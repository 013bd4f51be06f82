/*
 * Gathers the helpers of the invoice layer: state code and letter lookups, Brazilian time-zone and
 * summer-time rules, building and reading access keys, checks of document numbers and codes, and
 * escaping and unescaping of XML text. The time-zone functions share one process-wide
 * TTimeZoneConf, whose mutex guards its mode and text. FusoHorarioDaUF reads both with a single
 * Ler call and reaches the state tables and summer-time dates only in tzUF mode. The access key
 * readers take fixed positions of a 44-digit key, and MontarChaveAcesso builds one from fields
 * padded to their widths plus a modulo-11 check digit. Most checks report failure through their
 * result; SetTimeZoneStr and HashCSRT throw.
 */
#include "VelDFeUtil.h"

#include "VelBase.h"
#include "VelDFeException.h"
#include "VelUtilStrings.h"
#include "VelUtilXMLHTML.h"
#include "VelValidador.h"

#include <openssl/evp.h>

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>

namespace {

// ---- State tables ----

struct TUFCodigo {
  // IBGE numeric code; each row maps one code to one letter pair, while "DF" appears in three
  // rows.
  int Codigo;
  const char* UF;
};

// IBGE codes and letters; 90 and 91 are further codes of the Federal
// District.
const TUFCodigo ufsPorCodigo[] = {
    {12, "AC"},
    {27, "AL"},
    {16, "AP"},
    {13, "AM"},
    {29, "BA"},
    {23, "CE"},
    {53, "DF"},
    {32, "ES"},
    {52, "GO"},
    {21, "MA"},
    {51, "MT"},
    {50, "MS"},
    {31, "MG"},
    {15, "PA"},
    {25, "PB"},
    {41, "PR"},
    {26, "PE"},
    {22, "PI"},
    {33, "RJ"},
    {24, "RN"},
    {43, "RS"},
    {11, "RO"},
    {14, "RR"},
    {42, "SC"},
    {35, "SP"},
    {28, "SE"},
    {17, "TO"},
    {90, "DF"},
    {91, "DF"},
};

// The 27 states are the rows before the further Federal District codes.
constexpr size_t quantidadeEstados = 27;

// Offsets by state: UTC-4 (UTC-3 in summer time), UTC-3 (UTC-2 in summer
// time), and Acre at UTC-5 all year.
const char* const ufsMenos4[] = {"AM", "RR", "RO", "MT", "MS"};
// Each of the 27 states appears in exactly one of the three offset lists; FusoHorarioDaUF tries
// them in the order UTC-4, UTC-3, UTC-5.
const char* const ufsMenos3[] = {"AP", "PA", "MA", "PI", "TO", "GO", "CE", "RN", "PB", "PE", "AL",
                                 "SE", "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"};
// Acre alone, which gets -05:00 whatever the date, since it is not in the summer-time list.
const char* const ufsMenos5[] = {"AC"};

// States that kept summer time.
const char* const ufsComHorarioDeVerao[] = {"MT", "MS", "GO", "MG", "ES", "RJ",
                                            "SP", "PR", "SC", "RS", "DF"};

// Numeric codes an access key must not carry.
const int codigosNumericosProibidos[] = {
    0,        11111111, 22222222, 33333333, 44444444, 55555555, 66666666,
    77777777, 88888888, 99999999, 12345678, 23456789, 34567890, 45678901,
    56789012, 67890123, 78901234, 89012345, 90123456, 1234567,
};

// The central bank's country codes, in the table's order (by name). The
// fourth digit is a check digit, except in a few codes given out later
// (0153, 1504, 1508, 3595, 4525, 4885, 4985, 5780, 6781, 7370, 7600).
const int codigosPaises[] = {
    9946,  132, 7560,  175,  230,  370,  400,  418,  434,  477,
     531,  590,  639,  647,  655,  698,  728,  736,  779,  809,
     817,  833,  850,  876,  884, 2291,  906,  930,  973,  981,
     990, 1015, 1023, 1058, 1082, 1112,  310, 1155, 1198, 1279,
    1457, 1414, 1490, 1504, 1508, 1511, 1546, 1376, 1538, 7889,
    1589, 1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885,
    1830, 1872, 1902, 1937, 1961, 1988, 1953, 1996, 2003, 2321,
    7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461, 2453,
    2496, 2518, 2534, 2550, 2593, 8702, 2674, 2712, 1619, 2755,
    2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050, 3093, 3131,
    3174, 3255, 3379, 3298, 3344, 3310, 3417, 3433, 5738, 3450,
    3514, 3557, 3573, 3611, 3654, 3727, 3697, 3751, 3794, 3832,
    3867, 3913, 3999, 3964, 4030, 4111, 4200, 4235, 4260, 4278,
    4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499, 4502, 4525,
    4553, 4588, 4618, 4642, 4677, 3595, 4723, 4740, 4766, 4774,
    4855, 4880, 4936, 4995, 4901, 5053, 4944, 4952, 4979, 4985,
    5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380,
    5428, 5487, 5568, 5665, 5754, 5800, 5835, 5452, 5762, 5860,
    5894, 5932, 5991, 6033, 6114, 6076, 6238, 6254, 6289, 6408,
    6475, 6602, 6700, 6750, 6769, 6858, 6777, 6904, 6912, 6971,
    7102, 7153, 6955, 7005, 7200, 7056, 7285, 7358, 7370, 7315,
    7447, 7480, 7501, 7544, 7595, 7641, 7676, 7706, 7722, 7765,
    7803, 7919, 7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230,
    8249, 8273, 8281, 8311, 8338, 8451, 8478, 5517, 8486, 8508,
    8583, 8630, 8664, 8737, 8753, 8907, 6653, 8958,
    // Added to the table later: Aland, Georgia, Mayotte, Palestine, Sint
    // Maarten, South Sudan.
     153, 1910, 4885, 5780, 6781, 7600,
};

// The items of the municipal service list in force (item 1.01 is 101), one
// row per group: the 2003 list without its vetoed items 3.01, 7.14, 7.15,
// 13.01 and 17.07, with the items added in 2016 (1.09, 6.06, 14.14, 16.02,
// 17.25, 25.05) and 2021 (11.05).
const int itensListaServico[] = {
    101, 102, 103, 104, 105, 106, 107, 108, 109,
    201,
    302, 303, 304, 305,
    401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418,
        419, 420, 421, 422, 423,
    501, 502, 503, 504, 505, 506, 507, 508, 509,
    601, 602, 603, 604, 605, 606,
    701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 716, 717, 718, 719, 720,
        721, 722,
    801, 802,
    901, 902, 903,
    1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
    1101, 1102, 1103, 1104, 1105,
    1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215,
        1216, 1217,
    1302, 1303, 1304, 1305,
    1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410, 1411, 1412, 1413, 1414,
    1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510, 1511, 1512, 1513, 1514, 1515,
        1516, 1517, 1518,
    1601, 1602,
    1701, 1702, 1703, 1704, 1705, 1706, 1708, 1709, 1710, 1711, 1712, 1713, 1714, 1715, 1716,
        1717, 1718, 1719, 1720, 1721, 1722, 1723, 1724, 1725,
    1801,
    1901,
    2001, 2002, 2003,
    2101,
    2201,
    2301,
    2401,
    2501, 2502, 2503, 2504, 2505,
    2601,
    2701,
    2801,
    2901,
    3001,
    3101,
    3201,
    3301,
    3401,
    3501,
    3601,
    3701,
    3801,
    3901,
    4001,
};

// IBGE municipality codes whose last digit does not follow the check-digit
// rule; a code sharing the first six digits with one of them is valid only
// when it is that code.
const int municipiosComDigitoIrregular[] = {
    2201919, 2202251, 2201988, 2611533, 3117836, 3152131, 4305871, 5203939, 5203962,
};

// Exact, case-sensitive comparison with each entry, so "sp" or an empty UF matches nothing.
bool ufNaLista(const QString& UF, std::span<const char* const> Lista) {
  for (const char* item : Lista) {
    if (UF == QLatin1String(item))
      return true;
  }
  return false;
}

// Years outside 1..9999 make the Easter, Carnival and summer-time functions return 0.
bool anoValido(int Ano) {
  return Ano >= 1 && Ano <= 9999;
}

// Parts filled by decodificar; all zero until then.
struct TPartesData {
  int Ano = 0, Mes = 0, Dia = 0, Hora = 0, Minuto = 0, Segundo = 0, Milissegundo = 0;
};

// Splits a date-time; false for a value outside the valid range.
bool decodificar(TDateTime Valor, TPartesData& Partes) {
  // An EConvertError from DecodeDateTime becomes false, so callers can test for an undecodable
  // value without handling exceptions.
  try {
    DecodeDateTime(Valor, Partes.Ano, Partes.Mes, Partes.Dia, Partes.Hora, Partes.Minuto,
                   Partes.Segundo, Partes.Milissegundo);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

// Day of the week of a date, Sunday 1 to Saturday 7 (1899-12-30, day 0, was
// a Saturday).
int diaDaSemana(TDateTime Data) {
  // floor makes a negative value with a fraction count as its own day. Day 0 gives ((0 - 1) % 7 +
  // 7) % 7 + 1 = 7, Saturday, and day 1 gives 1, Sunday; adding 7 before the second % keeps
  // negative days in range.
  const long long dia = static_cast<long long>(std::floor(Data));
  return static_cast<int>(((dia - 1) % 7 + 7) % 7) + 1;
}

// A moment as a number that grows with time. Before 1899-12-30 the integer
// part is the day and the fraction counts the time of day backwards, so the
// plain values of two moments of one such day compare the wrong way round.
double instante(TDateTime Valor) {
  // For a negative value, 1899-12-29 06:00 is -1.25 and 18:00 is -1.75. trunc gives -1, and the
  // results are -1 + 0.25 = -0.75 and -1 + 0.75 = -0.25, so the later moment becomes the larger
  // number.
  if (Valor >= 0)
    return Valor;
  const double dia = std::trunc(Valor);
  return dia + (dia - Valor);
}

// Characters of a text from a position (from 1) as an integer; Padrao when
// they are not one.
int inteiroDoTrecho(const QString& Texto, int Posicao, int Tamanho, int Padrao) {
  bool ok = false;
  // Positions past the end give a shorter or empty text; an empty text fails toInt and yields
  // Padrao. For example, ("-03:00", 2, 2, -99) reads "03" and gives 3.
  const int valor = Texto.mid(Posicao - 1, Tamanho).toInt(&ok);
  return ok ? valor : Padrao;
}

// A two-digit year lies within Tolerancia years of the current one (counted
// round the century, so 99 and 00 are one year apart).
bool anoProximo(int AnoDoisDigitos, int Tolerancia) {
  // False for input outside 0..99 or when Now() cannot be decoded. With a current year of 2024 and
  // Tolerancia 1, the accepted values are 23, 24 and 25.
  TPartesData hoje;
  if (AnoDoisDigitos < 0 || AnoDoisDigitos > 99 || !decodificar(Now(), hoje))
    return false;
  const int diferenca = std::abs(AnoDoisDigitos - hoje.Ano % 100);
  return std::min(diferenca, 100 - diferenca) <= Tolerancia;
}

// -1 for a position outside the text or for a non-digit, so a comparison with a computed check
// digit (0..9) fails; some callers turn it into 0 with std::max.
int digitoNaPosicao(const QString& Texto, int Posicao) {
  if (Posicao < 1 || Posicao > Texto.size())
    return -1;
  const QChar c = Texto.at(Posicao - 1);
  return IsDigitChar(c) ? c.unicode() - u'0' : -1;
}

// The character of a hexadecimal character reference, or a null text when
// the digits name no character.
QString caractereDaReferencia(const QString& Hexadecimal) {
  // More than six hex digits cannot name a code point up to U+10FFFF. Zero, larger values and the
  // surrogate range are refused, and the null text tells decodificarReferencias to keep the
  // digits. For example, "41" gives "A".
  if (Hexadecimal.isEmpty() || Hexadecimal.size() > 6 || !IsHexText(Hexadecimal))
    return QString();
  const char32_t codigo = Hexadecimal.toUInt(nullptr, 16);
  if (codigo == 0 || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF))
    return QString();
  return QString::fromUcs4(&codigo, 1);
}

// Every rejection from SetTimeZoneStr is thrown as Exception with an example of the expected
// format appended.
[[noreturn]] void raiseFusoInvalido(const QString& Mensagem) {
  throw Exception(Mensagem + QStringLiteral(". Ex: -03:00"));
}

}  // namespace

// ---- States and dates ----

QString UFDoCodigo(int Codigo) {
  // Searches every row, including the further Federal District codes, so 90 and 91 give "DF"; an
  // unknown code gives an empty text.
  for (const TUFCodigo& linha : ufsPorCodigo) {
    if (linha.Codigo == Codigo)
      return QString::fromLatin1(linha.UF);
  }
  return QString();
}

// Searches only the 27 state rows, so "DF" yields 53; an unknown or lower-case letter pair gives
// 0.
int CodigoDaUF(const QString& UF) {
  for (size_t i = 0; i < quantidadeEstados; ++i) {
    if (UF == QLatin1String(ufsPorCodigo[i].UF))
      return ufsPorCodigo[i].Codigo;
  }
  return 0;
}

// True for the 27 state codes and for 90 and 91.
bool CodigoUFValido(int Codigo) {
  return !UFDoCodigo(Codigo).isEmpty();
}

// "EX" is accepted besides the 27 state letter pairs, although it has no numeric code.
bool UFValida(const QString& UF) {
  return CodigoDaUF(UF) != 0 || UF == QLatin1String("EX");
}

// Seconds precision with no fraction and no offset, for example "2024-03-05T14:07:09"; an
// undecodable value gives an empty text.
QString DataHoraISO(TDateTime DataHora) {
  TPartesData p;
  if (!decodificar(DataHora, p))
    return QString();
  return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", p.Ano, p.Mes, p.Dia, p.Hora, p.Minuto,
                           p.Segundo);
}

// Prefixes Tamanho zeros and keeps the rightmost Tamanho characters, so (7, 3) gives "007" and a
// longer number is cut from the left: (12345, 3) gives "345".
QString ZerosAEsquerda(qint64 Valor, int Tamanho) {
  if (Tamanho <= 0)
    return QString();
  return (QString(Tamanho, u'0') + QString::number(Valor)).right(Tamanho);
}

// 0 for a year outside 1..9999; otherwise the date of Easter Sunday.
TDateTime DataDaPascoa(int Ano) {
  if (!anoValido(Ano))
    return 0;
  // The Gregorian computus (anonymous algorithm), valid for every year.
  const int a = Ano % 19;
  const int b = Ano / 100;
  const int c = Ano % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  // For 2024, a = 10, h = 4, l = 5 and m = 0, so h + l + 114 = 123 gives month 123 / 31 = 3 and
  // day 123 % 31 + 1 = 31, that is 31 March.
  const int mes = (h + l - 7 * m + 114) / 31;
  const int dia = (h + l - 7 * m + 114) % 31 + 1;
  return EncodeDate(Ano, mes, dia);
}

// Easter Sunday minus 47 days is a Tuesday; for 2024, 31 March gives 13 February.
TDateTime DataDoCarnaval(int Ano) {
  if (!anoValido(Ano))
    return 0;
  return DataDaPascoa(Ano) - 47;
}

// (8 - weekday) % 7 is the number of days from the 1st to the next Sunday: 0 when the 1st is a
// Sunday (1), 6 for a Monday and 1 for a Saturday. October 2024 starts on a Tuesday (3), giving 1
// + 5 = the 6th. An invalid year or month gives 0.
TDateTime PrimeiroDomingo(int Ano, int Mes) {
  TDateTime primeiroDia = 0;
  if (!TryEncodeDate(Ano, Mes, 1, primeiroDia))
    return 0;
  return primeiroDia + (8 - diaDaSemana(primeiroDia)) % 7;
}

// A 0 from PrimeiroDomingo is passed on as 0, so an invalid month never turns into day 14.
TDateTime TerceiroDomingo(int Ano, int Mes) {
  const TDateTime primeiro = PrimeiroDomingo(Ano, Mes);
  return primeiro == 0 ? 0 : primeiro + 14;
}

// 0 from 2019 on, since no season starts then; 2018 starts on the first Sunday of November,
// earlier years on the third Sunday of October.
TDateTime InicioHorarioDeVerao(int Ano) {
  if (!anoValido(Ano) || Ano >= 2019)
    return 0;
  if (Ano == 2018)
    return PrimeiroDomingo(Ano, 11);
  return TerceiroDomingo(Ano, 10);
}

// Returns an end up to 2019, so the season that began in 2018 still has one. In 2012 the third
// Sunday of February, the 19th, was two days before Carnival on the 21st, so the end moves to the
// 26th.
TDateTime FimHorarioDeVerao(int Ano) {
  if (!anoValido(Ano) || Ano >= 2020)
    return 0;
  const TDateTime domingo = TerceiroDomingo(Ano, 2);
  const TDateTime domingoDeCarnaval = DataDoCarnaval(Ano) - 2;
  return domingo == domingoDeCarnaval ? domingo + 7 : domingo;
}

// Only the states in ufsComHorarioDeVerao can be in summer time, and an undecodable moment never
// is.
bool EmHorarioDeVerao(const QString& UF, TDateTime DataHora) {
  if (!ufNaLista(UF, ufsComHorarioDeVerao))
    return false;
  TPartesData p;
  if (!decodificar(DataHora, p))
    return false;

  // A season runs from October of one year to February of the next.
  const int anoDoInicio = p.Mes >= 10 ? p.Ano : p.Ano - 1;
  const TDateTime inicio = InicioHorarioDeVerao(anoDoInicio);
  const TDateTime fim = FimHorarioDeVerao(anoDoInicio + 1);

  // A start of 0 lies before every moment, an end of 0 before every moment
  // as well: without an end there is no season.
  if (fim == 0)
    return false;
  // Both bounds are midnight values: the start Sunday counts from 00:00, but on the end Sunday
  // only the exact midnight is inside.
  const double agora = instante(DataHora);
  return (inicio == 0 || agora >= instante(inicio)) && agora <= instante(fim);
}

// Uses the current local offset, not the one for any given date. An offset of -10800 seconds gives
// 180 minutes, hence "-03:00"; zero gives "+00:00".
QString FusoHorarioDoSistema() {
  const int deslocamento = QDateTime::currentDateTime().offsetFromUtc();
  const int minutos = std::abs(deslocamento) / 60;
  return QString::asprintf("%c%02d:%02d", deslocamento < 0 ? '-' : '+', minutos / 60,
                           minutos % 60);
}

// Ler reads the mode and the text under one lock, so the pair matches even when another thread
// changes the setting; DataHora matters only in tzUF mode.
QString FusoHorarioDaUF(const QString& UF, TDateTime DataHora) {
  TTimeZoneModoDeteccao modo = tzSistema;
  QString texto;
  ConfiguracaoFusoHorario().Ler(modo, texto);

  switch (modo) {
    case tzSistema:
      return FusoHorarioDoSistema();
    case tzManual:
      return texto;
    case tzUF:
      break;
  }

  // An empty UF and the texts "90" and "91" are taken as the Federal District.
  const bool distritoFederal =
      UF.isEmpty() || UF == QLatin1String("90") || UF == QLatin1String("91");
  const QString uf = distritoFederal ? QStringLiteral("DF") : UF;
  const bool verao = EmHorarioDeVerao(uf, DataHora);
  if (ufNaLista(uf, ufsMenos4))
    return verao ? QStringLiteral("-03:00") : QStringLiteral("-04:00");
  if (ufNaLista(uf, ufsMenos3))
    return verao ? QStringLiteral("-02:00") : QStringLiteral("-03:00");
  if (ufNaLista(uf, ufsMenos5))
    return QStringLiteral("-05:00");
  // Any other text, "EX" included, gets -03:00 without summer time.
  return QStringLiteral("-03:00");
}

// ---- Time-zone setting ----

TTimeZoneModoDeteccao TTimeZoneConf::ModoDeteccao() const {
  // Every accessor takes fLock, so no read sees the mode or the text halfway through a change.
  const std::lock_guard<std::mutex> trava(fLock);
  return FModoDeteccao;
}

// The text is cleared whenever the mode leaves or is not tzManual. Entering tzManual with no text
// seeds it with the system offset, so manual mode starts from a usable value.
void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao Value) {
  const std::lock_guard<std::mutex> trava(fLock);
  if (Value == FModoDeteccao)
    return;
  FModoDeteccao = Value;
  if (Value != tzManual)
    FTimeZoneStr.clear();
  else if (FTimeZoneStr.isEmpty())
    FTimeZoneStr = FusoHorarioDoSistema();
}

QString TTimeZoneConf::TimeZoneStr() const {
  const std::lock_guard<std::mutex> trava(fLock);
  return FTimeZoneStr;
}

// The equality check comes first, so resetting the current text never throws. Outside tzManual any
// value is dropped and the text cleared, without error.
void TTimeZoneConf::SetTimeZoneStr(const QString& Value) {
  const std::lock_guard<std::mutex> trava(fLock);
  if (Value == FTimeZoneStr)
    return;
  if (FModoDeteccao != tzManual) {
    FTimeZoneStr.clear();
    return;
  }
  // In manual mode a blank value falls back to the current system offset instead of being
  // rejected.
  if (Value.trimmed().isEmpty()) {
    FTimeZoneStr = FusoHorarioDoSistema();
    return;
  }

  // Checked in order: length 6, then the sign, the colon, the hour digits at positions 2 and 3,
  // and the minutes at 5 and 6; the first failure throws. "+05:30" passes with hours 5 and minutes
  // 30.
  if (Value.size() != 6)
    raiseFusoInvalido(QStringLiteral("Tamanho de TimeZone deve ser 6"));
  if (Value.at(0) != u'+' && Value.at(0) != u'-')
    raiseFusoInvalido(QStringLiteral("Primeiro caractere deve ser \"+,-\""));
  if (Value.at(3) != u':')
    raiseFusoInvalido(QStringLiteral("Quarto caractere deve ser \":\""));
  // The default -99 puts non-numeric text outside the range, so it is rejected by the next check.
  const int horas = inteiroDoTrecho(Value, 2, 2, -99);
  if (horas < -11 || horas > 14)
    raiseFusoInvalido(QStringLiteral("Hora deve estar entre -11 a +14"));
  const int minutos = inteiroDoTrecho(Value, 5, 2, -99);
  if (minutos < 0 || minutos > 59)
    raiseFusoInvalido(QStringLiteral("Minuto deve estar entre 0 a 59"));
  FTimeZoneStr = Value;
}

// Reads the source under its own lock through Ler, then writes under this one, so the two locks
// are never held together. The setters are bypassed, so the source's pair is copied as it stands.
void TTimeZoneConf::Assign(const TTimeZoneConf& Source) {
  if (&Source == this)
    return;
  TTimeZoneModoDeteccao modo = tzSistema;
  QString texto;
  Source.Ler(modo, texto);
  const std::lock_guard<std::mutex> trava(fLock);
  FModoDeteccao = modo;
  FTimeZoneStr = texto;
}

// One locked read of both fields, so the mode and the text always come from the same state.
void TTimeZoneConf::Ler(TTimeZoneModoDeteccao& Modo, QString& Texto) const {
  const std::lock_guard<std::mutex> trava(fLock);
  Modo = FModoDeteccao;
  Texto = FTimeZoneStr;
}

TTimeZoneConf& ConfiguracaoFusoHorario() {
  // Created on first use; the language makes that initialisation
  // thread-safe, and the object lives until the program ends.
  static TTimeZoneConf configuracao;
  return configuracao;
}

// ---- Access key ----

int DigitoModulo11(const QString& Digitos) {
  // Weights from 2 to 9, passed to DigitoModulo11Pesos.
  return DigitoModulo11Pesos(Digitos, 2, 9);
}

// Non-digits are dropped first, so a key shown in blocks with spaces also works. Any count other
// than 43 digits gives false with Digito 0.
bool DigitoDaChave(int& Digito, const QString& Chave) {
  Digito = 0;
  const QString digitos = KeepDigits(Chave);
  if (digitos.size() != 43)
    return false;
  Digito = DigitoModulo11(digitos);
  return true;
}

bool ChaveValida(const QString& Chave) {
  const QString digitos = KeepDigits(Chave);
  if (digitos.size() != 44)
    return false;
  int digito = 0;
  // The 43-digit prefix always yields a digit, so this fails only when it differs from the 44th
  // digit.
  if (!DigitoDaChave(digito, digitos.left(43)) || digito != digitoNaPosicao(digitos, 44))
    return false;
  if (!CodigoUFValido(inteiroDoTrecho(digitos, 1, 2, 0)))
    return false;
  // Digits 3 to 6 (mid counts from 0); AnoMesValido checks only the month.
  if (!AnoMesValido(digitos.mid(2, 4)))
    return false;
  const QString documento = DocumentoDaChave(digitos);
  // DocumentoDaChave picks the 11-digit CPF or the 14-digit CNPJ from the model and series, and
  // the length decides which check applies.
  return documento.size() == 11 ? CPFValido(documento) : CNPJValido(documento);
}

// 44 digits give eleven blocks of four; a count not divisible by 4 leaves a shorter last block,
// and empty input gives an empty text.
QString ChaveAcessoEmBlocos(const QString& Chave) {
  const QString digitos = KeepDigits(Chave);
  QStringList blocos;
  for (qsizetype i = 0; i < digitos.size(); i += 4)
    blocos.append(digitos.mid(i, 4));
  return blocos.join(u' ');
}

// Digits 21 and 22. This and the following readers use the key as given, without KeepDigits, so it
// must already hold only digits.
QString ModeloDaChave(const QString& Chave) {
  return Chave.mid(20, 2);
}

int UFDaChave(const QString& Chave) {
  return inteiroDoTrecho(Chave, 1, 2, 0);
}

// Model 59 reads nine digits from position 23, other models three; a model 55 key with "001" there
// gives 1.
int SerieDaChave(const QString& Chave) {
  const bool sat = ModeloDaChave(Chave) == QLatin1String("59");
  return inteiroDoTrecho(Chave, 23, sat ? 9 : 3, 0);
}

// Model 59 keeps six digits at 38 to 43, others eight at 36 to 43; either way the check digit at
// 44 is left out.
int CodigoNumericoDaChave(const QString& Chave) {
  if (ModeloDaChave(Chave) == QLatin1String("59"))
    return inteiroDoTrecho(Chave, 38, 6, 0);
  return inteiroDoTrecho(Chave, 36, 8, 0);
}

// Model 59 has no emission-type digit, so 0; for other models digit 35, or 0 when it is missing or
// not a digit.
int TipoEmissaoDaChave(const QString& Chave) {
  if (ModeloDaChave(Chave) == QLatin1String("59"))
    return 0;
  return std::max(digitoNaPosicao(Chave, 35), 0);
}

// The last character, which is the check digit only for a full 44-character key; empty or
// non-digit gives 0.
int DigitoFinalDaChave(const QString& Chave) {
  return std::max(digitoNaPosicao(Chave, static_cast<int>(Chave.size())), 0);
}

// The CNPJ is digits 7 to 20 and the CPF their last eleven, 10 to 20. Models 55 and 65 with series
// 910..969, and model 58 with series 920..969, carry a CPF. Other models take the CNPJ from the
// digit-only key.
QString DocumentoDaChave(const QString& Chave) {
  const QString modelo = ModeloDaChave(Chave);
  const int serie = SerieDaChave(Chave);
  const QString cnpj = Chave.mid(6, 14);
  const QString cpf = Chave.mid(9, 11);
  if (modelo == QLatin1String("55") || modelo == QLatin1String("65"))
    return serie >= 910 && serie <= 969 ? cpf : cnpj;
  if (modelo == QLatin1String("58"))
    return serie < 920 || serie >= 970 ? cnpj : cpf;
  return KeepDigits(Chave).mid(6, 14);
}

// The field widths 2+2+2+14+2+3+9+1+8 give 43 digits, and the check digit makes 44. ZerosAEsquerda
// cuts a too-long value from the left, and an undecodable Data gives an empty key.
QString MontarChaveAcesso(int cUF, TDateTime Data, const QString& CNPJ, int Serie, int Numero,
                          int tpEmis, int Codigo, int Modelo) {
  TPartesData p;
  if (!decodificar(Data, p))
    return QString();

  // 0 and -1 ask for a random code that is valid for Numero; a value below -1 fills the field with
  // zeros.
  int codigo = Codigo;
  if (codigo == 0 || codigo == -1)
    codigo = GerarCodigoNumerico(Numero);
  else if (codigo < -1)
    codigo = 0;

  const QString chave = ZerosAEsquerda(cUF, 2) + ZerosAEsquerda(p.Ano % 100, 2) +
                        ZerosAEsquerda(p.Mes, 2) + FillLeft(KeepDigits(CNPJ), 14, u'0') +
                        ZerosAEsquerda(Modelo, 2) + ZerosAEsquerda(Serie, 3) +
                        ZerosAEsquerda(Numero, 9) + ZerosAEsquerda(tpEmis, 1) +
                        ZerosAEsquerda(codigo, 8);
  return chave + QString::number(DigitoModulo11(chave));
}

int GerarCodigoNumerico(int Numero) {
  int codigo = 0;
  do {
    // bounded excludes its limit, so draws lie in 0..99999998. The loop ends at the first code
    // that differs from Numero and from every forbidden code, which with so few exclusions is
    // almost always the first draw.
    codigo = static_cast<int>(QRandomGenerator::global()->bounded(99999999));
  } while (!CodigoNumericoValido(codigo, Numero));
  return codigo;
}

bool CodigoNumericoValido(int Codigo, int Numero) {
  // Whole numbers are compared, so Numero 42 rules out code 42.
  if (Codigo == Numero)
    return false;
  for (const int proibido : codigosNumericosProibidos) {
    if (Codigo == proibido)
      return false;
  }
  return true;
}

// ---- Document checks ----

bool AnoMesValido(const QString& Texto) {
  // YYMM: the year is not checked and the month must be 01..12, so "2413" fails.
  if (Texto.size() != 4 || !IsDigitText(Texto))
    return false;
  const int mes = inteiroDoTrecho(Texto, 3, 2, 0);
  return mes >= 1 && mes <= 12;
}

// Each Validar function returns an error text, empty meaning valid; these wrappers turn that into
// a bool.
bool CPFValido(const QString& CPF) {
  return ValidarCPF(CPF).isEmpty();
}

bool CNPJValido(const QString& CNPJ) {
  return ValidarCNPJ(CNPJ).isEmpty();
}

bool CNPJouCPFValido(const QString& Documento) {
  return ValidarCNPJouCPF(Documento).isEmpty();
}

bool GTINValido(const QString& GTIN) {
  return ValidarGTIN(GTIN).isEmpty();
}

bool PrefixoGTINValido(const QString& GTIN) {
  return ValidarPrefixoGTIN(GTIN).isEmpty();
}

bool IEValida(const QString& IE, const QString& UF) {
  return ValidarIE(IE, UF).isEmpty();
}

// Three results: 1 when the code is not in the table, 0 when its fourth digit matches the check
// digit, -1 when it is listed but fails the check. The codes listed as given out later may give
// -1.
int PaisValido(int Codigo) {
  if (std::find(std::begin(codigosPaises), std::end(codigosPaises), Codigo) ==
      std::end(codigosPaises))
    return 1;
  // Weights 4, 3, 2 from the left are 2, 3, 4 from the right.
  const QString digitos = ZerosAEsquerda(Codigo, 4);
  return DigitoModulo11Pesos(digitos.left(3), 2, 4) == digitoNaPosicao(digitos, 4) ? 0 : -1;
}

// Linear search over the table; a code is its group and item run together, so item 14.14 is 1414.
bool ItemListaServicoValido(int Codigo) {
  return std::find(std::begin(itensListaServico), std::end(itensListaServico), Codigo) !=
         std::end(itensListaServico);
}

// 9999999 is accepted outright. The irregular codes are handled next, then the range, the state
// prefix and the check digit, in that order.
bool MunicipioValido(int Codigo) {
  if (Codigo == 9999999)
    return true;
  // Integer division by 10 drops the check digit, so this compares the first six digits.
  const auto mesmoInicio = [Codigo](int Excecao) { return Codigo / 10 == Excecao / 10; };
  if (std::any_of(std::begin(municipiosComDigitoIrregular), std::end(municipiosComDigitoIrregular),
                  mesmoInicio)) {
    return std::find(std::begin(municipiosComDigitoIrregular),
                     std::end(municipiosComDigitoIrregular),
                     Codigo) != std::end(municipiosComDigitoIrregular);
  }
  if (Codigo < 1000000 || Codigo > 9999999)
    return false;
  const QString digitos = QString::number(Codigo);
  if (!CodigoUFValido(inteiroDoTrecho(digitos, 1, 2, 0)) || digitos.mid(2, 4) == u"0000")
    return false;
  int soma = 0;
  for (int posicao = 1; posicao <= 6; ++posicao) {
    // Odd positions have weight 1 and even positions weight 2, and a two-digit product adds its
    // digits (10 counts as 1). For 3550308, the products are 3, 10, 5, 0, 3 and 0, giving a sum of
    // 3 + 1 + 5 + 0 + 3 + 0 = 12.
    const int produto = digitoNaPosicao(digitos, posicao) * (posicao % 2 == 1 ? 1 : 2);
    soma += produto / 10 + produto % 10;
  }
  // (10 - 12 % 10) % 10 = 8 matches the seventh digit of 3550308; the outer % 10 turns a sum
  // ending in 0 into digit 0.
  return digitoNaPosicao(digitos, 7) == (10 - soma % 10) % 10;
}

bool ModeloRefNFValido(int Modelo, double Versao) {
  if (Versao >= 4.0)
    return Modelo == 1 || Modelo == 2;
  return Modelo == 1;
}

// An empty text is invalid even though it holds no non-digit.
bool SomenteDigitosValido(const QString& Texto) {
  return !Texto.isEmpty() && IsDigitText(Texto);
}

bool CodigoEmListaValido(const QString& Valor, const QString& Lista) {
  // Prefix match, so Valor "1" matches item "10". An empty Valor matches any list, even an empty
  // one, because splitting an empty text gives one empty item.
  const QStringList itens = Lista.split(u'|');
  return std::any_of(itens.cbegin(), itens.cend(),
                     [&Valor](const QString& Item) { return Item.startsWith(Valor); });
}

bool SUFRAMAValido(const QString& Texto) {
  const QString digitos = KeepDigits(Texto);
  // Only the first nine digits are read, and more are ignored; fewer than nine fail.
  if (digitos.size() < 9)
    return false;
  int soma = 0;
  for (int posicao = 1; posicao <= 9; ++posicao)
    soma += digitoNaPosicao(digitos, posicao) * (10 - posicao);
  // 11 - soma % 11 lies in 1..11; 10 and 11 become 0.
  int digito = 11 - soma % 11;
  if (digito > 9)
    digito = 0;
  return digito == digitoNaPosicao(digitos, 9);
}

bool RegistroExportacaoValido(const QString& Texto) {
  // An empty text and twelve zeros both count as valid, before any format check.
  if (Texto.isEmpty() || Texto == u"000000000000")
    return true;
  if (Texto.size() != 12 || !IsDigitText(Texto))
    return false;
  // The last three digits must be 001..999, and the first two must be within one year of now, for
  // example 23..25 in 2024.
  const int sequencia = inteiroDoTrecho(Texto, 10, 3, 0);
  return anoProximo(inteiroDoTrecho(Texto, 1, 2, -1), 1) && sequencia >= 1 && sequencia <= 999;
}

bool DrawbackValido(const QString& Texto) {
  // Eleven digits lose their first two; nine remain, whose first two must be within two years of
  // now and whose ninth is the modulo-11 digit of the first eight.
  QString digitos = KeepDigits(Texto);
  if (digitos.size() == 11)
    digitos = digitos.mid(2);
  if (digitos.size() != 9)
    return false;
  return anoProximo(inteiroDoTrecho(digitos, 1, 2, -1), 2) &&
         digitoNaPosicao(digitos, 9) == DigitoModulo11(digitos.left(8));
}

bool RecopiValido(const QString& Texto) {
  if (Texto.size() != 20 || !IsDigitText(Texto))
    return false;
  // Digit 19 checks the first 18 and digit 20 the first 19, digit 19 included, with weight
  // arguments 1..18 and 1..19.
  return digitoNaPosicao(Texto, 19) == DigitoModulo11Pesos(Texto.left(18), 1, 18) &&
         digitoNaPosicao(Texto, 20) == DigitoModulo11Pesos(Texto.left(19), 1, 19);
}

bool NVEValido(const QString& Texto) {
  // Two ASCII letters then four digits, for example "AA0001".
  return Texto.size() == 6 && IsAsciiLetter(Texto.at(0)) && IsAsciiLetter(Texto.at(1)) &&
         IsDigitText(Texto.mid(2));
}

// ---- Text ----

namespace {

// The named entities of a text value and their characters, in the order of
// their decoding: "&amp;" first, so that the "&" it gives may start one of
// the others ("&amp;lt;" gives "<").
struct TEntidadeXML {
  QLatin1String Nome;  // without its "&"
  QChar Caractere;
};
// The position of "amp;" matters: entidadeNoInicio leaves out the first row, and
// decodificarEntidades tests it first.
constexpr TEntidadeXML entidadesXML[] = {
    {QLatin1String("amp;"), u'&'},
    {QLatin1String("lt;"), u'<'},
    {QLatin1String("gt;"), u'>'},
    {QLatin1String("quot;"), u'"'},
    {QLatin1String("#39;"), u'\''},
};

// The entity (other than "&amp;") whose name starts Texto; null when none.
const TEntidadeXML* entidadeNoInicio(QStringView Texto) {
  // subspan(1) leaves out "amp;", so an "&" produced by "&amp;" can start at most one further
  // entity.
  for (const TEntidadeXML& entidade : std::span(entidadesXML).subspan(1))
    if (Texto.startsWith(entidade.Nome))
      return &entidade;
  return nullptr;
}

// The named entities decoded in one pass: "&amp;" gives "&", which then
// starts any other entity whose name follows it; every other entity gives
// its character.
QString decodificarEntidades(QStringView Texto) {
  // One pass with no rescan, so "&lt;" gives "<" and "&lt" without its semicolon stays as it is.
  QString resultado;
  resultado.reserve(Texto.size());
  qsizetype i = 0;
  while (i < Texto.size()) {
    const qsizetype e = Texto.indexOf(u'&', i);
    if (e < 0) {
      resultado += Texto.sliced(i);
      break;
    }
    resultado += Texto.sliced(i, e - i);
    i = e + 1;
    const QStringView resto = Texto.sliced(i);
    if (resto.startsWith(entidadesXML[0].Nome)) {
      i += entidadesXML[0].Nome.size();
      const TEntidadeXML* seguinte = entidadeNoInicio(Texto.sliced(i));
      // Only one level is undone: "&amp;amp;" gives "&amp;", because the "amp;" after the first
      // one is not looked up again.
      resultado += seguinte ? seguinte->Caractere : entidadesXML[0].Caractere;
      if (seguinte)
        i += seguinte->Nome.size();
    } else if (const TEntidadeXML* entidade = entidadeNoInicio(resto)) {
      resultado += entidade->Caractere;
      i += entidade->Nome.size();
    } else {
      // An "&" that starts no known name is kept, and scanning resumes right after it.
      resultado += u'&';
    }
  }
  return resultado;
}

// The hexadecimal character references decoded in one pass, left to right:
// each runs from "&#x" through the next ";" (to the end when there is none)
// and gives its character, or its digit text when the digits name none. What
// a reference gives is not read again.
QString decodificarReferencias(QStringView Texto) {
  // "&#x41;B" gives "AB"; "&#xZZ;" gives "ZZ", since "&#x" and ";" are dropped even when the
  // digits name no character.
  constexpr QStringView inicioReferencia = u"&#x";
  QString resultado;
  resultado.reserve(Texto.size());
  qsizetype i = 0;
  while (i < Texto.size()) {
    const qsizetype p = Texto.indexOf(inicioReferencia, i);
    if (p < 0) {
      resultado += Texto.sliced(i);
      break;
    }
    resultado += Texto.sliced(i, p - i);
    const qsizetype inicioDigitos = p + inicioReferencia.size();
    // A reference with no ";" takes the rest of the text as its digits.
    qsizetype fim = Texto.indexOf(u';', inicioDigitos);
    if (fim < 0)
      fim = Texto.size();
    const QString hexadecimal = Texto.sliced(inicioDigitos, fim - inicioDigitos).toString();
    const QString caractere = caractereDaReferencia(hexadecimal);
    resultado += caractere.isNull() ? hexadecimal : caractere;
    // Skips the ";", or moves past the end when there was none, which ends the loop.
    i = fim + 1;
  }
  return resultado;
}

}  // namespace

// Entities are decoded before references, so "&amp;#x41;" becomes "&#x41;" and then "A". With a
// CDATA start anywhere, the first "<![CDATA[" and then the first remaining "]]>" are removed,
// nothing is decoded, and the result is only trimmed.
QString DecodificarTextoXML(const QString& Texto) {
  const QString inicioCDATA = QStringLiteral("<![CDATA[");
  const qsizetype cdata = Texto.indexOf(inicioCDATA);
  if (cdata < 0)
    return decodificarReferencias(decodificarEntidades(Texto)).trimmed();
  QString resultado = Texto;
  resultado.remove(cdata, inicioCDATA.size());
  const qsizetype fim = resultado.indexOf(QLatin1String("]]>"));
  if (fim >= 0)
    resultado.remove(fim, 3);
  return resultado.trimmed();
}

// 1-based result, 0 when not found; an Inicio below 1 counts as 1. PosAPartirDe("b", "abcb", 3)
// searches from index 2 and gives 4.
int PosAPartirDe(const QString& SubStr, const QString& S, int Inicio) {
  if (SubStr.isEmpty())
    return 0;
  const qsizetype desde = std::max(Inicio, 1) - 1;
  // A start that leaves less room than SubStr returns 0 without searching; indexOf's -1 would also
  // give 0.
  if (desde > S.size() - SubStr.size())
    return 0;
  return static_cast<int>(S.indexOf(SubStr, desde) + 1);
}

QString LimparTextoXML(bool RetirarEspacos, const QString& Texto, bool RetirarAcentos,
                       bool TrocarQuebras, const QString& QuebraDeLinha) {
  QString resultado = RetirarAcentos ? ToPlainAscii(Texto) : Texto;
  // "&" goes first so that the "&" of the entities added below is not escaped again; "a<b" gives
  // "a&lt;b".
  resultado.replace(u'&', QLatin1String("&amp;"));
  resultado.replace(u'<', QLatin1String("&lt;"));
  resultado.replace(u'>', QLatin1String("&gt;"));
  resultado.replace(u'"', QLatin1String("&quot;"));
  resultado.replace(u'\'', QLatin1String("&#39;"));
  if (RetirarEspacos) {
    // One replace leaves pairs behind (four spaces give two), so it repeats until no pair is left.
    while (resultado.contains(QLatin1String("  ")))
      resultado.replace(QLatin1String("  "), QLatin1String(" "));
  }
  if (TrocarQuebras)
    resultado = NormalizeLineBreaks(resultado, QuebraDeLinha);
  // Trimming comes last, after the line break normalisation.
  return resultado.trimmed();
}

bool XmlEstaAssinado(const QString& XML) {
  // True when "<signature" is found; the signature itself is not checked.
  return ContainsMarkupIgnoringCase(XML, u"<signature");
}

// A group that already has an xmlns is rebuilt from its opening tag through its closing tag.
// Otherwise its content is wrapped in an opening tag with xmlns="NameSpace". The source's XML
// declaration is prefixed, and an empty text means the group was not found.
QString ExtrairGrupoXML(const QString& XML, const QString& Grupo, const QString& NameSpace) {
  const QString abertura = u'<' + Grupo + QStringLiteral(" xmlns");
  const QString fechamento = QStringLiteral("</") + Grupo + u'>';
  QString grupo;
  const QString comNameSpace = TextBetween(XML, abertura, fechamento);
  if (!comNameSpace.isEmpty()) {
    grupo = abertura + comNameSpace + fechamento;
  } else {
    const QString conteudo = ExtractXmlTagContent(XML, Grupo, false, true, true);
    if (!conteudo.isEmpty())
      grupo = abertura + QStringLiteral("=\"") + NameSpace + QStringLiteral("\">") + conteudo +
              fechamento;
  }
  return grupo.isEmpty() ? grupo : XmlDeclaration(XML) + grupo;
}

QByteArray DigestSHA1(const QByteArray& Dados) {
  // EVP_MAX_MD_SIZE fits any digest, and tamanho receives the real length, 20 bytes for SHA-1.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  // An empty array signals failure; HashCSRT turns that into an exception.
  if (EVP_Digest(Dados.constData(), static_cast<size_t>(Dados.size()), digest, &tamanho,
                 EVP_sha1(), nullptr) != 1)
    return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(tamanho));
}

QString HashCSRT(const QString& CSRT, const QString& Chave) {
  // SHA-1 of CSRT followed by the key, as AnsiBytes gives them, then Base64; 20 digest bytes give
  // a 28-character text.
  const QByteArray digest = DigestSHA1(AnsiBytes(CSRT + Chave));
  if (digest.isEmpty())
    throw EVelDFeException(QStringLiteral("Falha ao calcular o SHA-1 do CSRT"));
  return QString::fromLatin1(digest.toBase64());
}
