#include "VelQRCodeEncoder.h"

#include "VelBase.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <functional>

namespace {

// ---------------------------------------------------------------------------
// Tables of the standard
// ---------------------------------------------------------------------------

// Segment modes with their 4-bit mode indicators. Only numeric, alphanumeric
// and byte are ever produced.
enum TMode {
  qmTerminator = 0,
  qmNumeric = 1,
  qmAlphanumeric = 2,
  qmStructuredAppend = 3,
  qmByte = 4,
  qmECI = 7,
  qmKanji = 8,
  qmFNC1FirstPosition = 5,
  qmFNC1SecondPosition = 9,
  qmHanzi = 13
};

// Blocks of one kind: how many, and the data codewords of each.
struct TECB {
  int Count;
  int DataCodewords;
};

// The error-correction blocks of one level: the error-correction codewords
// per block, then the shorter blocks and the blocks one data codeword longer.
struct TECBlocks {
  int ECCodewordsPerBlock;
  TECB Blocks[2];

  constexpr int NumBlocks() const { return Blocks[0].Count + Blocks[1].Count; }
  constexpr int TotalDataCodewords() const {
    return Blocks[0].Count * Blocks[0].DataCodewords + Blocks[1].Count * Blocks[1].DataCodewords;
  }
};

// One version: its number, all its codewords, and its blocks by level in the
// order L, M, Q, H (the order of TQRCorrectionLevel).
struct TVersion {
  int VersionNumber;
  int TotalCodewords;
  TECBlocks ECBlocks[4];

