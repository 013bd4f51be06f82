// The band report engine's design model and its layout pass.
//
// A report is a list of bands (page header, title, column header, header,
// detail, summary, footer) holding components (labels, memos, data-bound
// texts, pictures, lines, shapes and sub-reports). Prepare() runs the
// report's data through its bands and yields prepared pages: cut sheets
// break into pages of the paper's height, a roll is one page as long as its
// content.
//
// A text is laid out no further than the paper shows. On a cut sheet a band
// taller than the page prints cut by the paper: the lines of its texts past
// the paper's end are neither measured nor kept, so that a text of any
// length costs what one page of it costs. A roll prints every line. A line
// far wider than its box keeps only the characters the box shows.
//
// Geometry of bands and components is in the report's Units (pixels at 96
// per inch, or millimetres); fonts are in pixels; paper and margins in
// millimetres. Before-print handlers may change anything of the design
// (texts, visibility, heights) from the current record: the layout reads the
// design after each handler. A report is used by one thread at a time.
#pragma once

#include "VelMemoryBudget.h"
#include "VelReportFonts.h"
#include "VelReportPages.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QImageReader;
class TVelReport;
class TVelReportBand;

enum class TVelBandKind { PageHeader, Title, ColumnHeader, Header, Detail, Summary, Footer };
enum class TVelReportUnits { Pixels, Millimetres };

// ---- Data pipelines ----

// The records a report (or sub-report) runs through: a count of records and
// the text of a field of a record. Adapt any in-memory table to it.
class TVelReportPipeline {
public:
  virtual ~TVelReportPipeline() = default;
  virtual int RecordCount() const = 0;
  // The text of AField in record ARecord (from 0); empty for a field the
  // records do not have.
  virtual QString Value(int ARecord, const QString& AField) const = 0;
};

// ACount records without fields: the layout's handlers read what they
// print from their own data by the report's RecordNo().
class TVelReportRecords : public TVelReportPipeline {
public:
  explicit TVelReportRecords(int ACount = 1) : FCount(std::max(0, ACount)) {}
  int RecordCount() const override { return FCount; }
  QString Value(int, const QString&) const override { return QString(); }

private:
  int FCount;
};

// An in-memory table of text fields: one record per row, the fields named
// by Fields in the order of each row's values.
class TVelReportTable : public TVelReportPipeline {
public:
  TVelReportTable() = default;
  TVelReportTable(QStringList AFields, std::vector<QStringList> ARows)
      : Fields(std::move(AFields)), Rows(std::move(ARows)) {}
  QStringList Fields;
  std::vector<QStringList> Rows;

  int RecordCount() const override { return static_cast<int>(Rows.size()); }
  // The value of the first field named AField, letter case aside as the
  // platform compares names; empty past the row's values. Found in constant
  // time through an index of Fields, built at the first read after Fields
  // is set or changed.
  QString Value(int ARecord, const QString& AField) const override;

private:
  // The Fields the index was built from, sharing their data, so that any
  // change of Fields (which detaches them) leaves the two apart.
  mutable QStringList FIndexedFields;
  // The first column of each name by its letter-case fold.
  mutable QHash<QString, qsizetype> FColumns;
};

// ---- Components ----

class TVelReportComponent {
public:
  virtual ~TVelReportComponent() = default;
  TVelReportComponent(const TVelReportComponent&) = delete;
  TVelReportComponent& operator=(const TVelReportComponent&) = delete;

  QString Name;
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  bool Visible = true;
  // Keeps the component's distance from the bottom of its band when the
  // band grows. A text kept at the bottom keeps its box: it neither
  // stretches nor sizes itself to its lines. A picture there with AutoSize
  // takes its picture's size, as anywhere else.
  bool KeepAtBottom = false;
  // Background of the component's box; invalid: transparent.
  QColor BackColor;
  // Called just before the component prints; may hide it or change it.
  std::function<void(TVelReportComponent&)> OnPrint;

  TVelReportBand& Band() const { return *FBand; }

protected:
  TVelReportComponent() = default;

private:
  friend class TVelReportBand;
  TVelReportBand* FBand = nullptr;
};

// Text in a box: one line per paragraph, or broken into lines at the width.
class TVelReportText : public TVelReportComponent {
public:
  TVelReportFont Font;
  TVelTextAlign Alignment = TVelTextAlign::Left;
  bool WordWrap = false;
  // A word wider than the box breaks between characters (with WordWrap).
  bool CharWrap = false;
  // The box grows downwards to show every line (never shrinks).
  bool Stretch = false;
  // The box's height is that of its lines (grows and shrinks).
  bool AutoSize = false;

  // The text the component shows now.
  virtual QString DisplayText() const = 0;

