#!/bin/sh
# Start-up figures of a deliverable beside the floor program, same loopback page, same session.
# Usage: bench/startup.sh [build-dir] [runs]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" NO_AT_BRIDGE=1
# The deliverable quab-test-basic starts on http://127.0.0.1:29701/.
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" sh -c "
  '$build/bench/quab-startup-bench' $runs 29701 quab '$build/tests/quab-test-basic'
  WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    '$build/bench/quab-startup-bench' $runs 29701 floor '$build/bench/quab-floor-window' http://127.0.0.1:29701/
"
