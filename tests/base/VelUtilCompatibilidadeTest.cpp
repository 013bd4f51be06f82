/*
 * Tests TextToCodePage and CodePageToText for Windows-1252 (both as CP_ACP and as CP_WINDOWS1252),
 * for UTF-8 and for other numbered code pages. It also tests the process-wide format settings and
 * the startup snapshot taken from them. The format tests share global state, so their fixture puts
 * the defaults back after each test.
 */
#include "VelUtilCompatibilidade.h"

#include "VelBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// Lets expected bytes be written as hex digits.
QByteArray hex(const char* Digits) {
  return QByteArray::fromHex(Digits);
}

// ---- Windows-1252 ----

TEST(Windows1252, EveryByteRoundTripsThroughText) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  // Both constants must give the same 256 characters and map them back to the same bytes.
  for (const int codePage : {CP_ACP, CP_WINDOWS1252}) {
    SCOPED_TRACE(codePage);
    const QString text = CodePageToText(all, codePage);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(TextToCodePage(text, codePage), all);
  }
}

TEST(Windows1252, DecodesTheRowsThatDifferFromLatin1) {
  const struct {
    quint8 byte;
    char16_t character;
  } cases[] = {
      {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090}, {0x93, 0x201C}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xE7, 0x00E7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    const QByteArray bytes(1, static_cast<char>(c.byte));
    EXPECT_EQ(CodePageToText(bytes, CP_ACP), QString(QChar(c.character)));
    EXPECT_EQ(TextToCodePage(QString(QChar(c.character)), CP_ACP), bytes);
  }
}

// Long texts convert as their characters (and bytes) one at a time do,
// whether or not they hold a character outside Latin-1's own rows.
TEST(Windows1252, TextsConvertAsTheirCharactersOneAtATime) {
  const std::vector<QString> pieces = {
      QStringLiteral("a"), QStringLiteral("<NFe>"), QStringLiteral("ç"), QStringLiteral("Ã"),
      QString(QChar(0xA0)), QString(QChar(0xFF)), QStringLiteral("€"), QStringLiteral("Œ"),
      QString(QChar(0x81)), QString(QChar(0x9D)), QString(QChar(0x85)), QString(QChar(0x9F)), QStringLiteral("ő"), QStringLiteral("ǖ"),
      QStringLiteral("😀"), QString(QChar(0x100)), QString(QChar(0x7F)), QString(QChar(0)),
  };
  // A fixed seed makes every run test the same texts.
  std::mt19937 random(1252);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 3000; ++n) {
    // Most texts only of characters below 80 and from A0 to FF.
    const size_t alphabet = n % 3 == 0 ? pieces.size() : 6;
    QString text;
    QByteArray expected;
    QByteArray bytes;
    QString expectedText;
    for (int k = length(random); k > 0; --k) {
      // The modulo narrows the pick to the first alphabet pieces.
      const QString& piece = pieces[pick(random) % alphabet];
      text += piece;
      // The expected bytes are built piece by piece, so converting the whole text must not depend
      // on a character's neighbours. The surrogate pair, for one, must still give one '?'.
      expected += TextToCodePage(piece, CP_ACP);
      const QByteArray one(1, static_cast<char>(byte(random)));
      bytes += one;
      // The random bytes are decoded one at a time, independent of the pieces, as the check for
      // the decode direction.
      expectedText += CodePageToText(one, CP_ACP);
    }
    ASSERT_EQ(TextToCodePage(text, CP_ACP), expected) << text.toStdString();
    // ASSERT stops at the first mismatch and prints the bytes in hex.
    ASSERT_EQ(CodePageToText(bytes, CP_ACP), expectedText) << bytes.toHex().toStdString();
  }
  EXPECT_TRUE(TextToCodePage(QString(), CP_ACP).isEmpty());
  EXPECT_TRUE(CodePageToText(QByteArray(), CP_ACP).isEmpty());
}

TEST(Windows1252, Utf8BytesOfAccentedCapitalsSurviveAsAnsi) {
  // "Á" is C3 81 in UTF-8; 81 must not be lost on the way through text.
  const QByteArray utf8 = QStringLiteral("ÁÍÏÐÝ").toUtf8();
  // Decoding and then encoding must give back the very same bytes, 0x81 included.
  EXPECT_EQ(TextToCodePage(CodePageToText(utf8, CP_ACP), CP_ACP), utf8);
}

TEST(Windows1252, UnmappableCharactersBecomeBaseLetterOrQuestionMark) {
  const struct {
    QString text;
    QByteArray expected;
  } cases[] = {
      {QStringLiteral("ő"), "o"},
      {QStringLiteral("Ľubica"), "Lubica"},
      {QStringLiteral("ǖ"), hex("fc")},  // decomposes to "ü" + macron; "ü" exists
      {QStringLiteral("ș"), "s"},
      {QStringLiteral("中"), "?"},
      {QStringLiteral("a😀b"), "a?b"},  // one "?" for a surrogate pair
      {QString(QChar(0xD800)) + u'x', "?x"},  // lone surrogate
      {QString(QChar(0x0080)), "?"},        // a C1 control the table does not hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(TextToCodePage(c.text, CP_ACP), c.expected);
  }
}

// ---- UTF-8 ----

TEST(Utf8CodePage, EncodesAndDecodesWithReplacement) {
  EXPECT_EQ(TextToCodePage(QStringLiteral("Ação €"), CP_UTF8), QStringLiteral("Ação €").toUtf8());
  // An invalid sequence decodes to U+FFFD, and the byte after it, '(', is still read as its own
  // character.
  EXPECT_EQ(CodePageToText(hex("c328"), CP_UTF8), QString(QChar(0xFFFD)) + u'(');
}

