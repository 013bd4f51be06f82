// Receipt-shaped reports on the band report engine, rendered to PDF in
// memory the way the receipt layouts print: the invoice XML is read into
// the model, a report is designed and filled from it by band handlers
// (one detail band per item, run through a sub-report), the consumer QR
// code is painted into a picture, the report is prepared and its pages go
// to a PDF in a buffer. One 80 mm roll and one A4 page layout, for invoices
// of 1, 100 and 990 items (bench/VelBenchNFCe.h).
//
// The cost per item must stay flat: the 990-item receipt should take about
// ten times the 100-item one.
#include "VelBenchNFCe.h"
#include "VelDFeUtil.h"
#include "VelNFe.h"
#include "VelNFeNotasFiscais.h"
#include "VelQRCodeEncoder.h"
#include "VelReport.h"
#include "VelUtilDateTime.h"
#include "VelUtilMath.h"
#include "fisConversao.h"
#include "fisNFe.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <iostream>
#include <map>
#include <memory>

namespace {

// The one pattern every money amount on both receipts is formatted with, through money() and the
// unit-value cells, so all amounts show alike.
const QString kMoney = QStringLiteral(",0.00");

QString money(const Currency& AValue) { return FormatDecimalComma(AValue.ToDouble(), kMoney); }

// The invoices, read once per item count for the benchmarks that leave the
// reading out.
const QByteArray& invoiceXml(int AItems) {
  // Each item count's text is built on its first request and then reused by every later benchmark
  // and by writeReceipts; references into a std::map stay valid as other counts are added, so the
  // returned reference can be held across calls.
  static std::map<int, QByteArray> texts;
  auto found = texts.find(AItems);
  if (found == texts.end())
    found = texts.emplace(AItems, VelBenchNFCe(AItems)).first;
  return found->second;
}

// The invoice component with the one invoice of AXml loaded; null when it
// does not load with AItems items.
std::unique_ptr<TVelNFe> loadInvoice(const QByteArray& AXml, int AItems) {
  // The component is returned on the heap, so the caller owns it: a layout keeps a reference to
  // its TNFe, so the component must outlive any layout built on it.
  auto component = std::make_unique<TVelNFe>();
  // Any failed check gives null: the load itself, a count other than one invoice, or a different
  // item count, e.g. the 100-item text checked against 1.
  if (!component->NotasFiscais()->LoadFromString(QString::fromUtf8(AXml)) ||
      component->NotasFiscais()->Count() != 1 ||
      component->NotasFiscais()->Items(0)->NFe().Det.Count() != AItems)
    return nullptr;
  return component;
}

// The label is returned so that callers can set its font straight on the result, as the layouts do
// with ->Font.Bold.
TVelReportLabel* addLabel(TVelReportBand* ABand, double ALeft, double ATop, double AWidth, double AHeight,
                          const QString& ACaption, TVelTextAlign AAlign = TVelTextAlign::Left) {
  auto* label = ABand->Add<TVelReportLabel>(ALeft, ATop, AWidth, AHeight);
  label->Caption = ACaption;
  label->Alignment = AAlign;
  return label;
}

// The same as addLabel, but for text that may take several lines, and every memo is set to
// Stretch.
TVelReportMemo* addMemo(TVelReportBand* ABand, double ALeft, double ATop, double AWidth, double AHeight,
                        const QString& AText, TVelTextAlign AAlign = TVelTextAlign::Left) {
  auto* memo = ABand->Add<TVelReportMemo>(ALeft, ATop, AWidth, AHeight);
  memo->Lines = AText;
  memo->Alignment = AAlign;
  memo->Stretch = true;
  return memo;
}

// The street comes first and each non-empty part follows after " - ": with xLgr "Rua A", nro "10",
// xCpl and xBairro empty, xMun "SAO PAULO", UF "SP", the text is "Rua A - 10 - SAO PAULO - SP".
QString address(const TenderEmit& AAddress) {
  QString text = AAddress.xLgr;
  for (const QString& part : {AAddress.nro, AAddress.xCpl, AAddress.xBairro, AAddress.xMun, AAddress.UF})
    if (!part.isEmpty())
      text += QStringLiteral(" - ") + part;
  return text;
}

// The number is zero-padded to nine digits and the series to three, so nNF 123 in series 1 shows
// as "000000123" and "001".
QString numberLine(const TNFe& ANFe) {
  return QStringLiteral("NFC-e nº %1 Série %2 %3")
      .arg(ANFe.Ide.nNF, 9, 10, QLatin1Char('0'))
      .arg(ANFe.Ide.serie, 3, 10, QLatin1Char('0'))
      .arg(FormatDateTimeText(QStringLiteral("dd/mm/yyyy hh:nn:ss"), ANFe.Ide.dEmi));
}

// Both the protocol number and its time are read from procNFe, the protocol part of the invoice.
QString protocolLine(const TNFe& ANFe) {
  return QStringLiteral("Protocolo de autorização: %1 %2")
      .arg(ANFe.procNFe.nProt, FormatDateTimeText(QStringLiteral("dd/mm/yyyy hh:nn:ss"), ANFe.procNFe.dhRecbto));
}

// An empty CNPJCPF chooses the line for an unidentified consumer; otherwise the number and the
// name are both shown.
QString consumerLine(const TNFe& ANFe) {
  return ANFe.Dest.CNPJCPF.isEmpty()
             ? QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO")
             : QStringLiteral("CONSUMIDOR CNPJ/CPF: %1 %2").arg(ANFe.Dest.CNPJCPF, ANFe.Dest.xNome);
}

// What both receipts share: the invoice, the records of its items and of
// its payments, the report, and the payments' sub-report.
class ReceiptLayout {
public:
  // The benchmarks and writeReceipts prepare the report through this accessor.
  TVelReport& Report() { return FReport; }

protected:
  // Protected, so only the two layouts build it. FItems and FPayments hold one record per item and
  // per payment, and they drive the sub-reports. All four margins start equal, and a layout may
  // change one afterwards, as Roll80mm does with the bottom.
  ReceiptLayout(const TNFe& ANFe, double APaperWidthMM, double AMarginMM)
      : FNFe(ANFe), FItems(ANFe.Det.Count()), FPayments(ANFe.pag.Count()) {
    FReport.PaperWidthMM = APaperWidthMM;
    FReport.MarginLeftMM = AMarginMM;
    FReport.MarginRightMM = AMarginMM;
    FReport.MarginTopMM = AMarginMM;
    FReport.MarginBottomMM = AMarginMM;
    FReport.Title = ANFe.infNFe.ID;
  }

