/*
 * Tests the entity, declaration, tag and markup helpers of VelUtilXMLHTML by checking fixed inputs
 * against expected strings. ParseHtmlEntities and ContainsMarkupIgnoringCase are also compared,
 * over hand-picked and seeded random inputs, against plain reference versions built on
 * QString::replace and QString::contains. The XML tests build their expected strings from
 * kUtf8Declaration, so ConvertXmlToUtf8, DecodeUtf8Xml and InsertXmlDeclarationIfMissing are held
 * to that exact declaration text. No test shares state with another.
 */
#include "VelUtilXMLHTML.h"

#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The declaration that ConvertXmlToUtf8 puts in front, DecodeUtf8Xml takes off and
// InsertXmlDeclarationIfMissing inserts by default; the tests compare against its exact
// characters.
const QString kUtf8Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Each entity gets one pass over the text, in table order, so whether a produced entity is decoded
// again depends only on whether its own pass comes later.
TEST(ParseHtmlEntities, DecodesEachEntityInOnePassInTableOrder) {
  struct Case {
    QByteArray Input;
    QString Expected;
  };
  // Each case pairs raw bytes with the text expected after decoding them as Windows-1252 (IsUTF8
  // false).
  const std::vector<Case> cases = {
      {"&amp;amp;", QStringLiteral("&amp;")},  // the "&amp;" produced is not decoded again
      {"&amp;lt;", QStringLiteral("<")},       // the later "&lt;" pass decodes it
      {"a &lt;b&gt; &quot;c&quot; &#39;d&apos;", QStringLiteral("a <b> \"c\" 'd'")},
      {"&Ccedil;&atilde;o &eacute; &Uuml;ber &otilde;&ocirc;&uacute;",
       QStringLiteral("Ção é Über õôú")},
      // Other numeric entities and names in another case stay.
      {"&#233; &AMP; &Amp; &nbsp;", QStringLiteral("&#233; &AMP; &Amp; &nbsp;")},
      {"", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input.toStdString());
    // The second argument true asks for decoding; the third is IsUTF8 and chooses how the bytes
    // become characters before any entity is replaced.
    EXPECT_EQ(ParseHtmlEntities(c.Input, true, false), c.Expected);
  }
}

// The entity passes work on characters, so the byte-to-character step alone decides how non-ASCII
// bytes come out.
TEST(ParseHtmlEntities, DecodesBytesAsUtf8OrWindows1252) {
  const QByteArray utf8 = QStringLiteral("Ação &amp; €").toUtf8();
  // With IsUTF8 true the multi-byte sequences become single characters and only "&amp;" is
  // replaced.
  EXPECT_EQ(ParseHtmlEntities(utf8, true, true), QStringLiteral("Ação & €"));
  // The same bytes read as Windows-1252: one character per byte.
  EXPECT_EQ(ParseHtmlEntities("A\xE7\xE3o \x80", true, false), QStringLiteral("Ação €"));
  // No detection happens: two bytes that form one UTF-8 character still give two characters when
  // IsUTF8 is false.
  EXPECT_EQ(ParseHtmlEntities("\xC3\xA7", true, false), QStringLiteral("Ã§"));
}

// Encoding runs when the second argument is false; the apostrophe becomes "&#39;", not "&apos;".
TEST(ParseHtmlEntities, EncodesMarkupCharactersOfWindows1252Text) {
  EXPECT_EQ(ParseHtmlEntities("a<b>&\"c\" 'd'", false),
            QStringLiteral("a&lt;b&gt;&amp;&quot;c&quot; &#39;d&#39;"));
  // An existing entity is encoded again, and IsUTF8 plays no part.
  EXPECT_EQ(ParseHtmlEntities("&lt;\xE7", false, true), QStringLiteral("&amp;lt;ç"));
}

