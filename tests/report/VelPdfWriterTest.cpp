/*
 * Tests that the report's own PDF writer yields documents that outside readers (the poppler tools,
 * zbarimg) see as they see Qt's PDF writer's output. The helpers run those tools on a PdfFile and
 * reduce what they print to rows that can be compared. expectSameDocument puts the two documents
 * side by side: page count, title, creator, page sizes, text line by line, pictures, embedded
 * fonts and rendered pixels. The worst pixel share it finds is printed and checked against a
 * limit. The inputs are a hand-made report holding every item kind, a report laid out by the
 * engine and two NFC-e receipts loaded from a fixture, with further tests on the writer chosen by
 * glyph coverage, exact pixels, threads and failures.
 */
#include "VelPdfWriter.h"

#include "VelNFe.h"
#include "VelNFeConfiguracoes.h"
#include "VelDANFCeRptFr.h"
#include "VelDANFCeRptFrA4.h"
#include "VelNFeNotasFiscais.h"
#include "VelReport.h"
#include "VelReportPreview.h"
#include "VelUtilCompatibilidade.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// ---- What the outside readers see of a document ----

// Fonts as pdffonts lists them: "name type emb" per row.
QStringList fontsOf(const PdfFile& APdf) {
  const QString out = QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {APdf.Name()}));
  QStringList rows;
  // pdffonts prints a title row and a row of dashes before the fonts, so mid(2) skips both.
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
    // Example: "ArialMT CID TrueType Identity-H yes yes yes 12 0" splits into 9 cells; mid(1, 2)
    // gives "CID TrueType" and cells[4] is the emb column, so the row becomes "ArialMT CID
    // TrueType yes". Lines with fewer than 7 cells are dropped.
    const QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // name, type words..., encoding, emb, sub, uni, object, id
    if (cells.size() >= 7)
      rows << cells[0] + QLatin1Char(' ') + cells.mid(1, cells.size() - 7).join(QLatin1Char(' ')) +
                  QLatin1Char(' ') + cells[cells.size() - 5];
  }
  return rows;
}

// pdfimages -list rows reduced to page, width and height.
QStringList imagesOf(const PdfFile& APdf) {
  QStringList rows;
  for (const QString& line : APdf.Images()) {
    const QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // pdfimages -list columns begin page, num, type, width, height; only rows of type "image" are
    // kept, so soft-mask rows add nothing. Example: "1 0 image 16 16 rgb ..." becomes "1 16x16".
    if (cells.size() >= 5 && cells[2] == QLatin1String("image"))
      rows << cells[0] + QLatin1Char(' ') + cells[3] + QLatin1Char('x') + cells[4];
  }
  return rows;
}

// What a poppler tool complains of on its error output while reading the
// whole document (fonts included, by rendering it).
QString complaintsOf(const PdfFile& APdf) {
  QProcess process;
  // Rendering makes pdftoppm read every font and content stream; the pages go into the document's
  // own directory under the "check" prefix.
  process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                             APdf.Name(), APdf.Dir() + QStringLiteral("/check")});
  // On a 30 second timeout the process is killed and waited for before returning, and the marker
  // text can never equal the empty string the callers expect.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return QStringLiteral("<pdftoppm did not end>");
  }
  // The result is empty only when stderr is silent and the exit code is 0; a non-zero exit adds
  // "<exit N>".
  return QString::fromUtf8(process.readAllStandardError()) +
         (process.exitCode() != 0 ? QStringLiteral("<exit %1>").arg(process.exitCode()) : QString());
}

// The pages rendered by pdftoppm at ADpi, in order.
std::vector<QImage> rendered(const PdfFile& APdf, int ADpi) {
  // The prefix carries the resolution, so renders at different resolutions in one directory are
  // kept apart by the file pattern below.
  const QString prefix = APdf.Dir() + QStringLiteral("/r%1").arg(ADpi);
  const QByteArray out = RunTool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QString::number(ADpi), QStringLiteral("-png"), APdf.Name(), prefix});
  // RunTool's output starting with "<failed" marks a run that failed; the test goes on and the
  // empty page list fails later.
  EXPECT_FALSE(out.startsWith("<failed")) << out.constData();
  std::vector<QImage> pages;
  // Pages are taken in file-name order; each is converted to RGB32 so differingShare can read
  // scanlines as QRgb.
  for (const QString& name : QDir(APdf.Dir()).entryList({QStringLiteral("r%1*.png").arg(ADpi)}, QDir::Files, QDir::Name))
    pages.push_back(QImage(APdf.Dir() + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32));
  return pages;
}