  // One summary row per payment: its form in AForm, aligned as AFormAlign
  // says, the amount (after AValuePrefix) right-aligned in AValue.
  void addPayments(double AWidth, double AHeight, const QRectF& AForm, TVelTextAlign AFormAlign,
                   const QRectF& AValue, const QString& AValuePrefix) {
    // The summary band and the sub-report are both zero high; the payments' detail band, repeated
    // once per record of FPayments, gives them their height.
    auto* payments = FReport.AddBand(TVelBandKind::Summary, 0)->Add<TVelReportSubReport>(0, 0, AWidth, 0);
    payments->Report().Pipeline = &FPayments;
    TVelReportBand* payment = payments->Report().AddBand(TVelBandKind::Detail, AHeight);
    auto* form = addLabel(payment, AForm.left(), AForm.top(), AForm.width(), AForm.height(), QString(), AFormAlign);
    auto* paid = addLabel(payment, AValue.left(), AValue.top(), AValue.width(), AValue.height(), QString(),
                          TVelTextAlign::Right);
    // The handler reads the invoice through this, so the report is only prepared while its layout
    // lives; RecordNo picks the payment, e.g. record 0 is the first detPag.
    payment->BeforePrint = [this, form, paid, AValuePrefix](TVelReportBand& ABand) {
      const TpagCollectionItem& item = *FNFe.pag.Items(ABand.Report().RecordNo());
      form->Caption = DescricaoFormaPagamento(item.tPag, item.xPag);
      paid->Caption = AValuePrefix + money(item.vPag);
    };
  }

