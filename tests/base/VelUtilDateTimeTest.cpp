/*
 * Tests for the date-time helpers. A TDateTime is a double that counts days from 1899-12-30, with
 * the time of day as the fraction. The tests cover encoding and decoding, millisecond rounding,
 * conversion to QDateTime, the replaceable clock behind Now, mask formatting, the fourteen-digit
 * compact text, parsing under given or start-up settings, and version comparison. The fixtures
 * FixedClock and StartupSettings pin the clock and the start-up settings for one test and restore
 * them afterwards, so texts without a year and the start-up separators give fixed answers.
 * Table-driven tests label each row with SCOPED_TRACE so a failure names its input.
 */
#include "VelUtilDateTime.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Holds every field DecodeDateTime yields, so a whole date-time compares in one EXPECT_EQ; the
// defaulted operator== compares field by field.
struct Parts {
  int Year, Month, Day, Hour, Min, Sec, MSec;
  bool operator==(const Parts&) const = default;
};

// Lets gtest print a Parts in failure messages and in PrintToString traces, without zero padding,
// for example 2024-3-5 7:8:9.10.
std::ostream& operator<<(std::ostream& os, const Parts& p) {
  return os << p.Year << '-' << p.Month << '-' << p.Day << ' ' << p.Hour << ':' << p.Min << ':'
            << p.Sec << '.' << p.MSec;
}

// Turns the out-parameter decoder into a value that tests compare directly; an EConvertError from
// DecodeDateTime passes through, which the range test relies on.
Parts decode(TDateTime Value) {
  Parts p{};
  DecodeDateTime(Value, p.Year, p.Month, p.Day, p.Hour, p.Min, p.Sec, p.MSec);
  return p;
}

// Fixes the clock at 2024-03-05 07:08:09.010 and restores the system clock.
class FixedClock : public ::testing::Test {
protected:
  // The lambda returns the same value on each call, so Now() reads 2024-03-05 07:08:09.010
  // whatever the real time is.
  void SetUp() override {
    SetClock([] { return EncodeDateTime(2024, 3, 5, 7, 8, 9, 10); });
  }
  // An empty function object puts the system clock back; NowReadsTheClockInForce does the same in
  // the middle of its test.
  void TearDown() override { SetClock({}); }
};

// Lets a test install its own start-up settings record; the previous
// records come back afterwards.
class StartupSettings : public FixedClock {
protected:
  // Installs Settings as the start-up record that FormatDateTimeText, FormatDateText and
  // StringToDateTime read when no settings are passed.
  static void UseStartup(const TFormatSettings& Settings) { UseStartupFormatSettings(Settings); }

private:
  // Its lifetime spans the test, so whatever UseStartup installs lasts only until the fixture is
  // destroyed.
  FormatSettingsGuard FGuard;
};

// ---- Encoding and decoding ----

TEST(EncodeDateTime, CountsDaysFrom18991230AndDecodesBack) {
  // Each row pairs calendar fields with the serial number they must encode to, and the same row
  // checks that decoding that number gives the fields back.
  struct Case {
    Parts Date;
    TDateTime Expected;
  };
  // Worked values: 1900-01-01 is two days after day zero, so 2.0; noon adds 0.5 and 18:00 adds
  // 0.75. For 1899-12-29 06:00 the day is -1 and the quarter day moves away from zero, giving
  // -1.25. The last row is the largest valid value, one millisecond short of the next day.
  const std::vector<Case> cases = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1900, 3, 1, 0, 0, 0, 0}, 61.0},  // 1900 is no leap year
      {{2024, 2, 29, 12, 0, 0, 0}, 45351.5},
      {{2000, 2, 29, 18, 0, 0, 0}, 36585.75},
      // Before day zero the time of day is subtracted.
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{1, 1, 1, 0, 0, 0, 0}, MinDateTime},
      {{1, 1, 1, 12, 0, 0, 0}, MinDateTime - 0.5},
      {{1582, 10, 10, 0, 0, 0, 0}, -115863.0},  // proleptic: no calendar gap
      {{9999, 12, 31, 23, 59, 59, 999}, 2958465.0 + 86399999.0 / 86400000.0},
  };
  for (const Case& c : cases) {
    // PrintToString goes through the operator<< above, so a failing row names its date.
    SCOPED_TRACE(::testing::PrintToString(c.Date));
    const Parts& d = c.Date;
    EXPECT_DOUBLE_EQ(EncodeDateTime(d.Year, d.Month, d.Day, d.Hour, d.Min, d.Sec, d.MSec),
                     c.Expected);
    // Decoding the expected number, not the encoded result, checks each direction on its own.
    EXPECT_EQ(decode(c.Expected), d);
  }
}

