/*
 * Paints prepared pages item by item and turns them into PDF documents, pictures and print jobs.
 * VelPaintPage walks a page's items in order through paintItem, which clips when an item asks and
 * hands texts to paintText; one PageFonts lives for each painted page and keeps each font's
 * measure, its ascent on the painter's device and the font the painter holds now. A PDF comes from
 * the own writer when it is chosen and can draw the report, else from QPdfWriter at 1200 dots per
 * inch with the painter scaled so that 96-per-inch coordinates stay. Files, bytes and print jobs
 * all come from a PDF made in memory.
 */
#include "VelReportPages.h"

#include "VelBase.h"
#include "VelPdfWriter.h"
#include "VelPrintServer.h"
#include "VelUtilFilesIO.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <functional>
#include <unordered_map>

namespace {

// Millimetres to 96-per-inch pixels: 210 mm give 210 * 96 / 25.4, about 793.7 pixels.
constexpr double kPixelsPerMM = 96.0 / 25.4;
// The PDF's own resolution: fine enough that positions from the 96 per inch
// layout keep their fractions.
constexpr int kPdfResolution = 1200;

// What painting the items of a page keeps from one item to the next: each
// font looked up once, with its ascent on the painter's device, and the
// font the painter holds now, so that a run of texts in one font sets it
// once.
class PageFonts {
public:
  // The measure is owned by FMeasures and lives as long as this PageFonts; the ascent is taken
  // with the painter's device, so the baseline follows that device's metrics rather than the
  // off-screen canvas.
  struct Face {
    const TVelFontMeasure* measure;
    double ascent;
  };

  explicit PageFonts(QPainter& APainter) : FPainter(APainter) {}

