/*
 * Writes a prepared report straight to PDF 1.4, with its texts set in subsets of the TrueType
 * faces that Qt resolves for the design fonts. VelPdfDirectCanWrite tells beforehand whether every
 * character of every text has a glyph in a readable face. VelReportToPdfDirect reserves object
 * numbers from PdfOut and lets a ContentWriter turn each page's items into a content stream. The
 * ContentWriter registers fonts, faces and images on first use, writes images at once, and writes
 * fonts and font files only after the last page, when every glyph used is known. The faces read
 * from font files live in a per-thread FaceCache shared by every document written on that thread.
 * PdfOut keeps each object's byte offset for the cross-reference table, and Finish needs every
 * reserved object to have been written.
 */
#include "VelPdfWriter.h"

#include "VelBase.h"

#include <QDateTime>
#include <QPageSize>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {

// Layout pixels (96 per inch) to PDF points (72 per inch).
constexpr double kPointsPerPixel = 72.0 / 96.0;

// The paper size in whole points as Qt's PDF writer gives it (a standard
// size by its table, any other rounded), so that both writers make pages of
// one size.
QSizeF pagePoints(const TVelPreparedPage& APage) {
  // ExactMatch keeps the exact millimetre size as given, and sizePoints yields the whole-point
  // size used both for MediaBox and for flipping the y axis.
  return QSizeF(QPageSize(QSizeF(APage.WidthMM, APage.HeightMM), QPageSize::Millimeter, QString(),
                          QPageSize::ExactMatch).sizePoints());
}
// Compression of streams: level 6 is zlib's balance of size and time.
constexpr int kFlateLevel = 6;

// Big-endian reads, as TrueType stores its numbers; any read past either end gives 0, so a short
// or damaged table reads as zeros rather than failing.
quint16 readU16(const QByteArray& AData, qsizetype AAt) {
  if (AAt < 0 || AAt + 2 > AData.size())
    return 0;
  const auto* p = reinterpret_cast<const uchar*>(AData.constData() + AAt);
  return static_cast<quint16>((p[0] << 8) | p[1]);
}
qint16 readS16(const QByteArray& AData, qsizetype AAt) { return static_cast<qint16>(readU16(AData, AAt)); }
// Two 16-bit halves, high first; if either half is out of range it reads as 0.
quint32 readU32(const QByteArray& AData, qsizetype AAt) {
  return (static_cast<quint32>(readU16(AData, AAt)) << 16) | readU16(AData, AAt + 2);
}
// Appends in big-endian order, as the font tables and the directory need.
void putU16(QByteArray& AData, quint16 AValue) {
  AData.append(static_cast<char>(AValue >> 8));
  AData.append(static_cast<char>(AValue & 0xFF));
}
void putU32(QByteArray& AData, quint32 AValue) {
  putU16(AData, static_cast<quint16>(AValue >> 16));
  putU16(AData, static_cast<quint16>(AValue & 0xFFFF));
}
// Overwrites two bytes in place; AAt + 1 must already lie within AData.
void setU16(QByteArray& AData, qsizetype AAt, quint16 AValue) {
  AData[AAt] = static_cast<char>(AValue >> 8);
  AData[AAt + 1] = static_cast<char>(AValue & 0xFF);
}

