/*
 * Tests the numeric helpers: mask-driven formatting of floating values, the plain and comma-based
 * decimal text forms, lenient decimal parsing, implied-decimal digit strings, half-away rounding,
 * tolerant truncation and comparison, and the zero tests. Most cases are tables that a loop runs
 * under SCOPED_TRACE, so a failure names the mask, value or text involved. Tests that change the
 * process-wide format settings derive from FormatSettingsFixture, so the old settings come back
 * when each test ends. Every other test passes its settings explicitly and touches no global
 * state.
 */
#include "VelUtilMath.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The default-constructed settings are used as is; the expectations below show they write "," as
// the decimal mark and "." between thousands.
TFormatSettings brazilian() { return TFormatSettings(); }

// Overrides both separators, so the same mask gives "1,234.50" instead of "1.234,50".
TFormatSettings american() {
  TFormatSettings settings;
  settings.DecimalSeparator = u'.';
  settings.ThousandSeparator = u',';
  return settings;
}

// Sets the current and start-up format settings for one test and puts the
// previous ones back afterwards.
class FormatSettingsFixture : public ::testing::Test {
protected:
  static void useCurrent(const TFormatSettings& settings) { SetFormatSettings(settings); }
  static void useStartup(const TFormatSettings& settings) { UseStartupFormatSettings(settings); }

private:
  // As a member, the guard lives exactly as long as the fixture object, which gtest builds before
  // each test body and destroys after it.
  FormatSettingsGuard FGuard;
};

// The first argument is the number of "0" places after the point, and the flag prefixes "," to
// turn on grouping. A count of zero or less gives a bare "0", without the point and, as the first
// flag=true case shows, without the comma.
TEST(DecimalMaskTest, BuildsTheMask) {
  EXPECT_EQ(DecimalMask(2, true), QStringLiteral(",0.00"));
  EXPECT_EQ(DecimalMask(3, false), QStringLiteral("0.000"));
  EXPECT_EQ(DecimalMask(0, true), QStringLiteral("0"));
  EXPECT_EQ(DecimalMask(-1, false), QStringLiteral("0"));
}

// The value is long double so that extended-precision literals such as 1.005L reach the formatter
// without first being narrowed to double.
struct MaskCase {
  const char* mask;
  long double value;
  const char* expected;
};

// Every case shares one settings object; the value is cast to double only for the trace message.
void expectMasks(const std::vector<MaskCase>& cases, const TFormatSettings& settings) {
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask \"" << c.mask << "\" value "
                                      << static_cast<double>(c.value));
    EXPECT_EQ(FormatFloatMask(QString::fromUtf8(c.mask), c.value, settings), QString::fromUtf8(c.expected));
  }
}

// Rounding looks at the binary value actually stored. 0.125 is exact, so the half goes away from
// zero to 0,13. The double nearest 2.675 is slightly smaller, so it becomes 2,67. A carry can
// lengthen the integer part: 9.996 becomes 10,00.
TEST(FormatFloatMaskTest, RoundsHalfAwayFromZeroOnTheExactValue) {
  expectMasks(
      {
          {"0.00", 0.125, "0,13"},   // exact half: away from zero, not to even
          {"0.00", -0.125, "-0,13"},
          {"0", 0.5, "1"},
          {"0", 2.5, "3"},
          {"0", -2.5, "-3"},
          {"0.00", 2.675, "2,67"},   // the double lies just below the half
          {"0.00", 8.325, "8,32"},
          {"0.00", 1.005, "1,00"},
          {"0.00", 1.005L, "1,00"},  // extended precision: still just below
          {"0.0", 1.45, "1,4"},
          {",0.00", 999.995, "1.000,00"},  // just above the half, with a carry
          {",0.00", 999999.995, "999.999,99"},
          {"0.00", 9.996, "10,00"},
          {"0.00", 0.004, "0,00"},
      },
      brazilian());
}

