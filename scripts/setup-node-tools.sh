#!/usr/bin/env bash
# Installs a pinned npm package into the folder given as the first argument.
# With no second argument it is what the label tests use (into, for
# instance, build/node-tools): the ZPL renderer that turns a ZPL II job into
# a PNG picture. The benchmarks name another package as PACKAGE@VERSION. A
# folder that already holds that version is left alone, so the script may
# run before every test.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
  echo "usage: $0 FOLDER [PACKAGE@VERSION]" >&2
  exit 2
fi

folder=$1
pinned=${2:-zpl-renderer-js@3.4.0}
# The version follows the last "@" (a scoped name starts with one).
package=${pinned%@*}
version=${pinned##*@}
if [ -z "$package" ] || [ -z "$version" ] || [ "$package" = "$pinned" ]; then
  echo "$0: '$pinned' is not PACKAGE@VERSION" >&2
  exit 2
fi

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
