/*
 * Checks number formatting and strict parsing under injected separators. It covers the fixed mask
 * table; money, percent and quantity texts with an optional width; the shortest float and currency
 * texts; and TextToFloat, TextToCurrency and TextToInteger with their exact error messages. Each
 * test starts from the default settings, and FGuard restores the process's settings afterwards.
 * UseDotDecimals swaps the separators for the tests that check the locale is honoured.
 */
#include "EuFmt.h"

#include "VelBase.h"
#include "support/VelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs each test with the Brazilian settings and puts the process's back.
class EuFmtTest : public ::testing::Test {
protected:
  // The defaults use ',' as the decimal mark and '.' for thousands, which every expected text
  // below assumes.
  void SetUp() override { SetFormatSettings(TFormatSettings()); }

  // Settings with "." as decimal and "," as thousands separator.
  static void UseDotDecimals() {
    TFormatSettings settings;
    settings.DecimalSeparator = u'.';
    settings.ThousandSeparator = u',';
    SetFormatSettings(settings);
  }

private:
  FormatSettingsGuard FGuard;
};

TEST_F(EuFmtTest, MaskTableHoldsTheTenMasks) {
  const QStringList expected = {
      QStringLiteral("#,##0.00"),      QStringLiteral("#,##0.00##"), QStringLiteral("#,##0.00# Kg"),
      QStringLiteral("#,##0.00####%"), QStringLiteral("#,##0%"),     QStringLiteral("#,##0.###"),
      QStringLiteral("#,##0"),         QStringLiteral("#,##0.0"),    QStringLiteral("#,##0"),
      QStringLiteral("#,##0 km/h")};
  // The table is read as UTF-16 strings. The streamed number is one-based, so index 0 fails as
  // "entry 1".
  for (int i = 0; i < EuMaskCount; ++i)
    EXPECT_EQ(QString::fromUtf16(EuNumberMasks[i]), expected[i]) << "entry " << i + 1;
}

