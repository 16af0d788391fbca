#!/bin/sh
# Runs every test under a private X server (Xvfb) and a private session bus.
# Usage: tools/test.sh [build-dir] [ctest arguments...]
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build}
[ $# -gt 0 ] && shift
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" NO_AT_BRIDGE=1
# -noreset: an X server resets when its last client leaves, and a program that connects during
# the reset cannot open the display; between two tests there can be no client at all.
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
  ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@"