  // A reference, not a copy: the invoice's component must outlive the layout.
  const TNFe& FNFe;
  // Record counts only; the band handlers read the values from FNFe by RecordNo.
  TVelReportRecords FItems;
  TVelReportRecords FPayments;
  // Declared last, so the report is destroyed before the records that its sub-reports' Pipeline
  // pointers refer to.
  TVelReport FReport;
};

// ---- The 80 mm roll ----

// An 80 mm roll receipt of ANFe: issuer, title, one detail band per item
// (code and description in a small monospaced font that wraps, quantity,
// unit and unit value, item total), totals, payments, taxes, the fiscal
// area with the QR code, the protocol.
class Roll80mm : public ReceiptLayout {
public:
  // 80 mm paper with 2 mm margins; the bottom margin is then raised to 4.
  explicit Roll80mm(const TNFe& ANFe) : ReceiptLayout(ANFe, 80, 2) {
    FReport.Roll = true;
    FReport.MarginBottomMM = 4;
    // The size is given as 7 points turned into pixels; the A4 page sets its size in pixels
    // straight away.
    FReport.Font.Size = VelPointsToPixels(7);
    // Every row spans the printable width left by the paper and margins; the A4 page uses a fixed
    // width instead.
    const double width = FReport.PrintableWidthPx();

    // The band is 52 high: its rows start at 0, 13, 24 and 35, and the last ends at 46.
    TVelReportBand* issuer = FReport.AddBand(TVelBandKind::Title, 52);
    addLabel(issuer, 0, 0, width, 13, ANFe.Emit.xFant, TVelTextAlign::Center)->Font.Bold = true;
    addLabel(issuer, 0, 13, width, 11, ANFe.Emit.xNome, TVelTextAlign::Center);
    addLabel(issuer, 0, 24, width, 11,
             QStringLiteral("CNPJ: %1  IE: %2").arg(ANFe.Emit.CNPJCPF, ANFe.Emit.IE), TVelTextAlign::Center);
    addMemo(issuer, 0, 35, width, 11, address(ANFe.Emit.EnderEmit), TVelTextAlign::Center);

    TVelReportBand* title = FReport.AddBand(TVelBandKind::Title, 26);
    title->BorderTop = true;
    addMemo(title, 0, 2, width, 11, QStringLiteral("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
            TVelTextAlign::Center)->Font.Bold = true;

    TVelReportBand* columns = FReport.AddBand(TVelBandKind::ColumnHeader, 12);
    columns->BorderBottom = true;
    // The two column titles share one rectangle, one aligned left and one right, so they sit at
    // the two ends of one line; the totals and payment titles below do the same.
    TVelReportLabel* columnTitles = addLabel(columns, 0, 0, width, 11, QStringLiteral("CÓDIGO DESCRIÇÃO"));
    columnTitles->Font = monospaced();
    addLabel(columns, 0, 0, width, 11, QStringLiteral("QTDE UN VL.UNIT VL.TOTAL"), TVelTextAlign::Right)->Font =
        monospaced();

    // One band per item, filled from the item of the current record.
    auto* items = FReport.AddBand(TVelBandKind::Detail, 0)->Add<TVelReportSubReport>(0, 0, width, 0);
    items->Report().Pipeline = &FItems;
    TVelReportBand* item = items->Report().AddBand(TVelBandKind::Detail, 20);
    // First row: the code in 0–46 and the description from 48 to the edge; second row, at top 10:
    // quantity in 48–198 and total from 200 to the edge.
    auto* code = addLabel(item, 0, 0, 46, 10, QString());
    auto* description = addMemo(item, 48, 0, width - 48, 10, QString());
    auto* quantity = addLabel(item, 48, 10, 150, 10, QString());
    auto* total = addLabel(item, 200, 10, width - 200, 10, QString(), TVelTextAlign::Right);
    for (TVelReportText* text : std::initializer_list<TVelReportText*>{code, description, quantity, total})
      text->Font = monospaced();
    quantity->KeepAtBottom = true;
    total->KeepAtBottom = true;
    // The cells are filled anew for each record from the item of that record number, so one band
    // serves every item.
    item->BeforePrint = [this, code, description, quantity, total](TVelReportBand& ABand) {
      const TProd& product = FNFe.Det.Items(ABand.Report().RecordNo())->Prod;
      code->Caption = product.cProd;
      description->Lines = product.xProd;
      quantity->Caption = QStringLiteral("%1 %2 X %3")
                              .arg(FormatDecimalComma(product.qCom.ToDouble(), QStringLiteral(",0.###")),
                                   product.uCom, FormatDecimalComma(product.vUnCom, kMoney));
      total->Caption = money(product.vProd);
    };

    // The totals are read once at design time and written into fixed labels, unlike the items.
    const TICMSTot& totals = ANFe.Total.ICMSTot;
    TVelReportBand* summary = FReport.AddBand(TVelBandKind::Summary, 24);
    summary->BorderTop = true;
    addLabel(summary, 0, 1, width, 11, QStringLiteral("QTD. TOTAL DE ITENS"));
    addLabel(summary, 0, 1, width, 11, QString::number(ANFe.Det.Count()), TVelTextAlign::Right);
    addLabel(summary, 0, 12, width, 11, QStringLiteral("VALOR TOTAL R$"))->Font.Bold = true;
    addLabel(summary, 0, 12, width, 11, money(totals.vNF), TVelTextAlign::Right)->Font.Bold = true;

    TVelReportBand* paymentTitles = FReport.AddBand(TVelBandKind::Summary, 12);
    addLabel(paymentTitles, 0, 0, width, 11, QStringLiteral("FORMA DE PAGAMENTO"));
    addLabel(paymentTitles, 0, 0, width, 11, QStringLiteral("VALOR PAGO R$"), TVelTextAlign::Right);
    // Form of payment in 0–200, amount from 200 to the right edge, with no prefix on the roll.
    addPayments(width, 11, QRectF(0, 0, 200, 11), TVelTextAlign::Left, QRectF(200, 0, width - 200, 11), QString());

    // The band is 80 high: its last row, the key at 68, ends at 79.
    TVelReportBand* fiscal = FReport.AddBand(TVelBandKind::Summary, 80);
    fiscal->BorderTop = true;
    addMemo(fiscal, 0, 2, width, 11,
            QStringLiteral("Tributos Totais Incidentes (Lei Federal 12.741/2012): R$ %1").arg(money(totals.vTotTrib)),
            TVelTextAlign::Center);
    addLabel(fiscal, 0, 24, width, 11, QStringLiteral("ÁREA DE MENSAGEM FISCAL"), TVelTextAlign::Center)->Font.Bold =
        true;
    addLabel(fiscal, 0, 35, width, 11, numberLine(ANFe), TVelTextAlign::Center);
    addMemo(fiscal, 0, 46, width, 11,
            QStringLiteral("Consulte pela Chave de Acesso em %1").arg(ANFe.infNFeSupl.urlChave), TVelTextAlign::Center);
    // mid(3) drops the first three characters of the Id before ChaveAcessoEmBlocos gets it.
    auto* key = addLabel(fiscal, 0, 68, width, 11, ChaveAcessoEmBlocos(ANFe.infNFe.ID.mid(3)), TVelTextAlign::Center);
    key->Font = monospaced();

    TVelReportBand* consumer = FReport.AddBand(TVelBandKind::Summary, 24);
    consumer->BorderTop = true;
    addMemo(consumer, 0, 2, width, 11, consumerLine(ANFe), TVelTextAlign::Center);

    TVelReportBand* footer = FReport.AddBand(TVelBandKind::Summary, 190);
    addLabel(footer, 0, 0, width, 11, QStringLiteral("Consulta via leitor de QR Code"), TVelTextAlign::Center);
    auto* qr = footer->Add<TVelReportPicture>(0, 12, width, 150);
    // The QR code is painted here, once, when the layout is built: BM_ReceiptFromXml times it, but
    // the Layout and Pdf parts build their layout before the loop and leave it out.
    PaintQRCode(ANFe.infNFeSupl.qrCode, qr->Picture, qrUTF8NoBOM);
    qr->Proportional = true;
    qr->Center = true;
    addLabel(footer, 0, 164, width, 11, protocolLine(ANFe), TVelTextAlign::Center)->Font.Bold = true;
    addLabel(footer, 0, 176, width, 11, QStringLiteral("Projeto Velorim"), TVelTextAlign::Right)->Font.Italic = true;
  }

private:
  // The same 7 points as the report's own font, only with the monospaced face.
  static TVelReportFont monospaced() {
    TVelReportFont font;
    font.Name = QStringLiteral("Lucida Console");
    font.Size = VelPointsToPixels(7);
    return font;
  }
};

// ---- The A4 page ----

// An A4 receipt of ANFe: issuer and title on the first page, column titles
// on every page, one detail band per item with seven columns (the
// description grows downwards), totals, payments, the fiscal area and the
// QR code in the summary.
class PageA4 : public ReceiptLayout {
public:
  // A4 paper, 210 by 297 mm with 10 mm margins; the 718-pixel width matches the last column, which
  // ends at 648 + 70.
  explicit PageA4(const TNFe& ANFe) : ReceiptLayout(ANFe, 210, 10) {
    FReport.PaperHeightMM = 297;
    FReport.Font.Size = 13;
    const double width = 718;

    TVelReportBand* issuer = FReport.AddBand(TVelBandKind::Title, 96);
    issuer->BorderTop = true;
    issuer->BorderBottom = true;
    // The issuer's lines start at 80, leaving the band's first 80 pixels empty.
    auto* tradeName = addLabel(issuer, 80, 2, width - 80, 20, ANFe.Emit.xFant, TVelTextAlign::Center);
    tradeName->Font.Size = 20;
    tradeName->Font.Bold = true;
    addLabel(issuer, 80, 24, width - 80, 16, ANFe.Emit.xNome, TVelTextAlign::Center);
    addLabel(issuer, 80, 40, width - 80, 16, QStringLiteral("CNPJ: %1").arg(ANFe.Emit.CNPJCPF), TVelTextAlign::Center);
    addLabel(issuer, 80, 56, width - 80, 16, QStringLiteral("Inscrição Estadual: %1").arg(ANFe.Emit.IE),
             TVelTextAlign::Center);
    addMemo(issuer, 80, 72, width - 80, 16, address(ANFe.Emit.EnderEmit), TVelTextAlign::Center);

    TVelReportBand* title = FReport.AddBand(TVelBandKind::Title, 36);
    title->BorderBottom = true;
    addLabel(title, 0, 2, width, 16,
             QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
             TVelTextAlign::Center);
    addLabel(title, 0, 18, width, 16, QStringLiteral("Não permite aproveitamento de crédito de ICMS"),
             TVelTextAlign::Center)->Font.Bold = true;

    struct Column {
      double left;
      double width;
      const char16_t* title;
    };
    // A column left of 300 (the code and the description) is aligned left; every other column is
    // aligned right.
    static constexpr Column kColumns[] = {
        {0, 106, u"Produto"},        {112, 202, u"Descrição do Produto"}, {320, 91, u"Quantidade"},
        {417, 72, u"Vlr.Unitário"}, {497, 63, u"Desconto"},              {569, 70, u"Acrésc/Frete"},
        {648, 70, u"Valor Total"},
    };
    TVelReportBand* columns = FReport.AddBand(TVelBandKind::ColumnHeader, 18);
    columns->BorderBottom = true;
    for (const Column& column : kColumns)
      addLabel(columns, column.left, 1, column.width, 16, QString::fromUtf16(column.title),
               column.left < 300 ? TVelTextAlign::Left : TVelTextAlign::Right);

    auto* items = FReport.AddBand(TVelBandKind::Detail, 0)->Add<TVelReportSubReport>(0, 0, width, 0);
    items->Report().Pipeline = &FItems;
    items->Report().Font.Size = 11;
    TVelReportBand* item = items->Report().AddBand(TVelBandKind::Detail, 15);
    std::vector<TVelReportText*> cells;
    for (const Column& column : kColumns) {
      // Only the column at 112 becomes a memo. The cells keep kColumns' order, and the handler's
      // casts rely on both: cells[1] is a memo only because of this test, so moving that column or
      // reordering kColumns breaks them.
      TVelReportText* cell = column.left == 112 ? static_cast<TVelReportText*>(addMemo(item, column.left, 1, column.width, 13, QString()))
                                                : addLabel(item, column.left, 1, column.width, 13, QString(),
                                                           column.left < 300 ? TVelTextAlign::Left : TVelTextAlign::Right);
      cells.push_back(cell);
    }
    // The vector is captured by value, so the handler keeps its own copy of the cell pointers.
    item->BeforePrint = [this, cells](TVelReportBand& ABand) {
      const TProd& product = FNFe.Det.Items(ABand.Report().RecordNo())->Prod;
      static_cast<TVelReportLabel*>(cells[0])->Caption = product.cProd;
      static_cast<TVelReportMemo*>(cells[1])->Lines = product.xProd;
      static_cast<TVelReportLabel*>(cells[2])->Caption =
          FormatDecimalComma(product.qCom.ToDouble(), QStringLiteral(",0.###")) + QLatin1Char(' ') + product.uCom;
      static_cast<TVelReportLabel*>(cells[3])->Caption = QStringLiteral("R$ ") + FormatDecimalComma(product.vUnCom, kMoney);
      static_cast<TVelReportLabel*>(cells[4])->Caption = money(product.vDesc);
      // The "Acrésc/Frete" column is freight, insurance and other charges added together.
      static_cast<TVelReportLabel*>(cells[5])->Caption = money(product.vFrete + product.vSeg + product.vOutro);
      static_cast<TVelReportLabel*>(cells[6])->Caption = QStringLiteral("R$ ") + money(product.vProd);
    };

    const TICMSTot& totals = ANFe.Total.ICMSTot;
    TVelReportBand* summary = FReport.AddBand(TVelBandKind::Summary, 54);
    summary->BorderTop = true;
    // Each row is a caption and its value; row 0 is plain, rows 1 and 2 bold, at tops 2, 19 and
    // 36, so the last ends at 52 within the band's 54.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Quantidade Total de Itens:"), QString::number(ANFe.Det.Count())},
        {QStringLiteral("Subtotal :"), QStringLiteral("R$ ") + money(totals.vProd)},
        {QStringLiteral("VALOR TOTAL :"), QStringLiteral("R$ ") + money(totals.vNF)},
    };
    for (int row = 0; row < 3; ++row) {
      addLabel(summary, 422, 2 + row * 17, 134, 16, rows[row].first, TVelTextAlign::Right)->Font.Bold = row > 0;
      addLabel(summary, 560, 2 + row * 17, 154, 16, rows[row].second, TVelTextAlign::Right)->Font.Bold = row > 0;
    }