// The share of pixels whose colour differs by more than a quarter of the
// scale in some channel; 1 when the pictures differ in size.
double differingShare(const QImage& AOne, const QImage& AOther) {
  // Different sizes, or a null first picture, count as wholly different (1), which fails any limit
  // below 1.
  if (AOne.size() != AOther.size() || AOne.isNull())
    return 1;
  qint64 differing = 0;
  for (int y = 0; y < AOne.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(AOne.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(AOther.constScanLine(y));
    // A pixel counts when any channel differs by more than 64 of 255: white against grey 200
    // differs by 55 and does not count, against grey 180 it differs by 75 and does.
    for (int x = 0; x < AOne.width(); ++x)
      if (std::abs(qRed(a[x]) - qRed(b[x])) > 64 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 64 ||
          std::abs(qBlue(a[x]) - qBlue(b[x])) > 64)
        ++differing;
  }
  // Example: 150 differing pixels on a 100x100 page give 0.015, which passes the tests' 0.02
  // limit.
  return static_cast<double>(differing) / (static_cast<double>(AOne.width()) * AOne.height());
}

// The QR code zbarimg reads on the first page rendered at 300 per inch.
QByteArray qrCodeOf(const PdfFile& APdf) {
  // Only the first page is saved as PNG for zbarimg; with no page at all a marker is returned that
  // no real code matches.
  const std::vector<QImage> pages = rendered(APdf, 300);
  if (pages.empty())
    return "<no page>";
  const QString name = APdf.Dir() + QStringLiteral("/qr.png");
  pages.front().save(name);
  // -q silences the summary, --raw drops the symbology prefix and -Sbinary passes the bytes
  // through as read.
  QByteArray read = RunTool(QStringLiteral("zbarimg"),
                            {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), name});
  // zbarimg ends its output with a newline; chopping it lets the codes of the two writers compare
  // byte for byte.
  if (read.endsWith('\n'))
    read.chop(1);
  return read;
}

// Writes the pages through Qt's PDF writer and through ours and compares
// what the outside readers see. The largest share of differing pixels of a
// page goes to AWorstShare.
void expectSameDocument(const QByteArray& AQt, const QByteArray& ADirect, double& AWorstShare) {
  // An ASSERT in a void function only returns from it, leaving AWorstShare as the caller set it;
  // the callers start at 1, so their EXPECT_LT also fails.
  ASSERT_TRUE(ADirect.startsWith("%PDF-"));
  const PdfFile qt(AQt), direct(ADirect);
  // Only our document must render without a complaint; Qt's is the reference and is not checked.
  EXPECT_EQ(complaintsOf(direct), QString());
  EXPECT_EQ(direct.Info(QStringLiteral("Pages")), qt.Info(QStringLiteral("Pages")));
  EXPECT_EQ(direct.Info(QStringLiteral("Title")), qt.Info(QStringLiteral("Title")));
  EXPECT_EQ(direct.Info(QStringLiteral("Creator")), qt.Info(QStringLiteral("Creator")));
  // The page loop runs over Qt's count; a different count has already failed above.
  const int pages = qt.Info(QStringLiteral("Pages")).toInt();
  for (int page = 1; page <= pages; ++page) {
    const QSizeF ours = direct.PageSize(page), theirs = qt.PageSize(page);
    // Page sizes must agree within 0.01 in both directions.
    EXPECT_NEAR(ours.width(), theirs.width(), 0.01) << "page " << page;
    EXPECT_NEAR(ours.height(), theirs.height(), 0.01) << "page " << page;
  }
  // Lines are compared one by one so a failure names the first differing line; when the counts
  // differ, the common lines are still compared.
  const QStringList ourLines = direct.Text().split(QLatin1Char('\n')), theirLines = qt.Text().split(QLatin1Char('\n'));
  EXPECT_EQ(ourLines.size(), theirLines.size());
  for (qsizetype i = 0; i < std::min(ourLines.size(), theirLines.size()); ++i)
    EXPECT_EQ(ourLines[i].toStdString(), theirLines[i].toStdString()) << "line " << i + 1;
  EXPECT_EQ(imagesOf(direct), imagesOf(qt));
  // Ours lists a face once per size (one font file each face).
  const QStringList fonts = fontsOf(direct);
  // Ours may list more fonts than Qt's, since it embeds a face once per size, so only "at least as
  // many" is required.
  EXPECT_GE(fonts.size(), fontsOf(qt).size()) << fonts.join(QLatin1Char('\n')).toStdString();
  // Every font row must end with type "CID TrueType" and emb "yes", that is every font is embedded
  // as a CID TrueType font.
  for (const QString& font : fonts)
    EXPECT_TRUE(font.endsWith(QLatin1String("CID TrueType yes"))) << font.toStdString();

  // Both are rendered at 150 per inch, and the page counts must match before pages are paired.
  const std::vector<QImage> ourPages = rendered(direct, 150), theirPages = rendered(qt, 150);
  ASSERT_EQ(ourPages.size(), theirPages.size());
  // Reset before the loop so the result is the largest share of any single page pair.
  AWorstShare = 0;
  for (size_t i = 0; i < ourPages.size(); ++i)
    AWorstShare = std::max(AWorstShare, differingShare(ourPages[i], theirPages[i]));
}