  constexpr int DimensionForVersion() const { return 17 + 4 * VersionNumber; }
  constexpr const TECBlocks& ECBlocksForLevel(TQRCorrectionLevel Level) const {
    return ECBlocks[Level];
  }
};

constexpr TVersion kVersions[40] = {
    // ver total   L: ec, {blocks, data}, {blocks, data}   M                          Q                          H
    { 1,   26, {{ 7, {{ 1,  19}, { 0,   0}}}, {10, {{ 1,  16}, { 0,   0}}}, {13, {{ 1,  13}, { 0,   0}}}, {17, {{ 1,   9}, { 0,   0}}}}},
    { 2,   44, {{10, {{ 1,  34}, { 0,   0}}}, {16, {{ 1,  28}, { 0,   0}}}, {22, {{ 1,  22}, { 0,   0}}}, {28, {{ 1,  16}, { 0,   0}}}}},
    { 3,   70, {{15, {{ 1,  55}, { 0,   0}}}, {26, {{ 1,  44}, { 0,   0}}}, {18, {{ 2,  17}, { 0,   0}}}, {22, {{ 2,  13}, { 0,   0}}}}},
    { 4,  100, {{20, {{ 1,  80}, { 0,   0}}}, {18, {{ 2,  32}, { 0,   0}}}, {26, {{ 2,  24}, { 0,   0}}}, {16, {{ 4,   9}, { 0,   0}}}}},
    { 5,  134, {{26, {{ 1, 108}, { 0,   0}}}, {24, {{ 2,  43}, { 0,   0}}}, {18, {{ 2,  15}, { 2,  16}}}, {22, {{ 2,  11}, { 2,  12}}}}},
    { 6,  172, {{18, {{ 2,  68}, { 0,   0}}}, {16, {{ 4,  27}, { 0,   0}}}, {24, {{ 4,  19}, { 0,   0}}}, {28, {{ 4,  15}, { 0,   0}}}}},
    { 7,  196, {{20, {{ 2,  78}, { 0,   0}}}, {18, {{ 4,  31}, { 0,   0}}}, {18, {{ 2,  14}, { 4,  15}}}, {26, {{ 4,  13}, { 1,  14}}}}},
    { 8,  242, {{24, {{ 2,  97}, { 0,   0}}}, {22, {{ 2,  38}, { 2,  39}}}, {22, {{ 4,  18}, { 2,  19}}}, {26, {{ 4,  14}, { 2,  15}}}}},
    { 9,  292, {{30, {{ 2, 116}, { 0,   0}}}, {22, {{ 3,  36}, { 2,  37}}}, {20, {{ 4,  16}, { 4,  17}}}, {24, {{ 4,  12}, { 4,  13}}}}},
    {10,  346, {{18, {{ 2,  68}, { 2,  69}}}, {26, {{ 4,  43}, { 1,  44}}}, {24, {{ 6,  19}, { 2,  20}}}, {28, {{ 6,  15}, { 2,  16}}}}},
    {11,  404, {{20, {{ 4,  81}, { 0,   0}}}, {30, {{ 1,  50}, { 4,  51}}}, {28, {{ 4,  22}, { 4,  23}}}, {24, {{ 3,  12}, { 8,  13}}}}},
    {12,  466, {{24, {{ 2,  92}, { 2,  93}}}, {22, {{ 6,  36}, { 2,  37}}}, {26, {{ 4,  20}, { 6,  21}}}, {28, {{ 7,  14}, { 4,  15}}}}},
    {13,  532, {{26, {{ 4, 107}, { 0,   0}}}, {22, {{ 8,  37}, { 1,  38}}}, {24, {{ 8,  20}, { 4,  21}}}, {22, {{12,  11}, { 4,  12}}}}},
    {14,  581, {{30, {{ 3, 115}, { 1, 116}}}, {24, {{ 4,  40}, { 5,  41}}}, {20, {{11,  16}, { 5,  17}}}, {24, {{11,  12}, { 5,  13}}}}},
    {15,  655, {{22, {{ 5,  87}, { 1,  88}}}, {24, {{ 5,  41}, { 5,  42}}}, {30, {{ 5,  24}, { 7,  25}}}, {24, {{11,  12}, { 7,  13}}}}},
    {16,  733, {{24, {{ 5,  98}, { 1,  99}}}, {28, {{ 7,  45}, { 3,  46}}}, {24, {{15,  19}, { 2,  20}}}, {30, {{ 3,  15}, {13,  16}}}}},
    {17,  815, {{28, {{ 1, 107}, { 5, 108}}}, {28, {{10,  46}, { 1,  47}}}, {28, {{ 1,  22}, {15,  23}}}, {28, {{ 2,  14}, {17,  15}}}}},
    {18,  901, {{30, {{ 5, 120}, { 1, 121}}}, {26, {{ 9,  43}, { 4,  44}}}, {28, {{17,  22}, { 1,  23}}}, {28, {{ 2,  14}, {19,  15}}}}},
    {19,  991, {{28, {{ 3, 113}, { 4, 114}}}, {26, {{ 3,  44}, {11,  45}}}, {26, {{17,  21}, { 4,  22}}}, {26, {{ 9,  13}, {16,  14}}}}},
    {20, 1085, {{28, {{ 3, 107}, { 5, 108}}}, {26, {{ 3,  41}, {13,  42}}}, {30, {{15,  24}, { 5,  25}}}, {28, {{15,  15}, {10,  16}}}}},
    {21, 1156, {{28, {{ 4, 116}, { 4, 117}}}, {26, {{17,  42}, { 0,   0}}}, {28, {{17,  22}, { 6,  23}}}, {30, {{19,  16}, { 6,  17}}}}},
    {22, 1258, {{28, {{ 2, 111}, { 7, 112}}}, {28, {{17,  46}, { 0,   0}}}, {30, {{ 7,  24}, {16,  25}}}, {24, {{34,  13}, { 0,   0}}}}},
    {23, 1364, {{30, {{ 4, 121}, { 5, 122}}}, {28, {{ 4,  47}, {14,  48}}}, {30, {{11,  24}, {14,  25}}}, {30, {{16,  15}, {14,  16}}}}},
    {24, 1474, {{30, {{ 6, 117}, { 4, 118}}}, {28, {{ 6,  45}, {14,  46}}}, {30, {{11,  24}, {16,  25}}}, {30, {{30,  16}, { 2,  17}}}}},
    {25, 1588, {{26, {{ 8, 106}, { 4, 107}}}, {28, {{ 8,  47}, {13,  48}}}, {30, {{ 7,  24}, {22,  25}}}, {30, {{22,  15}, {13,  16}}}}},
    {26, 1706, {{28, {{10, 114}, { 2, 115}}}, {28, {{19,  46}, { 4,  47}}}, {28, {{28,  22}, { 6,  23}}}, {30, {{33,  16}, { 4,  17}}}}},
    {27, 1828, {{30, {{ 8, 122}, { 4, 123}}}, {28, {{22,  45}, { 3,  46}}}, {30, {{ 8,  23}, {26,  24}}}, {30, {{12,  15}, {28,  16}}}}},
    {28, 1921, {{30, {{ 3, 117}, {10, 118}}}, {28, {{ 3,  45}, {23,  46}}}, {30, {{ 4,  24}, {31,  25}}}, {30, {{11,  15}, {31,  16}}}}},
    {29, 2051, {{30, {{ 7, 116}, { 7, 117}}}, {28, {{21,  45}, { 7,  46}}}, {30, {{ 1,  23}, {37,  24}}}, {30, {{19,  15}, {26,  16}}}}},
    {30, 2185, {{30, {{ 5, 115}, {10, 116}}}, {28, {{19,  47}, {10,  48}}}, {30, {{15,  24}, {25,  25}}}, {30, {{23,  15}, {25,  16}}}}},
    {31, 2323, {{30, {{13, 115}, { 3, 116}}}, {28, {{ 2,  46}, {29,  47}}}, {30, {{42,  24}, { 1,  25}}}, {30, {{23,  15}, {28,  16}}}}},
    {32, 2465, {{30, {{17, 115}, { 0,   0}}}, {28, {{10,  46}, {23,  47}}}, {30, {{10,  24}, {35,  25}}}, {30, {{19,  15}, {35,  16}}}}},
    {33, 2611, {{30, {{17, 115}, { 1, 116}}}, {28, {{14,  46}, {21,  47}}}, {30, {{29,  24}, {19,  25}}}, {30, {{11,  15}, {46,  16}}}}},
    {34, 2761, {{30, {{13, 115}, { 6, 116}}}, {28, {{14,  46}, {23,  47}}}, {30, {{44,  24}, { 7,  25}}}, {30, {{59,  16}, { 1,  17}}}}},
    {35, 2876, {{30, {{12, 121}, { 7, 122}}}, {28, {{12,  47}, {26,  48}}}, {30, {{39,  24}, {14,  25}}}, {30, {{22,  15}, {41,  16}}}}},
    {36, 3034, {{30, {{ 6, 121}, {14, 122}}}, {28, {{ 6,  47}, {34,  48}}}, {30, {{46,  24}, {10,  25}}}, {30, {{ 2,  15}, {64,  16}}}}},
    {37, 3196, {{30, {{17, 122}, { 4, 123}}}, {28, {{29,  46}, {14,  47}}}, {30, {{49,  24}, {10,  25}}}, {30, {{24,  15}, {46,  16}}}}},
    {38, 3362, {{30, {{ 4, 122}, {18, 123}}}, {28, {{13,  46}, {32,  47}}}, {30, {{48,  24}, {14,  25}}}, {30, {{42,  15}, {32,  16}}}}},
    {39, 3532, {{30, {{20, 117}, { 4, 118}}}, {28, {{40,  47}, { 7,  48}}}, {30, {{43,  24}, {22,  25}}}, {30, {{10,  15}, {67,  16}}}}},
    {40, 3706, {{30, {{19, 118}, { 6, 119}}}, {28, {{18,  47}, {31,  48}}}, {30, {{34,  24}, {34,  25}}}, {30, {{20,  15}, {61,  16}}}}},
};

// Centre coordinates (row and column alike) of the alignment patterns by
// version; 0 ends a shorter list.
constexpr std::array<int, 7> kAlignmentCentres[40] = {
    {},                                  //  1
    {  6,  18},                          //  2
    {  6,  22},                          //  3
    {  6,  26},                          //  4
    {  6,  30},                          //  5
    {  6,  34},                          //  6
    {  6,  22,  38},                     //  7
    {  6,  24,  42},                     //  8
    {  6,  26,  46},                     //  9
    {  6,  28,  50},                     // 10
    {  6,  30,  54},                     // 11
    {  6,  32,  58},                     // 12
    {  6,  34,  62},                     // 13
    {  6,  26,  46,  66},                // 14
    {  6,  26,  48,  70},                // 15
    {  6,  26,  50,  74},                // 16
    {  6,  30,  54,  78},                // 17
    {  6,  30,  56,  82},                // 18
    {  6,  30,  58,  86},                // 19
    {  6,  34,  62,  90},                // 20
    {  6,  28,  50,  72,  94},           // 21
    {  6,  26,  50,  74,  98},           // 22
    {  6,  30,  54,  78, 102},           // 23
    {  6,  28,  54,  80, 106},           // 24
    {  6,  32,  58,  84, 110},           // 25
    {  6,  30,  58,  86, 114},           // 26
    {  6,  34,  62,  90, 118},           // 27
    {  6,  26,  50,  74,  98, 122},      // 28
    {  6,  30,  54,  78, 102, 126},      // 29
    {  6,  26,  52,  78, 104, 130},      // 30
    {  6,  30,  56,  82, 108, 134},      // 31
    {  6,  34,  60,  86, 112, 138},      // 32
    {  6,  30,  58,  86, 114, 142},      // 33
    {  6,  34,  62,  90, 118, 146},      // 34
    {  6,  30,  54,  78, 102, 126, 150}, // 35
    {  6,  24,  50,  76, 102, 128, 154}, // 36
    {  6,  28,  54,  80, 106, 132, 158}, // 37
    {  6,  32,  58,  84, 110, 136, 162}, // 38
    {  6,  26,  54,  82, 110, 138, 166}, // 39
    {  6,  30,  58,  86, 114, 142, 170}, // 40
};

// The 15 format bits by level bits and mask: the five data bits, their BCH
// code (generator 0x537), XOR 0x5412.
constexpr uint16_t kFormatInfo[4][8] = {
    // mask 0   1       2       3       4       5       6       7
    {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0},  // 0 = M
    {0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976},  // 1 = L
    {0x1689, 0x13BE, 0x1CE7, 0x19D0, 0x0762, 0x0255, 0x0D0C, 0x083B},  // 2 = H
    {0x355F, 0x3068, 0x3F31, 0x3A06, 0x24B4, 0x2183, 0x2EDA, 0x2BED},  // 3 = Q
};

// The 18 version bits of versions 7 to 40: the version number and its BCH
// code (generator 0x1F25).
constexpr uint32_t kVersionInfo[34] = {
    0x07C94, 0x085BC, 0x09A99, 0x0A4D3, 0x0BBF6, 0x0C762,  //  7 - 12
    0x0D847, 0x0E60D, 0x0F928, 0x10B78, 0x1145D, 0x12A17,  // 13 - 18
    0x13532, 0x149A6, 0x15683, 0x168C9, 0x177EC, 0x18EC4,  // 19 - 24
    0x191E1, 0x1AFAB, 0x1B08E, 0x1CC1A, 0x1D33F, 0x1ED75,  // 25 - 30
    0x1F250, 0x209D5, 0x216F0, 0x228BA, 0x2379F, 0x24B0B,  // 31 - 36
    0x2542E, 0x26A64, 0x27541, 0x28C69,                    // 37 - 40
};

// Format indicator bits of each level, and the level of each indicator.
constexpr int kLevelBits[4] = {1, 0, 3, 2};  // L, M, Q, H
constexpr TQRCorrectionLevel kLevelOfBits[4] = {qrclM, qrclL, qrclH, qrclQ};

// Character-count field lengths for versions 1-9, 10-26 and 27-40.
constexpr int kCharacterCountBits[3][3] = {
    {10, 12, 14},  // numeric
    { 9, 11, 13},  // alphanumeric
    { 8, 16, 16},  // byte
};

constexpr char kAlphanumericSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

constexpr uint8_t kUtf8ByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

constexpr int kPadCodewords[2] = {236, 17};

// The value of an alphanumeric character, -1 for any other character.
constexpr std::array<int8_t, 128> makeAlphanumericValues() {
  std::array<int8_t, 128> values{};
  values.fill(-1);
  for (int i = 0; kAlphanumericSet[i] != 0; ++i)
    values[static_cast<unsigned char>(kAlphanumericSet[i])] = static_cast<int8_t>(i);
  return values;
}
constexpr std::array<int8_t, 128> kAlphanumericValues = makeAlphanumericValues();

int alphanumericValue(char16_t Character) {
  return Character < 128 ? kAlphanumericValues[Character] : -1;
}

// ---------------------------------------------------------------------------
// Reed-Solomon coding over GF(256)
// ---------------------------------------------------------------------------

struct TGaloisTables {
  std::array<uint8_t, 510> Exp;  // twice over, so that Log(a) + Log(b) needs no reduction
  std::array<uint8_t, 256> Log;
};

constexpr TGaloisTables makeGaloisTables(int Primitive) {
  TGaloisTables tables{};
  int value = 1;
  for (int power = 0; power < 255; ++power) {
    tables.Exp[power] = static_cast<uint8_t>(value);
    tables.Exp[power + 255] = static_cast<uint8_t>(value);
    tables.Log[value] = static_cast<uint8_t>(power);
    value <<= 1;
    if (value >= 256)
      value ^= Primitive;
  }
  return tables;
}

// GF(256) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1.
class TGaloisField {
public:
  static constexpr int kPrimitive = 285;

