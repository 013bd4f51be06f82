#!/usr/bin/env bash
# Builds and runs every test twice: once in a plain build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target
# briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
# The ZPL renderer that the label tests use as an outside check.
bash scripts/setup-node-tools.sh build/node-tools
export VELORIM_NODE_TOOLS="$PWD/build/node-tools"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Fuzz targets (clang, libFuzzer): only the targets and the libraries they
# link are built; each runs a few seconds over its seeds, and a crash, a
# sanitizer report or a time-out fails the run.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORIM_BUILD_FUZZERS=ON -DVELORIM_BUILD_TESTS=OFF -DVELORIM_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz -j "$jobs" --target velorim_fuzzers
bash scripts/fuzz.sh -s 10 -b build-fuzz

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELORIM_SANITIZE=ON -DVELORIM_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
