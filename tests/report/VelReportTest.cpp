#include "VelReport.h"

#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPictureFixtures.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr double kPointsPerPixel = 0.75;

// A roll report 80 mm wide without margins, Arial 12 pixels.
std::unique_ptr<TVelReport> rollReport() {
  auto report = std::make_unique<TVelReport>();
  report->PaperWidthMM = 80;
  report->Roll = true;
  report->Font.Size = 12;
  report->Title = QStringLiteral("Teste de rolo");
  return report;
}

TVelReportLabel* label(TVelReportBand* ABand, double ATop, const QString& ACaption, double ALeft = 0,
                       double AWidth = 250) {
  auto* l = ABand->Add<TVelReportLabel>(ALeft, ATop, AWidth, 16);
  l->Caption = ACaption;
  return l;
}

PdfFile pdfOf(TVelReport& AReport) { return PdfFile(VelReportToPdfBytes(AReport.Prepare())); }

// Page height of a one-page PDF in points.
double pageHeightPt(const PdfFile& APdf) { return APdf.PageSize().height(); }

// A roll's length in points: its content, rounded up to a whole point.
double rollPoints(double APixels) { return std::ceil(APixels * kPointsPerPixel - 1e-6); }

const QString kLongText = QStringLiteral(
    "Uma observação bem comprida que não cabe numa linha só do rolo e por isso quebra em várias "
    "linhas, empurrando para baixo tudo o que vem depois dela no recibo impresso.");

// ---- Tables ----

// A field is found by its name in any letter case the platform's
// comparison allows; a name given twice reads its first column; a field
// the table lacks, a row shorter than the fields and a record out of range
// read as the empty text; a change of Fields after a read is seen by the
// next.
TEST(VelReportTable, FindsAFieldByItsNameInAnyLetterCase) {
  TVelReportTable table({"Código", "Descrição", "CÓDIGO", "Preço"},
                        {{"1", "Arroz", "x", "9,90"}, {"2", "Feijão"}});
  struct TCase {
    int Record;
    QString Field;
    QString Value;
  };
  const std::vector<TCase> cases = {
      {0, "código", "1"},    {0, "DESCRIÇÃO", "Arroz"}, {0, "preço", "9,90"}, {1, "CóDiGo", "2"},
      {1, "Preço", ""},      {0, "codigo", ""},         {0, "Total", ""},     {2, "Código", ""},
      {-1, "Código", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE((QString::number(c.Record) + ' ' + c.Field).toStdString());
    EXPECT_EQ(table.Value(c.Record, c.Field), c.Value);
  }

  table.Fields = QStringList{"Preço", "Código"};
  EXPECT_EQ(table.Value(0, "PREÇO"), "1");
  EXPECT_EQ(table.Value(0, "código"), "Arroz");
  table.Fields[1] = "Nome";
  EXPECT_EQ(table.Value(0, "Código"), "");
  EXPECT_EQ(table.Value(0, "NOME"), "Arroz");
  table.Fields.append("Outro");
  EXPECT_EQ(table.Value(0, "outro"), "x");
}

// ---- Roll pages ----

TEST(VelReportRoll, PageIsAsLongAsItsContent) {
  auto report = rollReport();
  report->MarginTopMM = 2;
  report->MarginBottomMM = 3;
  label(report->AddBand(TVelBandKind::Title, 20), 0, QStringLiteral("TITULO"));
  label(report->AddBand(TVelBandKind::Detail, 30), 0, QStringLiteral("DETALHE"));
  label(report->AddBand(TVelBandKind::Summary, 50), 0, QStringLiteral("RESUMO"));
  const TVelPreparedReport prepared = report->Prepare();
  ASSERT_EQ(prepared.Pages.size(), 1u);
  EXPECT_NEAR(prepared.Pages[0].HeightPx(), rollPoints(100 + VelMMToPixels(5)) / kPointsPerPixel, 0.01);

  const PdfFile pdf(VelReportToPdfBytes(prepared));
  EXPECT_EQ(pdf.Info(QStringLiteral("Pages")), QStringLiteral("1"));
  // PDF pages measure whole points: 80 mm is 226.77 points.
  EXPECT_EQ(pdf.PageSize(), QSizeF(227, rollPoints(100 + VelMMToPixels(5))));
  EXPECT_EQ(pdf.Info(QStringLiteral("Title")), QStringLiteral("Teste de rolo"));
  EXPECT_EQ(pdf.Lines(), (QStringList{"TITULO", "DETALHE", "RESUMO"}));
}

TEST(VelReportRoll, GrowingMemoPushesTheBandsBelowDown) {
  double belowWithShortText = 0;
  double belowWithLongText = 0;
  double lastMemoLine = 0;
  for (const bool longText : {false, true}) {
    auto report = rollReport();
    auto* memo = report->AddBand(TVelBandKind::Detail, 20)->Add<TVelReportMemo>(0, 0, 280, 16);
    memo->Lines = longText ? kLongText : QStringLiteral("curta");
    memo->Stretch = true;
    label(report->AddBand(TVelBandKind::Summary, 20), 0, QStringLiteral("DEPOIS"));
    const PdfFile pdf = pdfOf(*report);
    (longText ? belowWithLongText : belowWithShortText) = pdf.Find(QStringLiteral("DEPOIS")).yMin;
    if (longText)
      lastMemoLine = pdf.Find(QStringLiteral("impresso.")).yMax;
  }
  EXPECT_NEAR(belowWithShortText, 20 * kPointsPerPixel, 4);
  EXPECT_GT(belowWithLongText, belowWithShortText + 2 * 12 * kPointsPerPixel);
  EXPECT_GE(belowWithLongText, lastMemoLine - 0.5);
}

TEST(VelReportRoll, HiddenBandTakesNoSpace) {
  for (const bool hidden : {false, true}) {
    auto report = rollReport();
    label(report->AddBand(TVelBandKind::Title, 20), 0, QStringLiteral("ANTES"));
    TVelReportBand* middle = report->AddBand(TVelBandKind::Detail, 40);
    label(middle, 0, QStringLiteral("OCULTA"));
    middle->BeforePrint = [hidden](TVelReportBand& ABand) { ABand.Visible = !hidden; };
    label(report->AddBand(TVelBandKind::Summary, 20), 0, QStringLiteral("DEPOIS"));
    const TVelPreparedReport prepared = report->Prepare();
    EXPECT_EQ(PdfFile(VelReportToPdfBytes(prepared)).PageSize().height(), hidden ? 30 : 60);
    const PdfFile pdf(VelReportToPdfBytes(prepared));
    EXPECT_NEAR(pdf.Find(QStringLiteral("DEPOIS")).yMin, pdf.Find(QStringLiteral("ANTES")).yMin +
                                                               (hidden ? 20 : 60) * kPointsPerPixel, 0.5);
    EXPECT_EQ(pdf.Text().contains(QStringLiteral("OCULTA")), !hidden);
  }
}

TEST(VelReportRoll, BandFollowingContentShrinksWhenItsComponentsHide) {
  auto report = rollReport();
  TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 60);
  band->HeightFollowsContent = true;
  label(band, 0, QStringLiteral("PRIMEIRA"));
  label(band, 20, QStringLiteral("SEGUNDA"))->Visible = false;
  EXPECT_EQ(PdfFile(VelReportToPdfBytes(report->Prepare())).PageSize().height(), 12);
}

