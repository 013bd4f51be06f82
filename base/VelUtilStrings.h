// Text and code-page routines of the label, device, invoice and receipt
// layers: conversions between text and byte strings, padding and cutting,
// searching, character classes, filters and line handling.
//
// Text is QString; byte strings are QByteArray in Windows-1252 unless a
// routine names another code page. Routines that take or return a character
// position count from 1, with 0 meaning "none", as their callers do.
// Every routine is re-entrant.
#pragma once

#include "VelUtilCompatibilidade.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// ---- Conversions between text and byte strings ----

// The text unchanged; messages pass through it before they are raised or
// logged.
QString AsNativeString(const QString& Text);

// Utf8BytesToString of the bytes when IsUTF8, else the bytes read as
// Windows-1252.
QString AnsiBytesToString(const QByteArray& Bytes, bool IsUTF8);

// The bytes decoded as UTF-8, an invalid sequence becoming U+FFFD; when that
// yields an empty text from non-empty bytes, the bytes read as Windows-1252.
QString Utf8BytesToString(const QByteArray& Bytes);

// The UTF-8 encoding of the text, as a byte string that is not converted
// again: widening it later maps each UTF-8 byte to one character.
QByteArray StringToUtf8Bytes(const QString& Text);

// The text through Windows-1252 and back: characters the code page lacks
// come back as their base letter or "?" (see TextToCodePage).
QString RoundTripAnsi(const QString& Text);

// Bytes decoded from the source code page, then encoded in the destination
// code page (0 = Windows-1252 on either side).
QByteArray ConvertCodePage(const QByteArray& Bytes, int DestCodePage, int SourceCodePage = CP_ACP);

// The one-byte character of a byte value (Latin-1 widening).
QChar ByteToChar(quint8 Value);

// ---- Padding, cutting and filling ----

// Text followed by Fill up to Width; a text as long as Width or longer is cut
// to its first Width characters; Width <= 0 gives an empty text.
QString FillRight(const QString& Text, int Width, QChar Fill = u' ');

// Fill characters, then the text, up to Width; a longer text is cut to its
// first Width characters (the left part is kept).
QString FillLeft(const QString& Text, int Width, QChar Fill = u' ');

// FillLeft of the trimmed text with "0".
QString ZeroFillText(const QString& Text, int Width);

// ZeroFillText of the integer's decimal text; a minus sign stays where it
// stands ("-5" at width 4 gives "00-5").
QString ZeroFillInt(qint64 Value, int Width);

// Count blanks; empty for 0 or less.
QString Blanks(int Count);

// The text without leading "0" characters, but never shorter than one
// character ("000" gives "0"); an empty text stays empty.
QString StripLeadingZeros(const QString& Text);

// Default when the text (trimmed first when TrimFirst) is empty; otherwise
// the text itself, untrimmed.
QString DefaultIfBlank(const QString& Text, const QString& Default, bool TrimFirst = true);

// Makes the text exactly Width characters wide by widening its separators;
// the leftover characters go one each to the last separators. A text without
// separator is filled on the right.
QString JustifyAtSeparator(const QString& Text, int Width, QChar Separator = u'|',
                           QChar Fill = u' ', bool TrimFirst = true);

// ---- Searching and replacing ----

// The text between the first StartMarker and the first EndMarker after it
// (both included when IncludeMarkers); empty when either is missing.
QString TextBetween(const QString& Text, const QString& StartMarker, const QString& EndMarker,
                    bool IncludeMarkers = false);

// Position (from 1) of the last occurrence of SubText in Text, 0 when none.
int LastPos(const QString& SubText, const QString& Text);

// Number of occurrences of SubText in Text, overlapping ones counted; 0 for an
// empty SubText.
int CountOccurrences(const QString& Text, const QString& SubText);

// Position (from 1) of SubText at or after StartPos in a byte string, 0 when
// none or when SubText is empty; a StartPos below 1 searches from the start.
int PosAnsiFrom(const QByteArray& SubText, const QByteArray& Bytes, int StartPos = 1);

