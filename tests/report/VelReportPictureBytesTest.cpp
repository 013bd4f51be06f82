/*
 * Exercises VelPictureBytesThatDraw, which cuts a picture file down to the bytes that draw it, and
 * TVelReportPicture loading built on it. Metadata chunks and segments and bytes after a file's end
 * are dropped, while chunks that change the drawing are kept. A cut or overlong file comes back as
 * std::nullopt, and empty input comes back as an empty array. A JPEG with more scans than
 * VelMaxJpegScans is refused. A loaded picture must equal Qt's own decode of the raw bytes, carry
 * no text keys and hold only its own charge in the budget.
 */
#include "VelMemoryBudget.h"
#include "VelReport.h"
#include "VelReportPictureBytes.h"

#include "support/VelGuiTestSupport.h"
#include "support/VelPictureFixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Serves both as the memory scope's size and as the size of each compressed text chunk.
constexpr qint64 MiB = 1024 * 1024;

// A picture of colours, a gradient and a transparent corner, so that a
// decode that differs in any pixel shows.
QImage colourful(int AWidth, int AHeight) {
  // ARGB32 keeps the alpha channel, so the transparent 8 x 8 corner survives into the encoded
  // file.
  QImage image(AWidth, AHeight, QImage::Format_ARGB32);
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x)
      image.setPixel(x, y, qRgba(x * 255 / AWidth, y * 255 / AHeight, (x ^ y) & 0xFF, x < 8 && y < 8 ? 0 : 255));
  return image;
}

// AFile with AChunks (whole chunks or segments) right after its first
// ASkip bytes.
QByteArray inserted(const QByteArray& AFile, qsizetype ASkip, const QByteArray& AChunks) {
  // With ASkip 33 a PNG gets the chunks right after its 8-byte signature and 25-byte IHDR chunk.
  // With ASkip 2 a JPEG gets them right after its start marker.
  return AFile.left(ASkip) + AChunks + AFile.mid(ASkip);
}

// A JPEG segment of marker AMarker holding AData.
QByteArray jpegSegment(uchar AMarker, const QByteArray& AData) {
  // The length counts its own two bytes and is written big-endian: "comment" is 7 bytes, so 9 is
  // written as 0x00 0x09.
  const qsizetype length = AData.size() + 2;
  return QByteArray("\xFF") + char(AMarker) + char(length >> 8) + char(length & 0xFF) + AData;
}

// A QR-like palette picture whose background is the palette's transparent
// black: its PNG carries the transparency in a tRNS chunk, and a decoder
// that misses it paints the background opaque black.
QImage paletteWithTransparentBackground(int ASide) {
  QImage image(ASide, ASide, QImage::Format_Indexed8);
  // Both entries are black and differ only in alpha, so only a decoder that reads the transparency
  // tells them apart.
  image.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 0)});
  for (int y = 0; y < ASide; ++y)
    for (int x = 0; x < ASide; ++x)
      image.setPixel(x, y, ((x / 4) + (y / 4)) % 3 == 0 ? 1 : 0);
  return image;
}

int scansOf(const QByteArray& AJpeg) { return static_cast<int>(AJpeg.count("\xFF\xDA")); }

} // namespace

TEST(VelReportPictureBytes, KeepsOnlyWhatDrawsThePicture) {
  const QByteArray png = PictureFileBytes(colourful(40, 30), "PNG");
  const QByteArray jpeg = PictureFileBytes(colourful(40, 30), "JPEG");
  const QByteArray gif = QByteArray::fromHex(
      "47494638396103000200800000000000ffffff21fe03616263002c00000000010001000002024401003b");
  const QByteArray bmp = PictureFileBytes(colourful(5, 3), "BMP");
  const QByteArray adobe = jpegSegment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0\x01", 12));
  // A plain picture's file is as its writer made it.
  ASSERT_EQ(VelPictureBytesThatDraw(png), png);
  ASSERT_EQ(VelPictureBytesThatDraw(jpeg), jpeg);
  struct Case {
    const char* name;
    QByteArray bytes;
    // std::nullopt means the bytes were refused; an empty QByteArray is the distinct answer for
    // empty input.
    std::optional<QByteArray> expected;
  };
  const Case cases[] = {
      {"PNG text, profile, Exif, animation and private chunks",
       inserted(png, 33,
                PngChunk("tEXt", "Title\0loja") + PngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress("x").mid(4)) +
                    PngChunk("iTXt", QByteArray("T\0\0\0\0\0x", 7)) + PngChunk("iCCP", QByteArray("p\0\0", 3)) +
                    PngChunk("eXIf", "MM") + PngChunk("acTL", QByteArray(8, '\0')) + PngChunk("prVt", "?")),
       png},
      {"PNG chunks that change how it draws",
       inserted(png, 33, PngChunk("gAMA", QByteArray::fromHex("0000b18f")) + PngChunk("sRGB", QByteArray(1, '\0'))),
       inserted(png, 33, PngChunk("gAMA", QByteArray::fromHex("0000b18f")) + PngChunk("sRGB", QByteArray(1, '\0')))},
      {"PNG with bytes after its end", png + "trailing", png},
      {"PNG cut inside a chunk", png.left(png.size() - 20), std::nullopt},
      {"PNG without its end", png.left(png.size() - 12), std::nullopt},
      {"PNG chunk longer than the file", inserted(png, 33, QByteArray::fromHex("7fffffff") + "tEXt"), std::nullopt},
      {"JPEG comments and metadata segments",
       inserted(jpeg, 2,
                jpegSegment(0xFE, "comment") + jpegSegment(0xE1, QByteArray("Exif\0\0", 6)) +
                    jpegSegment(0xE2, "ICC_PROFILE") + jpegSegment(0xED, "Photoshop") + jpegSegment(0xEF, "x")),
       jpeg},
      {"JPEG Adobe segment", inserted(jpeg, 2, adobe), inserted(jpeg, 2, adobe)},
      {"JPEG with bytes after its end", jpeg + "trailing", jpeg},
      {"JPEG segment longer than the file", jpeg.left(2) + "\xFF\xE1\xFF\xFF" + "abc", std::nullopt},
      {"JPEG with a second start", inserted(jpeg, 2, "\xFF\xD8"), std::nullopt},
      {"GIF with a comment", gif, gif},
      {"BMP", bmp, bmp},
      {"nothing", {}, QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing optionals keeps a refusal apart from an empty result.
    EXPECT_EQ(VelPictureBytesThatDraw(c.bytes), c.expected);
  }
}

