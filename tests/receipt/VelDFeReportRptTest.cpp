/*
 * Tests the static TDFeReportRpt helpers that adapt a TVelReport to the settings of a
 * TVelDFeReport. The helpers cover margins, printer setup and print dialog, the PDF file and
 * stream filters, logo loading and sizing, shrinking a memo's font to fit, and spreading a
 * separated legend across a width. One test prints through a private CUPS server and reads back
 * the attributes of the submitted job. The text-spreading tests compare the helper with a
 * reference character-by-character search over many fonts, texts and widths, and on a second
 * thread.
 */
#include "VelDFeReportRpt.h"

#include "VelUtilCompatibilidade.h"
#include "VelUtilStrings.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPrivateCups.h"
#include "support/VelTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(VelDFeReportRpt, AppliesMarginsAndPrinterSettings) {
  TVelDFeReport config;
  TVelReport report;
  // The default component gives margins of 8, 8, 6 and 5.1 mm.
  TDFeReportRpt::AjustarMargem(report, config);
  EXPECT_EQ(report.MarginTopMM, 8);
  EXPECT_EQ(report.MarginBottomMM, 8);
  EXPECT_EQ(report.MarginLeftMM, 6);
  EXPECT_EQ(report.MarginRightMM, 5.1);

  report.PrinterSetup = {QStringLiteral("anterior"), 3, {}};
  config.SetNumCopias(0);
  config.Impressora = QStringLiteral("recibos");
  // With zero copies the printer name, copy count and duplex already on the report are left alone,
  // though Impressora is set.
  TDFeReportRpt::AjustarReport(report, config);
  EXPECT_EQ(report.PrinterSetup.PrinterName, QStringLiteral("anterior"));
  EXPECT_EQ(report.PrinterSetup.Copies, 3);
  EXPECT_EQ(report.PrinterSetup.Duplex, TVelDuplex::QueueDefault);
  // No dialog is shown while MostraSetup is off.
  EXPECT_FALSE(report.ShowPrintDialog);

  config.SetNumCopias(2);
  config.MostraSetup = true;
  config.MostraPreview = false;
  // With copies above zero the component's printer and count are applied and duplex is forced off.
  TDFeReportRpt::AjustarReport(report, config);
  EXPECT_EQ(report.PrinterSetup.PrinterName, QStringLiteral("recibos"));
  EXPECT_EQ(report.PrinterSetup.Copies, 2);
  EXPECT_EQ(report.PrinterSetup.Duplex, TVelDuplex::Off);
  EXPECT_TRUE(report.ShowPrintDialog);
  config.MostraPreview = true;
  TDFeReportRpt::AjustarReport(report, config);
  // A preview suppresses the print dialog even with MostraSetup on.
  EXPECT_FALSE(report.ShowPrintDialog);
}

// The job of a report set up from a receipt component asks the print
// server for one side of the paper, whatever the queue's default.
TEST(VelDFeReportRpt, AdjustedReportPrintsOnOneSide) {
  PrivateCupsServer cups({{QStringLiteral("recibos"), false, true}});
  ASSERT_TRUE(cups.Pronto()) << cups.Log().toStdString();
  // Jobs already on the server, so NovoTrabalho can pick out the one this print adds.
  const QStringList before = cups.Trabalhos();
  TVelDFeReport config;
  config.Impressora = QStringLiteral("recibos");
  config.MostraPreview = false;
  TVelReport report;
  report.PaperWidthMM = 80;
  report.Roll = true;
  report.AddBand(TVelBandKind::Detail, 20)->Add<TVelReportLabel>(0, 0, 200, 16)->Caption = QStringLiteral("RECIBO");
  TDFeReportRpt::AjustarReport(report, config);
  // The report is set up after its content is built, then printed straight to the queue, since the
  // preview is off.
  EXPECT_TRUE(report.Print());
  const int job = cups.NovoTrabalho(before);
  ASSERT_GT(job, 0);
  EXPECT_EQ(cups.AtributoDoTrabalho(job, "sides"), QStringLiteral("one-sided"));
}

// Both exports show their progress as MostraStatus says; the stream's
// leaves the file name alone.
TEST(VelDFeReportRpt, ExportsFollowMostraStatus) {
  QTemporaryDir dir;
  // Each pass starts the filters with the opposite ShowProgress, so the check proves the helper
  // wrote it.
  for (const bool status : {true, false}) {
    TVelDFeReport config;
    config.MostraStatus = status;
    TVelReportPdfFilter file;
    file.ShowProgress = !status;
    TDFeReportRpt::AjustarFiltroPDF(file, config, dir.path() + QStringLiteral("/nota.pdf"));
    EXPECT_EQ(file.ShowProgress, status);
    TVelReportPdfFilter stream;
    stream.ShowProgress = !status;
    stream.FileName = QStringLiteral("anterior.pdf");
    TDFeReportRpt::AjustarFiltroStream(stream, config);
    EXPECT_EQ(stream.ShowProgress, status);
    // The stream filter has no file, so the name it held is kept.
    EXPECT_EQ(stream.FileName, QStringLiteral("anterior.pdf"));
  }
}

