// Helpers shared by the tests of the label command writers: start-block case
// tables, and small image files of the kinds the writers store in a printer
// (PCX headers, 1-bit BMP files, PNG headers).
#pragma once

#include "VelBase.h"
#include "VelETQ.h"
#include "support/VelTestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// A writer's start block after a change of its settings.
template <typename TWriter>
struct StartBlockCase {
  const char* name;
  std::function<void(TWriter&)> set;
  const char* expected;
};

// Checks each case on a new writer of the component.
template <typename TWriter>
void expectStartBlocks(TVelETQ& Owner, const std::vector<StartBlockCase<TWriter>>& Cases) {
  for (const StartBlockCase<TWriter>& c : Cases) {
    SCOPED_TRACE(c.name);
    TWriter writer(&Owner);
    c.set(writer);
    EXPECT_EQ(writer.ComandosIniciarEtiqueta(), QByteArray(c.expected));
  }
}

inline void putLE(QByteArray& Bytes, quint32 Value, int Size) {
  for (int i = 0; i < Size; ++i)
    Bytes += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

inline void putBE(QByteArray& Bytes, quint32 Value) {
  for (int i = 3; i >= 0; --i)
    Bytes += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// A PCX file: the 128-byte header (maker mark 0A, version 5, run-length
// coding, the bits per pixel and colour planes given) and a few data bytes.
inline QByteArray makePcx(quint8 BitsPerPixel = 1, quint8 Planes = 1) {
  QByteArray file(128, '\0');
  file[0] = '\x0A';
  file[1] = '\x05';
  file[2] = '\x01';
  file[3] = static_cast<char>(BitsPerPixel);
  file[65] = static_cast<char>(Planes);
  return file + QByteArray("\xC2\xFF\x0D\x0A\x1A\x00", 6);
}

// A bottom-up BMP file whose rows are given top row first, each padded to a
// multiple of 4 bytes; palette index 0 black, index 1 white.
inline QByteArray makeBmp(qint32 Width, const QList<QByteArray>& Rows, quint16 Bits = 1) {
  const int stride = (Width * Bits + 31) / 32 * 4;
  QByteArray pixels;
  for (qsizetype r = Rows.size() - 1; r >= 0; --r)
    pixels += Rows[r] + QByteArray(stride - Rows[r].size(), '\0');
  const quint32 offset = 14 + 40 + 8;
  QByteArray file("BM");
  putLE(file, offset + static_cast<quint32>(pixels.size()), 4);
  putLE(file, 0, 4);
  putLE(file, offset, 4);
  putLE(file, 40, 4);
  putLE(file, static_cast<quint32>(Width), 4);
  putLE(file, static_cast<quint32>(Rows.size()), 4);
  putLE(file, 1, 2);
  putLE(file, Bits, 2);
  putLE(file, 0, 4);
  putLE(file, static_cast<quint32>(pixels.size()), 4);
  putLE(file, 2835, 4);
  putLE(file, 2835, 4);
  putLE(file, 2, 4);
  putLE(file, 0, 4);
  putLE(file, 0x00000000, 4);
  putLE(file, 0x00FFFFFF, 4);
  return file + pixels;
}

// A PNG file of the given bit depth: signature, IHDR and IEND, then filler
// bytes up to TotalSize (when it asks for more). The CRCs are zero: the
// writers never check them.
inline QByteArray makePng(quint8 BitDepth, int TotalSize = 0) {
  auto chunk = [](const QByteArray& Type, const QByteArray& Data) {
    QByteArray result;
    putBE(result, static_cast<quint32>(Data.size()));
    return result + Type + Data + QByteArray(4, '\0');
  };
  QByteArray ihdr;
  putBE(ihdr, 16);
  putBE(ihdr, 8);
  ihdr += static_cast<char>(BitDepth);
  ihdr += QByteArray("\x00\x00\x00\x00", 4);
  QByteArray file = QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", {});
  if (file.size() < TotalSize)
    file += QByteArray(TotalSize - file.size(), '\x5A');
  return file;
}