  static uint8_t Exp(int Power) { return kTables.Exp[Power]; }
  // The logarithm of a non-zero element.
  static int Log(uint8_t Value) { return kTables.Log[Value]; }
  static uint8_t Multiply(uint8_t A, uint8_t B) {
    return A == 0 || B == 0 ? 0 : Exp(Log(A) + Log(B));
  }

private:
  static constexpr TGaloisTables kTables = makeGaloisTables(kPrimitive);
};

// A polynomial over GF(256) of degree up to 30, coefficients from the highest
// power down.
class TGaloisFieldPoly {
public:
  static constexpr int kMaxDegree = 30;

  // The constant polynomial 1.
  TGaloisFieldPoly() { FCoefficients[0] = 1; }

  uint8_t Coefficient(int Index) const { return FCoefficients[Index]; }

  // Multiplies by (x - Root); in GF(256) subtraction is addition.
  void MultiplyByRoot(uint8_t Root) {
    FCoefficients[FDegree + 1] = 0;
    for (int i = FDegree + 1; i > 0; --i)
      FCoefficients[i] ^= TGaloisField::Multiply(FCoefficients[i - 1], Root);
    ++FDegree;
  }

private:
  std::array<uint8_t, kMaxDegree + 1> FCoefficients{};
  int FDegree = 0;
};

// The error-correction codewords of one block, and its data codewords.
struct TBlockPair {
  const uint8_t* DataBytes;
  int DataCount;
  std::array<uint8_t, TGaloisFieldPoly::kMaxDegree> ErrorCorrectionBytes;
};

// Computes the error-correction codewords of blocks that all get the same
// number of them.
class TReedSolomonEncoder {
public:
  // The generator of degree ECCount (1 to 30): the product of (x - a^i),
  // i = 0 .. ECCount - 1. None of these generators has a zero coefficient, so
  // each is kept as its logarithm.
  explicit TReedSolomonEncoder(int ECCount) : FECCount(ECCount) {
    TGaloisFieldPoly generator;
    for (int i = 0; i < ECCount; ++i)
      generator.MultiplyByRoot(TGaloisField::Exp(i));
    for (int i = 0; i < ECCount; ++i)
      FGeneratorLogs[i] = TGaloisField::Log(generator.Coefficient(i + 1));
  }

