/*
 * Checks the QR encoder (GenerateQRCode, QRCodeMaskPenalty, the TQRCodeModules facade and
 * PaintQRCode) against independent references. libqrencode is the reference encoder: each of our
 * symbols is built with the reference's mask forced and must match it module for module, across
 * byte, numeric and alphanumeric modes, every version edge and all four levels. A plain,
 * module-by-module penalty score computed here checks both the automatic mask choice and the
 * packed penalty routine. zbar decodes the painted pictures and must return the exact bytes.
 * Levels are passed as the two format bits: L is 1, M 0, Q 3 and H 2.
 */
#include "VelQRCodeEncoder.h"

#include "VelBase.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>
#include <qrencode.h>
#include <zbar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

// Level L as its two-bit value in the format information.
constexpr int kLevelBitsL = 1;

// ---------------------------------------------------------------------------
// The reference encoder
// ---------------------------------------------------------------------------

struct ReferenceSymbol {
  T2DBooleanArray Modules;
  // Mask and LevelBits stay -1 until toReference reads them from the symbol.
  int Mask = -1;
  int LevelBits = -1;
};

using QRcodePtr = std::unique_ptr<QRcode, decltype(&QRcode_free)>;
using QRinputPtr = std::unique_ptr<QRinput, decltype(&QRinput_free)>;

// Reads libqrencode's symbol (bit 0 of each byte is a dark module) and the
// level and mask of the format bits it wrote on row 8, columns 0 to 4.
ReferenceSymbol toReference(const QRcode* Code) {
  ReferenceSymbol symbol;
  const int size = Code->width;
  symbol.Modules = T2DBooleanArray(size, size);
  for (int row = 0; row < size; ++row)
    for (int column = 0; column < size; ++column)
      symbol.Modules.Set(column, row, (Code->data[row * size + column] & 1) != 0);
  int high = 0;
  for (int column = 0; column < 5; ++column)
    high = (high << 1) | (symbol.Modules(column, 8) ? 1 : 0);
  high ^= 0x5412 >> 10;
  symbol.LevelBits = high >> 3;
  symbol.Mask = high & 7;
  return symbol;
}

// Indexed by the level bits, so 0 maps to M, 1 to L, 2 to H and 3 to Q; LevelBits must lie in
// 0..3.
QRecLevel recLevelOfBits(int LevelBits) {
  constexpr QRecLevel levels[4] = {QR_ECLEVEL_M, QR_ECLEVEL_L, QR_ECLEVEL_H, QR_ECLEVEL_Q};
  return levels[LevelBits];
}

// Byte mode through QRcode_encodeData; nullopt when the data fits no version.
std::optional<ReferenceSymbol> referenceBytes(const QByteArray& Bytes, int LevelBits = kLevelBitsL) {
  // Version 0 lets libqrencode pick the smallest version that fits, and the explicit length keeps
  // NUL bytes in the data. The unique_ptr frees the symbol on every path out.
  QRcodePtr code(QRcode_encodeData(static_cast<int>(Bytes.size()),
                                   reinterpret_cast<const unsigned char*>(Bytes.constData()), 0,
                                   recLevelOfBits(LevelBits)),
                 &QRcode_free);
  if (!code)
    return std::nullopt;
  return toReference(code.get());
}

// One numeric or alphanumeric segment.
std::optional<ReferenceSymbol> referenceSegment(QRencodeMode Mode, const QByteArray& Characters,
                                                int LevelBits = kLevelBitsL) {
  QRinputPtr input(QRinput_new2(0, recLevelOfBits(LevelBits)), &QRinput_free);
  // QRinput_append returns non-zero when the characters do not belong to the mode, and that also
  // gives nullopt.
  if (!input || QRinput_append(input.get(), Mode, static_cast<int>(Characters.size()),
                               reinterpret_cast<const unsigned char*>(Characters.constData())) != 0)
    return std::nullopt;
  QRcodePtr code(QRcode_encodeInput(input.get()), &QRcode_free);
  if (!code)
    return std::nullopt;
  return toReference(code.get());
}

// Our symbol with the reference's mask forced must be the reference's symbol.
void expectSameAsReference(const QString& Text, TQRCodeEncoding Encoding,
                           const std::optional<ReferenceSymbol>& Reference, int LevelBits = kLevelBitsL) {
  // These ASSERTs leave only this helper, so the calling loop goes on with its next case. Checking
  // LevelBits first also confirms that both the level mapping and the format read agree. The sizes
  // are compared before the modules so that a version mismatch shows as a size failure.
  ASSERT_TRUE(Reference.has_value());
  ASSERT_EQ(Reference->LevelBits, LevelBits);
  const T2DBooleanArray ours = GenerateQRCode(Text, Encoding, LevelBits, Reference->Mask);
  ASSERT_EQ(ours.Columns(), Reference->Modules.Columns());
  ASSERT_EQ(ours.Rows(), Reference->Modules.Rows());
  EXPECT_TRUE(ours == Reference->Modules) << "modules differ, version " << (ours.Columns() - 17) / 4
                                          << ", mask " << Reference->Mask;
}

