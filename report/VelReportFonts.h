// Fonts of the report designs and the measuring of text.
//
// Designs name the fonts of the desktop they were drawn on (Arial, Arial
// Narrow, Courier New, Lucida Console). One table maps each to a free font
// with the same metrics, so that a text measures and breaks the same on
// every machine that has the setup script's font packages. Sizes are in
// pixels at 96 per inch, the report's design unit; measuring needs no
// screen and works on any thread once the application object exists.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

// The font of a design: family as the design names it, character height in
// pixels at 96 per inch, style and colour.
struct TVelReportFont {
  QString Name = QStringLiteral("Arial");
  int Size = 9;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  QColor Color = Qt::black;

  bool operator==(const TVelReportFont&) const = default;
};

// The free family that stands in for a design's family ("Arial" gives
// "Liberation Sans"); a family the table does not name is returned as it is.
QString VelReportFamilySubstitute(const QString& AName);

// The QFont of a design font: substituted family, pixel size (at least 1),
// style, no hinting (so that measured and printed widths agree).
QFont VelReportQFont(const TVelReportFont& AFont);

// A design font size in points (as desktop dialogs give it) in pixels at 96
// per inch, rounded: 7 points give 9 pixels.
int VelPointsToPixels(double APoints);

// Width in pixels of one line of text in the font, measured on an
// off-screen canvas at 96 per inch.
double VelTextWidth(const QFont& AFont, const QString& AText);

// Height of one line of text in the font, in pixels.
double VelLineHeight(const QFont& AFont);

// Breaks a text into the lines that a box AWidth pixels wide shows. Line
// breaks (CR LF, CR or LF) always break. With AWordWrap, a line breaks at
// the last blank that keeps it within the width; a word wider than the box
// is broken between characters when ACharWrap, else it stands alone on its
// line and runs over. Without AWordWrap only the line breaks break.
// AParagraphEnds, when given, receives for each line whether it ends its
// paragraph (the lines that a justified text leaves unspread).
//
// AMostLines (when not negative) bounds the lines: wrapping stops once it
// has made that many, and the rest of the text is neither measured nor
// copied, so a caller that needs only the lines a page can show pays for
// those alone. The lines it gives are the first lines of the whole text,
// each with the same paragraph end. Wrapping reads the text once; a word of
// more than kVelMeasurePiece characters is measured piece by piece, and only
// as far as it takes to know that it does not fit.
QStringList VelWrapText(const QFont& AFont, const QString& AText, double AWidth, bool AWordWrap,
                        bool ACharWrap, QList<bool>* AParagraphEnds = nullptr, qsizetype AMostLines = -1);

// Texts longer than this many characters are measured piece by piece: a
// font measures a text by laying all of it out at once, which takes memory
// many times the text's own.
inline constexpr qsizetype kVelMeasurePiece = 1024;

// The end of the piece of AText that starts at AFrom: at most
// kVelMeasurePiece characters on, never between the two halves of a
// surrogate pair; AText's size at its end.
qsizetype VelMeasurePieceEnd(QStringView AText, qsizetype AFrom);

// A design font made ready for measuring once: its QFont and its metrics on
// the 96-per-inch canvas. Widths, line height and line breaks are those of
// VelTextWidth, VelLineHeight and VelWrapText with VelReportQFont(AFont),
// without looking the font up again for every text; a text measured before
// (a word that comes back, a column's caption) is not measured again. Use
// on one thread.
class TVelFontMeasure {
public:
  explicit TVelFontMeasure(const TVelReportFont& AFont);
  const QFont& Font() const { return FFont; }
  double Width(const QString& AText) const;
  // The width of a piece of text (at most kVelMeasurePiece characters),
  // measured every time: pieces of long texts are not worth remembering.
  double PieceWidth(QStringView AText) const;
  double LineHeight() const { return FMetrics.height(); }
  QStringList Wrap(const QString& AText, double AWidth, bool AWordWrap, bool ACharWrap,
                   QList<bool>* AParagraphEnds = nullptr, qsizetype AMostLines = -1) const;

private:
  QFont FFont;
  QFontMetricsF FMetrics;
  mutable QHash<QString, double> FWidths;
};

// The measures of the fonts that one layout pass or one painting uses, each
// made on its first use and kept while the set lives. Use on one thread.
class TVelFontMeasures {
public:
  const TVelFontMeasure& Of(const TVelReportFont& AFont);

private:
  std::vector<std::pair<TVelReportFont, std::unique_ptr<TVelFontMeasure>>> FMeasures;
  size_t FLast = 0;
};