// From the cases: "0" forces a digit, "#" writes one only if needed, "." places the decimal mark,
// and "," before the point groups by three. Integer digits that do not fit go into the leftmost
// placeholder run, so "00-000" with 1234567 gives "1234-567". Text that is not a placeholder is
// copied as is, and "0." with no decimal places writes no mark.
TEST(FormatFloatMaskTest, MaskElements) {
  expectMasks(
      {
          {",0.00", 1234.5, "1.234,50"},
          {",0.00", 1234567.891, "1.234.567,89"},
          {"#,##0.00", 0, "0,00"},
          {",0", 1e20, "100.000.000.000.000.000.000"},
          {"0,.00", 1234.5, "1.234,50"},  // "," anywhere before the point
          {"0.00", 1234.5, "1234,50"},
          {"#0.00", 4, "4,00"},
          {"0.##", 1.5, "1,5"},
          {"0.##", 1, "1"},
          {"0.##", 1.006, "1,01"},
          {"0.0#", 2, "2,0"},
          {"#.##", 0.5, ",5"},
          {"#.##", 0, ""},
          {"#", 0, ""},
          {"000", 7, "007"},
          {"000", 12345, "12345"},
          {"0#", 5, "05"},  // from the first "0" on, every place is written
          {"#0#", 5, "05"},
          {"#0#", 0, "00"},
          {"00-000", 123, "00-123"},
          {"00-000", 1234567, "1234-567"},
          {".00", 12.5, "12,50"},
          {"0.00%", 12.5, "12,50%"},  // "%" does not scale
          {"R$ ,0.00", 1234.5, "R$ 1.234,50"},
          {"0.00 kg", 3, "3,00 kg"},
          {"0.## kg", 3, "3 kg"},
          {"0.", 3.6, "4"},
      },
      brazilian());
}

TEST(FormatFloatMaskTest, NegativeValuesAndSections) {
  expectMasks(
      {
          {",0.00", -1234.567, "-1.234,57"},
          {"R$ ,0.00", -5, "-R$ 5,00"},
          {"#,##0.00;(#,##0.00)", -1234.5, "(1.234,50)"},
          {"#,##0.00;(#,##0.00)", 1234.5, "1.234,50"},
          {"R$ ,0.00;R$ -,0.00", -5, "R$ -5,00"},
          {"R$ ,0.00;R$ -,0.00", 5, "R$ 5,00"},
          {"0.00;", -5, "-5,00"},  // an empty second section counts as none
          // Zero and values that round to zero never carry a sign.
          {"0.00", -0.0L, "0,00"},
          {"0.00", -0.001, "0,00"},
          {"0.00;(0.00)", -0.001, "0,00"},
          {"0.0000;(0)", -0.001, "0,0000"},
          {"0.00;(0.00)", -0.006, "(0,01)"},
      },
      brazilian());
}

// Both separators come from the settings argument, including for the empty mask.
TEST(FormatFloatMaskTest, UsesTheSeparatorsOfTheSettings) {
  TFormatSettings settings;
  settings.DecimalSeparator = u'.';
  settings.ThousandSeparator = u' ';
  expectMasks({{",0.00", 1234567.5, "1 234 567.50"}, {"", 0.5, "0.5"}}, settings);
}

// NaN and the infinities skip the mask entirely and become fixed words, with a minus only for
// negative infinity.
TEST(FormatFloatMaskTest, SpecialValues) {
  const long double inf = std::numeric_limits<long double>::infinity();
  expectMasks({{",0.00", std::numeric_limits<long double>::quiet_NaN(), "NAN"},
               {",0.00", inf, "INF"},
               {"", -inf, "-INF"}},
              brazilian());
}

// An empty mask keeps at most 15 significant digits and drops trailing zeros. It switches to "E"
// notation from 1E15 upward and below 0.00001: 0.00001 stays plain, while 0.0000099 becomes
// 9,9E-6. 999999999999999.9 rounds up to 16 digits, so it also switches, to 1E15.
TEST(FormatFloatMaskTest, EmptyMaskGivesTheShortestGeneralForm) {
  expectMasks(
      {
          {"", 10, "10"},
          {"", 0.1 + 0.2, "0,3"},
          {"", 0.1, "0,1"},
          {"", 1.0 / 3, "0,333333333333333"},
          {"", 2.0 / 3, "0,666666666666667"},
          {"", -1.5, "-1,5"},
          {"", 0, "0"},
          {"", -0.0L, "0"},
          {"", 999999999999999.0, "999999999999999"},
          {"", 1e15, "1E15"},
          {"", 1e20, "1E20"},
          {"", 123456789012345678.0, "1,23456789012346E17"},
          {"", 999999999999999.9, "1E15"},  // rounding to 15 digits carries
          {"", 0.0001, "0,0001"},
          {"", 0.00001, "0,00001"},
          {"", 0.0000099, "9,9E-6"},
          {"", 1.5e-7, "1,5E-7"},
          {"", 5e-324, "4,94065645841247E-324"},
          {"", 1234.5, "1234,5"},
      },
      brazilian());
}

// An empty subclass, so the TEST_F tests below get the settings guard.
class DecimalTextTest : public FormatSettingsFixture {};