// Size is 17 + 4 * version, so 21 modules is version 1 and 177 is version 40.
int versionOf(const T2DBooleanArray& Modules) { return (Modules.Columns() - 17) / 4; }

// Deterministic bytes 0 to 255 (NUL and the upper half included).
QByteArray sampleBytes(int Count, uint32_t Seed) {
  QByteArray bytes(Count, '\0');
  for (int i = 0; i < Count; ++i) {
    Seed = Seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(Seed >> 24);
  }
  return bytes;
}

QByteArray repeated(const char* Pattern, int Count) {
  // Appends whole copies and then truncates to exactly Count, so ("98765", 552) is 110 copies
  // followed by "98".
  QByteArray text;
  while (text.size() < Count)
    text.append(Pattern);
  text.truncate(Count);
  return text;
}

// The mode tests below show that qrUTF8NoBOM writes this mark before the UTF-8 text and that
// qrUTF8BOM leaves it out.
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// Consumer QR-code texts as the invoices carry them.
const QString kNFCeVersion1 = QStringLiteral(
    "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsulta/consultarNFCe.aspx?"
    "chNFe=35190812345678000190650010000001231000001239&nVersao=100&tpAmb=2&cDest=12345678909"
    "&dhEmi=323031392d30382d32315431343a33303a31352d30333a3030&vNF=1234.50&vICMS=0.00"
    "&digVal=4e6a6c344d7a5a6b4f5451324f5755794d6a497a4e5755324e6a593d&cIdToken=000001"
    "&cHashQRCode=1A2B3C4D5E6F708192A3B4C5D6E7F80912A3B4C5");
const QString kNFCeVersion2 = QStringLiteral(
    "http://www.fazenda.pr.gov.br/nfce/qrcode?p=41190812345678000190650010000001231000001239|2|1|1|"
    "1A2B3C4D5E6F708192A3B4C5D6E7F80912A3B4C5");
const QString kNFCeVersion2Offline = QStringLiteral(
    "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43190812345678000190650010000001239000001238|2|2|"
    "21|1234.50|4E6A6C344D7A5A6B4F5451324F5755794D6A497A4E5755324E6A593D|1|"
    "0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C");

// ---------------------------------------------------------------------------
// The penalty score, written out module by module
// ---------------------------------------------------------------------------

int scoreOf(const T2DBooleanArray& S) {
  // Adds up four rules over the symbol. Same-colour runs of k >= 5 score 3 + (k - 5), so a run of
  // 7 scores 5. Finder-like patterns score 40 each. Every overlapping single-colour 2 x 2 block
  // scores 3. The last rule scores how far the share of dark modules is from half.
  const int n = S.Columns();
  int score = 0;
  // Runs and finder-like patterns, along every row (t = 0) and column (t = 1).
  constexpr bool finder[7] = {true, false, true, true, true, false, true};
  for (int t = 0; t < 2; ++t)
    for (int line = 0; line < n; ++line) {
      // With t == 0 the index walks row line from left to right, and with t == 1 it walks column
      // line from top to bottom.
      const auto at = [&](int x) { return t == 0 ? S(x, line) : S(line, x); };
      int run = 1;
      // The loop runs to x == n so that a run reaching the end of the line is still scored.
      for (int x = 1; x <= n; ++x) {
        if (x < n && at(x) == at(x - 1)) {
          ++run;
          continue;
        }
        if (run >= 5)
          score += 3 + (run - 5);
        run = 1;
      }
      // A 1:1:3:1:1 pattern scores once, if four light modules inside the symbol follow it or
      // precede it. Modules past the edge do not count as light, so a pattern ending within four
      // modules of the edge needs the light side before it.
      for (int x = 0; x + 7 <= n; ++x) {
        bool match = true;
        for (int k = 0; k < 7; ++k)
          match = match && at(x + k) == finder[k];
        if (!match)
          continue;
        bool lightAfter = x + 10 < n;
        for (int k = 7; k <= 10 && lightAfter; ++k)
          lightAfter = !at(x + k);
        bool lightBefore = x - 4 >= 0;
        for (int k = 1; k <= 4 && lightBefore; ++k)
          lightBefore = !at(x - k);
        if (lightAfter || lightBefore)
          score += 40;
      }
    }
  // 2 x 2 blocks of one colour.
  for (int r = 0; r + 1 < n; ++r)
    for (int c = 0; c + 1 < n; ++c) {
      const bool v = S(c, r);
      if (S(c + 1, r) == v && S(c, r + 1) == v && S(c + 1, r + 1) == v)
        score += 3;
    }
  // Balance: round(|d - 50| / 50), halves to even (the default rounding mode).
  int dark = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      dark += S(c, r) ? 1 : 0;
  const double d = 100.0 * dark / (static_cast<double>(n) * n);
  // For example, 52 percent dark gives 0.04 and scores 0, and exactly 25 percent gives 0.5, which
  // rounds to even and also scores 0.
  score += static_cast<int>(std::nearbyint(std::fabs(d - 50.0) / 50.0));
  return score;
}

