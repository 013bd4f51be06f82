/*
 * Formats numbers through the ten fixed masks and reads number texts strictly in the current
 * settings. Formatters pick a mask entry and hand it with the value to FormatFloatMask, padding
 * only when a width is given. Readers check the text's shape themselves and only then convert, so
 * a text of the wrong shape raises EConvertError before any conversion. Currency values count
 * ten-thousandths and are divided or multiplied by 10000 on the way.
 */
#include "EuFmt.h"

#include "EuString.h"
#include "VelBase.h"
#include "VelUtilMath.h"
#include "VelUtilStrings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

// Callers number the entries from 1 (maskEntry), so entry 1 is index 0; each trailing comment
// gives the entry number.
const char16_t* const EuNumberMasks[EuMaskCount] = {
    u"#,##0.00",       // 1 money
    u"#,##0.00##",     // 2
    u"#,##0.00# Kg",   // 3
    u"#,##0.00####%",  // 4 percentage
    u"#,##0%",         // 5
    u"#,##0.###",      // 6 quantity
    u"#,##0",          // 7
    u"#,##0.0",        // 8
    u"#,##0",          // 9
    u"#,##0 km/h",     // 10
};

namespace {

// Entry must be 1 to 10: maskEntry(4) reads index 3, the percentage mask.
QString maskEntry(int Entry) { return QString::fromUtf16(EuNumberMasks[Entry - 1]); }

// Reads a number written with DecimalSeparator: an optional sign, digits
// with at most one separator (at least one digit), an optional exponent.
// False for anything else.
bool tryReadNumber(const QString& Text, QChar DecimalSeparator, long double& Result) {
  const QString text = Text.trimmed();
  // An ASCII copy is built with '.' as separator, because from_chars ignores the locale: "-1,5E3"
  // with ',' becomes "-1.5e3", read as -1500.
  std::string ascii;
  ascii.reserve(static_cast<size_t>(text.size()));
  qsizetype i = 0;
  const auto digitsFrom = [&](qsizetype& At) {
    const qsizetype start = At;
    while (At < text.size() && IsDigitChar(text[At]))
      ascii.push_back(static_cast<char>(text[At++].unicode()));
    return At - start;
  };

  // A '+' is left out of the copy, since from_chars does not accept a leading plus sign.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-')
      ascii.push_back('-');
    ++i;
  }
  qsizetype digits = digitsFrom(i);
  if (i < text.size() && text[i] == DecimalSeparator) {
    ascii.push_back('.');
    ++i;
    digits += digitsFrom(i);
  }
  // The count covers both sides of the separator, so ",5" and "5," pass and a lone "," fails.
  if (digits == 0)
    return false;
  // An exponent needs at least one digit: "1E" fails.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
      ascii.push_back(static_cast<char>(text[i++].unicode()));
    if (digitsFrom(i) == 0)
      return false;
  }
  // Anything left over fails, thousands separators too: with ',' as separator, "1.234,5" stops at
  // the '.'.
  if (i != text.size())
    return false;

  const char* first = ascii.data();
  const char* last = first + ascii.size();
  const auto [end, error] = std::from_chars(first, last, Result);
  // A value outside the range of long double gives an error code, so false.
  return error == std::errc() && end == last;
}

long double readNumber(const QString& Text) {
  long double value = 0;
  if (!tryReadNumber(Text, FormatSettings().DecimalSeparator, value))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
  return value;
}

}  // namespace

QString FormatNumberMask(const QString& Mask, long double Value, quint8 Width) {
  const QString text = FormatFloatMask(Mask, Value, FormatSettings());
  // Width 0 keeps the text as it comes; any other width pads or cuts it.
  return Width != 0 ? PadLeft(text, Width) : text;
}

QString FormatMoney(long double Value, quint8 Width) {
  return FormatNumberMask(maskEntry(1), Value, Width);
}

QString FormatPercent(long double Value, quint8 Width) {
  return FormatNumberMask(maskEntry(4), Value, Width);
}

QString FormatQuantity(long double Value, quint8 Width) {
  return FormatNumberMask(maskEntry(6), Value, Width);
}

QString FloatToText(long double Value) { return FormatFloatMask(QString(), Value, FormatSettings()); }

QString CurrencyToText(TCurrency Value) {
  // 12345 gives the text of 1.2345.
  return FloatToText(static_cast<long double>(Value) / 10000.0L);
}

double TextToFloat(const QString& Text) {
  const long double value = readNumber(Text);
  // A number that fits long double but not double is refused here instead of becoming infinite.
  if (std::fabs(value) > std::numeric_limits<double>::max())
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
  return static_cast<double>(value);
}

TCurrency TextToCurrency(const QString& Text) {
  // "1,23456" with ',' gives 12345.6, which llroundl rounds to 12346.
  const long double scaled = readNumber(Text) * 10000.0L;
  // The largest magnitude that still rounds into a 64-bit value.
  constexpr long double Limit = 9223372036854775807.0L;
  // The range is checked before rounding, because llroundl gives no usable result outside the
  // 64-bit range.
  if (std::fabs(scaled) >= Limit)
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
  return static_cast<TCurrency>(std::llroundl(scaled));
}

int TextToInteger(const QString& Text) {
  const QString text = Text.trimmed();
  qsizetype i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
    ++i;
  // An empty text or a lone sign is invalid. Only a sign and digits reach toInt, which still fails
  // on a value beyond 32 bits and leaves converted false.
  bool valid = i < text.size();
  for (qsizetype j = i; j < text.size() && valid; ++j)
    valid = IsDigitChar(text[j]);
  bool converted = false;
  const int value = valid ? text.toInt(&converted) : 0;
  if (!converted)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return value;
}
