#include "VelUtilMath.h"

#include "VelBase.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// ---- Exact decimal digits of a binary value ----

// A non-negative value as decimal digits: the integer part without leading
// zeros (empty for 0) and the fraction digits.
struct DecimalDigits {
  std::string intPart;
  std::string fracPart;
};

// The exact decimal expansion of a finite, non-negative value. Every binary
// digit below the point adds exactly one decimal digit, so printing that many
// fraction digits never rounds.
DecimalDigits exactDigits(long double AbsValue) {
  int exponent2 = 0;
  std::frexp(AbsValue, &exponent2);
  const int fractionDigits = std::max(0, LDBL_MANT_DIG - exponent2);
  const int integerDigits = std::max(0, exponent2) * 30103 / 100000 + 2;
  std::string text(static_cast<size_t>(integerDigits + fractionDigits + 2), '\0');
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), AbsValue,
                                          std::chars_format::fixed, fractionDigits);
  (void)error;  // the buffer is large enough for every finite value
  text.resize(static_cast<size_t>(end - text.data()));

  DecimalDigits digits;
  const size_t point = text.find('.');
  digits.intPart = text.substr(0, point);
  if (point != std::string::npos)
    digits.fracPart = text.substr(point + 1);
  const size_t firstNonZero = digits.intPart.find_first_not_of('0');
  digits.intPart.erase(0, firstNonZero == std::string::npos ? digits.intPart.size() : firstNonZero);
  return digits;
}

