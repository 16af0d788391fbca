#!/bin/sh
# Start-up figures of a deliverable beside the floor program, same loopback page, interleaved runs.
# Each run has a session bus of its own; set NO_AT_BRIDGE=1 in the caller's environment to leave
# the accessibility bus out.
# Usage: bench/startup.sh [build-dir] [runs]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
# The deliverable quab-test-basic starts on http://127.0.0.1:29701/.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  "$build/bench/quab-startup-bench" "$runs" 29701 \
    quab "$build/tests/quab-test-basic" --- \
    floor WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
      "$build/bench/quab-floor-window" http://127.0.0.1:29701/
