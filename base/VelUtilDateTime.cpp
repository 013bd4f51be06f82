#include "VelUtilDateTime.h"

#include "VelBase.h"
#include "VelUtilStrings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr qint64 kMSecsPerDay = 86400000;

// Day number of 1899-12-30 counted from 1970-01-01.
constexpr qint64 kDayZeroFromUnixEpoch = -25569;

constexpr qint64 kFirstDay = static_cast<qint64>(MinDateTime);
constexpr qint64 kLastDay = static_cast<qint64>(MaxDateTime);

constexpr int kDaysInMonth[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

bool isLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

// Days from 1970-01-01 to a proleptic Gregorian date (negative before it).
constexpr qint64 daysFromCivil(qint64 Year, int Month, int Day) {
  Year -= Month <= 2 ? 1 : 0;
  const qint64 era = (Year >= 0 ? Year : Year - 399) / 400;
  const qint64 yearOfEra = Year - era * 400;
  const qint64 dayOfYear = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
  const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

static_assert(daysFromCivil(1899, 12, 30) == kDayZeroFromUnixEpoch);
static_assert(daysFromCivil(1, 1, 1) - kDayZeroFromUnixEpoch == kFirstDay);
static_assert(daysFromCivil(9999, 12, 31) - kDayZeroFromUnixEpoch == kLastDay);

// The proleptic Gregorian date of a day counted from 1970-01-01.
void civilFromDays(qint64 Days, int& Year, int& Month, int& Day) {
  Days += 719468;
  const qint64 era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const qint64 dayOfEra = Days - era * 146097;
  const qint64 yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
  Day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  Month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  Year = static_cast<int>(yearOfEra + era * 400 + (Month <= 2 ? 1 : 0));
}

// A value split into its day and its time of day in whole milliseconds. The
// integer part is the day, also below zero, and the absolute value of the
// fraction is the time: -1.25 is day -1 at 06:00. False outside the valid
// range.
struct DayAndTime {
  qint64 Day = 0;
  qint64 MSec = 0;
};

bool splitValue(TDateTime Value, DayAndTime& Result) {
  if (!std::isfinite(Value) || Value <= MinDateTime - 1.0 || Value >= MaxDateTime + 1.0)
    return false;
  const double day = std::trunc(Value);
  qint64 msec = std::llround(std::fabs(Value - day) * static_cast<double>(kMSecsPerDay));
  qint64 dayNumber = static_cast<qint64>(day);
  // Rounding up to the next midnight moves to the next day away from zero.
  if (msec >= kMSecsPerDay) {
    msec -= kMSecsPerDay;
    dayNumber += Value < 0 ? -1 : 1;
  }
  if (dayNumber < kFirstDay || dayNumber > kLastDay)
    return false;
  Result = {dayNumber, msec};
  return true;
}

DayAndTime splitOrRaise(TDateTime Value) {
  DayAndTime parts;
  if (!splitValue(Value, parts))
    throw EConvertError(QStringLiteral("Invalid argument to date decode: %1").arg(Value));
  return parts;
}

// Joins a date and a time of day the way splitValue takes them apart.
TDateTime composeDateTime(TDateTime Date, TDateTime Time) {
  return Date < 0 ? Date - Time : Date + Time;
}

struct DecodedDateTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
  int DayOfWeek = 0;  // 0 = Sunday
};

DecodedDateTime decodeOrRaise(TDateTime Value) {
  const DayAndTime parts = splitOrRaise(Value);
  DecodedDateTime result;
  const qint64 unixDay = parts.Day + kDayZeroFromUnixEpoch;
  civilFromDays(unixDay, result.Year, result.Month, result.Day);
  // 1970-01-01 was a Thursday.
  result.DayOfWeek = static_cast<int>(((unixDay + 4) % 7 + 7) % 7);
  result.Hour = static_cast<int>(parts.MSec / 3600000);
  result.Min = static_cast<int>(parts.MSec / 60000 % 60);
  result.Sec = static_cast<int>(parts.MSec / 1000 % 60);
  result.MSec = static_cast<int>(parts.MSec % 1000);
  return result;
}

// ---- Clock ----

std::mutex clockMutex;
std::function<TDateTime()> clockFunction;

// ---- Formatting ----

// The number with at least Count digits, Count being capped at MaxDigits.
QString zeroPadded(int Value, qsizetype Count, qsizetype MaxDigits = 4) {
  return QString::number(Value).rightJustified(std::min(Count, MaxDigits), u'0');
}

QString nameAt(const QStringList& Names, int Index) {
  return Index >= 0 && Index < Names.size() ? Names[Index] : QString();
}

// ---- Parsing ----

// The order of day, month and year in a short date format: the first of the
// letters D, M or Y decides; month-day-year when none occurs.
enum class DateOrder { DMY, MDY, YMD };

DateOrder dateOrderOf(const QString& ShortDateFormat) {
  for (const QChar c : ShortDateFormat) {
    switch (AsciiUpperChar(c.unicode())) {
    case u'D':
      return DateOrder::DMY;
    case u'M':
      return DateOrder::MDY;
    case u'Y':
      return DateOrder::YMD;
    default:
      break;
    }
  }
  return DateOrder::MDY;
}

// A cursor over the text being parsed; every scan skips blanks first.
class Scanner {
public:
  explicit Scanner(const QString& Text) : FText(Text) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  void SkipBlanks() {
    while (!AtEnd() && FText[FPos] == u' ')
      ++FPos;
  }

  // Reads a decimal number of at least one digit. Digits are taken while the
  // value is below 1000, so a number never runs past four significant digits.
  bool Number(int& Value, int& Digits) {
    SkipBlanks();
    const qsizetype start = FPos;
    int value = 0;
    while (!AtEnd() && FText[FPos] >= u'0' && FText[FPos] <= u'9' && value < 1000) {
      value = value * 10 + (FText[FPos].unicode() - u'0');
      ++FPos;
    }
    if (FPos == start)
      return false;
    Value = value;
    Digits = static_cast<int>(FPos - start);
    return true;
  }

  bool Char(QChar C) {
    SkipBlanks();
    if (AtEnd() || FText[FPos] != C)
      return false;
    ++FPos;
    return true;
  }

  // Reads a word (compared without regard to case); an empty word never
  // matches.
  bool Word(const QString& W) {
    SkipBlanks();
    if (W.isEmpty() || FText.mid(FPos, W.size()).compare(W, Qt::CaseInsensitive) != 0)
      return false;
    FPos += W.size();
    return true;
  }

private:
  const QString& FText;
  qsizetype FPos = 0;
};

// A date "n1<sep>n2[<sep>n3]" in the settings' order. Without a year the
// current year is taken; a year of one or two digits falls within the
// century window before the current year.
bool scanDate(Scanner& S, const TFormatSettings& Settings, TDateTime& Date) {
  int n1 = 0, n2 = 0, n3 = 0, digits1 = 0, digits2 = 0, digits3 = 0;
  if (!S.Number(n1, digits1) || !S.Char(Settings.DateSeparator) || !S.Number(n2, digits2))
    return false;

  const DateOrder order = dateOrderOf(Settings.ShortDateFormat);
  const auto currentYear = [] { return decodeOrRaise(Now()).Year; };
  int year = 0, month = 0, day = 0;
  if (S.Char(Settings.DateSeparator)) {
    if (!S.Number(n3, digits3))
      return false;
    int yearDigits = digits3;
    switch (order) {
    case DateOrder::MDY:
      year = n3, month = n1, day = n2;
      break;
    case DateOrder::DMY:
      year = n3, month = n2, day = n1;
      break;
    case DateOrder::YMD:
      year = n1, month = n2, day = n3, yearDigits = digits1;
      break;
    }
    if (yearDigits <= 2) {
      const int window = Settings.TwoDigitYearCenturyWindow;
      const int centuryBase = currentYear() - window;
      year += centuryBase / 100 * 100;
      if (window > 0 && year < centuryBase)
        year += 100;
    }
  } else {
    year = currentYear();
    if (order == DateOrder::DMY)
      day = n1, month = n2;
    else
      month = n1, day = n2;
  }
  S.Char(Settings.DateSeparator);
  S.SkipBlanks();
  return TryEncodeDate(year, month, day, Date);
}

// The AM or PM text of the settings; they are only known when the settings
// have them. Returns the hour to add, -1 when neither is there.
int scanAmPm(Scanner& S, const TFormatSettings& Settings) {
  if (S.Word(Settings.TimeAMString))
    return 0;
  if (S.Word(Settings.TimePMString))
    return 12;
  return -1;
}

// A time "h:n[:s[.z]]" with the settings' time separator; the milliseconds
// follow a point or the decimal separator.
bool scanTime(Scanner& S, const TFormatSettings& Settings, TDateTime& Time) {
  int baseHour = scanAmPm(S, Settings);
  int hour = 0, min = 0, sec = 0, msec = 0, digits = 0;
  if (!S.Number(hour, digits) || !S.Char(Settings.TimeSeparator) || !S.Number(min, digits))
    return false;
  if (S.Char(Settings.TimeSeparator)) {
    if (!S.Number(sec, digits))
      return false;
    if ((S.Char(u'.') || S.Char(Settings.DecimalSeparator)) && !S.Number(msec, digits))
      return false;
  }
  if (baseHour < 0)
    baseHour = scanAmPm(S, Settings);
  if (baseHour >= 0) {
    if (hour == 0 || hour > 12)
      return false;
    hour = hour % 12 + baseHour;
  }
  S.SkipBlanks();
  return TryEncodeTime(hour, min, sec, msec, Time);
}

}  // namespace

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > kDaysInMonth[isLeapYear(Year) ? 1 : 0][Month - 1])
    return false;
  Result = static_cast<TDateTime>(daysFromCivil(Year, Month, Day) - kDayZeroFromUnixEpoch);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    return false;
  const qint64 msec = ((Hour * 60LL + Min) * 60 + Sec) * 1000 + MSec;
  Result = static_cast<TDateTime>(msec) / static_cast<TDateTime>(kMSecsPerDay);
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime result = 0;
  if (!TryEncodeDate(Year, Month, Day, result))
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return result;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime result = 0;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result))
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  return result;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  return composeDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec) {
  const DecodedDateTime d = decodeOrRaise(Value);
  Year = d.Year;
  Month = d.Month;
  Day = d.Day;
  Hour = d.Hour;
  Min = d.Min;
  Sec = d.Sec;
  MSec = d.MSec;
}