TEST(EncodeDateTime, RefusesInvalidDatesAndTimes) {
  // Each row puts one field just past its range: February 29 in non-leap years (1900 included),
  // day 31 of a 30-day month, months 0 and 13, day 0, years 0 and 10000, hour 24, minute and
  // second 60, millisecond 1000, and a negative hour.
  const std::vector<Parts> invalid = {
      {2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0},
      {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0},
      {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000},
      {2024, 1, 1, -1, 0, 0, 0},
  };
  for (const Parts& d : invalid) {
    SCOPED_TRACE(::testing::PrintToString(d));
    // The encoder raises EConvertError, while the Try pair only returns false; with && a bad date
    // alone is enough, and the time is then not tried.
    EXPECT_THROW(EncodeDateTime(d.Year, d.Month, d.Day, d.Hour, d.Min, d.Sec, d.MSec),
                 EConvertError);
    TDateTime date = 0, time = 0;
    EXPECT_FALSE(TryEncodeDate(d.Year, d.Month, d.Day, date) &&
                 TryEncodeTime(d.Hour, d.Min, d.Sec, d.MSec, time));
  }
}

// The fraction is rounded to the nearest millisecond before it is split, so values a hair either
// side of noon both read as 12:00:00.000.
TEST(DecodeDateTime, RoundsToMillisecondsAndCarriesIntoTheDay) {
  EXPECT_EQ(decode(0.5 + 1e-12), (Parts{1899, 12, 30, 12, 0, 0, 0}));
  EXPECT_EQ(decode(0.5 - 1e-12), (Parts{1899, 12, 30, 12, 0, 0, 0}));
  EXPECT_EQ(decode(45351.0 + 3.0 / 24 + 1e-10), (Parts{2024, 2, 29, 3, 0, 0, 0}));
  // 45351.99999999999 lies within half a millisecond of the next midnight, so rounding carries
  // into 2024-03-01 00:00.
  EXPECT_EQ(decode(45351.99999999999), (Parts{2024, 3, 1, 0, 0, 0, 0}));
  // Below zero the carry goes further back: the value is nearly -1.
  EXPECT_EQ(decode(-0.99999999999), (Parts{1899, 12, 29, 0, 0, 0, 0}));
  // A negative value within the first day keeps day zero.
  EXPECT_EQ(decode(-0.25), (Parts{1899, 12, 30, 6, 0, 0, 0}));
}

