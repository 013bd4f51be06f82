// The 80 mm NFC-e receipt itself (TVelNFeDANFCeRpt), from the invoice XML
// text to the PDF in memory, for invoices of 1, 100 and 1000 items
// (bench/VelBenchNFCe.h): the whole print as a print request runs it, and
// its two halves apart, reading the invoice and printing the read invoice.
#include "VelBenchNFCe.h"
#include "VelNFe.h"
#include "VelNFeDANFCeRpt.h"
#include "VelNFeNotasFiscais.h"
#include "fisNFe.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <iostream>
#include <map>
#include <memory>

namespace {

const QString& invoiceText(int AItems) {
  static std::map<int, QString> texts;
  auto found = texts.find(AItems);
  if (found == texts.end())
    found = texts.emplace(AItems, QString::fromUtf8(VelBenchNFCe(AItems))).first;
  return found->second;
}

// The invoice component with its 80 mm receipt, as the agent sets them up.
struct Receipt {
  TVelNFe Component;
  TVelNFeDANFCeRpt Danfce;

  Receipt() {
    Danfce.SetVelNFe(&Component);
    Danfce.SetPathPDF(QDir::tempPath());
  }

  // Reads AXml; false unless it holds one invoice of AItems items.
  bool Load(const QString& AXml, int AItems) {
    TNotasFiscais& list = *Component.NotasFiscais();
    list.Clear();
    return list.LoadFromString(AXml) && list.Count() == 1 && list.Items(0)->NFe().Det.Count() == AItems;
  }

  QByteArray Pdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Component.NotasFiscais()->Items(0)->ImprimirPDF(buffer);
    return buffer.data();
  }
};

// The whole print: read the XML, lay the receipt out, write the PDF.
void BM_DANFCe80mm(benchmark::State& state) {
  const int itemCount = static_cast<int>(state.range(0));
  const QString& xml = invoiceText(itemCount);
  Receipt receipt;
  qint64 bytes = 0;
  for (auto _ : state) {
    if (!receipt.Load(xml, itemCount)) {
      state.SkipWithError("the invoice did not load");
      return;
    }
    const QByteArray pdf = receipt.Pdf();
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.constData());
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * itemCount);
}

// Reading the XML into the invoice list alone.
void BM_DANFCe80mmRead(benchmark::State& state) {
  const int itemCount = static_cast<int>(state.range(0));
  const QString& xml = invoiceText(itemCount);
  Receipt receipt;
  for (auto _ : state) {
    if (!receipt.Load(xml, itemCount)) {
      state.SkipWithError("the invoice did not load");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * itemCount);
}

// The print of an invoice read once: layout and PDF.
void BM_DANFCe80mmPrint(benchmark::State& state) {
  const int itemCount = static_cast<int>(state.range(0));
  Receipt receipt;
  if (!receipt.Load(invoiceText(itemCount), itemCount)) {
    state.SkipWithError("the invoice did not load");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(receipt.Pdf());
  state.SetItemsProcessed(state.iterations() * itemCount);
}

void itemCounts(benchmark::internal::Benchmark* ABenchmark) {
  for (const int items : kVelBenchItemCounts)
    ABenchmark->Arg(items);
  ABenchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DANFCe80mm)->Apply(itemCounts);
BENCHMARK(BM_DANFCe80mmRead)->Apply(itemCounts);
BENCHMARK(BM_DANFCe80mmPrint)->Apply(itemCounts);

// With VELORIM_BENCH_PDF_FOLDER set, the receipts measured are written there
// first as danfce-80mm-<items>.pdf, to be looked at or compared between
// builds.
bool writeReceipts(const QString& AFolder) {
  for (const int items : kVelBenchItemCounts) {
    Receipt receipt;
    if (!receipt.Load(invoiceText(items), items)) {
      std::cerr << "the " << items << "-item invoice did not load\n";
      return false;
    }
    QFile file(QStringLiteral("%1/danfce-80mm-%2.pdf").arg(AFolder).arg(items));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(receipt.Pdf()) < 0) {
      std::cerr << "cannot write " << file.fileName().toStdString() << '\n';
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString folder = qEnvironmentVariable("VELORIM_BENCH_PDF_FOLDER");
  if (!folder.isEmpty() && (!QDir().mkpath(folder) || !writeReceipts(folder)))
    return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
