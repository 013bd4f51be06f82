/*
 * Checks the date and time helpers against a frozen clock and injected format settings. It covers
 * reading dates and times from bare digits or separated parts, truncating to the minute, month
 * names, fixed-layout texts and the locale-driven conversions. SetUp resets the settings and
 * freezes the clock, and any test may replace either partway through. FGuard and TearDown undo
 * both, so no test depends on another's leftovers. Failures are checked as EConvertError, and
 * where the message matters, its exact text is compared.
 */
#include "EuDateTime.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Today is 15 March 2026, 10:20:30.400, with the Brazilian settings (century
// window 50); the clock and settings come back afterwards.
class EuDateTimeTest : public ::testing::Test {
protected:
  // Resetting the settings first means each test starts from the defaults even after another test
  // changed them. The frozen clock supplies the year and month that short digit texts lack, so "5"
  // reads as 5 March 2026.
  void SetUp() override {
    SetFormatSettings(TFormatSettings());
    SetClock([] { return EncodeDateTime(2026, 3, 15, 10, 20, 30, 400); });
  }
  // An empty callable hands the clock back, so later suites see real time again.
  void TearDown() override { SetClock({}); }

private:
  // As a member, the guard lives from before SetUp until after TearDown, so it brackets every
  // SetFormatSettings a test makes.
  FormatSettingsGuard FGuard;
};

// The digit count decides what the text holds. One or two digits give the day in the clock's month
// and year; four add the month; six add a two-digit year; eight add a four-digit year. For
// example, "0504" reads day 05 and month 04, and the year 2026 comes from the clock.
TEST_F(EuDateTimeTest, ParseDateDigitsReadsBareDigits) {
  struct Case {
    QString Text;
    int Year, Month, Day;
  };
  // Window arithmetic: 2026 - 50 = 1976. Year 76 gives 1976, which is not older than that, so it
  // stays in the 1900s. Year 75 would give 1975, which is too old, so it moves to 2075. Year 00
  // gives 2000.
  const std::vector<Case> cases = {
      {QStringLiteral("5"), 2026, 3, 5},
      {QStringLiteral("05"), 2026, 3, 5},
      {QStringLiteral("31"), 2026, 3, 31},
      {QStringLiteral("0504"), 2026, 4, 5},
      {QStringLiteral("050426"), 2026, 4, 5},
      {QStringLiteral("05041999"), 1999, 4, 5},
      {QStringLiteral("290224"), 2024, 2, 29},
      // The century window of 50 years before 2026: 76 to 99 in the 1900s.
      {QStringLiteral("010176"), 1976, 1, 1},
      {QStringLiteral("010199"), 1999, 1, 1},
      {QStringLiteral("010100"), 2000, 1, 1},
      {QStringLiteral("010175"), 2075, 1, 1},
      // A four-digit year below 100 falls in the window too.
      {QStringLiteral("01010075"), 2075, 1, 1},
      // Texts with separators go to the locale's reader.
      {QStringLiteral("05/04/2026"), 2026, 4, 5},
      {QStringLiteral("5/4/99"), 1999, 4, 5},
      {QStringLiteral("5/4"), 2026, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    // EncodeDate builds the whole expected value, so a wrong day, month or year each fails the
    // comparison. SCOPED_TRACE names the text that failed.
    EXPECT_EQ(ParseDateDigits(c.Text), EncodeDate(c.Year, c.Month, c.Day));
  }
}

// Rejected texts include 31 February, 29 February 2025 (not a leap year), day 0 with month 13, and
// digit counts of 3, 5 or 7. Also rejected: empty text, letters, a separator other than the
// locale's, a trailing time, and day 32 through the separator path.
TEST_F(EuDateTimeTest, ParseDateDigitsRefusesImpossibleDates) {
  for (const QString& text :
       {QStringLiteral("3102"), QStringLiteral("290225"), QStringLiteral("0013"),
        QStringLiteral("123"), QStringLiteral("12345"), QStringLiteral("1234567"), QString(),
        QStringLiteral("ab"), QStringLiteral("05-04-2026"), QStringLiteral("05/04/2026 10:00"),
        QStringLiteral("10:00"), QStringLiteral("32/01/2026")}) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_THROW(ParseDateDigits(text), EConvertError);
  }
  // Day 31 of this month, in a month of 30 days.
  SetClock([] { return EncodeDate(2026, 4, 10); });
  // With the clock moved to April, a bare day is checked against April's length, not March's.
  EXPECT_THROW(ParseDateDigits(QStringLiteral("31")), EConvertError);
  // 30 is April's last day, so it is accepted.
  EXPECT_EQ(ParseDateDigits(QStringLiteral("30")), EncodeDate(2026, 4, 30));
}

