// The bytes of a sender's picture file reduced to those that draw it, read
// before any decoder sees them: a decoder inflates and keeps what a file
// carries besides its pixels (a PNG's compressed text, a JPEG's comments
// and metadata segments) while it only reads the picture's size, so that
// a few bytes of a sender could make it hold far more than the picture.
#pragma once

#include <QByteArray>

#include <optional>

// The most scans a JPEG file may hold. A baseline picture has one scan, or
// one a component; a progressive one about ten (libjpeg's usual script
// writes 10 for a colour picture, 6 for a grey one), and encoders that
// search for smaller files stay within a score or so. 64 leaves room well
// above any of them, while each scan walks every block of its components:
// thousands of empty scans cost seconds of CPU for a few bytes each.
inline constexpr int VelMaxJpegScans = 64;

// ABytes as the decoder should see them:
// - a PNG file keeps its signature and, in their order, its critical chunks
//   (IHDR, PLTE, IDAT, IEND) and the fixed-size ancillary ones that change
//   how it draws (tRNS, gAMA, cHRM, sRGB, pHYs, sBIT); every other chunk
//   (text, colour profile, Exif, animation, private ones) is dropped
//   without being read, and whatever follows IEND too;
// - a JPEG file keeps its markers and scans up to EOI, less its comments
//   and application segments other than APP0 (JFIF) and APP14 (Adobe,
//   which tells the colour conversion);
// - a file of any other format is kept as it is.
// Empty (std::nullopt) when a PNG's chunks or a JPEG's segments do not
// follow each other as their format says, or a JPEG holds more than
// VelMaxJpegScans scans: such a file is no picture. Linear in ABytes.
std::optional<QByteArray> VelPictureBytesThatDraw(const QByteArray& ABytes);
