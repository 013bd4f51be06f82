#include "VelReportPages.h"

#include "VelReport.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TVelPreparedReport twoPageReport() {
  TVelReport report;
  report.PaperWidthMM = 105;
  report.PaperHeightMM = 148;
  report.Title = QStringLiteral("Relatório de teste");
  TVelReportRecords records(2);
  report.Pipeline = &records;
  TVelReportBand* detail = report.AddBand(TVelBandKind::Detail, 400);
  auto* text = detail->Add<TVelReportLabel>(0, 0, 300, 16);
  text->OnPrint = [&report](TVelReportComponent& AComponent) {
    static_cast<TVelReportLabel&>(AComponent).Caption = QStringLiteral("PAGINA%1").arg(report.PageNo());
  };
  return report.Prepare();
}

// ---- PDF ----

TEST(VelReportPdf, WritesIntoAStreamAndIntoAFile) {
  const TVelPreparedReport prepared = twoPageReport();
  ASSERT_EQ(prepared.Pages.size(), 2u);

  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  VelReportToPdf(prepared, buffer);
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  const PdfFile fromStream(bytes);
  EXPECT_EQ(fromStream.Info(QStringLiteral("Pages")), QStringLiteral("2"));
  EXPECT_EQ(fromStream.Info(QStringLiteral("Title")), QStringLiteral("Relatório de teste"));
  EXPECT_EQ(fromStream.Lines(2), QStringList{QStringLiteral("PAGINA2")});

  QTemporaryDir dir;
  const QString name = dir.path() + QStringLiteral("/saida.pdf");
  VelReportToPdf(prepared, name);
  EXPECT_EQ(PdfFile(ReadFileBytes(name)).Info(QStringLiteral("Pages")), QStringLiteral("2"));

  EXPECT_EQ(MessageOf([&] { VelReportToPdf(prepared, dir.path() + QStringLiteral("/no/such/x.pdf")); }),
            QStringLiteral("Erro ao gerar PDF. Arquivo: %1/no/such/x.pdf (No such file or directory)")
                .arg(dir.path()));
}

// A memo of about a megabyte of numbered words on a cut sheet: each writer
// writes the one page the paper shows, whose text stops at the paper's end,
// and its document is no larger than that of a text that just fills the
// page.
TEST(VelReportPdf, ATextPastThePaperWritesNoMoreThanThePaperShows) {
  const auto pdfOf = [](int AWords, TVelPdfWriterKind AWriter) {
    QString words;
    for (int i = 1; i <= AWords; ++i)
      words += QStringLiteral("w%1 ").arg(i);
    TVelReport report;
    report.PaperWidthMM = 105;
    report.PaperHeightMM = 148;
    report.MarginTopMM = 10;
    auto* memo = report.AddBand(TVelBandKind::Detail, 20)->Add<TVelReportMemo>(0, 0, 300, 16);
    memo->Lines = words.trimmed();
    memo->Stretch = true;
    return VelReportToPdfBytes(report.Prepare(), AWriter);
  };
  constexpr int kWords = 120000;
  for (const TVelPdfWriterKind writer : {TVelPdfWriterKind::Own, TVelPdfWriterKind::Qt}) {
    SCOPED_TRACE(writer == TVelPdfWriterKind::Own ? "own writer" : "Qt's writer");
    const QByteArray whole = pdfOf(kWords, writer);
    const PdfFile pdf(whole);
    EXPECT_EQ(pdf.Info(QStringLiteral("Pages")), QStringLiteral("1"));
    const std::vector<PdfFile::Word> words = pdf.Words();
    ASSERT_GT(words.size(), 100u);
    EXPECT_EQ(words.front().text, QStringLiteral("w1"));
    const int last = words.back().text.mid(1).toInt();
    EXPECT_EQ(last, static_cast<int>(words.size()));
    EXPECT_LT(last, kWords / 100);
    EXPECT_LT(words.back().yMin, pdf.PageSize().height());
    const QByteArray page = pdfOf(last, writer);
    EXPECT_LT(whole.size(), page.size() + 1024) << whole.size() << " bytes against " << page.size();
  }
}

