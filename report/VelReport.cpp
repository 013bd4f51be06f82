#include "VelReport.h"

#include "VelReportPictureBytes.h"
#include "VelReportPreview.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

// ---- Pipelines and components ----

QString TVelReportTable::Value(int ARecord, const QString& AField) const {
  if (ARecord < 0 || ARecord >= RecordCount())
    return QString();
  if (FIndexedFields.constData() != Fields.constData() || FIndexedFields.size() != Fields.size()) {
    // QString::toCaseFolded folds each character as QString::compare
    // (Qt::CaseInsensitive) does, so that two names meet here exactly when
    // that comparison calls them equal.
    FColumns.clear();
    for (qsizetype column = Fields.size() - 1; column >= 0; --column)
      FColumns.insert(Fields[column].toCaseFolded(), column);
    FIndexedFields = Fields;
  }
  const qsizetype column = FColumns.value(AField.toCaseFolded(), -1);
  return Rows[static_cast<size_t>(ARecord)].value(column);
}

namespace {

// Pixels per unit of a report's geometry.
double unitOf(const TVelReport& AReport) {
  return AReport.Units == TVelReportUnits::Millimetres ? VelMMToPixels(1) : 1.0;
}

// How many lines of a text can show when its first line starts ARoom pixels
// above the paper's end, with one more so that no rounding ever loses one;
// -1 (no bound) when the paper has no end.
qsizetype linesThatShow(double ARoom, double ALineHeight) {
  if (!std::isfinite(ARoom) || ALineHeight <= 0)
    return -1;
  return static_cast<qsizetype>(std::ceil(std::max(0.0, ARoom) / ALineHeight)) + 1;
}

} // namespace

double TVelReportText::LinesHeight() const {
  const TVelReport& report = Band().Report();
  const double unit = unitOf(report);
  const TVelFontMeasure measure(Font);
  const qsizetype most = linesThatShow(report.FMain->FBandRoom - Top * unit, measure.LineHeight());
  const QStringList lines = measure.Wrap(DisplayText(), Width * unit, WordWrap, CharWrap, nullptr, most);
  return measure.LineHeight() * static_cast<double>(lines.size()) / unit;
}

QString TVelReportDBText::DisplayText() const {
  const TVelReport& report = Band().Report();
  return Pipeline != nullptr ? Pipeline->Value(report.RecordNo(), DataField) : report.Value(DataField);
}

namespace {

// The bytes a picture of ASize takes decoded into AFormat (Invalid when the
// header does not tell): a line of at least 4 bytes a pixel, the least a
// picture takes once it is painted, or of the format's own bytes when it has
// more; -1 for a side past any picture VelMaxPictureBytes allows, so that
// nothing overflows.
qint64 decodedBytes(QSize ASize, QImage::Format AFormat) {
  const qint64 width = ASize.width();
  const qint64 height = ASize.height();
  if (width > VelMaxPictureBytes / 4 || height > VelMaxPictureBytes / 4)
    return -1;
  const qint64 depth =
      AFormat == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(AFormat).bitsPerPixel();
  const qint64 line = std::max(width * 4, (width * depth + 31) / 32 * 4);
  return line * height;
}

// The formats whose header tells the size their decoder allocates. An icon
// file is not one: its directory tells a size of at most 256 pixels a side
// while the picture an entry holds may be of any size.
const QByteArray FormatosComTamanho[] = {"bmp", "gif", "jpeg", "jpg", "pbm",
                                         "pgm", "png", "ppm", "xbm", "xpm"};

// The logical screen of a GIF file (bytes 6 to 9, little-endian): its
// decoder allocates the screen whatever the size of its first frame, which
// is the size that Qt's reader may tell instead. Empty when the device
// holds less.
QSize telaGif(QIODevice& ADevice) {
  const qint64 position = ADevice.pos();
  QByteArray header;
  if (ADevice.seek(0))
    header = ADevice.read(10);
  ADevice.seek(position);
  if (header.size() < 10)
    return QSize();
  const auto le16 = [&header](int AAt) {
    return static_cast<uchar>(header[AAt]) | static_cast<uchar>(header[AAt + 1]) << 8;
  };
  return QSize(le16(6), le16(8));
}

} // namespace

