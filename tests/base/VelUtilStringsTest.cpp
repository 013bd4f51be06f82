/*
 * Tests the text helpers: conversions between QString and byte strings in given code pages,
 * padding and justification, searching and replacing, ASCII-only character classes, whole-text
 * checks and filters, line-break handling and wrapping, and delimited splitting. Byte inputs are
 * written as hex digits through hex(). Most tests are tables run in a loop under SCOPED_TRACE, so
 * a failure shows the input. Nothing here touches shared state, so the tests can run in any order.
 */
#include "VelUtilStrings.h"

#include "VelBase.h"
#include "VelUtilCompatibilidade.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// QByteArray::fromHex reads each pair of hex digits as one byte, so raw byte inputs can be written
// in the source.
QByteArray hex(const char* Digits) {
  return QByteArray::fromHex(Digits);
}

// ---- Conversions between text and byte strings ----

TEST(Conversions, Utf8BytesToString) {
  // An invalid UTF-8 sequence becomes U+FFFD and the bytes after it are decoded normally; empty
  // bytes give an empty string.
  const struct {
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {hex("c328"), QStringLiteral("\uFFFD(")},  // invalid sequence
      {QStringLiteral("Ação €").toUtf8(), QStringLiteral("Ação €")},
      {QByteArray(), QString()},
      // A lone byte-order mark decodes to nothing: read as Windows-1252.
      {hex("efbbbf"), QStringLiteral("ï»¿")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    EXPECT_EQ(Utf8BytesToString(c.bytes), c.expected);
  }
}

// The flag chooses UTF-8 (true) or the ANSI code page (false). The same two bytes give one
// character as UTF-8 and two characters as ANSI.
TEST(Conversions, AnsiBytesToStringChoosesTheDecoder) {
  EXPECT_EQ(AnsiBytesToString(hex("80e7"), false), QStringLiteral("€ç"));
  EXPECT_EQ(AnsiBytesToString(hex("c3a7"), true), QStringLiteral("ç"));
  EXPECT_EQ(AnsiBytesToString(hex("c3a7"), false), QStringLiteral("Ã§"));
}

// Reading UTF-8 bytes as ANSI yields one character per byte, here 4 from a 2-letter word. Encoding
// those characters back with CP_ACP gives the original bytes, so the widening loses nothing.
TEST(Conversions, Utf8BytesWidenOneCharacterPerByte) {
  const QByteArray bytes = StringToUtf8Bytes(QStringLiteral("Áç"));
  EXPECT_EQ(bytes, hex("c381c3a7"));
  const QString widened = AnsiBytesToString(bytes, false);
  EXPECT_EQ(widened.size(), 4);
  EXPECT_EQ(TextToCodePage(widened, CP_ACP), bytes);
}

// Characters that the ANSI page lacks come back as a close letter ("ő" as "o") or as "?". For
// ConvertCodePage, the second argument is the target page and the third the source page. When the
// third is left out, the source is the ANSI page, which is why the third call undoes the second.
TEST(Conversions, RoundTripAnsiAndConvertCodePage) {
  EXPECT_EQ(RoundTripAnsi(QStringLiteral("ő€中Ção")), QStringLiteral("o€?Ção"));
  EXPECT_EQ(ConvertCodePage(hex("4187c66f"), CP_ACP, 850), hex("41e7e36f"));
  EXPECT_EQ(ConvertCodePage(hex("41e7e36f"), 850), hex("4187c66f"));
  EXPECT_EQ(ConvertCodePage(hex("41e7e36f"), CP_UTF8), QStringLiteral("Ação").toUtf8());
}

// The byte value becomes the same code point, not an ANSI character: 0x80 stays U+0080.
TEST(Conversions, ByteToCharWidensLatin1) {
  EXPECT_EQ(ByteToChar(0x41), QChar(u'A'));
  EXPECT_EQ(ByteToChar(0xE7), QChar(u'ç'));
  EXPECT_EQ(ByteToChar(0x80).unicode(), 0x0080);
}

// ---- Padding, cutting and filling ----

TEST(Padding, FillLeftAndFillRight) {
  // Longer text is cut to its first `width` characters by both functions, and shorter text is
  // padded on the named side. A width of zero or less gives an empty string.
  const struct {
    QString text;
    int width;
    QChar fill;
    QString left;
    QString right;
  } cases[] = {
      {QStringLiteral("12345"), 3, u'0', QStringLiteral("123"), QStringLiteral("123")},
      {QStringLiteral("AB"), 4, u'.', QStringLiteral("..AB"), QStringLiteral("AB..")},
      {QStringLiteral("ABC"), 3, u' ', QStringLiteral("ABC"), QStringLiteral("ABC")},
      {QString(), 2, u'*', QStringLiteral("**"), QStringLiteral("**")},
      {QStringLiteral("AB"), 0, u' ', QString(), QString()},
      {QStringLiteral("AB"), -1, u' ', QString(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.width));
    EXPECT_EQ(FillLeft(c.text, c.width, c.fill), c.left);
    EXPECT_EQ(FillRight(c.text, c.width, c.fill), c.right);
  }
}

// ZeroFillText trims whitespace, tabs included, before padding. ZeroFillInt pads the decimal text
// of the number, so a minus ends up after the zeros ("00-5"). It also keeps the leftmost digits
// when cutting (12345 gives "123").
TEST(Padding, ZeroFillAndBlanks) {
  EXPECT_EQ(ZeroFillText(QStringLiteral(" 42 "), 5), QStringLiteral("00042"));
  EXPECT_EQ(ZeroFillText(QStringLiteral("\t7"), 3), QStringLiteral("007"));
  EXPECT_EQ(ZeroFillInt(12345, 3), QStringLiteral("123"));
  EXPECT_EQ(ZeroFillInt(-5, 4), QStringLiteral("00-5"));
  EXPECT_EQ(ZeroFillInt(7, 3), QStringLiteral("007"));
  EXPECT_EQ(Blanks(3), QStringLiteral("   "));
  EXPECT_EQ(Blanks(0), QString());
  EXPECT_EQ(Blanks(-2), QString());
}

// Leading zeros are removed up to the first other character, even a letter; an all-zero text keeps
// a single "0".
TEST(Padding, StripLeadingZeros) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("0"), QStringLiteral("0")},     {QStringLiteral("000"), QStringLiteral("0")},
      {QStringLiteral("0012"), QStringLiteral("12")}, {QString(), QString()},
      {QStringLiteral("100"), QStringLiteral("100")}, {QStringLiteral("00a"), QStringLiteral("a")},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(StripLeadingZeros(text), expected);
  }
}