  // Writes the remainder of the block's data polynomial times x^ECCount
  // divided by the generator: the block's ECCount error-correction codewords.
  void Encode(TBlockPair& Block) const {
    uint8_t* remainder = Block.ErrorCorrectionBytes.data();
    std::fill_n(remainder, FECCount, uint8_t{0});
    for (int k = 0; k < Block.DataCount; ++k) {
      const uint8_t factor = Block.DataBytes[k] ^ remainder[0];
      std::copy(remainder + 1, remainder + FECCount, remainder);
      remainder[FECCount - 1] = 0;
      if (factor == 0)
        continue;
      const int factorLog = TGaloisField::Log(factor);
      for (int i = 0; i < FECCount; ++i)
        remainder[i] ^= TGaloisField::Exp(FGeneratorLogs[i] + factorLog);
    }
  }

private:
  int FECCount;
  std::array<int, TGaloisFieldPoly::kMaxDegree> FGeneratorLogs{};
};

// ---------------------------------------------------------------------------
// Bit stream and module matrix
// ---------------------------------------------------------------------------

// Bits appended most significant first and packed into bytes.
class TBitArray {
public:
  explicit TBitArray(int CapacityBytes) { FBytes.reserve(static_cast<size_t>(CapacityBytes)); }

  int SizeInBits() const { return static_cast<int>(FBytes.size()) * 8 + FPendingBits; }

  // Appends the NumBits (0 to 24) low bits of Value.
  void AppendBits(uint32_t Value, int NumBits) {
    FPending = (FPending << NumBits) | (Value & ((1u << NumBits) - 1u));
    FPendingBits += NumBits;
    while (FPendingBits >= 8) {
      FPendingBits -= 8;
      FBytes.push_back(static_cast<uint8_t>(FPending >> FPendingBits));
    }
    FPending &= (1u << FPendingBits) - 1u;
  }

  // The whole bytes written so far.
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
  std::vector<uint8_t> FBytes;
  uint32_t FPending = 0;
  int FPendingBits = 0;
};

// A square of module states: bit 0 dark, bit 1 part of a function pattern.
// A data module is one without bit 1.
class TByteMatrix {
public:
  static constexpr uint8_t kData = 0;
  static constexpr uint8_t kFunctionLight = 2;
  static constexpr uint8_t kFunctionDark = 3;

  explicit TByteMatrix(int Size)
      : FSize(Size), FModules(static_cast<size_t>(Size) * static_cast<size_t>(Size), kData) {}

  int Size() const { return FSize; }
  uint8_t Get(int Row, int Column) const { return FModules[index(Row, Column)]; }
  void Set(int Row, int Column, uint8_t Value) { FModules[index(Row, Column)] = Value; }
  void SetFunction(int Row, int Column, bool Dark) {
    Set(Row, Column, Dark ? kFunctionDark : kFunctionLight);
  }
  bool IsFunction(int Row, int Column) const { return (Get(Row, Column) & kFunctionLight) != 0; }

private:
  size_t index(int Row, int Column) const {
    return static_cast<size_t>(Row) * static_cast<size_t>(FSize) + static_cast<size_t>(Column);
  }

  int FSize;
  std::vector<uint8_t> FModules;
};

struct TModulePosition {
  int Row;
  int Column;
};

// Places the function patterns and the codeword bits of a symbol.
class TMatrixUtil {
public:
  // The finder patterns with separators, the alignment and timing patterns,
  // the dark module, the version bits, and the format areas (light, written
  // with each mask).
  static void BuildFunctionPatterns(const TVersion& Version, TByteMatrix& Matrix) {
    const int size = Matrix.Size();
    embedFinderPattern(Matrix, 3, 3);
    embedFinderPattern(Matrix, 3, size - 4);
    embedFinderPattern(Matrix, size - 4, 3);
    embedAlignmentPatterns(Version, Matrix);
    for (int i = 8; i < size - 8; ++i) {
      Matrix.SetFunction(6, i, i % 2 == 0);
      Matrix.SetFunction(i, 6, i % 2 == 0);
    }
    for (const TModulePosition& position : FormatBitPositions(size))
      Matrix.SetFunction(position.Row, position.Column, false);
    Matrix.SetFunction(size - 8, 8, true);
    embedVersionBits(Version, Matrix);
  }

  // Where the 15 format bits go: entry i and entry 15 + i hold bit i (bit 0
  // the least significant), the first copy around the top-left finder, the
  // second split between the top-right and bottom-left finders.
  static std::array<TModulePosition, 30> FormatBitPositions(int Size) {
    std::array<TModulePosition, 30> positions{};
    for (int i = 0; i < 15; ++i) {
      if (i < 6)
        positions[i] = {i, 8};
      else if (i < 8)
        positions[i] = {i + 1, 8};
      else if (i == 8)
        positions[i] = {8, 7};
      else
        positions[i] = {8, 14 - i};
      positions[15 + i] = i < 8 ? TModulePosition{8, Size - 1 - i} : TModulePosition{Size - 15 + i, 8};
    }
    return positions;
  }

  // Writes the codeword bits, most significant first, into the data modules
  // in the two-column zigzag from the bottom-right corner upwards, skipping
  // the vertical timing column. Modules left over stay light.
  static void EmbedDataBits(const std::vector<uint8_t>& Codewords, TByteMatrix& Matrix) {
    const int size = Matrix.Size();
    const size_t bitCount = Codewords.size() * 8;
    size_t bitIndex = 0;
    for (int right = size - 1; right >= 1; right -= 2) {
      if (right == 6)
        right = 5;
      const bool upward = ((right + 1) & 2) == 0;
      for (int vertical = 0; vertical < size; ++vertical) {
        const int row = upward ? size - 1 - vertical : vertical;
        for (int column = right; column > right - 2; --column) {
          if (Matrix.IsFunction(row, column) || bitIndex >= bitCount)
            continue;
          const uint8_t codeword = Codewords[bitIndex >> 3];
          Matrix.Set(row, column, static_cast<uint8_t>((codeword >> (7 - (bitIndex & 7))) & 1));
          ++bitIndex;
        }
      }
    }
  }

private:
  // The 7 x 7 finder centred at (Row, Column) and its light separator ring,
  // cut at the symbol's edge.
  static void embedFinderPattern(TByteMatrix& Matrix, int Row, int Column) {
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const int row = Row + dy;
        const int column = Column + dx;
        if (row < 0 || row >= Matrix.Size() || column < 0 || column >= Matrix.Size())
          continue;
        const int distance = std::max(std::abs(dx), std::abs(dy));
        Matrix.SetFunction(row, column, distance != 2 && distance != 4);
      }
  }

  // A 5 x 5 alignment pattern at every pair of centre coordinates except the
  // three that fall on the finder patterns.
  static void embedAlignmentPatterns(const TVersion& Version, TByteMatrix& Matrix) {
    const std::array<int, 7>& centres = kAlignmentCentres[Version.VersionNumber - 1];
    const int count =
        static_cast<int>(std::count_if(centres.begin(), centres.end(), [](int c) { return c != 0; }));
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < count; ++j) {
        if ((i == 0 && j == 0) || (i == 0 && j == count - 1) || (i == count - 1 && j == 0))
          continue;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx)
            Matrix.SetFunction(centres[i] + dy, centres[j] + dx,
                               std::max(std::abs(dx), std::abs(dy)) != 1);
      }
  }

  // Two 6 x 3 copies of the 18 version bits, from version 7 on.
  static void embedVersionBits(const TVersion& Version, TByteMatrix& Matrix) {
    if (Version.VersionNumber < 7)
      return;
    const uint32_t bits = kVersionInfo[Version.VersionNumber - 7];
    const int size = Matrix.Size();
    for (int i = 0; i < 18; ++i) {
      const bool dark = ((bits >> i) & 1) != 0;
      const int a = size - 11 + i % 3;
      const int b = i / 3;
      Matrix.SetFunction(b, a, dark);
      Matrix.SetFunction(a, b, dark);
    }
  }
};