// Prints the share as a percentage and records it as a test property; 0.0123 is written as
// "1.2300".
void reportShare(const char* AWhat, double AShare) {
  std::printf("[ pixels   ] %s: %.4f %% of the pixels differ at 150 per inch\n", AWhat, AShare * 100);
  ::testing::Test::RecordProperty(AWhat, QString::number(AShare * 100, 'f', 4).toStdString());
}

// ---- Hand-made pages with every kind of item ----

TVelPreparedItem text(const QRectF& ARect, const QString& AText, const TVelReportFont& AFont,
                      TVelTextAlign AAlign = TVelTextAlign::Left) {
  // Builds a text item; the alignment defaults to left.
  TVelPreparedItem item;
  item.Kind = TVelPreparedItem::TKind::Text;
  item.Rect = ARect;
  item.Text = AText;
  item.Font = AFont;
  item.Align = AAlign;
  return item;
}

// Builds a shape item of the given kind; the brush defaults to an invalid QColor.
TVelPreparedItem shape(TVelPreparedItem::TKind AKind, const QRectF& ARect, const QColor& APen, double APenWidth,
                       const QColor& ABrush = QColor()) {
  TVelPreparedItem item;
  item.Kind = AKind;
  item.Rect = ARect;
  item.Pen = APen;
  item.PenWidth = APenWidth;
  item.Brush = ABrush;
  return item;
}

// Builds a design font; colour defaults to black and bold/italic to off.
TVelReportFont font(const char* AName, int ASize, bool ABold = false, bool AItalic = false,
                    const QColor& AColour = Qt::black) {
  TVelReportFont f;
  f.Name = QLatin1String(AName);
  f.Size = ASize;
  f.Bold = ABold;
  f.Italic = AItalic;
  f.Color = AColour;
  return f;
}