TEST(VelReportPictureBytes, AJpegOfMoreScansThanRealPicturesUseIsNoPicture) {
  // With no extra scans the fixture still has its own scans, at least six; the bound is counted
  // from that.
  const int own = scansOf(JpegWithRepeatedScans(64, 64, 0));
  ASSERT_GE(own, 6);
  // The fixture's own scans plus VelMaxJpegScans - own extra make exactly VelMaxJpegScans; one
  // more extra passes the bound.
  const QByteArray atTheBound = JpegWithRepeatedScans(64, 64, VelMaxJpegScans - own);
  const QByteArray pastIt = JpegWithRepeatedScans(64, 64, VelMaxJpegScans - own + 1);
  ASSERT_EQ(scansOf(pastIt), VelMaxJpegScans + 1);
  EXPECT_EQ(VelPictureBytesThatDraw(atTheBound), atTheBound);
  EXPECT_EQ(VelPictureBytesThatDraw(pastIt), std::nullopt);
  // Ten thousand empty scans: refused from their markers, never decoded.
  EXPECT_EQ(VelPictureBytesThatDraw(JpegWithRepeatedScans(2048, 2048, 10000)), std::nullopt);

  TVelReport report;
  auto* picture = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);
  EXPECT_TRUE(picture->LoadFromBytes(atTheBound));
  EXPECT_EQ(picture->Picture.size(), QSize(64, 64));
  // A refused load leaves the picture null rather than keeping the earlier one.
  EXPECT_FALSE(picture->LoadFromBytes(pastIt));
  EXPECT_TRUE(picture->Picture.isNull());
}

TEST(VelReportPictureBytes, ASendersPictureLoadsAsQtReadsItWithoutWhatDoesNotDrawIt) {
  const QImage image = colourful(40, 30);
  QImage withText = image;
  withText.setText(QStringLiteral("Comment"), QStringLiteral("a shop"));
  // 16 chunks of 1 MiB of text each, in 16 KB of file.
  const QByteArray ztxt = PngWithCompressedText(image, 16, MiB);
  // The file stays under 32 KB while its text expands to a MiB per chunk.
  ASSERT_LT(ztxt.size(), 32 * 1024);
  // Qt itself reads the whole text, so only the stripping keeps it out of the loaded picture.
  ASSERT_EQ(QImage::fromData(ztxt).text(QStringLiteral("Comment")).size(), MiB);
  const QByteArray palette = PictureFileBytes(paletteWithTransparentBackground(40), "PNG");
  ASSERT_TRUE(palette.contains("PLTE") && palette.contains("tRNS"));
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"PNG", PictureFileBytes(image, "PNG")},
      {"PNG with text", PictureFileBytes(withText, "PNG")},
      {"PNG of 16 MiB of compressed text", ztxt},
      {"grey PNG", PictureFileBytes(image.convertToFormat(QImage::Format_Grayscale8), "PNG")},
      {"palette PNG with a transparent background", palette},
      {"JPEG", PictureFileBytes(image.convertToFormat(QImage::Format_RGB32), "JPEG")},
      {"JPEG with a comment", PictureFileBytes(withText.convertToFormat(QImage::Format_RGB32), "JPEG")},
      {"progressive JPEG", JpegWithRepeatedScans(40, 30, 0)},
      {"GIF", QByteArray::fromHex("47494638396103000200800000000000ffffff21f90401000000002c00000000010001"
                                  "000002024401003b")},
      {"BMP", PictureFileBytes(image, "BMP")},
  };
  // The loads run inside a memory scope so each picture's charge can be checked against what the
  // budget holds.
  TVelMemoryBudget budget(0, 0);
  const TVelMemoryScope scope(budget, "cliente", MiB);
  TVelReport report;
  auto* picture = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference is Qt's decode of the unstripped bytes.
    const QImage plain = QImage::fromData(c.bytes);
    ASSERT_FALSE(plain.isNull());
    ASSERT_TRUE(picture->LoadFromBytes(c.bytes));
    EXPECT_EQ(picture->Picture, plain);
    EXPECT_TRUE(picture->Picture.textKeys().isEmpty());
    // Every format here is charged at 4 bytes a pixel: the 40 x 30 picture is 4800 bytes times
    // VelPictureChargeFactor, grey and palette alike.
    EXPECT_EQ(picture->Carga.Bytes(), VelPictureChargeFactor * 4 * plain.width() * plain.height());
    // The same picture is reused across cases, so the budget holding only the last charge shows
    // that each load replaces the one before.
    EXPECT_EQ(budget.Held(), picture->Carga.Bytes());
  }
  // The palette picture's background stays transparent, its modules black.
  ASSERT_TRUE(picture->LoadFromBytes(palette));
  EXPECT_EQ(qAlpha(picture->Picture.pixel(5, 1)), 0);
  EXPECT_EQ(picture->Picture.pixel(1, 1), qRgba(0, 0, 0, 255));
}
