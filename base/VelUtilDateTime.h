// Dates and times as days since 1899-12-30 (the integer part the day, the
// fraction the time of day), their texts, and version comparison.
//
// Format masks: "d" "dd" day, "ddd" "dddd" day name, "m" "mm" month,
// "mmm" "mmmm" month name, "yy" "yyyy" year, "h" "hh" hour, "n" "nn" minute,
// "s" "ss" second, "z" "zzz" milliseconds, "/" the date separator, ":" the
// time separator, text between quotes copied; an "m" right after an hour is
// the minute. Letters are case-insensitive; any other character is copied.
#pragma once

#include "VelUtilCompatibilidade.h"

#include <QDateTime>
#include <QString>

#include <functional>

using TDateTime = double;

// The valid range of a TDateTime: 0001-01-01 to 9999-12-31 23:59:59.999.
// Before 1899-12-30 the integer part is the day and the absolute value of the
// fraction the time of day (-1.25 is 1899-12-29 06:00), so a time on the
// first day lies below MinDateTime (0001-01-01 12:00 is -693593.5) and is
// still valid.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958465.99999999;

// Encodes a calendar date; false for an invalid date (month 13, 30 February,
// year 0 or above 9999).
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);

// Encodes a time of day; false outside 00:00:00.000 .. 23:59:59.999.
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);

// TryEncodeDate / TryEncodeTime that raise EConvertError.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec = 0);

// Date plus time of day; raises EConvertError when either part is invalid.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec = 0);

// Splits a value into date and time of day (milliseconds rounded). Raises
// EConvertError outside MinDateTime .. MaxDateTime.
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec);

// The day (time of day dropped) and the time of day (date dropped, never
// negative), after rounding to milliseconds as DecodeDateTime does.
TDateTime DateOf(TDateTime Value);
TDateTime TimeOf(TDateTime Value);

// Conversions to and from Qt's local date-time. An invalid QDateTime gives 0.
TDateTime QDateTimeToDateTime(const QDateTime& Value);
QDateTime DateTimeToQDateTime(TDateTime Value);

// The local time now, from the clock in force (the system clock unless a
// test set its own).
TDateTime Now();

// Replaces the clock; an empty function restores the system clock.
void SetClock(std::function<TDateTime()> Clock);

// Formats a value with a mask and the given settings. Raises EConvertError
// for a value outside the valid range.
QString FormatDateTime(const QString& Mask, TDateTime Value, const TFormatSettings& Settings);

// FormatDateTimeText of the date part alone (a time mask prints 00:00:00).
QString FormatDateText(const QString& Mask, TDateTime Value);

// The value with the mask (empty = "DD/MM/YYYY hh:nn:ss"), the start-up
// settings, date separator "/" and time separator ":".
QString FormatDateTimeText(const QString& Mask, TDateTime Value);

// "yyyymmddhhnnss" with the current settings.
QString DateTimeToCompactText(TDateTime Value);

// Year from characters 1-4, month 5-6, day 7-8, hour 9-10, minute 11-12,
// second 13-14 of the trimmed text (a missing or non-numeric part is 0); 0
// when the parts make no valid date-time.
TDateTime CompactTextToDateTime(const QString& Text);

// Reads a date or date-time text. 0 for an empty text or "0". Format, when
// given, supplies the short date format (before the first blank) and the
// short time format (after it) and chooses the date separator. Raises
// EConvertError when the text does not parse.
TDateTime StringToDateTime(const QString& Text, const QString& Format = QString());

// Reads a date "d/m/y" or "d/m" in the order of Settings.ShortDateFormat
// (the first of its letters D, M, Y decides) with its date separator,
// optionally followed by a time "h:n[:s[.z]]" with its time separator, or a
// time alone. A year of one or two digits falls in the century window before
// the current year; a date without year is in the current year. The AM and PM
// texts count only when the settings have them. Blanks may stand between the
// pieces; anything else left over fails. False when the text does not parse.
bool TryStrToDateTime(const QString& Text, const TFormatSettings& Settings, TDateTime& Result);

// Positive when Version1 is newer than Version2, 0 when they are equal after
// trimming, negative when older; parts are compared as zero-filled texts.
double CompareVersions(const QString& Version1, const QString& Version2, QChar Separator = u'.');
