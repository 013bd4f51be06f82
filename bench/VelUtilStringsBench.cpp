/*
 * Times ToPlainAscii, TextToCodePage and ReplaceAllFast over one receipt-like text built once per
 * benchmark outside the timed loop. Each reports throughput as iterations times the text's length
 * in QChar units, not in encoded bytes.
 */
#include "VelUtilStrings.h"

#include <benchmark/benchmark.h>

namespace {

// About 2 KB of text shaped like a receipt: accented Portuguese words,
// amounts, a euro sign, tabs and line breaks.
QString receiptText() {
  const QString block = QStringLiteral(
      "CUPOM FISCAL ELETRÔNICO - SAT\r\n"
      "Razão Social: Padaria São João Ltda.\r\n"
      "Endereço: Av. Conceição, 1234 - Ação\r\n"
      "001\tPÃO FRANCÊS KG\t0,350 x 12,90\t4,52\r\n"
      "002\tCAFÉ ESPECIAL 500g\t1 x 23,45\t23,45\r\n"
      "003\tAÇÚCAR CRISTAL\t2 x 4,99\t9,98\r\n"
      "Total R$ 37,95 (€ 6,80) - Obrigado pela preferência!\r\n");
  // Whole blocks are appended until the length reaches 2048, so the text holds a whole number of
  // blocks and may run past 2048.
  QString text;
  while (text.size() < 2048)
    text += block;
  return text;
}

void BM_ToPlainAscii(benchmark::State& state) {
  const QString text = receiptText();
  for (auto _ : state)
    benchmark::DoNotOptimize(ToPlainAscii(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ToPlainAscii);

void BM_TextToCodePageAnsi(benchmark::State& state) {
  const QString text = receiptText();
  for (auto _ : state)
    benchmark::DoNotOptimize(TextToCodePage(text, CP_ACP));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_TextToCodePageAnsi);

// Same-length replacement (written in place), a different length (rebuilt in
// one pass) and a case-insensitive search.
void BM_ReplaceAllFast(benchmark::State& state, const QString& OldPattern,
                       const QString& NewPattern, int Flags) {
  const QString text = receiptText();
  for (auto _ : state)
    benchmark::DoNotOptimize(ReplaceAllFast(text, OldPattern, NewPattern, Flags));
  state.SetBytesProcessed(state.iterations() * text.size());
}
// BENCHMARK_CAPTURE passes the two patterns and the flags after the state, and the second argument
// names the case.
BENCHMARK_CAPTURE(BM_ReplaceAllFast, SameLength, QStringLiteral("\t"), QStringLiteral(" "),
                  rfReplaceAll);
BENCHMARK_CAPTURE(BM_ReplaceAllFast, LineBreaks, QStringLiteral("\r\n"), QStringLiteral("<br/>"),
                  rfReplaceAll);
BENCHMARK_CAPTURE(BM_ReplaceAllFast, IgnoreCase, QStringLiteral("ação"), QStringLiteral("ACAO"),
                  rfReplaceAll | rfIgnoreCase);

}  // namespace