// Two pages of different sizes: an 80x120 mm page with every item kind, then an A4 page that draws
// the checker picture a second time.
TVelPreparedReport everyKindOfItem() {
  TVelPreparedReport report;
  // A title with accents and an en dash checks that non-ASCII text survives into the document's
  // Title.
  report.Title = QStringLiteral("Páginas à mão – ção");
  TVelPreparedPage first;
  first.WidthMM = 80;
  first.HeightMM = 120;
  auto& items = first.Items;
  items.push_back(text(QRectF(10, 10, 280, 16), QStringLiteral("ESQUERDA Ação Ñandú"), font("Arial", 13)));
  items.push_back(text(QRectF(10, 30, 280, 16), QStringLiteral("CENTRO negrito"), font("Arial", 13, true),
                       TVelTextAlign::Center));
  items.push_back(text(QRectF(10, 50, 280, 16), QStringLiteral("DIREITA itálico"), font("Times New Roman", 14, false, true),
                       TVelTextAlign::Right));
  items.push_back(text(QRectF(10, 70, 280, 16), QStringLiteral("justificado com poucas palavras"),
                       font("Courier New", 12), TVelTextAlign::Justify));
  items.push_back(text(QRectF(10, 90, 280, 16), QStringLiteral("Lucida 1234567890 R$ 12,34"),
                       font("Lucida Console", 9, false, false, QColor(200, 0, 0))));
  TVelReportFont underlined = font("Arial Narrow", 12);
  underlined.Underline = true;
  items.push_back(text(QRectF(10, 110, 280, 16), QStringLiteral("SUBLINHADO estreito"), underlined));
  // The text rect is 400 wide but the clip only 120, so most of the line must be cut away.
  TVelPreparedItem clipped = text(QRectF(10, 130, 400, 16), QStringLiteral("CORTADO PELA BORDA DO COMPONENTE XXXXXXXXXXXX"),
                                  font("Arial", 13));
  clipped.Clip = QRectF(10, 130, 120, 16);
  items.push_back(clipped);
  // Drawn after the clipped item, it shows whether the clip leaks onto later items.
  items.push_back(text(QRectF(10, 150, 280, 16), QStringLiteral("DEPOIS DO CORTE"), font("Arial", 13)));

  TVelPreparedItem fill = shape(TVelPreparedItem::TKind::Fill, QRectF(10, 175, 100, 20), Qt::black, 0, QColor(0, 90, 200));
  items.push_back(fill);
  TVelPreparedItem line;
  line.Kind = TVelPreparedItem::TKind::Line;
  line.Line = QLineF(10, 205, 290, 205);
  line.PenWidth = 3;
  line.Pen = QColor(0, 150, 0);
  items.push_back(line);
  // The same line item is reused with new coordinates, width and colour for a thin vertical line.
  line.Line = QLineF(150, 175, 150, 200);
  line.PenWidth = 1;
  line.Pen = Qt::black;
  items.push_back(line);
  items.push_back(shape(TVelPreparedItem::TKind::Rectangle, QRectF(10, 215, 80, 40), Qt::black, 2));
  items.push_back(shape(TVelPreparedItem::TKind::RoundRect, QRectF(100, 215, 80, 40), Qt::blue, 2, QColor(255, 230, 0)));
  items.push_back(shape(TVelPreparedItem::TKind::Ellipse, QRectF(190, 215, 80, 40), Qt::red, 0, QColor(0, 200, 200)));

  // 2x2 squares alternate by the parity of x/2 + y/2: (0,0) is white and (2,0) is black.
  QImage checker(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      checker.setPixel(x, y, ((x / 2 + y / 2) % 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  TVelPreparedItem picture;
  picture.Kind = TVelPreparedItem::TKind::Image;
  picture.Rect = QRectF(10, 270, 64, 64);
  picture.Image = checker;
  items.push_back(picture);
  // Only pixels with (x + y) divisible by 3 are opaque red; the rest stay transparent, so this
  // picture carries real alpha.
  QImage translucent(20, 10, QImage::Format_ARGB32);
  translucent.fill(Qt::transparent);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 10; ++y)
      if ((x + y) % 3 == 0)
        translucent.setPixel(x, y, qRgba(200, 0, 0, 255));
  picture.Rect = QRectF(100, 270, 80, 40);
  picture.Image = translucent;
  items.push_back(picture);
  report.Pages.push_back(first);

  // A second page of another size with the first page's picture again.
  TVelPreparedPage second;
  second.WidthMM = 210;
  second.HeightMM = 297;
  second.Items.push_back(text(QRectF(40, 40, 600, 20), QStringLiteral("SEGUNDA PÁGINA A4"), font("Arial", 16, true)));
  // The checker again on page 2; the expected image rows below list it once per page ("1 16x16"
  // and "2 16x16").
  picture.Rect = QRectF(40, 80, 64, 64);
  picture.Image = checker;
  second.Items.push_back(picture);
  report.Pages.push_back(second);
  return report;
}

TEST(VelPdfWriter, EveryKindOfItemReadsAsThroughQt) {
  const TVelPreparedReport report = everyKindOfItem();
  double share = 1;
  // share stays 1 if expectSameDocument stops early, so the limit below then fails too.
  expectSameDocument(VelReportToPdfBytes(report, TVelPdfWriterKind::Qt), VelReportToPdfDirectBytes(report), share);
  reportShare("every_kind_of_item", share);
  EXPECT_LT(share, 0.02);

  const PdfFile direct(VelReportToPdfDirectBytes(report));
  EXPECT_EQ(direct.Info(QStringLiteral("Title")), report.Title);
  EXPECT_EQ(direct.Info(QStringLiteral("Creator")), QStringLiteral("Velorim"));
  // Three pictures in drawing order: the checker and the translucent one on page 1, the checker on
  // page 2.
  EXPECT_EQ(imagesOf(direct), (QStringList{QStringLiteral("1 16x16"), QStringLiteral("1 20x10"), QStringLiteral("2 16x16")}));
  const QStringList rows = direct.Images();
  // Exactly one soft mask: the translucent ARGB picture needs one, while the RGB32 checker has no
  // alpha.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const QString& ARow) { return ARow.contains(QLatin1String(" smask ")); }), 1)
      << "the translucent picture keeps its alpha as a soft mask: " << rows.join(QLatin1Char('\n')).toStdString();
}

// The engine's PDF goes through our writer only when every character of
// every text has a glyph in its own face; otherwise through Qt's writer,
// which draws the character from another font.
TEST(VelPdfWriter, PathChosenByTheGlyphsOfTheFaces) {
  // One case per kind of text: direct says whether our writer can take it, extracted is text the
  // document must contain.
  struct Case {
    const char* what;
    QString text;
    const char* font;
    bool direct;
    QString extracted; // what pdftotext must find, if anything
  };
  // Tab, a Han character, an emoji and a check mark the face lacks must all send the report to
  // Qt's writer.
  const Case cases[] = {
      {"latin with accents", QStringLiteral("AÇÃO São Paulo R$ 1.234,56 ©"), "Arial", true, QStringLiteral("AÇÃO São Paulo R$ 1.234,56 ©")},
      {"empty text", QString(), "Courier New", true, QString()},
      {"blank line", QStringLiteral("   "), "Lucida Console", true, QString()},
      {"han character", QStringLiteral("total \u4E2D"), "Arial", false, QString()},
      {"emoji outside the basic plane", QStringLiteral("ok \U0001F600"), "Arial", false, QString()},
      {"check mark the face lacks", QStringLiteral("pago \u2713"), "Arial Narrow", false, QStringLiteral("pago \u2713")},
      {"tab", QStringLiteral("a\tb"), "Arial", false, QString()},
  };
  for (const Case& c : cases) {
    TVelPreparedReport report;
    TVelPreparedPage page;
    page.WidthMM = 80;
    page.HeightMM = 40;
    // An ordinary line first: one faulty line anywhere decides.
    page.Items.push_back(text(QRectF(4, 4, 280, 16), QStringLiteral("Linha comum"), font("Arial", 10)));
    page.Items.push_back(text(QRectF(4, 24, 280, 16), c.text, font(c.font, 10)));
    report.Pages.push_back(page);
    // VelPdfDirectCanWrite's answer must match the writer that VelReportToPdfBytes actually uses,
    // as told by the Producer entry.
    EXPECT_EQ(VelPdfDirectCanWrite(report), c.direct) << c.what;
    const PdfFile pdf(VelReportToPdfBytes(report));
    EXPECT_EQ(pdf.Info(QStringLiteral("Producer")) == QLatin1String("Velorim"), c.direct) << c.what;
    EXPECT_TRUE(pdf.Text().contains(QStringLiteral("Linha comum"))) << c.what;
    // contains(QString()) is true, so cases with empty extracted only check the ordinary line.
    EXPECT_TRUE(pdf.Text().contains(c.extracted)) << c.what << ": " << pdf.Text().toStdString();
  }
}

// A character the design's face lacks still reaches the reader: Qt's writer
// takes it from another font.
TEST(VelPdfWriter, MissingGlyphFallsBackToQtAndIsExtracted) {
  TVelPreparedReport report;
  TVelPreparedPage page;
  page.WidthMM = 80;
  page.HeightMM = 40;
  page.Items.push_back(text(QRectF(4, 4, 280, 16), QStringLiteral("PAGO \u2713 R$ 10,00"), font("Arial", 12)));
  report.Pages.push_back(page);
  // The precondition of the test: the check mark must really send this report to Qt's writer.
  ASSERT_FALSE(VelPdfDirectCanWrite(report));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The stream overload writes into bytes through the QBuffer.
  VelReportToPdf(report, buffer);
  const PdfFile pdf(bytes);
  EXPECT_NE(pdf.Info(QStringLiteral("Producer")), QStringLiteral("Velorim"));
  EXPECT_TRUE(pdf.Text().contains(QStringLiteral("PAGO \u2713 R$ 10,00"))) << pdf.Text().toStdString();
  EXPECT_EQ(complaintsOf(pdf), QString());
}

// Pictures keep every pixel: the one read back from the PDF is the one drawn.
TEST(VelPdfWriter, PicturesArePixelExact) {
  // Pseudo-random colours make any lossy or resampled copy differ from the original.
  QImage noise(37, 23, QImage::Format_RGB32);
  quint32 seed = 12345;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      // A linear congruential step; each pixel takes the upper 24 bits of the new seed as its RGB
      // with opaque alpha.
      seed = seed * 1103515245u + 12345u;
      noise.setPixel(x, y, 0xFF000000u | (seed >> 8));
    }
  TVelPreparedReport report;
  TVelPreparedPage page;
  page.WidthMM = 50;
  page.HeightMM = 50;
  TVelPreparedItem picture;
  picture.Kind = TVelPreparedItem::TKind::Image;
  // The drawn rect is twice the picture's size, but pdfimages extracts the stored picture, not the
  // scaled drawing.
  picture.Rect = QRectF(5, 5, 74, 46);
  picture.Image = noise;
  page.Items.push_back(picture);
  report.Pages.push_back(page);
  const PdfFile pdf(VelReportToPdfDirectBytes(report));
  RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf.Name(), pdf.Dir() + QStringLiteral("/img")});
  // pdfimages names the first extracted picture "img-000.png" under the given prefix.
  const QImage back = QImage(pdf.Dir() + QStringLiteral("/img-000.png")).convertToFormat(QImage::Format_RGB32);
  // Equality of the images requires every pixel to be kept exactly.
  EXPECT_EQ(back, noise);
}