// ---------------------------------------------------------------------------
// Masks and their penalty score, on packed lines
// ---------------------------------------------------------------------------

// A symbol with one bit per module (bit x of line y is the module at x along
// line y), kept by rows and by columns so that the mask trials and their
// scores work on whole machine words. Lines are Words 64-bit words long.
struct TPackedSymbol {
  int Size = 0;
  int Words = 0;
  std::vector<uint64_t> DarkRows, DataRows, DarkColumns, DataColumns;

  uint64_t* Line(std::vector<uint64_t>& Lines, int Index) const {
    return Lines.data() + static_cast<size_t>(Index) * static_cast<size_t>(Words);
  }
  const uint64_t* Line(const std::vector<uint64_t>& Lines, int Index) const {
    return Lines.data() + static_cast<size_t>(Index) * static_cast<size_t>(Words);
  }
};

constexpr int kMaxLineWords = 3;  // 177 modules of version 40
using TMaskLines = std::array<std::array<std::array<uint64_t, kMaxLineWords>, 12>, 8>;

// The eight mask conditions at (Row, Column): true where a data module is
// inverted.
constexpr bool dataMaskBit(int Mask, int Row, int Column) {
  switch (Mask) {
    case 0: return (Row + Column) % 2 == 0;
    case 1: return Row % 2 == 0;
    case 2: return Column % 3 == 0;
    case 3: return (Row + Column) % 3 == 0;
    case 4: return (Row / 2 + Column / 3) % 2 == 0;
    case 5: return (Row * Column) % 2 + (Row * Column) % 3 == 0;
    case 6: return ((Row * Column) % 2 + (Row * Column) % 3) % 2 == 0;
    default: return ((Row + Column) % 2 + (Row * Column) % 3) % 2 == 0;
  }
}

// Each condition depends on the row and the column only modulo 12, so that
// twelve packed lines per mask cover any symbol: by rows, line r holds the
// condition along row r; by columns, line c along column c.
constexpr TMaskLines makeMaskLines(bool ByColumns) {
  TMaskLines lines{};
  for (int mask = 0; mask < 8; ++mask)
    for (int line = 0; line < 12; ++line)
      for (int x = 0; x < kMaxLineWords * 64; ++x) {
        const bool bit = ByColumns ? dataMaskBit(mask, x, line) : dataMaskBit(mask, line, x);
        if (bit)
          lines[mask][line][x / 64] |= uint64_t{1} << (x % 64);
      }
  return lines;
}

// Fixed-length bit line of W words with the shifts the penalty rules use.
template <int W>
struct TLine {
  std::array<uint64_t, W> w;

  static TLine Load(const uint64_t* Words) {
    TLine line;
    std::copy_n(Words, W, line.w.begin());
    return line;
  }
  // Bits 0 .. Count - 1.
  static TLine Low(int Count) {
    TLine line{};
    for (int i = 0; i < W; ++i) {
      const int bits = std::clamp(Count - 64 * i, 0, 64);
      line.w[i] = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    }
    return line;
  }

  friend TLine operator&(const TLine& a, const TLine& b) { return combine(a, b, std::bit_and<>()); }
  friend TLine operator|(const TLine& a, const TLine& b) { return combine(a, b, std::bit_or<>()); }
  friend TLine operator^(const TLine& a, const TLine& b) { return combine(a, b, std::bit_xor<>()); }
  TLine operator~() const {
    TLine line;
    for (int i = 0; i < W; ++i)
      line.w[i] = ~w[i];
    return line;
  }
  // Bit x of the result is bit x + K (1 <= K < 64).
  TLine Next(int K) const {
    TLine line;
    for (int i = 0; i < W; ++i) {
      const uint64_t high = i + 1 < W ? w[i + 1] << (64 - K) : 0;
      line.w[i] = (w[i] >> K) | high;
    }
    return line;
  }
  // Bit x of the result is bit x - K (1 <= K < 64); bits below K are 0.
  TLine Previous(int K) const {
    TLine line;
    for (int i = 0; i < W; ++i) {
      const uint64_t low = i > 0 ? w[i - 1] >> (64 - K) : 0;
      line.w[i] = (w[i] << K) | low;
    }
    return line;
  }
  int Count() const {
    int count = 0;
    for (uint64_t word : w)
      count += std::popcount(word);
    return count;
  }

private:
  template <typename F>
  static TLine combine(const TLine& a, const TLine& b, F f) {
    TLine line;
    for (int i = 0; i < W; ++i)
      line.w[i] = f(a.w[i], b.w[i]);
    return line;
  }
};

// The mask patterns and the penalty score that chooses among them.
class TMaskUtil {
public:
  static constexpr int kNumMaskPatterns = 8;

  // Writes into Rows and Columns the symbol with mask Mask applied to its
  // data modules and the format bits of LevelBits and Mask in place.
  static void ApplyMask(const TPackedSymbol& Symbol, int Mask, int LevelBits,
                        std::vector<uint64_t>& Rows, std::vector<uint64_t>& Columns) {
    maskLines(Symbol, Symbol.DarkRows, Symbol.DataRows, kMaskRows[Mask], Rows);
    maskLines(Symbol, Symbol.DarkColumns, Symbol.DataColumns, kMaskColumns[Mask], Columns);
    const uint16_t format = kFormatInfo[LevelBits][Mask];
    const std::array<TModulePosition, 30> positions = TMatrixUtil::FormatBitPositions(Symbol.Size);
    for (size_t i = 0; i < positions.size(); ++i) {
      if (((format >> (i % 15)) & 1) == 0)
        continue;
      const TModulePosition& p = positions[i];
      Symbol.Line(Rows, p.Row)[p.Column / 64] |= uint64_t{1} << (p.Column % 64);
      Symbol.Line(Columns, p.Column)[p.Row / 64] |= uint64_t{1} << (p.Row % 64);
    }
  }

  // The penalty score of a masked symbol: runs, 2 x 2 blocks, finder-like
  // patterns and the dark balance.
  static int CalculateMaskPenalty(const TPackedSymbol& Symbol, const std::vector<uint64_t>& Rows,
                                  const std::vector<uint64_t>& Columns) {
    switch (Symbol.Words) {
      case 1: return penalty<1>(Symbol, Rows, Columns);
      case 2: return penalty<2>(Symbol, Rows, Columns);
      default: return penalty<3>(Symbol, Rows, Columns);
    }
  }

private:
  static constexpr int kRunPenalty = 3;      // a run of five, plus one per module beyond
  static constexpr int kBlockPenalty = 3;    // each 2 x 2 square of one colour
  static constexpr int kFinderPenalty = 40;  // each finder-like pattern with light beside it

