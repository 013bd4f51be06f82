#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build, each over a copy of its seed
# corpus (fuzz/corpus/<target>), and fails when any of them finds a crash,
# a sanitizer report, a time-out or a leak. A target with a dictionary
# (fuzz/<target>.dict: tags and keys its reader looks for) gets it.
#
#   scripts/fuzz.sh [-s SECONDS] [-w WORKDIR] [-b BUILD] [target...]
#
# -s  seconds each target runs (default 10)
# -w  where the growing corpora, logs and crashing inputs go (default: a new
#     temporary folder; kept when a target fails). Reuse one to go on from a
#     longer run.
# -b  the fuzz build folder (default build-fuzz)
# -p  run the targets in parallel instead of one after another
# Targets default to all of them. Extra libFuzzer flags: $VELORIM_FUZZ_FLAGS.
#
# Each input has a time limit: an input that takes longer is a finding, as a
# crash is. A reader whose time grows in proportion to its bytes reads the
# largest input (-max_len, 64 KiB) far within it; work that grows faster
# (a search through every field name for each field read, say) passes it.
# The figures: the slowest seed of each target, per input, in the
# sanitizer build (the mean of ten runs on a machine shared with other
# builds), and the limit, at least several times that and at least a second
# (libFuzzer's least):
#   fuzz_json_dataset        0.23 s (64 KiB of a first object of 1,200 keys
#                            and 17,000 rows, each read by 16 names; the
#                            same read searching through the names took
#                            4.9 s)                              limit 2 s
#   fuzz_etiqueta_dinamica   0.04 s                              limit 2 s
#   fuzz_nfe_lista           0.02 s                              limit 2 s
#   fuzz_recibos             0.02 s (a receipt of 990 rows)      limit 3 s
#   fuzz_documentos          0.01 s                              limit 3 s
#   fuzz_imagem              0.01 s                              limit 2 s
#   fuzz_campos_requisicao   0.02 s                              limit 1 s
#   fuzz_configuracao        under 0.01 s                        limit 1 s
declare -A limite=(
  [fuzz_json_dataset]=2 [fuzz_etiqueta_dinamica]=2 [fuzz_nfe_lista]=2 [fuzz_recibos]=3
  [fuzz_documentos]=3 [fuzz_imagem]=2 [fuzz_campos_requisicao]=1 [fuzz_configuracao]=1
)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
work=""
build=build-fuzz
parallel=0
while getopts "s:w:b:p" opt; do
  case $opt in
    s) seconds=$OPTARG ;;
    w) work=$OPTARG ;;
    b) build=$OPTARG ;;
    p) parallel=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_nfe_lista fuzz_json_dataset fuzz_campos_requisicao fuzz_etiqueta_dinamica
           fuzz_configuracao fuzz_imagem fuzz_documentos fuzz_recibos)
fi
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/velorim-fuzz.XXXXXX)
fi
mkdir -p "$work"

# A smaller quarantine of freed memory than the default 256 MB, and free
# memory handed back every ten seconds, so that five targets running at once
# hold less of the machine's memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=64:allocator_release_to_os_interval_ms=10000}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

run() {
  local target=$1
  local corpus="$work/$target/corpus" artifacts="$work/$target/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  local dict=()
  if [ -f "fuzz/$target.dict" ]; then
    dict=(-dict="fuzz/$target.dict")
  fi
  # New inputs go to the work folder; the seeds are read, never written. The
  # memory limit leaves room for the sanitizers' own bookkeeping: the memory
  # of fuzz_campos_requisicao, which makes large blocks for long inputs,
  # grows over a run without any of it being held by the program (about
  # 1.3 GB after ten minutes). For runs of hours, raise the limit with
  # VELORIM_FUZZ_FLAGS=-rss_limit_mb=N (later flags win).
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout="${limite[$target]}" -rss_limit_mb=4096 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "${dict[@]}" ${VELORIM_FUZZ_FLAGS:-} "$corpus" "fuzz/corpus/$target" >"$work/$target/log" 2>&1
}

failed=()
if [ $parallel -eq 1 ]; then
  declare -A pids
  for t in "${targets[@]}"; do
    run "$t" &
    pids[$t]=$!
  done
  for t in "${targets[@]}"; do
    wait "${pids[$t]}" || failed+=("$t")
  done
else
  for t in "${targets[@]}"; do
    run "$t" || failed+=("$t")
  done
fi

for t in "${targets[@]}"; do
  stats=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$work/$t/log" | tail -1 || true)
  echo "$t: $stats"
done
if [ ${#failed[@]} -ne 0 ]; then
  for t in "${failed[@]}"; do
    echo "== $t found a fault; its log: $work/$t/log" >&2
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$work/$t/log" | head -20 >&2 || true
  done
  exit 1
fi
echo "No findings; corpora and logs in $work"
