#!/usr/bin/env bash
# Installs the npm tools that the label tests use into the folder given as the
# only argument (for instance build/node-tools): the ZPL renderer that turns a
# ZPL II job into a PNG picture. The version is pinned; a folder that already
# holds that version is left alone, so the script may run before every test.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi

folder=$1
package=zpl-renderer-js
version=3.4.0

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