// Reports of the engine: a cut sheet broken into pages and a roll.
TEST(VelPdfWriter, EngineReportsReadAsThroughQt) {
  TVelReport report;
  report.PaperWidthMM = 105;
  report.PaperHeightMM = 148;
  report.Title = QStringLiteral("Relatório de teste");
  // 40 records at 20 per detail band on a 105x148 sheet give more than one page.
  TVelReportRecords records(40);
  report.Pipeline = &records;
  TVelReportBand* detail = report.AddBand(TVelBandKind::Detail, 20);
  auto* label = detail->Add<TVelReportLabel>(0, 0, 300, 16);
  int line = 0;
  // OnPrint sets the caption at each print with the current page number and a running count, held
  // in line by reference.
  label->OnPrint = [&report, &line](TVelReportComponent& AComponent) {
    static_cast<TVelReportLabel&>(AComponent).Caption =
        QStringLiteral("PÁGINA %1 LINHA %2 preço R$ 1.234,56").arg(report.PageNo()).arg(++line);
  };
  const TVelPreparedReport prepared = report.Prepare();
  // At least two pages are required so page breaks are part of the comparison.
  ASSERT_GT(prepared.Pages.size(), 1u);
  double share = 1;
  expectSameDocument(VelReportToPdfBytes(prepared, TVelPdfWriterKind::Qt), VelReportToPdfDirectBytes(prepared),
                     share);
  reportShare("engine_cut_sheet", share);
  EXPECT_LT(share, 0.02);
}