// ---- Components kept at the bottom, footers ----

TEST(VelReportBands, ComponentKeptAtTheBottomFollowsAGrowingBand) {
  auto report = rollReport();
  TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 40);
  auto* memo = band->Add<TVelReportMemo>(0, 0, 150, 16);
  memo->Lines = kLongText;
  memo->Stretch = true;
  TVelReportLabel* total = label(band, 20, QStringLiteral("TOTAL"), 200, 80);
  total->KeepAtBottom = true;
  label(band, 20, QStringLiteral("FIXO"), 160, 40);
  const PdfFile pdf = pdfOf(*report);
  const double pageHeight = pageHeightPt(pdf);
  EXPECT_GT(pageHeight, 80 * kPointsPerPixel);
  // TOTAL keeps its 4 pixels above the band's bottom; FIXO stays where it was.
  EXPECT_NEAR(pdf.Find(QStringLiteral("TOTAL")).yMin, pageHeight - 20 * kPointsPerPixel, 2.5);
  EXPECT_NEAR(pdf.Find(QStringLiteral("FIXO")).yMin, 20 * kPointsPerPixel, 2.5);
}

TEST(VelReportBands, FooterStaysAtTheBottomOfEveryCutSheet) {
  TVelReport report;
  report.PaperWidthMM = 105;
  report.PaperHeightMM = 148;
  report.MarginBottomMM = 10;
  report.Font.Size = 12;
  TVelReportLabel* page = label(report.AddBand(TVelBandKind::Footer, 20), 0, QString());
  page->OnPrint = [&report](TVelReportComponent& AComponent) {
    static_cast<TVelReportLabel&>(AComponent).Caption = QStringLiteral("RODAPE%1").arg(report.PageNo());
  };
  TVelReportRecords records(30);
  report.Pipeline = &records;
  TVelReportLabel* row = label(report.AddBand(TVelBandKind::Detail, 20), 0, QString());
  row->OnPrint = [&report](TVelReportComponent& AComponent) {
    static_cast<TVelReportLabel&>(AComponent).Caption = QStringLiteral("LINHA%1").arg(report.RecordNo() + 1);
  };
  const PdfFile pdf = pdfOf(report);
  const double footerTop = (VelMMToPixels(148 - 10) - 20) * kPointsPerPixel;
  for (const QString& footer : {QStringLiteral("RODAPE1"), QStringLiteral("RODAPE2")}) {
    const PdfFile::Word w = pdf.Find(footer);
    EXPECT_NEAR(w.yMin, footerTop, 2.5) << footer.toStdString();
  }
}

// ---- Cut sheets ----

TEST(VelReportCutSheet, BreaksIntoPagesWithHeadersOnEach) {
  TVelReport report;
  report.PaperWidthMM = 105;
  report.PaperHeightMM = 148;  // 559 pixels
  report.MarginTopMM = 10;
  report.MarginBottomMM = 10;
  report.Font.Size = 12;
  label(report.AddBand(TVelBandKind::PageHeader, 20), 0, QStringLiteral("CABECALHO"));
  label(report.AddBand(TVelBandKind::Title, 20), 0, QStringLiteral("TITULO"));
  label(report.AddBand(TVelBandKind::ColumnHeader, 20), 0, QStringLiteral("COLUNAS"));
  TVelReportTable table({QStringLiteral("nome")}, {});
  for (int i = 1; i <= 40; ++i)
    table.Rows.push_back({QStringLiteral("ITEM%1").arg(i, 2, 10, QLatin1Char('0'))});
  report.Pipeline = &table;
  auto* field = report.AddBand(TVelBandKind::Detail, 20)->Add<TVelReportDBText>(0, 0, 200, 16);
  field->DataField = QStringLiteral("nome");
  label(report.AddBand(TVelBandKind::Summary, 20), 0, QStringLiteral("FIM"));

  // Printable height 559 - 2 * 37.8 = 483.7: page 1 holds the three
  // headings and 21 rows, later pages the two headings and 22 rows.
  const TVelPreparedReport prepared = report.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 2u);
  const PdfFile pdf(VelReportToPdfBytes(prepared));
  EXPECT_EQ(pdf.Info(QStringLiteral("Pages")), QStringLiteral("2"));
  EXPECT_EQ(pdf.PageSize(2), QSizeF(297, 420));
  QStringList first{"CABECALHO", "TITULO", "COLUNAS"};
  for (int i = 1; i <= 21; ++i)
    first << QStringLiteral("ITEM%1").arg(i, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(pdf.Lines(1), first);
  QStringList second{"CABECALHO", "COLUNAS"};
  for (int i = 22; i <= 40; ++i)
    second << QStringLiteral("ITEM%1").arg(i, 2, 10, QLatin1Char('0'));
  second << "FIM";
  EXPECT_EQ(pdf.Lines(2), second);
}

// ---- Sub-reports ----