  static constexpr TMaskLines kMaskRows = makeMaskLines(false);
  static constexpr TMaskLines kMaskColumns = makeMaskLines(true);

  static void maskLines(const TPackedSymbol& Symbol, const std::vector<uint64_t>& Dark,
                        const std::vector<uint64_t>& Data,
                        const std::array<std::array<uint64_t, kMaxLineWords>, 12>& Pattern,
                        std::vector<uint64_t>& Out) {
    for (int line = 0; line < Symbol.Size; ++line) {
      const uint64_t* dark = Symbol.Line(Dark, line);
      const uint64_t* data = Symbol.Line(Data, line);
      const std::array<uint64_t, kMaxLineWords>& pattern = Pattern[line % 12];
      uint64_t* out = Symbol.Line(Out, line);
      for (int i = 0; i < Symbol.Words; ++i)
        out[i] = dark[i] ^ (pattern[i] & data[i]);
    }
  }

  // Runs and finder-like patterns along one line of Size modules.
  template <int W>
  static int linePenalty(const TLine<W>& Line, const TLine<W>& Inside) {
    // Runs: a run of L >= 5 scores L - 2, that is one per five-module window
    // inside it plus two per run.
    const TLine<W> same = ~(Line ^ Line.Next(1)) & Inside.Next(1);
    const TLine<W> same3 = same & same.Next(1);
    const TLine<W> windows = same3 & same3.Next(2);
    const TLine<W> runStarts = windows & ~same.Previous(1);
    int result = windows.Count() + (kRunPenalty - 1) * runStarts.Count();
    // Finder-like: 1011101 starting at x, with x + 7 .. x + 10 or x - 4 .. x - 1
    // light and inside the line.
    const TLine<W> finder = Line & ~Line.Next(1) & Line.Next(2) & Line.Next(3) & Line.Next(4) &
                            ~Line.Next(5) & Line.Next(6);
    const TLine<W> any2 = Line | Line.Next(1);
    const TLine<W> any4 = any2 | any2.Next(2);  // bit y: a dark module among y .. y + 3
    const TLine<W> lightAfter = ~any4.Next(7) & Inside.Next(10);
    const TLine<W> lightBefore = ~any4.Previous(4) & Inside & ~TLine<W>::Low(4);
    result += kFinderPenalty * (finder & (lightAfter | lightBefore)).Count();
    return result;
  }

  template <int W>
  static int penalty(const TPackedSymbol& Symbol, const std::vector<uint64_t>& Rows,
                     const std::vector<uint64_t>& Columns) {
    const int size = Symbol.Size;
    const TLine<W> inside = TLine<W>::Low(size);
    int result = 0;
    int dark = 0;
    TLine<W> previous{};
    for (int i = 0; i < size; ++i) {
      const TLine<W> row = TLine<W>::Load(Symbol.Line(Rows, i));
      result += linePenalty(row, inside);
      result += linePenalty(TLine<W>::Load(Symbol.Line(Columns, i)), inside);
      dark += row.Count();
      if (i > 0) {
        const TLine<W> vertical = ~(previous ^ row);
        const TLine<W> blocks = vertical & vertical.Next(1) & ~(row ^ row.Next(1)) & inside.Next(1);
        result += kBlockPenalty * blocks.Count();
      }
      previous = row;
    }
    // Balance: round(|d - 50| / 50) for the dark share d in percent, halves
    // to even: 1 exactly when |d - 50| > 25.
    const int total = size * size;
    if (std::abs(4 * dark - 2 * total) > total)
      result += 1;
    return result;
  }
};

// ---------------------------------------------------------------------------
// The encoder
// ---------------------------------------------------------------------------

// The result of one encoding.
struct TQRCode {
  TMode Mode = qmByte;
  TQRCorrectionLevel ECLevel = qrclL;
  int Version = 0;
  int MaskPattern = -1;
  T2DBooleanArray Matrix;
};

// Text to symbol: mode, bit stream, error correction, matrix and mask.
class TEncoder {
public:
  // ForcedMask -1 chooses the mask by penalty; the caller checks its range.
  static TQRCode Encode(const QString& Text, TQRCodeEncoding Encoding, TQRCorrectionLevel Level,
                        int ForcedMask) {
    TQRCode code;
    code.ECLevel = Level;

    // Mode, and the characters or bytes the mode keeps.
    const TQRCodeEncoding encoding = Encoding == qrAuto ? chooseEncoding(Text) : Encoding;
    code.Mode = encoding == qrNumeric ? qmNumeric : encoding == qrAlphanumeric ? qmAlphanumeric : qmByte;
    const QByteArray content = filteredContent(Text, encoding);
    const int count = static_cast<int>(content.size());
    const int dataBits = dataBitCount(code.Mode, count);

    // Version: chosen with the count field of version 1, then again with the
    // count field of the version first chosen.
    const TVersion* version = chooseVersion(code.Mode, 1, dataBits, Level);
    version = chooseVersion(code.Mode, version->VersionNumber, dataBits, Level);
    code.Version = version->VersionNumber;

    const TECBlocks& ecBlocks = version->ECBlocksForLevel(Level);
    const std::vector<uint8_t> dataCodewords =
        buildBitStream(code.Mode, content, characterCountBits(code.Mode, code.Version),
                       ecBlocks.TotalDataCodewords());
    const std::vector<uint8_t> codewords = interleaveWithECBytes(dataCodewords, *version, ecBlocks);

    TByteMatrix matrix(version->DimensionForVersion());
    TMatrixUtil::BuildFunctionPatterns(*version, matrix);
    TMatrixUtil::EmbedDataBits(codewords, matrix);
    const TPackedSymbol symbol = pack(matrix);

    // Mask: every pattern scored in turn, a later one replacing the best only
    // with a strictly lower score.
    const int levelBits = kLevelBits[Level];
    std::vector<uint64_t> rows(symbol.DarkRows.size());
    std::vector<uint64_t> columns(symbol.DarkColumns.size());
    code.MaskPattern = ForcedMask;
    if (code.MaskPattern < 0) {
      int minPenalty = 0;
      for (int mask = 0; mask < TMaskUtil::kNumMaskPatterns; ++mask) {
        TMaskUtil::ApplyMask(symbol, mask, levelBits, rows, columns);
        const int penalty = TMaskUtil::CalculateMaskPenalty(symbol, rows, columns);
        if (code.MaskPattern < 0 || penalty < minPenalty) {
          minPenalty = penalty;
          code.MaskPattern = mask;
        }
      }
    }
    TMaskUtil::ApplyMask(symbol, code.MaskPattern, levelBits, rows, columns);
    code.Matrix = unpack(symbol, rows);
    return code;
  }

private:
  // The encoding the automatic choice takes for a whole text.
  static TQRCodeEncoding chooseEncoding(const QString& Text) {
    if (Text.isEmpty())
      return qrUTF8NoBOM;
    const auto all = [&Text](auto Predicate) { return std::all_of(Text.begin(), Text.end(), Predicate); };
    if (all([](QChar c) { return c >= u'0' && c <= u'9'; }))
      return qrNumeric;
    if (all([](QChar c) { return alphanumericValue(c.unicode()) >= 0; }))
      return qrAlphanumeric;
    if (all([](QChar c) { return c.unicode() < 256; }))
      return qrISO88591;
    return qrUTF8NoBOM;
  }

