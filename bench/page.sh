#!/bin/sh
# Page figures of a deliverable beside the floor program, in one interleaved run on one X server.
# Usage: bench/page.sh [build-dir] [quab-page-bench options...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
# The deliverable quab-test-basic starts on http://127.0.0.1:29701/, where the bench serves.
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
  "$build/bench/quab-page-bench" "$@" "$build/tests/quab-test-basic" "$build/bench/quab-floor-window"
