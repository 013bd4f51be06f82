#!/usr/bin/env bash
# Installs what is missing, builds the agent, then starts it; arguments go
# to the agent (for example: bash scripts/run.sh --port 8080).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

exec build/window/velorim-printer "$@"