QString fixture(const QString& AName) {
  // Fixtures are found relative to this source file through __FILE__, not the working directory.
  return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../invoice/fixtures/") + AName;
}

// The two NFC-e receipts, written by each writer.
class VelPdfWriterReceipts : public ::testing::Test {
protected:
  void SetUp() override {
    // The CSC id and code are set before the fixture is loaded, which must succeed or the test
    // stops.
    FNFe.Configuracoes()->Geral().SetIdCSC(QStringLiteral("1"));
    FNFe.Configuracoes()->Geral().SetCSC(QStringLiteral("VELORIMTESTE0000CSC0HOMOLOG0000001"));
    ASSERT_TRUE(FNFe.NotasFiscais()->LoadFromFile(fixture(QStringLiteral("nfce/nfce111.xml"))));
  }
  // The receipt's pages as the component lays them out, taken from its
  // preview.
  template <typename TReceipt>
  TVelPreparedReport pages() {
    TReceipt receipt;
    receipt.SetVelNFe(&FNFe);
    // With the preview on, ImprimirDANFE opens a modal preview; the WhenModal handler, held in
    // answer meanwhile, copies its prepared report and rejects the window so ImprimirDANFE can
    // return.
    receipt.MostraPreview = true;
    TVelPreparedReport shown;
    const auto answer = WhenModal([&shown](QWidget* AWindow) {
      auto* preview = qobject_cast<TVelReportPreview*>(AWindow);
      ASSERT_NE(preview, nullptr);
      shown = preview->Report();
      preview->reject();
    });
    receipt.ImprimirDANFE();
    return shown;
  }
  // The receipt's own PDF, written into a stream.
  template <typename TReceipt>
  QByteArray pdf() {
    TReceipt receipt;
    receipt.SetVelNFe(&FNFe);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The receipt writes its PDF into the stream; the bytes are read back from the buffer.
    receipt.ImprimirDANFEPDF(buffer);
    return buffer.data();
  }
  template <typename TReceipt>
  void compare(const char* AName) {
    const TVelPreparedReport shown = pages<TReceipt>();
    ASSERT_FALSE(shown.Pages.empty());
    // Qt's document is asked for by kind; the other goes through VelReportToPdfBytes's own choice
    // of writer.
    const QByteArray qt = VelReportToPdfBytes(shown, TVelPdfWriterKind::Qt), direct = VelReportToPdfBytes(shown);
    // What the receipt writes is our writer's document of those pages.
    const PdfFile own(pdf<TReceipt>());
    // The receipt's own PDF must come from our writer and read exactly as our writer's document of
    // the previewed pages.
    EXPECT_EQ(own.Info(QStringLiteral("Producer")), QStringLiteral("Velorim"));
    EXPECT_EQ(own.Text(), PdfFile(direct).Text());
    double share = 1;
    expectSameDocument(qt, direct, share);
    reportShare(AName, share);
    EXPECT_LT(share, 0.02);
    // The QR code must stay readable from our document, hold the expected address and match the
    // code read from Qt's.
    const QByteArray code = qrCodeOf(PdfFile(direct));
    EXPECT_TRUE(code.contains("http://www.fazenda.pr.gov.br/nfce/qrcode?p=")) << code.constData();
    EXPECT_EQ(code, qrCodeOf(PdfFile(qt)));
    // The sizes of both documents are printed for comparison; they are not checked.
    std::printf("[ size     ] %s: %lld bytes through Qt, %lld bytes ours\n", AName,
                static_cast<long long>(qt.size()), static_cast<long long>(direct.size()));
  }
  TVelNFe FNFe;
};