// The entities rewritten the plain way, one whole-text replace per entity
// in table order: what ParseHtmlEntities must keep giving, quirks included.
QString decodedOneEntityAtATime(const QByteArray& Text, bool IsUTF8) {
  // Order matters: "&amp;" comes first, so "&amp;lt;" becomes "&lt;" and the later "&lt;" pass
  // turns it into "<", while "&amp;amp;" becomes "&amp;" and is never seen by the "&amp;" pass
  // again.
  static const std::vector<std::pair<QString, QString>> table = {
      {"&amp;", "&"},       {"&lt;", "<"},        {"&gt;", ">"},        {"&quot;", "\""},
      {"&#39;", "'"},       {"&aacute;", "á"},    {"&Aacute;", "Á"},    {"&acirc;", "â"},
      {"&Acirc;", "Â"},     {"&atilde;", "ã"},    {"&Atilde;", "Ã"},    {"&agrave;", "à"},
      {"&Agrave;", "À"},    {"&eacute;", "é"},    {"&Eacute;", "É"},    {"&ecirc;", "ê"},
      {"&Ecirc;", "Ê"},     {"&iacute;", "í"},    {"&Iacute;", "Í"},    {"&oacute;", "ó"},
      {"&Oacute;", "Ó"},    {"&otilde;", "õ"},    {"&Otilde;", "Õ"},    {"&ocirc;", "ô"},
      {"&Ocirc;", "Ô"},     {"&uacute;", "ú"},    {"&Uacute;", "Ú"},    {"&uuml;", "ü"},
      {"&Uuml;", "Ü"},      {"&ccedil;", "ç"},    {"&Ccedil;", "Ç"},    {"&apos;", "'"},
  };
  // The bytes become characters first, with the same IsUTF8 choice, so entity matching happens on
  // the decoded text.
  QString result = AnsiBytesToString(Text, IsUTF8);
  // Each replace scans the whole current text, including what earlier replaces produced, and swaps
  // non-overlapping matches from left to right.
  for (const auto& [entity, character] : table)
    result.replace(entity, character);
  return result;
}

// Reference encoder: the text is read in the CP_ACP code page, then each of the five markup
// characters is replaced across the whole text.
QString encodedOneCharacterAtATime(const QByteArray& Text) {
  QString result = CodePageToText(Text, CP_ACP);
  // "&" must go first: if "<" were replaced first, its "&lt;" would then become "&amp;lt;".
  for (const auto& [character, entity] : std::vector<std::pair<QChar, QString>>{
           {u'&', "&amp;"}, {u'<', "&lt;"}, {u'>', "&gt;"}, {u'"', "&quot;"}, {u'\'', "&#39;"}})
    result.replace(character, entity);
  return result;
}

