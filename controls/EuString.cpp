/*
 * Implements the text helpers. Token and line cutting change the caller's text in place and return
 * the piece cut off. Accent folding maps each Latin-1 letter through a 64-entry table. The amount
 * in words formats the number into three-digit groups plus a cents group and reads each group with
 * the word tables. Nothing is kept between calls.
 */
#include "EuString.h"

#include "VelBase.h"
#include "VelUtilMath.h"

#include <array>
#include <vector>

QString StrZero(qint64 Value, quint8 Width) { return ZeroFillInt(Value, Width); }

QString StrZero(const QString& Text, quint8 Width) { return FillLeft(Text, Width, u'0'); }

// The guard gives an empty text for zero and negative counts without building a string from a
// count below 1.
QString Replicate(QChar C, int Count) { return Count > 0 ? QString(Count, C) : QString(); }

bool ExtractToken(QString& Text, QString& Token, const QString& Delimiters) {
  if (Text.isEmpty())
    return false;

  // Only code units up to U+00FF are tested against Delimiters, so a listed character above that
  // range is ignored.
  const auto isDelimiter = [&](QChar C) { return C.unicode() <= 0xFF && Delimiters.contains(C); };
  qsizetype at = 0;
  while (at < Text.size() && !isDelimiter(Text[at]))
    ++at;
  Token = Text.left(at);
  // The delimiter itself is dropped. With ";" as the delimiter, "a;b;c" gives Token "a" and Text
  // "b;c". "a;" gives Token "a" and an empty Text, so the next call returns false. ";x" gives an
  // empty Token and Text "x".
  Text = at < Text.size() ? Text.mid(at + 1) : QString();
  return true;
}

bool ExtractToken(QString& Text, QString& Token, QChar Delimiter) {
  return ExtractToken(Text, Token, QString(Delimiter));
}

QString TrimBlanks(const QString& Text) {
  const auto isBlankOrControl = [](QChar C) { return C.unicode() <= 0x20; };
  qsizetype first = 0;
  qsizetype last = Text.size();
  while (first < last && isBlankOrControl(Text[first]))
    ++first;
  // Stopping at first keeps an all-blank text from crossing over, so it trims to empty.
  while (last > first && isBlankOrControl(Text[last - 1]))
    --last;
  return Text.mid(first, last - first);
}

namespace {

bool isLineBreak(QChar C) { return C == u'\r' || C == u'\n'; }

}  // namespace

QString ExtractLine(QString& Text, int MaxWidth) {
  if (MaxWidth < 1)
    throw Exception(QStringLiteral("Largura de linha inválida: %1").arg(MaxWidth));

  // The caller's remainder is trimmed in place, so blanks left after the previous cut (or the LF
  // of a CR LF) vanish here.
  Text = TrimBlanks(Text);
  const qsizetype width = MaxWidth;

  qsizetype lineBreak = -1;
  for (qsizetype i = 0; i < Text.size() && lineBreak < 0; ++i)
    if (isLineBreak(Text[i]))
      lineBreak = i;

  QString line;
  // When the text fits, a line break in it still takes the next branch, because such a break
  // always lies below the width.
  if (Text.size() <= width && lineBreak < 0) {
    line = Text;
    Text.clear();
  } else if (lineBreak >= 0 && lineBreak < width) {
    // The break goes with the line; whatever follows it (the LF of a CR LF)
    // is trimmed by the next call.
    line = Text.left(lineBreak);
    Text.remove(0, lineBreak + 1);
  } else {
    // A break at or past the width falls through to here. The search runs back from index width -
    // 1. With width 6, "abc def ghi" cuts at the blank at 3, giving "abc" and leaving "def ghi".
    // "abcdefgh" at width 3 has no blank, giving "abc" and leaving "defgh".
    const qsizetype blank = Text.lastIndexOf(u' ', width - 1);
    const qsizetype cut = blank >= 0 ? blank : width;
    line = Text.left(cut);
    Text.remove(0, blank >= 0 ? cut + 1 : cut);
  }
  return line;
}