TEST(VelReportSubReports, OneDetailPerRowOfItsTable) {
  auto report = rollReport();
  bool started = false;
  report->OnStartReport = [&started](TVelReport&) { started = true; };
  label(report->AddBand(TVelBandKind::Title, 20), 0, QStringLiteral("CUPOM"));
  TVelReportBand* holder = report->AddBand(TVelBandKind::Detail, 20);
  label(holder, 0, QStringLiteral("ITENS"));
  auto* sub = holder->Add<TVelReportSubReport>(10, 20, 260, 0);
  TVelReportTable items({QStringLiteral("codigo"), QStringLiteral("descricao")},
                        {{"001", "Arroz"}, {"002", "Feijao"}, {"003", "Farinha"}});
  sub->Report().Pipeline = &items;
  int subStarts = 0;
  sub->Report().OnStartReport = [&subStarts](TVelReport&) { ++subStarts; };
  TVelReportBand* header = sub->Report().AddBand(TVelBandKind::Header, 16);
  label(header, 0, QStringLiteral("Codigo"));
  TVelReportBand* detail = sub->Report().AddBand(TVelBandKind::Detail, 16);
  auto* code = detail->Add<TVelReportDBText>(0, 0, 40, 16);
  code->DataField = QStringLiteral("codigo");
  TVelReportLabel* name = label(detail, 0, QString(), 60, 150);
  detail->BeforePrint = [name](TVelReportBand& ABand) {
    name->Caption = ABand.Report().Value(QStringLiteral("descricao")).toUpper();
  };
  label(sub->Report().AddBand(TVelBandKind::Footer, 16), 0, QStringLiteral("FIMITENS"));
  label(report->AddBand(TVelBandKind::Summary, 20), 0, QStringLiteral("TOTAL"));

  const PdfFile pdf = pdfOf(*report);
  EXPECT_TRUE(started);
  EXPECT_EQ(subStarts, 1);
  const QStringList lines = pdf.Lines();
  ASSERT_EQ(lines.size(), 8) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("CUPOM"));
  EXPECT_EQ(lines[1], QStringLiteral("ITENS"));
  EXPECT_EQ(lines[2], QStringLiteral("Codigo"));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("001")) && lines[3].endsWith(QStringLiteral("ARROZ")));
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral("002")) && lines[4].endsWith(QStringLiteral("FEIJAO")));
  EXPECT_TRUE(lines[5].startsWith(QStringLiteral("003")) && lines[5].endsWith(QStringLiteral("FARINHA")));
  EXPECT_EQ(lines[6], QStringLiteral("FIMITENS"));
  EXPECT_EQ(lines[7], QStringLiteral("TOTAL"));
  // The sub-report sits 10 pixels in from the band's left.
  EXPECT_NEAR(pdf.Find(QStringLiteral("001")).xMin, 10 * kPointsPerPixel, 1);
}

TEST(VelReportSubReports, EmptyTablePrintsNoDetail) {
  auto report = rollReport();
  auto* sub = report->AddBand(TVelBandKind::Summary, 0)->Add<TVelReportSubReport>(0, 0, 280, 0);
  TVelReportTable empty({QStringLiteral("x")}, {});
  sub->Report().Pipeline = &empty;
  label(sub->Report().AddBand(TVelBandKind::Detail, 16), 0, QStringLiteral("NUNCA"));
  label(sub->Report().AddBand(TVelBandKind::Summary, 16), 0, QStringLiteral("SEMITENS"));
  EXPECT_EQ(pdfOf(*report).Lines(), QStringList{QStringLiteral("SEMITENS")});
}

// ---- Texts ----

TEST(VelReportTexts, AlignmentPlacesTheTextInItsBox) {
  auto report = rollReport();
  TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 60);
  label(band, 0, QStringLiteral("ESQUERDA"), 20, 200);
  label(band, 20, QStringLiteral("DIREITA"), 20, 200)->Alignment = TVelTextAlign::Right;
  label(band, 40, QStringLiteral("CENTRO"), 20, 200)->Alignment = TVelTextAlign::Center;
  const PdfFile pdf = pdfOf(*report);
  EXPECT_NEAR(pdf.Find(QStringLiteral("ESQUERDA")).xMin, 20 * kPointsPerPixel, 1);
  EXPECT_NEAR(pdf.Find(QStringLiteral("DIREITA")).xMax, 220 * kPointsPerPixel, 1);
  const PdfFile::Word centre = pdf.Find(QStringLiteral("CENTRO"));
  EXPECT_NEAR((centre.xMin + centre.xMax) / 2, 120 * kPointsPerPixel, 1);
}

TEST(VelReportTexts, JustifiedMemoFillsItsWidthExceptTheLastLine) {
  auto report = rollReport();
  auto* memo = report->AddBand(TVelBandKind::Detail, 16)->Add<TVelReportMemo>(0, 0, 200, 16);
  memo->Lines = kLongText;
  memo->Stretch = true;
  memo->Alignment = TVelTextAlign::Justify;
  const PdfFile pdf = pdfOf(*report);
  const std::vector<PdfFile::Word> words = pdf.Words();
  ASSERT_FALSE(words.empty());
  // The first line ends at the right edge; the last one does not.
  double firstLineRight = 0;
  for (const PdfFile::Word& w : words)
    if (std::abs(w.yMin - words.front().yMin) < 1)
      firstLineRight = std::max(firstLineRight, w.xMax);
  EXPECT_NEAR(firstLineRight, 200 * kPointsPerPixel, 1);
  // The last line keeps its natural width.
  const QString lastLine = VelWrapText(VelReportQFont(memo->Font), kLongText, 200, true, false).last();
  double lastLeft = 1e9;
  const double lastTop = words.back().yMin;
  for (const PdfFile::Word& w : words)
    if (std::abs(w.yMin - lastTop) < 1)
      lastLeft = std::min(lastLeft, w.xMin);
  EXPECT_NEAR(words.back().xMax - lastLeft, VelTextWidth(VelReportQFont(memo->Font), lastLine) * kPointsPerPixel, 1);
}

TEST(VelReportTexts, CharacterWrapBreaksLongWords) {
  const QString url = QStringLiteral("https://www.exemplo.gov.br/consulta/nfce/qrcode?p=123456789012345678901234567890");
  for (const bool charWrap : {false, true}) {
    auto report = rollReport();
    auto* memo = report->AddBand(TVelBandKind::Detail, 16)->Add<TVelReportMemo>(0, 0, 150, 16);
    memo->Lines = url;
    memo->Stretch = true;
    memo->CharWrap = charWrap;
    const TVelPreparedReport prepared = report->Prepare();
    if (charWrap) {
      EXPECT_GT(prepared.Pages[0].HeightPx(), 40);
    } else {
      EXPECT_NEAR(prepared.Pages[0].HeightPx(), 16, 0.01);
    }
    const QString text = PdfFile(VelReportToPdfBytes(prepared)).Lines().join(QString());
    if (charWrap) {
      EXPECT_EQ(text, url);
    }
  }
}

TEST(VelReportTexts, MillimetreUnitsScaleTheDesign) {
  auto report = rollReport();
  report->Units = TVelReportUnits::Millimetres;
  auto* mm = report->AddBand(TVelBandKind::Detail, 10)->Add<TVelReportLabel>(20, 0, 50, 5);
  mm->Caption = QStringLiteral("MILIMETROS");
  const TVelPreparedReport prepared = report->Prepare();
  EXPECT_NEAR(prepared.Pages[0].HeightMM, 10, 0.36);
  EXPECT_NEAR(PdfFile(VelReportToPdfBytes(prepared)).Find(QStringLiteral("MILIMETROS")).xMin,
              20 / 25.4 * 72, 1);
}

// ---- Texts no further than the paper shows ----

// "w1 w2 ... wN": a long text whose words tell where they stand.
QString numberedWords(int ACount) {
  QString words;
  for (int i = 1; i <= ACount; ++i)
    words += QStringLiteral("w%1 ").arg(i);
  words.chop(1);
  return words;
}

