// Monochrome images for label printers: tests that a stream holds a
// monochrome PCX, BMP or PNG file, a reader of a PNG file's header, and the
// conversion of a monochrome BMP into a raster of bytes (one bit per dot,
// most significant bit first, rows of ceil(width / 8) bytes from the top row
// down). Works on random-access streams (QBuffer, QFile) and byte strings;
// uses no drawing platform.
//
// Every length read from a file is bounded by what the stream holds: a file
// shorter than the fields or pixel rows it announces raises the stream read
// error (Exception "Stream read error") instead of being read past its end.
#pragma once

#include "VelBase.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

// The error of the image routines: one message text.
class EVelImage : public Exception {
public:
  using Exception::Exception;
};

// The tests below keep the stream's position: they read from the start and
// put the position back before they return. They never raise for a file of
// the wrong kind (a file too short for the fields read included): they
// return false.

// True when byte 0 is 0A hex and, with CheckIsMono, byte 3 (bits per pixel)
// and byte 65 (colour planes) are 1.
bool IsMonochromePCX(QIODevice& aStream, bool CheckIsMono = true);

// True when the file starts with "BM" and, with CheckIsMono, its colour
// planes and bits per pixel are 1.
bool IsMonochromeBMP(QIODevice& aStream, bool CheckIsMono = true);

// True when ReadPNGHeader succeeds and, with CheckIsMono, the bit depth is
// 1; false when ReadPNGHeader raises.
bool IsMonochromePNG(QIODevice& aStream, bool CheckIsMono = true);

// Reads one PNG chunk at the stream's position: a 4-byte big-endian length,
// then (unless the length is 0, which leaves Tipo and Dados empty) the 4-byte
// type and the chunk's data, not its CRC. A length that is negative or
// larger than the rest of the stream raises the stream read error.
void ReadPNGChunk(QIODevice& aStream, qint32& Tamanho, QByteArray& Tipo, QByteArray& Dados);

// Reads the IHDR fields of a PNG file from the start of the stream. All
// outputs start at 0 and stay 0 when no 13-byte IHDR chunk comes before an
// IEND chunk or a chunk of length 0. Raises EVelImage "Imagem não é PNG"
// when the stream does not start with the PNG signature.
void ReadPNGHeader(QIODevice& aStream, qint32& Largura, qint32& Altura, quint8& BitDepth,
                   quint8& ColorType, quint8& CompressionMethod, quint8& FilterMethod,
                   quint8& InterlaceMethod);

// Converts a 1-bit, bottom-up BMP into a raster, top row first. LarguraBits
// returns the padded width in bits (8 x ceil(width / 8)) and Altura the
// height. The padding bits on the right of each row are 1 before inversion;
// with Inverter every byte is inverted, so colour index 0 gives 1 bits and
// the padding bits 0. Rows are read height times, 4 x ceil(width / 32) bytes
// apart from the pixel-data offset; the pixel-data size field is not needed. Raises EVelImage "Imagem não é BMP Monocromática" for
// a stream that is not a monochrome BMP (or whose width is below 1), and
// "Altura do Bitmap [N] inválida" for a height of 0 or less (top-down files).
void MonoBitmapToRaster(QIODevice& aStream, bool Inverter, int& LarguraBits, QByteArray& Raster,
                        int& Altura);

// The type of an image as a word: without a leading ".", upper case (a to z
// only), so that ".bmp" and "bmp" both give "BMP".
QString imageTypeWord(const QString& aTipo);

// The type of an image as its last three characters, upper case (a to z
// only): ".bmp", "bmp", "xbmp" and "logo.bmp" all give "BMP"; APadrao when
// aTipo is empty.
QString imageTypeOfLastThree(const QString& aTipo, const QString& APadrao);