// The eight scores of a text, each on the symbol built with that mask.
std::vector<int> scoresOf(const QString& Text, TQRCodeEncoding Encoding) {
  // Each mask's score lands at the vector index equal to its mask number, on a level-L symbol.
  std::vector<int> scores;
  for (int mask = 0; mask < 8; ++mask)
    scores.push_back(scoreOf(GenerateQRCode(Text, Encoding, kLevelBitsL, mask)));
  return scores;
}

// ---------------------------------------------------------------------------
// zbar
// ---------------------------------------------------------------------------

// Decodes the picture enlarged Scale times on a white margin of Margin
// pixels; the raw bytes of every symbol found.
std::vector<QByteArray> decodeWithZbar(const QImage& Picture, int Scale, int Margin) {
  // Builds an 8-bit gray picture in which each module becomes a Scale x Scale block (x / Scale
  // picks the source pixel) and the margin stays 255, white, as a quiet zone for the scanner.
  const int width = Picture.width() * Scale + 2 * Margin;
  const int height = Picture.height() * Scale + 2 * Margin;
  std::vector<unsigned char> gray(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
  for (int y = 0; y < Picture.height() * Scale; ++y)
    for (int x = 0; x < Picture.width() * Scale; ++x)
      gray[static_cast<size_t>(y + Margin) * static_cast<size_t>(width) + static_cast<size_t>(x + Margin)] =
          static_cast<unsigned char>(qGray(Picture.pixel(x / Scale, y / Scale)));

  std::vector<QByteArray> found;
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  // Only QR is enabled, and binary mode returns the stored bytes without any character-set
  // conversion.
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
  zbar::zbar_image_t* image = zbar::zbar_image_create();
  zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // No cleanup handler is given, so zbar does not free the buffer; gray stays alive until after
  // the image is destroyed.
  zbar::zbar_image_set_data(image, gray.data(), gray.size(), nullptr);
  if (zbar::zbar_scan_image(scanner, image) > 0)
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image); symbol;
         symbol = zbar::zbar_symbol_next(symbol))
      found.emplace_back(zbar::zbar_symbol_get_data(symbol),
                         static_cast<qsizetype>(zbar::zbar_symbol_get_data_length(symbol)));
  zbar::zbar_image_destroy(image);
  zbar::zbar_image_scanner_destroy(scanner);
  return found;
}

// ---------------------------------------------------------------------------
// Symbols compared with the reference encoder
// ---------------------------------------------------------------------------

TEST(GenerateQRCodeTest, ConsumerTextsMatchTheReference) {
  const QString accented =
      QStringLiteral("https://exemplo.com.br/consulta?emitente=Pão de Açúcar&valor=10,00");
  // Each text is checked twice: qrUTF8NoBOM against the reference for the mark plus UTF-8, and
  // qrUTF8BOM against the reference for plain UTF-8.
  for (const QString& text : {kNFCeVersion1, kNFCeVersion2, kNFCeVersion2Offline, accented}) {
    SCOPED_TRACE(text.toStdString());
    expectSameAsReference(text, qrUTF8NoBOM, referenceBytes(kByteOrderMark + text.toUtf8()));
    expectSameAsReference(text, qrUTF8BOM, referenceBytes(text.toUtf8()));
  }
}

// For every version at every level, the longest byte text the reference puts
// in that version, and one byte more, which needs the next version.
TEST(GenerateQRCodeTest, ByteModeCapacityEdgesOfEveryVersionAndLevel) {
  for (const int levelBits : {1, 0, 3, 2}) {
    // low carries over from one version to the next because capacity grows with version, and it
    // holds a length known to fit. Each search only has to move it up to the new capacity.
    int low = 1;
    for (int version = 1; version <= 40; ++version) {
      SCOPED_TRACE(::testing::Message() << "level bits " << levelBits << ", version " << version);
      // Largest length whose reference symbol has at most this version.
      int high = 2953;
      while (low < high) {
        // Rounding the middle up makes low = middle always move, so the loop ends.
        const int middle = (low + high + 1) / 2;
        const std::optional<ReferenceSymbol> reference = referenceBytes(sampleBytes(middle, 7), levelBits);
        if (reference && versionOf(reference->Modules) <= version)
          low = middle;
        else
          high = middle - 1;
      }
      const int capacity = low;
      // The check uses other seeds than the search, so it also shows that byte-mode capacity does
      // not depend on the byte values. At version 40, one byte past the capacity fits no version:
      // the reference returns nullopt and our encoder must throw.
      for (const int length : {capacity, capacity + 1}) {
        const QByteArray bytes = sampleBytes(length, static_cast<uint32_t>(version * 31 + levelBits));
        const std::optional<ReferenceSymbol> reference = referenceBytes(bytes, levelBits);
        if (version == 40 && length == capacity + 1) {
          EXPECT_FALSE(reference.has_value());
          EXPECT_THROW(GenerateQRCode(QString::fromLatin1(bytes), qrISO88591, levelBits), Exception);
          continue;
        }
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(versionOf(reference->Modules), length == capacity ? version : version + 1);
        expectSameAsReference(QString::fromLatin1(bytes), qrISO88591, reference, levelBits);
      }
    }
  }
}

