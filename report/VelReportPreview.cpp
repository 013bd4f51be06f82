/*
 * Shows a prepared report in a modal preview, one page at a time as a picture at the chosen zoom,
 * and opens the system print dialog for it. The widgets are made and run inside work handed to
 * onGuiThread. The preview does not send jobs itself: its print button goes through
 * VelReportPrintDialog, notes whether a job was sent or keeps the exception, and closes the
 * dialog, and VelReportShowPreview rethrows that exception after exec has returned. Every change
 * of page or zoom paints the page again in refresh.
 */
#include "VelReportPreview.h"

#include "VelGuiThread.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

// Runs AWork on the GUI thread; raises Exception when the program has no
// windows.
void onGuiThread(const std::function<void()>& AWork) {
  VelExecutarNaThreadDaTela(
      AWork, QStringLiteral("Visualização de impressão indisponível: o programa não tem janelas"));
}

} // namespace

// ASettings is kept by reference: a print from the preview writes the chosen printer and copies
// back into the caller's settings.
TVelReportPreview::TVelReportPreview(const TVelPreparedReport& AReport, TVelPrintSettings& ASettings,
                                     QWidget* AParent)
    : QDialog(AParent), FReport(AReport), FSettings(ASettings) {
  setWindowTitle(AReport.Title.isEmpty() ? QStringLiteral("Visualização de impressão") : AReport.Title);
  setModal(true);

  auto* print = new QPushButton(QStringLiteral("Imprimir"), this);
  FPrevious = new QPushButton(QStringLiteral("<"), this);
  FNext = new QPushButton(QStringLiteral(">"), this);
  FPageText = new QLabel(this);
  FZoomBox = new QComboBox(this);
  for (const int zoom : kZooms)
    FZoomBox->addItem(QStringLiteral("%1%").arg(zoom), zoom);
  auto* close = new QPushButton(QStringLiteral("Fechar"), this);

  auto* tools = new QHBoxLayout;
  tools->addWidget(print);
  tools->addWidget(FPrevious);
  tools->addWidget(FPageText);
  tools->addWidget(FNext);
  tools->addWidget(FZoomBox);
  tools->addStretch();
  tools->addWidget(close);

  FView = new QLabel;
  FView->setAlignment(Qt::AlignCenter);
  FScroll = new QScrollArea(this);
  FScroll->setWidget(FView);
  // A resizable widget lets the label fill the viewport, so AlignCenter centres a page smaller
  // than the window.
  FScroll->setWidgetResizable(true);
  FScroll->setBackgroundRole(QPalette::Dark);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(FScroll, 1);
  resize(800, 900);

  connect(print, &QPushButton::clicked, this, &TVelReportPreview::print);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(FPrevious, &QPushButton::clicked, this, [this] { ShowPage(FPage - 1); });
  connect(FNext, &QPushButton::clicked, this, [this] { ShowPage(FPage + 1); });
  // activated fires only on a choice of the user, so SetZoom's own setCurrentIndex does not call
  // back into SetZoom.
  connect(FZoomBox, &QComboBox::activated, this, [this](int AIndex) { SetZoom(FZoomBox->itemData(AIndex).toInt()); });
  // findData gives -1 for a zoom that is not one of kZooms, leaving the box with no current entry;
  // the same holds after a clamp in SetZoom.
  FZoomBox->setCurrentIndex(FZoomBox->findData(FZoom));
  refresh();
}

void TVelReportPreview::ShowPage(int AIndex) {
  const int count = static_cast<int>(FReport.Pages.size());
  // With no pages the upper bound is 0, so the page stays 0.
  FPage = std::clamp(AIndex, 0, std::max(0, count - 1));
  refresh();
}

void TVelReportPreview::SetZoom(int APercent) {
  FZoom = std::clamp(APercent, 10, 800);
  FZoomBox->setCurrentIndex(FZoomBox->findData(FZoom));
  refresh();
}

void TVelReportPreview::refresh() {
  const int count = static_cast<int>(FReport.Pages.size());
  // An empty report shows "Página 0 de 0", both buttons disabled and a null picture.
  FPageText->setText(QStringLiteral("Página %1 de %2").arg(count == 0 ? 0 : FPage + 1).arg(count));
  FPrevious->setEnabled(FPage > 0);
  FNext->setEnabled(FPage + 1 < count);
  // The picture's resolution is 96 dpi times the zoom: 150% paints at 144 dpi.
  FImage = count == 0 ? QImage() : VelReportPageToImage(FReport.Pages[static_cast<size_t>(FPage)], 96.0 * FZoom / 100);
  FView->setPixmap(QPixmap::fromImage(FImage));
}

void TVelReportPreview::print() {
  try {
    // A cancelled print dialog returns here and leaves the preview open; a sent job or any
    // exception closes it, the exception kept rather than thrown out of a slot.
    if (!VelReportPrintDialog(FReport, FSettings, this))
      return;
    FPrinted = true;
  } catch (...) {
    FError = std::current_exception();
  }
  accept();
}

bool VelReportShowPreview(const TVelPreparedReport& AReport, TVelPrintSettings& ASettings,
                          bool AMaximized) {
  bool printed = false;
  onGuiThread([&] {
    TVelReportPreview preview(AReport, ASettings);
    if (AMaximized)
      preview.setWindowState(Qt::WindowMaximized);
    VelMostrarModal([&] { preview.exec(); });
    // The print error is rethrown only after exec has returned and the preview is done.
    if (preview.PrintError())
      std::rethrow_exception(preview.PrintError());
    printed = preview.Printed();
  });
  return printed;
}

bool VelReportPrintDialog(const TVelPreparedReport& AReport, TVelPrintSettings& ASettings,
                          QWidget* AParent) {
  bool accepted = false;
  onGuiThread([&] {
    // The printer name, copies and title are filled in beforehand; only the printer name and copy
    // count chosen are written back to ASettings.
    QPrinter printer;
    if (!ASettings.PrinterName.isEmpty())
      printer.setPrinterName(ASettings.PrinterName);
    printer.setCopyCount(std::max(1, ASettings.Copies));
    printer.setDocName(ASettings.JobTitle.isEmpty() ? AReport.Title : ASettings.JobTitle);
    QPrintDialog dialog(&printer, AParent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    bool confirmed = false;
    VelMostrarModal([&] { confirmed = dialog.exec() == QDialog::Accepted; });
    if (!confirmed)
      return;
    ASettings.PrinterName = printer.printerName();
    ASettings.Copies = printer.copyCount();
    accepted = true;
  });
  // The job is sent after onGuiThread returns, outside the GUI work; its exceptions reach the
  // caller.
  if (accepted)
    VelReportPrint(AReport, ASettings);
  return accepted;
}