// A sheet 100 x 150 mm (567 pixels high) with 10 mm margins, or a roll as
// wide, Arial 12 pixels.
std::unique_ptr<TVelReport> paperReport(bool ARoll) {
  auto report = std::make_unique<TVelReport>();
  report->PaperWidthMM = 100;
  report->PaperHeightMM = 150;
  report->Roll = ARoll;
  report->MarginTopMM = report->MarginBottomMM = report->MarginLeftMM = report->MarginRightMM = 10;
  report->Font.Size = 12;
  return report;
}

// Where the paper of a page ends: its height in whole points, as its PDF
// page has it.
double paperEnd(const TVelPreparedPage& APage) { return std::ceil(APage.HeightPx() * kPointsPerPixel - 1e-6) / kPointsPerPixel; }

// The text items of a page that start above AEnd, one per line: box, text,
// alignment and clip (cut at AEnd).
QStringList textsAbove(const TVelPreparedPage& APage, double AEnd) {
  QStringList texts;
  for (const TVelPreparedItem& item : APage.Items) {
    if (item.Kind != TVelPreparedItem::TKind::Text || item.Rect.top() >= AEnd)
      continue;
    const QRectF clip = item.Clip.isEmpty() ? QRectF() : item.Clip.intersected(QRectF(0, 0, 1e6, AEnd));
    texts << QStringLiteral("%1,%2 %3x%4 [%5] align %6 width %7 clip %8,%9 %10x%11")
                 .arg(item.Rect.left()).arg(item.Rect.top()).arg(item.Rect.width()).arg(item.Rect.height())
                 .arg(item.Text).arg(static_cast<int>(item.Align)).arg(item.TextWidth)
                 .arg(clip.left()).arg(clip.top()).arg(clip.width()).arg(clip.height());
  }
  return texts;
}

// A band whose texts run far past the paper prints on a cut sheet what the
// same band shows on a roll down to the paper's end, line for line, and
// nothing below: the texts stop where the paper does, whatever sits beside
// them, below them or at the band's bottom.
TEST(VelReportPaperEnd, ACutSheetShowsWhatTheWholeTextShowsDownToThePapersEnd) {
  const QString longText = numberedWords(20000);
  const struct Case {
    const char* name;
    std::function<void(TVelReportBand&)> design;
  } cases[] = {
      {"stretching memo",
       [&](TVelReportBand& ABand) {
         auto* memo = ABand.Add<TVelReportMemo>(0, 10, 300, 16);
         memo->Lines = longText;
         memo->Stretch = true;
       }},
      {"memo that takes the height of its lines",
       [&](TVelReportBand& ABand) {
         auto* memo = ABand.Add<TVelReportMemo>(20, 30, 200, 16);
         memo->Lines = longText;
         memo->AutoSize = true;
       }},
      {"justified memo beside a short one, a label kept at the bottom",
       [&](TVelReportBand& ABand) {
         auto* memo = ABand.Add<TVelReportMemo>(0, 0, 150, 16);
         memo->Lines = longText;
         memo->Stretch = true;
         memo->Alignment = TVelTextAlign::Justify;
         auto* side = ABand.Add<TVelReportMemo>(160, 0, 130, 16);
         side->Lines = numberedWords(40);
         side->Stretch = true;
         auto* total = ABand.Add<TVelReportLabel>(160, 0, 100, 40);
         total->Caption = QStringLiteral("TOTAL");
         total->KeepAtBottom = true;
       }},
      {"long memo kept at the bottom beside a memo of a page and a half",
       [&](TVelReportBand& ABand) {
         auto* side = ABand.Add<TVelReportMemo>(0, 0, 140, 16);
         side->Lines = numberedWords(250);
         side->Stretch = true;
         auto* memo = ABand.Add<TVelReportMemo>(150, 20, 140, 16);
         memo->Lines = longText;
         memo->Stretch = true;
         memo->KeepAtBottom = true;
       }},
      {"memo of a page and a half kept at the bottom beside a longer one",
       [&](TVelReportBand& ABand) {
         auto* memo = ABand.Add<TVelReportMemo>(0, 0, 140, 16);
         memo->Lines = longText;
         memo->Stretch = true;
         auto* kept = ABand.Add<TVelReportMemo>(150, 20, 140, 16);
         kept->Lines = numberedWords(250);
         kept->Stretch = true;
         kept->KeepAtBottom = true;
       }},
      {"label that sizes itself kept at the bottom beside a longer memo",
       [&](TVelReportBand& ABand) {
         auto* memo = ABand.Add<TVelReportMemo>(0, 0, 140, 16);
         memo->Lines = longText;
         memo->Stretch = true;
         auto* kept = ABand.Add<TVelReportLabel>(150, 20, 140, 16);
         kept->Caption = numberedWords(120).split(QLatin1Char(' ')).join(QLatin1Char('\n'));
         kept->AutoSize = true;
         kept->KeepAtBottom = true;
       }},
      {"label of a line per paragraph in a box of three lines",
       [&](TVelReportBand& ABand) {
         auto* lines = ABand.Add<TVelReportLabel>(0, 0, 300, 40);
         lines->Caption = longText.split(QLatin1Char(' ')).join(QLatin1Char('\n'));
       }},
      {"word broken between characters",
       [&](TVelReportBand& ABand) {
         auto* memo = ABand.Add<TVelReportMemo>(0, 0, 300, 16);
         memo->Lines = QString(longText).remove(QLatin1Char(' '));
         memo->Stretch = true;
         memo->CharWrap = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVelPreparedReport prepared[2];
    for (const bool roll : {false, true}) {
      auto report = paperReport(roll);
      TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 40);
      c.design(*band);
      label(report->AddBand(TVelBandKind::Summary, 20), 0, QStringLiteral("DEPOIS"));
      prepared[roll] = report->Prepare();
    }
    const TVelPreparedPage& sheet = prepared[0].Pages.front();
    const double end = paperEnd(sheet);
    const QStringList shown = textsAbove(sheet, end);
    EXPECT_EQ(shown.join(u'\n').toStdString(), textsAbove(prepared[1].Pages.front(), end).join(u'\n').toStdString());
    // Nothing of the band lies past the paper, however long its texts.
    EXPECT_EQ(textsAbove(sheet, 1e9).size(), shown.size());
    EXPECT_LT(shown.size(), 120);
  }
}

// A text of megabytes on a cut sheet is laid out no further than the page
// shows: the band it stretches ends within a line or two of the paper's
// end, its fill and its bottom border with it, and the page holds one item
// per line that shows. A roll lays out the whole text.
TEST(VelReportPaperEnd, ATextOfMegabytesIsLaidOutNoFurtherThanThePageShows) {
  const QString text = numberedWords(400000);
  ASSERT_GT(text.size(), 3000000);
  auto report = paperReport(false);
  TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 20);
  band->BackColor = Qt::yellow;
  band->BorderBottom = true;
  auto* memo = band->Add<TVelReportMemo>(0, 0, 300, 16);
  memo->Lines = text;
  memo->Stretch = true;
  const TVelPreparedReport prepared = report->Prepare();
  ASSERT_EQ(prepared.Pages.size(), 1u);
  const TVelPreparedPage& page = prepared.Pages.front();
  const double end = paperEnd(page);
  const double lineHeight = VelLineHeight(VelReportQFont(memo->Font));
  const double linesThatShow = (end - VelMMToPixels(10)) / lineHeight;
  qsizetype texts = 0;
  for (const TVelPreparedItem& item : page.Items) {
    if (item.Kind == TVelPreparedItem::TKind::Text)
      ++texts;
    const QRectF bounds = item.Kind == TVelPreparedItem::TKind::Line ? QRectF(item.Line.p1(), item.Line.p2())
                                                                      : item.Rect;
    EXPECT_LE(bounds.bottom(), end + 2 * lineHeight) << static_cast<int>(item.Kind);
  }
  EXPECT_GE(texts, static_cast<qsizetype>(linesThatShow));
  EXPECT_LE(texts, static_cast<qsizetype>(linesThatShow) + 1);
}