// Mask 0 is forced so that only the length decides the version. Each pair is the last length in a
// version and the first of the next: 17 bytes fit version 1 and 18 need version 2. 2952 and 2953
// both stay in version 40.
TEST(GenerateQRCodeTest, LevelLByteCapacitiesOfTheStandard) {
  struct Case {
    int length;
    int version;
  };
  for (const Case& c : std::vector<Case>{{17, 1}, {18, 2}, {154, 7}, {155, 8}, {230, 9}, {231, 10},
                                          {2952, 40}, {2953, 40}}) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(versionOf(GenerateQRCode(QString(c.length, u'a'), qrISO88591, kLevelBitsL, 0)), c.version);
  }
}

TEST(GenerateQRCodeTest, NumericAndAlphanumericMatchTheReference) {
  struct Case {
    QByteArray characters;
    TQRCodeEncoding encoding;
    QRencodeMode mode;
    int version;
  };
  // The pairs straddle version edges, and the width of the character-count field changes between
  // versions 9 and 10 and between 26 and 27. Worked: 41 digits fit version 1 at level L and 42
  // need version 2. The last entry of each mode is its level-L version-40 capacity, and one
  // character more throws below.
  const std::vector<Case> cases = {
      {"0", qrNumeric, QR_MODE_NUM, 1},
      {"12", qrNumeric, QR_MODE_NUM, 1},
      {"0123456789", qrNumeric, QR_MODE_NUM, 1},
      {repeated("31415926535", 41), qrNumeric, QR_MODE_NUM, 1},
      {repeated("27182818284", 42), qrNumeric, QR_MODE_NUM, 2},
      {repeated("98765", 552), qrNumeric, QR_MODE_NUM, 9},     // 10-bit count
      {repeated("98765", 553), qrNumeric, QR_MODE_NUM, 10},    // 12-bit count
      {repeated("1234", 3283), qrNumeric, QR_MODE_NUM, 26},
      {repeated("1234", 3284), qrNumeric, QR_MODE_NUM, 27},    // 14-bit count
      {repeated("0", 7089), qrNumeric, QR_MODE_NUM, 40},
      {"A", qrAlphanumeric, QR_MODE_AN, 1},
      {"HELLO WORLD", qrAlphanumeric, QR_MODE_AN, 1},
      {"$%*+-./: 09AZ", qrAlphanumeric, QR_MODE_AN, 1},
      {repeated("HTTP://WWW.NFCE.SEFAZ.GOV.BR/P:", 335), qrAlphanumeric, QR_MODE_AN, 9},
      {repeated("HTTP://WWW.NFCE.SEFAZ.GOV.BR/P:", 336), qrAlphanumeric, QR_MODE_AN, 10},
      {repeated("AB-12 ", 4296), qrAlphanumeric, QR_MODE_AN, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.characters.size() << " characters: "
                                      << c.characters.left(40).constData());
    const QString text = QString::fromLatin1(c.characters);
    expectSameAsReference(text, c.encoding, referenceSegment(c.mode, c.characters));
    EXPECT_EQ(versionOf(GenerateQRCode(text, c.encoding, kLevelBitsL)), c.version);
  }
  EXPECT_THROW(GenerateQRCode(QString(7090, u'0'), qrNumeric, kLevelBitsL), Exception);
  EXPECT_THROW(GenerateQRCode(QString(4297, u'A'), qrAlphanumeric, kLevelBitsL), Exception);
}

TEST(GenerateQRCodeTest, OtherLevelsMatchTheReference) {
  // Levels M, Q and H in turn, each with a byte text and 300 digits, the second truncated from 30
  // copies of the ten digits.
  for (const int levelBits : {0, 3, 2}) {
    SCOPED_TRACE(levelBits);
    expectSameAsReference(kNFCeVersion2, qrUTF8NoBOM,
                          referenceBytes(kByteOrderMark + kNFCeVersion2.toUtf8(), levelBits), levelBits);
    const QByteArray digits = repeated("0123456789", 300);
    expectSameAsReference(QString::fromLatin1(digits), qrNumeric,
                          referenceSegment(QR_MODE_NUM, digits, levelBits), levelBits);
  }
}