TEST(ParseHtmlEntities, GivesWhatReplacingEachEntityInTurnGives) {
  // Inputs with cut-off entities, missing semicolons, entities split by other entities and names
  // in other cases, where a one-pass decoder could differ from the replace chain.
  const std::vector<QByteArray> tricky = {
      "&amp;amp;lt;", "&amp;&amp;lt;", "&&amp;lt;", "&amp;#39;", "&amp;apos;&amp;",
      "&amp;amp;amp;", "&amp;&lt;;", "&l&lt;t;", "&lt&gt;;", "&&&;;;", "&amp",
      "&lt", "&", ";", "&;", "&amp;;", "&amp;Aacute;", "&Aacute", "&AACUTE;",
      "&aacute;&Aacute;&amp;aacute;", "x&#39&#39;", "&#39;;", "&qu&amp;ot;",
      "&amp;q&amp;uot;", "&ampamp;;", "&am&amp;p;lt;", "&uuml;&Uuml;&uum;l;",
      "trailing &", "&ccedil;\xe7&amp;\xe7;", "&Ccedil;&amp;Ccedil",
      "<a b=\"&quot;&amp;quot;\">&amp;lt;b&amp;gt;</a>",
  };
  for (const QByteArray& input : tricky) {
    SCOPED_TRACE(input.toStdString());
    // Every input is checked three ways: decoding as Windows-1252, decoding as UTF-8 and encoding.
    EXPECT_EQ(ParseHtmlEntities(input, true, false), decodedOneEntityAtATime(input, false));
    EXPECT_EQ(ParseHtmlEntities(input, true, true), decodedOneEntityAtATime(input, true));
    EXPECT_EQ(ParseHtmlEntities(input, false), encodedOneCharacterAtATime(input));
  }

  // Random texts of entity fragments, glued so that pieces of one run into
  // the next; the seed is fixed, so a failure comes back the same.
  const std::vector<QByteArray> fragments = {
      "&", ";", "amp", "amp;", "&amp;", "&amp", "lt;", "&lt;", "gt", "&gt;", "quot;",
      "&#39;", "#39", "&apos;", "apos", "acute;", "&aacute;", "&Aacute;", "&ccedil;",
      "Ccedil", "&otilde;", "&uuml;", "uuml;", "&Uuml;", "a", "A", "c", "l", "#", " ",
      "<", ">", "\"", "'", "\xe7", "\xc3\xa7", "\xc3", "x",
  };
  // A fixed seed makes the 5000 texts the same on every run.
  std::mt19937 random(20241213);
  std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
  // Lengths run from 0 to 24 fragments, so the empty input also comes up.
  std::uniform_int_distribution<int> length(0, 24);
  for (int n = 0; n < 5000; ++n) {
    QByteArray input;
    for (int k = length(random); k > 0; --k)
      input += fragments[pick(random)];
    // Even rounds decode as UTF-8 and odd rounds as Windows-1252, so lone and paired high bytes
    // meet both readings.
    const bool utf8 = n % 2 == 0;
    // ASSERT stops at the first mismatch and prints its input instead of reporting thousands of
    // failures.
    ASSERT_EQ(ParseHtmlEntities(input, true, utf8), decodedOneEntityAtATime(input, utf8))
        << input.toStdString();
    ASSERT_EQ(ParseHtmlEntities(input, false), encodedOneCharacterAtATime(input)) << input.toStdString();
  }
}