TEST(VelDFeReportRpt, PdfFileGoesToTheProgramFolderOrToItsOwnCreatedFolder) {
  QTemporaryDir dir;
  const QByteArray home = qgetenv("VELORIM_PRINTER_HOME");
  // Points the program folder at a temporary path; the old value is restored at the end.
  qputenv("VELORIM_PRINTER_HOME", (dir.path() + QStringLiteral("/home/")).toUtf8());
  TVelDFeReport config;
  TVelReportPdfFilter filter;
  // A bare file name is trimmed and placed in the program folder.
  TDFeReportRpt::AjustarFiltroPDF(filter, config, QStringLiteral(" nota.pdf "));
  EXPECT_EQ(filter.FileName, dir.path() + QStringLiteral("/home/nota.pdf"));

  const QString nested = dir.path() + QStringLiteral("/a/b/c/nota.pdf");
  // A full path is kept as given, and its missing folders are created.
  TDFeReportRpt::AjustarFiltroPDF(filter, config, nested);
  EXPECT_EQ(filter.FileName, nested);
  EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/a/b/c")).isDir());

  // A blank name is an error, not an empty file name.
  EXPECT_EQ(MessageOf([&] { TDFeReportRpt::AjustarFiltroPDF(filter, config, QStringLiteral("  ")); }),
            QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
  WriteFileBytes(dir.path() + QStringLiteral("/arquivo"), "x");
  EXPECT_EQ(MessageOf([&] {
              // A folder under a regular file cannot be created; the message names the folder with
              // a trailing slash.
              TDFeReportRpt::AjustarFiltroPDF(filter, config, dir.path() + QStringLiteral("/arquivo/sub/n.pdf"));
            }),
            QStringLiteral("Erro ao gerar PDF. Diretório: %1/arquivo/sub/ não pode ser criado").arg(dir.path()));
  qputenv("VELORIM_PRINTER_HOME", home);
}

TEST(VelDFeReportRpt, LoadsTheLogoFromAFileOrFromBitmapText) {
  TVelReport report;
  auto* logo = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  logo->Picture = image;
  // A blank name returns false and also clears the picture already shown.
  EXPECT_FALSE(TDFeReportRpt::CarregarLogo(*logo, QStringLiteral("   ")));
  EXPECT_TRUE(logo->Picture.isNull());

  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/logo.png");
  ASSERT_TRUE(image.save(file));
  EXPECT_TRUE(TDFeReportRpt::CarregarLogo(*logo, file));
  EXPECT_EQ(logo->Picture.size(), QSize(6, 4));

  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  image.scaled(3, 5).save(&buffer, "BMP");
  // Logo bytes can be given as text: the BMP bytes are turned into a string with the ANSI code
  // page and decoded as an image.
  EXPECT_TRUE(TDFeReportRpt::CarregarLogo(*logo, CodePageToText(bmp, CP_ACP)));
  EXPECT_EQ(logo->Picture.size(), QSize(3, 5));

  // A missing file returns false and clears the picture instead of raising.
  EXPECT_FALSE(TDFeReportRpt::CarregarLogo(*logo, QStringLiteral("/nao/existe/logo.bmp")));
  EXPECT_TRUE(logo->Picture.isNull());

  // A file the picture loader rejects raises the picture error.
  const QString texto = dir.path() + QStringLiteral("/logo.txt");
  WriteFileBytes(texto, "not a picture");
  EXPECT_EQ(MessageOf([&] { TDFeReportRpt::CarregarLogo(*logo, texto); }),
            QStringLiteral("Bitmap image is not valid: ") + texto);
  EXPECT_TRUE(logo->Picture.isNull());

  // A file that exists but cannot be opened says why, whoever runs the test:
  // a socket cannot be opened, root included.
  logo->Picture = image;
  const QString soquete = dir.path() + QStringLiteral("/logo.sock");
  const TSocketLocal local(soquete);
  EXPECT_EQ(MessageOf([&] { TDFeReportRpt::CarregarLogo(*logo, soquete); }),
            QStringLiteral("Cannot open file \"%1\". No such device or address").arg(soquete));
  EXPECT_TRUE(logo->Picture.isNull());
}

// Large logos are decoded whatever their size, scaled down to fit a 2048 x 2048 cap, and never
// charged to the caller's memory budget.
TEST(VelDFeReportRpt, TheLogoLoadsAtAnySizeAndIsChargedToNoRequest) {
  const auto bytesOf = [](const QImage& AImage, const char* AFormat) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AImage.save(&buffer, AFormat);
    return bytes;
  };
  QImage small(6, 4, QImage::Format_RGB32);
  small.fill(Qt::red);
  // 3000 x 3000 pixels take more than 16 MiB at 4 bytes each.
  QImage large(3000, 3000, QImage::Format_Mono);
  large.fill(1);
  TVelReport report;
  auto* logo = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(0, 0, 10, 10);

  // A file is read as its content says, whatever its name; one too large
  // decoded is scaled down to fit the cap. Not even a request whose budget
  // holds nothing is charged for it.
  TVelMemoryBudget budget(0, 1);
  // Makes the empty budget the active one while the logos load.
  const TVelMemoryScope scope(budget, "cliente");
  QTemporaryDir dir;
  struct Case {
    const char* file;
    QByteArray bytes;
    QSize size;
  };
  // Each name's extension disagrees with its content, so loading must go by the bytes.
  const Case cases[] = {
      {"logo.bmp", bytesOf(small, "PNG"), {6, 4}},
      {"logo.png", bytesOf(large, "BMP"), {2048, 2048}},
      {"logo.jpg", bytesOf(large, "PNG"), {2048, 2048}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = dir.path() + u'/' + QLatin1String(c.file);
    WriteFileBytes(file, c.bytes);
    EXPECT_TRUE(TDFeReportRpt::CarregarLogo(*logo, file));
    EXPECT_EQ(logo->Picture.size(), c.size);
    // Nothing is held against the budget once the load returns.
    EXPECT_EQ(budget.Held(), 0);
  }
  // Bitmap text too large decoded is scaled down the same way.
  EXPECT_TRUE(TDFeReportRpt::CarregarLogo(*logo, CodePageToText(bytesOf(large, "BMP"), CP_ACP)));
  EXPECT_EQ(logo->Picture.size(), QSize(2048, 2048));
  EXPECT_EQ(budget.Held(), 0);
}

TEST(VelDFeReportRpt, ShrinksTheFontUntilTheTextFitsButNotBelowTheMinimum) {
  TVelReport report;
  report.Font.Size = 9;
  auto* memo = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportMemo>(0, 0, 286, 12);
  memo->Lines = QStringLiteral("https://www.sefaz.rs.gov.br/nfce/consulta");
  // A text that fits at the current size leaves it untouched.
  TDFeReportRpt::DiminuirFonteSeNecessario(*memo, 5);
  EXPECT_EQ(memo->Font.Size, 9);

  memo->Lines = QStringLiteral("https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43251212345678000195650010000001231000001234|2|1|1|"
                               "0123456789ABCDEF0123456789ABCDEF01234567");
  TDFeReportRpt::DiminuirFonteSeNecessario(*memo, 5);
  // A text that never fits stops at the minimum, stored in pixels.
  EXPECT_EQ(memo->Font.Size, VelPointsToPixels(5));

  // A text that fits at 6 points (8 pixels) but not at 7 stops there.
  memo->Font.Size = 9;
  TVelReportFont six = memo->Font;
  six.Size = VelPointsToPixels(6);
  memo->Lines = QStringLiteral("CONSULTE PELA CHAVE DE ACESSO EM WWW");
  // Half a pixel over the 6-point width, so the text fits at 6 points but not at 7.
  memo->Width = VelTextWidth(VelReportQFont(six), memo->Lines) + 0.5;
  // A minimum of zero leaves only the fit to stop the shrinking.
  TDFeReportRpt::DiminuirFonteSeNecessario(*memo, 0);
  EXPECT_EQ(memo->Font.Size, VelPointsToPixels(6));
}

TEST(VelDFeReportRpt, SpreadsTheItemLegendOverTheWidth) {
  TVelReportFont font;
  font.Name = QStringLiteral("Arial");
  font.Size = 9;
  font.Bold = true;
  const QString legend = QStringLiteral("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total");
  const QString spread = TDFeReportRpt::EspacejarTextoGrafico(legend, 268, font);
  const QFont qfont = VelReportQFont(font);
  // The spread legend stays narrower than 268, and one more character would reach it.
  EXPECT_LT(VelTextWidth(qfont, spread), 268);
  EXPECT_GE(VelTextWidth(qfont, JustifyAtSeparator(legend, static_cast<int>(spread.size()) + 1)), 268);
  // Seven columns, the blanks spread over the six gaps, the last gaps
  // getting the extra ones.
  const QStringList columns = spread.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // "Vl Unit." and "Vl Total" keep their own inner space, so they split in two here.
  EXPECT_EQ(columns, (QStringList{"#", "Cód", "Descrição", "Qtd", "Un", "Vl", "Unit.", "Vl", "Total"}));
  QList<int> gaps;
  for (const QString& column : QStringList{"#", "Cód", "Descrição", "Qtd", "Un", "Vl Unit."}) {
    // Searches from 1 after the first column so a later name is not matched inside the leading
    // "#".
    const qsizetype end = spread.indexOf(column, gaps.isEmpty() ? 0 : 1) + column.size();
    qsizetype next = end;
    while (next < spread.size() && spread[next] == QLatin1Char(' '))
      ++next;
    gaps << static_cast<int>(next - end);
  }
  // Every gap is more than one blank, none is shorter than the one before, and none exceeds the
  // first by more than one.
  EXPECT_GT(gaps.first(), 1);
  for (qsizetype i = 1; i < gaps.size(); ++i) {
    EXPECT_GE(gaps[i], gaps[i - 1]);
    EXPECT_LE(gaps[i] - gaps.first(), 1);
  }

  // A text already wider than the width keeps its own length.
  EXPECT_EQ(TDFeReportRpt::EspacejarTextoGrafico(legend, 20, font), JustifyAtSeparator(legend, static_cast<int>(legend.size())));
}

// The widened text is the one a character-by-character search finds: the
// longest whose width stays below the target.
TEST(VelDFeReportRpt, SpacesTextAsTheStepByStepSearchDoes) {
  const QStringList texts{QStringLiteral("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total"),
                          QStringLiteral("|1,000|UN X 10,00|10,00"), QStringLiteral("sem separador"),
                          QStringLiteral("|"), QString(), QStringLiteral("WWWW|iiii|MMMM")};
  for (const int size : {7, 9, 13}) {
    for (const bool bold : {false, true}) {
      TVelReportFont font;
      font.Size = size;
      font.Bold = bold;
      const QFont qfont = VelReportQFont(font);
      for (const QString& text : texts) {
        for (const int width : {0, 5, 40, 150, 268, 700}) {
          qsizetype n = text.size();
          // Cap that ends the search, so a width that cannot be reached still stops; width 0 lets
          // it run once.
          const qsizetype bound = text.size() + 4 * static_cast<qsizetype>(width) + 1;
          do {
            ++n;
          } while (n < bound && VelTextWidth(qfont, JustifyAtSeparator(text, static_cast<int>(n))) < width);
          // The helper must return the last length found below the width.
          EXPECT_EQ(TDFeReportRpt::EspacejarTextoGrafico(text, width, font),
                    JustifyAtSeparator(text, static_cast<int>(n - 1)))
              << text.toStdString() << " at " << width << " px, " << size << (bold ? " bold" : "");
        }
      }
    }
  }
}

// A worker thread must measure the same widths as the main thread and get the same text.
TEST(VelDFeReportRpt, MeasuresTheSameOnAConnectionThread) {
  TVelReportFont font;
  font.Bold = true;
  const QString legend = QStringLiteral("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total");
  const QString here = TDFeReportRpt::EspacejarTextoGrafico(legend, 268, font);
  QString there;
  std::thread worker([&] { there = TDFeReportRpt::EspacejarTextoGrafico(legend, 268, font); });
  // Joined before comparing, so the worker's result is complete.
  worker.join();
  EXPECT_EQ(here, there);
}

TEST(VelDFeReportRpt, SizesTheLogoFromItsBoxSettings) {
  TVelReport report;
  auto* logo = report.AddBand(TVelBandKind::Detail, 10)->Add<TVelReportPicture>(1, 2, 3, 4);
  TExpandeLogoMarcaConfig config;
  // The default settings make the logo stretch, not proportional, and leave its box alone.
  TDFeReportRpt::AjustarLogo(*logo, config);
  EXPECT_FALSE(logo->Proportional);
  EXPECT_TRUE(logo->Stretch);
  EXPECT_EQ(QRectF(logo->Left, logo->Top, logo->Width, logo->Height), QRectF(1, 2, 3, 4));
  config.Dimensionar = true;
  config.Esticar = false;
  config.Largura = 77;
  // Dimensionar makes it proportional without stretch, moves it to the origin and sets the width
  // from Largura, with height 0.
  TDFeReportRpt::AjustarLogo(*logo, config);
  EXPECT_TRUE(logo->Proportional);
  EXPECT_FALSE(logo->Stretch);
  EXPECT_EQ(QRectF(logo->Left, logo->Top, logo->Width, logo->Height), QRectF(0, 0, 77, 0));
}

} // namespace