    TVelReportBand* paymentTitles = FReport.AddBand(TVelBandKind::Summary, 18);
    addLabel(paymentTitles, 418, 1, 137, 16, QStringLiteral("Forma de Pagamento"), TVelTextAlign::Right)->Font.Underline =
        true;
    addLabel(paymentTitles, 559, 1, 155, 16, QStringLiteral("Valor Pago"), TVelTextAlign::Right)->Font.Underline = true;
    // On A4 the amounts are prefixed "R$ ", and each payment row is 17 high.
    addPayments(width, 17, QRectF(418, 0, 137, 16), TVelTextAlign::Right, QRectF(559, 0, 155, 16), QStringLiteral("R$ "));

    TVelReportBand* fiscal = FReport.AddBand(TVelBandKind::Summary, 100);
    fiscal->BorderTop = true;
    fiscal->BorderBottom = true;
    auto* fiscalTitle = addLabel(fiscal, 0, 2, width, 14, QStringLiteral("ÁREA DE MENSAGEM FISCAL"), TVelTextAlign::Center);
    fiscalTitle->Font.Size = 12;
    fiscalTitle->Font.Bold = true;
    addLabel(fiscal, 0, 18, width, 16, numberLine(ANFe), TVelTextAlign::Center);
    addMemo(fiscal, 0, 34, width, 16,
            QStringLiteral("Consulte pela Chave de Acesso em %1").arg(ANFe.infNFeSupl.urlChave), TVelTextAlign::Center);
    addLabel(fiscal, 0, 52, width, 14, QStringLiteral("CHAVE DE ACESSO"), TVelTextAlign::Center)->Font.Bold = true;
    addLabel(fiscal, 0, 66, width, 16, ChaveAcessoEmBlocos(ANFe.infNFe.ID.mid(3)), TVelTextAlign::Center);
    addMemo(fiscal, 0, 82, width, 16, consumerLine(ANFe), TVelTextAlign::Center);

