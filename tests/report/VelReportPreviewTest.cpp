/*
 * Drives the modal preview and the print dialog through WhenModal, which answers each modal window
 * as it opens. Jobs go to a private print server whose one queue, "recibos", is its default. The
 * tests check page navigation and zoom, and that closing the preview or cancelling the dialog
 * returns false and leaves no job. Printing from the preview sends one job with the settings'
 * title. A call from another thread opens the preview on the GUI thread.
 */
#include "VelReportPreview.h"

#include "VelReport.h"
#include "support/VelGuiTestSupport.h"
#include "support/VelPdfTools.h"
#include "support/VelPrivateCups.h"

#include <QPrintDialog>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <optional>

#include <gtest/gtest.h>

namespace {

// Each page comes from its own one-page roll report, so the two pages share only the prepared
// report's title.
TVelPreparedReport twoRollPages() {
  TVelPreparedReport prepared;
  prepared.Title = QStringLiteral("Prévia");
  for (const QString& text : {QStringLiteral("PRIMEIRA"), QStringLiteral("SEGUNDA")}) {
    TVelReport report;
    report.PaperWidthMM = 80;
    report.Roll = true;
    report.AddBand(TVelBandKind::Detail, 40)->Add<TVelReportLabel>(0, 0, 200, 16)->Caption = text;
    prepared.Pages.push_back(report.Prepare().Pages[0]);
  }
  return prepared;
}

// Matches a button's exact text. When no button matches, it records a non-fatal failure and
// returns nullptr.
QPushButton* button(QWidget* AParent, const QString& AText) {
  for (QPushButton* b : AParent->findChildren<QPushButton*>())
    if (b->text() == AText)
      return b;
  ADD_FAILURE() << "no button " << AText.toStdString();
  return nullptr;
}

// One private print server for the whole program (the print library keeps
// the first server it talks to), with a default queue.
class VelReportPreviewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { FCups = new PrivateCupsServer({{QStringLiteral("recibos"), true, true}}); }
  static void TearDownTestSuite() {
    delete FCups;
    FCups = nullptr;
  }
  // A server that never came up fails each test early, with its log.
  void SetUp() override { ASSERT_TRUE(FCups->Pronto()) << FCups->Log().toStdString(); }
  static PrivateCupsServer* FCups;
};
PrivateCupsServer* VelReportPreviewTest::FCups = nullptr;

TEST_F(VelReportPreviewTest, ShowsPagesZoomsAndClosesWithoutPrinting) {
  const TVelPreparedReport prepared = twoRollPages();
  TVelPrintSettings settings;
  bool seen = false;
  // The answer object is held until the test ends, which keeps the handler armed while the preview
  // runs.
  const auto answer = WhenModal([&](QWidget* AModal) {
    auto* preview = qobject_cast<TVelReportPreview*>(AModal);
    ASSERT_NE(preview, nullptr);
    seen = true;
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Prévia"));
    EXPECT_EQ(preview->PageIndex(), 0);
    const QSize natural = preview->PageImage().size();
    // At 96 pixels an inch, 80 mm is about 302.4 pixels, giving 303; the band gives 40.
    EXPECT_EQ(natural, QSize(303, 40));
    preview->SetZoom(200);
    // At 200 percent, 604.7 pixels give 605, and 40 gives 80.
    EXPECT_EQ(preview->PageImage().size(), QSize(605, 80));
    button(preview, QStringLiteral(">"))->click();
    EXPECT_EQ(preview->PageIndex(), 1);
    // The second page is the last, so moving forward is disabled.
    EXPECT_FALSE(button(preview, QStringLiteral(">"))->isEnabled());
    button(preview, QStringLiteral("Fechar"))->click();
  });
  // Leaving through "Fechar" without printing makes the call return false.
  EXPECT_FALSE(VelReportShowPreview(prepared, settings));
  EXPECT_TRUE(seen);
}

TEST_F(VelReportPreviewTest, PrintButtonPrintsThroughThePrintDialog) {
  const TVelPreparedReport prepared = twoRollPages();
  TVelPrintSettings settings{QStringLiteral("recibos"), 1, QStringLiteral("titulo-do-trabalho")};
  const qsizetype before = FCups->Trabalhos().size();
  // The print dialog's answer is armed once, by the preview's answer, and
  // lives until the preview is closed.
  std::optional<TModalAnswer> printDialog;
  const auto answer = WhenModal([&](QWidget* AModal) {
    ASSERT_NE(qobject_cast<TVelReportPreview*>(AModal), nullptr);
    // The preview's handler can run again once it is modal again, so this guard arms the dialog
    // answer and clicks "Imprimir" only once.
    if (printDialog)
      return;
    printDialog.emplace([](QWidget* ADialog) {
      ASSERT_NE(qobject_cast<QPrintDialog*>(ADialog), nullptr);
      static_cast<QDialog*>(ADialog)->accept();
    });
    button(AModal, QStringLiteral("Imprimir"))->click();
  });
  EXPECT_TRUE(VelReportShowPreview(prepared, settings));
  // The printer chosen in the dialog is written back into the settings.
  EXPECT_EQ(settings.PrinterName, QStringLiteral("recibos"));
  const QStringList jobs = FCups->Trabalhos(static_cast<int>(before) + 1);
  ASSERT_EQ(jobs.size(), before + 1);
  int job = 0;
  for (const QString& name : jobs)  // job-<id>.prn
    job = std::max(job, name.mid(4).chopped(4).toInt());
  EXPECT_EQ(FCups->TituloDoTrabalho(job), QByteArray("titulo-do-trabalho"));
  EXPECT_EQ(PdfFile(FCups->BytesDoTrabalho(job)).Lines(), (QStringList{"PRIMEIRA", "SEGUNDA"}));
}

TEST_F(VelReportPreviewTest, CancelledPrintDialogPrintsNothing) {
  const TVelPreparedReport prepared = twoRollPages();
  TVelPrintSettings settings{QStringLiteral("recibos"), 1, {}};
  const QStringList before = FCups->Trabalhos();
  const auto answer = WhenModal([](QWidget* ADialog) {
    ASSERT_NE(qobject_cast<QPrintDialog*>(ADialog), nullptr);
    static_cast<QDialog*>(ADialog)->reject();
  });
  // Rejecting the dialog makes the call return false, and no job is sent.
  EXPECT_FALSE(VelReportPrintDialog(prepared, settings));
  EXPECT_EQ(FCups->TrabalhosNovos(before), QStringList());
}

TEST_F(VelReportPreviewTest, OpensOnTheGuiThreadWhenCalledFromAnother) {
  const TVelPreparedReport prepared = twoRollPages();
  TVelPrintSettings settings;
  bool onGui = false;
  const auto answer = WhenModal([&](QWidget* AModal) {
    // Records which thread opened the modal, so a preview built on the calling thread would fail
    // the check.
    onGui = QThread::currentThread() == qApp->thread();
    static_cast<QDialog*>(AModal)->reject();
  });
  // The GUI thread keeps running its events while the caller waits.
  bool done = false;
  RunOnOtherThread([&] {
    VelReportShowPreview(prepared, settings);
    done = true;
  });
  EXPECT_TRUE(done);
  EXPECT_TRUE(onGui);
}

} // namespace