// ---- Painting ----

// A page painted at once looks exactly like its items painted one by one,
// each with a painter that knows nothing of the ones before: runs of texts
// in one font, font changes, clipped texts (whose painter state is put back
// afterwards) followed by texts in the same font, every alignment, with the
// widths the layout measured and without them.
TEST(VelReportPaint, PageLooksLikeItsItemsPaintedOneByOne) {
  TVelReportFont arial;
  arial.Size = 12;
  TVelReportFont mono;
  mono.Name = QStringLiteral("Lucida Console");
  mono.Size = 9;
  TVelReportFont bold = arial;
  bold.Size = 13;
  bold.Bold = true;
  bold.Color = Qt::darkBlue;
  const struct {
    const char* text;
    TVelReportFont font;
    TVelTextAlign align;
    bool clipped;
  } rows[] = {
      {"CAIXA DE CANETA", arial, TVelTextAlign::Left, false},
      {"12,00", mono, TVelTextAlign::Right, false},
      {"Tributos aproximados", mono, TVelTextAlign::Center, false},
      {"um texto que passa da caixa", bold, TVelTextAlign::Left, true},
      {"VALOR TOTAL R$", bold, TVelTextAlign::Right, false},
      {"Consulte pela chave de acesso", arial, TVelTextAlign::Justify, false},
      {"outro texto que passa da caixa", arial, TVelTextAlign::Left, true},
      {"1 UN X 3,00", mono, TVelTextAlign::Left, false},
  };
  TVelPreparedPage page;
  page.WidthMM = 80;
  page.HeightMM = 50;
  for (const auto& row : rows) {
    TVelPreparedItem item;
    item.Kind = TVelPreparedItem::TKind::Text;
    item.Rect = QRectF(4, 4 + static_cast<double>(page.Items.size()) * 17, row.clipped ? 60 : 280, 16);
    item.Text = QString::fromUtf8(row.text);
    item.Font = row.font;
    item.Align = row.align;
    if (row.clipped)
      item.Clip = item.Rect;
    if (page.Items.size() % 2 == 0)
      item.TextWidth = VelTextWidth(VelReportQFont(item.Font), item.Text);
    page.Items.push_back(item);
  }

  const QImage whole = VelReportPageToImage(page, 192);
  QImage pieces(whole.size(), whole.format());
  pieces.setDotsPerMeterX(whole.dotsPerMeterX());
  pieces.setDotsPerMeterY(whole.dotsPerMeterY());
  pieces.fill(Qt::white);
  for (const TVelPreparedItem& item : page.Items) {
    TVelPreparedPage single = page;
    single.Items = {item};
    single.Items.front().TextWidth = -1;
    QPainter painter(&pieces);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(2, 2);
    VelPaintPage(painter, single);
  }
  EXPECT_EQ(whole, pieces);
}

// ---- Print server ----

// One private server for the whole program (the print library keeps the
// first server it talks to): no server default, a queue that takes jobs and
// one that refuses them. A test that wants a default destination names one
// through LPDEST, as a user can.
class VelReportPrintServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FCups = new PrivateCupsServer({{QStringLiteral("recibos"), false, true},
                                   {QStringLiteral("parada"), false, false}});
  }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString();
    FJobsBefore = FCups->Trabalhos();
  }
  void TearDown() override { qunsetenv("LPDEST"); }

  // The jobs that reached the queue's device since the test began, once the
  // server has none left to print.
  QStringList NewJobs() const { return FCups->TrabalhosNovos(FJobsBefore); }

  static PrivateCupsServer* FCups;
  QStringList FJobsBefore;
};

PrivateCupsServer* VelReportPrintServer::FCups = nullptr;

