// Label images: the PCX, BMP and PNG tests, the PNG header reader and the
// monochrome BMP raster, including files that announce more than they hold.
#include "VelImage.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Appends the Size lowest bytes of Value, least significant first, as BMP headers store them;
// putLE(b, 0x1234, 2) appends 34 12.
void putLE(QByteArray& Bytes, quint32 Value, int Size) {
  for (int i = 0; i < Size; ++i)
    Bytes += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// Appends all four bytes of Value, most significant first, as PNG lengths and IHDR fields are
// stored; 300 becomes 00 00 01 2C.
void putBE(QByteArray& Bytes, quint32 Value) {
  for (int i = 3; i >= 0; --i)
    Bytes += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// A BMP file: rows given top row first, written bottom-up, each padded to
// the stride with A5 bytes (so that reading a padding byte shows).
struct BmpSpec {
  qint32 width = 10;
  // Written as a signed field, so a negative height gives the top-down header the refusal test
  // needs.
  qint32 height = 3;
  quint16 planes = 1;
  quint16 bits = 1;
  QList<QByteArray> rows;
  // For width 10 at 1 bit: (10 + 31) / 32 * 4 = 4, so each 2-byte row gets two A5 bytes.
  int stride = -1;         // -1: 4 x ceil(width x bits / 32)
  // Only the image size field takes this value; the file size field still counts the real bytes,
  // so the two can be made to disagree.
  qint64 sizeField = -1;   // -1: stride x rows
  QByteArray trailing;     // bytes after the pixel data
};

QByteArray makeBmp(const BmpSpec& Spec) {
  const int stride = Spec.stride >= 0 ? Spec.stride : (Spec.width * Spec.bits + 31) / 32 * 4;
  QByteArray pixels;
  // Walks the rows last to first, so the bottom row comes first in the file, as a positive height
  // declares; each row must fit in the stride.
  for (qsizetype r = Spec.rows.size() - 1; r >= 0; --r)
    pixels += Spec.rows[r] + QByteArray(stride - Spec.rows[r].size(), '\xA5');
  // A 14-byte file header, a 40-byte info header and two 4-byte palette entries, so pixel data
  // starts at 62.
  const quint32 offset = 14 + 40 + 8;
  QByteArray file("BM");
  // File size: for tenByThree 62 + 3 rows x 4 = 74, plus any trailing bytes.
  putLE(file, offset + pixels.size() + Spec.trailing.size(), 4);
  putLE(file, 0, 4);
  putLE(file, offset, 4);
  // Info header: its own size 40, width, height, planes, bits per pixel, compression 0, image
  // size, two resolutions, 2 colours used, 0 important.
  putLE(file, 40, 4);
  putLE(file, static_cast<quint32>(Spec.width), 4);
  putLE(file, static_cast<quint32>(Spec.height), 4);
  putLE(file, Spec.planes, 2);
  putLE(file, Spec.bits, 2);
  putLE(file, 0, 4);
  putLE(file, static_cast<quint32>(Spec.sizeField >= 0 ? Spec.sizeField : pixels.size()), 4);
  putLE(file, 2835, 4);
  putLE(file, 2835, 4);
  putLE(file, 2, 4);
  putLE(file, 0, 4);
  putLE(file, 0x00000000, 4); // palette: index 0 black
  putLE(file, 0x00FFFFFF, 4); //          index 1 white
  // Trailing bytes follow the pixels and are not counted in the image size field.
  return file + pixels + Spec.trailing;
}

// 10 x 3 pixels: the low six bits of each row's second byte are padding, set
// to a pattern in the file that the raster must not keep.
BmpSpec tenByThree() {
  BmpSpec spec;
  // Row 0's second byte 0x55 is 01010101: its top two bits are pixels 8 and 9, the other six are
  // the padding pattern.
  spec.rows = {QByteArray("\xC0\x55", 2), QByteArray("\x81\x80", 2), QByteArray("\xFF\xC0", 2)};
  return spec;
}

QByteArray pngChunk(const QByteArray& Type, const QByteArray& Data) {
  QByteArray chunk;
  putBE(chunk, static_cast<quint32>(Data.size()));
  // A chunk is a big-endian length, the type, the data, then four bytes where the CRC goes.
  return chunk + Type + Data + QByteArray(4, '\0'); // the CRC is not checked
}

const QByteArray PngSignature("\x89PNG\r\n\x1A\n", 8);

QByteArray ihdr(quint32 Width, quint32 Height, quint8 BitDepth, quint8 ColorType) {
  QByteArray data;
  putBE(data, Width);
  putBE(data, Height);
  data += static_cast<char>(BitDepth);
  data += static_cast<char>(ColorType);
  // IHDR data is 13 bytes: width, height, depth, colour type, compression, filter, interlace.
  data += QByteArray("\x00\x00\x01", 3); // compression 0, filter 0, interlace 1
  return pngChunk("IHDR", data);
}

QByteArray makePng(quint8 BitDepth, quint8 ColorType = 0) {
  // A 300 x 20 header and an empty IEND with no image data, enough for readers that look only at
  // the header.
  return PngSignature + ihdr(300, 20, BitDepth, ColorType) + pngChunk("IEND", {});
}

QByteArray makePcx(quint8 BitsPerPixel, quint8 Planes) {
  // A 128-byte header with byte 0 0x0A, byte 1 version 5, byte 3 bits per pixel and byte 65
  // planes, followed by 16 FF bytes.
  QByteArray file(128, '\0');
  file[0] = '\x0A';
  file[1] = 5;
  file[3] = static_cast<char>(BitsPerPixel);
  file[65] = static_cast<char>(Planes);
  return file + QByteArray(16, '\xFF');
}

struct Raster {
  // The -1 defaults show whether MonoBitmapToRaster wrote each out parameter.
  int bits = -1;
  QByteArray bytes;
  int height = -1;
};

Raster toRaster(const QByteArray& File, bool Inverter) {
  QBuffer buffer;
  buffer.setData(File);
  buffer.open(QIODevice::ReadOnly);
  Raster r;
  // Any exception from the reader passes through to the caller, which the refusal tests rely on.
  MonoBitmapToRaster(buffer, Inverter, r.bits, r.bytes, r.height);
  return r;
}

} // namespace

// ---- BMP raster ----

TEST(MonoBitmapToRaster, GivesRowsTopFirstWithPaddingBitsSetAndPaddingBytesSkipped) {
  const Raster plain = toRaster(makeBmp(tenByThree()), false);
  EXPECT_EQ(plain.bits, 16);
  EXPECT_EQ(plain.height, 3);
  // Traced: row 0 keeps C0, and 0x55's pixel bits 01 with the padding set to 1 give 0x7F; 0x80
  // gives 0xBF and 0xC0 gives 0xFF; the two A5 bytes per row are dropped, and bits is 2 bytes x 8.
  EXPECT_EQ(plain.bytes, QByteArray("\xC0\x7F\x81\xBF\xFF\xFF", 6));

  const Raster inverted = toRaster(makeBmp(tenByThree()), true);
  EXPECT_EQ(inverted.bits, 16);
  // Inverted, padding ends up 0: ~C0 is 3F and pixel bits 01 become 10, giving 0x80; row 1 gives
  // 7E and 0x40.
  EXPECT_EQ(inverted.bytes, QByteArray("\x3F\x80\x7E\x40\x00\x00", 6));
}

TEST(MonoBitmapToRaster, TakesTheRowStrideFromTheWidth) {
  struct Case {
    const char* name;
    BmpSpec spec;
  };
  BmpSpec zeroSize = tenByThree();
  zeroSize.sizeField = 0;
  BmpSpec zeroSizeWithTail = tenByThree();
  zeroSizeWithTail.sizeField = 0;
  zeroSizeWithTail.trailing = QByteArray("\x01\x02\x03", 3);
  BmpSpec wrongSize = tenByThree();
  wrongSize.sizeField = 7; // a size field that disagrees with the rows
  const std::vector<Case> cases = {
      {"size field 0: the rest of the file", zeroSize},
      {"size field 0 and bytes after the rows", zeroSizeWithTail},
      {"size field too small", wrongSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same raster whatever the size field says, or whatever follows the rows, so the stride is
    // taken from the width alone.
    EXPECT_EQ(toRaster(makeBmp(c.spec), false).bytes, QByteArray("\xC0\x7F\x81\xBF\xFF\xFF", 6));
  }

  // 33 pixels: 5 bytes of picture in rows 8 bytes apart.
  BmpSpec wide;
  wide.width = 33;
  wide.height = 2;
  // Width 33 gives (33 + 31) / 32 * 4 = 8 bytes per row, of which 5 hold pixels.
  wide.rows = {QByteArray("\x01\x02\x03\x04\x80", 5), QByteArray("\x11\x12\x13\x14\x00", 5)};
  const Raster r = toRaster(makeBmp(wide), false);
  EXPECT_EQ(r.bits, 40);
  // Row 0's 0x80 keeps its one pixel bit and sets the seven padding bits, giving 0xFF; row 1's
  // 0x00 gives 0x7F; bits is 5 x 8 = 40, not 33.
  EXPECT_EQ(r.bytes, QByteArray("\x01\x02\x03\x04\xFF\x11\x12\x13\x14\x7F", 10));
}

TEST(MonoBitmapToRaster, RefusesWhatIsNotAMonochromeBottomUpBitmap) {
  BmpSpec topDown = tenByThree();
  topDown.height = -3;
  BmpSpec noHeight = tenByThree();
  noHeight.height = 0;
  noHeight.rows.clear();
  BmpSpec colour = tenByThree();
  colour.bits = 24;
  BmpSpec noWidth = tenByThree();
  noWidth.width = 0;
  struct Case {
    const char* name;
    QByteArray file;
    QString message;
  };
  // A top-down or zero height gives the height message carrying the value; a width of 0, a 24-bit,
  // PCX or empty file gives the general not-monochrome message.
  const std::vector<Case> cases = {
      {"top-down", makeBmp(topDown), QStringLiteral("Altura do Bitmap [-3] inválida")},
      {"height 0", makeBmp(noHeight), QStringLiteral("Altura do Bitmap [0] inválida")},
      {"24 bits", makeBmp(colour), QStringLiteral("Imagem não é BMP Monocromática")},
      {"width 0", makeBmp(noWidth), QStringLiteral("Imagem não é BMP Monocromática")},
      {"PCX", makePcx(1, 1), QStringLiteral("Imagem não é BMP Monocromática")},
      {"empty", QByteArray(), QStringLiteral("Imagem não é BMP Monocromática")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(toRaster(c.file, false), EVelImage);
    // Both the exception type and its message text are checked.
    EXPECT_EQ(MessageOf([&] { toRaster(c.file, false); }), c.message);
  }
}

TEST(MonoBitmapToRaster, RaisesTheReadErrorForATruncatedFile) {
  const QByteArray whole = makeBmp(tenByThree());
  // The pixel rows lack their last byte; the header is cut after the bits
  // per pixel; the offset points past the end.
  QByteArray farOffset = whole;
  // Bytes 10 and 11 are the low half of the pixel offset; little-endian 00 10 makes it 0x1000 =
  // 4096, past the end of a 74-byte file.
  farOffset[10] = '\x00';
  farOffset[11] = '\x10';
  // left(30) is the 14-byte file header plus 16 info bytes, ending just after the bits-per-pixel
  // field at offsets 28 and 29.
  for (const QByteArray& file : {whole.left(whole.size() - 1), whole.left(30), farOffset}) {
    SCOPED_TRACE(file.size());
    EXPECT_EQ(MessageOf([&] { toRaster(file, false); }), QStringLiteral("Stream read error"));
  }

  // A height of two billion rows in a file of a few bytes is refused before
  // any row is read.
  BmpSpec huge = tenByThree();
  // Three rows are present, yet a height of 0x7FFFFFFF must still end in the read error.
  huge.height = 0x7FFFFFFF;
  EXPECT_EQ(MessageOf([&] { toRaster(makeBmp(huge), false); }), QStringLiteral("Stream read error"));
}

TEST(MonoBitmapToRaster, AgreesWithTheBitmapsOfAnotherEncoder) {
  // Width 37 makes raster rows of 5 bytes, with 3 bits past the last pixel.
  QImage image(37, 5, QImage::Format_Mono);
  image.setColor(0, qRgb(0, 0, 0));
  image.setColor(1, qRgb(255, 255, 255));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, (x * 7 + y * 3) % 5 < 2 ? 1 : 0);
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  ASSERT_TRUE(image.save(&file, "BMP"));

  // The check must also accept a file written by QImage, not only makeBmp's layout.
  EXPECT_TRUE(IsMonochromeBMP(file));
  const Raster r = toRaster(file.data(), false);
  ASSERT_EQ(r.bits, 40);
  ASSERT_EQ(r.height, 5);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.bits; ++x) {
      // Bits are read most significant first; x 9 in row y is byte y*5 + 1, shifted right by 6.
      const int bit = (static_cast<quint8>(r.bytes[y * 5 + x / 8]) >> (7 - x % 8)) & 1;
      // Bits past the 37th pixel are padding and must read as 1, as in the plain raster of the
      // first test.
      const int expected = x < image.width() ? image.pixelIndex(x, y) : 1;
      ASSERT_EQ(bit, expected) << "x " << x << " y " << y;
    }
}

// ---- Tests of the kind of file ----

TEST(ImageKindTests, AnswerForEachKindOfFileAndNeverRaise) {
  QBuffer realPng;
  realPng.open(QIODevice::ReadWrite);
  QImage mono(9, 4, QImage::Format_Mono);
  mono.fill(0);
  ASSERT_TRUE(mono.save(&realPng, "PNG"));
  QBuffer realGreyPng;
  realGreyPng.open(QIODevice::ReadWrite);
  QImage grey(9, 4, QImage::Format_Grayscale8);
  grey.fill(0);
  // The table below expects the Format_Mono save to pass as 1-bit and the grey one as 8-bit.
  ASSERT_TRUE(grey.save(&realGreyPng, "PNG"));

  BmpSpec colour = tenByThree();
  colour.bits = 24;
  BmpSpec planes = tenByThree();
  planes.planes = 2;
  QByteArray truncatedPng = makePng(1);
  // 8 signature bytes, 8 bytes of length and type, then 5 of IHDR's 13 data bytes.
  truncatedPng.truncate(PngSignature.size() + 8 + 5); // IHDR announces 13 bytes, holds 5
  QByteArray hugeChunk = PngSignature;
  putBE(hugeChunk, 0x7FFFFFF0);
  hugeChunk += "IHDR";
  QByteArray negativeChunk = PngSignature;
  // 0xFFFFFFFF read as a signed 32-bit length is -1.
  putBE(negativeChunk, 0xFFFFFFFF);
  negativeChunk += "IHDR";
  const QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);

  struct Case {
    const char* name;
    QByteArray file;
    // PCX, BMP, PNG; each with and without the monochrome check.
    bool pcx, pcxAny, bmp, bmpAny, png, pngAny;
  };
  // A cut PCX still passes the any-PCX check and a cut BMP the any-BMP check, while a truncated or
  // oversized PNG fails both PNG checks.
  const std::vector<Case> cases = {
      {"mono PCX", makePcx(1, 1), true, true, false, false, false, false},
      {"8-bit PCX", makePcx(8, 1), false, true, false, false, false, false},
      {"PCX of 3 planes", makePcx(1, 3), false, true, false, false, false, false},
      {"PCX cut after byte 10", makePcx(1, 1).left(10), false, true, false, false, false, false},
      {"mono BMP", makeBmp(tenByThree()), false, false, true, true, false, false},
      {"24-bit BMP", makeBmp(colour), false, false, false, true, false, false},
      {"BMP of 2 planes", makeBmp(planes), false, false, false, true, false, false},
      {"BMP cut after 20 bytes", makeBmp(tenByThree()).left(20), false, false, false, true, false, false},
      {"1-bit PNG", makePng(1), false, false, false, false, true, true},
      {"8-bit PNG", makePng(8), false, false, false, false, false, true},
      {"1-bit PNG of another encoder", realPng.data(), false, false, false, false, true, true},
      {"8-bit PNG of another encoder", realGreyPng.data(), false, false, false, false, false, true},
      {"truncated PNG", truncatedPng, false, false, false, false, false, false},
      {"PNG chunk longer than the file", hugeChunk, false, false, false, false, false, false},
      {"PNG chunk of negative length", negativeChunk, false, false, false, false, false, false},
      {"JPEG", jpeg, false, false, false, false, false, false},
      {"empty", QByteArray(), false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer buffer;
    buffer.setData(c.file);
    buffer.open(QIODevice::ReadOnly);
    const qint64 start = c.file.size() / 2;
    // Starting mid-file and checking the position afterwards shows each check judges the file from
    // its start and puts the position back.
    buffer.seek(start);
    EXPECT_EQ(IsMonochromePCX(buffer, true), c.pcx);
    EXPECT_EQ(IsMonochromePCX(buffer, false), c.pcxAny);
    EXPECT_EQ(IsMonochromeBMP(buffer, true), c.bmp);
    EXPECT_EQ(IsMonochromeBMP(buffer, false), c.bmpAny);
    EXPECT_EQ(IsMonochromePNG(buffer, true), c.png);
    EXPECT_EQ(IsMonochromePNG(buffer, false), c.pngAny);
    EXPECT_EQ(buffer.pos(), start);
  }
}

// ---- PNG header ----

namespace {

struct PngHeader {
  qint32 width = -1, height = -1;
  // The -1 and 99 defaults show which fields ReadPNGHeader wrote.
  quint8 depth = 99, colour = 99, compression = 99, filter = 99, interlace = 99;
};

PngHeader readHeader(const QByteArray& File) {
  QBuffer buffer;
  buffer.setData(File);
  buffer.open(QIODevice::ReadOnly);
  PngHeader h;
  ReadPNGHeader(buffer, h.width, h.height, h.depth, h.colour, h.compression, h.filter, h.interlace);
  return h;
}

} // namespace

TEST(ReadPNGHeader, ReadsTheHeaderChunk) {
  const PngHeader h = readHeader(makePng(1, 3));
  EXPECT_EQ(h.width, 300);
  EXPECT_EQ(h.height, 20);
  EXPECT_EQ(h.depth, 1);
  EXPECT_EQ(h.colour, 3);
  EXPECT_EQ(h.compression, 0);
  EXPECT_EQ(h.filter, 0);
  EXPECT_EQ(h.interlace, 1);

  // Chunks before the header are stepped over with their CRC.
  const PngHeader late =
      readHeader(PngSignature + pngChunk("tEXt", QByteArray("Title\0x", 7)) + ihdr(7, 9, 2, 0) + pngChunk("IEND", {}));
  EXPECT_EQ(late.width, 7);
  EXPECT_EQ(late.height, 9);
  EXPECT_EQ(late.depth, 2);
}

TEST(ReadPNGHeader, LeavesZeroWithoutAHeaderOfThirteenBytes) {
  // No IHDR; an IHDR of 12 bytes; an IHDR of length 0 with nothing after it. None raises, and all
  // leave zeros.
  const std::vector<QByteArray> files = {
      PngSignature + pngChunk("IEND", {}),
      PngSignature + pngChunk("IHDR", QByteArray(12, '\x01')),
      PngSignature + QByteArray(4, '\0') + "IHDR",
  };
  for (const QByteArray& file : files) {
    SCOPED_TRACE(file.toHex().toStdString());
    const PngHeader h = readHeader(file);
    EXPECT_EQ(h.width, 0);
    EXPECT_EQ(h.height, 0);
    EXPECT_EQ(h.depth, 0);
    EXPECT_EQ(h.colour, 0);
    EXPECT_EQ(h.interlace, 0);
  }
  QBuffer buffer;
  buffer.setData(PngSignature + pngChunk("IEND", {}));
  buffer.open(QIODevice::ReadOnly);
  // A PNG without a header passes the any-PNG check, but depth 0 fails the 1-bit check.
  EXPECT_TRUE(IsMonochromePNG(buffer, false));
  EXPECT_FALSE(IsMonochromePNG(buffer, true));
}

TEST(ReadPNGHeader, RaisesForAnotherKindOfFileAndForLengthsTheFileDoesNotHold) {
  EXPECT_THROW(readHeader("GIF89a\x01\x00\x01\x00"), EVelImage);
  // Seven of the eight signature bytes give the not-PNG message rather than the read error.
  EXPECT_EQ(MessageOf([] { readHeader(PngSignature.left(7)); }), QStringLiteral("Imagem não é PNG"));

  QByteArray truncated = makePng(1);
  // 8 + 8 + 12 bytes cuts IHDR one byte short of its 13.
  truncated.truncate(PngSignature.size() + 8 + 12);
  QByteArray huge = PngSignature;
  putBE(huge, 0x7FFFFFF0);
  huge += "IHDR" + QByteArray(20, '\0');
  // The last file ends 3 bytes into the first length field.
  for (const QByteArray& file : {truncated, huge, PngSignature + QByteArray(3, '\0')}) {
    SCOPED_TRACE(file.size());
    EXPECT_EQ(MessageOf([&] { readHeader(file); }), QStringLiteral("Stream read error"));
  }
}

TEST(ReadPNGChunk, ReadsLengthTypeAndDataButNotTheCrc) {
  QBuffer buffer;
  // The four leading zero bytes read as a chunk of length 0.
  buffer.setData(QByteArray(4, '\0') + pngChunk("tIME", "1234567"));
  buffer.open(QIODevice::ReadOnly);
  qint32 length = -1;
  QByteArray type("x");
  QByteArray data("x");
  ReadPNGChunk(buffer, length, type, data);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(type.isEmpty());
  // A zero length leaves type and data empty and consumes only the length field, or the second
  // call would not find length 7.
  EXPECT_TRUE(data.isEmpty());
  ReadPNGChunk(buffer, length, type, data);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(type, "tIME");
  EXPECT_EQ(data, "1234567");
  // 19 bytes: length, type and data; the four CRC bytes stay unread.
  EXPECT_EQ(buffer.pos(), 4 + 4 + 4 + 7);
}

TEST(ImageTypeOfLastThree, TakesTheLastThreeCharactersInUpperCase) {
  // Strings under three characters come back whole and upper-cased, an empty one gives the
  // default, and ß passes unchanged.
  const std::vector<std::pair<QString, QString>> cases = {
      {".bmp", "BMP"}, {"bmp", "BMP"},  {"xbmp", "BMP"}, {"logo.Pcx", "PCX"},
      {"mp", "MP"},    {".", "."},      {"", "DEF"},     {"a.\u00dfmg", "\u00dfMG"},
  };
  for (const auto& [tipo, word] : cases) {
    SCOPED_TRACE(tipo.toStdString());
    EXPECT_EQ(imageTypeOfLastThree(tipo, QStringLiteral("DEF")), word);
  }
}

TEST(ImageTypeWord, DropsTheLeadingDotAndUpperCasesTheWord) {
  // Only one leading dot is dropped, so "..png" gives ".PNG"; unlike imageTypeOfLastThree, "xbmp"
  // is kept whole.
  const std::vector<std::pair<QString, QString>> cases = {
      {".bmp", "BMP"}, {"bmp", "BMP"}, {".Pcx", "PCX"}, {"xbmp", "XBMP"},
      {"", ""},        {".", ""},      {"..png", ".PNG"}, {"ß.img", "ß.IMG"},
  };
  for (const auto& [tipo, word] : cases) {
    SCOPED_TRACE(tipo.toStdString());
    EXPECT_EQ(imageTypeWord(tipo), word);
  }
}