// The flag decides whether whitespace-only text counts as blank; empty text always gets the
// default. Text that is not blank is returned untrimmed.
TEST(Padding, DefaultIfBlank) {
  const QString def = QStringLiteral("x");
  EXPECT_EQ(DefaultIfBlank(QStringLiteral("  "), def, true), def);
  EXPECT_EQ(DefaultIfBlank(QStringLiteral("  "), def, false), QStringLiteral("  "));
  EXPECT_EQ(DefaultIfBlank(QStringLiteral(" a "), def, true), QStringLiteral(" a "));
  EXPECT_EQ(DefaultIfBlank(QString(), def, false), def);
}

// Separators are removed and the spare width is shared among the gaps. "A|B|C" at 9 leaves 6
// spaces for 2 gaps, 3 each; at 10 the odd space goes to the last gap. "A|B|C|D" at 9 leaves 5 for
// 3 gaps, so the last two gaps get 2.
TEST(Padding, JustifyAtSeparator) {
  const struct {
    QString text;
    int width;
    QChar separator;
    QChar fill;
    bool trimFirst;
    QString expected;
  } cases[] = {
      {QStringLiteral("A|B|C"), 9, u'|', u' ', true, QStringLiteral("A   B   C")},
      {QStringLiteral("A|B|C"), 10, u'|', u' ', true, QStringLiteral("A   B    C")},
      // Leftovers go one each to the last separators.
      {QStringLiteral("A|B|C|D"), 9, u'|', u' ', true, QStringLiteral("A B  C  D")},
      {QStringLiteral("A|B|C"), 9, u'|', u'.', true, QStringLiteral("A...B...C")},
      // No separator: filled on the right.
      {QStringLiteral("AB"), 5, u'|', u'.', true, QStringLiteral("AB...")},
      // Cut to the width first.
      {QStringLiteral("A|B|C"), 3, u'|', u' ', true, QStringLiteral("A B")},
      // Trimmed after counting, before the fill is computed.
      {QStringLiteral("  A|B"), 6, u'|', u' ', true, QStringLiteral("A    B")},
      {QStringLiteral("  A|B"), 6, u'|', u' ', false, QStringLiteral("  A  B")},
      // Separator equal to the fill: U+00FF stands in, and counts too.
      {QStringLiteral("A B C"), 9, u' ', u' ', true, QStringLiteral("A   B   C")},
      {QStringLiteral("AÿB C"), 7, u' ', u' ', true, QStringLiteral("A  B  C")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.width));
    EXPECT_EQ(JustifyAtSeparator(c.text, c.width, c.separator, c.fill, c.trimFirst), c.expected);
  }
}

