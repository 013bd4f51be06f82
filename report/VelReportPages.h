// Prepared pages: what the layout pass of a report yields (a display list
// per page) and the painters that put it on PDF, on a picture and on a
// printer queue of the print server.
//
// Coordinates are pixels at 96 per inch from the top left corner of the
// paper (margins included). Painting works on any thread.
#pragma once

#include "VelReportFonts.h"

#include <QByteArray>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>

#include <vector>

class QIODevice;
class QPainter;

enum class TVelTextAlign { Left, Center, Right, Justify };

// One thing drawn on a page.
struct TVelPreparedItem {
  enum class TKind { Text, Fill, Line, Image, Rectangle, RoundRect, Ellipse };
  TKind Kind = TKind::Text;
  // Text: the box of the line (its top is the top of the line); Fill and
  // shapes: the area; Image: where the picture goes.
  QRectF Rect;
  // Line: from and to.
  QLineF Line;
  // One line of text, drawn within Rect as Align says; Justify spreads the
  // line's blanks over the width.
  QString Text;
  TVelReportFont Font;
  // The width of Text in Font (VelTextWidth) when the layout has measured
  // it; below 0: measured when painted.
  double TextWidth = -1;
  TVelTextAlign Align = TVelTextAlign::Left;
  // Fill colour of Fill and shapes (invalid: none); pen colour of lines and
  // shape outlines.
  QColor Brush;
  QColor Pen = Qt::black;
  double PenWidth = 1;
  QImage Image;
  // Clip of the item (a text line running over its component); empty: none.
  QRectF Clip;
};

struct TVelPreparedPage {
  double WidthMM = 0;
  double HeightMM = 0;
  std::vector<TVelPreparedItem> Items;

  // The paper size in pixels at 96 per inch.
  double WidthPx() const;
  double HeightPx() const;
};

// A report ready to print: the job title and its pages in order.
struct TVelPreparedReport {
  QString Title;
  std::vector<TVelPreparedPage> Pages;
};

// Millimetres to pixels at 96 per inch and back.
double VelMMToPixels(double AMillimetres);
double VelPixelsToMM(double APixels);

// Paints one page on a painter whose unit is the pixel at 96 per inch (the
// caller scales the painter to its device).
void VelPaintPage(QPainter& APainter, const TVelPreparedPage& APage);

// Which writer writes a PDF document. Own: our own PDF writer when it can
// draw every text of the report (VelPdfDirectCanWrite), else QPdfWriter,
// which takes characters a face lacks from other fonts. Qt: QPdfWriter
// always, for comparing the two writers.
enum class TVelPdfWriterKind { Own, Qt };

// Writes the pages as one PDF document (each page with its own paper size,
// pictures stored losslessly, titled with the report's title) into ADevice,
// which must be open for writing, through AWriter. Raises Exception when
// nothing could be written.
void VelReportToPdf(const TVelPreparedReport& AReport, QIODevice& ADevice,
                    TVelPdfWriterKind AWriter = TVelPdfWriterKind::Own);
// The same into the file AFileName, created or replaced whole
// (ReplaceFileWhole: a file that cannot be written whole is left as it
// was); raises Exception "Erro ao gerar PDF. Arquivo: <name> (<the system's
// reason>)" then.
void VelReportToPdf(const TVelPreparedReport& AReport, const QString& AFileName);
// The PDF document as bytes.
QByteArray VelReportToPdfBytes(const TVelPreparedReport& AReport, TVelPdfWriterKind AWriter = TVelPdfWriterKind::Own);

// The PDF export of a report: the file its pages go to.
struct TVelReportPdfFilter {
  QString FileName;
  // Whether the export is to show its progress. Kept for the callers: the
  // pages are written in one step and no progress window is shown.
  bool ShowProgress = false;
  // VelReportToPdf into FileName.
  void Save(const TVelPreparedReport& AReport) const;
};

// The page as a white picture with ADpi pixels per inch (96: one picture
// pixel per design pixel).
QImage VelReportPageToImage(const TVelPreparedPage& APage, double ADpi = 96);

// Whether a job prints on both sides of the paper: as the queue's own
// default says, or on one side only (a receipt on a queue that defaults to
// two-sided printing).
enum class TVelDuplex { QueueDefault, Off };

// Where and how a report is printed: a queue of the print server (empty:
// the user's default destination), the copies, the job title (empty: the
// report's title) and two-sided printing.
struct TVelPrintSettings {
  QString PrinterName;
  int Copies = 1;
  QString JobTitle;
  TVelDuplex Duplex = TVelDuplex::QueueDefault;
};

// Prints the report as one job on the print server and returns the job's
// id once the server has accepted the whole document. Raises Exception
// "There is no default printer currently selected" when no queue is named
// and the user has no default destination, "Impressora não encontrada
// [name]" for a queue the server does not know, and the server's refusal
// for a job it does not take (the job is then cancelled). A report without
// pages creates no job and returns 0.
int VelReportPrint(const TVelPreparedReport& AReport, const TVelPrintSettings& ASettings);