TEST(DecodeDateTime, RaisesOutsideTheValidRange) {
  // Each value is outside MinDateTime..MaxDateTime or not finite; all three entry points that
  // decode must raise EConvertError rather than return a result.
  for (const TDateTime value :
       {MaxDateTime + 1.0, MinDateTime - 1.0, 1e300, -1e300,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(value);
    EXPECT_THROW(decode(value), EConvertError);
    EXPECT_THROW(DateTimeToQDateTime(value), EConvertError);
    EXPECT_THROW(FormatDateTime(QStringLiteral("yyyy"), value, TFormatSettings()), EConvertError);
  }
  // MaxDateTime itself is still accepted and decodes to the last millisecond of year 9999.
  EXPECT_EQ(decode(MaxDateTime), (Parts{9999, 12, 31, 23, 59, 59, 999}));
}

// The value is rounded before it is split, and the time is a positive remainder: -1.25 gives day
// -1 and time 0.25, mirroring how negatives encode. A value within half a millisecond of midnight
// moves wholly into the next day, with time 0.
TEST(DateOfAndTimeOf, SplitAfterRoundingWithAPositiveTime) {
  EXPECT_DOUBLE_EQ(DateOf(45351.75), 45351.0);
  EXPECT_DOUBLE_EQ(TimeOf(45351.75), 0.75);
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  EXPECT_DOUBLE_EQ(DateOf(45351.99999999999), 45352.0);
  EXPECT_DOUBLE_EQ(TimeOf(45351.99999999999), 0.0);
}

TEST(QDateTimeConversion, RoundTripsLocalTimeAndMapsInvalidToZero) {
  // A QDateTime built from a date and a time alone is in local time, so the round trip goes
  // through no time-zone shift.
  const QDateTime local(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
  const TDateTime value = QDateTimeToDateTime(local);
  EXPECT_EQ(decode(value), (Parts{2024, 3, 5, 7, 8, 9, 10}));
  EXPECT_EQ(DateTimeToQDateTime(value), local);
  EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  // An invalid QDateTime maps to day zero, 0.0, rather than raising.
  EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
}

// ---- Clock ----

TEST_F(FixedClock, NowReadsTheClockInForce) {
  EXPECT_EQ(decode(Now()), (Parts{2024, 3, 5, 7, 8, 9, 10}));
  // Clearing the clock mid-test switches Now back to the system time; TearDown clearing it again
  // does no harm.
  SetClock({});
  const TDateTime system = QDateTimeToDateTime(QDateTime::currentDateTime());
  // 1/1440 of a day is one minute, a margin wide enough for a slow run.
  EXPECT_NEAR(Now(), system, 1.0 / 1440);  // within a minute of the system clock
}

// ---- Formatting ----

TEST(FormatDateTime, WritesEveryTokenOfTheMaskLanguage) {
  // The separators differ from the mask's '/' and ':' to show that those mask characters are
  // replaced by the settings' separators, not copied.
  TFormatSettings settings;
  settings.DateSeparator = u'-';
  settings.TimeSeparator = u'.';
  const TDateTime value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 10);  // a Tuesday
  struct Case {
    QString Mask;
    QString Expected;
  };
  // Traced on 2024-03-05 07:08:09.010: doubled letters pad to two digits and single ones do not; y
  // and yy give 24, while yyy and yyyy give 2024; zzz pads milliseconds to 010, while z and zz do
  // not. Upper or lower case gives the same result. ddd and dddd give the settings' short and long
  // day names, mmm and mmmm the month names, and five m's still give the long month.
  const std::vector<Case> cases = {
      {QStringLiteral("dd/mm/yyyy hh:nn:ss.zzz"), QStringLiteral("05-03-2024 07.08.09.010")},
      {QStringLiteral("DD/MM/YYYY HH:NN:SS"), QStringLiteral("05-03-2024 07.08.09")},
      {QStringLiteral("d/m/yy h:n:s z"), QStringLiteral("5-3-24 7.8.9 10")},
      {QStringLiteral("y yyy"), QStringLiteral("24 2024")},
      {QStringLiteral("zz zzzz"), QStringLiteral("10 010")},
      {QStringLiteral("ddd, dddd"), QStringLiteral("ter, terça-feira")},
      {QStringLiteral("mmm mmmm MMMMM"), QStringLiteral("mar março março")},
      // "m" right after an hour is the minute, even across separators and
      // quoted text; after another letter it is the month again.
      {QStringLiteral("hh:mm"), QStringLiteral("07.08")},
      {QStringLiteral("h'h'm"), QStringLiteral("7h8")},
      {QStringLiteral("hh x mm"), QStringLiteral("07 x 03")},
      {QStringLiteral("hh:mm/mm"), QStringLiteral("07.08-03")},
      // Quoted text is copied, separators and letters included; an open
      // quote runs to the end.
      {QStringLiteral("'dd/mm' \"h:n\" yyyy"), QStringLiteral("dd/mm h:n 2024")},
      {QStringLiteral("yyyy 'dd"), QStringLiteral("2024 dd")},
      {QStringLiteral("a t c [yyyy]"), QStringLiteral("a t c [2024]")},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mask.toStdString());
    EXPECT_EQ(FormatDateTime(c.Mask, value, settings), c.Expected);
  }
}

TEST(FormatDateTime, TakesNamesFromTheSettingsAndPadsEarlyYears) {
  TFormatSettings settings;
  // Index 11 is December and index 6 Saturday, so both name arrays start at zero, with days
  // counted from Sunday.
  settings.ShortMonthNames[11] = QStringLiteral("Dec");
  settings.LongDayNames[6] = QStringLiteral("Saturday");
  // 1899-12-30 was a Saturday; year 24 is written with four digits.
  EXPECT_EQ(FormatDateTime(QStringLiteral("dddd mmm"), 0, settings),
            QStringLiteral("Saturday Dec"));
  // EncodeDate(24, 1, 1) is year 24; yyyy pads it to 0024, and the day name comes from the default
  // settings.
  EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy yy ddd"), EncodeDate(24, 1, 1), settings),
            QStringLiteral("0024 24 seg"));
}