TEST_F(VelPdfWriterReceipts, RollReceiptReadsAsThroughQt) { compare<TVelNFeDANFCeRpt>("receipt_80mm"); }
TEST_F(VelPdfWriterReceipts, A4ReceiptReadsAsThroughQt) { compare<TVelNFeDANFCeRptA4>("receipt_a4"); }

// Documents written at once on several threads share the font tables read
// once and come out whole and alike.
TEST(VelPdfWriter, ThreadsWriteAlikeDocuments) {
  // Four threads write the same report at once; each writes only its own output element and only
  // reads the shared report.
  const TVelPreparedReport report = everyKindOfItem();
  std::vector<QByteArray> outputs(4);
  std::vector<std::thread> threads;
  for (QByteArray& output : outputs)
    threads.emplace_back([&report, &output] { output = VelReportToPdfDirectBytes(report); });
  for (std::thread& thread : threads)
    thread.join();
  // Every thread's document must give the text of the first, which must itself hold the accented
  // first line.
  const QString expected = PdfFile(outputs[0]).Text();
  EXPECT_TRUE(expected.contains(QStringLiteral("ESQUERDA Ação Ñandú")));
  for (const QByteArray& output : outputs)
    EXPECT_EQ(PdfFile(output).Text(), expected);
}

TEST(VelPdfWriter, FailuresRaiseAndWriteNothingWhole) {
  // A report with no pages must raise with the message naming the cause.
  EXPECT_EQ(MessageOf([] { VelReportToPdfDirectBytes(TVelPreparedReport()); }),
            QStringLiteral("Erro ao gerar PDF. Relatório sem páginas"));
  QByteArray bytes;
  QBuffer readOnly(&bytes);
  readOnly.open(QIODevice::ReadOnly);
  // A device opened only for reading must make writing raise with the general message.
  EXPECT_EQ(MessageOf([&] { VelReportToPdfDirect(everyKindOfItem(), readOnly); }), QStringLiteral("Erro ao gerar PDF"));
}

} // namespace