// What each encoding writes, shown by the reference symbol of those bytes in
// the mode the encoding stands for.
TEST(GenerateQRCodeTest, ModeChoiceAndFiltering) {
  // Auto chooses numeric for digits only, alphanumeric for upper case plus space and $%*+-./:, and
  // byte for anything else. Byte writes one Latin-1 byte per character while all are below U+0100,
  // and the mark plus UTF-8 otherwise, which for an empty text is the mark alone. The fixed
  // numeric, alphanumeric and Latin-1 modes drop characters outside their set ("12a34" writes
  // "1234"). qrUTF8BOM stays in byte mode even for digits.
  struct Case {
    const char16_t* text;
    TQRCodeEncoding encoding;
    QRencodeMode mode;
    QByteArray written;
  };
  const std::vector<Case> cases = {
      {u"0123456789", qrAuto, QR_MODE_NUM, "0123456789"},
      {u"HTTP://X.COM/A-B $%*+.:", qrAuto, QR_MODE_AN, "HTTP://X.COM/A-B $%*+.:"},
      {u"Http://x.com", qrAuto, QR_MODE_8, "Http://x.com"},  // lower case: byte, no mark
      {u"a\u00E7\u00E3o", qrAuto, QR_MODE_8, "a\xE7\xE3o"},   // below U+0100: one byte each
      {u"5 \u20AC", qrAuto, QR_MODE_8, "\xEF\xBB\xBF" "5 \xE2\x82\xAC"},  // euro: mark and UTF-8
      {u"", qrAuto, QR_MODE_8, "\xEF\xBB\xBF"},
      {u"12a34", qrNumeric, QR_MODE_NUM, "1234"},
      {u"ab-CD 9", qrAlphanumeric, QR_MODE_AN, "-CD 9"},
      {u"a\u20ACb\u00FF", qrISO88591, QR_MODE_8, "ab\xFF"},
      {u"a\u00E7", qrUTF8NoBOM, QR_MODE_8, "\xEF\xBB\xBF" "a\xC3\xA7"},
      {u"a\u00E7", qrUTF8BOM, QR_MODE_8, "a\xC3\xA7"},
      {u"123", qrUTF8BOM, QR_MODE_8, "123"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(::testing::Message() << "\"" << text.toStdString() << "\" with encoding " << c.encoding);
    const std::optional<ReferenceSymbol> reference =
        c.mode == QR_MODE_8 ? referenceBytes(c.written) : referenceSegment(c.mode, c.written);
    expectSameAsReference(text, c.encoding, reference);
  }
}

TEST(GenerateQRCodeTest, RefusesBadArgumentsAndTextsBeyondVersion40) {
  // Level bits outside 0..3 and forced masks outside -1..7 throw, -1 being the value that lets the
  // encoder choose the mask.
  EXPECT_THROW(GenerateQRCode(QStringLiteral("a"), qrAuto, 4), Exception);
  EXPECT_THROW(GenerateQRCode(QStringLiteral("a"), qrAuto, -1), Exception);
  EXPECT_THROW(GenerateQRCode(QStringLiteral("a"), qrAuto, kLevelBitsL, 8), Exception);
  EXPECT_THROW(GenerateQRCode(QStringLiteral("a"), qrAuto, kLevelBitsL, -2), Exception);
  // 177 columns is version 40, so 2953 Latin-1 bytes still fit.
  EXPECT_EQ(GenerateQRCode(QString(2953, u'x'), qrISO88591, kLevelBitsL).Columns(), 177);
  // The mark counts: 2951 characters and the three bytes before them are one too many.
  try {
    GenerateQRCode(QString(2951, u'x'), qrUTF8NoBOM, kLevelBitsL);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Texto longo demais para o QR Code"))) << e.what();
  }
  // 2950 characters plus the three-byte mark make 2953 bytes, exactly the level-L limit.
  EXPECT_EQ(GenerateQRCode(QString(2950, u'x'), qrUTF8NoBOM, kLevelBitsL).Columns(), 177);
}

// ---------------------------------------------------------------------------
// Mask choice
// ---------------------------------------------------------------------------

struct MaskCase {
  QString text;
  TQRCodeEncoding encoding;
  int mask;  // the first mask of lowest score
  bool tie;  // a later mask has that score too
};

// The chosen symbol is the one built with the first mask of lowest score;
// the scores are recomputed here, and the tie cases show that a later mask
// of equal score does not replace an earlier one.
TEST(MaskChoiceTest, FirstMaskOfLowestScoreWins) {
  // min_element returns the first smallest score, which is the first mask of lowest score. The
  // count checks whether a later mask ties with it, and the default symbol must equal the one
  // built with that mask forced.
  const std::vector<MaskCase> cases = {
      {kNFCeVersion1, qrUTF8NoBOM, 2, false},
      {kNFCeVersion2, qrUTF8NoBOM, 2, false},
      {kNFCeVersion2Offline, qrUTF8NoBOM, 2, false},
      {QStringLiteral("1"), qrAuto, 0, false},
      {QStringLiteral("VELORIM"), qrAuto, 7, false},
      {QString::fromLatin1(repeated("0123456789", 400)), qrAuto, 3, false},
      {QString::fromLatin1(repeated("Nota Fiscal de Consumidor Eletronica ", 1200)), qrAuto, 2, false},
      {QStringLiteral("294"), qrAuto, 1, true},                   // masks 1 and 7
      {QStringLiteral("nfce197"), qrUTF8NoBOM, 3, true},          // masks 3 and 4
      {kNFCeVersion2 + QStringLiteral("174"), qrUTF8NoBOM, 2, true},  // masks 2 and 3
      {kNFCeVersion2 + QStringLiteral("897"), qrUTF8NoBOM, 0, true},  // masks 0 and 3
      // A finder-like pattern ending three modules before the edge, which
      // has no room for four light modules after it.
      {QStringLiteral("8"), qrAuto, 0, false},
      {kNFCeVersion2 + QStringLiteral("2948"), qrUTF8NoBOM, 4, false},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.text.left(40).toStdString());
    const std::vector<int> scores = scoresOf(c.text, c.encoding);
    const int best = static_cast<int>(std::min_element(scores.begin(), scores.end()) - scores.begin());
    EXPECT_EQ(best, c.mask);
    EXPECT_EQ(std::count(scores.begin(), scores.end(), scores[static_cast<size_t>(best)]) > 1, c.tie);
    EXPECT_TRUE(GenerateQRCode(c.text, c.encoding, kLevelBitsL) ==
                GenerateQRCode(c.text, c.encoding, kLevelBitsL, best))
        << "expected mask " << best;
  }
}