    TVelReportBand* footer = FReport.AddBand(TVelBandKind::Summary, 180);
    addLabel(footer, 0, 2, width, 14, QStringLiteral("Consulta via leitor de QR Code"), TVelTextAlign::Center);
    auto* qr = footer->Add<TVelReportPicture>(1, 18, 716, 133);
    PaintQRCode(ANFe.infNFeSupl.qrCode, qr->Picture, qrUTF8NoBOM);
    qr->Proportional = true;
    qr->Center = true;
    auto* protocol = addLabel(footer, 0, 152, width, 12, protocolLine(ANFe), TVelTextAlign::Center);
    protocol->Font.Size = 11;
    protocol->Font.Bold = true;
    auto* system = addLabel(footer, 0, 165, width, 12, QStringLiteral("Projeto Velorim"), TVelTextAlign::Right);
    system->Font.Size = 11;
    system->Font.Italic = true;
  }
};

// The whole print of one receipt: read the invoice, design and fill the
// report, prepare it, write the PDF.
template <typename TLayout>
void BM_ReceiptFromXml(benchmark::State& state) {
  // Everything is timed inside the loop: load, layout construction (including the QR painting),
  // Prepare and the PDF; pdf_bytes is the size written by the last iteration.
  const int itemCount = static_cast<int>(state.range(0));
  const QByteArray& xml = invoiceXml(itemCount);
  qint64 bytes = 0;
  for (auto _ : state) {
    const std::unique_ptr<TVelNFe> component = loadInvoice(xml, itemCount);
    if (component == nullptr) {
      state.SkipWithError("the invoice did not load");
      return;
    }
    // Declared after the component, so the layout is destroyed first and its reference to the
    // invoice never dangles.
    TLayout layout(component->NotasFiscais()->Items(0)->NFe());
    const QByteArray pdf = VelReportToPdfBytes(layout.Report().Prepare());
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.constData());
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * itemCount);
}

