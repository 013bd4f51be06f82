// What the desktop platform provides elsewhere and this system keeps itself:
// the locale's format settings as one injected record (Brazilian defaults),
// and conversions between text and numbered 8-bit code pages.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Code page number 0 stands for the system's ANSI code page, which is
// Windows-1252 here.
inline constexpr int CP_ACP = 0;
inline constexpr int CP_WINDOWS1252 = 1252;
inline constexpr int CP_UTF8 = 65001;

// The locale's format settings. Defaults are those of Brazilian Portuguese;
// tests and the program set their own record.
struct TFormatSettings {
  QString CurrencyString = QStringLiteral("R$");
  quint8 CurrencyFormat = 2;       // "R$ 1"
  quint8 NegCurrFormat = 12;       // "R$ -1"
  quint8 CurrencyDecimals = 2;
  QChar ThousandSeparator = u'.';
  QChar DecimalSeparator = u',';
  QChar DateSeparator = u'/';
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
  QChar TimeSeparator = u':';
  QString TimeAMString;
  QString TimePMString;
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  quint16 TwoDigitYearCenturyWindow = 50;
  QChar ListSeparator = u';';
  QStringList ShortMonthNames = {
      QStringLiteral("jan"), QStringLiteral("fev"), QStringLiteral("mar"), QStringLiteral("abr"),
      QStringLiteral("mai"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("ago"),
      QStringLiteral("set"), QStringLiteral("out"), QStringLiteral("nov"), QStringLiteral("dez")};
  QStringList LongMonthNames = {
      QStringLiteral("janeiro"), QStringLiteral("fevereiro"), QStringLiteral("março"),
      QStringLiteral("abril"),   QStringLiteral("maio"),      QStringLiteral("junho"),
      QStringLiteral("julho"),   QStringLiteral("agosto"),    QStringLiteral("setembro"),
      QStringLiteral("outubro"), QStringLiteral("novembro"),  QStringLiteral("dezembro")};
  QStringList ShortDayNames = {QStringLiteral("dom"), QStringLiteral("seg"), QStringLiteral("ter"),
                               QStringLiteral("qua"), QStringLiteral("qui"), QStringLiteral("sex"),
                               QStringLiteral("sáb")};
  QStringList LongDayNames = {
      QStringLiteral("domingo"),      QStringLiteral("segunda-feira"), QStringLiteral("terça-feira"),
      QStringLiteral("quarta-feira"), QStringLiteral("quinta-feira"),  QStringLiteral("sexta-feira"),
      QStringLiteral("sábado")};
};

// The process's current format settings (a copy; safe from any thread).
TFormatSettings FormatSettings();

// Replaces the process's current format settings. Does not change the
// snapshot that StartupFormatSettings returns.
void SetFormatSettings(const TFormatSettings& Settings);

// Takes the start-up snapshot from the current settings. The program calls it
// once before its window exists; until then the snapshot holds the defaults.
// Tests call it to inject their own record.
void TakeStartupFormatSettings();

// The start-up snapshot of the format settings (a copy).
TFormatSettings StartupFormatSettings();

// Encodes text in a code page (0 = Windows-1252). A character the code page
// lacks becomes its base letter when its canonical decomposition starts with
// one the code page has ("ő" gives "o"), else "?". Windows-1252 uses the system's own table, which maps the
// five bytes that the code page leaves undefined (81 8D 8F 90 9D) to the
// control characters of the same value and back; other code pages go through
// iconv. Raises Exception for a code page the system cannot convert.
QByteArray TextToCodePage(const QString& Text, int CodePage);

// The text in Windows-1252 (TextToCodePage(Text, CP_ACP)), as log lines and
// device texts take it.
QByteArray AnsiBytes(const QString& Text);

// Decodes bytes from a code page (0 = Windows-1252). Bytes without a
// character become U+FFFD. Raises Exception for an unknown code page.
QString CodePageToText(const QByteArray& Bytes, int CodePage);