// Many symbols of versions 1 and 7, each with the mask of the recomputed scores.
TEST(MaskChoiceTest, ChoiceAgreesWithTheScoresOverManyTexts) {
  // Short decimal numbers give version-1 symbols and the NFC-e text with a suffix gives larger
  // ones. ASSERT stops at the first mismatch instead of reporting up to 700 failures.
  std::vector<std::pair<QString, TQRCodeEncoding>> texts;
  for (int i = 0; i < 600; ++i)
    texts.emplace_back(QString::number(i), qrAuto);
  for (int i = 0; i < 100; ++i)
    texts.emplace_back(kNFCeVersion2 + QString::number(i), qrUTF8NoBOM);
  for (const auto& [text, encoding] : texts) {
    const std::vector<int> scores = scoresOf(text, encoding);
    const int best = static_cast<int>(std::min_element(scores.begin(), scores.end()) - scores.begin());
    ASSERT_TRUE(GenerateQRCode(text, encoding, kLevelBitsL) ==
                GenerateQRCode(text, encoding, kLevelBitsL, best))
        << text.toStdString() << ": expected mask " << best;
  }
}

// The packed score against the plain one on the same symbols: every mask, on
// symbols whose lines take one, two and three 64-bit words (versions 1 to 40).
TEST(MaskChoiceTest, PackedScoreEqualsThePlainCount) {
  // The packed routine keeps each line in 64-bit words, so sizes below 64 use one word, 65 to 128
  // use two and up to 177 use three. The repeated texts reach up to version 40, and the checks
  // after the loop confirm that all three widths were scored.
  std::vector<QString> texts = {QStringLiteral("1"), QStringLiteral("VELORIM"), kNFCeVersion2};
  for (const int bytes : {150, 300, 500, 700, 900, 1200, 1600, 2000, 2400, 2900})
    texts.push_back(QString::fromLatin1(repeated("Velorim 0123456789 nfce ", bytes)));
  std::set<int> sizes;
  for (const QString& text : texts)
    for (int mask = 0; mask < 8; ++mask) {
      const T2DBooleanArray symbol = GenerateQRCode(text, qrUTF8NoBOM, kLevelBitsL, mask);
      sizes.insert(symbol.Columns());
      ASSERT_EQ(QRCodeMaskPenalty(symbol), scoreOf(symbol))
          << "size " << symbol.Columns() << ", mask " << mask;
    }
  // Lines of one, two and three words were all scored.
  EXPECT_LT(*sizes.begin(), 64);
  EXPECT_TRUE(std::any_of(sizes.begin(), sizes.end(), [](int s) { return s > 64 && s <= 128; }));
  EXPECT_GT(*sizes.rbegin(), 128);
}

// ---------------------------------------------------------------------------
// The facade
// ---------------------------------------------------------------------------

TEST(TQRCodeModulesTest, StartsEmptyWithTheDefaults) {
  // Before any data the facade has no symbol; an empty SetData keeps it that way, and a cell query
  // on no symbol reads light.
  TQRCodeModules modules;
  EXPECT_EQ(modules.Encoding(), qrAuto);
  EXPECT_EQ(modules.QuietZone(), 4);
  EXPECT_EQ(modules.CorrectionLevel(), qrclL);
  EXPECT_EQ(modules.ForcedMask(), -1);
  EXPECT_EQ(modules.Rows(), 0);
  EXPECT_EQ(modules.Columns(), 0);
  modules.SetData(QString());
  EXPECT_EQ(modules.Rows(), 0);
  EXPECT_TRUE(modules.Elements().IsEmpty());
  EXPECT_FALSE(modules.GetIsBlack(0, 0));
}

