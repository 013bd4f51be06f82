// Text routines of the window, its edit controls and its draft-mode prints:
// digit tests and filters, padding, zero-filling, repetition, token and line
// cutting, accent removal and the Portuguese amount in words.
//
// Positions count from 1. No routine keeps state; all may run on any thread.
#pragma once

#include "VelUtilStrings.h"

#include <QChar>
#include <QString>

// True when the text is non-empty and every character is 0 to 9.
inline bool IsAllDigits(const QString& Text) { return IsDigitText(Text); }

// The text without every character other than 0 to 9.
inline QString OnlyDigits(const QString& Text) { return KeepDigits(Text); }

// The text followed by Fill up to Width; a longer text is cut to its first
// Width characters; Width 0 or less gives an empty text.
inline QString PadRight(const QString& Text, int Width, QChar Fill = u' ') {
  return FillRight(Text, Width, Fill);
}

// Fill characters, then the text, up to Width; a longer text is cut to its
// FIRST Width characters.
inline QString PadLeft(const QString& Text, int Width, QChar Fill = u' ') {
  return FillLeft(Text, Width, Fill);
}

// Count blanks; empty for 0 or less.
inline QString Space(int Count) { return Blanks(Count); }

// PadLeft of the integer's decimal text with "0" ("-5" at width 4 gives
// "00-5").
QString StrZero(qint64 Value, quint8 Width);

// PadLeft of the text with "0". The text is not trimmed: blanks inside the
// width stay.
QString StrZero(const QString& Text, quint8 Width);

// The text without its leading and trailing blanks and control characters
// (every character up to U+0020).
QString TrimBlanks(const QString& Text);

// The character Count times; empty for 0 or less.
QString Replicate(QChar C, int Count);

// Cuts the next token off Text. False, leaving Text and Token untouched,
// when Text is empty. Otherwise Token is the text before the first character
// that is one of Delimiters (a character above U+00FF never delimits), and
// Text loses the token and that delimiter; without a delimiter Token is the
// whole text and Text becomes empty.
bool ExtractToken(QString& Text, QString& Token, const QString& Delimiters);

// ExtractToken with the one delimiter character.
bool ExtractToken(QString& Text, QString& Token, QChar Delimiter);

// Cuts the next printable line of at most MaxWidth characters off a
// paragraph. Text first loses its leading and trailing blanks and control
// characters. A line ends at the first CR or LF within the width (the break
// is dropped), else at the last blank at or before MaxWidth (the blank is
// dropped), else after MaxWidth characters (a long word is cut hard). A text
// that fits and holds no line break is the whole line.
QString ExtractLine(QString& Text, int MaxWidth);

// The text with the accented Latin letters replaced by their base letter
// (also "Ÿ" by "Y"); every other character, "ß", "Æ" and "Ø" among them,
// stays as it is.
QString RemoveAccents(const QString& Text);

// The amount written in Portuguese words, upper case, with the currency
// names ASingular and APlural: 1234.56 with REAL and REAIS gives "UM MIL E
// DUZENTOS E TRINTA E QUATRO REAIS, CINQUENTA E SEIS CENTAVOS". The amount
// is rounded to cents (halves away from zero) first. Amounts of 10^12 and
// more and negative amounts raise EConvertError.
QString AmountInWords(double AAmount, const QString& ASingular, const QString& APlural);