TEST_F(StartupSettings, DateTextsForceTheirSeparatorsOverStartupSettings) {
  // The start-up record uses '.' and '-', yet the expected texts keep '/' and ':', so these
  // helpers set their own separators while still taking month names such as MAR from the start-up
  // record.
  TFormatSettings startup;
  startup.DateSeparator = u'.';
  startup.TimeSeparator = u'-';
  startup.ShortMonthNames[2] = QStringLiteral("MAR");
  UseStartup(startup);

  const TDateTime value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 10);
  // An empty mask selects day/month/year with hours, minutes and seconds, as the expected text
  // shows.
  EXPECT_EQ(FormatDateTimeText(QString(), value), QStringLiteral("05/03/2024 07:08:09"));
  EXPECT_EQ(FormatDateTimeText(QStringLiteral("dd mmm yyyy hh:nn"), value),
            QStringLiteral("05 MAR 2024 07:08"));
  EXPECT_EQ(FormatDateText(QString(), value), QStringLiteral("05/03/2024"));
  // The time of day is dropped before formatting.
  EXPECT_EQ(FormatDateText(QStringLiteral("DD/MM hh:nn:ss"), value),
            QStringLiteral("05/03 00:00:00"));
  // A value just before midnight of 5 March still formats as 5 March, so the date is rounded, not
  // truncated, before the time is dropped.
  EXPECT_EQ(FormatDateText(QString(), EncodeDate(2024, 3, 5) - 1e-12),
            QStringLiteral("05/03/2024"));
}

TEST(CompactText, WritesFourteenDigitsAndReadsThemBack) {
  // The compact text is year, month, day, hour, minute and second with no milliseconds, so reading
  // back the text of this value gives it without its 10 ms.
  const TDateTime value = EncodeDateTime(2024, 3, 5, 17, 8, 9, 10);
  EXPECT_EQ(DateTimeToCompactText(value), QStringLiteral("20240305170809"));
  // -1.25 goes through the decoded fields, 1899-12-29 06:00, and reads back to -1.25.
  EXPECT_EQ(DateTimeToCompactText(-1.25), QStringLiteral("18991229060000"));
  EXPECT_DOUBLE_EQ(CompactTextToDateTime(DateTimeToCompactText(value)),
                   EncodeDateTime(2024, 3, 5, 17, 8, 9));
  EXPECT_DOUBLE_EQ(CompactTextToDateTime(QStringLiteral("18991229060000")), -1.25);
}

