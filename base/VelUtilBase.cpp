#include "VelUtilBase.h"

#include "VelBase.h"
#include "VelUtilCompatibilidade.h"

namespace {

const char upperHexDigits[] = "0123456789ABCDEF";

// Value of an ASCII hexadecimal digit (either case), -1 for anything else.
int hexDigitValue(char16_t C) {
  if (C >= u'0' && C <= u'9')
    return C - u'0';
  if (C >= u'A' && C <= u'F')
    return C - u'A' + 10;
  if (C >= u'a' && C <= u'f')
    return C - u'a' + 10;
  return -1;
}

// The byte written by two hexadecimal digits, -1 when either is not one.
int hexPairValue(char16_t High, char16_t Low) {
  const int high = hexDigitValue(High);
  const int low = hexDigitValue(Low);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Decodes the pairs of the trimmed text. On a pair that is not hexadecimal,
// returns false with BadPair set to it.
bool decodeHexPairs(const QString& Text, QByteArray& Bytes, QString& BadPair) {
  const QString text = Text.trimmed();
  Bytes.clear();
  Bytes.reserve(text.size() / 2);
  for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
    const int value = hexPairValue(text[i].unicode(), text[i + 1].unicode());
    if (value < 0) {
      BadPair = text.mid(i, 2);
      Bytes.clear();
      return false;
    }
    Bytes.append(static_cast<char>(value));
  }
  return true;
}

}  // namespace

QString BytesToHex(const QByteArray& Bytes) {
  return QString::fromLatin1(Bytes.toHex().toUpper());
}

QByteArray HexToBytes(const QString& Text) {
  QByteArray bytes;
  QString badPair;
  if (!decodeHexPairs(Text, bytes, badPair))
    throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal byte").arg(badPair));
  return bytes;
}

bool TryHexToBytes(const QString& Text, QByteArray& Output) {
  QString badPair;
  return decodeHexPairs(Text, Output, badPair);
}

QByteArray HexToBytesDef(const QString& Text, const QByteArray& Default) {
  QByteArray bytes;
  QString badPair;
  return decodeHexPairs(Text, bytes, badPair) ? bytes : Default;
}

// Leading zero bytes do not count; a value that needs more than 32 bits is
// refused rather than cut, and one of exactly 32 bits wraps to a negative
// number as a 32-bit integer does.
qint32 BytesToInteger(const QByteArray& Bytes) {
  quint64 value = 0;
  for (const char byte : Bytes) {
    value = value << 8 | static_cast<quint8>(byte);
    if (value > 0xFFFFFFFFu)
      throw EConvertError(
          QStringLiteral("'%1' is not a valid integer value").arg(BytesToHex(Bytes)));
  }
  return static_cast<qint32>(static_cast<quint32>(value));
}

QString BytesToEscapedText(const QByteArray& Bytes) {
  QString text;
  text.reserve(Bytes.size());
  for (const char byte : Bytes) {
    const quint8 value = static_cast<quint8>(byte);
    if (value < 0x20 || value >= 0x80) {
      text += QStringLiteral("\\x");
      text += QChar::fromLatin1(upperHexDigits[value >> 4]);
      text += QChar::fromLatin1(upperHexDigits[value & 0x0F]);
    } else {
      text += QChar::fromLatin1(static_cast<char>(value));
    }
  }
  return text;
}

// One pass from left to right: a decoded byte is never read again as part of
// another escape, and an incomplete escape does not hide a complete one that
// follows it.
QByteArray EscapedTextToBytes(const QString& Text) {
  const QByteArray source = TextToCodePage(Text, CP_ACP);
  QByteArray bytes;
  bytes.reserve(source.size());
  qsizetype i = 0;
  while (i < source.size()) {
    if (source[i] == '\\' && i + 3 < source.size() && source[i + 1] == 'x') {
      const int value = hexPairValue(static_cast<quint8>(source[i + 2]), static_cast<quint8>(source[i + 3]));
      if (value >= 0) {
        bytes.append(static_cast<char>(value));
        i += 4;
        continue;
      }
    }
    bytes.append(source[i++]);
  }
  return bytes;
}

QByteArray XorScramble(const QByteArray& Data, const QByteArray& Key) {
  if (Data.isEmpty() || Key.isEmpty())
    return Data;
  QByteArray result(Data.size(), '\0');
  for (qsizetype i = 0; i < Data.size(); ++i) {
    const char key = Key[i % Key.size()];
    result[i] = Data[i] == key ? Data[i] : static_cast<char>(Data[i] ^ key);
  }
  return result;
}

quint16 Crc16(const QByteArray& Bytes, quint16 Start, quint16 Polynomial) {
  quint16 crc = Start;
  for (const char byte : Bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool dataBit = (static_cast<quint8>(byte) >> bit) & 1;
      const bool topBit = (crc & 0x8000) != 0;
      crc = static_cast<quint16>(crc << 1);
      if (topBit != dataBit)
        crc ^= Polynomial;
    }
  }
  return crc;
}
