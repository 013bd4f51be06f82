/*
 * Checks the string helpers: padding and cutting to a width, zero-filling, digit tests, cutting
 * tokens and wrapped lines off the front of a text, folding accented letters, and writing an
 * amount in Portuguese words. Most tests are tables of cases whose results are computed while the
 * table is built, then compared in a loop under a trace that names the failing row. The token and
 * line cutters change the text passed to them, so those tests copy each input first and check what
 * is left behind as well as what was returned.
 */
#include "EuString.h"

#include "VelBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// ---- Padding and zero-filling ----

TEST(EuStringPadding, PadsAndCutsToTheFirstCharacters) {
  // Result holds the helper's output, computed when the table is built, so every call runs before
  // the first comparison.
  struct Case {
    const char* Name;
    QString Result;
    QString Expected;
  };
  const std::vector<Case> cases = {
      {"PadRight fills", PadRight(QStringLiteral("ab"), 5), QStringLiteral("ab   ")},
      {"PadRight with fill", PadRight(QStringLiteral("ab"), 4, u'.'), QStringLiteral("ab..")},
      {"PadRight cuts", PadRight(QStringLiteral("abcdef"), 3), QStringLiteral("abc")},
      {"PadRight width 0", PadRight(QStringLiteral("abc"), 0), QString()},
      {"PadRight negative width", PadRight(QStringLiteral("abc"), -2), QString()},
      {"PadRight empty", PadRight(QString(), 2, u'x'), QStringLiteral("xx")},
      {"PadLeft fills", PadLeft(QStringLiteral("ab"), 5), QStringLiteral("   ab")},
      // A longer text keeps its LEFT part, also when padding on the left.
      {"PadLeft cuts", PadLeft(QStringLiteral("123456"), 4), QStringLiteral("1234")},
      {"PadLeft width 0", PadLeft(QStringLiteral("abc"), 0), QString()},
      {"StrZero integer", StrZero(42, 5), QStringLiteral("00042")},
      {"StrZero integer cut", StrZero(1234567, 5), QStringLiteral("12345")},
      {"StrZero negative", StrZero(-5, 4), QStringLiteral("00-5")},
      {"StrZero width 0", StrZero(7, 0), QString()},
      {"StrZero text", StrZero(QStringLiteral("42"), 5), QStringLiteral("00042")},
      // The text form does not trim: the blank stays inside the width.
      {"StrZero text keeps blank", StrZero(QStringLiteral("42 "), 5), QStringLiteral("0042 ")},
      {"StrZero text cut", StrZero(QStringLiteral("1234567"), 5), QStringLiteral("12345")},
      {"Replicate", Replicate(u'-', 3), QStringLiteral("---")},
      {"Replicate 0", Replicate(u'-', 0), QString()},
      {"Replicate negative", Replicate(u'-', -1), QString()},
      {"Space", Space(3), QStringLiteral("   ")},
      {"Space negative", Space(-3), QString()},
      {"TrimBlanks", TrimBlanks(QStringLiteral(" \t a b \r\n\x01")), QStringLiteral("a b")},
      {"TrimBlanks keeps other spaces", TrimBlanks(QStringLiteral("\u00A0x ")), QStringLiteral("\u00A0x")},
  };
  for (const Case& c : cases) {
    // Labels any failure in this pass with the row's name, so one broken case in the table can be
    // found.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Result, c.Expected);
  }
}

TEST(EuStringDigits, TestsAndFiltersDigits) {
  EXPECT_TRUE(IsAllDigits(QStringLiteral("0123456789")));
  // An empty string does not count as all digits.
  EXPECT_FALSE(IsAllDigits(QString()));
  EXPECT_FALSE(IsAllDigits(QStringLiteral("12 ")));
  EXPECT_FALSE(IsAllDigits(QStringLiteral("-1")));
  // Other scripts' digits are not 0 to 9.
  EXPECT_FALSE(IsAllDigits(QStringLiteral("١٢")));
  // Only the ASCII digits survive, in their order: "(11) 9.876-5432" keeps 1,1,9,8,7,6,5,4,3,2,
  // ten characters.
  EXPECT_EQ(OnlyDigits(QStringLiteral("(11) 9.876-5432")), QStringLiteral("1198765432"));
  EXPECT_EQ(OnlyDigits(QStringLiteral("abc")), QString());
}