// The parts of it: reading the invoice into the model alone; and, on an
// invoice read once, the layout pass alone and the PDF of prepared pages
// alone.
enum class Part { Read, Layout, Pdf };

// The load, the layout and the prepared pages are built once before the loop and are not timed;
// each part then repeats only its own step.
template <typename TLayout, Part APart>
void BM_ReceiptPart(benchmark::State& state) {
  const int itemCount = static_cast<int>(state.range(0));
  const std::unique_ptr<TVelNFe> component = loadInvoice(invoiceXml(itemCount), itemCount);
  if (component == nullptr) {
    state.SkipWithError("the invoice did not load");
    return;
  }
  TLayout layout(component->NotasFiscais()->Items(0)->NFe());
  const TVelPreparedReport prepared = layout.Report().Prepare();
  for (auto _ : state) {
    // Only the branch for APart is compiled. Read builds and destroys a fresh component each time,
    // so destruction is timed too; Layout prepares the same layout again, and Pdf writes the same
    // prepared pages.
    if constexpr (APart == Part::Read)
      benchmark::DoNotOptimize(loadInvoice(invoiceXml(itemCount), itemCount));
    else if constexpr (APart == Part::Layout)
      benchmark::DoNotOptimize(layout.Report().Prepare());
    else
      benchmark::DoNotOptimize(VelReportToPdfBytes(prepared));
  }
  state.SetItemsProcessed(state.iterations() * itemCount);
}