// Adds one unit in the last place of a digit string; returns true when the
// addition carries out of its first digit (the string is then all "0").
bool incrementDigits(std::string& Digits) {
  for (auto it = Digits.rbegin(); it != Digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  return true;
}

// Keeps Keep digits of Digits, rounding half away from zero: the digits are
// exact, so the first dropped digit alone tells whether the rest is at least
// one half. Returns true when the rounding carries out of the first digit.
bool roundDigitsAt(std::string& Digits, size_t Keep) {
  if (Keep >= Digits.size()) {
    Digits.resize(Keep, '0');
    return false;
  }
  const bool up = Digits[Keep] >= '5';
  Digits.resize(Keep);
  return up && incrementDigits(Digits);
}

// The value rounded half away from zero to Decimals fraction digits.
DecimalDigits roundedToDecimals(const DecimalDigits& Exact, int Decimals) {
  std::string all = Exact.intPart + Exact.fracPart;
  size_t intLength = Exact.intPart.size();
  if (roundDigitsAt(all, intLength + static_cast<size_t>(Decimals))) {
    all.insert(all.begin(), '1');
    ++intLength;
  }
  DecimalDigits rounded{all.substr(0, intLength), all.substr(intLength)};
  const size_t firstNonZero = rounded.intPart.find_first_not_of('0');
  rounded.intPart.erase(0, firstNonZero == std::string::npos ? rounded.intPart.size() : firstNonZero);
  return rounded;
}

bool isZeroDigits(const DecimalDigits& Digits) {
  return Digits.intPart.empty() && Digits.fracPart.find_first_not_of('0') == std::string::npos;
}

// ---- Text of special values ----

// Not-a-number and the infinities are written as words, never as digits.
bool specialValueText(long double Value, QString& Text) {
  if (std::isnan(Value))
    Text = QStringLiteral("NAN");
  else if (std::isinf(Value))
    Text = Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  else
    return false;
  return true;
}

// ---- General form ----

constexpr int generalSignificantDigits = 15;
// Outside these decimal exponents the general form uses the exponent form:
// from 1E15 up, and below 1E-5.
constexpr int generalMaxFixedExponent = generalSignificantDigits - 1;
constexpr int generalMinFixedExponent = -5;

// Shortest general form of a finite value: up to 15 significant digits,
// rounded half away from zero, without trailing zeros.
QString formatGeneral(long double Value, const TFormatSettings& Settings) {
  const DecimalDigits exact = exactDigits(std::fabs(Value));
  std::string all = exact.intPart + exact.fracPart;
  const size_t firstNonZero = all.find_first_not_of('0');
  if (firstNonZero == std::string::npos)
    return QStringLiteral("0");

  // Decimal exponent of the first significant digit.
  int exponent = static_cast<int>(exact.intPart.size()) - static_cast<int>(firstNonZero) - 1;
  std::string significant = all.substr(firstNonZero);
  if (roundDigitsAt(significant, std::min<size_t>(significant.size(), generalSignificantDigits))) {
    significant.insert(significant.begin(), '1');
    ++exponent;
  }
  significant.erase(significant.find_last_not_of('0') + 1);

  QString text = Value < 0 ? QStringLiteral("-") : QString();
  const QString digits = QString::fromLatin1(significant);
  if (exponent > generalMaxFixedExponent || exponent < generalMinFixedExponent) {
    text += digits.left(1);
    if (digits.size() > 1)
      text += Settings.DecimalSeparator + digits.mid(1);
    text += u'E' + QString::number(exponent);
  } else if (exponent >= 0) {
    text += digits.left(exponent + 1).leftJustified(exponent + 1, u'0');
    if (digits.size() > exponent + 1)
      text += Settings.DecimalSeparator + digits.mid(exponent + 1);
  } else {
    text += u'0' + QString(Settings.DecimalSeparator) + QString(-exponent - 1, u'0') + digits;
  }
  return text;
}

// ---- Masks ----

// What one section of a mask asks for.
struct SectionLayout {
  bool grouping = false;
  bool hasPoint = false;
  int intPlaceholders = 0;  // "0" and "#" before the decimal point
  int minIntDigits = 0;     // placeholders from the first "0" to the point
  int decimals = 0;         // "0" and "#" after the decimal point
  int minDecimals = 0;      // placeholders up to the last "0" after the point
};

SectionLayout layoutOf(const QString& Section) {
  SectionLayout layout;
  int firstIntZero = -1;
  for (const QChar c : Section) {
    const bool placeholder = c == u'0' || c == u'#';
    if (!layout.hasPoint) {
      if (placeholder) {
        if (c == u'0' && firstIntZero < 0)
          firstIntZero = layout.intPlaceholders;
        ++layout.intPlaceholders;
      } else if (c == u',') {
        layout.grouping = true;
      } else if (c == u'.') {
        layout.hasPoint = true;
      }
    } else if (placeholder) {
      ++layout.decimals;
      if (c == u'0')
        layout.minDecimals = layout.decimals;
    }
  }
  if (firstIntZero >= 0)
    layout.minIntDigits = layout.intPlaceholders - firstIntZero;
  return layout;
}

// Writes rounded digits through a mask section. Integer digits fill the
// integer placeholders from the right; digits beyond them go to the first
// placeholder (or before the point when there is none). Fraction digits fill
// the fraction placeholders from the left; trailing zeros in "#" places are
// dropped, and the decimal separator is written only when a fraction digit
// is. "," and a second "." are markers and are not copied.
QString applySection(const QString& Section, const SectionLayout& Layout,
                     const DecimalDigits& Digits, const TFormatSettings& Settings) {
  const QString intDigits = QString::fromLatin1(Digits.intPart).rightJustified(Layout.minIntDigits, u'0');
  const int intLength = static_cast<int>(intDigits.size());
  int fracKept = Layout.decimals;
  while (fracKept > Layout.minDecimals && Digits.fracPart[static_cast<size_t>(fracKept - 1)] == '0')
    --fracKept;

  QString text;
  // Digit k counts from the units digit (k = 0) to the left.
  auto putIntDigit = [&](int k) {
    text += intDigits[intLength - 1 - k];
    if (Layout.grouping && k > 0 && k % 3 == 0)
      text += Settings.ThousandSeparator;
  };

  bool pastPoint = false;
  int intPlace = 0;
  int fracPlace = 0;
  for (const QChar c : Section) {
    const bool placeholder = c == u'0' || c == u'#';
    if (!pastPoint && placeholder) {
      const int k = Layout.intPlaceholders - 1 - intPlace;
      for (int d = intPlace == 0 ? intLength - 1 : k; d >= k; --d)
        if (d < intLength)
          putIntDigit(d);
      ++intPlace;
    } else if (!pastPoint && c == u'.') {
      pastPoint = true;
      if (Layout.intPlaceholders == 0)
        for (int d = intLength - 1; d >= 0; --d)
          putIntDigit(d);
      if (fracKept > 0)
        text += Settings.DecimalSeparator;
    } else if (pastPoint && placeholder) {
      if (fracPlace < fracKept)
        text += QChar::fromLatin1(Digits.fracPart[static_cast<size_t>(fracPlace)]);
      ++fracPlace;
    } else if (c != u',' && c != u'.') {
      text += c;
    }
  }
  return text;
}

}  // namespace

