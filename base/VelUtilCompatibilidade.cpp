#include "VelUtilCompatibilidade.h"

#include "VelBase.h"

#include <QChar>
#include <QList>

#include <cerrno>
#include <iconv.h>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ---- Format settings ----

std::mutex formatSettingsMutex;

TFormatSettings& currentFormatSettings() {
  static TFormatSettings settings;
  return settings;
}

TFormatSettings& startupFormatSettings() {
  static TFormatSettings settings;
  return settings;
}

// ---- Windows-1252 ----

// Character of each Windows-1252 byte. The five bytes the code page leaves
// undefined (81 8D 8F 90 9D) stand for the control characters of the same
// value, so that every byte survives a round trip through text.
constexpr char16_t windows1252Table[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The Windows-1252 byte of a code point, or -1 when the code page lacks it.
// Outside 80-9F the table is the identity up to FF; inside, the row 80-9F
// is searched.
int windows1252Byte(char32_t CodePoint) {
  if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF))
    return static_cast<int>(CodePoint);
  for (int b = 0x80; b <= 0x9F; ++b)
    if (windows1252Table[b] == CodePoint)
      return b;
  return -1;
}

// The first code point of a character's canonical decomposition, or 0 when
// the character has none.
char32_t canonicalBase(char32_t CodePoint) {
  if (QChar::decompositionTag(CodePoint) != QChar::Canonical)
    return 0;
  const QString decomposition = QChar::decomposition(CodePoint);
  if (decomposition.isEmpty())
    return 0;
  const QList<uint> codePoints = decomposition.toUcs4();
  return codePoints.isEmpty() ? 0 : static_cast<char32_t>(codePoints.first());
}

// Encodes one character with a per-character encoder, falling back along its
// canonical decomposition ("ǖ" tries "ü", then "u"). The encoder writes the
// character's bytes and returns true, or returns false and writes nothing.
// Returns false when no candidate could be encoded; the caller then writes
// "?".
template <typename Encoder>
bool encodeBestFit(char32_t CodePoint, Encoder&& encode) {
  for (char32_t candidate = CodePoint; candidate != 0; candidate = canonicalBase(candidate))
    if (encode(candidate))
      return true;
  return false;
}

// True when every character of the text is its own Windows-1252 byte (below
// 80 or from A0 to FF).
bool standsForItself(const QString& Text) {
  const char16_t* units = reinterpret_cast<const char16_t*>(Text.constData());
  const qsizetype size = Text.size();
  qsizetype i = 0;
#if defined(__SSE2__)
  // Eight characters at a time: any bit above the low byte, or the top
  // three bits of the low byte reading 100 (80 to 9F), tells.
  __m128i above = _mm_setzero_si128();
  __m128i row = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i rowMask = _mm_set1_epi16(0x00E0);
  const __m128i rowStart = _mm_set1_epi16(0x0080);
  for (; size - i >= 8; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    above = _mm_or_si128(above, _mm_and_si128(v, high));
    row = _mm_or_si128(row, _mm_cmpeq_epi16(_mm_and_si128(v, rowMask), rowStart));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF || _mm_movemask_epi8(row) != 0)
    return false;
#endif
  for (; i < size; ++i) {
    const char16_t unit = units[i];
    if ((unit >= 0x80 && unit < 0xA0) || unit > 0xFF)
      return false;
  }
  return true;
}

QByteArray textToWindows1252(const QString& Text) {
  // Most texts are made of such characters only, which convert as Latin-1.
  if (!Text.isEmpty() && standsForItself(Text))
    return Text.toLatin1();
  // One byte per character at most, so the text's length bounds the output.
  QByteArray out(Text.size(), Qt::Uninitialized);
  char* dest = out.data();
  const auto encode = [&dest](char32_t cp) {
    const int b = windows1252Byte(cp);
    if (b < 0)
      return false;
    *dest++ = static_cast<char>(b);
    return true;
  };
  const qsizetype size = Text.size();
  const QChar* units = Text.constData();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = units[i].unicode();
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
      *dest++ = static_cast<char>(unit);
      continue;
    }
    char32_t cp = unit;
    if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(unit, units[i + 1].unicode());
      ++i;
    }
    if (!encodeBestFit(cp, encode))
      *dest++ = '?';
  }
  out.truncate(dest - out.constData());
  return out;
}

QString windows1252ToText(const QByteArray& Bytes) {
  if (!Bytes.isEmpty()) {
    // Outside the row 80-9F each byte is its Latin-1 character: the bytes
    // convert as Latin-1, then that row is put right.
    QString out = QString::fromLatin1(Bytes);
    const char* bytes = Bytes.constData();
    const qsizetype size = Bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte of that row has 100 as its top bits.
    const __m128i rowMask = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i rowStart = _mm_set1_epi8(static_cast<char>(0x80));
    for (; size - i >= 16; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      for (unsigned found = static_cast<unsigned>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, rowMask), rowStart)));
           found != 0; found &= found - 1) {
        const qsizetype at = i + __builtin_ctz(found);
        out[at] = QChar(windows1252Table[static_cast<quint8>(bytes[at])]);
      }
    }
#endif
    for (; i < size; ++i) {
      const auto b = static_cast<quint8>(bytes[i]);
      if (b >= 0x80 && b <= 0x9F)
        out[i] = QChar(windows1252Table[b]);
    }
    return out;
  }
  QString out(Bytes.size(), Qt::Uninitialized);
  QChar* dest = out.data();
  for (qsizetype i = 0; i < Bytes.size(); ++i)
    dest[i] = QChar(windows1252Table[static_cast<quint8>(Bytes.at(i))]);
  return out;
}

// ---- Other code pages through iconv ----

[[noreturn]] void raiseUnsupported(int CodePage) {
  throw Exception(QStringLiteral("Código de página %1 não suportado").arg(CodePage));
}