// QString::contains with Qt::CaseInsensitive is the reference, so its case folding rules (long s
// folds, dotless i does not) must be matched exactly.
TEST(ContainsMarkupIgnoringCase, FindsWhatACaseBlindContainsFinds) {
  const QString markup = QStringLiteral("<signature");
  // Cases include near misses, a doubled or split "<", a namespace prefix, an empty text and
  // characters outside the BMP, which take two UTF-16 units.
  const std::vector<QString> tricky = {
      QStringLiteral("<Signature xmlns=\"x\">"), QStringLiteral("<SIGNATURE"), QStringLiteral("a<sIgNaTuRe"),
      QStringLiteral("<ſignature"),  // the long s folds to "s"
      QStringLiteral("<sıgnature"),  // the dotless i does not fold to "i"
      QStringLiteral("<SİGNATURE"), QStringLiteral("<signatur"), QStringLiteral("signature"),
      QStringLiteral("< signature"), QStringLiteral("<<signature"), QStringLiteral("<signaturesignature"),
      QStringLiteral("<ds:Signature"), QStringLiteral("<"), QString(), QStringLiteral("x<signatur<signature"),
      QStringLiteral("😀<SIGNATURE😀"),
  };
  for (const QString& text : tricky)
    EXPECT_EQ(ContainsMarkupIgnoringCase(text, markup), text.contains(markup, Qt::CaseInsensitive)) << text.toStdString();

  // Fragments in both cases and pieces of the markup let random texts build the markup across
  // fragment joins.
  const std::vector<QString> fragments = {"<", "s", "S", "ſ", "ig", "IG", "na", "NA", "ture", "TURE", "tur",
                                          "e", "E", " ", "x", "ı", "😀", "<sig", "nature"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
  std::uniform_int_distribution<int> length(0, 30);
  // Counts the texts that do contain the markup, for the checks after the loop.
  int found = 0;
  for (int n = 0; n < 3000; ++n) {
    QString text;
    for (int k = length(random); k > 0; --k)
      text += fragments[pick(random)];
    const bool expected = text.contains(markup, Qt::CaseInsensitive);
    found += expected;
    ASSERT_EQ(ContainsMarkupIgnoringCase(text, markup), expected) << text.toStdString();
  }
  // Both answers came up.
  EXPECT_GT(found, 0);
  // Without this bound a generator that always builds the markup would pass without testing a "not
  // found" answer.
  EXPECT_LT(found, 3000);
  // Unlike contains, this markup, which lacks the leading "<", is not found even in an identical
  // text, so the equivalence above is only claimed for the "<signature" markup.
  EXPECT_FALSE(ContainsMarkupIgnoringCase(QStringLiteral("signature"), QStringLiteral("signature")));
}

// "encoding" is matched in any case and must come before the first "utf-8", which must end within
// the first 50 characters.
TEST(DeclaresUtf8, LooksForEncodingThenUtf8InTheFirst50Characters) {
  struct Case {
    QString Xml;
    bool Expected;
  };
  // Worked limit: `<?xml version="1.0"` is 19 characters; with 16 spaces "encoding=" ends at 44,
  // the quote at 45 and "UTF-8" at 50, so it is found; with 20 spaces it ends at 54 and is not.
  const std::vector<Case> cases = {
      {kUtf8Declaration + QStringLiteral("<a/>"), true},
      {QStringLiteral("<?XML VERSION='1.0' ENCODING='UTF-8'?><a/>"), true},
      {QStringLiteral("<?xml version=\"1.0\" encoding=\"utf8\"?>"), false},
      {QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), false},
      {QStringLiteral("<a>utf-8</a>"), false},
      // The first "utf-8" must stand after "encoding".
      {QStringLiteral("<?xml utf-8 encoding=\"utf-8\"?>"), false},
      // "utf-8" must end by the 50th character.
      {QStringLiteral("<?xml version=\"1.0\"") + QString(16, u' ') +
           QStringLiteral("encoding=\"UTF-8\"?>"),
       true},
      {QStringLiteral("<?xml version=\"1.0\"") + QString(20, u' ') +
           QStringLiteral("encoding=\"UTF-8\"?>"),
       false},
      {QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Xml.toStdString());
    EXPECT_EQ(DeclaresUtf8(c.Xml), c.Expected);
  }
}

// Each UTF-8 byte of the text is held as one character after the declaration.
TEST(ConvertXmlToUtf8, PrefixesTheDeclarationAndHoldsOneByteperCharacter) {
  const QString text = QStringLiteral("<a>Ação Í Ý €</a>");
  const QString converted = ConvertXmlToUtf8(text);
  const QByteArray utf8 = text.toUtf8();
  // The size check shows one character per byte: the declaration's length plus the UTF-8 byte
  // count.
  ASSERT_EQ(converted.size(), kUtf8Declaration.size() + utf8.size());
  EXPECT_TRUE(converted.startsWith(kUtf8Declaration));
  // "Ç" is C3 A7 in UTF-8, held as the Windows-1252 characters of those bytes.
  EXPECT_TRUE(converted.contains(QStringLiteral("Ã§Ã£")));

  // Decoding takes it back, declaration and all, also for the bytes 81 8D 8F
  // 90 9D that Windows-1252 leaves undefined ("Í" is C3 8D, "Ý" C3 9D).
  EXPECT_EQ(DecodeUtf8Xml(converted), text);
}