namespace {

// The base letter of each accented Latin-1 letter, from U+00C0 to U+00FF;
// 0 where the character stays as it is.
constexpr std::array<char, 64> AccentFolds = {
    'A', 'A', 'A', 'A', 'A', 'A', 0,   'C',  // C0-C7
    'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // C8-CF
    0,   'N', 'O', 'O', 'O', 'O', 'O', 0,    // D0-D7
    0,   'U', 'U', 'U', 'U', 'Y', 0,   0,    // D8-DF
    'a', 'a', 'a', 'a', 'a', 'a', 0,   'c',  // E0-E7
    'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E8-EF
    0,   'n', 'o', 'o', 'o', 'o', 'o', 0,    // F0-F7
    0,   'u', 'u', 'u', 'u', 'y', 0,   'y',  // F8-FF
};

constexpr char16_t CapitalYDiaeresis = 0x0178;

}  // namespace

QString RemoveAccents(const QString& Text) {
  QString result = Text;
  for (QChar& c : result) {
    const char16_t code = c.unicode();
    // U+0178 lies outside the U+00C0 to U+00FF range of the table, so it has its own test.
    if (code == CapitalYDiaeresis)
      c = u'Y';
    else if (code >= 0xC0 && code <= 0xFF && AccentFolds[code - 0xC0] != 0)
      c = QChar(AccentFolds[code - 0xC0]);
  }
  return result;
}

namespace {

// Words of the numbers, index = value (index 0 unused).
const std::array<const char16_t*, 20> UnitWords = {
    u"",      u"UM",     u"DOIS",     u"TRÊS",      u"QUATRO",    u"CINCO",   u"SEIS",
    u"SETE",  u"OITO",   u"NOVE",     u"DEZ",       u"ONZE",      u"DOZE",    u"TREZE",
    u"CATORZE", u"QUINZE", u"DEZESSEIS", u"DEZESSETE", u"DEZOITO", u"DEZENOVE"};
const std::array<const char16_t*, 10> TensWords = {
    u"",        u"DEZ",     u"VINTE",    u"TRINTA",  u"QUARENTA",
    u"CINQUENTA", u"SESSENTA", u"SETENTA", u"OITENTA", u"NOVENTA"};
const std::array<const char16_t*, 10> HundredsWords = {
    u"",           u"CENTO",      u"DUZENTOS",  u"TREZENTOS",  u"QUATROCENTOS",
    u"QUINHENTOS", u"SEISCENTOS", u"SETECENTOS", u"OITOCENTOS", u"NOVECENTOS"};

// Words of 1 to 99; empty for 0.
QString WordsUpTo99(int Value) {
  if (Value < 20)
    return QString::fromUtf16(UnitWords[Value]);
  QString words = QString::fromUtf16(TensWords[Value / 10]);
  // Tens and units are joined with " E ": 45 gives "QUARENTA E CINCO"; 40 gives "QUARENTA".
  if (Value % 10 != 0)
    words += QStringLiteral(" E ") + QString::fromUtf16(UnitWords[Value % 10]);
  return words;
}

// Words of 101 to 999.
QString WordsHundreds(int Value) {
  QString words = QString::fromUtf16(HundredsWords[Value / 100]);
  // For example, 234 gives "DUZENTOS E TRINTA E QUATRO".
  if (Value % 100 != 0)
    words += QStringLiteral(" E ") + WordsUpTo99(Value % 100);
  return words;
}

// Words of a group of up to three digits, read by its value; empty for 0.
QString WordsUpTo999(int Value) {
  // Only exactly 100 reads "CEM"; 101 to 199 begin with "CENTO".
  if (Value == 100)
    return QStringLiteral("CEM");
  return Value < 100 ? WordsUpTo99(Value) : WordsHundreds(Value);
}

// Amounts from here on have more than four integer groups.
constexpr long double OneTrillion = 1e12L;

}  // namespace