  // The height, in its report's units, of the lines the text shows now in
  // its box's width (the height that Stretch and AutoSize give its box), as
  // the layout measures them. While its band prints on a cut sheet (in the
  // band's BeforePrint and its components' OnPrint), lines past the paper's
  // end are neither measured nor counted: a text that runs past the paper
  // gives a height that reaches at least to the paper's end, not its whole
  // height. Otherwise every line counts.
  double LinesHeight() const;
};

class TVelReportLabel : public TVelReportText {
public:
  QString Caption;
  QString DisplayText() const override { return Caption; }
};

// A memo: word-wrapped lines, which may grow its box.
class TVelReportMemo : public TVelReportText {
public:
  TVelReportMemo() { WordWrap = true; }
  QString Lines;
  QString DisplayText() const override { return Lines; }
};

// The text of a field of a pipeline (its report's pipeline when none is
// named), at its report's current record.
class TVelReportDBText : public TVelReportText {
public:
  QString DataField;
  const TVelReportPipeline* Pipeline = nullptr;
  QString DisplayText() const override;
};

// The most a sender's picture may take decoded, counted as width x height
// x 4 bytes (more for a format of more bytes a pixel): 16 MiB. The shop's
// logo past it is decoded scaled down to fit it.
inline constexpr qint64 VelMaxPictureBytes = qint64(16) * 1024 * 1024;

// What a sender's picture costs while it is loaded and printed, in times
// its decoded size. Loading holds the decoded pixels, the copy of the file
// reduced to what draws it and, for a progressive JPEG, the decoder's
// coefficients; printing to PDF holds the pixels, their colour and alpha
// planes, the planes' compressed copy and the PDF being written. Measured
// through a sales quote on its way to the PDF, the peak was 3.1 to 3.5 times
// the decoded size for noise pictures (PNG with and without alpha, baseline
// and progressive JPEG, 600 to 2000 pixels a side), 3.7 for a translucent
// PNG through Qt's own PDF writer, and below 2.1 for pictures of flat
// blocks such as a QR code.
inline constexpr qint64 VelPictureChargeFactor = 4;

class TVelReportPicture : public TVelReportComponent {
public:
  QImage Picture;
  // What a sender's picture (LoadFromBytes) holds of the memory budget: its
  // load's cost, charged before decoding to the request the loading thread
  // serves (TVelMemoryCharge::OfThisThread). It lives with the picture, and
  // so with the report that owns it. The shop's logo and a picture that the
  // program draws itself (a receipt's QR code) charge nothing.
  TVelMemoryCharge Carga;
  // Fills the box (aspect ratio lost).
  bool Stretch = false;
  // Scaled to fit the box, aspect ratio kept.
  bool Proportional = false;
  // Centred in the box.
  bool Center = false;
  // The box takes the picture's size (one picture pixel per design pixel).
  bool AutoSize = false;

  // Loads a sender's picture from the bytes of its file: of the format
  // AFormat only when one is given, else of the format their content tells.
  // The decoder sees only the bytes that draw the picture
  // (VelPictureBytesThatDraw); its size is read from their header first,
  // and VelPictureChargeFactor times its decoded size is charged to Carga
  // before it is decoded. False, with an empty picture and nothing charged,
  // when the bytes hold no picture, break their format's structure (a JPEG
  // of more than VelMaxJpegScans scans included), tell no size in their
  // header (an icon file's never does: an entry may hold a picture of any
  // size), or the decoded size passes VelMaxPictureBytes. A charge the
  // budget refuses raises EVelMemoryRefused(ARefusal + the reason), with an
  // empty picture.
  bool LoadFromBytes(const QByteArray& ABytes, const char* AFormat = nullptr,
                     const QString& ARefusal = QString::fromUtf16(VelRecusaDocumento));
  // Loads one of the shop's own picture files (the settings' logo): any
  // format Qt reads, icon files included, told by the file's content, never
  // by its name; charged to no request. One whose decoded size (4 bytes a
  // pixel) passes VelMaxPictureBytes is decoded scaled down to fit it,
  // keeping its proportions; one within it decodes as Qt reads it. False,
  // with an empty picture, when the file cannot be read or holds no picture.
  bool LoadLogoFromFile(const QString& AFileName);
  // The same for the bytes of such a file, of the format AFormat when one is
  // given.
  bool LoadLogoFromBytes(const QByteArray& ABytes, const char* AFormat = nullptr);
  // Drops the picture and gives its charge back.
  void Clear() {
    Picture = QImage();
    Carga.Clear();
  }

private:
  bool load(QImageReader& AReader, const QString& ARefusal);
  bool loadLogo(QImageReader& AReader);
};

// A line along one edge of the component's box.
class TVelReportLine : public TVelReportComponent {
public:
  enum class TPosition { Top, Bottom, Left, Right };
  TPosition Position = TPosition::Top;
  // In design units.
  double PenWidth = 1;
  // Two lines, the second one three pen widths inside the first.
  bool Double = false;
  QColor Color = Qt::black;
};