// ---- Tokens ----

TEST(EuStringExtractToken, CutsTokensAtTheDelimiter) {
  // Result is the expected return value, Token the expected cut-off part, and Rest what the text
  // should hold afterwards.
  struct Case {
    QString Text;
    QString Delimiters;
    bool Result;
    QString Token;
    QString Rest;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("10:30"), QStringLiteral(":"), true, QStringLiteral("10"), QStringLiteral("30")},
      {QStringLiteral("1030"), QStringLiteral(":"), true, QStringLiteral("1030"), QString()},
      {QStringLiteral(":30"), QStringLiteral(":"), true, QString(), QStringLiteral("30")},
      {QStringLiteral("10:"), QStringLiteral(":"), true, QStringLiteral("10"), QString()},
      {QStringLiteral("a;b,c"), QStringLiteral(",;"), true, QStringLiteral("a"), QStringLiteral("b,c")},
      // A character above U+00FF never delimits.
      {QStringLiteral("a€b"), QStringLiteral("€"), true, QStringLiteral("a€b"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    // ExtractToken changes its first argument, so each case works on a copy of the table's text.
    QString text = c.Text;
    // The token starts as a marker, so a case that leaves it unwritten fails; every row here
    // expects it overwritten, even with an empty string, as in ":30".
    QString token = QStringLiteral("untouched");
    EXPECT_EQ(ExtractToken(text, token, c.Delimiters), c.Result);
    EXPECT_EQ(token, c.Token);
    EXPECT_EQ(text, c.Rest);
  }
}

TEST(EuStringExtractToken, EmptyTextGivesFalseAndLeavesBothAlone) {
  QString text;
  QString token = QStringLiteral("before");
  // With nothing left to cut, the token keeps its old value and the call returns false; a loop
  // like the one below ends only because of this.
  EXPECT_FALSE(ExtractToken(text, token, u':'));
  EXPECT_EQ(token, QStringLiteral("before"));
  EXPECT_TRUE(text.isEmpty());
}

TEST(EuStringExtractToken, CharacterFormWalksThroughTheParts) {
  QString text = QStringLiteral("09:30:15");
  QString token;
  QStringList parts;
  // "09:30:15" gives "09", then "30", then "15" with an empty rest, and the next call on the empty
  // text returns false.
  while (ExtractToken(text, token, u':'))
    parts << token;
  EXPECT_EQ(parts, QStringList({QStringLiteral("09"), QStringLiteral("30"), QStringLiteral("15")}));
}

// ---- Lines ----

// Every line ExtractLine cuts off Text until it is empty.
QStringList allLines(QString Text, int Width) {
  // The guard stops after 100 lines, so a call that fails to shorten Text ends in a failed
  // comparison instead of a hang.
  QStringList lines;
  for (int guard = 0; !Text.isEmpty() && guard < 100; ++guard)
    lines << ExtractLine(Text, Width);
  return lines;
}

TEST(EuStringExtractLine, BreaksParagraphsIntoLines) {
  struct Case {
    const char* Name;
    QString Text;
    int Width;
    QStringList Lines;
  };
  // For "last blank within width" the first 7 characters are "aa bb c"; the last blank among them
  // is at index 5, so "aa bb" is cut, the blank is dropped, and "cc dd" fits in one line.
  const std::vector<Case> cases = {
      {"two words", QStringLiteral("abcdef ghijkl"), 10,
       {QStringLiteral("abcdef"), QStringLiteral("ghijkl")}},
      {"fits", QStringLiteral("  short  "), 10, {QStringLiteral("short")}},
      {"exact width", QStringLiteral("abcdefghij"), 10, {QStringLiteral("abcdefghij")}},
      {"CR LF", QStringLiteral("ab\r\ncd"), 10, {QStringLiteral("ab"), QStringLiteral("cd")}},
      {"lone CR", QStringLiteral("ab\rcd"), 10, {QStringLiteral("ab"), QStringLiteral("cd")}},
      {"lone LF", QStringLiteral("ab\ncd"), 10, {QStringLiteral("ab"), QStringLiteral("cd")}},
      {"long word cut hard", QStringLiteral("abcdefghijklmnop"), 6,
       {QStringLiteral("abcdef"), QStringLiteral("ghijkl"), QStringLiteral("mnop")}},
      {"last blank within width", QStringLiteral("aa bb cc dd"), 7,
       {QStringLiteral("aa bb"), QStringLiteral("cc dd")}},
      // Only a blank at or before the width counts, and a break beyond it
      // waits for its turn.
      {"break beyond width", QStringLiteral("abc def ghi\r\nx"), 7,
       {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("ghi"), QStringLiteral("x")}},
      {"blank lines vanish", QStringLiteral("a\r\n\r\n\r\nb"), 5, {QStringLiteral("a"), QStringLiteral("b")}},
      {"only blanks", QStringLiteral(" \t\r\n "), 5, {QString()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(allLines(c.Text, c.Width), c.Lines);
  }
}

TEST(EuStringExtractLine, LeavesTheRestInTheText) {
  QString text = QStringLiteral("abcdef ghijkl");
  EXPECT_EQ(ExtractLine(text, 10), QStringLiteral("abcdef"));
  EXPECT_EQ(text, QStringLiteral("ghijkl"));

  // Only the CR is taken with the first line, leaving "\ncd"; the next call drops that leading LF
  // before taking "cd".
  text = QStringLiteral("ab\r\ncd");
  EXPECT_EQ(ExtractLine(text, 10), QStringLiteral("ab"));
  EXPECT_EQ(text, QStringLiteral("\ncd"));
  EXPECT_EQ(ExtractLine(text, 10), QStringLiteral("cd"));
  EXPECT_TRUE(text.isEmpty());
}

TEST(EuStringExtractLine, RefusesAWidthBelowOne) {
  // A width of 0 would cut nothing and a caller's loop would never end.
  QString text = QStringLiteral("abc");
  EXPECT_THROW(ExtractLine(text, 0), Exception);
  // The refusal comes before any change, so the caller's text is left whole.
  EXPECT_EQ(text, QStringLiteral("abc"));
}

// ---- Accents ----

TEST(EuStringRemoveAccents, FoldsAccentedLettersOnly) {
  // Every accented capital and small letter shown here maps to its base letter, and the spaces
  // keep the positions of each group.
  EXPECT_EQ(RemoveAccents(QStringLiteral("ÀÁÂÃÄÅ Ç ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖ ÙÚÛÜ Ý")),
            QStringLiteral("AAAAAA C EEEE IIII N OOOOO UUUU Y"));
  EXPECT_EQ(RemoveAccents(QStringLiteral("àáâãäå ç èéêë ìíîï ñ òóôõö ùúûü ý ÿ")),
            QStringLiteral("aaaaaa c eeee iiii n ooooo uuuu y y"));
  // Ÿ lies outside the range of the other letters and is still folded to Y.
  EXPECT_EQ(RemoveAccents(QStringLiteral("Ÿ")), QStringLiteral("Y"));
  // Kept as they are, and nothing is blanked.
  const QString kept = QStringLiteral("Ææ Ð ð Øø Þþ ß × ÷ € ő ~");
  EXPECT_EQ(RemoveAccents(kept), kept);
  EXPECT_EQ(RemoveAccents(QStringLiteral("Ação Orçamento")), QStringLiteral("Acao Orcamento"));
  // Empty input gives empty output.
  EXPECT_EQ(RemoveAccents(QString()), QString());
}

// ---- Amount in words ----

TEST(EuStringAmountInWords, WritesAmountsInPortuguese) {
  struct Case {
    double Amount;
    QString Expected;
  };
  // An amount is written as its whole part with the plural or singular currency word, then a comma
  // and the cents; with no whole part the cents are followed by "DE" and the singular name, as in
  // 0.5 giving "CINQUENTA CENTAVOS DE REAL".
  const std::vector<Case> cases = {
      {0, QStringLiteral("ZERO REAIS")},
      {1, QStringLiteral("UM REAL")},
      {2, QStringLiteral("DOIS REAIS")},
      {15, QStringLiteral("QUINZE REAIS")},
      {45, QStringLiteral("QUARENTA E CINCO REAIS")},
      {100, QStringLiteral("CEM REAIS")},
      {105, QStringLiteral("CENTO E CINCO REAIS")},
      {120, QStringLiteral("CENTO E VINTE REAIS")},
      {999, QStringLiteral("NOVECENTOS E NOVENTA E NOVE REAIS")},
      {1000, QStringLiteral("UM MIL REAIS")},
      {1001, QStringLiteral("UM MIL E UM REAIS")},
      {1234.56, QStringLiteral("UM MIL E DUZENTOS E TRINTA E QUATRO REAIS, CINQUENTA E SEIS CENTAVOS")},
      {3333, QStringLiteral("TRÊS MIL E TREZENTOS E TRINTA E TRÊS REAIS")},
      {2500000, QStringLiteral("DOIS MILHÕES, QUINHENTOS MIL REAIS")},
      {2000000, QStringLiteral("DOIS MILHÕES REAIS")},
      {1000000, QStringLiteral("UM MILHÃO DE REAIS")},
      {1000001, QStringLiteral("UM MILHÃO E UM REAIS")},
      {10000000, QStringLiteral("DEZ MILHÕES DE REAIS")},
      {1000000000, QStringLiteral("UM BILHÃO DE REAIS")},
      {3000005000.01, QStringLiteral("TRÊS BILHÕES, CINCO MIL REAIS, UM CENTAVO")},
      {0.5, QStringLiteral("CINQUENTA CENTAVOS DE REAL")},
      {0.01, QStringLiteral("UM CENTAVO DE REAL")},
      {1.01, QStringLiteral("UM REAL, UM CENTAVO")},
      // Rounded to cents before it is written: the currency word follows.
      {0.999, QStringLiteral("UM REAL")},
      {1.996, QStringLiteral("DOIS REAIS")},
      {0.004, QStringLiteral("ZERO REAIS")},
      {0.005, QStringLiteral("UM CENTAVO DE REAL")},
  };
  for (const Case& c : cases) {
    // Names the failing amount in the trace.
    SCOPED_TRACE(c.Amount);
    EXPECT_EQ(AmountInWords(c.Amount, QStringLiteral("REAL"), QStringLiteral("REAIS")), c.Expected);
  }
}

TEST(EuStringAmountInWords, UpperCasesTheCurrencyNamesInPlace) {
  // The given names are upper-cased for the output, so callers may pass them in any case.
  EXPECT_EQ(AmountInWords(1, QStringLiteral("dólar"), QStringLiteral("dólares")),
            QStringLiteral("UM DÓLAR"));
  // Each character is upper-cased where it stands: ß stays one ß, giving "MAßE" and not a longer
  // word.
  EXPECT_EQ(AmountInWords(3, QStringLiteral("maß"), QStringLiteral("maße")),
            QStringLiteral("TRÊS MAßE"));
}

TEST(EuStringAmountInWords, RefusesAmountsOutsideItsRange) {
  // Negative amounts are refused with EConvertError.
  EXPECT_THROW(AmountInWords(-1, QStringLiteral("REAL"), QStringLiteral("REAIS")), EConvertError);
  // The range ends below one trillion: 1e12 is refused while 999999999999.99, twelve whole digits
  // and cents, is written.
  EXPECT_THROW(AmountInWords(1e12, QStringLiteral("REAL"), QStringLiteral("REAIS")), EConvertError);
  EXPECT_NO_THROW(AmountInWords(999999999999.99, QStringLiteral("REAL"), QStringLiteral("REAIS")));
}

}  // namespace
