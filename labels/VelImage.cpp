#include "VelImage.h"

#include "VelUtilBase.h"
#include "VelUtilStrings.h"

#include <QIODevice>

#include <limits>

namespace {

const QByteArray PngSignature("\x89PNG\r\n\x1A\n", 8);

[[noreturn]] void raiseReadError() { throw Exception(QStringLiteral("Stream read error")); }

[[noreturn]] void raiseNotMonochromeBMP() {
  throw EVelImage(QStringLiteral("Imagem não é BMP Monocromática"));
}

// Up to Count bytes from Position; fewer (possibly none) where the stream
// ends first. Never seeks past the end.
QByteArray peekAt(QIODevice& aStream, qint64 Position, qint64 Count) {
  const qint64 size = aStream.size();
  if (Position < 0 || Position >= size || Count <= 0 || !aStream.seek(Position))
    return {};
  return aStream.read(std::min(Count, size - Position));
}

// Exactly Count bytes from Position; raises the stream read error when the
// stream does not hold them all.
QByteArray readAt(QIODevice& aStream, qint64 Position, qint64 Count) {
  const qint64 size = aStream.size();
  if (Position < 0 || Count < 0 || Position > size || Count > size - Position)
    raiseReadError();
  if (Count == 0)
    return {};
  if (!aStream.seek(Position))
    raiseReadError();
  QByteArray bytes = aStream.read(Count);
  if (bytes.size() != Count)
    raiseReadError();
  return bytes;
}

// Puts the stream's position back when it goes.
class PositionGuard {
public:
  explicit PositionGuard(QIODevice& aStream) : FStream(aStream), FPosition(aStream.pos()) {}
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;
  ~PositionGuard() { FStream.seek(FPosition); }

private:
  QIODevice& FStream;
  qint64 FPosition;
};

quint32 littleEndian32(const QByteArray& Bytes, int Index) {
  quint32 value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<quint8>(Bytes[Index + i]);
  return value;
}

quint16 littleEndian16(const QByteArray& Bytes, int Index) {
  return static_cast<quint16>(static_cast<quint8>(Bytes[Index]) |
                              (static_cast<quint8>(Bytes[Index + 1]) << 8));
}

// BMP header fields (little-endian).
constexpr int BmpOffsetField = 10;
constexpr int BmpWidthField = 18;
constexpr int BmpHeightField = 22;
constexpr int BmpPlanesField = 26;
constexpr int BmpBitsField = 28;
constexpr int BmpHeaderSize = 38; // through the pixel-data size field (34-37)

} // namespace

bool IsMonochromePCX(QIODevice& aStream, bool CheckIsMono) {
  const PositionGuard guard(aStream);
  const QByteArray header = peekAt(aStream, 0, 66);
  if (header.isEmpty() || static_cast<quint8>(header[0]) != 0x0A)
    return false;
  if (!CheckIsMono)
    return true;
  return header.size() == 66 && header[3] == 1 && header[65] == 1;
}

bool IsMonochromeBMP(QIODevice& aStream, bool CheckIsMono) {
  const PositionGuard guard(aStream);
  const QByteArray header = peekAt(aStream, 0, BmpBitsField + 2);
  if (!header.startsWith("BM"))
    return false;
  if (!CheckIsMono)
    return true;
  return header.size() == BmpBitsField + 2 && littleEndian16(header, BmpPlanesField) == 1 &&
         littleEndian16(header, BmpBitsField) == 1;
}

bool IsMonochromePNG(QIODevice& aStream, bool CheckIsMono) {
  const PositionGuard guard(aStream);
  qint32 width = 0;
  qint32 height = 0;
  quint8 bitDepth = 0;
  quint8 colorType = 0;
  quint8 compression = 0;
  quint8 filter = 0;
  quint8 interlace = 0;
  try {
    ReadPNGHeader(aStream, width, height, bitDepth, colorType, compression, filter, interlace);
  } catch (const Exception&) {
    return false;
  }
  return !CheckIsMono || bitDepth == 1;
}