  // The characters (numeric, alphanumeric: their ASCII codes) or bytes that
  // the encoding writes.
  static QByteArray filteredContent(const QString& Text, TQRCodeEncoding Encoding) {
    QByteArray content;
    switch (Encoding) {
      case qrNumeric:
      case qrAlphanumeric:
      case qrISO88591:
        content.reserve(Text.size());
        for (const QChar c : Text) {
          const char16_t code = c.unicode();
          const bool kept = Encoding == qrNumeric        ? code >= u'0' && code <= u'9'
                            : Encoding == qrAlphanumeric ? alphanumericValue(code) >= 0
                                                         : code < 256;
          if (kept)
            content.append(static_cast<char>(code));
        }
        return content;
      case qrUTF8NoBOM:
        content.append(reinterpret_cast<const char*>(kUtf8ByteOrderMark), sizeof kUtf8ByteOrderMark);
        content.append(Text.toUtf8());
        return content;
      default:
        return Text.toUtf8();
    }
  }

  static int dataBitCount(TMode Mode, int Count) {
    switch (Mode) {
      case qmNumeric: return 10 * (Count / 3) + (Count % 3 == 2 ? 7 : Count % 3 == 1 ? 4 : 0);
      case qmAlphanumeric: return 11 * (Count / 2) + 6 * (Count % 2);
      default: return 8 * Count;
    }
  }

  static int characterCountBits(TMode Mode, int Version) {
    const int modeIndex = Mode == qmNumeric ? 0 : Mode == qmAlphanumeric ? 1 : 2;
    const int range = Version <= 9 ? 0 : Version <= 26 ? 1 : 2;
    return kCharacterCountBits[modeIndex][range];
  }

  // The smallest version whose data capacity holds the header with the
  // count field of CountVersion and the data bits, in whole bytes.
  static const TVersion* chooseVersion(TMode Mode, int CountVersion, int DataBits, TQRCorrectionLevel Level) {
    const int bits = 4 + characterCountBits(Mode, CountVersion) + DataBits;
    const int bytes = (bits + 7) / 8;
    for (const TVersion& version : kVersions)
      if (version.ECBlocksForLevel(Level).TotalDataCodewords() >= bytes)
        return &version;
    throw Exception(QStringLiteral("Texto longo demais para o QR Code: são necessários %1 bytes de dados "
                                   "e a versão 40 comporta %2")
                        .arg(bytes)
                        .arg(kVersions[39].ECBlocksForLevel(Level).TotalDataCodewords()));
  }

  // Mode indicator, character count, data bits, terminator, zero bits to a
  // byte boundary, then pad codewords up to the capacity.
  static std::vector<uint8_t> buildBitStream(TMode Mode, const QByteArray& Content, int CountBits,
                                             int Capacity) {
    TBitArray bits(Capacity);
    bits.AppendBits(Mode, 4);
    bits.AppendBits(static_cast<uint32_t>(Content.size()), CountBits);
    const qsizetype count = Content.size();
    switch (Mode) {
      case qmNumeric:
        for (qsizetype i = 0; i < count; i += 3) {
          const qsizetype digits = std::min<qsizetype>(3, count - i);
          uint32_t value = 0;
          for (qsizetype k = 0; k < digits; ++k)
            value = value * 10 + static_cast<uint32_t>(Content[i + k] - '0');
          bits.AppendBits(value, digits == 3 ? 10 : digits == 2 ? 7 : 4);
        }
        break;
      case qmAlphanumeric:
        for (qsizetype i = 0; i < count; i += 2) {
          const int first = alphanumericValue(static_cast<char16_t>(Content[i]));
          if (i + 1 < count) {
            const int second = alphanumericValue(static_cast<char16_t>(Content[i + 1]));
            bits.AppendBits(static_cast<uint32_t>(45 * first + second), 11);
          } else {
            bits.AppendBits(static_cast<uint32_t>(first), 6);
          }
        }
        break;
      default:
        for (const char byte : Content)
          bits.AppendBits(static_cast<uint8_t>(byte), 8);
        break;
    }
    const int capacityBits = Capacity * 8;
    bits.AppendBits(qmTerminator, std::clamp(capacityBits - bits.SizeInBits(), 0, 4));
    bits.AppendBits(0, (8 - bits.SizeInBits() % 8) % 8);
    std::vector<uint8_t> codewords = bits.Bytes();
    for (size_t i = 0; codewords.size() < static_cast<size_t>(Capacity); ++i)
      codewords.push_back(static_cast<uint8_t>(kPadCodewords[i % 2]));
    return codewords;
  }

  // Splits the data codewords into the version's blocks, adds each block's
  // error-correction codewords, and interleaves: the i-th data codeword of
  // every block in turn, then the i-th error-correction codeword likewise.
  static std::vector<uint8_t> interleaveWithECBytes(const std::vector<uint8_t>& Data, const TVersion& Version,
                                                    const TECBlocks& ECBlocks) {
    const int ecCount = ECBlocks.ECCodewordsPerBlock;
    const TReedSolomonEncoder encoder(ecCount);
    std::vector<TBlockPair> blocks;
    blocks.reserve(static_cast<size_t>(ECBlocks.NumBlocks()));
    int offset = 0;
    int maxDataCount = 0;
    for (const TECB& kind : ECBlocks.Blocks)
      for (int b = 0; b < kind.Count; ++b) {
        TBlockPair& block = blocks.emplace_back();
        block.DataBytes = Data.data() + offset;
        block.DataCount = kind.DataCodewords;
        encoder.Encode(block);
        offset += kind.DataCodewords;
        maxDataCount = std::max(maxDataCount, kind.DataCodewords);
      }
    std::vector<uint8_t> result;
    result.reserve(static_cast<size_t>(Version.TotalCodewords));
    for (int i = 0; i < maxDataCount; ++i)
      for (const TBlockPair& block : blocks)
        if (i < block.DataCount)
          result.push_back(block.DataBytes[i]);
    for (int i = 0; i < ecCount; ++i)
      for (const TBlockPair& block : blocks)
        result.push_back(block.ErrorCorrectionBytes[i]);
    return result;
  }