class TVelReportShape : public TVelReportComponent {
public:
  enum class TShape { Rectangle, RoundRect, Ellipse };
  TShape Shape = TShape::Rectangle;
  double PenWidth = 1;
  QColor PenColor = Qt::black;
  // Invalid: not filled.
  QColor BrushColor;
};

// A report of its own, placed in a band: its bands flow right below that
// band, shifted to the component's left; it runs through its own pipeline.
class TVelReportSubReport : public TVelReportComponent {
public:
  TVelReportSubReport();
  ~TVelReportSubReport() override;
  TVelReport& Report() const { return *FReport; }

private:
  std::unique_ptr<TVelReport> FReport;
};

// ---- Bands ----

class TVelReportBand {
public:
  TVelReportBand(TVelReport& AReport, TVelBandKind AKind, double AHeight);
  TVelReportBand(const TVelReportBand&) = delete;
  TVelReportBand& operator=(const TVelReportBand&) = delete;

  TVelBandKind Kind;
  double Height;
  bool Visible = true;
  // The band is as high as its visible components reach (it may shrink
  // below Height); otherwise it only grows for stretching components.
  bool HeightFollowsContent = false;
  QColor BackColor;
  // Lines along the band's edges.
  bool BorderTop = false;
  bool BorderBottom = false;
  // Called before each print of the band, with the report on its current
  // record; may hide the band, change its height and its components.
  std::function<void(TVelReportBand&)> BeforePrint;

  // Adds a component of type T with its box; text components take the
  // report's font. The band owns it.
  template <typename T>
  T* Add(double ALeft, double ATop, double AWidth, double AHeight) {
    auto component = std::make_unique<T>();
    T* result = component.get();
    adopt(std::move(component), ALeft, ATop, AWidth, AHeight);
    return result;
  }

  const std::vector<std::unique_ptr<TVelReportComponent>>& Components() const { return FComponents; }
  TVelReport& Report() const { return FReport; }

private:
  void adopt(std::unique_ptr<TVelReportComponent> AComponent, double ALeft, double ATop,
             double AWidth, double AHeight);

  TVelReport& FReport;
  std::vector<std::unique_ptr<TVelReportComponent>> FComponents;
};

// ---- Report ----

class TVelReport {
public:
  TVelReport() = default;
  TVelReport(const TVelReport&) = delete;
  TVelReport& operator=(const TVelReport&) = delete;

  // Paper; with Roll the page is as long as its content (PaperHeightMM is
  // then not used) and never breaks.
  double PaperWidthMM = 210;
  double PaperHeightMM = 297;
  bool Roll = false;
  double MarginLeftMM = 0;
  double MarginTopMM = 0;
  double MarginRightMM = 0;
  double MarginBottomMM = 0;
  TVelReportUnits Units = TVelReportUnits::Pixels;
  // The font that text components take when they are added.
  TVelReportFont Font;
  // Title of the print job and of the PDF document.
  QString Title;
  // The records; none set: one record.
  const TVelReportPipeline* Pipeline = nullptr;
  // Called when the report (or a sub-report, each time it runs) starts,
  // before any band prints.
  std::function<void(TVelReport&)> OnStartReport;

  TVelReportBand* AddBand(TVelBandKind AKind, double AHeight);
  const std::vector<std::unique_ptr<TVelReportBand>>& Bands() const { return FBands; }

  // While preparing: the current record (from 0) and the page number (from
  // 1) of the main report.
  int RecordNo() const { return FRecordNo; }
  int PageNo() const;
  // The field of the current record of the report's pipeline.
  QString Value(const QString& AField) const;

  // The printable width (paper width less the side margins) in pixels.
  double PrintableWidthPx() const;

  // Runs the layout pass: the prepared pages of the report, titled Title.
  TVelPreparedReport Prepare();

  // How Print() prints: through the print dialog (which starts from
  // PrinterSetup and keeps the operator's choice there), or straight to
  // PrinterSetup's queue. An empty job title there means Title.
  bool ShowPrintDialog = false;
  TVelPrintSettings PrinterSetup;
  // Prepares and prints the report; false when the operator cancelled the
  // print dialog. Errors of the print server pass through.
  bool Print();
  // Prepares the report and shows it in the modal preview, whose Print
  // button opens the print dialog; true when printed from there.
  bool Preview(bool AMaximized = false);

private:
  friend class TVelReportLayout;
  friend class TVelReportText;
  std::vector<std::unique_ptr<TVelReportBand>> FBands;
  int FRecordNo = 0;
  const TVelReport* FMain = this;
  int FPageNo = 0;
  // Of the main report, while a band prints: how far below the band's top
  // the paper ends, in pixels; infinite on a roll and outside a layout pass.
  double FBandRoom = std::numeric_limits<double>::infinity();
};
