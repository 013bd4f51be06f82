#!/usr/bin/env bash
# Times our receipts against the open NFC-e receipt generator that shops
# use, on the same invoices and machine: 1, 100 and 990 items (the most one
# invoice may hold).
#
#   bench/compare-receipts.sh [BUILD_FOLDER]     (default: build)
#
# Needs a build with the benchmarks (VELORIM_BUILD_BENCHMARKS=ON, the
# default) and Node.js 20 with npm. Installs the generator on first use into
# BUILD_FOLDER/bench-node, writes the invoices into BUILD_FOLDER/bench-nfce,
# then prints the generator's medians (ten warm runs in one process) and
# ours (median of ten repetitions of the whole print: the invoice list reads
# the XML, the receipt component writes its PDF in memory).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# The generator's version is pinned.
generator=@alexssmusica/node-pdf-nfe@1.2.21
build=$(realpath "${1:-build}")
fixtures="$build/bench-nfce"

for program in bench_nfce_fixtures bench_VelNFeDANFCe; do
  if [ ! -x "$build/bench/$program" ]; then
    echo "$0: $build/bench/$program is missing; build the benchmarks first" >&2
    exit 1
  fi
done

"$here/../scripts/setup-node-tools.sh" "$build/bench-node" "$generator"
"$build/bench/bench_nfce_fixtures" "$fixtures" >/dev/null

echo "== @alexssmusica/node-pdf-nfe (80 mm; it has no A4 NFC-e layout)"
node "$here/node-pdf-nfe.js" "$build/bench-node" \
  "$fixtures/nfce-1.xml" "$fixtures/nfce-100.xml" "$fixtures/nfce-990.xml"

echo "== ours (median of ten repetitions)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_VelNFeDANFCe" \
  --benchmark_filter='BM_ReceiptFromXml' --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 2>/dev/null |
  grep -E '^(-|Benchmark|BM_.*_median)'