// ---- Searching and replacing ----

TEST(Searching, TextBetween) {
  // Only the first start marker and the first end marker after it are used. A missing marker gives
  // empty text either way, while an empty content still yields the markers when they are asked
  // for.
  const struct {
    QString text;
    QString start;
    QString end;
    QString without;
    QString with;
  } cases[] = {
      {QStringLiteral("a[b]c"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("b"),
       QStringLiteral("[b]")},
      {QStringLiteral("<x>1</x><x>2</x>"), QStringLiteral("<x>"), QStringLiteral("</x>"),
       QStringLiteral("1"), QStringLiteral("<x>1</x>")},
      {QStringLiteral("abc"), QStringLiteral("["), QStringLiteral("]"), QString(), QString()},
      {QStringLiteral("a[bc"), QStringLiteral("["), QStringLiteral("]"), QString(), QString()},
      // The end marker only counts after the start marker.
      {QStringLiteral("]a[b"), QStringLiteral("["), QStringLiteral("]"), QString(), QString()},
      {QStringLiteral("a[]"), QStringLiteral("["), QStringLiteral("]"), QString(), QStringLiteral("[]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, false), c.without);
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, true), c.with);
  }
}

// The pattern comes first and the text second, and positions count from 1, with 0 meaning not
// found; empty patterns find nothing. CountOccurrences counts overlapping matches ("aa" three
// times in "aaaa"). PosAnsiFrom treats a start of 0 like the beginning and returns 0 for a start
// past the end.
TEST(Searching, PositionsAndCounts) {
  EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("abcab")), 4);
  EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("ab")), 1);
  EXPECT_EQ(LastPos(QStringLiteral("x"), QStringLiteral("abc")), 0);
  EXPECT_EQ(LastPos(QString(), QStringLiteral("abc")), 0);

  EXPECT_EQ(CountOccurrences(QStringLiteral("aaaa"), QStringLiteral("aa")), 3);
  EXPECT_EQ(CountOccurrences(QStringLiteral("abcabc"), QStringLiteral("bc")), 2);
  EXPECT_EQ(CountOccurrences(QStringLiteral("abc"), QString()), 0);

  const QByteArray bytes = "abcb";
  EXPECT_EQ(PosAnsiFrom("b", bytes), 2);
  EXPECT_EQ(PosAnsiFrom("b", bytes, 3), 4);
  EXPECT_EQ(PosAnsiFrom("b", bytes, 4), 4);
  EXPECT_EQ(PosAnsiFrom("b", bytes, 5), 0);
  EXPECT_EQ(PosAnsiFrom("cb", bytes, 0), 3);
  EXPECT_EQ(PosAnsiFrom("", bytes), 0);

  EXPECT_EQ(RemoveAll(QStringLiteral("ab"), QStringLiteral("xabyab")), QStringLiteral("xy"));
  EXPECT_EQ(RemoveAll(QString(), QStringLiteral("xy")), QStringLiteral("xy"));
}