// The text with every occurrence of SubText removed.
QString RemoveAll(const QString& SubText, const QString& Text);

// The text upper-cased one character at a time, so that every character keeps
// its position: "ß" stays "ß" where QString::toUpper would write "SS".
// Searches that ignore case run on such copies and apply the positions they
// find to the original text.
QString UpperCaseSameLength(const QString& Text);

// The letters a to z upper-cased; every other character, or byte of any code
// page, stays as it is. Printer commands, file types and schema names take
// this instead of the locale's upper case.
constexpr char16_t AsciiUpperChar(char16_t C) { return C >= u'a' && C <= u'z' ? char16_t(C - (u'a' - u'A')) : C; }
constexpr char AsciiUpperByte(char C) { return C >= 'a' && C <= 'z' ? char(C - ('a' - 'A')) : C; }
QString AsciiUpperCase(const QString& Text);
QByteArray AsciiUpperCase(const QByteArray& Bytes);

// Flags of ReplaceAllFast.
inline constexpr int rfReplaceAll = 1;
inline constexpr int rfIgnoreCase = 2;

// Replaces the first (or, with rfReplaceAll, every) non-overlapping occurrence
// of OldPattern; rfIgnoreCase compares without regard to case. An empty
// OldPattern never matches.
QString ReplaceAllFast(const QString& Text, const QString& OldPattern, const QString& NewPattern,
                       int Flags = rfReplaceAll);

// ---- Character classes (a character above U+00FF belongs to none) ----

bool IsAsciiLetter(QChar C);
bool IsDigitChar(QChar C);
bool IsHexChar(QChar C);
bool IsBase64Char(QChar C);
bool IsLetterOrDigit(QChar C);

// ---- Whole-text tests and filters ----

// True for an empty text (a text of blanks is not blank).
bool IsBlank(const QString& Text);
bool IsNotBlank(const QString& Text);

// Non-empty and every character 0 to 9.
bool IsDigitText(const QString& Text);

// Every character an ASCII letter or digit; true for an empty text.
bool IsAlphaNumericText(const QString& Text);

// Every character a hexadecimal digit; true for an empty text.
bool IsHexText(const QString& Text);

// Length a positive multiple of 4, at most two trailing "=", every other
// character a Base64 character.
bool IsBase64Text(const QString& Text);

// Only the digits 0 to 9 of the text.
QString KeepDigits(const QString& Text);

// Only the ASCII letters and digits of the text.
QString KeepLettersAndDigits(const QString& Text);

// Plain 7-bit text for labels and documents: accented Latin letters folded to
// their base letter; BS, LF, CR and 20-7E kept; everything else a blank.
QString ToPlainAscii(const QString& Text);
// The same folding on Windows-1252 bytes.
QByteArray PlainAsciiBytes(const QByteArray& AnsiBytes);

// ---- Lines and lists ----

// Every CR LF and lone CR becomes LF, then every LF becomes NewLineBreak. A
// text that holds nothing but blanks and control characters is returned
// unchanged.
QString NormalizeLineBreaks(const QString& Text, const QString& NewLineBreak = QStringLiteral("\n"));

// Breaks a byte string into lines of at most Columns characters, each ended by
// LF, never breaking right after "<" or "</" (such a line runs two
// characters past Columns). MaxLines 0 means no limit; PadLines fills each
// line with blanks to Columns, or cuts it there. Raises Exception when
// Columns is less than 1.
QByteArray WrapLines(const QByteArray& Text, int Columns, int MaxLines = 0, bool PadLines = false);

// The first of the candidates (";,|" when empty) that occurs in the text, a
// blank when none occurs.
QChar DetectDelimiter(const QString& Text, const QString& Candidates = QString());

// Splits the text at Delimiter (strict: blanks are kept; a piece that begins
// with Quote is read as a quoted piece that may hold the delimiter and loses
// its quotes) and appends the pieces to Target. Returns the number of pieces,
// 0 for an empty text (Target is then untouched).
int AddDelimitedText(const QString& Text, QChar Delimiter, QStringList& Target, QChar Quote = u'"');