// The TrueType table checksum: the sum, modulo 2^32, of the data read as big-endian 32-bit words,
// the last word padded with zero bytes.
quint32 tableChecksum(const QByteArray& ATable) {
  quint32 sum = 0;
  for (qsizetype i = 0; i < ATable.size(); i += 4) {
    quint32 word = 0;
    for (int k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < ATable.size() ? static_cast<uchar>(ATable[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// A number as PDF writes it: at most three decimals, no trailing zeros.
void putNumber(QByteArray& AOut, double AValue) {
  // Rounds to thousandths first, so the sign and digits come from one integer. For example -1.2504
  // gives -1250, written "-" then "1", then the fraction 250 trimmed to "25": "-1.25".
  const long long thousandths = std::llround(AValue * 1000.0);
  if (thousandths < 0)
    AOut.append('-');
  // The negation is taken on the rounded integer.
  const unsigned long long magnitude = static_cast<unsigned long long>(thousandths < 0 ? -thousandths : thousandths);
  AOut.append(QByteArray::number(magnitude / 1000));
  unsigned long long fraction = magnitude % 1000;
  if (fraction != 0) {
    char digits[4] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                      static_cast<char>('0' + fraction % 10), 0};
    // Drops trailing zeros; the loop ends at the first digit because a fraction that is not 0 has
    // at least one non-zero digit.
    int length = 3;
    while (digits[length - 1] == '0')
      --length;
    AOut.append('.');
    AOut.append(digits, length);
  }
}

// Several numbers, each followed by a blank.
void putNumbers(QByteArray& AOut, std::initializer_list<double> AValues) {
  for (const double value : AValues) {
    putNumber(AOut, value);
    AOut.append(' ');
  }
}

// What remains after the prefix is the plain zlib stream that the FlateDecode filter reads.
QByteArray flate(const QByteArray& AData) {
  // qCompress puts the length in four bytes before the zlib stream.
  return qCompress(AData, kFlateLevel).mid(4);
}

// One TrueType face as read from the file Qt resolves for a design font:
// the tables a viewer needs to draw its glyphs and the character map.
// Shared by every document of the process; never changed once read.
struct FontFace {
  // Raw tables as the file holds them; subsetFont copies head, hhea, maxp and hmtx and rebuilds
  // glyf and loca from them.
  QByteArray head, hhea, maxp, hmtx, loca, glyf, post;
  QByteArray postScriptName;
  // From head, at least 16 (see readFace); every font-unit value is divided by it.
  int unitsPerEm = 1000;
  int glyphCount = 0;
  // The loca format from head: 32-bit offsets when true, else 16-bit offsets counted in halves.
  bool longOffsets = false;
  // The number of full entries in hmtx, never more than the table holds.
  int horizontalMetrics = 0;
  double ascent = 0;  // font units
  double descent = 0; // font units, below 0
  // Unicode code point to glyph id; glyph 0 is never stored.
  std::unordered_map<char32_t, quint16> glyphOf;

  // Glyphs past the last full entry take the advance of that entry, as the hmtx layout defines;
  // each full entry is four bytes, the advance first.
  quint16 Advance(quint16 AGlyph) const {
    if (horizontalMetrics <= 0)
      return 0;
    const int row = std::min<int>(AGlyph, horizontalMetrics - 1);
    return readU16(hmtx, static_cast<qsizetype>(row) * 4);
  }
  // Where the glyph's outline lies within glyf (empty: none).
  std::pair<quint32, quint32> GlyphRange(quint16 AGlyph) const {
    // A glyph beyond the face or with a damaged range gives {0, 0}, which every caller treats as
    // an empty outline.
    if (AGlyph >= glyphCount)
      return {0, 0};
    quint32 from, to;
    if (longOffsets) {
      from = readU32(loca, AGlyph * 4);
      to = readU32(loca, (AGlyph + 1) * 4);
    } else {
      // Short offsets hold half the byte offset, hence the factor two.
      from = 2u * readU16(loca, AGlyph * 2);
      to = 2u * readU16(loca, (AGlyph + 1) * 2);
    }
    if (to < from || to > static_cast<quint32>(glyf.size()))
      return {0, 0};
    return {from, to};
  }
};

// Fills AFace.glyphOf from the cmap table. Where a code appears twice, the first glyph found
// stays, as emplace keeps an existing key.
void readCharacterMap(const QByteArray& ACmap, FontFace& AFace) {
  // Prefer the full-range Unicode subtable (format 12), else the BMP one
  // (format 4).
  const int tables = readU16(ACmap, 2);
  qsizetype format4 = -1, format12 = -1;
  for (int i = 0; i < tables; ++i) {
    const quint16 platform = readU16(ACmap, 4 + i * 8);
    const quint16 encoding = readU16(ACmap, 6 + i * 8);
    const qsizetype offset = readU32(ACmap, 8 + i * 8);
    // Only Unicode subtables count: platform 0, or Windows with the BMP or full-range encoding. Of
    // several subtables of one format the last listed wins.
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode)
      continue;
    const quint16 format = readU16(ACmap, offset);
    if (format == 12)
      format12 = offset;
    else if (format == 4)
      format4 = offset;
  }
  if (format12 >= 0) {
    // A format 12 subtable has a 16-byte header, then groups of 12 bytes: first code, last code,
    // glyph of the first code.
    const quint32 groups = readU32(ACmap, format12 + 12);
    for (quint32 g = 0; g < groups; ++g) {
      const qsizetype at = format12 + 16 + static_cast<qsizetype>(g) * 12;
      const quint32 first = readU32(ACmap, at), last = readU32(ACmap, at + 4), glyph = readU32(ACmap, at + 8);
      // A group is cut at 65536 codes, so a damaged count or range cannot run for billions of
      // steps.
      for (quint32 c = first; c <= last && c - first < 0x10000; ++c)
        AFace.glyphOf.emplace(static_cast<char32_t>(c), static_cast<quint16>(glyph + (c - first)));
    }
    return;
  }
  if (format4 < 0)
    return;
  // Format 4 stores twice the segment count; its four arrays follow one another, with two reserved
  // bytes between the end codes and the start codes.
  const int segments = readU16(ACmap, format4 + 6) / 2;
  const qsizetype ends = format4 + 14, starts = ends + segments * 2 + 2;
  const qsizetype deltas = starts + segments * 2, rangeOffsets = deltas + segments * 2;
  for (int s = 0; s < segments; ++s) {
    const quint16 end = readU16(ACmap, ends + s * 2), start = readU16(ACmap, starts + s * 2);
    const quint16 delta = readU16(ACmap, deltas + s * 2), rangeOffset = readU16(ACmap, rangeOffsets + s * 2);
    // Code 0xFFFF is skipped, being the end marker of the last segment.
    for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
      quint16 glyph;
      if (rangeOffset == 0) {
        glyph = static_cast<quint16>(c + delta);
      } else {
        // A non-zero range offset counts bytes from the position of that offset itself into the
        // glyph array after it. The delta is added only to a glyph found there that is not 0, and
        // every sum wraps modulo 65536.
        const qsizetype at = rangeOffsets + s * 2 + rangeOffset + (c - start) * 2;
        glyph = readU16(ACmap, at);
        if (glyph != 0)
          glyph = static_cast<quint16>(glyph + delta);
      }
      if (glyph != 0)
        AFace.glyphOf.emplace(static_cast<char32_t>(c), glyph);
    }
  }
}

// Gives nullptr when Qt has no raw font, when the style is synthesized, or when the tables of a
// TrueType outline font are missing; FaceCache keeps that nullptr as a missing face.
std::unique_ptr<FontFace> readFace(const QFont& AFont) {
  const QRawFont raw = QRawFont::fromFont(AFont);
  if (!raw.isValid())
    return nullptr;
  // A family without a bold or italic face of its own is drawn by Qt with a
  // made-up style, which these faces do not carry.
  if ((AFont.bold() && raw.weight() < QFont::DemiBold) || (AFont.italic() && raw.style() == QFont::StyleNormal))
    return nullptr;
  auto face = std::make_unique<FontFace>();
  face->head = raw.fontTable("head");
  face->hhea = raw.fontTable("hhea");
  face->maxp = raw.fontTable("maxp");
  face->hmtx = raw.fontTable("hmtx");
  face->loca = raw.fontTable("loca");
  face->glyf = raw.fontTable("glyf");
  face->post = raw.fontTable("post");
  const QByteArray cmap = raw.fontTable("cmap");
  // The minimum sizes cover the furthest field read from each table: head up to byte 54, hhea up
  // to byte 36, maxp up to byte 6.
  if (face->head.size() < 54 || face->hhea.size() < 36 || face->maxp.size() < 6 || face->loca.isEmpty() ||
      face->glyf.isEmpty() || cmap.isEmpty())
    return nullptr; // not a TrueType outline font
  // Offsets in head, hhea and maxp follow the TrueType layout: units per em at 18, loca format at
  // 50, glyph count at 4, ascender and descender at 4 and 6, full-metric count at 34.
  face->unitsPerEm = std::max<int>(16, readU16(face->head, 18));
  face->longOffsets = readS16(face->head, 50) != 0;
  face->glyphCount = readU16(face->maxp, 4);
  face->horizontalMetrics = std::min<int>(readU16(face->hhea, 34), static_cast<int>(face->hmtx.size() / 4));
  face->ascent = readS16(face->hhea, 4);
  face->descent = readS16(face->hhea, 6);
  QByteArray name;
  // The PostScript name is family and style joined by a hyphen, keeping only printable ASCII
  // outside PDF's delimiters and the blank; "My Font" and "Bold" give "MyFont-Bold".
  for (const QChar c : raw.familyName() + QLatin1Char('-') + raw.styleName())
    if (c.unicode() > 32 && c.unicode() < 127 && QByteArrayView("()<>[]{}/%# ").indexOf(c.toLatin1()) < 0)
      name.append(c.toLatin1());
  face->postScriptName = name;
  readCharacterMap(cmap, *face);
  return face;
}

// A face at one pixel size: its advances as Qt lays text out with it
// (whole 64ths of a pixel), which the layout measured, and its ascent.
struct SizedFace {
  // A raw font made at the pixel size of the design font, so its advances match those of the
  // layout.
  QRawFont raw;
  double ascent = 0;
  // Pixels per glyph id, filled lazily by FaceCache::Advances.
  std::unordered_map<quint16, double> advances;
};

// The faces read so far, by family and style, and their sizes; a face that
// could not be read is remembered as missing. One cache per thread: a raw
// font belongs to the thread that made it (its font engine lives in that
// thread's font cache and goes with the thread), and receipts are written
// on the request threads, each of which ends with its connection.
class FaceCache {
public:
  static FaceCache& Instance() {
    static thread_local FaceCache cache;
    return cache;
  }
  // A face is read once per family and style on each thread; a face that failed is found again as
  // nullptr and not read again.
  const FontFace* Of(const TVelReportFont& AFont) {
    const QFont font = VelReportQFont(AFont);
    const std::lock_guard lock(FMutex);
    // The key is the family Qt resolved, not the design name, so two design names that resolve
    // alike share one face; the size plays no part.
    auto found = FFaces.find(key(font, AFont));
    if (found == FFaces.end())
      found = FFaces.emplace(key(font, AFont), readFace(font)).first;
    return found->second.get();
  }
  // The ascent in pixels of the face at the design font's size.
  double Ascent(const TVelReportFont& AFont) {
    const std::lock_guard lock(FMutex);
    return Sized(AFont).ascent;
  }
  // The advances in pixels of the glyphs at the design font's size.
  void Advances(const TVelReportFont& AFont, const std::vector<quint16>& AGlyphs, std::vector<double>& AAdvances) {
    const std::lock_guard lock(FMutex);
    SizedFace& sized = Sized(AFont);
    AAdvances.resize(AGlyphs.size());
    QList<quint32> missing;
    for (size_t i = 0; i < AGlyphs.size(); ++i) {
      const auto found = sized.advances.find(AGlyphs[i]);
      if (found == sized.advances.end())
        missing.append(AGlyphs[i]);
      else
        AAdvances[i] = found->second;
    }
    if (missing.isEmpty())
      return;
    const QList<QPointF> advances = sized.raw.advancesForGlyphIndexes(missing);
    for (qsizetype i = 0; i < missing.size() && i < advances.size(); ++i)
      sized.advances.emplace(static_cast<quint16>(missing[i]), advances[i].x());
    // operator[] leaves 0 for any glyph whose advance the raw font did not return, so AAdvances is
    // always filled for every entry.
    for (size_t i = 0; i < AGlyphs.size(); ++i)
      AAdvances[i] = sized.advances[AGlyphs[i]];
  }

private:
  static QString key(const QFont& AFont, const TVelReportFont& ADesign) {
    return AFont.family() + QLatin1Char('|') + QLatin1Char(ADesign.Bold ? 'b' : '-') +
           QLatin1Char(ADesign.Italic ? 'i' : '-');
  }
  // The sized key adds the pixel size to the face key; a sized face is made on first use and kept
  // for the life of the thread.
  SizedFace& Sized(const TVelReportFont& AFont) {
    const QFont font = VelReportQFont(AFont);
    const QString sizedKey = key(font, AFont) + QLatin1Char('|') + QString::number(font.pixelSize());
    auto found = FSized.find(sizedKey);
    if (found == FSized.end()) {
      auto sized = std::make_unique<SizedFace>();
      sized->raw = QRawFont::fromFont(font);
      sized->ascent = sized->raw.ascent();
      found = FSized.emplace(sizedKey, std::move(sized)).first;
    }
    return *found->second;
  }

  std::mutex FMutex;
  std::unordered_map<QString, std::unique_ptr<FontFace>> FFaces;
  std::unordered_map<QString, std::unique_ptr<SizedFace>> FSized;
};

// The whole document: objects written in order, their offsets kept for the
// cross-reference table.
class PdfOut {
public:
  // The header line, then a comment line of bytes above 127, which marks the file as binary to
  // programs that look for one.
  explicit PdfOut(QIODevice& ADevice) : FDevice(ADevice) {
    Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  }
  // Object numbers start at 1, and the offset stays -1 until Begin records one; objects may be
  // written in any order after reserving.
  int Reserve() {
    FOffsets.push_back(-1);
    return static_cast<int>(FOffsets.size());
  }
  // Records the byte offset at which the object starts, for its cross-reference entry.
  void Begin(int AObject) {
    FOffsets[AObject - 1] = FWritten;
    Write(QByteArray::number(AObject) + " 0 obj\n");
  }
  void Object(int AObject, const QByteArray& ABody) {
    Begin(AObject);
    Write(ABody);
    Write("\nendobj\n");
  }
  // A stream; its dictionary entries (without Length and Filter) in
  // AEntries.
  void Stream(int AObject, const QByteArray& AEntries, const QByteArray& AData, bool ACompress = true) {
    const QByteArray data = ACompress ? flate(AData) : AData;
    Begin(AObject);
    Write("<<" + AEntries + (ACompress ? " /Filter /FlateDecode" : "") + " /Length " +
          QByteArray::number(data.size()) + ">>\nstream\n");
    Write(data);
    Write("\nendstream\nendobj\n");
  }
  // Every reserved number must have been written by now, else this throws. Each entry is exactly
  // 20 bytes: a ten-digit offset, generation 00000, "n" and the line end; entry 0 is the head of
  // the free list.
  void Finish(int ACatalog, int AInfo) {
    const qint64 xref = FWritten;
    QByteArray table = "xref\n0 " + QByteArray::number(FOffsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qint64 offset : FOffsets) {
      if (offset < 0)
        throw Exception(QStringLiteral("Erro ao gerar PDF"));
      table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // Size counts entry 0 too, hence one more than the number of objects.
    table += "trailer\n<< /Size " + QByteArray::number(FOffsets.size() + 1) + " /Root " +
             QByteArray::number(ACatalog) + " 0 R /Info " + QByteArray::number(AInfo) + " 0 R >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    Write(table);
  }

private:
  // A short write throws, so a failed device stops the document at once; FWritten counts exactly
  // the bytes written, which the offsets depend on.
  void Write(const QByteArray& ABytes) {
    if (FDevice.write(ABytes) != ABytes.size())
      throw Exception(QStringLiteral("Erro ao gerar PDF"));
    FWritten += ABytes.size();
  }
  QIODevice& FDevice;
  qint64 FWritten = 0;
  std::vector<qint64> FOffsets;
};

QByteArray ref(int AObject) { return QByteArray::number(AObject) + " 0 R"; }

// A text string of the Info dictionary: UTF-16 with its byte order mark.
QByteArray textString(const QString& AText) {
  // One four-digit hex unit per UTF-16 code unit, so a surrogate pair stays two units; "Ré" gives
  // <FEFF005200E9>.
  QByteArray hex = "<FEFF";
  for (const QChar c : AText)
    hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
  return hex + ">";
}

// A face as one document uses it: the objects of its font file, descriptor
// and character map, shared by its sizes, and the glyphs drawn with the
// characters they stand for.
struct DocumentFace {
  // One per face per document; the three object numbers are reserved when the face is first used
  // and written by writeFace.
  const FontFace* face = nullptr;
  int descriptor = 0, file = 0, toUnicode = 0;
  // Glyph id to the text that first produced it, for the ToUnicode map; characters with no glyph
  // all land on glyph 0.
  std::map<quint16, QString> used;
};

// A face at one size: its resource name and objects; its widths are the
// advances at that size, so that a line of text is one string.
struct DocumentFont {
  // One per design font (name, size, bold, italic) in the document; several may share one
  // DocumentFace.
  DocumentFace* face = nullptr;
  TVelReportFont design;
  double ascent = 0;
  QByteArray name;
  // Number of the Type0 font object; writeFont reserves its descendant when writing.
  int object = 0;
  std::unordered_map<quint16, double> advances; // pixels
};

// Where the component of a composite glyph that starts at AAt ends, by its
// flags: the glyph id, the offsets (bytes or words) and the scale.
quint32 componentEnd(quint16 AFlags, quint32 AAt) {
  // Four bytes for the flags and the glyph id, then both arguments as words (flag 0x0001) or
  // bytes, then one scale, an x and y scale or a 2x2 matrix. For example flags 0x0009 give AAt + 4
  // + 4 + 2.
  quint32 end = AAt + 4 + ((AFlags & 0x0001) ? 4 : 2);
  if (AFlags & 0x0008)
    end += 2;
  else if (AFlags & 0x0040)
    end += 4;
  else if (AFlags & 0x0080)
    end += 8;
  return end;
}
constexpr quint16 kMoreComponents = 0x0020;
constexpr quint16 kHasInstructions = 0x0100;

// The glyphs of AFace whose outlines AGlyphs need, composite parts included.
std::set<quint16> withComponents(const FontFace& AFace, const std::map<quint16, QString>& AGlyphs) {
  // Glyph 0 is always kept, as viewers draw it for any missing glyph.
  std::set<quint16> all{0};
  std::vector<quint16> pending;
  for (const auto& glyph : AGlyphs)
    pending.push_back(glyph.first);
  while (!pending.empty()) {
    const quint16 glyph = pending.back();
    pending.pop_back();
    // A glyph already seen is skipped, so shared and repeated components are read once.
    if (!all.insert(glyph).second && glyph != 0)
      continue;
    const auto [from, to] = AFace.GlyphRange(glyph);
    // A glyph with fewer than ten bytes has no header; a contour count of 0 or more is a simple
    // glyph with no components.
    if (to - from < 10 || readS16(AFace.glyf, from) >= 0)
      continue;
    qsizetype at = from + 10;
    for (;;) {
      const quint16 flags = readU16(AFace.glyf, at);
      const quint16 component = readU16(AFace.glyf, at + 2);
      if (!all.count(component))
        pending.push_back(component);
      at = componentEnd(flags, static_cast<quint32>(at));
      // Stops at the last component or at the end of the outline, so a damaged flag cannot read
      // past the glyph.
      if (!(flags & kMoreComponents) || at >= to)
        break;
    }
  }
  return all;
}

// A glyph's outline without its hinting instructions: the subset carries no
// hinting programs for them to call, and the text is drawn unhinted.
void appendUnhinted(QByteArray& AGlyf, const QByteArray& AData, quint32 AFrom, quint32 ATo) {
  // Simple glyph layout: a ten-byte header, two bytes per contour end point, then the instruction
  // length and the instructions; for 2 contours the length sits at AFrom + 14.
  const qint16 contours = ATo - AFrom >= 10 ? readS16(AData, AFrom) : 0;
  const char* bytes = AData.constData();
  if (contours > 0) {
    const quint32 lengthAt = AFrom + 10 + 2u * static_cast<quint32>(contours);
    const quint32 instructions = readU16(AData, lengthAt);
    // The instructions are replaced by a length of 0 and the points after them are copied
    // unchanged; if the length points beyond the glyph, the outline is copied whole below.
    if (lengthAt + 2 + instructions <= ATo) {
      AGlyf.append(bytes + AFrom, lengthAt - AFrom);
      putU16(AGlyf, 0);
      AGlyf.append(bytes + lengthAt + 2 + instructions, ATo - (lengthAt + 2 + instructions));
      return;
    }
  } else if (contours < 0) {
    // Components up to the last; its instructions follow it.
    quint32 at = AFrom + 10;
    for (;;) {
      const quint16 flags = readU16(AData, at);
      const quint32 next = componentEnd(flags, at);
      if (next > ATo)
        break;
      // Only the last component can carry the instructions flag; clearing it in the copy drops the
      // instruction bytes that follow, which are not copied.
      if (!(flags & kMoreComponents)) {
        const qsizetype start = AGlyf.size();
        AGlyf.append(bytes + AFrom, next - AFrom);
        if (flags & kHasInstructions)
          setU16(AGlyf, start + (at - AFrom), static_cast<quint16>(flags & ~kHasInstructions));
        return;
      }
      at = next;
    }
  }
  // Empty, malformed or instruction-free outlines go unchanged.
  AGlyf.append(bytes + AFrom, ATo - AFrom);
}

// The font file with only the outlines of AGlyphs; every glyph keeps its id.
// Glyphs past the last one drawn are left out of the file.
QByteArray subsetFont(const FontFace& AFace, const std::set<quint16>& AGlyphs) {
  // AGlyphs is never empty, as withComponents always holds glyph 0; ids beyond the face's own
  // count are cut off.
  const int glyphCount = std::min<int>(AFace.glyphCount, *AGlyphs.rbegin() + 1);
  QByteArray glyf, loca;
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    // Every id below glyphCount gets a loca entry; a glyph not wanted gets an empty outline, its
    // entry equal to the next.
    putU32(loca, static_cast<quint32>(glyf.size()));
    if (!AGlyphs.count(static_cast<quint16>(glyph)))
      continue;
    const auto [from, to] = AFace.GlyphRange(static_cast<quint16>(glyph));
    appendUnhinted(glyf, AFace.glyf, from, to);
    // Four-byte alignment of each outline, which the 32-bit loca below allows.
    while (glyf.size() % 4 != 0)
      glyf.append('\0');
  }
  putU32(loca, static_cast<quint32>(glyf.size()));
  QByteArray maxp = AFace.maxp, hhea = AFace.hhea, hmtx;
  setU16(maxp, 4, static_cast<quint16>(glyphCount));
  // Full metrics for the first glyphs, left side bearings alone after them.
  const int longMetrics = std::min(AFace.horizontalMetrics, glyphCount);
  setU16(hhea, 34, static_cast<quint16>(longMetrics));
  hmtx = AFace.hmtx.left(longMetrics * 4);
  const qsizetype bearings = static_cast<qsizetype>(AFace.horizontalMetrics) * 4;
  // The original bearings array starts after all original full entries; leftJustified pads with
  // zeros where the source is shorter than the new layout.
  hmtx += AFace.hmtx.mid(bearings, static_cast<qsizetype>(glyphCount - longMetrics) * 2);
  hmtx = hmtx.leftJustified(longMetrics * 4 + (glyphCount - longMetrics) * 2, '\0');
  QByteArray head = AFace.head;
  // The checksum adjustment must be 0 while the checksums are summed.
  setU16(head, 8, 0);
  setU16(head, 10, 0); // checksum adjustment, set below
  // Matches the 32-bit offsets this function always writes to loca.
  setU16(head, 50, 1); // long loca offsets
  // Tables in ascending tag order, as the directory requires; post and cmap are left out.
  const std::pair<const char*, QByteArray> tables[] = {
      {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
      {"loca", loca}, {"maxp", maxp},
  };
  constexpr int kTables = 6;
  QByteArray file;
  putU32(file, 0x00010000);
  putU16(file, kTables);
  // Of six tables the largest power of two is four, so the search range is 64, the selector 2 and
  // the range shift 6 * 16 - 64 = 32.
  putU16(file, 64); // search range: 4 tables * 16
  putU16(file, 2);
  putU16(file, kTables * 16 - 64);
  // The first table follows the 12-byte header and six 16-byte directory entries, at 108; each
  // later offset is rounded up to four bytes, as each table is padded below.
  quint32 offset = 12 + kTables * 16;
  for (const auto& [tag, data] : tables) {
    file.append(tag, 4);
    putU32(file, tableChecksum(data));
    putU32(file, offset);
    putU32(file, static_cast<quint32>(data.size()));
    offset += (static_cast<quint32>(data.size()) + 3) & ~3u;
  }
  qsizetype headAt = 0;
  for (const auto& [tag, data] : tables) {
    if (std::strcmp(tag, "head") == 0)
      headAt = file.size();
    file.append(data);
    while (file.size() % 4 != 0)
      file.append('\0');
  }
  // The TrueType rule: the adjustment is the format's constant minus the checksum of the whole
  // file, written into head after the sum is taken.
  const quint32 adjustment = 0xB1B0AFBAu - tableChecksum(file);
  setU16(file, headAt + 8, static_cast<quint16>(adjustment >> 16));
  setU16(file, headAt + 10, static_cast<quint16>(adjustment & 0xFFFF));
  return file;
}

QByteArray hex4(quint32 AValue) { return QByteArray::number(AValue, 16).rightJustified(4, '0').toUpper(); }

// Maps each glyph id, as the two-byte code of Identity-H, back to its text so viewers can copy and
// search it.
QByteArray toUnicodeMap(const std::map<quint16, QString>& AGlyphs) {
  QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                   "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                   "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto glyph = AGlyphs.begin();
  while (glyph != AGlyphs.end()) {
    QByteArray block;
    int count = 0;
    // At most 100 entries per bfchar block, the CMap limit; 250 glyphs give blocks of 100, 100 and
    // 50.
    for (; glyph != AGlyphs.end() && count < 100; ++glyph, ++count) {
      block += "<" + hex4(glyph->first) + "> <";
      for (const QChar c : glyph->second)
        block += hex4(c.unicode());
      block += ">\n";
    }
    map += QByteArray::number(count) + " beginbfchar\n" + block + "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Two documents, or two faces, with the same glyph set get the same tag.
QByteArray baseFontName(const DocumentFace& AFace) {
  // A subset tag from the glyphs, so that two subsets of a face differ.
  size_t hash = 0;
  for (const auto& glyph : AFace.used)
    hash = hash * 31 + glyph.first;
  QByteArray tag;
  // Six uppercase letters from the hash, least significant first, as the PDF subset prefix before
  // the "+".
  for (int i = 0; i < 6; ++i, hash /= 26)
    tag.append(static_cast<char>('A' + hash % 26));
  return "/" + tag + "+" + AFace.face->postScriptName;
}

void writeFace(PdfOut& AOut, const DocumentFace& AFace) {
  const FontFace& face = *AFace.face;
  // PDF glyph space has 1000 units per em; with 2048 units an xMin of -200 becomes -97.656.
  const double scale = 1000.0 / face.unitsPerEm;
  QByteArray box;
  // The head bounding box at bytes 36 to 42; the italic flag comes from bit 1 of its style field
  // at byte 44.
  putNumbers(box, {readS16(face.head, 36) * scale, readS16(face.head, 38) * scale, readS16(face.head, 40) * scale});
  putNumber(box, readS16(face.head, 42) * scale);
  const bool italic = (readU16(face.head, 44) & 0x2) != 0;
  QByteArray metrics;
  // Builds the tail of the descriptor from the Ascent value on, so the keys after /Ascent follow
  // its number; CapHeight reuses the ascent.
  putNumbers(metrics, {face.ascent * scale});
  metrics += "/Descent ";
  putNumbers(metrics, {face.descent * scale});
  metrics += "/CapHeight ";
  putNumber(metrics, face.ascent * scale);
  // Flag 32 marks a non-symbolic font, 96 adds the italic flag.
  AOut.Object(AFace.descriptor, "<< /Type /FontDescriptor /FontName " + baseFontName(AFace) + " /Flags " +
                                    QByteArray(italic ? "96" : "32") + " /FontBBox [" + box + "] /ItalicAngle " +
                                    QByteArray(italic ? "-12" : "0") + " /Ascent " + metrics +
                                    " /StemV 80 /FontFile2 " + ref(AFace.file) + " >>");
  // Must run after the last page: the subset holds only the glyphs in used at this moment.
  const QByteArray program = subsetFont(face, withComponents(face, AFace.used));
  AOut.Stream(AFace.file, " /Length1 " + QByteArray::number(program.size()), program);
  AOut.Stream(AFace.toUnicode, "", toUnicodeMap(AFace.used));
}

// The Type0 font uses Identity-H, so each two-byte code in the content is a glyph id, and
// CIDToGIDMap /Identity keeps the id for the subset, in which every glyph kept its id.
void writeFont(PdfOut& AOut, const DocumentFont& AFont) {
  const QByteArray baseFont = baseFontName(*AFont.face);
  const int descendant = AOut.Reserve();
  AOut.Object(AFont.object, "<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont +
                                " /Encoding /Identity-H /DescendantFonts [" + ref(descendant) +
                                "] /ToUnicode " + ref(AFont.face->toUnicode) + " >>");
  // Sorted by glyph so the W array lists ids in order.
  const std::map<quint16, double> sorted(AFont.advances.begin(), AFont.advances.end());
  // Widths are advances over the design size, in thousandths; 7.5 pixels at size 12 give 625,
  // matching the Tf size that TextRun sets from the same Size.
  const double size = std::max(1, AFont.design.Size);
  QByteArray widths = "[";
  for (const auto& [glyph, advance] : sorted) {
    widths += QByteArray::number(glyph) + " [";
    putNumber(widths, advance * 1000.0 / size);
    widths += "] ";
  }
  widths += "]";
  // The descendant reserved above is written right away, so Finish finds it.
  AOut.Object(descendant, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + baseFont +
                              " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                              " /FontDescriptor " + ref(AFont.face->descriptor) +
                              " /CIDToGIDMap /Identity /W " + widths + " >>");
}

// A picture of the document: its resource name and object.
struct DocumentImage {
  QByteArray name;
  int object = 0;
};

void writeImage(PdfOut& AOut, int AObject, const QImage& AImage) {
  // Converted to 32-bit pixels so every scan line can be read as QRgb.
  const QImage image = AImage.convertToFormat(AImage.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int width = image.width(), height = image.height();
  QByteArray rgb(static_cast<qsizetype>(width) * height * 3, Qt::Uninitialized);
  QByteArray alpha;
  bool translucent = false;
  if (image.hasAlphaChannel())
    alpha.resize(static_cast<qsizetype>(width) * height);
  char* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = line[x];
      *out++ = static_cast<char>(qRed(pixel));
      *out++ = static_cast<char>(qGreen(pixel));
      *out++ = static_cast<char>(qBlue(pixel));
      // Alpha samples are kept only for images with an alpha channel, and a mask is written only
      // when at least one pixel is not fully opaque.
      if (!alpha.isEmpty()) {
        alpha[static_cast<qsizetype>(y) * width + x] = static_cast<char>(qAlpha(pixel));
        translucent = translucent || qAlpha(pixel) != 255;
      }
    }
  }
  const QByteArray size = " /Width " + QByteArray::number(width) + " /Height " + QByteArray::number(height);
  QByteArray entries = " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
  int mask = 0;
  // The mask number is reserved before the image stream so the image can refer to it; the mask is
  // written right after.
  if (translucent) {
    mask = AOut.Reserve();
    entries += " /SMask " + ref(mask);
  }
  AOut.Stream(AObject, entries, rgb);
  if (translucent)
    AOut.Stream(mask, " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                alpha);
}

// Writes the content of pages and keeps what they use.
class ContentWriter {
public:
  ContentWriter(PdfOut& AOut) : FOut(AOut) {}

  // Per-page state is reset so the first colour and line width on each page are always written, a
  // new content stream starting from the default graphics state. AResources lists only the fonts
  // and images this page uses.
  QByteArray Page(const TVelPreparedPage& APage, QByteArray& AResources) {
    FContent.clear();
    FHeight = pagePoints(APage).height();
    FPageFonts.clear();
    FPageImages.clear();
    FFillColour = FStrokeColour = QColor();
    FLineWidth = -1;
    // Butt line caps for the whole page.
    FContent += "0 J\n";
    for (const TVelPreparedItem& item : APage.Items)
      Item(item);
    AResources = "<< /ProcSet [/PDF /Text /ImageC] ";
    if (!FPageFonts.empty()) {
      AResources += "/Font <<";
      for (const DocumentFont* font : FPageFonts)
        AResources += " /" + font->name + " " + ref(font->object);
      AResources += " >> ";
    }
    if (!FPageImages.empty()) {
      AResources += "/XObject <<";
      for (const DocumentImage* image : FPageImages)
        AResources += " /" + image->name + " " + ref(image->object);
      AResources += " >> ";
    }
    AResources += ">>";
    return FContent;
  }

  // Runs once after all pages, when every font's widths and every face's glyph set are final.
  void WriteFonts() {
    for (const auto& font : FFonts)
      writeFont(FOut, *font);
    for (const auto& face : FFaces)
      writeFace(FOut, *face);
  }

private:
  // Layout pixels run top-down, PDF points bottom-up: on a page of 842 points, y = 96 pixels gives
  // 842 - 72 = 770.
  double X(double APixels) const { return APixels * kPointsPerPixel; }
  double Y(double APixels) const { return FHeight - APixels * kPointsPerPixel; }

  // Writes the colour operator only when the colour changes from the one last set; components are
  // fractions from 0 to 1.
  void Colour(const QColor& AColour, bool AStroke) {
    QColor& current = AStroke ? FStrokeColour : FFillColour;
    if (current == AColour)
      return;
    current = AColour;
    putNumbers(FContent, {AColour.redF(), AColour.greenF(), AColour.blueF()});
    FContent += AStroke ? "RG\n" : "rg\n";
  }
  void LineWidth(double APixels) {
    if (FLineWidth == APixels)
      return;
    FLineWidth = APixels;
    putNumber(FContent, X(APixels));
    FContent += " w\n";
  }
  // The re operator takes the lower-left corner and the size, hence Y of the bottom edge.
  void Rect(const QRectF& ARect) {
    putNumbers(FContent, {X(ARect.left()), Y(ARect.bottom()), X(ARect.width()), X(ARect.height())});
    FContent += "re\n";
  }

  // Finds or makes the DocumentFont of a design font, trying the last one used before a linear
  // search; any result is added to the page's resources through Listed.
  DocumentFont& Font(const TVelReportFont& AFont) {
    if (FLastFont != nullptr && FLastFont->design.Name == AFont.Name && FLastFont->design.Size == AFont.Size &&
        FLastFont->design.Bold == AFont.Bold && FLastFont->design.Italic == AFont.Italic)
      return Listed(*FLastFont);
    for (const auto& font : FFonts)
      if (font->design.Name == AFont.Name && font->design.Size == AFont.Size && font->design.Bold == AFont.Bold &&
          font->design.Italic == AFont.Italic)
        return Listed(*(FLastFont = font.get()));
    const FontFace* face = FaceCache::Instance().Of(AFont);
    // A face that cannot be read stops the document, naming the design font.
    if (face == nullptr)
      throw Exception(QStringLiteral("Erro ao gerar PDF. Fonte: %1").arg(AFont.Name));
    auto documentFace = std::find_if(FFaces.begin(), FFaces.end(), [face](const auto& AFace) { return AFace->face == face; });
    if (documentFace == FFaces.end()) {
      auto added = std::make_unique<DocumentFace>();
      added->face = face;
      // The face's three objects are reserved on first use and written in WriteFonts.
      added->descriptor = FOut.Reserve();
      added->file = FOut.Reserve();
      added->toUnicode = FOut.Reserve();
      FFaces.push_back(std::move(added));
      documentFace = std::prev(FFaces.end());
    }
    auto font = std::make_unique<DocumentFont>();
    font->face = documentFace->get();
    font->design = AFont;
    font->ascent = FaceCache::Instance().Ascent(AFont);
    // Resource names F1, F2 and on, in order of first use in the document.
    font->name = "F" + QByteArray::number(FFonts.size() + 1);
    font->object = FOut.Reserve();
    FFonts.push_back(std::move(font));
    return Listed(*(FLastFont = FFonts.back().get()));
  }
  // Adds the font to the page's resources at most once.
  DocumentFont& Listed(DocumentFont& AFont) {
    if (std::find(FPageFonts.begin(), FPageFonts.end(), &AFont) == FPageFonts.end())
      FPageFonts.push_back(&AFont);
    return AFont;
  }

  // The glyphs of AText in AFont into FGlyphs (noted as used) and their
  // advances in pixels into FAdvances.
  void Glyphs(DocumentFont& AFont, const QString& AText) {
    const FontFace& face = *AFont.face->face;
    FGlyphs.clear();
    bool unknown = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
      char32_t code = AText[i].unicode();
      qsizetype length = 1;
      // A surrogate pair becomes one code point; a lone surrogate is looked up as it stands.
      if (AText[i].isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(AText[i], AText[i + 1]);
        length = 2;
      }
      const auto found = face.glyphOf.find(code);
      const quint16 glyph = found == face.glyphOf.end() ? 0 : found->second;
      // The first text seen for a glyph is kept for the ToUnicode map.
      if (AFont.face->used.find(glyph) == AFont.face->used.end())
        AFont.face->used.emplace(glyph, AText.mid(i, length));
      FGlyphs.push_back(glyph);
      unknown = unknown || AFont.advances.find(glyph) == AFont.advances.end();
      i += length - 1;
    }
    // The cache is asked only when at least one glyph has no advance yet; emplace leaves advances
    // already known unchanged.
    if (unknown) {
      FaceCache::Instance().Advances(AFont.design, FGlyphs, FAdvances);
      for (size_t i = 0; i < FGlyphs.size(); ++i)
        AFont.advances.emplace(FGlyphs[i], FAdvances[i]);
    } else {
      FAdvances.resize(FGlyphs.size());
      for (size_t i = 0; i < FGlyphs.size(); ++i)
        FAdvances[i] = AFont.advances.find(FGlyphs[i])->second;
    }
  }

  void TextRun(DocumentFont& AFont, double AX, double ABaseline, const QString& AText) {
    if (AText.isEmpty())
      return;
    Glyphs(AFont, AText);
    FContent += "BT /" + AFont.name + " ";
    // Size in points from the design size, taken as pixels and at least 1; the glyphs go as a hex
    // string of four digits each.
    putNumber(FContent, X(std::max(1, AFont.design.Size)));
    FContent += " Tf ";
    putNumbers(FContent, {X(AX), Y(ABaseline)});
    FContent += "Td <";
    for (const quint16 glyph : FGlyphs) {
      static const char digits[] = "0123456789ABCDEF";
      const char hex[4] = {digits[glyph >> 12], digits[(glyph >> 8) & 15], digits[(glyph >> 4) & 15], digits[glyph & 15]};
      FContent.append(hex, 4);
    }
    FContent += "> Tj ET\n";
    if (AFont.design.Underline) {
      double advance = 0;
      for (const double glyphAdvance : FAdvances)
        advance += glyphAdvance;
      const FontFace& face = *AFont.face->face;
      // Underline position and thickness at bytes 8 and 10 of post, in font units, scaled to
      // pixels; the thickness is at least one pixel, and the bar is centred on the baseline minus
      // the position.
      const double pixelsPerUnit = std::max(1, AFont.design.Size) / static_cast<double>(face.unitsPerEm);
      const double position = readS16(face.post, 8) * pixelsPerUnit;
      const double thickness = std::max(1.0, readS16(face.post, 10) * pixelsPerUnit);
      Rect(QRectF(AX, ABaseline - position - thickness / 2, advance, thickness));
      FContent += "f\n";
    }
  }

  double Width(DocumentFont& AFont, const QString& AText) {
    Glyphs(AFont, AText);
    double width = 0;
    for (const double advance : FAdvances)
      width += advance;
    return width;
  }

  // The baseline lies one ascent of the sized face below the top of the item's rectangle.
  void Text(const TVelPreparedItem& AItem) {
    DocumentFont& font = Font(AItem.Font);
    Colour(AItem.Font.Color, false);
    const double baseline = AItem.Rect.top() + font.ascent;
    double x = AItem.Rect.left();
    if (AItem.Align != TVelTextAlign::Left) {
      // A TextWidth below 0 means none was given, and the text is measured from its glyph
      // advances.
      const double width = AItem.TextWidth >= 0 ? AItem.TextWidth : Width(font, AItem.Text);
      if (AItem.Align == TVelTextAlign::Center) {
        x += (AItem.Rect.width() - width) / 2;
      } else if (AItem.Align == TVelTextAlign::Right) {
        x = AItem.Rect.right() - width;
      } else {
        const QStringList words = AItem.Text.split(QLatin1Char(' '));
        // Justified text is set word by word, each blank widened by an equal share of the spare
        // width: a 200-pixel box, text 170 wide and 4 words give a gap of 10. One word, or text
        // not narrower than the box, is set from the left edge.
        if (words.size() > 1 && width < AItem.Rect.width()) {
          const double gap = (AItem.Rect.width() - width) / static_cast<double>(words.size() - 1);
          const double blank = Width(font, QStringLiteral(" "));
          for (const QString& word : words) {
            const double wordWidth = Width(font, word);
            TextRun(font, x, baseline, word);
            x += wordWidth + blank + gap;
          }
          return;
        }
      }
    }
    TextRun(font, x, baseline, AItem.Text);
  }

  // Draws nothing when there is neither pen nor brush.
  void Shape(const TVelPreparedItem& AItem) {
    using TKind = TVelPreparedItem::TKind;
    const bool stroke = AItem.PenWidth > 0, fill = AItem.Brush.isValid();
    if (!stroke && !fill)
      return;
    if (stroke) {
      Colour(AItem.Pen, true);
      LineWidth(AItem.PenWidth);
    }
    if (fill)
      Colour(AItem.Brush, false);
    const double half = AItem.PenWidth / 2;
    // Insets by half the pen so the stroke lies within the rectangle: a pen of 2 on 0,0 to 100,50
    // gives 1,1 to 99,49.
    const QRectF r = AItem.Rect.adjusted(half, half, -half, -half);
    if (AItem.Kind == TKind::Rectangle) {
      Rect(r);
    } else {
      // Quarter ellipses as Bézier curves.
      constexpr double k = 0.5522847498;
      // An ellipse uses half the width and height as radii; a rounded rectangle uses up to 8
      // pixels, clamped to half of each side.
      const double rx = AItem.Kind == TKind::Ellipse ? r.width() / 2 : std::min(8.0, r.width() / 2);
      const double ry = AItem.Kind == TKind::Ellipse ? r.height() / 2 : std::min(8.0, r.height() / 2);
      const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
      auto point = [this](double AX, double AY) { putNumbers(FContent, {X(AX), Y(AY)}); };
      // The path runs along the top edge, down the right, along the bottom and up the left, with a
      // curve at each corner, then closes.
      point(l + rx, t);
      FContent += "m\n";
      point(rt - rx, t);
      FContent += "l\n";
      point(rt - rx + rx * k, t), point(rt, t + ry - ry * k), point(rt, t + ry);
      FContent += "c\n";
      point(rt, b - ry);
      FContent += "l\n";
      point(rt, b - ry + ry * k), point(rt - rx + rx * k, b), point(rt - rx, b);
      FContent += "c\n";
      point(l + rx, b);
      FContent += "l\n";
      point(l + rx - rx * k, b), point(l, b - ry + ry * k), point(l, b - ry);
      FContent += "c\n";
      point(l, t + ry);
      FContent += "l\n";
      point(l, t + ry - ry * k), point(l + rx - rx * k, t), point(l + rx, t);
      FContent += "c\nh\n";
    }
    // B fills and strokes, S strokes, f fills.
    FContent += stroke && fill ? "B\n" : stroke ? "S\n" : "f\n";
  }

  void Image(const TVelPreparedItem& AItem) {
    if (AItem.Image.isNull())
      return;
    // One object per image across the document, keyed by the QImage cache key; a new image is
    // written at once, the order of objects being free.
    auto found = FImageOf.find(AItem.Image.cacheKey());
    if (found == FImageOf.end()) {
      auto image = std::make_unique<DocumentImage>();
      image->name = "Im" + QByteArray::number(FImages.size() + 1);
      image->object = FOut.Reserve();
      writeImage(FOut, image->object, AItem.Image);
      found = FImageOf.emplace(AItem.Image.cacheKey(), image.get()).first;
      FImages.push_back(std::move(image));
    }
    if (std::find(FPageImages.begin(), FPageImages.end(), found->second) == FPageImages.end())
      FPageImages.push_back(found->second);
    // The matrix maps the unit square the image is drawn in onto the rectangle, its origin at the
    // lower-left corner; q and Q keep the matrix to this image.
    FContent += "q ";
    putNumbers(FContent, {X(AItem.Rect.width()), 0, 0, X(AItem.Rect.height()), X(AItem.Rect.left()),
                          Y(AItem.Rect.bottom())});
    FContent += "cm /" + found->second->name + " Do Q\n";
  }

  void Item(const TVelPreparedItem& AItem) {
    using TKind = TVelPreparedItem::TKind;
    // A clip saves the graphics state and sets the rectangle as the clip path; W n clips without
    // painting.
    const bool clipped = !AItem.Clip.isEmpty();
    QColor fill, stroke;
    double lineWidth = 0;
    if (clipped) {
      FContent += "q\n";
      Rect(AItem.Clip);
      FContent += "W n\n";
      fill = FFillColour, stroke = FStrokeColour, lineWidth = FLineWidth;
    }
    switch (AItem.Kind) {
    case TKind::Text:
      Text(AItem);
      break;
    case TKind::Fill:
      if (AItem.Brush.isValid()) {
        Colour(AItem.Brush, false);
        Rect(AItem.Rect);
        FContent += "f\n";
      }
      break;
    case TKind::Line:
      Colour(AItem.Pen, true);
      LineWidth(AItem.PenWidth);
      putNumbers(FContent, {X(AItem.Line.x1()), Y(AItem.Line.y1())});
      FContent += "m ";
      putNumbers(FContent, {X(AItem.Line.x2()), Y(AItem.Line.y2())});
      FContent += "l S\n";
      break;
    case TKind::Image:
      Image(AItem);
      break;
    case TKind::Rectangle:
    case TKind::RoundRect:
    case TKind::Ellipse:
      Shape(AItem);
      break;
    }
    if (clipped) {
      // Q restores the colours and line width in force before the clip, so the cached values are
      // restored with them; else a later Colour or LineWidth could skip an operator the restored
      // state needs.
      FContent += "Q\n";
      FFillColour = fill, FStrokeColour = stroke, FLineWidth = lineWidth;
    }
  }

  PdfOut& FOut;
  // The content stream of the page being written.
  QByteArray FContent;
  // Page height in points, for Y.
  double FHeight = 0;
  QColor FFillColour, FStrokeColour;
  double FLineWidth = -1;
  std::vector<std::unique_ptr<DocumentFace>> FFaces;
  std::vector<std::unique_ptr<DocumentFont>> FFonts;
  DocumentFont* FLastFont = nullptr;
  // Fonts of the current page, in order of first use there.
  std::vector<DocumentFont*> FPageFonts;
  // Scratch buffers of Glyphs, valid until its next call.
  std::vector<quint16> FGlyphs;
  std::vector<double> FAdvances;
  std::vector<std::unique_ptr<DocumentImage>> FImages;
  std::unordered_map<qint64, DocumentImage*> FImageOf;
  std::vector<DocumentImage*> FPageImages;
};

} // namespace

// True only if every character of every text item maps to a glyph within its face. The face is
// looked up again only when the name, bold or italic changes, as faces do not depend on the size;
// a report without texts gives true.
bool VelPdfDirectCanWrite(const TVelPreparedReport& AReport) {
  const TVelReportFont* lastDesign = nullptr;
  const FontFace* face = nullptr;
  for (const TVelPreparedPage& page : AReport.Pages) {
    for (const TVelPreparedItem& item : page.Items) {
      if (item.Kind != TVelPreparedItem::TKind::Text)
        continue;
      const TVelReportFont& design = item.Font;
      if (lastDesign == nullptr || lastDesign->Name != design.Name || lastDesign->Bold != design.Bold ||
          lastDesign->Italic != design.Italic) {
        face = FaceCache::Instance().Of(design);
        lastDesign = &design;
      }
      if (face == nullptr)
        return false;
      const QString& text = item.Text;
      for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
          code = QChar::surrogateToUcs4(text[i], text[i + 1]);
          ++i;
        }
        const auto found = face->glyphOf.find(code);
        // Glyph 0 and ids past the glyph count are refused, as the subset would draw nothing for
        // them.
        if (found == face->glyphOf.end() || found->second == 0 || found->second >= face->glyphCount)
          return false;
      }
    }
  }
  return true;
}

// Throws when the report has no pages or when a font cannot be read or the device refuses a write,
// in which case the device holds part of a document.
void VelReportToPdfDirect(const TVelPreparedReport& AReport, QIODevice& ADevice) {
  if (AReport.Pages.empty())
    throw Exception(QStringLiteral("Erro ao gerar PDF. Relatório sem páginas"));
  PdfOut out(ADevice);
  // Reserved first, so the catalog is object 1, the page tree 2 and the info dictionary 3; all
  // three are written after the pages.
  const int catalog = out.Reserve(), pages = out.Reserve(), info = out.Reserve();
  ContentWriter content(out);
  QByteArray kids;
  for (const TVelPreparedPage& page : AReport.Pages) {
    // Each page takes two numbers; its dictionary is written before its content stream, the
    // offsets making the order free.
    const int pageObject = out.Reserve(), contentObject = out.Reserve();
    QByteArray resources;
    const QByteArray stream = content.Page(page, resources);
    QByteArray box;
    const QSizeF size = pagePoints(page);
    putNumbers(box, {0, 0, size.width()});
    putNumber(box, size.height());
    out.Object(pageObject, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [" + box + "] /Resources " +
                               resources + " /Contents " + ref(contentObject) + " >>");
    out.Stream(contentObject, "", stream);
    kids += ref(pageObject) + " ";
  }
  // Fonts after the pages, so each subset and width list covers every page.
  content.WriteFonts();
  out.Object(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(AReport.Pages.size()) + " >>");
  out.Object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
  // The creation date in UTC, in PDF date form with the Z suffix.
  const QByteArray date = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
  out.Object(info, "<< /Title " + textString(AReport.Title) + " /Creator " + textString(QStringLiteral("Velorim")) +
                       " /Producer " + textString(QStringLiteral("Velorim")) + " /CreationDate (D:" + date + "Z) >>");
  out.Finish(catalog, info);
}