// The band that does not fit under the title moves to the next sheet and
// shows there, from the top margin down, what it would show on a sheet of
// its own.
TEST(VelReportPaperEnd, ABandThatMovesOnIsCutByTheNextSheet) {
  TVelPreparedReport prepared[2];
  for (const bool title : {true, false}) {
    auto report = paperReport(false);
    if (title)
      label(report->AddBand(TVelBandKind::Title, 20), 0, QStringLiteral("TITULO"));
    auto* memo = report->AddBand(TVelBandKind::Header, 20)->Add<TVelReportMemo>(0, 0, 300, 16);
    memo->Lines = numberedWords(20000);
    memo->Stretch = true;
    prepared[title] = report->Prepare();
  }
  ASSERT_EQ(prepared[1].Pages.size(), 2u);
  const std::vector<TVelPreparedItem>& first = prepared[1].Pages[0].Items;
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.front().Text, QStringLiteral("TITULO"));
  const TVelPreparedPage& second = prepared[1].Pages[1];
  const QStringList shown = textsAbove(second, 1e9);
  EXPECT_EQ(shown.join(u'\n').toStdString(), textsAbove(prepared[0].Pages[0], paperEnd(second)).join(u'\n').toStdString());
  EXPECT_GT(shown.size(), 30);
}

// A memo of many thousand lines: on a cut sheet its first lines are those
// of any text that starts alike, and they stop at the paper's end; a roll
// keeps every line.
TEST(VelReportPaperEnd, ASheetKeepsTheLinesUpToItsEndARollKeepsThemAll) {
  const QString text = numberedWords(30000);
  auto textItems = [](const TVelPreparedPage& APage) {
    std::vector<const TVelPreparedItem*> items;
    for (const TVelPreparedItem& item : APage.Items)
      if (item.Kind == TVelPreparedItem::TKind::Text)
        items.push_back(&item);
    return items;
  };
  for (const bool roll : {false, true}) {
    SCOPED_TRACE(roll ? "roll" : "sheet");
    auto report = paperReport(roll);
    auto* memo = report->AddBand(TVelBandKind::Detail, 20)->Add<TVelReportMemo>(0, 0, 300, 16);
    memo->Lines = text;
    memo->Stretch = true;
    const TVelPreparedReport prepared = report->Prepare();
    ASSERT_EQ(prepared.Pages.size(), 1u);
    const std::vector<const TVelPreparedItem*> items = textItems(prepared.Pages[0]);
    const QStringList whole = VelWrapText(VelReportQFont(memo->Font), text, 300, true, false);
    ASSERT_GT(whole.size(), 3000);
    ASSERT_FALSE(items.empty());
    for (size_t i = 0; i < items.size(); ++i)
      ASSERT_EQ(items[i]->Text, whole[static_cast<qsizetype>(i)]) << i;
    const double lineHeight = VelLineHeight(VelReportQFont(memo->Font));
    if (roll) {
      EXPECT_EQ(static_cast<qsizetype>(items.size()), whole.size());
      EXPECT_GE(prepared.Pages[0].HeightPx(), items.back()->Rect.bottom());
    } else {
      const double end = paperEnd(prepared.Pages[0]);
      EXPECT_LT(items.back()->Rect.top(), end);
      EXPECT_GE(items.back()->Rect.top() + lineHeight, end);
    }
  }
}

// The height of a text's lines, as a band's handler reads it to stack what
// follows the text: the whole on a roll or outside a layout; on a cut sheet
// no further than the paper, so that what is stacked below a text that runs
// past the paper lands past the paper too.
TEST(VelReportPaperEnd, LinesHeightStopsAtThePaperWhileABandPrints) {
  const QString text = numberedWords(20000);
  for (const bool roll : {false, true}) {
    SCOPED_TRACE(roll ? "roll" : "sheet");
    auto report = paperReport(roll);
    TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 40);
    auto* memo = band->Add<TVelReportMemo>(0, 4, 300, 16);
    memo->Lines = text;
    memo->Stretch = true;
    TVelReportLabel* below = label(band, 24, QStringLiteral("ABAIXO"));
    double measured = 0;
    band->BeforePrint = [&](TVelReportBand&) {
      measured = memo->LinesHeight();
      below->Top = memo->Top + measured + 4;
    };
    const QFont font = VelReportQFont(memo->Font);
    const double whole = VelLineHeight(font) * static_cast<double>(VelWrapText(font, text, 300, true, false).size());
    EXPECT_DOUBLE_EQ(memo->LinesHeight(), whole);
    const TVelPreparedReport prepared = report->Prepare();
    const TVelPreparedPage& page = prepared.Pages.front();
    const auto found = std::find_if(page.Items.begin(), page.Items.end(),
                                    [](const TVelPreparedItem& AItem) { return AItem.Text == QStringLiteral("ABAIXO"); });
    if (roll) {
      EXPECT_DOUBLE_EQ(measured, whole);
      ASSERT_NE(found, page.Items.end());
      EXPECT_NEAR(found->Rect.top(), VelMMToPixels(10) + 8 + whole, 0.01);
    } else {
      EXPECT_LT(measured, whole / 10);
      EXPECT_GE(VelMMToPixels(10) + 4 + measured, paperEnd(page));
      EXPECT_EQ(found, page.Items.end());
    }
  }
}