TEST(TQRCodeModulesTest, HoldsTheSymbolWithItsQuietZone) {
  // GetIsBlack takes (row, column), while T2DBooleanArray is read as (column, row). With a quiet
  // zone of 1, the 21-module symbol becomes 23 x 23, and the border, along with indices out of
  // range such as -1 and 23, reads light.
  TQRCodeModules modules;
  modules.SetEncoding(qrUTF8NoBOM);
  modules.SetQuietZone(1);
  modules.SetData(QStringLiteral("VELORIM"));
  const T2DBooleanArray expected = GenerateQRCode(QStringLiteral("VELORIM"), qrUTF8NoBOM, kLevelBitsL);
  ASSERT_TRUE(modules.Elements() == expected);
  ASSERT_EQ(modules.Rows(), 23);
  ASSERT_EQ(modules.Columns(), 23);
  for (int x = -1; x <= 23; ++x) {
    EXPECT_FALSE(modules.GetIsBlack(0, x));
    EXPECT_FALSE(modules.GetIsBlack(22, x));
    EXPECT_FALSE(modules.GetIsBlack(x, 0));
    EXPECT_FALSE(modules.GetIsBlack(x, 22));
  }
  for (int row = 0; row < 21; ++row)
    for (int column = 0; column < 21; ++column)
      ASSERT_EQ(modules.GetIsBlack(row + 1, column + 1), expected(column, row)) << row << ", " << column;

  // Changing the quiet zone drops the symbol until SetData runs again. With a zone of 4 the size
  // becomes 21 + 8 = 29, and the symbol's corner moves to (4, 4).
  modules.SetQuietZone(4);
  EXPECT_EQ(modules.Rows(), 0);
  modules.SetData(QStringLiteral("VELORIM"));
  EXPECT_EQ(modules.Rows(), 29);
  EXPECT_EQ(modules.GetIsBlack(4, 4), expected(0, 0));
}

TEST(TQRCodeModulesTest, PropertyWritesClearOnlyWhenTheValueChanges) {
  TQRCodeModules modules;
  // With the default quiet zone of 4, "123" gives 21 + 8 = 29 rows. The ASSERT here returns only
  // from the lambda.
  const auto encodeSample = [&modules] {
    modules.SetData(QString());
    modules.SetData(QStringLiteral("123"));
    ASSERT_EQ(modules.Rows(), 29);
  };
  struct Write {
    const char* name;
    std::function<void()> same;
    std::function<void()> ignored;
    std::function<void()> changed;
  };
  // For each property, writing the current value or an ignored value (quiet zone 101 or -1, forced
  // mask 8) keeps the symbol and the data. Writing a new valid value clears both. Assigning a
  // fresh TQRCodeModules before each property starts every case from the defaults.
  const std::vector<Write> writes = {
      {"QuietZone", [&] { modules.SetQuietZone(4); },
       [&] { modules.SetQuietZone(101); modules.SetQuietZone(-1); }, [&] { modules.SetQuietZone(0); }},
      {"Encoding", [&] { modules.SetEncoding(qrAuto); }, [] {}, [&] { modules.SetEncoding(qrNumeric); }},
      {"CorrectionLevel", [&] { modules.SetCorrectionLevel(qrclL); }, [] {},
       [&] { modules.SetCorrectionLevel(qrclH); }},
      {"ForcedMask", [&] { modules.SetForcedMask(-1); }, [&] { modules.SetForcedMask(8); },
       [&] { modules.SetForcedMask(3); }},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.name);
    modules = TQRCodeModules();
    encodeSample();
    write.same();
    write.ignored();
    EXPECT_EQ(modules.Rows(), 29);
    EXPECT_EQ(modules.Data(), QStringLiteral("123"));
    EXPECT_EQ(modules.QuietZone(), 4);
    write.changed();
    EXPECT_EQ(modules.Rows(), 0);
    EXPECT_EQ(modules.Columns(), 0);
    EXPECT_TRUE(modules.Data().isEmpty());
    EXPECT_TRUE(modules.Elements().IsEmpty());
  }
}

TEST(TQRCodeModulesTest, SettingsReachTheEncoder) {
  // qrclH reaches the encoder as level bits 2, with the forced mask and the encoding passed
  // unchanged, and Clear empties both the symbol and the data.
  TQRCodeModules modules;
  modules.SetCorrectionLevel(qrclH);
  modules.SetForcedMask(5);
  modules.SetEncoding(qrUTF8BOM);
  modules.SetData(kNFCeVersion2);
  EXPECT_TRUE(modules.Elements() == GenerateQRCode(kNFCeVersion2, qrUTF8BOM, 2, 5));
  modules.Clear();
  EXPECT_EQ(modules.Rows(), 0);
  EXPECT_TRUE(modules.Data().isEmpty());
}