// Start-up and current settings are both set to the dot-decimal style, and the output still uses
// "," for decimals and "." for thousands. Without a mask the result has grouping and two decimals.
TEST_F(DecimalTextTest, FormatDecimalCommaIgnoresTheLocaleSeparators) {
  useStartup(american());
  useCurrent(american());
  EXPECT_EQ(FormatDecimalComma(1234.5), QStringLiteral("1.234,50"));
  EXPECT_EQ(FormatDecimalComma(0), QStringLiteral("0,00"));
  EXPECT_EQ(FormatDecimalComma(-1234.567, QStringLiteral(",0.00")), QStringLiteral("-1.234,57"));
  EXPECT_EQ(FormatDecimalComma(2.5, QStringLiteral("0.000")), QStringLiteral("2,500"));
}

// FormatDecimalPlain formats with the current settings, deletes the thousand separator, and writes
// the given character as the decimal mark.
TEST_F(DecimalTextTest, FormatDecimalPlain) {
  struct Case {
    TFormatSettings current;
    double value;
    char16_t decimalChar;
    const char* mask;
    const char* expected;
  };
  // Default settings already use "," as the decimal mark, so this makes both separators ",".
  TFormatSettings sameSeparators;
  sameSeparators.ThousandSeparator = u',';
  const std::vector<Case> cases = {
      {brazilian(), 1234.5, u'.', "0.00", "1234.50"},
      {brazilian(), 1234.5, u'.', ",0.00", "1234.50"},  // grouping removed
      {brazilian(), 1234.5, u',', ",0.00", "1234,50"},
      {american(), 1234.5, u'.', ",0.00", "1234.50"},
      {american(), 1234.5, u',', ",0.00", "1234,50"},
      {brazilian(), 10, u'.', "", "10"},
      {brazilian(), 0.1 + 0.2, u'.', "", "0.3"},
      {brazilian(), 4, u'.', "#0.00", "4.00"},
      // Equal separators: nothing is removed, every mark becomes the point.
      {sameSeparators, 1234.5, u'.', ",0.00", "1.234.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask \"" << c.mask << "\" value " << c.value);
    // Each case carries its own current settings; the fixture's guard restores the original ones
    // after the loop.
    useCurrent(c.current);
    EXPECT_EQ(FormatDecimalPlain(c.value, QChar(c.decimalChar), QString::fromUtf8(c.mask)),
              QString::fromUtf8(c.expected));
  }
}

// Whatever the current settings, a text with both marks treats the last one as decimal and the
// others as grouping. A text with only one kind of mark treats it as decimal. Surrounding spaces,
// a sign and an exponent are accepted.
TEST_F(DecimalTextTest, ParseDecimalAcceptsEitherMark) {
  struct Case {
    const char* text;
    double expected;
  };
  const std::vector<Case> cases = {
      {" 12,5 ", 12.5},
      {"1.000.000,00", 1000000},
      {"1.234,56", 1234.56},
      {"1,234.56", 1234.56},
      {"1234.56", 1234.56},
      {"1.234", 1.234},  // a single mark is always the decimal mark
      {"4.00", 4},
      {"5.", 5},
      {".5", 0.5},
      {"-1,5e2", -150},
      {"+3", 3},
      {"2E-3", 0.002},
      {"1e-400", 0},  // too small for a double
      {"0.1", 0.1},
  };
  // Running the whole table under both settings shows the result does not depend on the current
  // decimal separator.
  for (const TFormatSettings& settings : {brazilian(), american()}) {
    useCurrent(settings);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "text \"" << c.text << "\" decimal separator "
                                        << QString(settings.DecimalSeparator).toStdString());
      EXPECT_EQ(ParseDecimal(QString::fromUtf8(c.text)), c.expected);
    }
  }
  useCurrent(brazilian());
  // EXPECT_EQ cannot tell -0 from 0, so the sign bit is checked directly.
  EXPECT_TRUE(std::signbit(ParseDecimal(QStringLiteral("-0"))));
}

// Overflow ("1e400") is refused while underflow gives 0. Only ASCII digits count, and words such
// as "inf" or "nan" and hex forms are refused. The message quotes the input exactly as given.
TEST_F(DecimalTextTest, ParseDecimalRejectsWhatIsNotANumber) {
  useCurrent(brazilian());
  for (const char* text : {"", "   ", "abc", "inf", "-INF", "nan", "infinity", "0x1A", "1 2", "1e",
                           "e5", "--1", "+-1", "1,2a", "1e400", "+", ".", ",", "1e+", "12%",
                           "١٢"}) {
    SCOPED_TRACE(text);
    const QString input = QString::fromUtf8(text);
    try {
      ParseDecimal(input);
      // Reached only if ParseDecimal returned instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(input));
    }
  }
}