// A line far longer than a measuring piece that runs past its box keeps the
// characters the box shows, and paints just as the whole line does, for
// every alignment.
TEST(VelReportPaperEnd, ALineFarWiderThanItsBoxKeepsWhatTheBoxShows) {
  const QString digits = QStringLiteral("0123456789").repeated(2 * kVelMeasurePiece);
  for (const TVelTextAlign align :
       {TVelTextAlign::Left, TVelTextAlign::Right, TVelTextAlign::Center, TVelTextAlign::Justify}) {
    SCOPED_TRACE(static_cast<int>(align));
    auto report = rollReport();
    // A box one line high: the word's line does not end its paragraph.
    auto* memo = report->AddBand(TVelBandKind::Detail, 30)->Add<TVelReportMemo>(20, 4, 200, 12);
    memo->Lines = digits + QStringLiteral(" fim");
    memo->Alignment = align;
    const TVelPreparedReport prepared = report->Prepare();
    const TVelPreparedPage& page = prepared.Pages.front();
    ASSERT_EQ(page.Items.size(), 1u);
    const TVelPreparedItem& kept = page.Items.front();
    EXPECT_LE(kept.Text.size(), 3 * kVelMeasurePiece);
    EXPECT_TRUE(digits.contains(kept.Text));
    EXPECT_EQ(kept.Clip, QRectF(20, 4, 200, 12));

    TVelPreparedPage whole = page;
    TVelPreparedItem& line = whole.Items.front();
    line.Text = digits;
    line.Rect.setLeft(20);
    line.Rect.setWidth(200);
    line.Align = align;
    line.TextWidth = VelTextWidth(VelReportQFont(memo->Font), digits);
    EXPECT_EQ(VelReportPageToImage(page, 192), VelReportPageToImage(whole, 192));
  }
}

// ---- Pictures, lines, shapes ----

QImage checkerboard(int ASize) {
  QImage image(ASize, ASize, QImage::Format_RGB32);
  for (int y = 0; y < ASize; ++y)
    for (int x = 0; x < ASize; ++x)
      image.setPixel(x, y, ((x / 3 + y / 3) % 2) != 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

TEST(VelReportPictures, PictureReachesThePdfLosslessly) {
  auto report = rollReport();
  auto* picture = report->AddBand(TVelBandKind::Detail, 100)->Add<TVelReportPicture>(0, 0, 200, 100);
  picture->Picture = checkerboard(33);
  picture->Proportional = true;
  picture->Center = true;
  const PdfFile pdf = pdfOf(*report);
  const QStringList images = pdf.Images();
  ASSERT_EQ(images.size(), 1) << images.join(u'\n').toStdString();
  EXPECT_TRUE(images[0].contains(QRegularExpression(QStringLiteral("\\s33\\s+33\\s")))) << images[0].toStdString();
  RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf.Name(), pdf.Dir() + QStringLiteral("/img")});
  const QImage extracted(pdf.Dir() + QStringLiteral("/img-000.png"));
  ASSERT_FALSE(extracted.isNull());
  EXPECT_EQ(extracted.convertToFormat(QImage::Format_RGB32), checkerboard(33));
}

TEST(VelReportPictures, FitsItsBoxAsAsked) {
  struct Case {
    const char* name;
    bool stretch, proportional, center;
    QRectF expected;
  };
  const Case cases[] = {
      {"natural", false, false, false, QRectF(10, 5, 40, 20)},
      {"centred", false, false, true, QRectF(10 + 80, 5 + 40, 40, 20)},
      {"stretched", true, false, false, QRectF(10, 5, 200, 100)},
      {"proportional", false, true, false, QRectF(10, 5, 200, 100)},
      {"proportional centred", false, true, true, QRectF(10, 5, 200, 100)},
  };
  for (const Case& c : cases) {
    auto report = rollReport();
    auto* picture = report->AddBand(TVelBandKind::Detail, 110)->Add<TVelReportPicture>(10, 5, 200, 100);
    picture->Picture = checkerboard(40).scaled(40, 20);
    picture->Stretch = c.stretch;
    picture->Proportional = c.proportional;
    picture->Center = c.center;
    const TVelPreparedReport prepared = report->Prepare();
    ASSERT_EQ(prepared.Pages[0].Items.size(), 1u) << c.name;
    EXPECT_EQ(prepared.Pages[0].Items[0].Rect, c.expected) << c.name;
  }
}

TEST(VelReportPictures, LoadsFilesAndBytesAndRefusesOtherText) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/logo.png");
  ASSERT_TRUE(checkerboard(12).save(file));
  TVelReport report;
  auto* picture = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);
  EXPECT_TRUE(picture->LoadLogoFromFile(file));
  EXPECT_EQ(picture->Picture.size(), QSize(12, 12));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  checkerboard(7).save(&buffer, "BMP");
  EXPECT_TRUE(picture->LoadFromBytes(bmp, "BMP"));
  EXPECT_EQ(picture->Picture.size(), QSize(7, 7));
  EXPECT_FALSE(picture->LoadFromBytes("not a picture", "BMP"));
  EXPECT_TRUE(picture->Picture.isNull());
  EXPECT_FALSE(picture->LoadLogoFromFile(dir.path() + QStringLiteral("/missing.png")));
}

// ---- Pictures' sizes and charges ----

constexpr qint64 MiB = 1024 * 1024;

// A white picture at one bit a pixel: a few KB of PNG even when large.
QImage blank(int AWidth, int AHeight, QImage::Format AFormat = QImage::Format_Mono) {
  QImage image(AWidth, AHeight, QImage::Format_Mono);
  image.fill(1);
  return image.convertToFormat(AFormat);
}

// A GIF of one black pixel at the top left of a logical screen of AScreen
// pixels: Qt's reader tells the frame's size for a screen past 2000 pixels
// a side, while its decoder allocates the whole screen.
QByteArray gifOnScreen(QSize AScreen) {
  const auto le16 = [](int AValue) { return QByteArray(1, char(AValue & 0xFF)) + char(AValue >> 8); };
  return "GIF89a" + le16(AScreen.width()) + le16(AScreen.height()) +
         QByteArray::fromHex("800000000000ffffff21f90401000000002c00000000010001000002024401003b");
}

// An icon file whose one entry says 1 x 1 pixel and holds APng.
QByteArray iconHolding(const QByteArray& APng) {
  const auto le = [](quint32 AValue, int ABytes) {
    QByteArray bytes;
    for (int i = 0; i < ABytes; ++i)
      bytes += char((AValue >> (8 * i)) & 0xFF);
    return bytes;
  };
  return le(0, 2) + le(1, 2) + le(1, 2) + QByteArray::fromHex("01010000") + le(1, 2) + le(32, 2) +
         le(static_cast<quint32>(APng.size()), 4) + le(22, 4) + APng;
}