// A long text is converted in slices: every character comes out as the
// whole text's UTF-8 bytes give it, a pair of surrogates on either side of
// a slice's end and lone halves included.
TEST(ConvertXmlToUtf8, ALongTextIsTheWholeTextsUtf8Bytes) {
  // The emoji is a surrogate pair, so it takes two UTF-16 units.
  const QString emoji = QString::fromUtf16(u"😀");
  // A lone high half and a lone low half, kept apart by "x" so they never form a pair.
  const QChar alta(static_cast<char16_t>(0xD83D));
  const QChar baixa(static_cast<char16_t>(0xDE00));
  // The emoji starts at index antes, so these counts place its two halves before, across and after
  // index 65535/65536, and again around 131071.
  for (const qsizetype antes : {65534, 65535, 65536, 131071}) {
    SCOPED_TRACE(antes);
    // The 70000 "a" characters push the trailing lone high half far past the emoji, and the text
    // ends on it.
    const QString texto = QString(antes, u'ç') + emoji + alta + u'x' + baixa + emoji +
                          QStringLiteral("€Í") + QString(70000, u'a') + alta;
    // Reference: the whole text turned into UTF-8 bytes at once, each byte read as one CP_ACP
    // character, behind the declaration.
    EXPECT_EQ(ConvertXmlToUtf8(texto),
              kUtf8Declaration + CodePageToText(StringToUtf8Bytes(texto), CP_ACP));
  }
  // An empty text still gets the declaration.
  EXPECT_EQ(ConvertXmlToUtf8(QString()), kUtf8Declaration);
}

// A text that already declares UTF-8 is returned unchanged, with no second declaration.
TEST(ConvertXmlToUtf8, KeepsUtf8TextAndPutsOtherDeclarationsBehind) {
  const QString utf8 = kUtf8Declaration + QStringLiteral("<a>Ã§</a>");
  EXPECT_EQ(ConvertXmlToUtf8(utf8), utf8);

  const QString latin = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>");
  // A different declaration is kept as it is, behind the inserted UTF-8 one; the ASCII-only text
  // keeps its characters.
  EXPECT_EQ(ConvertXmlToUtf8(latin), kUtf8Declaration + latin);
}

TEST(DecodeUtf8Xml, LeavesTextWithoutUtf8DeclarationAlone) {
  // The declaration names no encoding, so DeclaresUtf8 is false and the held bytes are not
  // decoded.
  const QString text = QStringLiteral("<?xml version=\"1.0\"?><a>Ã§</a>");
  EXPECT_EQ(DecodeUtf8Xml(text), text);
}

TEST(DecodeUtf8Xml, RemovesOnlyTheFirstDeclaration) {
  // The second identical declaration is kept, after the element.
  const QString xml = kUtf8Declaration + QStringLiteral("<a>x</a>") + kUtf8Declaration;
  EXPECT_EQ(DecodeUtf8Xml(xml), QStringLiteral("<a>x</a>") + kUtf8Declaration);
}

TEST(XmlDeclaration, SpansFromFirstOpeningToTheNextClosing) {
  // Leading spaces are not part of the result, and the "?>" inside the element is never reached
  // because the first "?>" after "<?" ends the span.
  EXPECT_EQ(XmlDeclaration(QStringLiteral("  <?xml v?><a>?></a>")), QStringLiteral("<?xml v?>"));
  // A "?>" before the opening does not count, and no closing follows "<?x", so nothing is
  // returned.
  EXPECT_EQ(XmlDeclaration(QStringLiteral("<a>?></a><?x")), QString());
  EXPECT_EQ(XmlDeclaration(QStringLiteral("<a/>")), QString());
}

TEST(RemoveXmlDeclaration, RemovesFirstOrEveryIdenticalOccurrence) {
  const QString decl = QStringLiteral("<?xml v?>");
  const QString other = QStringLiteral("<?xml w?>");
  const QString xml = decl + QStringLiteral("<a>") + decl + other + QStringLiteral("</a>");
  EXPECT_EQ(RemoveXmlDeclaration(xml),
            QStringLiteral("<a>") + decl + other + QStringLiteral("</a>"));
  // With true, every copy identical to the first declaration goes, but the different one stays.
  EXPECT_EQ(RemoveXmlDeclaration(xml, true),
            QStringLiteral("<a>") + other + QStringLiteral("</a>"));
  EXPECT_EQ(RemoveXmlDeclaration(QStringLiteral("<a/>"), true), QStringLiteral("<a/>"));
}

