/*
 * Converts between TDateTime and text: short digit-only entries for dates and times are read by
 * position, other texts go to the settings-driven reader, and values are written either in fixed
 * day/month/year and hour:minute shapes or in the formats of the current settings.
 * FormatSettings() is read again on every call, so a change to the settings affects the next call.
 * Failed reads throw EConvertError quoting the whole input text.
 */
#include "EuDateTime.h"

#include "EuFmt.h"
#include "EuString.h"
#include "VelBase.h"

#include <cmath>

namespace {

struct DateParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Min = 0;
  int Sec = 0;
  int MSec = 0;
};

DateParts decode(TDateTime Value) {
  DateParts parts;
  DecodeDateTime(Value, parts.Year, parts.Month, parts.Day, parts.Hour, parts.Min, parts.Sec,
                 parts.MSec);
  return parts;
}

// A year below 100 placed in the settings' two-digit-year window before the
// current year.
int placeInCenturyWindow(int Year, int CurrentYear, int Window) {
  // With Year 5, CurrentYear 2024 and Window 50, base is 1974 and year starts as 1905, which is
  // below base, so it becomes 2005. With Window 0 the year stays in the current century: Year 30
  // with 2024 gives 2030.
  const int base = CurrentYear - Window;
  int year = (base / 100) * 100 + Year;
  if (Window != 0 && year < base)
    year += 100;
  return year;
}

QString monthName(const QStringList& Names, int Month) {
  // A list shorter than twelve names gives an empty string for months past its end rather than
  // indexing out of range.
  if (Month < 1 || Month > 12 || Month > Names.size())
    return QString();
  return Names[Month - 1];
}

[[noreturn]] void raiseInvalidTime(const QString& Text) {
  throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(Text));
}

}  // namespace

// Digit-only texts of length 1, 2, 4, 6 or 8 are read as DD, DDMM, DDMMYY or DDMMYYYY, with the
// missing month and year taken from today. For example "150324" gives day 15, month 3 and year 24
// before windowing. Any other text, including an empty one, goes to TextToDate.
TDateTime ParseDateDigits(const QString& Text) {
  const qsizetype length = Text.size();
  const bool digitsOnly = Text == OnlyDigits(Text);
  if (!digitsOnly || (length != 1 && length != 2 && length != 4 && length != 6 && length != 8))
    return TextToDate(Text);

  const DateParts today = decode(Now());
  int year = today.Year;
  int month = today.Month;
  const int day = Text.left(2).toInt();
  if (length > 3)
    month = Text.mid(2, 2).toInt();
  if (length >= 6)
    year = Text.mid(4).toInt();
  // An eight-digit text whose year is below 100, such as "01010050", is windowed too.
  if (year < 100)
    year = placeInCenturyWindow(year, today.Year, FormatSettings().TwoDigitYearCenturyWindow);
  return EncodeDate(year, month, day);
}

TDateTime ParseTimeDigits(const QString& Text) {
  QString hour;
  QString minute;
  QString second;
  // Digit-only lengths 1 or 2 are hours, 4 is HHMM and 6 is HHMMSS. Other lengths leave all three
  // parts empty.
  if (Text == OnlyDigits(Text)) {
    switch (Text.size()) {
      case 1:
      case 2:
        hour = Text;
        minute = second = QStringLiteral("0");
        break;
      case 4:
        hour = Text.left(2);
        minute = Text.mid(2, 2);
        second = QStringLiteral("0");
        break;
      case 6:
        hour = Text.left(2);
        minute = Text.mid(2, 2);
        second = Text.mid(4, 2);
        break;
      default:
        break;
    }
  } else {
    const QChar separator = FormatSettings().TimeSeparator;
    QString rest = Text;
    ExtractToken(rest, hour, separator);
    ExtractToken(rest, minute, separator);
    ExtractToken(rest, second, separator);
    // Seconds default to zero only when both hour and minute were given.
    if (!hour.isEmpty() && !minute.isEmpty() && second.isEmpty())
      second = QStringLiteral("0");
  }

  // A failed conversion of any part and an out-of-range time both end in the same message.
  // raiseInvalidTime never returns, so no return follows the catch.
  try {
    TDateTime result = 0;
    if (!TryEncodeTime(TextToInteger(hour), TextToInteger(minute), TextToInteger(second), 0,
                       result))
      raiseInvalidTime(Text);
    return result;
  } catch (const EConvertError&) {
    raiseInvalidTime(Text);
  }
}

TDateTime TruncateToMinute(TDateTime Value) {
  const DateParts parts = decode(Value);
  // Seconds and milliseconds are dropped.
  return EncodeDateTime(parts.Year, parts.Month, parts.Day, parts.Hour, parts.Min, 0, 0);
}

int MonthOf(TDateTime Value) { return decode(Value).Month; }

QString ShortMonthName(int Month) { return monthName(FormatSettings().ShortMonthNames, Month); }

QString LongMonthName(int Month) { return monthName(FormatSettings().LongMonthNames, Month); }

QString ShortMonthNameOf(TDateTime Value) { return ShortMonthName(MonthOf(Value)); }

QString LongMonthNameOf(TDateTime Value) { return LongMonthName(MonthOf(Value)); }

QString FormatDateDMY(TDateTime Value) {
  const DateParts parts = decode(Value);
  // The day/month/year order is fixed whatever the settings' date format.
  return StrZero(parts.Day, 2) + u'/' + StrZero(parts.Month, 2) + u'/' + StrZero(parts.Year, 4);
}

QString FormatTimeHM(TDateTime Value, bool WithSeconds) {
  const DateParts parts = decode(Value);
  QString text = StrZero(parts.Hour, 2) + u':' + StrZero(parts.Min, 2);
  if (WithSeconds)
    text += u':' + StrZero(parts.Sec, 2);
  return text;
}

QString DateToText(TDateTime Value) {
  const TFormatSettings settings = FormatSettings();
  return FormatDateTime(settings.ShortDateFormat, Value, settings);
}

QString TimeToText(TDateTime Value) {
  const TFormatSettings settings = FormatSettings();
  return FormatDateTime(settings.LongTimeFormat, Value, settings);
}

QString ShortTimeToText(TDateTime Value) {
  const TFormatSettings settings = FormatSettings();
  return FormatDateTime(settings.ShortTimeFormat, Value, settings);
}

QString DateTimeToText(TDateTime Value) {
  const TFormatSettings settings = FormatSettings();
  const DateParts parts = decode(Value);
  // Only hour, minute and second are tested, so a value with milliseconds alone still prints as a
  // date.
  if (parts.Hour == 0 && parts.Min == 0 && parts.Sec == 0)
    return FormatDateTime(settings.ShortDateFormat, Value, settings);
  return FormatDateTime(settings.ShortDateFormat + u' ' + settings.LongTimeFormat, Value, settings);
}

TDateTime TextToDate(const QString& Text) {
  const TFormatSettings settings = FormatSettings();
  // The date-time reader also takes times; a date text holds none.
  const bool holdsTime =
      settings.TimeSeparator != settings.DateSeparator && Text.contains(settings.TimeSeparator);
  TDateTime result = 0;
  // A read value with a fractional part means a time was parsed, so it is rejected as well.
  if (holdsTime || !TryStrToDateTime(Text, settings, result) || result != std::trunc(result))
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(Text));
  return result;
}

TDateTime TextToDateTime(const QString& Text) {
  TDateTime result = 0;
  if (!TryStrToDateTime(Text, FormatSettings(), result))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
  return result;
}