bool TVelReportPicture::LoadFromBytes(const QByteArray& ABytes, const char* AFormat,
                                      const QString& ARefusal) {
  Clear();
  const std::optional<QByteArray> desenho = VelPictureBytesThatDraw(ABytes);
  if (!desenho)
    return false;
  QBuffer buffer;
  buffer.setData(*desenho);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, AFormat);
  return load(reader, ARefusal);
}

bool TVelReportPicture::LoadLogoFromFile(const QString& AFileName) {
  QImageReader reader(AFileName);
  reader.setDecideFormatFromContent(true);
  return loadLogo(reader);
}

bool TVelReportPicture::LoadLogoFromBytes(const QByteArray& ABytes, const char* AFormat) {
  QBuffer buffer;
  buffer.setData(ABytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, AFormat);
  return loadLogo(reader);
}

namespace {

// ASize scaled down, proportions kept, to the largest size whose decoded
// bytes (decodedBytes at 4 bytes a pixel) are within VelMaxPictureBytes;
// ASize itself when it is within already.
QSize dentroDoLimite(QSize ASize) {
  const qint64 bytes = decodedBytes(ASize, QImage::Format_Invalid);
  if (bytes >= 0 && bytes <= VelMaxPictureBytes)
    return ASize;
  const qint64 pixels = VelMaxPictureBytes / 4;
  const double escala = std::sqrt(double(pixels) / (double(ASize.width()) * ASize.height()));
  // A side that would round to nothing takes one pixel, and the other what
  // is left.
  const qint64 altura = std::max(1, int(ASize.height() * escala));
  const qint64 largura = std::min<qint64>(std::max(1, int(ASize.width() * escala)), pixels / altura);
  return QSize(int(largura), int(std::min<qint64>(altura, pixels / largura)));
}

} // namespace

