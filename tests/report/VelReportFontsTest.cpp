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

TEST(VelReportFonts, WrapsWordsCharactersAndLineBreaks) {
  TVelReportFont design;
  design.Name = QStringLiteral("Courier New");
  design.Size = 10;
  const QFont font = VelReportQFont(design);
  const double ch = VelTextWidth(font, QStringLiteral("x"));
  // Boxes measured in characters of the monospaced font.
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
