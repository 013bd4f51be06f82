#include "VelUtilMath.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Receipt amounts: a few digits with cents, as the layouts print them.
void BM_FormatDecimalComma(benchmark::State& state) {
  long double value = 1234.565L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatDecimalComma(value));
    value += 0.01L;
  }
}
BENCHMARK(BM_FormatDecimalComma);

// A value far from 1, whose exact expansion is long.
void BM_FormatDecimalCommaSmallValue(benchmark::State& state) {
  const long double value = 1.5e-30L;
  const QString mask = QStringLiteral(",0.000000");
  for (auto _ : state)
    benchmark::DoNotOptimize(FormatDecimalComma(value, mask));
}
BENCHMARK(BM_FormatDecimalCommaSmallValue);

// Invoice amounts as the XML reader meets them.
void BM_ParseDecimal(benchmark::State& state) {
  const QString text = QStringLiteral("1234.56");
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseDecimal(text));
}
BENCHMARK(BM_ParseDecimal);

void BM_ParseDecimalGrouped(benchmark::State& state) {
  const QString text = QStringLiteral(" 1.234.567,89 ");
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseDecimal(text));
}
BENCHMARK(BM_ParseDecimalGrouped);

}  // namespace