bool TVelReportPicture::loadLogo(QImageReader& AReader) {
  Clear();
  // Where the header tells the size, the decoder scales as it decodes; an
  // icon (whose directory may tell another size than its entry holds) or a
  // picture that decodes larger than told is scaled once decoded.
  const QSize informado = AReader.size();
  if (informado.isValid() && !informado.isEmpty() && dentroDoLimite(informado) != informado)
    AReader.setScaledSize(dentroDoLimite(informado));
  QImage picture = AReader.read();
  if (picture.isNull())
    return false;
  const QSize cabe = dentroDoLimite(picture.size());
  if (cabe != picture.size())
    picture = picture.scaled(cabe, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  Picture = std::move(picture);
  return true;
}

bool TVelReportPicture::load(QImageReader& AReader, const QString& ARefusal) {
  Clear();
  // The size the header tells, read without decoding: a picture of no size
  // told is never decoded, and one too large is refused as no picture.
  QSize size = AReader.size();
  const QByteArray format = AReader.format().toLower();
  if (!size.isValid() || size.isEmpty() ||
      std::find(std::begin(FormatosComTamanho), std::end(FormatosComTamanho), format) ==
          std::end(FormatosComTamanho))
    return false;
  if (format == "gif")
    size = size.expandedTo(telaGif(*AReader.device()));
  const qint64 bytes = decodedBytes(size, AReader.imageFormat());
  if (bytes < 0 || bytes > VelMaxPictureBytes)
    return false;
  TVelMemoryCharge carga = TVelMemoryCharge::OfThisThread();
  carga.Take(bytes * VelPictureChargeFactor, ARefusal);
  QImage picture = AReader.read();
  if (picture.isNull())
    return false;
  // A picture larger than its header told is charged by what it holds.
  if (picture.sizeInBytes() > bytes)
    carga.Take((picture.sizeInBytes() - bytes) * VelPictureChargeFactor, ARefusal);
  Picture = std::move(picture);
  Carga = std::move(carga);
  return true;
}

TVelReportSubReport::TVelReportSubReport() : FReport(std::make_unique<TVelReport>()) {}
TVelReportSubReport::~TVelReportSubReport() = default;

// ---- Bands and report ----

TVelReportBand::TVelReportBand(TVelReport& AReport, TVelBandKind AKind, double AHeight)
    : Kind(AKind), Height(AHeight), FReport(AReport) {}

void TVelReportBand::adopt(std::unique_ptr<TVelReportComponent> AComponent, double ALeft,
                           double ATop, double AWidth, double AHeight) {
  AComponent->FBand = this;
  AComponent->Left = ALeft;
  AComponent->Top = ATop;
  AComponent->Width = AWidth;
  AComponent->Height = AHeight;
  if (auto* text = dynamic_cast<TVelReportText*>(AComponent.get()))
    text->Font = FReport.Font;
  if (auto* sub = dynamic_cast<TVelReportSubReport*>(AComponent.get())) {
    sub->Report().Font = FReport.Font;
    sub->Report().Units = FReport.Units;
  }
  FComponents.push_back(std::move(AComponent));
}

TVelReportBand* TVelReport::AddBand(TVelBandKind AKind, double AHeight) {
  FBands.push_back(std::make_unique<TVelReportBand>(*this, AKind, AHeight));
  return FBands.back().get();
}

int TVelReport::PageNo() const { return FMain->FPageNo; }

QString TVelReport::Value(const QString& AField) const {
  return Pipeline != nullptr ? Pipeline->Value(FRecordNo, AField) : QString();
}

double TVelReport::PrintableWidthPx() const {
  return VelMMToPixels(PaperWidthMM - MarginLeftMM - MarginRightMM);
}

// ---- Layout pass ----

class TVelReportLayout {
public:
  explicit TVelReportLayout(TVelReport& AMain) : FMain(AMain) {}
  TVelPreparedReport Run();

private:
  // A component of a band as it will print: its box relative to the band.
  struct Planned {
    TVelReportComponent* component = nullptr;
    QRectF box;
    // Kept at the bottom: its distance from the band's bottom.
    double gapBelow = 0;
    // Text: what it shows and how, as its handler left them, the measure of
    // its font, and its lines (no further than the paper shows).
    const TVelReportText* text = nullptr;
    QString shown;
    bool wordWrap = false, charWrap = false, stretch = false, autoSize = false;
    const TVelFontMeasure* measure = nullptr;
    QStringList lines;
    QList<bool> paragraphEnds;
    double lineHeight = 0;
  };

  TVelPreparedPage& page() { return FResult.Pages.back(); }

  void startPage(bool AContinuation);
  void finishPage();
  void runReport(TVelReport& AReport, double AX);
  void printBands(TVelReport& AReport, TVelBandKind AKind, double AX, bool ABreaks = true);
  void printBand(TVelReportBand& ABand, double AX, bool ABreaks);
  bool needsBreak(double AHeight, bool ABreaks) const;
  double bandRoom(bool ABreaks) const;
  double planBand(TVelReportBand& ABand, std::vector<Planned>& APlanned) const;
  void planText(Planned& APlan, double ARoom) const;
  void emitPlanned(const Planned& APlan, double AX, double AY);
  void emitText(const TVelReportText& AText, const Planned& APlan, const QRectF& ABox);
  void emitPicture(const TVelReportPicture& APicture, const QRectF& ABox);

  TVelReport& FMain;
  TVelPreparedReport FResult;
  double FY = 0;
  double FLimit = std::numeric_limits<double>::max();
  // Where the paper ends, in pixels from a page's top (infinite on a roll):
  // its height as the PDF page has it, in whole points rounded up.
  double FPaperEnd = std::numeric_limits<double>::infinity();
  bool FPageHasBody = false;
  // The fonts of the texts laid out so far, each looked up once.
  mutable TVelFontMeasures FMeasures;
};

TVelPreparedReport TVelReport::Prepare() {
  TVelReportLayout layout(*this);
  return layout.Run();
}

bool TVelReport::Print() {
  const TVelPreparedReport prepared = Prepare();
  if (ShowPrintDialog)
    return VelReportPrintDialog(prepared, PrinterSetup);
  VelReportPrint(prepared, PrinterSetup);
  return true;
}

bool TVelReport::Preview(bool AMaximized) {
  const TVelPreparedReport prepared = Prepare();
  return VelReportShowPreview(prepared, PrinterSetup, AMaximized);
}

TVelPreparedReport TVelReportLayout::Run() {
  FResult.Title = FMain.Title;
  FMain.FMain = &FMain;
  FMain.FPageNo = 0;
  FMain.FRecordNo = 0;
  if (!FMain.Roll)
    FPaperEnd = std::ceil(VelMMToPixels(FMain.PaperHeightMM) * 72 / 96 - 1e-6) * 96 / 72;
  // Outside a layout pass, however it ends, a text's lines all count.
  struct RoomAfterwards {
    TVelReport& report;
    ~RoomAfterwards() { report.FBandRoom = std::numeric_limits<double>::infinity(); }
  } roomAfterwards{FMain};
  if (FMain.OnStartReport)
    FMain.OnStartReport(FMain);
  startPage(false);
  runReport(FMain, VelMMToPixels(FMain.MarginLeftMM));
  finishPage();
  return std::move(FResult);
}

void TVelReportLayout::startPage(bool AContinuation) {
  TVelPreparedPage newPage;
  newPage.WidthMM = FMain.PaperWidthMM;
  newPage.HeightMM = FMain.PaperHeightMM;
  FResult.Pages.push_back(std::move(newPage));
  ++FMain.FPageNo;
  FY = VelMMToPixels(FMain.MarginTopMM);
  FLimit = std::numeric_limits<double>::max();
  if (!FMain.Roll) {
    double footers = 0;
    for (const auto& band : FMain.Bands())
      if (band->Kind == TVelBandKind::Footer && band->Visible)
        footers += band->Height * unitOf(FMain);
    FLimit = VelMMToPixels(FMain.PaperHeightMM - FMain.MarginBottomMM) - footers;
  }
  const double x = VelMMToPixels(FMain.MarginLeftMM);
  printBands(FMain, TVelBandKind::PageHeader, x, false);
  if (AContinuation)
    printBands(FMain, TVelBandKind::ColumnHeader, x, false);
  FPageHasBody = false;
}

void TVelReportLayout::finishPage() {
  const double x = VelMMToPixels(FMain.MarginLeftMM);
  if (!FMain.Roll)
    FY = std::max(FY, FLimit);
  printBands(FMain, TVelBandKind::Footer, x, false);
  // A PDF page measures whole points: the roll's length is rounded up to
  // one, so that its last line is never cut.
  if (FMain.Roll) {
    const double points = std::ceil(VelPixelsToMM(FY + VelMMToPixels(FMain.MarginBottomMM)) / 25.4 * 72 - 1e-6);
    page().HeightMM = points * 25.4 / 72;
  }
}

void TVelReportLayout::runReport(TVelReport& AReport, double AX) {
  const bool main = &AReport == &FMain;
  AReport.FRecordNo = 0;
  if (!main) {
    AReport.FMain = &FMain;
    if (AReport.OnStartReport)
      AReport.OnStartReport(AReport);
  }
  printBands(AReport, TVelBandKind::Title, AX);
  printBands(AReport, TVelBandKind::Header, AX);
  printBands(AReport, TVelBandKind::ColumnHeader, AX);
  const int records = AReport.Pipeline != nullptr ? AReport.Pipeline->RecordCount() : 1;
  for (int record = 0; record < records; ++record) {
    AReport.FRecordNo = record;
    printBands(AReport, TVelBandKind::Detail, AX);
  }
  printBands(AReport, TVelBandKind::Summary, AX);
  if (!main)
    printBands(AReport, TVelBandKind::Footer, AX);
}

void TVelReportLayout::printBands(TVelReport& AReport, TVelBandKind AKind, double AX, bool ABreaks) {
  for (const auto& band : AReport.Bands())
    if (band->Kind == AKind)
      printBand(*band, AX, ABreaks);
}

bool TVelReportLayout::needsBreak(double AHeight, bool ABreaks) const {
  return ABreaks && !FMain.Roll && FPageHasBody && FY + AHeight > FLimit + 0.01;
}

double TVelReportLayout::bandRoom(bool ABreaks) const {
  // A band that may still move on to the next page may start as high there
  // as the top margin.
  const bool mayMove = ABreaks && FPageHasBody;
  return FPaperEnd - (mayMove ? std::min(FY, VelMMToPixels(FMain.MarginTopMM)) : FY);
}

void TVelReportLayout::printBand(TVelReportBand& ABand, double AX, bool ABreaks) {
  // A band that does not fit on the rest of a cut sheet opens the next one
  // (a band taller than a page prints anyway, cut by the paper). The design
  // height decides first, so that the handlers see the page the band goes
  // to; a band that then grows past the page's end moves on as well.
  if (ABand.Visible && needsBreak(ABand.Height * unitOf(ABand.Report()), ABreaks)) {
    finishPage();
    startPage(true);
  }
  FMain.FBandRoom = bandRoom(ABreaks);
  if (ABand.BeforePrint)
    ABand.BeforePrint(ABand);
  if (!ABand.Visible)
    return;
  std::vector<Planned> planned;
  const double height = planBand(ABand, planned);
  if (needsBreak(height, ABreaks)) {
    finishPage();
    startPage(true);
  }
  if (ABand.Kind != TVelBandKind::PageHeader && ABand.Kind != TVelBandKind::Footer)
    FPageHasBody = true;

  const double width = FMain.PrintableWidthPx() - (AX - VelMMToPixels(FMain.MarginLeftMM));
  const QRectF area(AX, FY, width, height);
  if (ABand.BackColor.isValid()) {
    TVelPreparedItem fill;
    fill.Kind = TVelPreparedItem::TKind::Fill;
    fill.Rect = area;
    fill.Brush = ABand.BackColor;
    page().Items.push_back(std::move(fill));
  }
  for (const Planned& plan : planned)
    emitPlanned(plan, AX, FY);
  for (const bool top : {true, false}) {
    if (!(top ? ABand.BorderTop : ABand.BorderBottom))
      continue;
    TVelPreparedItem line;
    line.Kind = TVelPreparedItem::TKind::Line;
    const double y = top ? area.top() + 0.5 : area.bottom() - 0.5;
    line.Line = QLineF(area.left(), y, area.right(), y);
    page().Items.push_back(std::move(line));
  }
  FY += height;

  const double unit = unitOf(ABand.Report());
  for (const auto& component : ABand.Components())
    if (auto* sub = dynamic_cast<TVelReportSubReport*>(component.get()); sub != nullptr && sub->Visible)
      runReport(sub->Report(), AX + sub->Left * unit);
}

double TVelReportLayout::planBand(TVelReportBand& ABand, std::vector<Planned>& APlanned) const {
  const double unit = unitOf(ABand.Report());
  const double design = ABand.Height * unit;
  // Each component as its handler leaves it, in the band's order.
  for (const auto& owned : ABand.Components()) {
    TVelReportComponent* component = owned.get();
    if (component->OnPrint)
      component->OnPrint(*component);
    if (!component->Visible || dynamic_cast<TVelReportSubReport*>(component) != nullptr)
      continue;
    Planned plan;
    plan.component = component;
    plan.box = QRectF(component->Left * unit, component->Top * unit, component->Width * unit,
                      component->Height * unit);
    if (component->KeepAtBottom)
      plan.gapBelow = std::max(0.0, design - (component->Top + component->Height) * unit);
    if (const auto* text = dynamic_cast<const TVelReportText*>(component)) {
      plan.text = text;
      plan.shown = text->DisplayText();
      plan.wordWrap = text->WordWrap;
      plan.charWrap = text->CharWrap;
      plan.stretch = text->Stretch;
      plan.autoSize = text->AutoSize;
      plan.measure = &FMeasures.Of(text->Font);
    } else if (auto* picture = dynamic_cast<TVelReportPicture*>(component);
               picture != nullptr && picture->AutoSize && !picture->Picture.isNull()) {
      plan.box.setSize(picture->Picture.size());
    }
    APlanned.push_back(std::move(plan));
  }

  // The texts' lines, no further than the paper shows. A text kept at the
  // bottom keeps its box (it neither stretches nor sizes itself to its
  // lines: it shows those that start within its box), and a picture there
  // has its box already (its picture's size with AutoSize), so that what
  // the bottom takes is known before the other texts are laid out.
  // Those are laid out further by as much as the bottom takes, so that what
  // is kept at the bottom below a text that runs past the paper lands past
  // the paper too.
  const double room = FMain.FBandRoom;
  double anchoredNeed = 0;
  for (Planned& plan : APlanned)
    if (plan.component->KeepAtBottom) {
      if (plan.text != nullptr) {
        plan.stretch = plan.autoSize = false;
        planText(plan, room);
      }
      anchoredNeed = std::max(anchoredNeed, plan.box.height() + plan.gapBelow);
    }
  double contentBottom = 0;
  for (Planned& plan : APlanned)
    if (!plan.component->KeepAtBottom) {
      if (plan.text != nullptr)
        planText(plan, room + anchoredNeed - plan.box.top());
      contentBottom = std::max(contentBottom, plan.box.bottom());
    }
  const double height = ABand.HeightFollowsContent ? std::max(contentBottom, anchoredNeed)
                                                   : std::max({design, contentBottom, anchoredNeed});

  for (Planned& plan : APlanned)
    if (plan.component->KeepAtBottom)
      plan.box.moveTop(height - plan.gapBelow - plan.box.height());
  return height;
}

void TVelReportLayout::planText(Planned& APlan, double ARoom) const {
  APlan.lineHeight = APlan.measure->LineHeight();
  qsizetype most = linesThatShow(ARoom, APlan.lineHeight);
  // A box that does not grow shows the lines that start within it (its
  // first line always).
  const bool grows = APlan.autoSize || APlan.stretch;
  if (!grows) {
    const double within = APlan.box.height() - 0.01;
    const qsizetype boxLines =
        (within > 0 ? std::max<qsizetype>(1, static_cast<qsizetype>(std::ceil(within / APlan.lineHeight))) : 1) + 1;
    most = most < 0 ? boxLines : std::min(most, boxLines);
  }
  APlan.lines = APlan.measure->Wrap(APlan.shown, APlan.box.width(), APlan.wordWrap, APlan.charWrap,
                                    &APlan.paragraphEnds, most);
  const double content = APlan.lineHeight * static_cast<double>(APlan.lines.size());
  if (APlan.autoSize)
    APlan.box.setHeight(content);
  else if (APlan.stretch)
    APlan.box.setHeight(std::max(APlan.box.height(), content));
}

void TVelReportLayout::emitPlanned(const Planned& APlan, double AX, double AY) {
  const QRectF box = APlan.box.translated(AX, AY);
  TVelReportComponent* component = APlan.component;
  if (component->BackColor.isValid()) {
    TVelPreparedItem fill;
    fill.Kind = TVelPreparedItem::TKind::Fill;
    fill.Rect = box;
    fill.Brush = component->BackColor;
    page().Items.push_back(std::move(fill));
  }
  if (APlan.text != nullptr) {
    emitText(*APlan.text, APlan, box);
  } else if (const auto* picture = dynamic_cast<const TVelReportPicture*>(component)) {
    emitPicture(*picture, box);
  } else if (const auto* line = dynamic_cast<const TVelReportLine*>(component)) {
    const double pen = line->PenWidth * unitOf(component->Band().Report());
    for (int copy = 0; copy < (line->Double ? 2 : 1); ++copy) {
      const double inset = pen / 2 + copy * 3 * pen;
      TVelPreparedItem item;
      item.Kind = TVelPreparedItem::TKind::Line;
      item.Pen = line->Color;
      item.PenWidth = pen;
      switch (line->Position) {
      case TVelReportLine::TPosition::Top:
        item.Line = QLineF(box.left(), box.top() + inset, box.right(), box.top() + inset);
        break;
      case TVelReportLine::TPosition::Bottom:
        item.Line = QLineF(box.left(), box.bottom() - inset, box.right(), box.bottom() - inset);
        break;
      case TVelReportLine::TPosition::Left:
        item.Line = QLineF(box.left() + inset, box.top(), box.left() + inset, box.bottom());
        break;
      case TVelReportLine::TPosition::Right:
        item.Line = QLineF(box.right() - inset, box.top(), box.right() - inset, box.bottom());
        break;
      }
      page().Items.push_back(std::move(item));
    }
  } else if (const auto* shape = dynamic_cast<const TVelReportShape*>(component)) {
    TVelPreparedItem item;
    item.Kind = shape->Shape == TVelReportShape::TShape::Ellipse     ? TVelPreparedItem::TKind::Ellipse
                : shape->Shape == TVelReportShape::TShape::RoundRect ? TVelPreparedItem::TKind::RoundRect
                                                                     : TVelPreparedItem::TKind::Rectangle;
    item.Rect = box;
    item.Pen = shape->PenColor;
    item.PenWidth = shape->PenWidth * unitOf(component->Band().Report());
    item.Brush = shape->BrushColor;
    page().Items.push_back(std::move(item));
  }
}

namespace {

// Of a text line of more than one measuring piece that runs past its box:
// keeps in AItem only the pieces the box shows, drawn from the left where
// they stood in the whole line and clipped by the box, so that neither
// measuring nor writing costs in proportion to what never shows; true. A
// line that fits its box stays whole, with its width set; false.
bool keepWhatShows(TVelPreparedItem& AItem, const TVelFontMeasure& AMeasure, const QRectF& ABox) {
  const QStringView line(AItem.Text);
  std::vector<qsizetype> starts{0};
  while (starts.back() < line.size())
    starts.push_back(VelMeasurePieceEnd(line, starts.back()));
  const size_t pieces = starts.size() - 1;
  const auto widthOf = [&](size_t APiece) {
    return AMeasure.PieceWidth(line.sliced(starts[APiece], starts[APiece + 1] - starts[APiece]));
  };
  const double fits = ABox.width() + 0.5;
  // The pieces kept, [first, last), their width, and where the first one
  // starts from the box's left.
  size_t first = 0, last = 0;
  double kept = 0, offset = 0;
  bool runsOver = false;
  switch (AItem.Align) {
  case TVelTextAlign::Right:
    first = last = pieces;
    while (first > 0 && kept <= fits)
      kept += widthOf(--first);
    runsOver = kept > fits;
    offset = ABox.width() - kept;
    break;
  case TVelTextAlign::Center: {
    std::vector<double> widths(pieces);
    for (size_t piece = 0; piece < pieces; ++piece)
      kept += widths[piece] = widthOf(piece);
    runsOver = kept > fits;
    if (!runsOver)
      break;
    offset = (ABox.width() - kept) / 2;
    while (first < pieces && offset + widths[first] <= 0)
      offset += widths[first++];
    kept = 0;
    last = first;
    while (last < pieces && offset + kept < ABox.width())
      kept += widths[last++];
    break;
  }
  case TVelTextAlign::Left:
  case TVelTextAlign::Justify:
    // A justified line wider than its box is drawn from its left.
    while (last < pieces && kept <= fits)
      kept += widthOf(last++);
    runsOver = kept > fits;
    break;
  }
  if (!runsOver) {
    AItem.TextWidth = kept;
    return false;
  }
  AItem.Text = AItem.Text.mid(starts[first], starts[last] - starts[first]);
  AItem.Rect = QRectF(ABox.left() + offset, AItem.Rect.top(), kept, AItem.Rect.height());
  AItem.Align = TVelTextAlign::Left;
  AItem.TextWidth = kept;
  AItem.Clip = ABox;
  return true;
}

} // namespace

void TVelReportLayout::emitText(const TVelReportText& AText, const Planned& APlan, const QRectF& ABox) {
  for (qsizetype i = 0; i < APlan.lines.size(); ++i) {
    const double top = ABox.top() + APlan.lineHeight * static_cast<double>(i);
    if (i > 0 && top >= ABox.bottom() - 0.01)
      break;
    // Nothing past the paper's end shows.
    if (top >= FPaperEnd)
      break;
    if (APlan.lines[i].isEmpty())
      continue;
    TVelPreparedItem item;
    item.Kind = TVelPreparedItem::TKind::Text;
    item.Rect = QRectF(ABox.left(), top, ABox.width(), APlan.lineHeight);
    item.Text = APlan.lines[i];
    item.Font = AText.Font;
    item.Align = AText.Alignment == TVelTextAlign::Justify && APlan.paragraphEnds.value(i, true)
                     ? TVelTextAlign::Left
                     : AText.Alignment;
    if (item.Text.size() > kVelMeasurePiece && keepWhatShows(item, *APlan.measure, ABox)) {
      page().Items.push_back(std::move(item));
      continue;
    }
    if (item.TextWidth < 0)
      item.TextWidth = APlan.measure->Width(item.Text);
    if (top + APlan.lineHeight > ABox.bottom() + 0.5 || item.TextWidth > ABox.width() + 0.5)
      item.Clip = ABox;
    page().Items.push_back(std::move(item));
  }
}

void TVelReportLayout::emitPicture(const TVelReportPicture& APicture, const QRectF& ABox) {
  if (APicture.Picture.isNull())
    return;
  const QSizeF natural = APicture.Picture.size();
  QSizeF size = natural;
  if (APicture.Stretch) {
    size = ABox.size();
  } else if (APicture.Proportional) {
    const double scale = std::min(ABox.width() / natural.width(), ABox.height() / natural.height());
    size = natural * scale;
  }
  QPointF at = ABox.topLeft();
  if (APicture.Center && !APicture.Stretch)
    at += QPointF((ABox.width() - size.width()) / 2, (ABox.height() - size.height()) / 2);
  TVelPreparedItem item;
  item.Kind = TVelPreparedItem::TKind::Image;
  item.Rect = QRectF(at, size);
  item.Image = APicture.Picture;
  if (size.width() > ABox.width() + 0.5 || size.height() > ABox.height() + 0.5)
    item.Clip = ABox;
  page().Items.push_back(std::move(item));
}