TEST_F(EuFmtTest, FormatsMoneyPercentAndQuantity) {
  struct Case {
    const char* Name;
    QString Result;
    QString Expected;
  };
  // Money keeps two decimals, rounding half up (0.125 becomes 0,13). Percent keeps up to six
  // decimals, and quantity up to three, dropping trailing zeros (1234.5678 becomes 1.234,568). A
  // width pads with blanks on the left: "1.234,50" has 8 characters, so width 12 adds 4.
  const std::vector<Case> cases = {
      {"money", FormatMoney(1234.5), QStringLiteral("1.234,50")},
      {"money rounds half up", FormatMoney(0.125), QStringLiteral("0,13")},
      {"money negative", FormatMoney(-1234567.891), QStringLiteral("-1.234.567,89")},
      {"money zero", FormatMoney(0), QStringLiteral("0,00")},
      {"money width pads", FormatMoney(1234.5, 12), QStringLiteral("    1.234,50")},
      // A width shorter than the text keeps its FIRST characters.
      {"money width cuts", FormatMoney(1234.5, 6), QStringLiteral("1.234,")},
      {"percent", FormatPercent(12.5), QStringLiteral("12,50%")},
      {"percent six decimals", FormatPercent(1.1234567), QStringLiteral("1,123457%")},
      {"percent width", FormatPercent(12.5, 9), QStringLiteral("   12,50%")},
      {"quantity whole", FormatQuantity(3), QStringLiteral("3")},
      {"quantity half", FormatQuantity(2.5), QStringLiteral("2,5")},
      {"quantity thousands", FormatQuantity(1234.5678), QStringLiteral("1.234,568")},
      {"quantity width", FormatQuantity(3, 7), QStringLiteral("      3")},
      {"mask literal", FormatNumberMask(QStringLiteral("#,##0 km/h"), 80), QStringLiteral("80 km/h")},
      {"mask kg", FormatNumberMask(QStringLiteral("#,##0.00# Kg"), 1.5), QStringLiteral("1,50 Kg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Result, c.Expected);
  }
}

TEST_F(EuFmtTest, SeparatorsComeFromTheInjectedSettings) {
  // After the swap, the roles change for both writing and reading: '.' is the decimal mark, and
  // "1,5" no longer parses.
  UseDotDecimals();
  EXPECT_EQ(FormatMoney(1234.5), QStringLiteral("1,234.50"));
  EXPECT_EQ(FormatQuantity(2.5), QStringLiteral("2.5"));
  EXPECT_EQ(FloatToText(1.5), QStringLiteral("1.5"));
  EXPECT_EQ(TextToFloat(QStringLiteral("1.5")), 1.5);
  EXPECT_THROW(TextToFloat(QStringLiteral("1,5")), EConvertError);
}

// Currency values are integers scaled by 10000, so 12345 is 1,2345 and -10000 is -1. Trailing
// zeros, and the mark itself, are dropped when not needed. A float as large as 1e20 is written in
// exponent form.
TEST_F(EuFmtTest, ShortestTexts) {
  EXPECT_EQ(FloatToText(1.5), QStringLiteral("1,5"));
  EXPECT_EQ(FloatToText(3), QStringLiteral("3"));
  EXPECT_EQ(FloatToText(-0.25), QStringLiteral("-0,25"));
  EXPECT_EQ(FloatToText(1e20), QStringLiteral("1E20"));
  EXPECT_EQ(CurrencyToText(12345), QStringLiteral("1,2345"));
  EXPECT_EQ(CurrencyToText(-10000), QStringLiteral("-1"));
  EXPECT_EQ(CurrencyToText(0), QStringLiteral("0"));
}

// Surrounding blanks and a sign are accepted, either side of the decimal mark may be empty, and
// the exponent letter may be either case. Rejected: empty or blank text, thousands separators, a
// second mark, inf, nan, hex, a bare sign or mark, an incomplete exponent, inner blanks, and a
// value beyond double range such as 1e999.
TEST_F(EuFmtTest, TextToFloatReadsLocaleNumbersStrictly) {
  struct Case {
    QString Text;
    double Expected;
  };
  const std::vector<Case> good = {
      {QStringLiteral("1,5"), 1.5},   {QStringLiteral(" -2,25 "), -2.25}, {QStringLiteral("+3"), 3},
      {QStringLiteral("10"), 10},     {QStringLiteral(",5"), 0.5},        {QStringLiteral("5,"), 5},
      {QStringLiteral("1,5E3"), 1500}, {QStringLiteral("2e-2"), 0.02},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_DOUBLE_EQ(TextToFloat(c.Text), c.Expected);
  }
  for (const QString& text :
       {QString(), QStringLiteral(" "), QStringLiteral("1.5"), QStringLiteral("1.234,5"),
        QStringLiteral("1,2,3"), QStringLiteral("abc"), QStringLiteral("inf"), QStringLiteral("nan"),
        QStringLiteral("0x10"), QStringLiteral("1e"), QStringLiteral("-"), QStringLiteral(","),
        QStringLiteral("1 000"), QStringLiteral("1e999")}) {
    SCOPED_TRACE(text.toStdString());
    try {
      TextToFloat(text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
  }
}

// The value is multiplied by 10000 and rounded half away from zero: 0,00005 gives 0.5, which
// becomes 1, and its negative becomes -1. 922337203685477 × 10000 fits in a signed 64-bit integer.
// 922337203685478 × 10000 = 9223372036854780000 exceeds 9223372036854775807, so it raises.
TEST_F(EuFmtTest, TextToCurrencyRoundsToFourDecimals) {
  EXPECT_EQ(TextToCurrency(QStringLiteral("1,5")), 15000);
  EXPECT_EQ(TextToCurrency(QStringLiteral("0,00005")), 1);
  EXPECT_EQ(TextToCurrency(QStringLiteral("-0,00005")), -1);
  EXPECT_EQ(TextToCurrency(QStringLiteral("123456789,1234")), 1234567891234);
  EXPECT_EQ(TextToCurrency(QStringLiteral("922337203685477")), 9223372036854770000);
  EXPECT_THROW(TextToCurrency(QStringLiteral("922337203685478")), EConvertError);
  EXPECT_THROW(TextToCurrency(QStringLiteral("1.5")), EConvertError);
}

// The whole 32-bit range is accepted. The minimum is written as -2147483647 - 1 because the
// literal 2147483648 does not fit in an int. One past the maximum, a misplaced or doubled sign, a
// decimal mark, hex, a lone sign and inner blanks all raise.
TEST_F(EuFmtTest, TextToIntegerReadsDecimalIntegers) {
  EXPECT_EQ(TextToInteger(QStringLiteral("42")), 42);
  EXPECT_EQ(TextToInteger(QStringLiteral(" -7 ")), -7);
  EXPECT_EQ(TextToInteger(QStringLiteral("+7")), 7);
  EXPECT_EQ(TextToInteger(QStringLiteral("2147483647")), 2147483647);
  EXPECT_EQ(TextToInteger(QStringLiteral("-2147483648")), -2147483647 - 1);
  for (const QString& text :
       {QString(), QStringLiteral("2147483648"), QStringLiteral("1-2"), QStringLiteral("--1"),
        QStringLiteral("1,0"), QStringLiteral("0x1A"), QStringLiteral("+"), QStringLiteral("1 2")}) {
    SCOPED_TRACE(text.toStdString());
    try {
      TextToInteger(text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
  }
}

}  // namespace