TEST(TQRCodeModulesTest, ATextBeyondVersion40LeavesNoSymbol) {
  // 3000 lower-case letters go in byte mode and exceed the 2953-byte limit. The failed SetData
  // throws, and the earlier "abc" symbol is gone as well.
  TQRCodeModules modules;
  modules.SetData(QStringLiteral("abc"));
  ASSERT_GT(modules.Rows(), 0);
  EXPECT_THROW(modules.SetData(QString(3000, u'a')), Exception);
  EXPECT_EQ(modules.Rows(), 0);
  EXPECT_TRUE(modules.Elements().IsEmpty());
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

TEST(PaintQRCodeTest, OnePixelPerModuleInsideAWhiteRing) {
  // Each module becomes one pixel inside a one-pixel white border, so version 1 gives 21 + 2 = 23.
  // Dark modules paint opaque black and everything else opaque white.
  QImage picture;
  PaintQRCode(QStringLiteral("https://x.br"), picture, qrUTF8NoBOM);
  ASSERT_EQ(picture.format(), QImage::Format_RGB32);
  ASSERT_EQ(picture.width(), 23);
  ASSERT_EQ(picture.height(), 23);
  const T2DBooleanArray modules = GenerateQRCode(QStringLiteral("https://x.br"), qrUTF8NoBOM, kLevelBitsL);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 23; ++x) {
      const bool inside = x > 0 && y > 0 && x < 22 && y < 22;
      const QRgb expected = inside && modules(x - 1, y - 1) ? 0xFF000000u : 0xFFFFFFFFu;
      ASSERT_EQ(picture.pixel(x, y), expected) << x << ", " << y;
    }
  // The finder pattern: dark ring, light ring, dark 3 x 3 centre.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      // ring is the Chebyshev distance from the finder's centre at (3, 3): ring 3 is the dark
      // outer square, ring 2 the light one, and rings 0 and 1 the dark 3 x 3 centre.
      const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
      EXPECT_EQ(picture.pixel(x + 1, y + 1) == 0xFF000000u, ring != 2) << x << ", " << y;
    }
}

TEST(PaintQRCodeTest, EmptyTextGivesAnEmptyPictureAndErrorsKeepThePicture) {
  // An empty text replaces the picture with a null image, while a text that throws leaves the
  // caller's picture untouched, still 7 pixels wide.
  QImage picture(5, 5, QImage::Format_RGB32);
  PaintQRCode(QString(), picture, qrUTF8NoBOM);
  EXPECT_TRUE(picture.isNull());
  EXPECT_EQ(picture.width(), 0);

  QImage kept(7, 3, QImage::Format_RGB32);
  EXPECT_THROW(PaintQRCode(QString(3000, u'a'), kept, qrUTF8NoBOM), Exception);
  EXPECT_EQ(kept.width(), 7);
}

TEST(PaintQRCodeTest, ZbarReadsBackTheBytes) {
  struct Case {
    QString text;
    TQRCodeEncoding encoding;
    QByteArray bytes;
  };
  const QString accented = QStringLiteral("Consulta: Pão de Açúcar — R$ 10,00");
  // 900 characters cut from the repeated address make a large symbol, so decoding is also checked
  // well above version 1.
  const QString longText =
      QString::fromLatin1(repeated("https://nfce.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml?p=", 900));
  const std::vector<Case> cases = {
      {kNFCeVersion1, qrUTF8NoBOM, kByteOrderMark + kNFCeVersion1.toUtf8()},
      {kNFCeVersion2, qrUTF8NoBOM, kByteOrderMark + kNFCeVersion2.toUtf8()},
      {kNFCeVersion2Offline, qrUTF8BOM, kNFCeVersion2Offline.toUtf8()},
      {accented, qrUTF8NoBOM, kByteOrderMark + accented.toUtf8()},
      {QStringLiteral("35190812345678000190650010000001231000001239"), qrAuto,
       "35190812345678000190650010000001231000001239"},
      {QStringLiteral("HTTP://WWW.NFCE.SEFAZ.GOV.BR"), qrAuto, "HTTP://WWW.NFCE.SEFAZ.GOV.BR"},
      {longText, qrUTF8BOM, longText.toUtf8()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.left(50).toStdString());
    QImage picture;
    PaintQRCode(c.text, picture, c.encoding);
    // Each module is scaled to 4 pixels with a 16-pixel white margin, and exactly one symbol must
    // be found, carrying the mark when the encoding writes it.
    const std::vector<QByteArray> decoded = decodeWithZbar(picture, 4, 16);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], c.bytes);
  }
}

}  // namespace
