// Numbers of the window and its documents: money, percentages and
// quantities in fixed masks, and the default number texts of the current
// format settings with their strict readers.
//
// Masks follow FormatFloatMask (VelUtilMath.h). The routines read the
// current format settings (FormatSettings()) and keep no state; all may run
// on any thread.
#pragma once

#include "EuTypes.h"

#include <QString>

// The ten number masks of the window, entry 1 to 10 (index 0 to 9).
inline constexpr int EuMaskCount = 10;
extern const char16_t* const EuNumberMasks[EuMaskCount];

// Value formatted with Mask in the current settings; when Width is not 0,
// PadLeft with blanks to Width, which CUTS a longer text to its first Width
// characters.
QString FormatNumberMask(const QString& Mask, long double Value, quint8 Width = 0);

// Mask entry 1, "#,##0.00": 1234.5 gives "1.234,50".
QString FormatMoney(long double Value, quint8 Width = 0);

// Mask entry 4, "#,##0.00####%": 12.5 gives "12,50%" (the value is not
// scaled).
QString FormatPercent(long double Value, quint8 Width = 0);

// Mask entry 6, "#,##0.###": 3 gives "3", 2.5 gives "2,5".
QString FormatQuantity(long double Value, quint8 Width = 0);

// The shortest text of a number in the current settings (up to 15
// significant digits, "1,5", "1E20").
QString FloatToText(long double Value);

// The shortest text of a fixed-point currency value.
QString CurrencyToText(TCurrency Value);

// Reads a number in the current settings: blanks around it, an optional
// sign, digits with at most one decimal separator, an optional exponent
// ("E-3"). No thousands separators. Raises EConvertError "'Text' is not a
// valid floating point value".
double TextToFloat(const QString& Text);

// TextToFloat as a fixed-point currency value (rounded to four decimals,
// halves away from zero). Raises EConvertError also outside the range of the
// type.
TCurrency TextToCurrency(const QString& Text);

// Reads a decimal integer (blanks around it, an optional sign) of 32 bits.
// Raises EConvertError "'Text' is not a valid integer value".
int TextToInteger(const QString& Text);