// Empty or unparsable text gives the supplied default instead of an exception; valid text is read
// with the same rules as ParseDecimal.
TEST_F(DecimalTextTest, ParseDecimalDef) {
  useCurrent(brazilian());
  EXPECT_EQ(ParseDecimalDef(QString(), 7), 7);
  EXPECT_EQ(ParseDecimalDef(QStringLiteral("x"), -1), -1);
  EXPECT_EQ(ParseDecimalDef(QStringLiteral("2,5"), 7), 2.5);
  EXPECT_EQ(ParseDecimalDef(QStringLiteral("4.00"), -1), 4);
}

// The last `decimals` digits become the fraction: "12345" with 2 is 123.45. Too few digits are
// padded with zeros ("5" with 2 is 0.05). Zero or negative counts leave an integer.
TEST(ImpliedDecimalsToFloatTest, LastDigitsAreTheFraction) {
  struct Case {
    const char* digits;
    int decimals;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{"12345", 2, 123.45},
                                         {"5", 2, 0.05},
                                         {"007", 3, 0.007},
                                         {"12", 0, 12},
                                         {"12", -1, 12},
                                         {"0", 10, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.digits << " with " << c.decimals);
    EXPECT_EQ(ImpliedDecimalsToFloat(QString::fromUtf8(c.digits), c.decimals), c.expected);
  }
  // Only a non-empty run of ASCII digits is accepted; a sign, a point, a space or a letter throws
  // EConvertError.
  for (const char* digits : {"", "12a", "-5", "1.5", " 12"}) {
    SCOPED_TRACE(digits);
    EXPECT_THROW(ImpliedDecimalsToFloat(QString::fromUtf8(digits), 2), EConvertError);
  }
}

// The second argument is the power of ten to round at: -2 rounds to hundredths, 2 to hundreds
// (1250 becomes 1300). A value just below 0.5 must still give 0.
TEST(RoundingTest, RoundHalfAwayAt) {
  struct Case {
    long double value;
    int digit;
    double expected;
  };
  for (const Case& c : std::vector<Case>{
           {2.5, 0, 3},
           {-2.5, 0, -3},
           {0.49999999999999994, 0, 0},
           {0.125, -2, 0.13},
           {-0.125, -2, -0.13},
           {1.005, -2, 1.0},  // the double lies below the half
           {1234.5678, -2, 1234.57},
           {1250, 2, 1300},
           {-1250, 2, -1300},
           {1249, 2, 1200},
           {0, -2, 0},
       }) {
    SCOPED_TRACE(::testing::Message() << static_cast<double>(c.value) << " at " << c.digit);
    // EXPECT_DOUBLE_EQ is used because results such as 0.13 have no exact binary form.
    EXPECT_DOUBLE_EQ(static_cast<double>(RoundHalfAwayAt(c.value, c.digit)), c.expected);
  }
}

TEST(RoundingTest, TruncFix) {
  EXPECT_EQ(TruncFix(2.9999999999L), 3);
  EXPECT_EQ(TruncFix(-2.9999999999L), -3);
  EXPECT_EQ(TruncFix(2.99999L), 2);
  EXPECT_EQ(TruncFix(5.7L), 5);
  EXPECT_EQ(TruncFix(0.29L * 100), 29);
}

// The result is -1, 0 or 1. Values within the tolerance compare equal, and the two-argument form
// has a default tolerance wide enough for 0.1 + 0.2 against 0.3.
TEST(RoundingTest, CompareWithTolerance) {
  EXPECT_EQ(CompareWithTolerance(1.005, 1.0, 0.01), 0);
  EXPECT_EQ(CompareWithTolerance(1.005, 1.0, 0.001), 1);
  EXPECT_EQ(CompareWithTolerance(1.0, 1.005, 0.001), -1);
  // The difference 0.00499999... is taken at 9 decimals: 0.005.
  EXPECT_EQ(CompareWithTolerance(1.005, 1.0, 0.005), 0);
  EXPECT_EQ(CompareWithTolerance(0.1 + 0.2, 0.3), 0);
  EXPECT_EQ(CompareWithTolerance(2, 2, 0), 0);
}

// The float tests are exact: negative zero is zero, but even 1e-300 is not.
TEST(RoundingTest, ZeroTests) {
  EXPECT_TRUE(IsZeroFloat(-0.0));
  EXPECT_FALSE(IsZeroFloat(1e-300));
  EXPECT_TRUE(IsNonZeroFloat(1e-300));
  EXPECT_FALSE(IsNonZeroFloat(0.0));
  EXPECT_TRUE(IsZeroInt(0));
  EXPECT_FALSE(IsZeroInt(-1));
}

}  // namespace
