#include "VelReportFonts.h"

#include <QFontMetricsF>
#include <QImage>

#include <cmath>
#include <functional>

namespace {

// Design family -> metric-compatible free family (fonts-liberation 1.07,
// fonts-dejavu-core). Lucida Console has no metric twin; fontconfig would
// take a proportional font for it, so a monospaced one is named here.
struct FontSubstitution {
  const char* design;
  const char* free;
};
constexpr FontSubstitution kFontSubstitutions[] = {
    {"Arial",           "Liberation Sans"},
    {"Arial Narrow",    "Liberation Sans Narrow"},
    {"Helvetica",       "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New",     "Liberation Mono"},
    {"Courier",         "Liberation Mono"},
    {"Lucida Console",  "DejaVu Sans Mono"},
};

// The off-screen canvas that text is measured on: 96 pixels per inch.
const QImage& measuringCanvas() {
  thread_local const QImage canvas = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = static_cast<int>(std::lround(96.0 / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
  }();
  return canvas;
}

} // namespace

QString VelReportFamilySubstitute(const QString& AName) {
  const QString name = AName.trimmed();
  for (const FontSubstitution& row : kFontSubstitutions)
    if (name.compare(QLatin1String(row.design), Qt::CaseInsensitive) == 0)
      return QLatin1String(row.free);
  return name;
}

QFont VelReportQFont(const TVelReportFont& AFont) {
  QFont font(VelReportFamilySubstitute(AFont.Name));
  font.setPixelSize(std::max(1, AFont.Size));
  font.setBold(AFont.Bold);
  font.setItalic(AFont.Italic);
  font.setUnderline(AFont.Underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  return font;
}

int VelPointsToPixels(double APoints) {
  return static_cast<int>(std::lround(APoints * 96.0 / 72.0));
}

double VelTextWidth(const QFont& AFont, const QString& AText) {
  const QFontMetricsF metrics(AFont, &measuringCanvas());
  return metrics.horizontalAdvance(AText);
}

double VelLineHeight(const QFont& AFont) {
  const QFontMetricsF metrics(AFont, &measuringCanvas());
  return metrics.height();
}

namespace {

// How wrapping measures: the metrics (for blanks and single characters) and
// the width of a word.
struct TextMeasure {
  const QFontMetricsF& metrics;
  std::function<double(const QString&)> width;
};

// Breaks one paragraph (no line breaks in it) into lines.
void wrapParagraph(const TextMeasure& AMeasure, const QString& AText, double AWidth,
                   bool ACharWrap, QStringList& ALines) {
  constexpr double slack = 0.01;
  const double blank = AMeasure.metrics.horizontalAdvance(QLatin1Char(' '));
  QString line;
  double lineWidth = 0;
  bool lineStarted = false;
  for (const QString& word : AText.split(QLatin1Char(' '))) {
    const double wordWidth = AMeasure.width(word);
    if (lineStarted) {
      const double candidate = lineWidth + blank + wordWidth;
      if (candidate <= AWidth + slack) {
        line += QLatin1Char(' ') + word;
        lineWidth = candidate;
        continue;
      }
      ALines.append(line);
    }
    // The word opens a new line.
    lineStarted = true;
    if (wordWidth <= AWidth + slack || !ACharWrap) {
      line = word;
      lineWidth = wordWidth;
      continue;
    }
    // A word wider than the box, broken between characters.
    line.clear();
    lineWidth = 0;
    for (const QChar c : word) {
      const double w = AMeasure.metrics.horizontalAdvance(c);
      if (!line.isEmpty() && lineWidth + w > AWidth + slack) {
        ALines.append(line);
        line.clear();
        lineWidth = 0;
      }
      line += c;
      lineWidth += w;
    }
  }
  ALines.append(line);
}

QStringList wrapText(const TextMeasure& AMeasure, const QString& AText, double AWidth, bool AWordWrap,
                     bool ACharWrap, QList<bool>* AParagraphEnds) {
  QString text = AText;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  if (AParagraphEnds != nullptr)
    AParagraphEnds->clear();
  if (!AWordWrap) {
    if (AParagraphEnds != nullptr)
      AParagraphEnds->fill(true, paragraphs.size());
    return paragraphs;
  }
  QStringList lines;
  for (const QString& paragraph : paragraphs) {
    wrapParagraph(AMeasure, paragraph, AWidth, ACharWrap, lines);
    if (AParagraphEnds != nullptr) {
      while (AParagraphEnds->size() < lines.size())
        AParagraphEnds->append(false);
      AParagraphEnds->last() = true;
    }
  }
  return lines;
}

} // namespace

QStringList VelWrapText(const QFont& AFont, const QString& AText, double AWidth, bool AWordWrap,
                        bool ACharWrap, QList<bool>* AParagraphEnds) {
  const QFontMetricsF metrics(AFont, &measuringCanvas());
  const TextMeasure measure{metrics, [&metrics](const QString& AWord) { return metrics.horizontalAdvance(AWord); }};
  return wrapText(measure, AText, AWidth, AWordWrap, ACharWrap, AParagraphEnds);
}

TVelFontMeasure::TVelFontMeasure(const TVelReportFont& AFont)
    : FFont(VelReportQFont(AFont)), FMetrics(FFont, &measuringCanvas()) {}

QStringList TVelFontMeasure::Wrap(const QString& AText, double AWidth, bool AWordWrap, bool ACharWrap,
                                  QList<bool>* AParagraphEnds) const {
  const TextMeasure measure{FMetrics, [this](const QString& AWord) { return Width(AWord); }};
  return wrapText(measure, AText, AWidth, AWordWrap, ACharWrap, AParagraphEnds);
}

double TVelFontMeasure::Width(const QString& AText) const {
  // Bounded, so that a report of endless distinct texts does not keep them
  // all; past the bound new texts are measured every time.
  constexpr qsizetype kMostRemembered = 8192;
  if (const auto known = FWidths.constFind(AText); known != FWidths.cend())
    return *known;
  const double width = FMetrics.horizontalAdvance(AText);
  if (FWidths.size() < kMostRemembered)
    FWidths.insert(AText, width);
  return width;
}

const TVelFontMeasure& TVelFontMeasures::Of(const TVelReportFont& AFont) {
  // Texts mostly come in runs of one font: the last one found is tried first.
  if (FLast < FMeasures.size() && FMeasures[FLast].first == AFont)
    return *FMeasures[FLast].second;
  for (FLast = 0; FLast < FMeasures.size(); ++FLast)
    if (FMeasures[FLast].first == AFont)
      return *FMeasures[FLast].second;
  FMeasures.emplace_back(AFont, std::make_unique<TVelFontMeasure>(AFont));
  return *FMeasures.back().second;
}