  // The face of AFont, made the painter's font.
  const Face& Use(const TVelReportFont& AFont) {
    const TVelFontMeasure& measure = FMeasures.Of(AFont);
    // Faces are keyed by the measure's address, which stays fixed because the set keeps each
    // measure behind its own pointer while it lives.
    auto face = FFaces.find(&measure);
    if (face == FFaces.end())
      face = FFaces.emplace(&measure, Face{&measure, QFontMetricsF(measure.Font(), FPainter.device()).ascent()}).first;
    // The font is set only when it changes; after any restore of the painter Forget must be
    // called, or FCurrent would name a font the painter no longer holds and the next text would be
    // drawn in the wrong font.
    if (FCurrent != &measure) {
      FPainter.setFont(measure.Font());
      FCurrent = &measure;
    }
    return face->second;
  }
  // The painter's state was restored: its font is no longer known.
  void Forget() { FCurrent = nullptr; }

private:
  QPainter& FPainter;
  TVelFontMeasures FMeasures;
  std::unordered_map<const TVelFontMeasure*, Face> FFaces;
  const TVelFontMeasure* FCurrent = nullptr;
};

// The baseline is the box's top plus the ascent. Left needs no width; the other alignments take
// the layout's TextWidth when it is not negative, else measure the text now.
void paintText(QPainter& APainter, PageFonts& AFonts, const TVelPreparedItem& AItem) {
  const PageFonts::Face& face = AFonts.Use(AItem.Font);
  APainter.setPen(AItem.Font.Color);
  const double baseline = AItem.Rect.top() + face.ascent;
  double x = AItem.Rect.left();
  if (AItem.Align == TVelTextAlign::Left) {
    APainter.drawText(QPointF(x, baseline), AItem.Text);
    return;
  }
  const double width = AItem.TextWidth >= 0 ? AItem.TextWidth : face.measure->Width(AItem.Text);
  switch (AItem.Align) {
  case TVelTextAlign::Center:
    // Example: a box 100 wide and a text 60 wide start 20 pixels in from the left.
    x += (AItem.Rect.width() - width) / 2;
    break;
  case TVelTextAlign::Right:
    x = AItem.Rect.right() - width;
    break;
  case TVelTextAlign::Justify: {
    const QStringList words = AItem.Text.split(QLatin1Char(' '));
    // A single word, or a line as wide as the box or wider, falls through and is drawn unspread
    // from the left.
    if (words.size() > 1 && width < AItem.Rect.width()) {
      // Example: a box 200 wide, a text 170 wide and 4 words give a gap of (200 - 170) / 3 = 10
      // pixels, added after each word and its blank. Two blanks in a row make an empty word, which
      // still adds a blank and a gap.
      const double gap = (AItem.Rect.width() - width) / static_cast<double>(words.size() - 1);
      const double blank = face.measure->Width(QStringLiteral(" "));
      for (const QString& word : words) {
        APainter.drawText(QPointF(x, baseline), word);
        x += face.measure->Width(word) + blank + gap;
      }
      return;
    }
    break;
  }
  case TVelTextAlign::Left:
    break;
  }
  APainter.drawText(QPointF(x, baseline), AItem.Text);
}

void paintItem(QPainter& APainter, PageFonts& AFonts, const TVelPreparedItem& AItem) {
  using TKind = TVelPreparedItem::TKind;
  // A clipped item saves the painter and intersects its clip with the current one; the restore
  // below also restores the font, hence the Forget.
  const bool clipped = !AItem.Clip.isEmpty();
  if (clipped) {
    APainter.save();
    APainter.setClipRect(AItem.Clip, Qt::IntersectClip);
  }
  QPen pen(AItem.Pen, AItem.PenWidth);
  // Flat caps end a line exactly at its end points instead of half a pen width beyond them.
  pen.setCapStyle(Qt::FlatCap);
  switch (AItem.Kind) {
  case TKind::Text:
    paintText(APainter, AFonts, AItem);
    break;
  case TKind::Fill:
    APainter.fillRect(AItem.Rect, AItem.Brush);
    break;
  case TKind::Line:
    APainter.setPen(pen);
    APainter.drawLine(AItem.Line);
    break;
  case TKind::Image:
    APainter.drawImage(AItem.Rect, AItem.Image);
    break;
  case TKind::Rectangle:
  case TKind::RoundRect:
  case TKind::Ellipse: {
    // A pen width of 0 or less draws no outline, and an invalid Brush colour draws no fill.
    APainter.setPen(AItem.PenWidth > 0 ? pen : QPen(Qt::NoPen));
    APainter.setBrush(AItem.Brush.isValid() ? QBrush(AItem.Brush) : QBrush(Qt::NoBrush));
    // Moving each edge in by half the pen keeps the stroke inside Rect: a 2-pixel pen on a box
    // from 0 to 100 strokes the rectangle from 1 to 99, painting 0 to 100.
    const QRectF inner = AItem.Rect.adjusted(AItem.PenWidth / 2, AItem.PenWidth / 2,
                                             -AItem.PenWidth / 2, -AItem.PenWidth / 2);
    if (AItem.Kind == TKind::Rectangle)
      APainter.drawRect(inner);
    else if (AItem.Kind == TKind::RoundRect)
      APainter.drawRoundedRect(inner, 8, 8);
    else
      APainter.drawEllipse(inner);
    break;
  }
  }
  if (clipped) {
    APainter.restore();
    AFonts.Forget();
  }
}

QPageSize pageSizeOf(const TVelPreparedPage& APage) {
  // ExactMatch keeps the page's own millimetres instead of snapping them to the nearest standard
  // paper size.
  return QPageSize(QSizeF(APage.WidthMM, APage.HeightMM), QPageSize::Millimeter, QString(),
                   QPageSize::ExactMatch);
}

} // namespace

double TVelPreparedPage::WidthPx() const { return VelMMToPixels(WidthMM); }
double TVelPreparedPage::HeightPx() const { return VelMMToPixels(HeightMM); }

double VelMMToPixels(double AMillimetres) { return AMillimetres * kPixelsPerMM; }
double VelPixelsToMM(double APixels) { return APixels / kPixelsPerMM; }

void VelPaintPage(QPainter& APainter, const TVelPreparedPage& APage) {
  // Lossless rendering keeps pictures uncompressed in a PDF; smooth transform filters pictures
  // when they are scaled.
  APainter.setRenderHint(QPainter::LosslessImageRendering, true);
  APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  PageFonts fonts(APainter);
  for (const TVelPreparedItem& item : APage.Items)
    paintItem(APainter, fonts, item);
}

namespace {

void writeThroughQt(const TVelPreparedReport& AReport, QIODevice& ADevice) {
  // An empty report raises before any writer is made. The first page's size is set before begin,
  // each later one before its newPage, so every page gets its own paper.
  if (AReport.Pages.empty())
    throw Exception(QStringLiteral("Erro ao gerar PDF. Relatório sem páginas"));
  QPdfWriter writer(&ADevice);
  writer.setResolution(kPdfResolution);
  writer.setTitle(AReport.Title);
  writer.setCreator(QStringLiteral("Velorim"));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setPageSize(pageSizeOf(AReport.Pages.front()));
  QPainter painter;
  if (!painter.begin(&writer))
    throw Exception(QStringLiteral("Erro ao gerar PDF"));
  // 1200 / 96 = 12.5 device dots per design pixel; save and restore around each page keep the
  // scale from compounding.
  const double scale = kPdfResolution / 96.0;
  for (size_t i = 0; i < AReport.Pages.size(); ++i) {
    const TVelPreparedPage& page = AReport.Pages[i];
    if (i > 0) {
      writer.setPageSize(pageSizeOf(page));
      writer.newPage();
    }
    painter.save();
    painter.scale(scale, scale);
    VelPaintPage(painter, page);
    painter.restore();
  }
  painter.end();
}

} // namespace

