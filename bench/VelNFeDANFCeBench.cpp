// The NFC-e consumer receipts as the agent prints them, to PDF in memory:
// the 80 mm roll and the A4 page, for invoices of 1, 100 and 990 items
// (bench/VelBenchNFCe.h). bench/compare-receipts.sh sets these figures
// beside the open node generator's on the same files.
//
// The cost per item must stay flat: the 990-item receipt should take about
// ten times the 100-item one, not more.
#include "VelBenchNFCe.h"
#include "VelNFe.h"
#include "VelDANFCeRptFr.h"
#include "VelDANFCeRptFrA4.h"
#include "VelNFeNotasFiscais.h"
#include "VelReportPages.h"
#include "VelReportPreview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QTimer>

#include <map>
#include <memory>

namespace {

const QByteArray& invoiceXml(int AItems) {
  static std::map<int, QByteArray> texts;
  auto found = texts.find(AItems);
  if (found == texts.end())
    found = texts.emplace(AItems, VelBenchNFCe(AItems)).first;
  return found->second;
}

// Loads AXml into AComponent's emptied list; false unless it holds one
// invoice of AItems items.
bool loadInvoice(TVelNFe& AComponent, const QByteArray& AXml, int AItems) {
  AComponent.NotasFiscais()->Clear();
  return AComponent.NotasFiscais()->LoadFromString(QString::fromUtf8(AXml)) &&
         AComponent.NotasFiscais()->Count() == 1 &&
         AComponent.NotasFiscais()->Items(0)->NFe().Det.Count() == AItems;
}

// The receipt's PDF written into memory; its size in bytes.
template <typename TReceipt>
qint64 writePdf(TReceipt& AReceipt) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  AReceipt.ImprimirDANFEPDF(pdf);
  benchmark::DoNotOptimize(pdf.data().constData());
  return pdf.size();
}

// The whole print of one receipt, as a request makes it: read the invoice
// text into the list, then the receipt component writes its PDF.
template <typename TReceipt>
void BM_ReceiptFromXml(benchmark::State& state) {
  const int itemCount = static_cast<int>(state.range(0));
  const QByteArray& xml = invoiceXml(itemCount);
  TVelNFe component;
  TReceipt receipt;
  receipt.SetVelNFe(&component);
  qint64 bytes = 0;
  for (auto _ : state) {
    if (!loadInvoice(component, xml, itemCount)) {
      state.SkipWithError("the invoice did not load");
      return;
    }
    bytes = writePdf(receipt);
  }
  if (bytes == 0)
    state.SkipWithError("no PDF was written");
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * itemCount);
}

// The receipt alone, from an invoice read once.
template <typename TReceipt>
void BM_ReceiptPdf(benchmark::State& state) {
  const int itemCount = static_cast<int>(state.range(0));
  TVelNFe component;
  if (!loadInvoice(component, invoiceXml(itemCount), itemCount)) {
    state.SkipWithError("the invoice did not load");
    return;
  }
  TReceipt receipt;
  receipt.SetVelNFe(&component);
  for (auto _ : state)
    writePdf(receipt);
  state.SetItemsProcessed(state.iterations() * itemCount);
}

// The 80 mm receipt's pages as the component lays them out, taken from its
// preview, which is closed as soon as it shows.
TVelPreparedReport receiptPages(TVelNFe& AComponent) {
  TVelNFeDANFCeRpt receipt;
  receipt.SetVelNFe(&AComponent);
  receipt.MostraPreview = true;
  TVelPreparedReport pages;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&pages] {
    if (auto* preview = qobject_cast<TVelReportPreview*>(QApplication::activeModalWidget())) {
      pages = preview->Report();
      preview->reject();
    }
  });
  closer.start(10);
  receipt.ImprimirDANFE();
  return pages;
}

// The 80 mm receipt's pages, laid out once, through each PDF writer: Qt's
// (QPdfWriter) and our own (the default).
void BM_ReceiptPdfWriter(benchmark::State& state) {
  const int itemCount = static_cast<int>(state.range(0));
  const TVelPdfWriterKind writer = state.range(1) != 0 ? TVelPdfWriterKind::Own : TVelPdfWriterKind::Qt;
  state.SetLabel(writer == TVelPdfWriterKind::Own ? "own writer" : "QPdfWriter");
  TVelNFe component;
  if (!loadInvoice(component, invoiceXml(itemCount), itemCount)) {
    state.SkipWithError("the invoice did not load");
    return;
  }
  const TVelPreparedReport pages = receiptPages(component);
  if (pages.Pages.empty()) {
    state.SkipWithError("the receipt was not laid out");
    return;
  }
  qint64 bytes = 0;
  for (auto _ : state) {
    const QByteArray pdf = VelReportToPdfBytes(pages, writer);
    benchmark::DoNotOptimize(pdf.constData());
    bytes = pdf.size();
  }
  if (bytes == 0)
    state.SkipWithError("no PDF was written");
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * itemCount);
}

void itemCounts(benchmark::internal::Benchmark* ABenchmark) {
  for (const int items : kVelBenchItemCounts)
    ABenchmark->Arg(items);
  ABenchmark->Unit(benchmark::kMillisecond);
}

// Each item count through each writer (0 QPdfWriter, 1 ours).
void itemCountsAndWriters(benchmark::internal::Benchmark* ABenchmark) {
  for (const int items : kVelBenchItemCounts)
    for (const int writer : {0, 1})
      ABenchmark->Args({items, writer});
  ABenchmark->Unit(benchmark::kMillisecond);
}

using Roll80mm = TVelNFeDANFCeRpt;
using PageA4 = TVelNFeDANFCeRptA4;

BENCHMARK_TEMPLATE(BM_ReceiptFromXml, Roll80mm)->Apply(itemCounts);
BENCHMARK_TEMPLATE(BM_ReceiptFromXml, PageA4)->Apply(itemCounts);
BENCHMARK_TEMPLATE(BM_ReceiptPdf, Roll80mm)->Apply(itemCounts);
BENCHMARK_TEMPLATE(BM_ReceiptPdf, PageA4)->Apply(itemCounts);
BENCHMARK(BM_ReceiptPdfWriter)->Apply(itemCountsAndWriters);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
