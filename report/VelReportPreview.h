// The preview of prepared pages and the print dialog. Both are windows of
// the GUI thread; called from another thread, they run there while the
// caller waits.
#pragma once

#include "VelReportPages.h"

#include <QDialog>

#include <exception>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

// A modal preview of a report: one page at a time, zoom, page buttons and
// a Print button that opens the print dialog.
class TVelReportPreview : public QDialog {
  Q_OBJECT
public:
  // The zoom steps offered, in per cent.
  static constexpr int kZooms[] = {50, 75, 100, 125, 150, 200, 300};

  // AReport and ASettings must outlive the dialog; the print dialog starts
  // from ASettings and writes the operator's choice back.
  TVelReportPreview(const TVelPreparedReport& AReport, TVelPrintSettings& ASettings,
                    QWidget* AParent = nullptr);

  // The pages on show.
  const TVelPreparedReport& Report() const { return FReport; }
  int PageIndex() const { return FPage; }
  int Zoom() const { return FZoom; }
  // The picture of the page on view.
  QImage PageImage() const { return FImage; }
  bool Printed() const { return FPrinted; }
  // A print error, kept for the caller of the preview.
  std::exception_ptr PrintError() const { return FError; }

  void ShowPage(int AIndex);
  void SetZoom(int APercent);

private:
  void refresh();
  void print();

  const TVelPreparedReport& FReport;
  TVelPrintSettings& FSettings;
  int FPage = 0;
  int FZoom = 100;
  QImage FImage;
  bool FPrinted = false;
  std::exception_ptr FError;
  QScrollArea* FScroll = nullptr;
  QLabel* FView = nullptr;
  QLabel* FPageText = nullptr;
  QComboBox* FZoomBox = nullptr;
  QPushButton* FPrevious = nullptr;
  QPushButton* FNext = nullptr;
};

// Shows the modal preview (maximised when AMaximized). Returns true when
// the operator printed the report from it; a print error is raised once the
// preview has closed. Raises Exception when the program has no windows.
bool VelReportShowPreview(const TVelPreparedReport& AReport, TVelPrintSettings& ASettings,
                          bool AMaximized = false);

// The print dialog, starting from ASettings (queue, copies). When the
// operator accepts, ASettings takes the chosen queue and copies and the
// report is printed (VelReportPrint, whose errors pass through); returns
// false when the operator cancels.
bool VelReportPrintDialog(const TVelPreparedReport& AReport, TVelPrintSettings& ASettings,
                          QWidget* AParent = nullptr);