// Loads ABytes into a picture of a report, inside a request's memory scope
// over a budget of its own, both wide enough for any picture's charge.
struct TLoaded {
  bool Loaded = false;
  QSize Size;
  qint64 Charged = 0;
  qint64 Held = 0;
};
TLoaded loadInAScope(const QByteArray& ABytes) {
  TVelMemoryBudget budget(0, 0);
  const TVelMemoryScope scope(budget, "cliente", 16 * MiB);
  TVelReport report;
  auto* picture = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);
  TLoaded loaded;
  loaded.Loaded = picture->LoadFromBytes(ABytes);
  loaded.Size = picture->Picture.isNull() ? QSize() : picture->Picture.size();
  loaded.Charged = picture->Carga.Bytes();
  loaded.Held = budget.Held();
  return loaded;
}

TEST(VelReportPictures, RefusesAPictureOfMoreThanSixteenMiBDecodedWhateverItsFormat) {
  // 2048 x 2048 pixels at 4 bytes each is 16 MiB exactly; a picture is
  // counted at 4 bytes a pixel even when it decodes to fewer, and at its
  // format's own when more (a 16-bit PNG decodes to 8). It is charged
  // VelPictureChargeFactor times that.
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize size;  // invalid: refused
    qint64 charged;
  };
  const Case cases[] = {
      {"PNG at the bound", PictureFileBytes(blank(2048, 2048), "PNG"), {2048, 2048}, 16 * MiB},
      {"PNG past it", PictureFileBytes(blank(2049, 2048), "PNG"), {}, 0},
      {"BMP at the bound", PictureFileBytes(blank(2048, 2048), "BMP"), {2048, 2048}, 16 * MiB},
      {"BMP past it", PictureFileBytes(blank(2048, 2049), "BMP"), {}, 0},
      {"JPEG at the bound", PictureFileBytes(blank(2048, 2048, QImage::Format_Grayscale8), "JPEG"),
       {2048, 2048}, 16 * MiB},
      {"JPEG past it", PictureFileBytes(blank(2049, 2048, QImage::Format_Grayscale8), "JPEG"), {}, 0},
      {"PBM at the bound", PictureFileBytes(blank(2048, 2048), "PBM"), {2048, 2048}, 16 * MiB},
      {"PBM past it", PictureFileBytes(blank(2049, 2048), "PBM"), {}, 0},
      {"GIF whose screen is at the bound", gifOnScreen({2048, 2048}), {2048, 2048}, 16 * MiB},
      {"GIF whose screen passes it", gifOnScreen({2049, 2048}), {}, 0},
      {"small GIF", gifOnScreen({3, 2}), {3, 2}, 3 * 2 * 4},
      {"16-bit PNG under the bound", PictureFileBytes(blank(1448, 1448, QImage::Format_RGBA64), "PNG"),
       {1448, 1448}, 1448 * 1448 * 8},
      {"16-bit PNG past it", PictureFileBytes(blank(1449, 1448, QImage::Format_RGBA64), "PNG"), {}, 0},
      {"the 5600 x 5600 QR picture", PictureFileBytes(blank(5600, 5600), "PNG"), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TLoaded loaded = loadInAScope(c.bytes);
    EXPECT_EQ(loaded.Loaded, c.size.isValid());
    EXPECT_EQ(loaded.Size, c.size);
    EXPECT_EQ(loaded.Charged, c.charged * VelPictureChargeFactor);
    EXPECT_EQ(loaded.Held, c.charged * VelPictureChargeFactor);
  }
}

TEST(VelReportPictures, APictureWhoseHeaderTellsNoSizeIsNotDecoded) {
  const QByteArray png = PictureFileBytes(blank(12, 12), "PNG");
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"a PNG signature alone", png.left(8)},
      {"a PNG cut inside its header", png.left(20)},
      // Its directory says 1 x 1 whatever the picture it holds.
      {"an icon file", iconHolding(PictureFileBytes(blank(2000, 2000), "PNG"))},
      {"an icon file of a small picture", iconHolding(png)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TLoaded loaded = loadInAScope(c.bytes);
    EXPECT_FALSE(loaded.Loaded);
    EXPECT_EQ(loaded.Size, QSize());
    EXPECT_EQ(loaded.Held, 0);
  }
}

TEST(VelReportPictures, TheShopsLogoLoadsInAnySizeChargedToNoRequest) {
  // A logo is read as its content says, whatever its file's name. Within
  // the cap it is what Qt reads; past it, it is scaled down to fit, its
  // proportions kept; an icon's directory tells 1 x 1 whatever its entry
  // holds. None of it is charged, even in a request's scope whose budget
  // holds nothing.
  const auto colours = [](int AWidth, int AHeight) {
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.fillRect(QRect(0, 0, AWidth / 2, AHeight / 3), Qt::red);
    painter.fillRect(QRect(AWidth / 2, AHeight / 3, AWidth / 2, AHeight / 3), Qt::blue);
    return image;
  };
  struct Case {
    const char* file;
    QByteArray bytes;
    QSize natural;
    bool scaled;
  };
  const Case cases[] = {
      {"logo.bmp", PictureFileBytes(blank(12, 10), "PNG"), {12, 10}, false},
      {"logo.jpg", PictureFileBytes(blank(20, 10), "PNG"), {20, 10}, false},
      {"logo.png", PictureFileBytes(blank(12, 20), "BMP"), {12, 20}, false},
      {"logo.gif", PictureFileBytes(blank(12, 10), "BMP"), {12, 10}, false},
      {"logo", gifOnScreen({3, 2}), {3, 2}, false},
      {"logo.png.ico", iconHolding(PictureFileBytes(blank(12, 30), "PNG")), {12, 30}, false},
      {"medio.png", PictureFileBytes(colours(1500, 1000), "PNG"), {1500, 1000}, false},
      {"medio.jpg", PictureFileBytes(colours(2048, 2048), "JPEG"), {2048, 2048}, false},
      {"grande.png", PictureFileBytes(colours(3000, 3000), "PNG"), {3000, 3000}, true},
      {"largo.bmp", PictureFileBytes(colours(6000, 1500), "BMP"), {6000, 1500}, true},
      {"grande.jpg", PictureFileBytes(colours(4000, 2000), "JPEG"), {4000, 2000}, true},
      {"logo.ico", iconHolding(PictureFileBytes(colours(64, 48), "PNG")), {64, 48}, false},
      {"grande.ico", iconHolding(PictureFileBytes(colours(3000, 2000), "PNG")), {3000, 2000}, true},
  };
  QTemporaryDir dir;
  TVelMemoryBudget budget(0, 1);
  const TVelMemoryScope scope(budget, "cliente");
  TVelReport report;
  auto* picture = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = dir.path() + u'/' + QLatin1String(c.file);
    WriteFileBytes(file, c.bytes);
    ASSERT_TRUE(picture->LoadLogoFromFile(file));
    const QSize size = picture->Picture.size();
    EXPECT_EQ(picture->Carga.Bytes(), 0);
    EXPECT_EQ(budget.Held(), 0);
    if (!c.scaled) {
      EXPECT_EQ(picture->Picture, QImage::fromData(c.bytes));
      continue;
    }
    EXPECT_LE(4 * qint64(size.width()) * size.height(), VelMaxPictureBytes);
    // Nothing visible is lost: it is still more than a thousand pixels a side.
    EXPECT_GT(std::max(size.width(), size.height()), 1000);
    EXPECT_NEAR(double(size.width()) / size.height(), double(c.natural.width()) / c.natural.height(), 0.01);
    // The same drawing, smaller: the colours stay where they were (within
    // what JPEG's compression changes).
    const QImage shown = picture->Picture.convertToFormat(QImage::Format_RGB32);
    const auto near = [&shown](int AX, int AY, QRgb AColour) {
      const QRgb pixel = shown.pixel(AX, AY);
      return std::abs(qRed(pixel) - qRed(AColour)) < 16 && std::abs(qGreen(pixel) - qGreen(AColour)) < 16 &&
             std::abs(qBlue(pixel) - qBlue(AColour)) < 16;
    };
    EXPECT_TRUE(near(size.width() / 4, size.height() / 6, qRgb(255, 0, 0)));
    EXPECT_TRUE(near(size.width() * 3 / 4, size.height() / 2, qRgb(0, 0, 255)));
    EXPECT_TRUE(near(size.width() / 4, size.height() * 5 / 6, qRgb(255, 255, 255)));
  }
  // The bytes of such a file load the same way.
  ASSERT_TRUE(picture->LoadLogoFromBytes(PictureFileBytes(colours(3000, 3000), "BMP"), "BMP"));
  EXPECT_EQ(picture->Picture.size(), QSize(2048, 2048));
  EXPECT_EQ(budget.Held(), 0);
}