// ---- Code pages through iconv ----

TEST(IconvCodePages, EncodeDecodeAndBestFit) {
  const struct {
    int codePage;
    QString text;
    QByteArray expected;
  } cases[] = {
      {850, QStringLiteral("Ação"), hex("4187c66f")},
      {437, QStringLiteral("Ação"), hex("4187616f")},  // 437 lacks "ã": best fit "a"
      {860, QStringLiteral("ção"), hex("87846f")},
      {852, QStringLiteral("ő"), hex("8b")},
      {850, QStringLiteral("ő"), "o"},
      {850, QStringLiteral("x€y"), "x?y"},
      {1250, QStringLiteral("Łódź"), hex("a3f3649f")},
      {1250, QStringLiteral("中😀"), "??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(TextToCodePage(c.text, c.codePage), c.expected);
  }
  // Decoding the encoded bytes gives back the original text for these cases.
  EXPECT_EQ(CodePageToText(hex("4187c66f"), 850), QStringLiteral("Ação"));
  EXPECT_EQ(CodePageToText(hex("a3f3649f"), 1250), QStringLiteral("Łódź"));
}

TEST(IconvCodePages, LongTextCrossesTheConversionBuffer) {
  const QString text = QStringLiteral("Ação ő 中 ").repeated(200);
  const QByteArray once = TextToCodePage(QStringLiteral("Ação ő 中 "), 850);
  EXPECT_EQ(TextToCodePage(text, 850), once.repeated(200));
  // Each of the 200 repetitions encodes exactly as a single one does. Decoding gives the
  // substitutes back, so "ő" returns as "o" and "中" as "?".
  EXPECT_EQ(CodePageToText(once.repeated(200), 850), QStringLiteral("Ação o ? ").repeated(200));
}

TEST(IconvCodePages, BytesWithoutCharacterDecodeAsReplacement) {
  // 81 has no character in code page 1250.
  EXPECT_EQ(CodePageToText(hex("418142"), 1250), QStringLiteral("A\uFFFDB"));
}

TEST(IconvCodePages, UnknownCodePageRaises) {
  // Numbers that are not supported code pages throw Exception in both directions.
  for (const int codePage : {12345, -1, 1}) {
    SCOPED_TRACE(codePage);
    EXPECT_THROW(TextToCodePage(QStringLiteral("a"), codePage), Exception);
    EXPECT_THROW(CodePageToText("a", codePage), Exception);
  }
  try {
    TextToCodePage(QStringLiteral("a"), 12345);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Código de página 12345 não suportado"));
  }
}

// ---- Format settings ----

class FormatSettingsTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Resets the current settings and then copies them into the snapshot, so neither one leaks
    // into a later test.
    SetFormatSettings(TFormatSettings());
    TakeStartupFormatSettings();
  }
};

TEST_F(FormatSettingsTest, DefaultsAreBrazilian) {
  const TFormatSettings fs = FormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, u',');
  EXPECT_EQ(fs.ThousandSeparator, u'.');
  EXPECT_EQ(fs.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
  // Index 11 holds "dez" and index 2 holds "março", so the month lists start with January at index
  // 0.
  EXPECT_EQ(fs.ShortMonthNames.value(11), QStringLiteral("dez"));
  EXPECT_EQ(fs.LongMonthNames.value(2), QStringLiteral("março"));
  EXPECT_EQ(StartupFormatSettings().CurrencyString, QStringLiteral("R$"));
}

TEST_F(FormatSettingsTest, SetDoesNotReachTheSnapshotUntilTaken) {
  TFormatSettings custom;
  custom.DecimalSeparator = u'.';
  custom.ThousandSeparator = u',';
  custom.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
  // SetFormatSettings changes only the current settings. The snapshot changes only when
  // TakeStartupFormatSettings copies the current settings into it.
  SetFormatSettings(custom);

  EXPECT_EQ(FormatSettings().DecimalSeparator, u'.');
  EXPECT_EQ(StartupFormatSettings().DecimalSeparator, u',');
  EXPECT_EQ(StartupFormatSettings().ShortDateFormat, QStringLiteral("dd/mm/yyyy"));

  TakeStartupFormatSettings();
  EXPECT_EQ(StartupFormatSettings().DecimalSeparator, u'.');
  EXPECT_EQ(StartupFormatSettings().ShortDateFormat, QStringLiteral("mm/dd/yyyy"));

  SetFormatSettings(TFormatSettings());
  EXPECT_EQ(FormatSettings().DecimalSeparator, u',');
  // A later Set leaves the snapshot taken before it alone.
  EXPECT_EQ(StartupFormatSettings().DecimalSeparator, u'.');
}

TEST_F(FormatSettingsTest, ReadersNeverSeeAHalfWrittenRecord) {
  TFormatSettings a;
  TFormatSettings b;
  b.CurrencyString = QStringLiteral("US$");
  b.DecimalSeparator = u'.';

  // Atomic, so the readers see stop turn true and the counter sees every increment.
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        // Each read copies the whole record. Both fields must come from the same write: a, the
        // default R$ with ',', or b, US$ with '.'.
        const TFormatSettings fs = FormatSettings();
        const bool isA = fs.CurrencyString == a.CurrencyString && fs.DecimalSeparator == u',';
        const bool isB = fs.CurrencyString == b.CurrencyString && fs.DecimalSeparator == u'.';
        if (!isA && !isB)
          ++torn;
      }
    });
  for (int i = 0; i < 2000; ++i)
    SetFormatSettings(i % 2 == 0 ? b : a);
  stop = true;
  for (std::thread& t : readers)
    t.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