TDateTime DateOf(TDateTime Value) {
  DayAndTime parts;
  if (!splitValue(Value, parts))
    return std::trunc(Value);
  return static_cast<TDateTime>(parts.Day);
}

TDateTime TimeOf(TDateTime Value) {
  DayAndTime parts;
  if (!splitValue(Value, parts))
    return std::fabs(Value - std::trunc(Value));
  return static_cast<TDateTime>(parts.MSec) / static_cast<TDateTime>(kMSecsPerDay);
}

TDateTime QDateTimeToDateTime(const QDateTime& Value) {
  if (!Value.isValid())
    return 0;
  const QDate date = Value.date();
  const QTime time = Value.time();
  return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                        time.second(), time.msec());
}

QDateTime DateTimeToQDateTime(TDateTime Value) {
  const DecodedDateTime d = decodeOrRaise(Value);
  return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(d.Hour, d.Min, d.Sec, d.MSec));
}

TDateTime Now() {
  std::function<TDateTime()> clock;
  {
    const std::lock_guard<std::mutex> lock(clockMutex);
    clock = clockFunction;
  }
  return clock ? clock() : QDateTimeToDateTime(QDateTime::currentDateTime());
}

void SetClock(std::function<TDateTime()> Clock) {
  const std::lock_guard<std::mutex> lock(clockMutex);
  clockFunction = std::move(Clock);
}