// A character is upper-cased only if its capital has the same length, so every index in the result
// matches the input.
TEST(Searching, UpperCaseSameLengthKeepsEveryPosition) {
  // "ß" has no one-character capital; a letter beyond U+FFFF (Deseret) keeps
  // its surrogate pair.
  EXPECT_EQ(UpperCaseSameLength(QStringLiteral("straße ação")), QStringLiteral("STRAßE AÇÃO"));
  const QString deseret = QString::fromUcs4(U"x\U00010428y");
  EXPECT_EQ(UpperCaseSameLength(deseret), QString::fromUcs4(U"X\U00010400Y"));
}

// Without rfReplaceAll only the first match is replaced. With rfIgnoreCase, "STRAßE" matches
// "Straße" but not "STRASSE", because "ß" is never expanded. An empty old pattern leaves the text
// unchanged.
TEST(Searching, ReplaceAllFast) {
  const int all = rfReplaceAll;
  const int allNoCase = rfReplaceAll | rfIgnoreCase;
  const struct {
    QString text;
    QString oldPattern;
    QString newPattern;
    int flags;
    QString expected;
  } cases[] = {
      {QString(), QStringLiteral("a"), QStringLiteral("b"), all, QString()},
      {QStringLiteral("abc"), QString(), QStringLiteral("x"), all, QStringLiteral("abc")},
      {QStringLiteral("abcabc"), QStringLiteral("b"), QStringLiteral("X"), all, QStringLiteral("aXcaXc")},
      {QStringLiteral("abcabc"), QStringLiteral("b"), QStringLiteral("X"), 0, QStringLiteral("aXcabc")},
      {QStringLiteral("abcabc"), QStringLiteral("bc"), QString(), all, QStringLiteral("aa")},
      {QStringLiteral("abcabc"), QStringLiteral("b"), QStringLiteral("<b>"), all,
       QStringLiteral("a<b>ca<b>c")},
      // Matches do not overlap.
      {QStringLiteral("aaa"), QStringLiteral("aa"), QStringLiteral("b"), all, QStringLiteral("ba")},
      {QStringLiteral("AbCabc"), QStringLiteral("BC"), QStringLiteral("x"), allNoCase,
       QStringLiteral("Axax")},
      {QStringLiteral("AbCabc"), QStringLiteral("BC"), QStringLiteral("x"), all, QStringLiteral("AbCabc")},
      {QStringLiteral("AbCabc"), QStringLiteral("bc"), QStringLiteral("x"), rfIgnoreCase,
       QStringLiteral("Axabc")},
      {QStringLiteral("1-2-3"), QStringLiteral("-"), QStringLiteral("+"), allNoCase, QStringLiteral("1+2+3")},
      // "ß" keeps its length when upper-cased, so positions stay aligned.
      {QStringLiteral("ßa-A"), QStringLiteral("a"), QStringLiteral("x"), allNoCase, QStringLiteral("ßx-x")},
      {QStringLiteral("Straße STRASSE straße"), QStringLiteral("STRAßE"), QStringLiteral("X"), allNoCase,
       QStringLiteral("X STRASSE X")},
      // More matches than the first room for positions.
      {QStringLiteral("a").repeated(100), QStringLiteral("a"), QStringLiteral("bb"), all,
       QStringLiteral("b").repeated(200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " / " + c.oldPattern.toStdString());
    EXPECT_EQ(ReplaceAllFast(c.text, c.oldPattern, c.newPattern, c.flags), c.expected);
  }
}

// ---- Character classes ----

TEST(CharacterClasses, Table) {
  // Every predicate is ASCII-only: accented, fullwidth and Arabic-Indic characters fail. The
  // Base64 set is letters, digits, "+" and "/", without the "=" padding.
  const struct {
    char16_t c;
    bool letter, digit, hexDigit, base64, letterOrDigit;
  } cases[] = {
      {u'A', true, false, true, true, true},   {u'z', true, false, false, true, true},
      {u'G', true, false, false, true, true},  {u'f', true, false, true, true, true},
      {u'0', false, true, true, true, true},   {u'9', false, true, true, true, true},
      {u'+', false, false, false, true, false}, {u'/', false, false, false, true, false},
      {u'=', false, false, false, false, false}, {u' ', false, false, false, false, false},
      {u'é', false, false, false, false, false},
      {0xFF21, false, false, false, false, false},  // fullwidth "A"
      {0x0663, false, false, false, false, false},  // Arabic-Indic digit three
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    const QChar ch(c.c);
    EXPECT_EQ(IsAsciiLetter(ch), c.letter);
    EXPECT_EQ(IsDigitChar(ch), c.digit);
    EXPECT_EQ(IsHexChar(ch), c.hexDigit);
    EXPECT_EQ(IsBase64Char(ch), c.base64);
    EXPECT_EQ(IsLetterOrDigit(ch), c.letterOrDigit);
  }
}

// ---- Whole-text tests and filters ----

TEST(TextTests, EmptyTextEdges) {
  // IsBlank does not trim: only empty text is blank.
  EXPECT_TRUE(IsBlank(QString()));
  EXPECT_FALSE(IsBlank(QStringLiteral(" ")));
  EXPECT_TRUE(IsNotBlank(QStringLiteral(" ")));
  // With no characters, IsDigitText is false, but IsHexText and IsAlphaNumericText hold for empty
  // text.
  EXPECT_FALSE(IsDigitText(QString()));
  EXPECT_TRUE(IsHexText(QString()));
  EXPECT_TRUE(IsAlphaNumericText(QString()));
}

// These checks are ASCII-only, so Arabic-Indic digits and accented letters fail them.
TEST(TextTests, WholeTextClasses) {
  EXPECT_TRUE(IsDigitText(QStringLiteral("0123")));
  EXPECT_FALSE(IsDigitText(QStringLiteral("12a")));
  EXPECT_FALSE(IsDigitText(QStringLiteral("\u0661\u0662")));
  EXPECT_TRUE(IsAlphaNumericText(QStringLiteral("aZ9")));
  EXPECT_FALSE(IsAlphaNumericText(QStringLiteral("ação")));
  EXPECT_TRUE(IsHexText(QStringLiteral("0aF9")));
  EXPECT_FALSE(IsHexText(QStringLiteral("0g")));
}

// A valid text is non-empty, has a length that is a multiple of 4 and contains no spaces. It may
// end in at most two "=". Three pads, a length of 3 or a "=" inside the text fail.
TEST(TextTests, IsBase64Text) {
  const std::vector<std::pair<QString, bool>> cases = {
      {QString(), false},
      {QStringLiteral("QUJD"), true},
      {QStringLiteral("QUI="), true},
      {QStringLiteral("QQ=="), true},
      {QStringLiteral("QUJDRA=="), true},
      {QStringLiteral("Q+/9"), true},
      {QStringLiteral("Q==="), false},
      {QStringLiteral("===="), false},
      {QStringLiteral("QQ="), false},
      {QStringLiteral("Q=Q="), false},
      {QStringLiteral("QU D"), false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(IsBase64Text(text), expected);
  }
}

TEST(TextTests, Filters) {
  // Only ASCII digits survive, so the Arabic-Indic three is dropped; accented letters are dropped
  // like punctuation and spaces.
  EXPECT_EQ(KeepDigits(QStringLiteral("a1-2 \u06633")), QStringLiteral("123"));
  EXPECT_EQ(KeepLettersAndDigits(QStringLiteral("Ação-1 b")), QStringLiteral("Ao1b"));
}

TEST(TextTests, ToPlainAscii) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("Ação"), QStringLiteral("Acao")},
      {QStringLiteral("Ñ"), QStringLiteral("N")},
      {QStringLiteral("ÿ"), QStringLiteral("y")},
      {QStringLiteral("a\tb"), QStringLiteral("a b")},
      {QStringLiteral("1€"), QStringLiteral("1 ")},
      {QStringLiteral("a\bb\nc\rd"), QStringLiteral("a\bb\nc\rd")},
      {QStringLiteral("\x7f\x01\u00a1\u00bf\u0081"), QStringLiteral("     ")},
      {QStringLiteral("ÀÇÈÌÐÒ×ØÙÝÞß"), QStringLiteral("ACEIDOx0UYbB")},
      {QStringLiteral("àçèìðñò÷øùýþ"), QStringLiteral("aceiono/0uyb")},
      {QStringLiteral("ő中"), QStringLiteral("o?")},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(ToPlainAscii(text), expected);
    // The byte form folds the Windows-1252 bytes of the text the same way.
    EXPECT_EQ(PlainAsciiBytes(AnsiBytes(text)), expected.toLatin1());
  }
}

