#!/bin/sh
# Installs what the build, the program, the tests and tools/lint.sh need (Debian 12 packages, and
# ESLint from package-lock.json), then configures and builds.
# Usage: tools/setup.sh [build-dir]   (as root, or with sudo available)
#   QUAB_PRESET=<name> configures with that preset of CMakePresets.json (default: default).
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build}
preset=${QUAB_PRESET:-default}

packages="build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
  libcurl4-openssl-dev libbrotli-dev libx11-dev libgtest-dev libgmock-dev ca-certificates
  xvfb xauth dbus dbus-x11 xdotool x11-utils dunst python3 python3-gi python3-dbus python3-xlib
  curl desktop-file-utils appstream lintian clang libclang-rt-14-dev at-spi2-core clang-format clang-tidy"
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root=sudo
  $as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
fi

npm ci --prefer-offline --no-audit --no-fund --loglevel=error

cmake --preset "$preset" -B "$build_dir"
cmake --build "$build_dir" -j "$(nproc)"