void VelReportToPdf(const TVelPreparedReport& AReport, QIODevice& ADevice, TVelPdfWriterKind AWriter) {
  // The own writer is tried only for a report with pages that it can draw whole; anything else
  // goes through QPdfWriter, which raises for an empty report.
  if (AWriter == TVelPdfWriterKind::Own && !AReport.Pages.empty() && VelPdfDirectCanWrite(AReport))
    VelReportToPdfDirect(AReport, ADevice);
  else
    writeThroughQt(AReport, ADevice);
}

void VelReportToPdf(const TVelPreparedReport& AReport, const QString& AFileName) {
  // Made in memory and then written whole, or the file is left as it was.
  try {
    // An Exception raised while making the PDF passes through as it is; only a failed write is
    // reworded with the file name.
    ReplaceFileWhole(AFileName, VelReportToPdfBytes(AReport));
  } catch (const EFileWriteError& erro) {
    throw Exception(
        QStringLiteral("Erro ao gerar PDF. Arquivo: %1 (%2)").arg(AFileName, erro.Reason()));
  }
}

namespace {
// The PDF is written into a buffer over a byte array that grows as it goes; when AWrite raises,
// the bytes are dropped with the buffer.
QByteArray pdfBytes(const std::function<void(QIODevice&)>& AWrite) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  AWrite(buffer);
  buffer.close();
  return bytes;
}
} // namespace

QByteArray VelReportToPdfBytes(const TVelPreparedReport& AReport, TVelPdfWriterKind AWriter) {
  return pdfBytes([&](QIODevice& ADevice) { VelReportToPdf(AReport, ADevice, AWriter); });
}

QByteArray VelReportToPdfDirectBytes(const TVelPreparedReport& AReport) {
  return pdfBytes([&](QIODevice& ADevice) { VelReportToPdfDirect(AReport, ADevice); });
}

void TVelReportPdfFilter::Save(const TVelPreparedReport& AReport) const { VelReportToPdf(AReport, FileName); }

QImage VelReportPageToImage(const TVelPreparedPage& APage, double ADpi) {
  const double scale = ADpi / 96.0;
  // Example: 210 mm at 96 dpi is 793.7 pixels, so 794; subtracting 1e-6 keeps a width like
  // 794.0000001 from a rounding error becoming 795. Each side is at least 1.
  const QSize size(std::max(1, static_cast<int>(std::ceil(APage.WidthPx() * scale - 1e-6))),
                   std::max(1, static_cast<int>(std::ceil(APage.HeightPx() * scale - 1e-6))));
  QImage image(size, QImage::Format_RGB32);
  // Dots per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
  const int dotsPerMeter = static_cast<int>(std::lround(ADpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  // RGB32 has no alpha, so this white fill is the paper the items are painted on.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.scale(scale, scale);
  VelPaintPage(painter, APage);
  painter.end();
  return image;
}

int VelReportPrint(const TVelPreparedReport& AReport, const TVelPrintSettings& ASettings) {
  QString queue = ASettings.PrinterName.trimmed();
  // The queue is checked before the pages, so an empty report with an unknown or missing printer
  // still raises.
  if (queue.isEmpty()) {
    queue = VelImpressoraPadrao();
    if (queue.isEmpty())
      throw Exception(QStringLiteral("There is no default printer currently selected"));
  }
  if (!VelImpressoraExiste(queue))
    throw Exception(QStringLiteral("Impressora não encontrada [%1]").arg(queue));
  if (AReport.Pages.empty())
    return 0;
  const QString title = ASettings.JobTitle.isEmpty() ? AReport.Title : ASettings.JobTitle;
  // Copies below 1 print once; the last argument is true only when Duplex is Off.
  return VelEnviarTrabalho(queue, VelReportToPdfBytes(AReport), title, QStringLiteral("application/pdf"),
                           std::max(1, ASettings.Copies), ASettings.Duplex == TVelDuplex::Off);
}
