#!/usr/bin/env bash
# Installs the open NFC-e receipt generator that bench/compare-receipts.sh
# times ours against into the folder given as the only argument (for
# instance build/bench-node). The version is pinned; a folder that already
# holds that version is left alone. Benchmarks only: no test needs it.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi

folder=$1
package=@alexssmusica/node-pdf-nfe
version=1.2.21

for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: '$tool' is not installed; Node.js 20 with npm is needed" >&2
    exit 1
  fi
done

manifest="$folder/node_modules/$package/package.json"
if [ -f "$manifest" ] &&
   [ "$(node -p "require(process.argv[1]).version" "$(realpath "$manifest")")" = "$version" ]; then
  exit 0
fi

mkdir -p "$folder"
echo "Installing $package@$version into $folder"
npm install --prefix "$folder" --no-audit --no-fund --no-save --no-package-lock \
  --ignore-scripts "$package@$version"
