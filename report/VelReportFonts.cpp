#include "VelReportFonts.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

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

qsizetype VelMeasurePieceEnd(QStringView AText, qsizetype AFrom) {
  qsizetype end = std::min(AText.size(), AFrom + kVelMeasurePiece);
  if (end < AText.size() && end > AFrom && AText[end - 1].isHighSurrogate() && AText[end].isLowSurrogate())
    ++end;
  return end;
}

namespace {

// How wrapping measures: the metrics (for blanks and single characters) and
// the width of a word.
struct TextMeasure {
  const QFontMetricsF& metrics;
  std::function<double(const QString&)> width;
};

// The width of AText when it is at most ALimit; for a wider text, some width
// above ALimit. A text of one piece is measured whole, so that words measure
// as they always have; a longer one piece by piece, stopping once past
// ALimit.
double widthUpTo(const TextMeasure& AMeasure, QStringView AText, double ALimit) {
  if (AText.size() <= kVelMeasurePiece)
    return AMeasure.width(AText.toString());
  double width = 0;
  for (qsizetype from = 0; from < AText.size() && width <= ALimit;) {
    const qsizetype to = VelMeasurePieceEnd(AText, from);
    width += AMeasure.metrics.horizontalAdvance(AText.sliced(from, to - from).toString());
    from = to;
  }
  return width;
}

// Where wrapping stands: the lines made so far and the bound on them.
struct Wrapped {
  QStringList lines;
  qsizetype most;
  bool Full() const { return most >= 0 && lines.size() >= most; }
};

bool isLineBreak(QChar AChar) { return AChar == QLatin1Char('\r') || AChar == QLatin1Char('\n'); }

// Breaks the paragraph of AText that starts at AFrom (up to the next line
// break or the text's end) into lines, appended to AWrapped until it is
// full. Returns where the paragraph ends (its line break, or the text's
// size), or -1 when AWrapped filled up before the paragraph's last line: the
// rest of the text is then never read.
qsizetype wrapParagraph(const TextMeasure& AMeasure, QStringView AText, qsizetype AFrom, double AWidth,
                        bool ACharWrap, Wrapped& AWrapped) {
  constexpr double slack = 0.01;
  const double limit = AWidth + slack;
  const double blank = AMeasure.metrics.horizontalAdvance(QLatin1Char(' '));
  QString line;
  double lineWidth = 0;
  bool lineStarted = false;
  for (qsizetype from = AFrom;;) {
    qsizetype end = from;
    while (end < AText.size() && AText[end] != QLatin1Char(' ') && !isLineBreak(AText[end]))
      ++end;
    const QStringView word = AText.sliced(from, end - from);
    // Past the limit the exact width no longer matters: the word does not
    // fit, and neither does anything after it on its line.
    const double wordWidth = widthUpTo(AMeasure, word, limit);
    bool placed = false;
    if (lineStarted) {
      const double candidate = lineWidth + blank + wordWidth;
      if (candidate <= limit) {
        line += QLatin1Char(' ');
        line += word;
        lineWidth = candidate;
        placed = true;
      } else {
        AWrapped.lines.append(std::exchange(line, QString()));
        if (AWrapped.Full())
          return -1;
      }
    }
    if (!placed) {
      // The word opens a new line.
      lineStarted = true;
      if (wordWidth <= limit || !ACharWrap) {
        line = word.toString();
        lineWidth = wordWidth;
      } else {
        // A word wider than the box, broken between characters.
        line.clear();
        lineWidth = 0;
        for (const QChar c : word) {
          const double w = AMeasure.metrics.horizontalAdvance(c);
          if (!line.isEmpty() && lineWidth + w > limit) {
            AWrapped.lines.append(std::exchange(line, QString()));
            if (AWrapped.Full())
              return -1;
            lineWidth = 0;
          }
          line += c;
          lineWidth += w;
        }
      }
    }
    if (end == AText.size() || isLineBreak(AText[end])) {
      AWrapped.lines.append(line);
      return end;
    }
    from = end + 1;
  }
}

QStringList wrapText(const TextMeasure& AMeasure, const QString& AText, double AWidth, bool AWordWrap,
                     bool ACharWrap, QList<bool>* AParagraphEnds, qsizetype AMostLines) {
  if (AParagraphEnds != nullptr)
    AParagraphEnds->clear();
  Wrapped wrapped{{}, AMostLines};
  const QStringView text(AText);
  // One paragraph after the other, each up to its line break (CR LF, CR or
  // LF), read no further than the lines wanted.
  for (qsizetype from = 0; !wrapped.Full();) {
    qsizetype end = from;
    if (AWordWrap) {
      end = wrapParagraph(AMeasure, text, from, AWidth, ACharWrap, wrapped);
    } else {
      while (end < text.size() && !isLineBreak(text[end]))
        ++end;
      wrapped.lines.append(text.sliced(from, end - from).toString());
    }
    if (AParagraphEnds != nullptr) {
      while (AParagraphEnds->size() < wrapped.lines.size())
        AParagraphEnds->append(false);
      if (end >= 0)
        AParagraphEnds->last() = true;
    }
    if (end < 0 || end == text.size())
      break;
    const bool crlf = text[end] == QLatin1Char('\r') && end + 1 < text.size() && text[end + 1] == QLatin1Char('\n');
    from = end + (crlf ? 2 : 1);
  }
  return wrapped.lines;
}

} // namespace

QStringList VelWrapText(const QFont& AFont, const QString& AText, double AWidth, bool AWordWrap,
                        bool ACharWrap, QList<bool>* AParagraphEnds, qsizetype AMostLines) {
  const QFontMetricsF metrics(AFont, &measuringCanvas());
  const TextMeasure measure{metrics, [&metrics](const QString& AWord) { return metrics.horizontalAdvance(AWord); }};
  return wrapText(measure, AText, AWidth, AWordWrap, ACharWrap, AParagraphEnds, AMostLines);
}

TVelFontMeasure::TVelFontMeasure(const TVelReportFont& AFont)
    : FFont(VelReportQFont(AFont)), FMetrics(FFont, &measuringCanvas()) {}

QStringList TVelFontMeasure::Wrap(const QString& AText, double AWidth, bool AWordWrap, bool ACharWrap,
                                  QList<bool>* AParagraphEnds, qsizetype AMostLines) const {
  const TextMeasure measure{FMetrics, [this](const QString& AWord) { return Width(AWord); }};
  return wrapText(measure, AText, AWidth, AWordWrap, ACharWrap, AParagraphEnds, AMostLines);
}

double TVelFontMeasure::PieceWidth(QStringView AText) const { return FMetrics.horizontalAdvance(AText.toString()); }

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