// An iconv conversion between a numbered code page and UTF-32LE, closed with
// the object. The code page is looked up as "CPnnn", then as "IBMnnn".
class CodePageConverter {
public:
  enum Direction { ToCodePage, FromCodePage };

  CodePageConverter(int CodePage, Direction Way) {
    for (const char* prefix : {"CP", "IBM"}) {
      const QByteArray name = prefix + QByteArray::number(CodePage);
      FHandle = Way == ToCodePage ? iconv_open(name.constData(), "UTF-32LE")
                                  : iconv_open("UTF-32LE", name.constData());
      if (FHandle != invalidHandle())
        return;
    }
    raiseUnsupported(CodePage);
  }
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;
  ~CodePageConverter() { iconv_close(FHandle); }

  // Converts as much of the input as possible, appending to Out. Returns
  // false with errno set when it stopped before the end of the input; the
  // input pointer then points at the offending sequence.
  bool convert(const char*& In, size_t& InLeft, QByteArray& Out) {
    char buffer[256];
    while (InLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t rc = iconv(FHandle, const_cast<char**>(&In), &InLeft, &outPtr, &outLeft);
      Out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
      if (rc == static_cast<size_t>(-1) && errno != E2BIG)
        return false;
    }
    // Flush any shift state the target may keep.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(FHandle, nullptr, nullptr, &outPtr, &outLeft);
    Out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
    return true;
  }

  // Resets the conversion state after a failed sequence.
  void reset() { iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }

private:
  static iconv_t invalidHandle() { return reinterpret_cast<iconv_t>(-1); }

  iconv_t FHandle;
};

QByteArray utf32le(char32_t CodePoint) {
  QByteArray bytes(4, Qt::Uninitialized);
  for (int k = 0; k < 4; ++k)
    bytes[k] = static_cast<char>((CodePoint >> (8 * k)) & 0xFF);
  return bytes;
}

char32_t readUtf32le(const char* In) {
  char32_t cp = 0;
  for (int k = 3; k >= 0; --k)
    cp = (cp << 8) | static_cast<quint8>(In[k]);
  return cp;
}

QByteArray textToIconvCodePage(const QString& Text, int CodePage) {
  CodePageConverter converter(CodePage, CodePageConverter::ToCodePage);
  QByteArray input;
  input.reserve(Text.size() * 4);
  for (const uint cp : Text.toUcs4())
    input.append(utf32le(cp));

  QByteArray out;
  const auto encodeOne = [&converter, &out](char32_t cp) {
    const QByteArray one = utf32le(cp);
    const char* in = one.constData();
    size_t inLeft = static_cast<size_t>(one.size());
    if (converter.convert(in, inLeft, out))
      return true;
    converter.reset();
    return false;
  };

  out.reserve(Text.size());
  const char* in = input.constData();
  size_t inLeft = static_cast<size_t>(input.size());
  while (!converter.convert(in, inLeft, out)) {
    // The code page lacks the character at `in`: best-fit it on its own.
    converter.reset();
    if (!encodeBestFit(readUtf32le(in), encodeOne))
      out.append('?');
    in += 4;
    inLeft -= 4;
  }
  return out;
}

QString iconvCodePageToText(const QByteArray& Bytes, int CodePage) {
  CodePageConverter converter(CodePage, CodePageConverter::FromCodePage);
  const QByteArray replacement = utf32le(QChar::ReplacementCharacter);
  QByteArray out;
  out.reserve(Bytes.size() * 4);
  const char* in = Bytes.constData();
  size_t inLeft = static_cast<size_t>(Bytes.size());
  while (!converter.convert(in, inLeft, out)) {
    // A byte without a character, or a sequence cut short at the end.
    converter.reset();
    out.append(replacement);
    ++in;
    --inLeft;
  }
  QString text;
  text.reserve(out.size() / 4);
  for (qsizetype i = 0; i + 4 <= out.size(); i += 4) {
    const char32_t cp = readUtf32le(out.constData() + i);
    if (QChar::requiresSurrogates(cp)) {
      text.append(QChar(QChar::highSurrogate(cp)));
      text.append(QChar(QChar::lowSurrogate(cp)));
    } else {
      text.append(QChar(static_cast<char16_t>(cp)));
    }
  }
  return text;
}

}  // namespace

// ---- Format settings ----

TFormatSettings FormatSettings() {
  std::lock_guard lock(formatSettingsMutex);
  return currentFormatSettings();
}

void SetFormatSettings(const TFormatSettings& Settings) {
  std::lock_guard lock(formatSettingsMutex);
  currentFormatSettings() = Settings;
}

void TakeStartupFormatSettings() {
  std::lock_guard lock(formatSettingsMutex);
  startupFormatSettings() = currentFormatSettings();
}

TFormatSettings StartupFormatSettings() {
  std::lock_guard lock(formatSettingsMutex);
  return startupFormatSettings();
}

// ---- Code pages ----

QByteArray TextToCodePage(const QString& Text, int CodePage) {
  switch (CodePage) {
  case CP_ACP:
  case CP_WINDOWS1252:
    return textToWindows1252(Text);
  case CP_UTF8:
    return Text.toUtf8();
  default:
    return textToIconvCodePage(Text, CodePage);
  }
}

QString CodePageToText(const QByteArray& Bytes, int CodePage) {
  switch (CodePage) {
  case CP_ACP:
  case CP_WINDOWS1252:
    return windows1252ToText(Bytes);
  case CP_UTF8:
    return QString::fromUtf8(Bytes);
  default:
    return iconvCodePageToText(Bytes, CodePage);
  }
}

QByteArray AnsiBytes(const QString& Text) { return TextToCodePage(Text, CP_ACP); }