// One run per item count of kVelBenchItemCounts, reported in milliseconds.
void itemCounts(benchmark::internal::Benchmark* ABenchmark) {
  for (const int items : kVelBenchItemCounts)
    ABenchmark->Arg(items);
  ABenchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_ReceiptFromXml, Roll80mm)->Apply(itemCounts);
BENCHMARK_TEMPLATE(BM_ReceiptFromXml, PageA4)->Apply(itemCounts);
// Reading does not depend on the layout, so it runs only once, with Roll80mm; Name gives each part
// its own reported name in place of the template's.
BENCHMARK_TEMPLATE2(BM_ReceiptPart, Roll80mm, Part::Read)->Name("BM_ReceiptRead")->Apply(itemCounts);
BENCHMARK_TEMPLATE2(BM_ReceiptPart, Roll80mm, Part::Layout)->Name("BM_ReceiptPrepare<Roll80mm>")->Apply(itemCounts);
BENCHMARK_TEMPLATE2(BM_ReceiptPart, PageA4, Part::Layout)->Name("BM_ReceiptPrepare<PageA4>")->Apply(itemCounts);
BENCHMARK_TEMPLATE2(BM_ReceiptPart, Roll80mm, Part::Pdf)->Name("BM_ReceiptPdf<Roll80mm>")->Apply(itemCounts);
BENCHMARK_TEMPLATE2(BM_ReceiptPart, PageA4, Part::Pdf)->Name("BM_ReceiptPdf<PageA4>")->Apply(itemCounts);