TEST(CompactTextToDateTime, ReadsMissingOrNonNumericPartsAsZero) {
  struct Case {
    QString Text;
    TDateTime Expected;
  };
  // Outer spaces are trimmed. The date is the first eight characters, then hour, minute and second
  // take two characters each. A missing or non-numeric time pair counts as 0, and characters past
  // the fourteenth are ignored. A date that does not parse, or fields that make no valid
  // date-time, give 0.
  const std::vector<Case> cases = {
      {QStringLiteral("  20240305  "), EncodeDate(2024, 3, 5)},
      {QStringLiteral("2024030517"), EncodeDateTime(2024, 3, 5, 17, 0, 0)},
      {QStringLiteral("20240305170809999"), EncodeDateTime(2024, 3, 5, 17, 8, 9)},
      {QStringLiteral("20240305xx0809"), EncodeDateTime(2024, 3, 5, 0, 8, 9)},
      {QStringLiteral("20240305 70809"), EncodeDateTime(2024, 3, 5, 0, 8, 9)},
      // Parts that make no valid date-time give 0.
      {QStringLiteral("2024"), 0},
      {QStringLiteral("202403"), 0},
      {QStringLiteral("20241305"), 0},
      {QStringLiteral("20240230"), 0},
      {QStringLiteral("2024ab05"), 0},
      {QStringLiteral("20240305250000"), 0},
      {QStringLiteral("20240305-10000"), EncodeDateTime(2024, 3, 5, 0, 0, 0)},
      {QString(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_DOUBLE_EQ(CompactTextToDateTime(c.Text), c.Expected);
  }
}

// ---- Parsing ----

TEST_F(FixedClock, TryStrToDateTimeReadsTheOrderAndSeparatorsOfTheSettings) {
  // Month-day order, with '-' between date parts and '.' between time parts; the clock fixture
  // fixes the year for texts that omit it.
  TFormatSettings settings;
  settings.ShortDateFormat = QStringLiteral("mm-dd-yy");
  settings.DateSeparator = u'-';
  settings.TimeSeparator = u'.';
  struct Case {
    QString Text;
    TDateTime Expected;
  };
  // Spaces around numbers and separators are skipped, and seconds and milliseconds are optional.
  // The digits after a comma are milliseconds as written, so ,5 is 5 ms, not 500. One trailing
  // date separator is allowed, and a lone time gives a fraction of day zero.
  const std::vector<Case> cases = {
      {QStringLiteral("03-05-2024"), EncodeDate(2024, 3, 5)},
      {QStringLiteral(" 3 - 5 - 2024 7.08 "), EncodeDateTime(2024, 3, 5, 7, 8, 0)},
      {QStringLiteral("03-05-2024 7.08.09"), EncodeDateTime(2024, 3, 5, 7, 8, 9)},
      {QStringLiteral("03-05-2024 7.08.09.010"), EncodeDateTime(2024, 3, 5, 7, 8, 9, 10)},
      {QStringLiteral("03-05-2024 7.08.09,5"), EncodeDateTime(2024, 3, 5, 7, 8, 9, 5)},
      {QStringLiteral("03-05-2024-"), EncodeDate(2024, 3, 5)},
      {QStringLiteral("03-05"), EncodeDate(2024, 3, 5)},  // the current year
      {QStringLiteral("12-29-1899 6.00"), -1.25},
      {QStringLiteral("7.08"), EncodeTime(7, 8, 0, 0)},  // a time alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    // -99 is a sentinel that each successful parse must overwrite.
    TDateTime result = -99;
    ASSERT_TRUE(TryStrToDateTime(c.Text, settings, result));
    EXPECT_DOUBLE_EQ(result, c.Expected);
  }

  // Rejected texts: wrong separator, month 13, February 30, trailing junk, an hour with no minute,
  // words after the time, hour 24, PM when the settings define no markers, a bare number, letters,
  // and four-digit milliseconds.
  const std::vector<QString> invalid = {
      QStringLiteral(""),
      QStringLiteral("03/05/2024"),
      QStringLiteral("13-05-2024"),
      QStringLiteral("02-30-2024"),
      QStringLiteral("03-05-2024x"),
      QStringLiteral("03-05-2024 7"),
      QStringLiteral("03-05-2024 7.08 x"),
      QStringLiteral("03-05-2024 24.00"),
      QStringLiteral("03-05-2024 7.08 PM"),
      QStringLiteral("7"),
      QStringLiteral("abc"),
      QStringLiteral("03-05-2024 7.08.09.1000"),
  };
  for (const QString& text : invalid) {
    SCOPED_TRACE(text.toStdString());
    TDateTime result = -99;
    EXPECT_FALSE(TryStrToDateTime(text, settings, result));
    // A failed parse leaves the output untouched, so the sentinel survives.
    EXPECT_EQ(result, -99);
  }
}

TEST_F(FixedClock, TryStrToDateTimeReadsTwoDigitYearsInTheCenturyWindow) {
  TFormatSettings settings;  // dd/mm/yyyy, window 50: 1974 .. 2073 in 2024
  struct Case {
    QString Text;
    int Year;
  };
  // Only one- and two-digit years go through the window, so 0 becomes 2000. A three-digit text
  // such as 024 is taken as written, as year 24.
  const std::vector<Case> cases = {
      {QStringLiteral("05/03/24"), 2024}, {QStringLiteral("05/03/73"), 2073},
      {QStringLiteral("05/03/74"), 1974}, {QStringLiteral("05/03/99"), 1999},
      {QStringLiteral("05/03/0"), 2000},  {QStringLiteral("05/03/024"), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    TDateTime result = 0;
    ASSERT_TRUE(TryStrToDateTime(c.Text, settings, result));
    EXPECT_EQ(decode(result).Year, c.Year);
  }
  // Without a window the year stays in the current century.
  settings.TwoDigitYearCenturyWindow = 0;
  TDateTime result = 0;
  ASSERT_TRUE(TryStrToDateTime(QStringLiteral("05/03/99"), settings, result));
  // With window 0, 99 takes the century of the fixed year 2024 and becomes 2099, even though that
  // is in the future.
  EXPECT_EQ(decode(result).Year, 2099);
}

TEST_F(FixedClock, TryStrToDateTimeReadsAmAndPmOnlyWhenTheSettingsHaveThem) {
  TFormatSettings settings;
  // The markers are set here, and the date is given year first, to show the order comes from
  // ShortDateFormat.
  settings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
  settings.TimeAMString = QStringLiteral("AM");
  settings.TimePMString = QStringLiteral("PM");
  struct Case {
    QString Text;
    TDateTime Expected;
  };
  // The marker may come before or after the time and matches regardless of case. Under PM 7
  // becomes 19, while 12 AM is midnight and 12 PM is noon.
  const std::vector<Case> cases = {
      {QStringLiteral("2024/03/05 7:08 PM"), EncodeDateTime(2024, 3, 5, 19, 8, 0)},
      {QStringLiteral("2024/03/05 pm 7:08"), EncodeDateTime(2024, 3, 5, 19, 8, 0)},
      {QStringLiteral("2024/03/05 12:30 AM"), EncodeDateTime(2024, 3, 5, 0, 30, 0)},
      {QStringLiteral("2024/03/05 12:30 PM"), EncodeDateTime(2024, 3, 5, 12, 30, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    TDateTime result = 0;
    ASSERT_TRUE(TryStrToDateTime(c.Text, settings, result));
    EXPECT_DOUBLE_EQ(result, c.Expected);
  }
  TDateTime result = 0;
  // With a marker the hour must be 1..12, so 13 PM and 0 AM are both refused.
  EXPECT_FALSE(TryStrToDateTime(QStringLiteral("2024/03/05 13:00 PM"), settings, result));
  EXPECT_FALSE(TryStrToDateTime(QStringLiteral("2024/03/05 0:10 AM"), settings, result));
}

TEST_F(StartupSettings, StringToDateTimeNormalisesSeparatorsAndTakesTheFormat) {
  UseStartup(TFormatSettings());  // dd/mm/yyyy with "/" and ":"
  struct Case {
    QString Text;
    QString Format;
    TDateTime Expected;
  };
  // Empty text gives 0, and so does the text "0". Without a format, '-' and '.' between date parts
  // read as the settings' '/'. A format supplies its own field order and separator, and a
  // two-digit year still goes through the default window.
  const std::vector<Case> cases = {
      {QString(), QString(), 0},
      {QStringLiteral("0"), QStringLiteral("yyyy-mm-dd"), 0},
      {QStringLiteral("05/03/2024"), QString(), EncodeDate(2024, 3, 5)},
      {QStringLiteral("05-03-2024 07:08:09"), QString(), EncodeDateTime(2024, 3, 5, 7, 8, 9)},
      {QStringLiteral("05.03.2024"), QString(), EncodeDate(2024, 3, 5)},
      {QStringLiteral("2024-03-05 07:08"), QStringLiteral("yyyy-mm-dd hh:nn"),
       EncodeDateTime(2024, 3, 5, 7, 8, 0)},
      {QStringLiteral("2024/03/05"), QStringLiteral("yyyy-mm-dd"), EncodeDate(2024, 3, 5)},
      {QStringLiteral("03/05/2024"), QStringLiteral("mm/dd/yyyy"), EncodeDate(2024, 3, 5)},
      {QStringLiteral("05/03/24"), QStringLiteral("dd/mm/yy"), EncodeDate(2024, 3, 5)},
      {QStringLiteral("07:08"), QString(), EncodeTime(7, 8, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.Text + u'|' + c.Format).toStdString());
    EXPECT_DOUBLE_EQ(StringToDateTime(c.Text, c.Format), c.Expected);
  }
}

TEST_F(StartupSettings, StringToDateTimeTakesTheDateSeparatorFromTheFormat) {
  // A separator that the text can never hold: only the format's separator
  // makes the text readable.
  TFormatSettings startup;
  startup.DateSeparator = u' ';
  UseStartup(startup);
  // Without a format the start-up separator applies, a space, which the slashed text lacks, so it
  // cannot be read.
  EXPECT_THROW(StringToDateTime(QStringLiteral("05/03/2024")), EConvertError);
  EXPECT_DOUBLE_EQ(StringToDateTime(QStringLiteral("05/03/2024"), QStringLiteral("dd/mm/yyyy")),
                   EncodeDate(2024, 3, 5));
  // The text's '/', '-' or '.' each match the format's separator, as the dash and dot formats
  // show.
  EXPECT_DOUBLE_EQ(StringToDateTime(QStringLiteral("05/03/2024"), QStringLiteral("dd-mm-yyyy")),
                   EncodeDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(StringToDateTime(QStringLiteral("05-03-2024"), QStringLiteral("dd.mm.yyyy")),
                   EncodeDate(2024, 3, 5));
  // A format with no separator between its fields has none to match the slashes, so the text is
  // refused.
  EXPECT_THROW(StringToDateTime(QStringLiteral("05/03/2024"), QStringLiteral("ddmmyyyy")),
               EConvertError);

  // The time separator of the settings stands in for every ":".
  startup.DateSeparator = u'/';
  startup.TimeSeparator = u'h';
  UseStartup(startup);
  EXPECT_DOUBLE_EQ(StringToDateTime(QStringLiteral("05/03/2024 07:08")),
                   EncodeDateTime(2024, 3, 5, 7, 8, 0));
}

TEST_F(StartupSettings, StringToDateTimeRaisesConvertErrorWithTheText) {
  UseStartup(TFormatSettings());
  // Each text fails for a different reason (impossible date, letters, a lone space, hour 25), yet
  // the message is the same and quotes the text exactly as given.
  for (const QString& text : {QStringLiteral("31/02/2024"), QStringLiteral("abc"),
                              QStringLiteral(" "), QStringLiteral("05/03/2024 25:00")}) {
    SCOPED_TRACE(text.toStdString());
    try {
      StringToDateTime(text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), u'\'' + text + QStringLiteral("' is not a valid date and time"));
    }
  }
}

// ---- Versions ----

TEST(CompareVersions, ComparesZeroFilledPartsWithDecimalWeights) {
  struct Case {
    QString Version1;
    QString Version2;
    QChar Separator;
    double Expected;
  };
  // Parts are trimmed and the shorter version is padded with zero parts. Each numeric part adds
  // the sign of its difference times 10 to the power of the parts after it, so 2.0.1 against 1.9.9
  // gives 100 - 10 - 1 = 89. With the wrong separator each version is a single part.
  const std::vector<Case> cases = {
      {QStringLiteral("1.10"), QStringLiteral("1.9"), u'.', 1},
      {QStringLiteral("1.9"), QStringLiteral("1.10"), u'.', -1},
      {QStringLiteral(" 1.2 "), QStringLiteral("1.2"), u'.', 0},
      {QStringLiteral("1.0"), QStringLiteral("1"), u'.', 0},
      {QStringLiteral("1. 2"), QStringLiteral("1.02"), u'.', 0},
      {QStringLiteral("2.0.1"), QStringLiteral("1.9.9"), u'.', 100 - 10 - 1},
      {QStringLiteral("1.2.3"), QStringLiteral("1.2"), u'.', 1},
      {QStringLiteral("1.2"), QStringLiteral("1.2.0.1"), u'.', -1},
      {QStringLiteral("2"), QStringLiteral("1.9.9.9"), u'.', 1000 - 100 - 10 - 1},
      // Only the first nine digits of a part count.
      {QStringLiteral("1.1234567890"), QStringLiteral("1.1234567899"), u'.', 0},
      {QStringLiteral("10000000000"), QStringLiteral("9"), u'.', 1},
      // Parts that are not all digits compare as they are.
      {QStringLiteral("1.b"), QStringLiteral("1.a"), u'.', 1},
      {QStringLiteral("1.10a"), QStringLiteral("1.9"), u'.', 1},
      {QStringLiteral("1-10"), QStringLiteral("1-9"), u'-', 1},
      {QStringLiteral("1.10"), QStringLiteral("1.9"), u'-', -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.Version1 + u'|' + c.Version2).toStdString());
    EXPECT_DOUBLE_EQ(CompareVersions(c.Version1, c.Version2, c.Separator), c.Expected);
  }
}

}  // namespace
