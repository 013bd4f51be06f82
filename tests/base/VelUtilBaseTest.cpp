/*
 * Tests the byte helpers in VelUtilBase.h: hex conversion, big-endian bytes to integer, escaped
 * text, XOR scrambling with a repeating key and a CRC-16 with a chosen initial value and
 * polynomial. Bad input is reported through EConvertError, whose message names the offending pair.
 */
#include "VelUtilBase.h"

#include "VelBase.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Takes an explicit size, so embedded NUL bytes stay part of the array.
QByteArray bytes(const char* text, qsizetype size) { return QByteArray(text, size); }

TEST(HexTest, BytesToHex) {
  EXPECT_EQ(BytesToHex("ABC"), QStringLiteral("414243"));
  EXPECT_EQ(BytesToHex(QByteArray()), QString());
  // Each byte becomes two uppercase digits, with leading zeros kept.
  EXPECT_EQ(BytesToHex(bytes("\x00\xff\x7f\xab", 4)), QStringLiteral("00FF7FAB"));
}

TEST(HexTest, HexToBytesReadsPairs) {
  struct Case {
    const char* text;
    QByteArray expected;
  };
  // Spaces around the text are trimmed and either letter case is accepted. A lone last character
  // is ignored, so "4" gives no bytes.
  for (const Case& c : std::vector<Case>{
           {"414243", "ABC"},
           {" 4142 ", "AB"},
           {"41424", "AB"},  // a lone last character is ignored
           {"6a6B", "jk"},
           {"00ff", bytes("\x00\xff", 2)},
           {"4", ""},
           {"", ""},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexToBytes(QString::fromUtf8(c.text)), c.expected);
  }
}

TEST(HexTest, HexToBytesRejectsPairsThatAreNotHexadecimal) {
  struct Case {
    const char* text;
    const char* badPair;
  };
  // Pairs are read two characters at a time from the start, so "41 42" fails on its second pair, "
  // 4". There is no 0x prefix, and only ASCII digits count.
  for (const Case& c : std::vector<Case>{{"4G", "4G"},
                                         {"41 42", " 4"},
                                         {"41-1", "-1"},
                                         {"０１", "０１"},  // full-width digits
                                         {"0x41", "0x"}}) {
    SCOPED_TRACE(c.text);
    try {
      HexToBytes(QString::fromUtf8(c.text));
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("'%1' is not a valid hexadecimal byte").arg(QString::fromUtf8(c.badPair)));
    }
  }
}

TEST(HexTest, TryHexToBytesAndDefault) {
  QByteArray output = "stale";
  EXPECT_FALSE(TryHexToBytes(QStringLiteral("414G"), output));
  // On failure the output is emptied, not left holding "stale".
  EXPECT_TRUE(output.isEmpty());
  EXPECT_TRUE(TryHexToBytes(QStringLiteral("4142"), output));
  EXPECT_EQ(output, QByteArray("AB"));

  // HexToBytesDef returns the given default instead of throwing.
  EXPECT_EQ(HexToBytesDef(QStringLiteral("4G"), "default"), QByteArray("default"));
  EXPECT_EQ(HexToBytesDef(QStringLiteral("41"), "default"), QByteArray("A"));
}

TEST(HexTest, BytesToInteger) {
  struct Case {
    QByteArray bytes;
    qint32 expected;
  };
  // Bytes are read big-endian: 01 02 gives 1 * 256 + 2 = 258. Four bytes fill an int as two's
  // complement, so FF FF FF FF gives -1. Extra leading bytes are allowed only when they are zero.
  for (const Case& c : std::vector<Case>{
           {QByteArray(), 0},
           {bytes("\x00\x00\x00\x0d", 4), 13},
           {bytes("\x01\x02", 2), 258},
           {bytes("\x12\x34\x56\x78", 4), 0x12345678},
           {bytes("\xff\xff\xff\xff", 4), -1},
           {bytes("\x80\x00\x00\x00", 4), std::numeric_limits<qint32>::min()},
           {bytes("\x00\x00\x00\x00\x01", 5), 1},
       }) {
    SCOPED_TRACE(BytesToHex(c.bytes).toStdString());
    EXPECT_EQ(BytesToInteger(c.bytes), c.expected);
  }
  // A fifth byte that is not zero would overflow, so it throws.
  EXPECT_THROW(BytesToInteger(bytes("\x01\x00\x00\x00\x00", 5)), EConvertError);
}