TEST(InsertXmlDeclarationIfMissing, InsertsOnlyAWellFormedDeclarationIntoTextWithoutOne) {
  EXPECT_EQ(InsertXmlDeclarationIfMissing(QStringLiteral("<a/>")),
            kUtf8Declaration + QStringLiteral("<a/>"));
  const QString declared = QStringLiteral("<?xml version=\"1.0\"?><a/>");
  EXPECT_EQ(InsertXmlDeclarationIfMissing(declared), declared);
  // A given declaration lacking its closing, or its opening as in the next call, is not inserted,
  // and the text stays as it was.
  EXPECT_EQ(InsertXmlDeclarationIfMissing(QStringLiteral("<a/>"), QStringLiteral("<?xml")),
            QStringLiteral("<a/>"));
  EXPECT_EQ(InsertXmlDeclarationIfMissing(QStringLiteral("<a/>"), QStringLiteral("xml?>")),
            QStringLiteral("<a/>"));
}

TEST(ExtractXmlTagContent, FindsTheFirstQualifyingElement) {
  struct Case {
    const char* Name;
    QString Xml;
    QString Tag;
    bool KeepTags;
    bool AllowPrefix;
    bool IgnoreCase;
    QString Expected;
  };
  // The flags are KeepTags, AllowPrefix and IgnoreCase, in the order of the call below.
  const std::vector<Case> cases = {
      {"content", QStringLiteral("<a><b>1</b></a>"), QStringLiteral("b"), false, true, false,
       QStringLiteral("1")},
      {"whole element", QStringLiteral("<a><b>1</b></a>"), QStringLiteral("b"), true, true, false,
       QStringLiteral("<b>1</b>")},
      {"whole element with attributes", QStringLiteral("<a><b id=\"2\">1</b><c/></a>"),
       QStringLiteral("b"), true, false, false, QStringLiteral("<b id=\"2\">1</b>")},
      {"attributes skipped", QStringLiteral("<a><b id=\"2\">1</b></a>"), QStringLiteral("b"), false,
       true, false, QStringLiteral("1")},
      {"empty-element tag not found", QStringLiteral("<a><b/></a>"), QStringLiteral("b"), false,
       true, false, QString()},
      {"longer tag name skipped", QStringLiteral("<a><bc>2</bc><b>1</b></a>"), QStringLiteral("b"),
       false, true, false, QStringLiteral("1")},
      {"tag name followed by a line break not found", QStringLiteral("<a><b\n>1</b></a>"),
       QStringLiteral("b"), false, false, false, QString()},
      {"no closing tag", QStringLiteral("<a><b>1</a>"), QStringLiteral("b"), false, true, false,
       QString()},
      {"no closing tag, keeping the tags", QStringLiteral("<a><b>1</a>"), QStringLiteral("b"), true,
       true, false, QString()},
      {"empty content", QStringLiteral("<a><b></b></a>"), QStringLiteral("b"), false, true, false,
       QString()},
      {"closing tag searched from the start", QStringLiteral("<x><b>1</b></x><y><b>2</b></y>"),
       QStringLiteral("b"), false, true, false, QStringLiteral("1")},
      {"nested element ends at the first closing tag", QStringLiteral("<b>1<b>2</b>3</b>"),
       QStringLiteral("b"), false, true, false, QStringLiteral("1<b>2")},
      {"case differs", QStringLiteral("<a><B>1</B></a>"), QStringLiteral("b"), false, false, false,
       QString()},
      {"case ignored, result cut from the text", QStringLiteral("<a><B>Straße</b></a>"),
       QStringLiteral("b"), false, false, true, QStringLiteral("Straße")},
      {"case ignored keeps positions after ß", QStringLiteral("<ß><B>x</B></ß>"),
       QStringLiteral("b"), true, false, true, QStringLiteral("<B>x</B>")},
      {"prefix", QStringLiteral("<a><ns:b>1</ns:b></a>"), QStringLiteral("b"), false, true, false,
       QStringLiteral("1")},
      {"prefix, keeping the tags", QStringLiteral("<a><ns:b x=\"1\">1</ns:b></a>"),
       QStringLiteral("b"), true, true, false, QStringLiteral("<ns:b x=\"1\">1</ns:b>")},
      {"prefix not allowed", QStringLiteral("<a><ns:b>1</ns:b></a>"), QStringLiteral("b"), false,
       false, false, QString()},
      {"prefix of the first \":tag\" only", QStringLiteral("<a xmlns:b=\"u\"><ns:b>1</ns:b></a>"),
       QStringLiteral("b"), false, true, false, QString()},
      {"missing tag", QStringLiteral("<a><b>1</b></a>"), QStringLiteral("c"), false, true, false,
       QString()},
      {"empty tag name", QStringLiteral("<a>< >1</></a>"), QString(), false, true, false,
       QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Expected results include cases where an empty string means no match: an empty-element tag, a
    // missing closing tag, a line break after the name, and a prefixed ":b" found first in an
    // attribute name.
    EXPECT_EQ(ExtractXmlTagContent(c.Xml, c.Tag, c.KeepTags, c.AllowPrefix, c.IgnoreCase),
              c.Expected);
  }
}

// Tags are tried in list order: "x" is missing and "b" holds only spaces, so "c" wins with its
// content trimmed to "2".
TEST(FirstXmlTagContent, TakesTheFirstTagWithTrimmedContent) {
  const QString xml = QStringLiteral("<a><b>  </b><c> 2 </c><d>3</d></a>");
  EXPECT_EQ(FirstXmlTagContent({QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("c"),
                                QStringLiteral("d")},
                               xml),
            QStringLiteral("2"));
  // The three flags let "D" match "<d>" and return the whole element.
  EXPECT_EQ(FirstXmlTagContent({QStringLiteral("D")}, xml, true, true, true),
            QStringLiteral("<d>3</d>"));
  EXPECT_EQ(FirstXmlTagContent({QStringLiteral("x"), QStringLiteral("b")}, xml), QString());
  // An empty tag list returns an empty string.
  EXPECT_EQ(FirstXmlTagContent({}, xml), QString());
}

// Text is taken through Windows-1252 while the spans from "<" to ">" are deleted, so both markup
// and unrepresentable characters can go.
TEST(StripMarkup, RemovesEverySpanFromAngleToAngle) {
  struct Case {
    QString Text;
    QString Expected;
  };
  // In "<<b>>" only "<b>" is a span, leaving the outer "<" and ">"; in "a < b and c > d"
  // everything from the "<" to the ">" is deleted.
  const std::vector<Case> cases = {
      {QStringLiteral("<p>Olá <b>mundo</b> €</p>"), QStringLiteral("Olá mundo €")},
      {QStringLiteral("a < b and c > d"), QStringLiteral("a  d")},
      // The span starts at the last "<" before the ">"; the search goes on
      // from the place of each deletion, so an earlier "<" stays.
      {QStringLiteral("a < b <i>x</i>"), QStringLiteral("a < b x")},
      {QStringLiteral("1 > 0"), QStringLiteral("1 > 0")},
      {QStringLiteral("<<b>>"), QStringLiteral("<>")},
      // Characters Windows-1252 lacks are lost on the way.
      {QStringLiteral("<b>日</b>"), QStringLiteral("?")},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_EQ(StripMarkup(c.Text), c.Expected);
  }
}

}  // namespace
