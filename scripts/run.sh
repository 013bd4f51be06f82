#!/usr/bin/env bash
# Installs what is missing, builds the agent, then starts it; arguments go
# to the agent (for example: bash scripts/run.sh --port 8080).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program alone: the tests and benchmarks are the test script's to build.
cmake --build build -j "$(nproc)" --target velorim-printer

exec build/window/velorim-printer "$@"