// Only a to z change: accented letters, other scripts, every byte above 7F
// (of whatever code page) and the characters next to the range stay.
TEST(TextTests, AsciiUpperCase) {
  // Only a to z change, even in text such as "ação", which becomes "AçãO".
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("abc xyz"), QStringLiteral("ABC XYZ")},
      {QStringLiteral("`a{z@Z["), QStringLiteral("`A{Z@Z[")},
      {QStringLiteral("ação ß ÿ"), QStringLiteral("AçãO ß ÿ")},
      {QStringLiteral("pcx.png"), QStringLiteral("PCX.PNG")},
      {QString(), QString()},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(AsciiUpperCase(text), expected);
  }
  // The byte overload follows the same rule, so bytes above 7F pass through unchanged.
  EXPECT_EQ(AsciiUpperCase(QByteArray("a\xe7\xe3o\xff{z}")), QByteArray("A\xe7\xe3O\xff{Z}"));
  EXPECT_EQ(AsciiUpperChar(u'q'), u'Q');
  EXPECT_EQ(AsciiUpperChar(u'\u00e9'), u'\u00e9');
  EXPECT_EQ(AsciiUpperByte('\xe9'), '\xe9');
}

// ---- Lines and lists ----

TEST(Lines, NormalizeLineBreaks) {
  // Each "\r\n", lone "\r" or lone "\n" becomes the new break, so "a\r\r\nb" gives two breaks.
  // Text made only of whitespace is returned unchanged, breaks included.
  const struct {
    QString text;
    QString newBreak;
    QString expected;
  } cases[] = {
      {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r\n")},
      {QStringLiteral(" \t\r\n "), QStringLiteral("<br>"), QStringLiteral(" \t\r\n ")},
      {QString(), QStringLiteral("\r\n"), QString()},
      {QStringLiteral("a\rb"), QStringLiteral("\r\n"), QStringLiteral("a\r\nb")},
      {QStringLiteral("a\r\nb\nc\r"), QStringLiteral("\n"), QStringLiteral("a\nb\nc\n")},
      {QStringLiteral("a\r\nb\nc\r"), QStringLiteral("<br>"), QStringLiteral("a<br>b<br>c<br>")},
      {QStringLiteral("a\r\r\nb"), QStringLiteral("\r\n"), QStringLiteral("a\r\n\r\nb")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(NormalizeLineBreaks(c.text, c.newBreak), c.expected);
  }
}

TEST(Lines, WrapLines) {
  // Every output line ends in "\n", and a "\r\n" in the input counts as one break. A maxLines of 0
  // means no limit. With pad, a short final line is filled with spaces to the column count. In
  // "abcd\ne", "abc" fills the width and "d" then ends at its own break.
  const struct {
    QByteArray text;
    int columns;
    int maxLines;
    bool pad;
    QByteArray expected;
  } cases[] = {
      {"abcdefgh", 3, 0, false, "abc\ndef\ngh\n"},
      {"abcdefgh", 3, 0, true, "abc\ndef\ngh \n"},
      {"abcdefgh", 3, 2, false, "abc\ndef\n"},
      {"ab\ncdef", 3, 0, false, "ab\ncde\nf\n"},
      {"ab\r\ncd", 3, 0, false, "ab\ncd\n"},
      // A line break right at the column limit is consumed with the line.
      {"abc\ndef", 3, 0, false, "abc\ndef\n"},
      {"abcd\ne", 3, 0, false, "abc\nd\ne\n"},
      {"\n\n", 3, 0, false, "\n\n"},
      // Never break right after "<" or "</".
      {"ab<cdef", 3, 0, false, "ab<cd\nef\n"},
      {"a</bcdef", 3, 0, false, "a</bc\ndef\n"},
      {"a<", 5, 0, false, "a<\n"},
      // Nothing to wrap: one line break, padded when asked.
      {"", 3, 0, false, "\n"},
      {"", 3, 0, true, "   \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.columns));
    EXPECT_EQ(WrapLines(c.text, c.columns, c.maxLines, c.pad), c.expected);
  }
}

// A column count of zero or less throws instead of wrapping.
TEST(Lines, WrapLinesRefusesZeroColumns) {
  EXPECT_THROW(WrapLines("abc", 0), Exception);
  EXPECT_THROW(WrapLines("abc", -3), Exception);
}

// Candidates are tried in their own order, not by where they appear in the text. ";" wins over "|"
// by default, and with ",;" the comma wins. When no candidate occurs, a space is returned.
TEST(Lines, DetectDelimiter) {
  EXPECT_EQ(DetectDelimiter(QStringLiteral("a|b;c")), QChar(u';'));
  EXPECT_EQ(DetectDelimiter(QStringLiteral("a|b")), QChar(u'|'));
  EXPECT_EQ(DetectDelimiter(QStringLiteral("abc")), QChar(u' '));
  EXPECT_EQ(DetectDelimiter(QStringLiteral("a;b,c"), QStringLiteral(",;")), QChar(u','));
  EXPECT_EQ(DetectDelimiter(QStringLiteral("a;b"), QStringLiteral("#")), QChar(u' '));
}

// Fields are kept untrimmed and empty ones are kept, so a trailing delimiter adds an empty last
// field. Inside quotes, a doubled quote gives one quote and delimiters are plain text. Text after
// a closing quote joins the field, and an unclosed quote runs to the end. A quote that does not
// open a field is kept as written.
TEST(Lines, AddDelimitedText) {
  const struct {
    QString text;
    QChar delimiter;
    QChar quote;
    QStringList pieces;
  } cases[] = {
      {QStringLiteral("a,b,c"), u',', u'"', {"a", "b", "c"}},
      {QStringLiteral(" a , b "), u',', u'"', {" a ", " b "}},
      {QStringLiteral("a,,b"), u',', u'"', {"a", "", "b"}},
      {QStringLiteral("a,"), u',', u'"', {"a", ""}},
      {QStringLiteral(",a"), u',', u'"', {"", "a"}},
      {QStringLiteral(","), u',', u'"', {"", ""}},
      {QStringLiteral("\"a,b\",c"), u',', u'"', {"a,b", "c"}},
      {QStringLiteral("\"say \"\"hi\"\"\",x"), u',', u'"', {"say \"hi\"", "x"}},
      {QStringLiteral("\"ab\"cd,e"), u',', u'"', {"abcd", "e"}},
      {QStringLiteral("\"open,x"), u',', u'"', {"open,x"}},
      {QStringLiteral("\"a\","), u',', u'"', {"a", ""}},
      {QStringLiteral("\"\""), u',', u'"', {""}},
      {QStringLiteral("a\"b\",c"), u',', u'"', {"a\"b\"", "c"}},
      {QStringLiteral("'a;b';c"), u';', u'\'', {"a;b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // The list starts non-empty to show that pieces are appended after existing items and that the
    // return value counts only the added ones.
    QStringList target = {QStringLiteral("kept")};
    EXPECT_EQ(AddDelimitedText(c.text, c.delimiter, target, c.quote), c.pieces.size());
    EXPECT_EQ(target, QStringList{QStringLiteral("kept")} + c.pieces);
  }
}

TEST(Lines, AddDelimitedTextOfEmptyTextLeavesTheListAlone) {
  // Unlike ",", which yields two empty fields, empty text adds no field and returns 0.
  QStringList target = {QStringLiteral("kept")};
  EXPECT_EQ(AddDelimitedText(QString(), u',', target), 0);
  EXPECT_EQ(target, QStringList{QStringLiteral("kept")});
}

}  // namespace