// With VELORIM_BENCH_PDF_FOLDER set, the receipts that the benchmarks
// measure are written there first (receipt-80mm-<items>.pdf and
// receipt-a4-<items>.pdf), to be looked at or compared between builds.
template <typename TLayout>
bool writeReceipts(const QString& AFolder, const QString& AName) {
  // The first invoice that does not load stops the writing and returns false; main then ends with
  // 1.
  for (const int items : kVelBenchItemCounts) {
    const std::unique_ptr<TVelNFe> component = loadInvoice(invoiceXml(items), items);
    if (component == nullptr) {
      std::cerr << "the " << items << "-item invoice did not load\n";
      return false;
    }
    TLayout layout(component->NotasFiscais()->Items(0)->NFe());
    // The name is filled in two steps: .arg(AFolder, AName) fills %1 and %2, then .arg(items)
    // fills %3, e.g. "out", "a4" and 100 give "out/receipt-a4-100.pdf".
    VelReportToPdf(layout.Report().Prepare(), QStringLiteral("%1/receipt-%2-%3.pdf").arg(AFolder, AName).arg(items));
  }
  return true;
}

} // namespace

// Without a platform chosen, Qt is told to use offscreen, so the benchmarks run with no display.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Created before any report is designed, since the layouts use fonts and painted pictures.
  QGuiApplication app(argc, argv);
  const QString folder = qEnvironmentVariable("VELORIM_BENCH_PDF_FOLDER");
  // mkpath also creates the missing parent folders; the roll is written before A4, and the first
  // failure skips the rest and ends with 1 before any benchmark runs.
  if (!folder.isEmpty() && (!QDir().mkpath(folder) || !writeReceipts<Roll80mm>(folder, QStringLiteral("80mm")) ||
                            !writeReceipts<PageA4>(folder, QStringLiteral("a4"))))
    return 1;
  // The benchmark library reads its own arguments only after the PDFs are written.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
