// QR code symbols (ISO/IEC 18004, Model 2) of a text: the module matrix
// behind the facade TQRCodeModules, and its painting into a bitmap.
//
// Every symbol holds one segment (numeric, alphanumeric or byte mode, no ECI
// header). Each call builds its symbol from scratch: nothing is shared or
// cached between calls, so separate objects may be used on separate threads.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QImage;

// How a text becomes bits, by value.
enum TQRCodeEncoding {
  qrAuto = 0,          // numeric, alphanumeric or byte (as 3, else as 4), chosen from the text
  qrNumeric = 1,       // digits only; other characters are dropped
  qrAlphanumeric = 2,  // the 45 characters 0-9, A-Z, space and $%*+-./: only
  qrISO88591 = 3,      // byte mode, the low byte of each character below U+0100
  qrUTF8NoBOM = 4,     // byte mode: EF BB BF, then the UTF-8 bytes (this value does write the mark)
  qrUTF8BOM = 5        // byte mode: the UTF-8 bytes alone (this value writes no mark)
};

enum TQRCorrectionLevel { qrclL, qrclM, qrclQ, qrclH };

// The modules of a symbol, indexed by column and then by row, true for a dark
// module. A value class that copies its modules.
class T2DBooleanArray {
public:
  T2DBooleanArray() = default;
  // Columns x Rows light modules.
  T2DBooleanArray(int Columns, int Rows);

  int Columns() const { return FColumns; }
  int Rows() const { return FRows; }
  bool IsEmpty() const { return FColumns == 0 || FRows == 0; }

  // The module at (Column, Row), both counted from 0 at the top-left corner;
  // the coordinates must lie inside the array.
  bool operator()(int Column, int Row) const {
    return FModules[static_cast<size_t>(Column) * static_cast<size_t>(FRows) +
                    static_cast<size_t>(Row)] != 0;
  }
  void Set(int Column, int Row, bool Dark) {
    FModules[static_cast<size_t>(Column) * static_cast<size_t>(FRows) + static_cast<size_t>(Row)] =
        Dark ? 1 : 0;
  }

  friend bool operator==(const T2DBooleanArray&, const T2DBooleanArray&) = default;

private:
  int FColumns = 0;
  int FRows = 0;
  std::vector<uint8_t> FModules;  // column after column
};

// Encodes Text into the modules of a symbol (without quiet zone).
// LevelBits is the format indicator of the error-correction level: 1 for L,
// 0 for M, 3 for Q, 2 for H. ForcedMask -1 chooses the mask pattern by the
// penalty score (the first of the lowest scores wins); 0 to 7 uses that mask.
// Raises Exception when LevelBits or ForcedMask is out of range, or when the
// text fits no version from 1 to 40 at that level.
T2DBooleanArray GenerateQRCode(const QString& Text, TQRCodeEncoding Encoding, int LevelBits,
                               int ForcedMask = -1);

// The penalty score of a finished square symbol (runs, 2 x 2 blocks,
// finder-like patterns, dark balance), computed on packed lines as the mask
// choice computes it. Public so that tests compare it with a plain count.
int QRCodeMaskPenalty(const T2DBooleanArray& Modules);

// A text and its QR code symbol with a quiet zone. Every property write that
// changes a value drops the symbol (Clear) except Data, which encodes the new
// text (Update); so set Encoding, QuietZone and CorrectionLevel first and
// Data last. A fresh object holds no symbol, and neither does one given the
// empty text it already held.
class TQRCodeModules {
public:
  TQRCodeModules() = default;

  const QString& Data() const { return FData; }
  // Stores and encodes a text different from the current one (raising as
  // GenerateQRCode does); the same text changes nothing.
  void SetData(const QString& Value);

  TQRCodeEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TQRCodeEncoding Value);

  // Light modules on every side, 0 to 100 (default 4); other values are ignored.
  int QuietZone() const { return FQuietZone; }
  void SetQuietZone(int Value);

  TQRCorrectionLevel CorrectionLevel() const { return FCorrectionLevel; }
  void SetCorrectionLevel(TQRCorrectionLevel Value);

  // -1 (default) chooses the mask by penalty; 0 to 7 forces that mask. Other
  // values are ignored.
  int ForcedMask() const { return FForcedMask; }
  void SetForcedMask(int Value);

  // Symbol size plus twice the quiet zone; 0 while no symbol is held.
  int Rows() const { return FRows; }
  int Columns() const { return FColumns; }

  // The modules of the symbol without quiet zone; empty while none is held.
  const T2DBooleanArray& Elements() const { return FElements; }

  // Whether the module at (Row, Column), counted from 0 at the top-left
  // corner of the quiet zone, is dark. False in the quiet zone and outside
  // Rows x Columns.
  bool GetIsBlack(int Row, int Column) const;

  // Encodes Data with the current settings and keeps the symbol.
  void Update();
  // Drops the symbol and Data.
  void Clear();

private:
  QString FData;
  TQRCodeEncoding FEncoding = qrAuto;
  int FQuietZone = 4;
  TQRCorrectionLevel FCorrectionLevel = qrclL;
  int FForcedMask = -1;
  int FRows = 0;
  int FColumns = 0;
  T2DBooleanArray FElements;
};

// Paints the QR code of Text (level L, the given encoding) into Bitmap: one
// pixel per module, a quiet zone of one light module on every side, black
// 0x000000 and white 0xFFFFFF in an RGB32 image. Bitmap is replaced by the
// picture; an empty text gives a null (0 x 0) image. Raises as GenerateQRCode
// does, leaving Bitmap as it was.
void PaintQRCode(const QString& Text, QImage& Bitmap, TQRCodeEncoding Encoding);