TEST(VelReportPictures, APictureCarriesItsChargeUntilItIsDropped) {
  // 100 000 bytes decoded for the client: two pictures of 40 000 and 48 000
  // bytes decoded fit, a third of 60 000 does not.
  constexpr qint64 factor = VelPictureChargeFactor;
  TVelMemoryBudget budget(0, 100000 * factor);
  const TVelMemoryScope scope(budget, "cliente", MiB);
  auto report = std::make_unique<TVelReport>();
  TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 10);
  auto* first = band->Add<TVelReportPicture>(0, 0, 10, 10);
  auto* second = band->Add<TVelReportPicture>(0, 0, 10, 10);

  ASSERT_TRUE(first->LoadFromBytes(PictureFileBytes(blank(100, 100), "PNG")));
  EXPECT_EQ(first->Carga.Bytes(), 40000 * factor);
  // A picture loaded again holds the new one's charge only.
  ASSERT_TRUE(first->LoadFromBytes(PictureFileBytes(blank(120, 100), "BMP")));
  EXPECT_EQ(budget.Held(), 48000 * factor);

  // Refused before decoding: the caller's prefix and the budget's reason.
  EXPECT_EQ(MessageOf([&] { second->LoadFromBytes(PictureFileBytes(blank(150, 100), "PNG"), nullptr,
                                                  QStringLiteral("Logotipo recusado: ")); }),
            QStringLiteral("Logotipo recusado: ") +
                budget.RefusalText(TVelMemoryBudget::TResult::OverAddress));
  EXPECT_TRUE(second->Picture.isNull());
  EXPECT_TRUE(MessageOf([&] { second->LoadFromBytes(PictureFileBytes(blank(150, 100), "PNG")); })
                  .startsWith(QStringLiteral("Documento recusado: memória")));
  EXPECT_EQ(budget.Held(), 48000 * factor);

  // A picture that fails to load gives its former charge back.
  EXPECT_FALSE(first->LoadFromBytes("not a picture"));
  EXPECT_EQ(budget.Held(), 0);
  ASSERT_TRUE(second->LoadFromBytes(PictureFileBytes(blank(150, 100), "PNG")));
  first->Clear();
  EXPECT_EQ(budget.Held(), 60000 * factor);
  // The charge lives with the report that owns the picture.
  report.reset();
  EXPECT_EQ(budget.Held(), 0);
}

TEST(VelReportPictures, ImagePainterDrawsLinesShapesAndBackgrounds) {
  auto report = rollReport();
  TVelReportBand* band = report->AddBand(TVelBandKind::Detail, 60);
  band->BackColor = QColor(192, 192, 192);
  auto* line = band->Add<TVelReportLine>(0, 10, 300, 10);
  line->PenWidth = 2;
  line->Double = true;
  auto* shape = band->Add<TVelReportShape>(100, 30, 20, 20);
  shape->BrushColor = Qt::black;
  const QImage image = VelReportPageToImage(report->Prepare().Pages[0]);
  EXPECT_EQ(image.size(), QSize(303, 60));
  EXPECT_EQ(image.pixel(50, 11), qRgb(0, 0, 0));   // first line
  EXPECT_EQ(image.pixel(50, 13), qRgb(192, 192, 192));
  EXPECT_EQ(image.pixel(50, 17), qRgb(0, 0, 0));   // the double's second line
  EXPECT_EQ(image.pixel(110, 40), qRgb(0, 0, 0));  // shape
  EXPECT_EQ(image.pixel(200, 40), qRgb(192, 192, 192));
  const QImage twice = VelReportPageToImage(report->Prepare().Pages[0], 192);
  EXPECT_EQ(twice.size(), QSize(605, 120));
}

// ---- Threads ----

TEST(VelReportThreads, PreparesAndPaintsOffTheGuiThread) {
  QByteArray pdf;
  QImage image;
  std::thread worker([&] {
    auto report = rollReport();
    auto* memo = report->AddBand(TVelBandKind::Detail, 16)->Add<TVelReportMemo>(0, 0, 280, 16);
    memo->Lines = kLongText;
    memo->Stretch = true;
    const TVelPreparedReport prepared = report->Prepare();
    pdf = VelReportToPdfBytes(prepared);
    image = VelReportPageToImage(prepared.Pages[0]);
  });
  worker.join();
  const PdfFile file(pdf);
  EXPECT_TRUE(file.Text().contains(QStringLiteral("empurrando")));
  EXPECT_FALSE(image.isNull());
}

} // namespace
