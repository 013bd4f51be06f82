// Picture files of the shapes that make a decoder work far past their
// bytes, for the tests, the benchmarks and the fuzz seeds: a PNG whose
// compressed text chunks inflate to megabytes each, and a progressive JPEG
// whose last scan is repeated thousands of times (each repeat an empty
// refinement that walks every block of the picture).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

// APicture saved as a file of AFormat (a writer's format name: "PNG",
// "JPEG", "BMP"...); empty when the writer fails.
inline QByteArray PictureFileBytes(const QImage& APicture, const char* AFormat) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!APicture.save(&buffer, AFormat))
    return QByteArray();
  return bytes;
}

// The CRC of a PNG chunk (ISO 3309, over its type and data).
inline quint32 PngCrc(const QByteArray& ABytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : ABytes) {
    crc ^= static_cast<uchar>(byte);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// A PNG chunk of AType and AData, its length and CRC right.
inline QByteArray PngChunk(const QByteArray& AType, const QByteArray& AData) {
  const auto be32 = [](quint32 AValue) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
      bytes[i] = char(AValue >> (24 - 8 * i));
    return bytes;
  };
  return be32(quint32(AData.size())) + AType + AData + be32(PngCrc(AType + AData));
}

// APicture as PNG bytes with AChunks zTXt chunks after its header, each of
// which inflates to AInflated bytes of text (about a thousandth of that in
// the file).
inline QByteArray PngWithCompressedText(const QImage& APicture, int AChunks, qsizetype AInflated) {
  const QByteArray png = PictureFileBytes(APicture, "PNG");
  // qCompress's zlib stream follows 4 bytes of length.
  const QByteArray text = "Comment" + QByteArray(2, '\0') + qCompress(QByteArray(AInflated, 'x'), 9).mid(4);
  const QByteArray chunk = PngChunk("zTXt", text);
  // The signature (8 bytes) and IHDR (25) come first.
  QByteArray chunks;
  for (int i = 0; i < AChunks; ++i)
    chunks += chunk;
  return png.left(33) + chunks + png.mid(33);
}

// A white grey progressive JPEG of AWidth x AHeight whose last scan (a
// refinement of every AC coefficient, all of them zero) is repeated
// AExtraScans times more before its end.
inline QByteArray JpegWithRepeatedScans(int AWidth, int AHeight, int AExtraScans) {
  QImage picture(AWidth, AHeight, QImage::Format_Grayscale8);
  picture.fill(255);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.write(picture);
  // No marker can appear in a scan's data, and every table comes before
  // the last scan: its SOS is the last 0xFF 0xDA; EOI ends the file.
  const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
  const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
  QByteArray repeated;
  repeated.reserve(scan.size() * AExtraScans);
  for (int i = 0; i < AExtraScans; ++i)
    repeated += scan;
  return jpeg.left(jpeg.size() - 2) + repeated + jpeg.right(2);
}