QString DecimalMask(int Decimals, bool WithThousands) {
  if (Decimals <= 0)
    return QStringLiteral("0");
  return (WithThousands ? QStringLiteral(",0.") : QStringLiteral("0.")) + QString(Decimals, u'0');
}

QString FormatFloatMask(const QString& Mask, long double Value, const TFormatSettings& Settings) {
  QString special;
  if (specialValueText(Value, special))
    return special;
  if (Mask.isEmpty())
    return formatGeneral(Value, Settings);

  const QStringList sections = Mask.split(u';');
  const QString& positive = sections[0];
  const QString negative = sections.size() > 1 ? sections[1] : QString();
  const DecimalDigits exact = exactDigits(std::fabs(Value));

  // A negative value takes the second section, when there is one, as its
  // absolute value; otherwise the first with a minus sign. A value that
  // rounds to zero is written as zero, never as "-0".
  if (Value < 0) {
    const QString& section = negative.isEmpty() ? positive : negative;
    const SectionLayout layout = layoutOf(section);
    const DecimalDigits rounded = roundedToDecimals(exact, layout.decimals);
    if (!isZeroDigits(rounded)) {
      const QString text = applySection(section, layout, rounded, Settings);
      return negative.isEmpty() ? u'-' + text : text;
    }
  }
  const SectionLayout layout = layoutOf(positive);
  const DecimalDigits rounded =
      Value < 0 ? roundedToDecimals(DecimalDigits(), layout.decimals) : roundedToDecimals(exact, layout.decimals);
  return applySection(positive, layout, rounded, Settings);
}

QString FormatDecimalComma(long double Value, const QString& Mask) {
  TFormatSettings settings = StartupFormatSettings();
  settings.DecimalSeparator = u',';
  settings.ThousandSeparator = u'.';
  return FormatFloatMask(Mask.isEmpty() ? DecimalMask(2, true) : Mask, Value, settings);
}

QString FormatDecimalPlain(double Value, QChar DecimalChar, const QString& Mask) {
  const TFormatSettings settings = FormatSettings();
  QString text = FormatFloatMask(Mask, Value, settings);
  if (settings.DecimalSeparator != settings.ThousandSeparator)
    text.remove(settings.ThousandSeparator);
  if (DecimalChar != settings.DecimalSeparator)
    text.replace(settings.DecimalSeparator, DecimalChar);
  return text;
}