QString AmountInWords(double AAmount, const QString& ASingular, const QString& APlural) {
  // Rounding first makes the currency word follow the cents written
  // (0.999 is UM REAL, not ZERO REAIS, UM CENTAVO).
  const long double amount = RoundHalfAwayAt(AAmount, -2);
  // The negated comparison also rejects NaN. Below 10^12 the integer part has at most four groups.
  if (!(amount >= 0) || amount >= OneTrillion)
    throw EConvertError(QStringLiteral("Valor fora da faixa para escrever por extenso: %1")
                            .arg(AAmount, 0, 'f', 2));
  if (amount == 0)
    return UpperCaseSameLength(QStringLiteral("ZERO ") + APlural);

  // Integer groups of three digits from the left, then the cents group.
  TFormatSettings masked;
  // Fixed separators make the split independent of the locale. 1234.56 formats as "1.234,56";
  // replacing the comma and splitting gives "1", "234" and "56", and the last is taken as the
  // cents.
  masked.ThousandSeparator = u'.';
  masked.DecimalSeparator = u',';
  QStringList groups = FormatFloatMask(QStringLiteral("#,##0.00"), amount, masked)
                           .replace(u',', u'.')
                           .split(u'.');
  const int cents = groups.takeLast().toInt();
  std::vector<int> integerGroups;
  for (const QString& group : groups)
    integerGroups.push_back(group.toInt());

  QString result;
  size_t next = 0;
  const size_t count = integerGroups.size();
  if (count >= 4) {
    const int group = integerGroups[next++];
    // The leading group of a formatted number is never 0, so the billions are written without a
    // zero check.
    result += WordsUpTo999(group) + (group == 1 ? QStringLiteral(" BILHÃO") : QStringLiteral(" BILHÕES"));
  }
  if (count >= 3) {
    const int group = integerGroups[next++];
    // Zero groups are skipped, so 1000005 reads "UM MILHÃO E CINCO".
    if (group != 0) {
      if (!result.isEmpty())
        result += QStringLiteral(", ");
      result += WordsUpTo999(group) + (group == 1 ? QStringLiteral(" MILHÃO") : QStringLiteral(" MILHÕES"));
    }
  }
  if (count >= 2) {
    const int group = integerGroups[next++];
    if (group != 0) {
      if (!result.isEmpty())
        result += QStringLiteral(", ");
      result += WordsUpTo999(group) + QStringLiteral(" MIL");
    }
  }
  const int units = integerGroups[next];
  if (units > 0) {
    if (!result.isEmpty())
      result += QStringLiteral(" E ");
    result += WordsUpTo999(units);
  }

  const qint64 whole = static_cast<qint64>(amount);
  // The count comes from the rounded amount, truncated. Exactly one million, ten million, one
  // hundred million and one billion take " DE " before the plural, as in "UM MILHÃO DE REAIS".
  // Other amounts take the plain plural.
  if (whole == 1)
    result += QStringLiteral(" ") + ASingular;
  else if (whole == 1000000 || whole == 10000000 || whole == 100000000 || whole == 1000000000)
    result += QStringLiteral(" DE ") + APlural;
  else if (whole != 0)
    result += QStringLiteral(" ") + APlural;

  if (cents != 0) {
    if (whole > 0)
      result += QStringLiteral(", ");
    result += WordsUpTo999(cents) + (cents == 1 ? QStringLiteral(" CENTAVO") : QStringLiteral(" CENTAVOS"));
    // A cents-only amount names the currency after the cents: 0.50 gives "CINQUENTA CENTAVOS DE "
    // followed by ASingular.
    if (whole == 0)
      result += QStringLiteral(" DE ") + ASingular;
  }
  return UpperCaseSameLength(result);
}