TEST_F(EuDateTimeTest, ParseDateDigitsFollowsTheInjectedSettings) {
  TFormatSettings settings;
  settings.DateSeparator = u'-';
  settings.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  // A window of 0 turns the sliding century off, which the last check below relies on.
  settings.TwoDigitYearCenturyWindow = 0;
  SetFormatSettings(settings);
  // The separator path reads the order and the separator from the settings now in force, so
  // year-month-day with '-' is accepted and '/' is not.
  EXPECT_EQ(ParseDateDigits(QStringLiteral("2026-04-05")), EncodeDate(2026, 4, 5));
  EXPECT_THROW(ParseDateDigits(QStringLiteral("05/04/2026")), EConvertError);
  // Without a window, two-digit years are in this century.
  EXPECT_EQ(ParseDateDigits(QStringLiteral("010199")), EncodeDate(2099, 1, 1));
}

// Digits come in pairs: one or two give the hour, four add minutes, six add seconds. With the
// separator, a part may have a single digit, as in "9:30".
TEST_F(EuDateTimeTest, ParseTimeDigitsReadsDigitsAndParts) {
  struct Case {
    QString Text;
    int Hour, Min, Sec;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("9"), 9, 0, 0},         {QStringLiteral("09"), 9, 0, 0},
      {QStringLiteral("0930"), 9, 30, 0},     {QStringLiteral("093015"), 9, 30, 15},
      {QStringLiteral("9:30"), 9, 30, 0},     {QStringLiteral("09:30:15"), 9, 30, 15},
      {QStringLiteral("23:59:59"), 23, 59, 59}, {QStringLiteral("0"), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_EQ(ParseTimeDigits(c.Text), EncodeTime(c.Hour, c.Min, c.Sec));
  }
}

// Every rejection gives the same message, quoting the text as given; empty text quotes as ''.
// Rejected texts include hour 25, digit counts of 3, 5 or 7, an empty part on either side of the
// separator, minute 60, letters, and '.' while the separator is ':'.
TEST_F(EuDateTimeTest, ParseTimeDigitsRefusesWithItsMessage) {
  for (const QString& text :
       {QStringLiteral("25"), QStringLiteral("12345"), QStringLiteral("123"), QString(),
        QStringLiteral("9:"), QStringLiteral(":30"), QStringLiteral("9:60"), QStringLiteral("a:b"),
        QStringLiteral("9.30"), QStringLiteral("1234567")}) {
    SCOPED_TRACE(text.toStdString());
    try {
      ParseTimeDigits(text);
      // ADD_FAILURE marks the case failed without leaving the loop, so the remaining texts still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), QStringLiteral("'%1' is not a valid time").arg(text));
    }
  }
}

// The character that splits the parts is read from the settings at call time. With '.' set, "9.30"
// splits and "9:30" no longer does.
TEST_F(EuDateTimeTest, ParseTimeDigitsCutsAtTheLocaleTimeSeparator) {
  TFormatSettings settings;
  settings.TimeSeparator = u'.';
  SetFormatSettings(settings);
  EXPECT_EQ(ParseTimeDigits(QStringLiteral("9.30")), EncodeTime(9, 30, 0));
  EXPECT_THROW(ParseTimeDigits(QStringLiteral("9:30")), EConvertError);
}

TEST_F(EuDateTimeTest, TruncateToMinuteDropsSecondsAndMilliseconds) {
  EXPECT_EQ(TruncateToMinute(EncodeDateTime(2026, 3, 15, 10, 20, 30, 400)),
            EncodeDateTime(2026, 3, 15, 10, 20, 0, 0));
  // Nothing rounds up: 23:59:59.998 becomes 23:59, not the next day.
  EXPECT_EQ(TruncateToMinute(EncodeTime(23, 59, 59, 998)), EncodeTime(23, 59, 0));
}