namespace {

[[noreturn]] void raiseNotFloat(const QString& Text) {
  throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
}

// The parts of a decimal number whose shape has been checked: ASCII digits
// only, the exponent already read as a number.
struct NumberParts {
  bool negative = false;
  std::string intDigits;
  std::string fracDigits;
  long long exponent = 0;
};

// Largest exponent magnitude kept while reading; far beyond any double.
constexpr long long exponentLimit = 100000;

// Converts checked parts to the nearest double. A value too small for a
// double becomes a zero of its sign; a value too large raises.
double toDouble(const NumberParts& Parts, const QString& Text) {
  std::string ascii = Parts.intDigits;
  if (!Parts.fracDigits.empty())
    ascii += '.' + Parts.fracDigits;
  ascii += 'e' + std::to_string(Parts.exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (error == std::errc::result_out_of_range) {
    const std::string all = Parts.intDigits + Parts.fracDigits;
    const long long firstNonZero = static_cast<long long>(all.find_first_not_of('0'));
    const long long magnitude = static_cast<long long>(Parts.intDigits.size()) - firstNonZero + Parts.exponent;
    if (magnitude > 0)
      raiseNotFloat(Text);
    value = 0;
  } else if (error != std::errc() || end != ascii.data() + ascii.size()) {
    raiseNotFloat(Text);
  }
  return Parts.negative ? -value : value;
}

bool isAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

// Reads a run of ASCII digits from Position on.
std::string takeDigits(const QString& Text, qsizetype& Position) {
  std::string digits;
  while (Position < Text.size() && isAsciiDigit(Text[Position]))
    digits += static_cast<char>(Text[Position++].unicode());
  return digits;
}

// Splits "[sign] digits [Separator digits] [E [sign] digits]" into its parts;
// false for any other shape (at least one mantissa digit is needed).
bool splitNumber(const QString& Text, QChar Separator, NumberParts& Parts) {
  qsizetype i = 0;
  if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-'))
    Parts.negative = Text[i++] == u'-';
  Parts.intDigits = takeDigits(Text, i);
  if (i < Text.size() && Text[i] == Separator) {
    ++i;
    Parts.fracDigits = takeDigits(Text, i);
  }
  if (Parts.intDigits.empty() && Parts.fracDigits.empty())
    return false;
  if (i < Text.size() && (Text[i] == u'E' || Text[i] == u'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-'))
      negativeExponent = Text[i++] == u'-';
    const std::string exponentDigits = takeDigits(Text, i);
    if (exponentDigits.empty())
      return false;
    for (const char digit : exponentDigits)
      Parts.exponent = std::min(exponentLimit, Parts.exponent * 10 + (digit - '0'));
    if (negativeExponent)
      Parts.exponent = -Parts.exponent;
  }
  return i == Text.size();
}

}  // namespace

double ParseDecimal(const QString& Text) {
  const QChar separator = FormatSettings().DecimalSeparator;
  QString text = Text.trimmed();
  if (separator != u'.')
    text.replace(u'.', separator);
  if (separator != u',')
    text.replace(u',', separator);
  // Only the last mark is the decimal mark; the others were grouping.
  for (qsizetype marks = text.count(separator); marks > 1; --marks)
    text.remove(text.indexOf(separator), 1);

  NumberParts parts;
  if (!splitNumber(text, separator, parts))
    raiseNotFloat(Text);
  return toDouble(parts, Text);
}

double ParseDecimalDef(const QString& Text, double Default) {
  if (Text.isEmpty())
    return Default;
  try {
    return ParseDecimal(Text);
  } catch (const EConvertError&) {
    return Default;
  }
}

double ImpliedDecimalsToFloat(const QString& Digits, int Decimals) {
  if (Digits.isEmpty() || !std::all_of(Digits.begin(), Digits.end(), isAsciiDigit))
    raiseNotFloat(Digits);
  const qsizetype decimals = std::max(0, Decimals);
  const QString filled = Digits.rightJustified(decimals, u'0');
  NumberParts parts;
  parts.intDigits = filled.left(filled.size() - decimals).toStdString();
  parts.fracDigits = filled.right(decimals).toStdString();
  return toDouble(parts, Digits);
}

long double RoundHalfAwayAt(long double Value, int Digit) {
  // Scaling by a power of ten that is exact as a long double (up to 10^27)
  // keeps the scaled value exact for doubles; the fraction is then compared
  // with one half directly, since adding 0.5 could itself round up.
  const long double factor = std::pow(10.0L, std::abs(Digit));
  const long double scaled = Digit < 0 ? Value * factor : Value / factor;
  long double whole = std::trunc(scaled);
  if (std::fabs(scaled - whole) >= 0.5L)
    whole += scaled < 0 ? -1.0L : 1.0L;
  return Digit < 0 ? whole / factor : whole * factor;
}

long double TruncFix(long double Value) { return std::trunc(RoundHalfAwayAt(Value, -9)); }

int CompareWithTolerance(double Value1, double Value2, double Tolerance) {
  const double difference = static_cast<double>(RoundHalfAwayAt(std::fabs(Value1 - Value2), -9));
  if (difference <= Tolerance)
    return 0;
  return Value1 >= Value2 ? 1 : -1;
}

bool IsZeroFloat(double Value) { return Value == 0.0; }

bool IsNonZeroFloat(double Value) { return Value != 0.0; }

bool IsZeroInt(qint64 Value) { return Value == 0; }