  static TPackedSymbol pack(const TByteMatrix& Matrix) {
    TPackedSymbol symbol;
    symbol.Size = Matrix.Size();
    symbol.Words = (symbol.Size + 63) / 64;
    const size_t length = static_cast<size_t>(symbol.Size) * static_cast<size_t>(symbol.Words);
    symbol.DarkRows.assign(length, 0);
    symbol.DataRows.assign(length, 0);
    symbol.DarkColumns.assign(length, 0);
    symbol.DataColumns.assign(length, 0);
    for (int row = 0; row < symbol.Size; ++row)
      for (int column = 0; column < symbol.Size; ++column) {
        const uint8_t module = Matrix.Get(row, column);
        const uint64_t rowBit = uint64_t{1} << (column % 64);
        const uint64_t columnBit = uint64_t{1} << (row % 64);
        if ((module & 1) != 0) {
          symbol.Line(symbol.DarkRows, row)[column / 64] |= rowBit;
          symbol.Line(symbol.DarkColumns, column)[row / 64] |= columnBit;
        }
        if (!Matrix.IsFunction(row, column)) {
          symbol.Line(symbol.DataRows, row)[column / 64] |= rowBit;
          symbol.Line(symbol.DataColumns, column)[row / 64] |= columnBit;
        }
      }
    return symbol;
  }

  static T2DBooleanArray unpack(const TPackedSymbol& Symbol, const std::vector<uint64_t>& Rows) {
    T2DBooleanArray modules(Symbol.Size, Symbol.Size);
    for (int row = 0; row < Symbol.Size; ++row) {
      const uint64_t* line = Symbol.Line(Rows, row);
      for (int column = 0; column < Symbol.Size; ++column)
        if (((line[column / 64] >> (column % 64)) & 1) != 0)
          modules.Set(column, row, true);
    }
    return modules;
  }
};

}  // namespace

int QRCodeMaskPenalty(const T2DBooleanArray& Modules) {
  TPackedSymbol symbol;
  symbol.Size = Modules.Columns();
  symbol.Words = (symbol.Size + 63) / 64;
  if (symbol.Size == 0 || Modules.Rows() != symbol.Size || symbol.Words > kMaxLineWords)
    throw Exception(QStringLiteral("Símbolo QR Code inválido"));
  const size_t length = static_cast<size_t>(symbol.Size) * static_cast<size_t>(symbol.Words);
  symbol.DarkRows.assign(length, 0);
  symbol.DarkColumns.assign(length, 0);
  for (int row = 0; row < symbol.Size; ++row)
    for (int column = 0; column < symbol.Size; ++column)
      if (Modules(column, row)) {
        symbol.Line(symbol.DarkRows, row)[column / 64] |= uint64_t{1} << (column % 64);
        symbol.Line(symbol.DarkColumns, column)[row / 64] |= uint64_t{1} << (row % 64);
      }
  return TMaskUtil::CalculateMaskPenalty(symbol, symbol.DarkRows, symbol.DarkColumns);
}

// ---------------------------------------------------------------------------
// Public interface
// ---------------------------------------------------------------------------

T2DBooleanArray::T2DBooleanArray(int Columns, int Rows)
    : FColumns(Columns),
      FRows(Rows),
      FModules(static_cast<size_t>(Columns) * static_cast<size_t>(Rows), 0) {}

T2DBooleanArray GenerateQRCode(const QString& Text, TQRCodeEncoding Encoding, int LevelBits, int ForcedMask) {
  if (LevelBits < 0 || LevelBits > 3)
    throw Exception(QStringLiteral("Nível de correção de erros do QR Code inválido: %1").arg(LevelBits));
  if (ForcedMask < -1 || ForcedMask >= TMaskUtil::kNumMaskPatterns)
    throw Exception(QStringLiteral("Máscara do QR Code inválida: %1").arg(ForcedMask));
  return TEncoder::Encode(Text, Encoding, kLevelOfBits[LevelBits], ForcedMask).Matrix;
}

void TQRCodeModules::SetData(const QString& Value) {
  if (Value == FData)
    return;
  FData = Value;
  Update();
}

void TQRCodeModules::SetEncoding(TQRCodeEncoding Value) {
  if (Value == FEncoding)
    return;
  FEncoding = Value;
  Clear();
}

void TQRCodeModules::SetQuietZone(int Value) {
  if (Value < 0 || Value > 100 || Value == FQuietZone)
    return;
  FQuietZone = Value;
  Clear();
}

void TQRCodeModules::SetCorrectionLevel(TQRCorrectionLevel Value) {
  if (Value == FCorrectionLevel)
    return;
  FCorrectionLevel = Value;
  Clear();
}

void TQRCodeModules::SetForcedMask(int Value) {
  if (Value < -1 || Value >= TMaskUtil::kNumMaskPatterns || Value == FForcedMask)
    return;
  FForcedMask = Value;
  Clear();
}

bool TQRCodeModules::GetIsBlack(int Row, int Column) const {
  const int row = Row - FQuietZone;
  const int column = Column - FQuietZone;
  if (row < 0 || column < 0 || row >= FElements.Rows() || column >= FElements.Columns())
    return false;
  return FElements(column, row);
}

// The held symbol is dropped first, so that a text that fits no version
// leaves no symbol of an earlier text behind.
void TQRCodeModules::Update() {
  FElements = T2DBooleanArray();
  FRows = 0;
  FColumns = 0;
  FElements = GenerateQRCode(FData, FEncoding, kLevelBits[FCorrectionLevel], FForcedMask);
  FRows = FElements.Rows() + 2 * FQuietZone;
  FColumns = FElements.Columns() + 2 * FQuietZone;
}

void TQRCodeModules::Clear() {
  FData.clear();
  FElements = T2DBooleanArray();
  FRows = 0;
  FColumns = 0;
}

void PaintQRCode(const QString& Text, QImage& Bitmap, TQRCodeEncoding Encoding) {
  TQRCodeModules modules;
  modules.SetEncoding(Encoding);
  modules.SetQuietZone(1);
  modules.SetData(Text);
  if (modules.Rows() == 0) {
    Bitmap = QImage();
    return;
  }
  QImage picture(modules.Columns(), modules.Rows(), QImage::Format_RGB32);
  if (picture.isNull())
    throw Exception(QStringLiteral("Não foi possível criar a imagem do QR Code (%1 x %2)")
                        .arg(modules.Columns())
                        .arg(modules.Rows()));
  for (int row = 0; row < modules.Rows(); ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
    for (int column = 0; column < modules.Columns(); ++column)
      line[column] = modules.GetIsBlack(row, column) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
  }
  Bitmap = std::move(picture);
}