// Month names are indexed 1 to 12 and come from the current settings. Indexes 0, 13 and -1 give an
// empty text instead of raising. The *Of forms take the month from a date. Replacing
// LongMonthNames[0] shows that January sits at index 0 of that array.
TEST_F(EuDateTimeTest, MonthNamesComeFromTheSettings) {
  EXPECT_EQ(ShortMonthName(1), QStringLiteral("jan"));
  EXPECT_EQ(ShortMonthName(12), QStringLiteral("dez"));
  EXPECT_EQ(LongMonthName(3), QStringLiteral("março"));
  for (int month : {0, 13, -1}) {
    EXPECT_EQ(ShortMonthName(month), QString());
    EXPECT_EQ(LongMonthName(month), QString());
  }
  EXPECT_EQ(MonthOf(EncodeDate(2026, 12, 31)), 12);
  EXPECT_EQ(ShortMonthNameOf(EncodeDate(2026, 2, 1)), QStringLiteral("fev"));
  EXPECT_EQ(LongMonthNameOf(EncodeDate(2026, 12, 1)), QStringLiteral("dezembro"));

  TFormatSettings settings;
  settings.LongMonthNames[0] = QStringLiteral("January");
  SetFormatSettings(settings);
  EXPECT_EQ(LongMonthNameOf(EncodeDate(2026, 1, 9)), QStringLiteral("January"));
}

// These helpers always write '/' and ':' with zero-padded fields, whatever separators are set. A
// year below 1000 is padded to four digits, as in 0987. The true argument adds seconds.
TEST_F(EuDateTimeTest, FixedDateAndTimeTextsIgnoreTheLocale) {
  TFormatSettings settings;
  settings.DateSeparator = u'-';
  settings.TimeSeparator = u'.';
  SetFormatSettings(settings);
  EXPECT_EQ(FormatDateDMY(EncodeDate(2026, 12, 11)), QStringLiteral("11/12/2026"));
  EXPECT_EQ(FormatDateDMY(EncodeDate(987, 1, 2)), QStringLiteral("02/01/0987"));
  EXPECT_EQ(FormatTimeHM(EncodeDateTime(2026, 12, 11, 14, 5, 9)), QStringLiteral("14:05"));
  EXPECT_EQ(FormatTimeHM(EncodeTime(4, 5, 9), true), QStringLiteral("04:05:09"));
}

// DateTimeToText leaves the time out at midnight. After switching to mm/dd/yyyy with '.', both
// writing and reading follow the new settings: 5 April round-trips as "04.05.2026".
TEST_F(EuDateTimeTest, DefaultTextsFollowTheSettings) {
  const TDateTime value = EncodeDateTime(2026, 4, 5, 9, 8, 7);
  EXPECT_EQ(DateToText(value), QStringLiteral("05/04/2026"));
  EXPECT_EQ(TimeToText(value), QStringLiteral("09:08:07"));
  EXPECT_EQ(ShortTimeToText(value), QStringLiteral("09:08"));
  EXPECT_EQ(DateTimeToText(value), QStringLiteral("05/04/2026 09:08:07"));
  // Midnight leaves the time out.
  EXPECT_EQ(DateTimeToText(EncodeDate(2026, 4, 5)), QStringLiteral("05/04/2026"));

  TFormatSettings settings;
  settings.DateSeparator = u'.';
  settings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
  SetFormatSettings(settings);
  EXPECT_EQ(DateToText(value), QStringLiteral("04.05.2026"));
  EXPECT_EQ(TextToDate(QStringLiteral("04.05.2026")), EncodeDate(2026, 4, 5));
}

// A full date and time, a date alone, and a time alone are all accepted; a time alone gives a
// value with no date part. Any other text raises with the combined "date and time" message.
TEST_F(EuDateTimeTest, TextToDateTimeReadsDatesAndTimes) {
  EXPECT_EQ(TextToDateTime(QStringLiteral("05/04/2026 09:08:07")), EncodeDateTime(2026, 4, 5, 9, 8, 7));
  EXPECT_EQ(TextToDateTime(QStringLiteral("05/04/2026")), EncodeDate(2026, 4, 5));
  EXPECT_EQ(TextToDateTime(QStringLiteral("09:08")), EncodeTime(9, 8, 0));
  try {
    TextToDateTime(QStringLiteral("amanhã"));
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("'amanhã' is not a valid date and time"));
  }
}

}  // namespace