QString FormatDateTime(const QString& Mask, TDateTime Value, const TFormatSettings& Settings) {
  const DecodedDateTime d = decodeOrRaise(Value);
  QString result;
  char16_t lastLetter = u' ';
  qsizetype i = 0;
  while (i < Mask.size()) {
    const QChar starter = Mask[i];
    char16_t token = AsciiUpperChar(starter.unicode());
    const bool isLetter = token >= u'A' && token <= u'Z';
    if (isLetter) {
      // "m" right after an hour stands for the minute ("hh:mm").
      if (token == u'M' && lastLetter == u'H')
        token = u'N';
      lastLetter = token;
    }
    qsizetype count = 1;
    if (isLetter)
      while (i + count < Mask.size() && AsciiUpperChar(Mask[i + count].unicode()) == AsciiUpperChar(starter.unicode()))
        ++count;

    switch (token) {
    case u'Y':
      result += count <= 2 ? zeroPadded(d.Year % 100, 2) : zeroPadded(d.Year, 4);
      break;
    case u'M':
      if (count <= 2)
        result += zeroPadded(d.Month, count);
      else
        result +=
            nameAt(count == 3 ? Settings.ShortMonthNames : Settings.LongMonthNames, d.Month - 1);
      break;
    case u'D':
      if (count <= 2)
        result += zeroPadded(d.Day, count);
      else
        result += nameAt(count == 3 ? Settings.ShortDayNames : Settings.LongDayNames, d.DayOfWeek);
      break;
    case u'H':
      result += zeroPadded(d.Hour, count, 2);
      break;
    case u'N':
      result += zeroPadded(d.Min, count, 2);
      break;
    case u'S':
      result += zeroPadded(d.Sec, count, 2);
      break;
    case u'Z':
      result += zeroPadded(d.MSec, count, 3);
      break;
    case u'/':
      if (!Settings.DateSeparator.isNull())
        result += Settings.DateSeparator;
      break;
    case u':':
      if (!Settings.TimeSeparator.isNull())
        result += Settings.TimeSeparator;
      break;
    case u'\'':
    case u'"': {
      // Quoted text is copied up to the closing quote of the same kind (or
      // to the end of the mask).
      qsizetype close = Mask.indexOf(starter, i + 1);
      if (close < 0)
        close = Mask.size();
      result += Mask.mid(i + 1, close - i - 1);
      count = close - i + 1;
      break;
    }
    default:
      count = 1;
      result += starter;
      break;
    }
    i += count;
  }
  return result;
}

