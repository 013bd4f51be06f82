#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing the agent need.
# Only missing packages are installed; the package lists are refreshed first
# when something is missing. Run as root (or through sudo).
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkgconf
  # libraries
  qt6-base-dev libmicrohttpd-dev libcurl4-openssl-dev libcups2-dev libudev-dev libssl-dev
  libusb-1.0-0-dev
  # report fonts: metric twins of Arial, Arial Narrow and Courier New
  # (fonts-liberation 1.07), and DejaVu Sans Mono for Lucida Console
  fonts-liberation fonts-dejavu-core
  # tests and benchmarks: reference encoders and decoders, and the private print server
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libqrencode-dev libzbar-dev zbar-tools libpugixml-dev
  cups-daemon poppler-utils
  # the system's certificate store, which https downloads are checked against
  ca-certificates
  # tests: a self-signed HTTPS server, a faked USB device tree, a private bus
  # for a fake Bluetooth service
  openssl umockdev dbus-daemon
  # tests: a display of their own to lose (the agent on the X11 platform)
  xvfb
  # fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