TEST(EscapedTextTest, BytesToEscapedText) {
  // Bytes below 0x20 and from 0x80 up become \x with two uppercase digits. Space through 0x7F stay
  // as they are.
  EXPECT_EQ(BytesToEscapedText(bytes("\x02\x41\x0d\x0a", 4)), QStringLiteral("\\x02A\\x0D\\x0A"));
  EXPECT_EQ(BytesToEscapedText(bytes("\x1f \x7e\x7f\x80\xff", 6)), QStringLiteral("\\x1F ~\x7f\\x80\\xFF"));
}

TEST(EscapedTextTest, EscapedTextToBytes) {
  struct Case {
    QString text;
    QByteArray expected;
  };
  // An escape needs \x and then two hex digits, in either case. Characters outside ASCII are
  // encoded as Windows-1252 bytes.
  for (const Case& c : std::vector<Case>{
           {QStringLiteral("\\x41\\x4"), "A\\x4"},  // the incomplete escape stays
           {QStringLiteral("\\x41\\x42"), "AB"},
           {QStringLiteral("\\x0d\\x0A"), "\r\n"},
           {QStringLiteral("[a]\\x3Db"), "[a]=b"},
           {QStringLiteral("\\xZZ\\x"), "\\xZZ\\x"},
           {QStringLiteral("ação\\x7E€"), "a\xe7\xe3o~\x80"},  // Windows-1252
           // A decoded byte is never read again as part of an escape, and an
           // incomplete escape does not hide a complete one after it.
           {QStringLiteral("\\x5C\\x5Cx41"), "\\\\x41"},
           {QStringLiteral("\\x41\\x4\\x41"), "A\\x4A"},
           {QStringLiteral("\\x\\x41"), "\\xA"},
           {QString(), QByteArray()},
       }) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(EscapedTextToBytes(c.text), c.expected);
  }
}

TEST(EscapedTextTest, EveryByteSurvivesTheRoundTrip) {
  QByteArray all;
  for (int value = 0; value < 256; ++value)
    all.append(static_cast<char>(value));
  // The input holds every byte value once, in ascending order, so each one has to survive both
  // directions.
  EXPECT_EQ(EscapedTextToBytes(BytesToEscapedText(all)), all);
}

TEST(XorScrambleTest, ScramblesWithARepeatingKey) {
  // Each byte is XORed with the key byte at the same position modulo the key length: 'A' (0x41) ^
  // 0x01 = 0x40, '@'.
  EXPECT_EQ(XorScramble("ABC", bytes("\x01", 1)), QByteArray("@CB"));
  // With key 01 02: A^01=@, B^02=@, C^01=B, D^02=F, E^01=D.
  EXPECT_EQ(XorScramble("ABCDE", bytes("\x01\x02", 2)), QByteArray("@@BFD"));
  // A data byte equal to its key byte is kept, so no zero byte appears.
  EXPECT_EQ(XorScramble("AB", "A"), bytes("A\x03", 2));
  // An empty key leaves the data unchanged.
  EXPECT_EQ(XorScramble("data", QByteArray()), QByteArray("data"));
  EXPECT_EQ(XorScramble(QByteArray(), "key"), QByteArray());
}

TEST(XorScrambleTest, TheSameKeyTurnsTheTextBack) {
  const QByteArray key = "153045123";
  const QByteArray secret = "S3nh@ do certificado \xe7";
  const QByteArray scrambled = XorScramble(secret, key);
  EXPECT_NE(scrambled, secret);
  EXPECT_FALSE(scrambled.contains('\0'));
  // A second pass with the same key restores the text, because XOR with a key byte undoes itself
  // and bytes equal to their key byte were never changed.
  EXPECT_EQ(XorScramble(scrambled, key), secret);
  // A zero byte scrambles to its key byte and then stays it.
  EXPECT_EQ(XorScramble(XorScramble(bytes("\x00", 1), "K"), "K"), QByteArray("K"));
}

TEST(Crc16Test, KnownCheckValues) {
  const QByteArray digits = "123456789";
  // Called with only data, Crc16 must give 0x31C3 for the nine ASCII digits. The other calls pass
  // the initial value and the polynomial.
  EXPECT_EQ(Crc16(digits), 0x31C3);                  // CRC-16/XMODEM
  EXPECT_EQ(Crc16(digits, 0xFFFF, 0x1021), 0x29B1);  // CRC-16/IBM-3740
  EXPECT_EQ(Crc16(digits, 0x0000, 0x8005), 0xFEE8);  // CRC-16/UMTS
  // With no data the CRC is just the initial value.
  EXPECT_EQ(Crc16(QByteArray(), 0x1234, 0x1021), 0x1234);
}

}  // namespace