void ReadPNGChunk(QIODevice& aStream, qint32& Tamanho, QByteArray& Tipo, QByteArray& Dados) {
  Tipo.clear();
  Dados.clear();
  const qint64 start = aStream.pos();
  Tamanho = BytesToInteger(readAt(aStream, start, 4));
  if (Tamanho == 0)
    return;
  // A negative length (4 bytes from 80000000 hex up) cannot be held either.
  if (Tamanho < 0)
    raiseReadError();
  Tipo = readAt(aStream, start + 4, 4);
  Dados = readAt(aStream, start + 8, Tamanho);
}

void ReadPNGHeader(QIODevice& aStream, qint32& Largura, qint32& Altura, quint8& BitDepth,
                   quint8& ColorType, quint8& CompressionMethod, quint8& FilterMethod,
                   quint8& InterlaceMethod) {
  Largura = 0;
  Altura = 0;
  BitDepth = 0;
  ColorType = 0;
  CompressionMethod = 0;
  FilterMethod = 0;
  InterlaceMethod = 0;

  if (peekAt(aStream, 0, PngSignature.size()) != PngSignature)
    throw EVelImage(QStringLiteral("Imagem não é PNG"));

  // A conforming file has IHDR first, so one chunk is read. Other chunks are
  // stepped over with their CRC, so that the next length is read in its
  // place; each step takes at least 12 bytes, so the walk ends with the
  // stream.
  qint32 length = 0;
  QByteArray type;
  QByteArray data;
  aStream.seek(PngSignature.size());
  for (;;) {
    ReadPNGChunk(aStream, length, type, data);
    if (length == 0 || type == "IHDR" || type == "IEND")
      break;
    readAt(aStream, aStream.pos(), 4);
  }

  if (type != "IHDR" || length != 13)
    return;
  Largura = BytesToInteger(data.mid(0, 4));
  Altura = BytesToInteger(data.mid(4, 4));
  BitDepth = static_cast<quint8>(data[8]);
  ColorType = static_cast<quint8>(data[9]);
  CompressionMethod = static_cast<quint8>(data[10]);
  FilterMethod = static_cast<quint8>(data[11]);
  InterlaceMethod = static_cast<quint8>(data[12]);
}

void MonoBitmapToRaster(QIODevice& aStream, bool Inverter, int& LarguraBits, QByteArray& Raster,
                        int& Altura) {
  if (!IsMonochromeBMP(aStream, true))
    raiseNotMonochromeBMP();

  const QByteArray header = readAt(aStream, 0, BmpHeaderSize);
  const qint64 offset = littleEndian32(header, BmpOffsetField);
  const qint32 width = static_cast<qint32>(littleEndian32(header, BmpWidthField));
  const qint32 height = static_cast<qint32>(littleEndian32(header, BmpHeightField));
  if (height <= 0)
    throw EVelImage(QStringLiteral("Altura do Bitmap [%1] inválida").arg(height));
  if (width < 1 || width > std::numeric_limits<qint32>::max() - 7)
    raiseNotMonochromeBMP();

  // Bytes per row of the picture, and the row stride of the file: rows are
  // padded to whole 32-bit words. The stride comes from the width, never
  // from the pixel-data size field, so every row starts where it should.
  const qint64 bytesPerRow = (qint64(width) + 7) / 8;
  const qint64 stride = (qint64(width) + 31) / 32 * 4;
  const int paddingBits = static_cast<int>(8 * bytesPerRow - width);
  const char mask = static_cast<char>((1 << paddingBits) - 1);

  // Every row must lie inside the stream (a truncated file raises).
  if (offset + stride * height > aStream.size())
    raiseReadError();

  // The file holds the bottom row first: read from its last row back.
  QByteArray raster;
  raster.reserve(bytesPerRow * height);
  for (qint64 row = height - 1; row >= 0; --row) {
    QByteArray bytes = readAt(aStream, offset + row * stride, bytesPerRow);
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] | mask);
    if (Inverter)
      for (char& b : bytes)
        b = static_cast<char>(~b);
    raster += bytes;
  }

  LarguraBits = static_cast<int>(8 * bytesPerRow);
  Raster = raster;
  Altura = height;
}

QString imageTypeWord(const QString& aTipo) {
  return AsciiUpperCase(aTipo.startsWith(u'.') ? aTipo.mid(1) : aTipo);
}

QString imageTypeOfLastThree(const QString& aTipo, const QString& APadrao) {
  return aTipo.isEmpty() ? APadrao : AsciiUpperCase(aTipo.right(3));
}
