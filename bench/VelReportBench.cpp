#include "VelReport.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <memory>

#include <sys/resource.h>

namespace {

// A synthetic roll receipt: a title, ARows item lines (code, description
// that wraps on every fifth row, quantity and total from a table), a
// summary with a growing memo. The cost per row must stay flat as the
// rows grow: the layout walks the rows once.
struct RollReceipt {
  explicit RollReceipt(int ARows) {
    report.PaperWidthMM = 80;
    report.Roll = true;
    report.MarginLeftMM = 2;
    report.MarginRightMM = 2;
    report.Title = QStringLiteral("bench");
    TVelReportBand* title = report.AddBand(TVelBandKind::Title, 30);
    auto* caption = title->Add<TVelReportLabel>(0, 0, 286, 14);
    caption->Caption = QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA");
    caption->Alignment = TVelTextAlign::Center;

    table.Fields = {QStringLiteral("codigo"), QStringLiteral("descricao"), QStringLiteral("total")};
    for (int i = 0; i < ARows; ++i)
      table.Rows.push_back({QString::number(1000 + i),
                            i % 5 == 0 ? QStringLiteral("PRODUTO COM UMA DESCRIÇÃO COMPRIDA QUE QUEBRA EM DUAS LINHAS %1").arg(i)
                                       : QStringLiteral("PRODUTO %1").arg(i),
                            QStringLiteral("%1,00").arg(i % 97)});
    auto* items = report.AddBand(TVelBandKind::Detail, 0)->Add<TVelReportSubReport>(0, 0, 286, 0);
    items->Report().Pipeline = &table;
    TVelReportBand* line = items->Report().AddBand(TVelBandKind::Detail, 12);
    auto* code = line->Add<TVelReportDBText>(0, 0, 40, 12);
    code->DataField = QStringLiteral("codigo");
    auto* text = line->Add<TVelReportDBText>(42, 0, 190, 12);
    text->DataField = QStringLiteral("descricao");
    text->WordWrap = true;
    text->Stretch = true;
    auto* total = line->Add<TVelReportDBText>(234, 0, 52, 12);
    total->DataField = QStringLiteral("total");
    total->Alignment = TVelTextAlign::Right;
    total->KeepAtBottom = true;

    TVelReportBand* summary = report.AddBand(TVelBandKind::Summary, 20);
    auto* memo = summary->Add<TVelReportMemo>(0, 0, 286, 12);
    memo->Lines = QStringLiteral("Consulte pela chave de acesso em https://www.exemplo.gov.br/nfce/consulta");
    memo->Stretch = true;
    memo->CharWrap = true;
  }
  TVelReport report;
  TVelReportTable table;
};

void BM_RollReportToPdf(benchmark::State& state) {
  RollReceipt receipt(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(VelReportToPdfBytes(receipt.report.Prepare()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RollReportToPdf)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RollReportToImage(benchmark::State& state) {
  RollReceipt receipt(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const TVelPreparedReport prepared = receipt.report.Prepare();
    benchmark::DoNotOptimize(VelReportPageToImage(prepared.Pages.front()));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RollReportToImage)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The layout pass alone.
void BM_RollReportPrepare(benchmark::State& state) {
  RollReceipt receipt(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(receipt.report.Prepare());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RollReportPrepare)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A memo of AMebibytes of numbered words that grows with its text, alone
// in a band, on an A4 cut sheet or on an 80 mm roll.
struct LongMemo {
  LongMemo(bool ARoll, int AMebibytes) {
    report.Roll = ARoll;
    report.PaperWidthMM = ARoll ? 80 : 210;
    report.PaperHeightMM = 297;
    report.MarginTopMM = report.MarginBottomMM = report.MarginLeftMM = report.MarginRightMM = 6;
    report.Title = QStringLiteral("bench");
    auto* memo = report.AddBand(TVelBandKind::Detail, 20)->Add<TVelReportMemo>(0, 0, 280, 16);
    memo->Stretch = true;
    memo->Alignment = TVelTextAlign::Justify;
    QString& words = memo->Lines;
    words.reserve(qsizetype{AMebibytes} * 1024 * 1024);
    for (int i = 1; words.size() < qsizetype{AMebibytes} * 1024 * 1024; ++i)
      words += QStringLiteral("palavra%1 ").arg(i);
  }
  TVelReport report;
};

// The layout and the PDF of a long stretching memo: on the cut sheet the
// cost stays flat whatever the text's size (nothing past the paper's end is
// measured, kept or written); on the roll it grows in proportion to the
// text. Counters: the prepared text lines, the PDF's size, and the peak
// resident memory of the process so far (it never falls, so a case shows
// its own peak only when it rises past those run before it).
void BM_LongMemoToPdf(benchmark::State& state) {
  LongMemo memo(state.range(0) != 0, static_cast<int>(state.range(1)));
  size_t lines = 0;
  qsizetype bytes = 0;
  for (auto _ : state) {
    const TVelPreparedReport prepared = memo.report.Prepare();
    lines = prepared.Pages.front().Items.size();
    bytes = VelReportToPdfBytes(prepared).size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_LongMemoToPdf)
    ->ArgNames({"roll", "MiB"})
    ->ArgsProduct({{0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