QString FormatDateTimeText(const QString& Mask, TDateTime Value) {
  TFormatSettings settings = StartupFormatSettings();
  settings.DateSeparator = u'/';
  settings.TimeSeparator = u':';
  const QString mask = Mask.isEmpty() ? QStringLiteral("DD/MM/YYYY hh:nn:ss") : Mask;
  return FormatDateTime(mask, Value, settings);
}

QString FormatDateText(const QString& Mask, TDateTime Value) {
  const QString mask = Mask.isEmpty() ? QStringLiteral("DD/MM/YYYY") : Mask;
  return FormatDateTimeText(mask, DateOf(Value));
}

QString DateTimeToCompactText(TDateTime Value) {
  return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Value, FormatSettings());
}

TDateTime CompactTextToDateTime(const QString& Text) {
  const QString text = Text.trimmed();
  // Characters From..From+Length-1 (from 1) as a number; 0 when missing or
  // not all digits.
  const auto part = [&text](int From, int Length) {
    const QString piece = text.mid(From - 1, Length);
    return IsDigitText(piece) ? piece.toInt() : 0;
  };
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(part(1, 4), part(5, 2), part(7, 2), date) ||
      !TryEncodeTime(part(9, 2), part(11, 2), part(13, 2), 0, time))
    return 0;
  return composeDateTime(date, time);
}

bool TryStrToDateTime(const QString& Text, const TFormatSettings& Settings, TDateTime& Result) {
  TDateTime date = 0;
  TDateTime time = 0;
  Scanner dateScanner(Text);
  if (scanDate(dateScanner, Settings, date)) {
    if (!dateScanner.AtEnd() && !scanTime(dateScanner, Settings, time))
      return false;
    if (!dateScanner.AtEnd())
      return false;
    Result = composeDateTime(date, time);
    return true;
  }
  // No date in front: the text may be a time of day alone.
  Scanner timeScanner(Text);
  if (!scanTime(timeScanner, Settings, time) || !timeScanner.AtEnd())
    return false;
  Result = time;
  return true;
}

TDateTime StringToDateTime(const QString& Text, const QString& Format) {
  if (Text.isEmpty() || Text == u"0")
    return 0;

  TFormatSettings settings = StartupFormatSettings();
  if (!Format.isEmpty()) {
    const qsizetype blank = Format.indexOf(u' ');
    settings.ShortDateFormat = blank < 0 ? Format : Format.left(blank);
    if (blank >= 0)
      settings.ShortTimeFormat = Format.mid(blank + 1);

    const QChar separator = settings.DateSeparator;
    if (separator != u'/' && Format.contains(u'/'))
      settings.DateSeparator = u'/';
    else if (separator != u'-' && Format.contains(u'-'))
      settings.DateSeparator = u'-';
    else if (separator != u'.' && Format.contains(u'.'))
      settings.DateSeparator = u'.';
  }

  QString text = Text;
  for (const QChar c : {QChar(u'.'), QChar(u'-'), QChar(u'/')})
    text.replace(c, settings.DateSeparator);
  text.replace(u':', settings.TimeSeparator);

  TDateTime result = 0;
  if (!TryStrToDateTime(text, settings, result))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
  return result;
}

double CompareVersions(const QString& Version1, const QString& Version2, QChar Separator) {
  if (Version1.trimmed() == Version2.trimmed())
    return 0;

  const QStringList parts1 = Version1.split(Separator);
  const QStringList parts2 = Version2.split(Separator);
  const qsizetype exponent = std::max(parts1.size(), parts2.size()) - 1;

  // A part as it is compared: empty is nine zeros, digits are zero-filled to
  // nine characters (a longer number keeps its first nine).
  const auto comparable = [](const QStringList& Parts, qsizetype Index) {
    const QString part = Index < Parts.size() ? Parts[Index].trimmed() : QString();
    if (part.isEmpty())
      return QStringLiteral("000000000");
    return IsDigitText(part) ? FillLeft(part, 9, u'0') : part;
  };

  double result = 0;
  for (qsizetype i = 0; i <= exponent; ++i) {
    const QString part1 = comparable(parts1, i);
    const QString part2 = comparable(parts2, i);
    if (part1 == part2)
      continue;
    const double weight = std::pow(10.0, static_cast<double>(exponent - i));
    result += part1 > part2 ? weight : -weight;
  }
  return result;
}
