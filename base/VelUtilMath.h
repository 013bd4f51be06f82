// Decimal numbers as text and back, rounding and comparing.
//
// Number masks use these elements: "0" a digit always written; "#" a digit
// written only when significant; "." the place of the decimal separator (the
// "0" and "#" after it give the number of decimals, and the value is rounded
// half away from zero on its exact decimal expansion); "," anywhere before
// the decimal point groups the integer part by threes; any other character
// is copied as it stands ("%" does not scale). A mask may hold two sections,
// "positive;negative": a negative value is then written with the second
// section, as its absolute value, without a minus sign of its own; an empty
// second section counts as none. A value that rounds to zero is written with
// the first section and no sign. Integer digits beyond the placeholders go to
// the first placeholder.
#pragma once

#include "VelUtilCompatibilidade.h"

#include <QChar>
#include <QString>

// "0" when Decimals <= 0; otherwise "," when WithThousands, then "0." and
// Decimals times "0" (2 with thousands gives ",0.00").
QString DecimalMask(int Decimals = 2, bool WithThousands = true);

// Formats Value with Mask (the settings' separators apply). An empty mask
// gives the shortest general form: up to 15 significant digits, rounded half
// away from zero, trailing zeros dropped, and the exponent form ("1E20",
// "1,5E-7") when the decimal exponent is 15 or more or the value is below
// 1E-5. Not-a-number and infinities give "NAN", "INF" and "-INF".
QString FormatFloatMask(const QString& Mask, long double Value, const TFormatSettings& Settings);

// The value with Mask (empty = ",0.00"), decimal separator "," and thousands
// separator ".", whatever the locale: 1234.5 gives "1.234,50".
QString FormatDecimalComma(long double Value, const QString& Mask = QString());

// The value with Mask (or the shortest general form for an empty mask) in the
// current format settings; thousands separators removed when the two
// separators differ; the decimal separator then replaced by DecimalChar.
QString FormatDecimalPlain(double Value, QChar DecimalChar = u'.', const QString& Mask = QString());

// Reads a decimal text accepting "." or "," as the decimal mark: after
// trimming, every mark but the last is dropped ("1.234,56", "1,234.56" and
// "1234.56" all give 1234.56). Raises EConvertError when the text is not a
// number (empty, letters, "inf", "nan", hexadecimal forms).
double ParseDecimal(const QString& Text);

// ParseDecimal, or Default when the text is empty or not a number.
double ParseDecimalDef(const QString& Text, double Default);

// The number whose last Decimals digits are the fraction ("12345", 2 gives
// 123.45; "5", 2 gives 0.05). Raises EConvertError unless the text is one or
// more digits 0 to 9.
double ImpliedDecimalsToFloat(const QString& Digits, int Decimals);

// Value rounded to a multiple of 10^Digit, halves away from zero (Digit -2
// rounds to cents).
long double RoundHalfAwayAt(long double Value, int Digit = -2);

// The integer part of Value after rounding at the ninth decimal, so that a
// value a few billionths below an integer gives that integer.
long double TruncFix(long double Value);

// 0 when |Value1 - Value2|, rounded to 9 decimals, is not above Tolerance;
// otherwise 1 when Value1 >= Value2, else -1.
int CompareWithTolerance(double Value1, double Value2, double Tolerance = 0.00000001);

bool IsZeroFloat(double Value);
bool IsNonZeroFloat(double Value);
bool IsZeroInt(qint64 Value);
