#include "VelReportFonts.h"

#include "support/VelGuiTestSupport.h"

#include <QFontInfo>

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(VelReportFonts, DesignFamiliesResolveToInstalledMetricTwins) {
  const struct {
    const char* design;
    const char* free;
  } rows[] = {
      {"Arial", "Liberation Sans"},
      {"arial narrow", "Liberation Sans Narrow"},
      {"Courier New", "Liberation Mono"},
      {"Lucida Console", "DejaVu Sans Mono"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(VelReportFamilySubstitute(QLatin1String(row.design)), QLatin1String(row.free)) << row.design;
    TVelReportFont font;
    font.Name = QLatin1String(row.design);
    // The family is really there: the font database does not fall back.
    EXPECT_EQ(QFontInfo(VelReportQFont(font)).family(), QLatin1String(row.free)) << row.design;
  }
  EXPECT_EQ(VelReportFamilySubstitute(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
}

TEST(VelReportFonts, MeasuresAtPixelSizes) {
  TVelReportFont font;
  font.Name = QStringLiteral("Lucida Console");
  font.Size = 10;
  const QFont mono = VelReportQFont(font);
  // A monospaced font: ten characters are ten times one.
  EXPECT_NEAR(VelTextWidth(mono, QStringLiteral("MMMMMMMMMM")), 10 * VelTextWidth(mono, QStringLiteral("i")), 0.01);
  font.Size = 20;
  EXPECT_NEAR(VelTextWidth(VelReportQFont(font), QStringLiteral("abc")), 2 * VelTextWidth(mono, QStringLiteral("abc")), 0.05);
  // Arial's metrics: "Arial" at 100 pixels is 222.3 pixels wide (its
  // advance widths 1366 + 682 + 1024 + 455 + 1139 + 455 ... per 2048 units).
  TVelReportFont arial;
  arial.Size = 2048;
  EXPECT_NEAR(VelTextWidth(VelReportQFont(arial), QStringLiteral("A")), 1366, 1);
  EXPECT_EQ(VelPointsToPixels(7), 9);
  EXPECT_EQ(VelPointsToPixels(9), 12);
}

// Courier New at 10 pixels (monospaced), its QFont and the width of its
// characters: boxes measured in characters.
struct Monospaced {
  TVelReportFont design;
  QFont font;
  double ch;
};
Monospaced monospaced() {
  TVelReportFont design;
  design.Name = QStringLiteral("Courier New");
  design.Size = 10;
  const QFont font = VelReportQFont(design);
  return {design, font, VelTextWidth(font, QStringLiteral("x"))};
}

TEST(VelReportFonts, WrapsWordsCharactersAndLineBreaks) {
  const auto [design, font, ch] = monospaced();
  struct Case {
    const char* text;
    double columns;
    bool wordWrap, charWrap;
    QStringList lines;
  };
  const Case cases[] = {
      {"um dois tres quatro", 8, true, false, {"um dois", "tres", "quatro"}},
      {"um dois tres quatro", 40, true, false, {"um dois tres quatro"}},
      {"abcdefghij xy", 4, true, false, {"abcdefghij", "xy"}},
      {"abcdefghij xy", 4, true, true, {"abcd", "efgh", "ij", "xy"}},
      {"linha1\r\nlinha2\rlinha3\nfim", 40, true, false, {"linha1", "linha2", "linha3", "fim"}},
      {"sem quebra de palavra\r\nx", 5, false, false, {"sem quebra de palavra", "x"}},
      {"", 10, true, false, {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VelWrapText(font, QLatin1String(c.text), c.columns * ch, c.wordWrap, c.charWrap), c.lines) << c.text;

  QList<bool> ends;
  VelWrapText(font, QStringLiteral("a b c d\ne"), 3 * ch, true, false, &ends);
  EXPECT_EQ(ends, (QList<bool>{false, true, true}));
}

// Wrapping with a bound on the lines gives the first lines of the whole
// text, each with the paragraph end the whole text gives it, whatever the
// bound falls on: a line break, the middle of a paragraph, a word broken
// between characters.
TEST(VelReportFonts, ABoundOnTheLinesKeepsTheFirstLinesOfTheWholeText) {
  const auto [design, font, ch] = monospaced();
  struct Case {
    const char* text;
    bool wordWrap, charWrap;
  };
  const Case cases[] = {
      {"um dois tres quatro cinco\r\nseis\rsete oito nove dez\n\nonze", true, false},
      {"abcdefghijklmnopqrstuvwxyz um dois abcdefghijklmnop", true, true},
      {"abcdefghijklmnopqrstuvwxyz um dois abcdefghijklmnop", true, false},
      {"linha um\nlinha dois\r\nlinha tres\rlinha quatro", false, false},
      {"", true, false},
  };
  TVelFontMeasures measures;
  for (const Case& c : cases) {
    const QString text = QLatin1String(c.text);
    QList<bool> wholeEnds;
    const QStringList whole = VelWrapText(font, text, 8 * ch, c.wordWrap, c.charWrap, &wholeEnds);
    for (qsizetype most = 0; most <= whole.size() + 1; ++most) {
      SCOPED_TRACE(testing::Message() << c.text << " at most " << most);
      const qsizetype expected = std::min(most, whole.size());
      QList<bool> ends;
      EXPECT_EQ(VelWrapText(font, text, 8 * ch, c.wordWrap, c.charWrap, &ends, most), whole.first(expected));
      EXPECT_EQ(ends, wholeEnds.first(expected));
      EXPECT_EQ(measures.Of(design).Wrap(text, 8 * ch, c.wordWrap, c.charWrap, nullptr, most), whole.first(expected));
    }
  }
}

// A word far longer than a measuring piece is measured in pieces, no
// further than its box: it still stands alone on its line, or breaks
// between characters, as a short word does; no piece splits a pair of
// surrogates.
TEST(VelReportFonts, WordsLongerThanAPieceWrapLikeShortOnes) {
  const auto [design, font, ch] = monospaced();
  const QString word = QStringLiteral("0123456789").repeated(3 * kVelMeasurePiece / 10 + 7);
  const QString text = QStringLiteral("antes ") + word + QStringLiteral(" depois fim");
  EXPECT_EQ(VelWrapText(font, text, 12 * ch, true, false), (QStringList{"antes", word, "depois fim"}));
  const QStringList broken = VelWrapText(font, text, 12 * ch, true, true);
  ASSERT_EQ(broken.size(), 2 + (word.size() + 11) / 12);
  EXPECT_EQ(broken.first(), QStringLiteral("antes"));
  EXPECT_EQ(broken.mid(1, broken.size() - 2).join(QString()), word);
  EXPECT_EQ(broken.last(), QStringLiteral("depois fim"));
  // A long word that fits its box stays on the line it starts.
  EXPECT_EQ(VelWrapText(font, text, (word.size() + 12) * ch, true, false),
            (QStringList{QStringLiteral("antes ") + word, QStringLiteral("depois fim")}));

  const QString pairs = QString(kVelMeasurePiece - 1, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") +
                        QStringLiteral("b");
  const struct {
    qsizetype from, end;
  } pieces[] = {
      {0, kVelMeasurePiece + 1},              // the pair stays in the first piece
      {1, kVelMeasurePiece + 1},
      {kVelMeasurePiece + 1, pairs.size()},
      {pairs.size(), pairs.size()},
  };
  for (const auto& piece : pieces)
    EXPECT_EQ(VelMeasurePieceEnd(pairs, piece.from), piece.end) << piece.from;
}

TEST(VelReportFonts, MeasureTheSameOnAnotherThread) {
  TVelReportFont design;
  const QFont font = VelReportQFont(design);
  const QString text = QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA");
  const double here = VelTextWidth(font, text);
  double there = 0;
  std::thread worker([&] { there = VelTextWidth(VelReportQFont(design), text); });
  worker.join();
  EXPECT_GT(here, 0);
  EXPECT_DOUBLE_EQ(here, there);
}

// The measures a layout keeps per font give what the routines that look the
// font up every time give, the first time and from memory alike.
TEST(VelReportFonts, KeptMeasuresAgreeWithFreshOnes) {
  TVelReportFont arial;
  TVelReportFont bold = arial;
  bold.Bold = true;
  TVelReportFont mono;
  mono.Name = QStringLiteral("Lucida Console");
  mono.Size = VelPointsToPixels(7);
  const TVelReportFont fonts[] = {arial, bold, mono};
  const QString texts[] = {QStringLiteral("CAIXA DE CANETA AZUL"), QStringLiteral("R$ 1.234,56"), QString(),
                           QStringLiteral("Você pagou aproximadamente: fi ffl")};

  TVelFontMeasures measures;
  for (int round = 0; round < 2; ++round) {
    for (const TVelReportFont& design : fonts) {
      const TVelFontMeasure& measure = measures.Of(design);
      const QFont fresh = VelReportQFont(design);
      EXPECT_EQ(measure.Font(), fresh);
      EXPECT_DOUBLE_EQ(measure.LineHeight(), VelLineHeight(fresh));
      for (const QString& text : texts) {
        EXPECT_DOUBLE_EQ(measure.Width(text), VelTextWidth(fresh, text)) << text.toStdString() << " round " << round;
        QList<bool> keptEnds, freshEnds;
        EXPECT_EQ(measure.Wrap(text + QStringLiteral(" ") + text, 90, true, true, &keptEnds),
                  VelWrapText(fresh, text + QStringLiteral(" ") + text, 90, true, true, &freshEnds));
        EXPECT_EQ(keptEnds, freshEnds);
      }
    }
  }
  // One measure per font, found again whichever was asked for last.
  EXPECT_EQ(&measures.Of(arial), &measures.Of(TVelReportFont()));
  EXPECT_NE(&measures.Of(arial), &measures.Of(bold));
  EXPECT_EQ(&measures.Of(mono), &measures.Of(mono));
  EXPECT_EQ(measures.Of(bold).Font().bold(), true);
}

} // namespace