TEST_F(VelReportPrintServer, ArrivesAsOneJobWithItsTitleAndCopies) {
  const TVelPreparedReport prepared = twoPageReport();
  const int job = VelReportPrint(prepared, {QStringLiteral("recibos"), 2, QStringLiteral("123-nfe.xml")});
  ASSERT_GT(job, 0);
  const QByteArray bytes = FCups->BytesDoTrabalho(job);
  EXPECT_TRUE(bytes.startsWith("%PDF-")) << bytes.left(40).toStdString();
  EXPECT_EQ(FCups->TituloDoTrabalho(job), QByteArray("123-nfe.xml"));
  EXPECT_EQ(FCups->AtributoDoTrabalho(job, "copies"), QStringLiteral("2"));
  EXPECT_EQ(PdfFile(bytes).Lines(), (QStringList{"PAGINA1", "PAGINA2"}));
  EXPECT_EQ(NewJobs().size(), 1);
}

// A job asks for one side of the paper only when the settings switch
// two-sided printing off; otherwise the queue's own default stands.
TEST_F(VelReportPrintServer, OneSidedOnlyWhenDuplexIsOff) {
  const struct {
    TVelDuplex duplex;
    const char* sides;
  } cases[] = {
      {TVelDuplex::QueueDefault, ""},
      {TVelDuplex::Off, "one-sided"},
  };
  for (const auto& c : cases) {
    TVelPrintSettings settings{QStringLiteral("recibos"), 1, {}};
    settings.Duplex = c.duplex;
    const int job = VelReportPrint(twoPageReport(), settings);
    ASSERT_GT(job, 0);
    EXPECT_EQ(FCups->AtributoDoTrabalho(job, "sides"), QString::fromLatin1(c.sides)) << c.sides;
  }
  EXPECT_EQ(NewJobs().size(), 2);
}

TEST_F(VelReportPrintServer, EmptyNameGoesToTheDefaultDestinationTitledByTheReport) {
  qputenv("LPDEST", "recibos");
  const int job = VelReportPrint(twoPageReport(), {});
  ASSERT_GT(job, 0);
  EXPECT_TRUE(FCups->BytesDoTrabalho(job).startsWith("%PDF-"));
  EXPECT_EQ(QString::fromUtf8(FCups->TituloDoTrabalho(job)), QStringLiteral("Relatório de teste"));
}

TEST_F(VelReportPrintServer, ReportPrintsItselfOnItsPrinterSetup) {
  TVelReport report;
  report.PaperWidthMM = 80;
  report.Roll = true;
  report.Title = QStringLiteral("999-nfe.xml");
  report.AddBand(TVelBandKind::Detail, 20)->Add<TVelReportLabel>(0, 0, 200, 16)->Caption = QStringLiteral("RECIBO");
  report.PrinterSetup.PrinterName = QStringLiteral("recibos");
  EXPECT_TRUE(report.Print());
  const int job = FCups->NovoTrabalho(FJobsBefore);
  ASSERT_GT(job, 0);
  EXPECT_EQ(FCups->TituloDoTrabalho(job), QByteArray("999-nfe.xml"));
  EXPECT_EQ(PdfFile(FCups->BytesDoTrabalho(job)).Lines(), QStringList{QStringLiteral("RECIBO")});
}

TEST_F(VelReportPrintServer, FailuresRaiseTheirTextsAndLeaveNoJob) {
  const TVelPreparedReport prepared = twoPageReport();
  EXPECT_EQ(MessageOf([&] { VelReportPrint(prepared, {}); }),
            QStringLiteral("There is no default printer currently selected"));
  EXPECT_EQ(MessageOf([&] { VelReportPrint(prepared, {QStringLiteral("inexistente"), 1, {}}); }),
            QStringLiteral("Impressora não encontrada [inexistente]"));
  const QString refused = MessageOf([&] { VelReportPrint(prepared, {QStringLiteral("parada"), 1, {}}); });
  EXPECT_TRUE(refused.startsWith(QStringLiteral("Trabalho recusado pela impressora [parada]"))) << refused.toStdString();
  EXPECT_TRUE(NewJobs().isEmpty());
}

} // namespace
