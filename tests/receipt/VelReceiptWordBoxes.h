// Where a printed receipt's words stand against the boxes they are drawn
// in. A text cut at its box's edge still reads whole in pdftotext, but the
// box of its word (pdftotext -bbox) then reaches past that edge, and a word
// wholly outside its box's clip leaves no ink on the rendered page.
#pragma once

#include "support/VelPdfTools.h"

#include <QImage>

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Boxes across a band: x from and to, in pixels of the band (96 per inch).
using TCaixas = std::vector<std::pair<double, double>>;

// Whether each word on the line of the first word AAncora (the words of its
// page whose middle lies within its height) lies wholly inside one of
// ACaixas and shows ink on the page rendered; the band's left edge is
// AMargemMM from the page's.
inline ::testing::AssertionResult PalavrasNasCaixas(const PdfFile& APdf, const QString& AAncora, double AMargemMM,
                                                    const TCaixas& ACaixas) {
  const std::vector<PdfFile::Word> palavras = APdf.Words();
  const auto ancora =
      std::find_if(palavras.begin(), palavras.end(), [&](const PdfFile::Word& w) { return w.text == AAncora; });
  if (ancora == palavras.end())
    return ::testing::AssertionFailure() << "no word \"" << AAncora.toStdString() << "\"";
  // The page at 144 pixels per inch: two pixels a point.
  const QString imagem = APdf.Dir() + QStringLiteral("/linha");
  const QString pagina = QString::number(ancora->page);
  RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-gray"),
                                       QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
                                       pagina, QStringLiteral("-l"), pagina, APdf.Name(), imagem});
  const QImage pixels(imagem + QStringLiteral(".png"));
  const auto temTinta = [&pixels](const PdfFile::Word& w) {
    for (int y = static_cast<int>(w.yMin * 2); y < static_cast<int>(w.yMax * 2); ++y)
      for (int x = static_cast<int>(w.xMin * 2); x < static_cast<int>(w.xMax * 2); ++x)
        if (pixels.valid(x, y) && qGray(pixels.pixel(x, y)) < 128)
          return true;
    return false;
  };

  const auto pontos = [AMargemMM](double APixels) { return AMargemMM / 25.4 * 72 + APixels * 0.75; };
  for (const PdfFile::Word& w : palavras) {
    const double meio = (w.yMin + w.yMax) / 2;
    if (w.page != ancora->page || meio < ancora->yMin || meio > ancora->yMax)
      continue;
    const bool dentro = std::any_of(ACaixas.begin(), ACaixas.end(), [&](const std::pair<double, double>& c) {
      return w.xMin >= pontos(c.first) - 0.5 && w.xMax <= pontos(c.second) + 0.5;
    });
    if (!dentro || !temTinta(w))
      return ::testing::AssertionFailure() << "\"" << w.text.toStdString() << "\" at " << w.xMin << " to " << w.xMax
                                           << " pt " << (dentro ? "leaves no ink" : "lies in no box")
                                           << " on the line of \"" << AAncora.toStdString() << "\"";
  }
  return ::testing::AssertionSuccess();
}
