// Dates and times of the window and its edit controls: dates and times typed
// as bare digits, month names, fixed date and time texts, and the default
// date and time texts of the current format settings.
//
// Dates are days since 1899-12-30 (TDateTime). The routines read the current
// format settings (FormatSettings()) and keep no state; all may run on any
// thread.
#pragma once

#include "VelUtilDateTime.h"

#include <QString>

// Reads a date typed as digits: 1 or 2 digits are the day of this month, 4
// digits day and month of this year, 6 digits day, month and a two-digit
// year, 8 digits day, month and a four-digit year. Years below 100 fall in
// the settings' two-digit-year window. Any other text is read by
// TextToDate. Raises EConvertError for an impossible date or a text that is
// not a date.
TDateTime ParseDateDigits(const QString& Text);

// Reads a time typed as digits (1-2 digits the hour, 4 hour and minute, 6
// hour, minute and second) or as parts cut at the settings' time separator
// (a missing second is 0). Raises EConvertError "'Text' is not a valid time"
// when the text is not a time of day.
TDateTime ParseTimeDigits(const QString& Text);

// The same day, hour and minute, with seconds and milliseconds 0.
TDateTime TruncateToMinute(TDateTime Value);

// The month of a date, 1 to 12.
int MonthOf(TDateTime Value);

// The settings' short or long name of month 1 to 12; empty for any other
// number.
QString ShortMonthName(int Month);
QString LongMonthName(int Month);

// The short or long name of the date's month.
QString ShortMonthNameOf(TDateTime Value);
QString LongMonthNameOf(TDateTime Value);

// "dd/mm/yyyy" with "/" whatever the settings (the year 987 gives "0987").
QString FormatDateDMY(TDateTime Value);

// "hh:nn", and ":ss" when WithSeconds, with ":" whatever the settings.
QString FormatTimeHM(TDateTime Value, bool WithSeconds = false);

// The default texts of the settings: the short date, the long time, the
// short time, and the short date followed by a blank and the long time (the
// time left out at midnight).
QString DateToText(TDateTime Value);
QString TimeToText(TDateTime Value);
QString ShortTimeToText(TDateTime Value);
QString DateTimeToText(TDateTime Value);

// Reads a date in the settings' short date order and separator ("5/4/2026",
// "5/4"). Raises EConvertError "'Text' is not a valid date".
TDateTime TextToDate(const QString& Text);

// Reads a date, a date and time, or a time in the settings' orders and
// separators. Raises EConvertError "'Text' is not a valid date and time".
TDateTime TextToDateTime(const QString& Text);
