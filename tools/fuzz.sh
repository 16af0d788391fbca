#!/bin/sh
# Builds the fuzz targets with clang (ASan + UBSan) and runs each from its seed corpus for a bounded
# time, all at once. Usage: tools/fuzz.sh [build-dir] [seconds-per-target]
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build-fuzz}
seconds=${2:-20}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUAB_BUILD_FUZZ=ON -DQUAB_BUILD_TESTS=OFF -DQUAB_BUILD_BENCH=OFF -DQUAB_DELIVERABLES= >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target fuzz-targets

# New inputs go to a scratch corpus; the checked-in seeds are only read. Findings land in the
# scratch directory too, and are printed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=""
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "$work/$name"
  "$build_dir/tests/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$name-found-" -print_final_stats=1 "$work/$name" "$seeds" >"$work/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
failed=""
for entry in $pids; do
  if ! wait "${entry%%:*}"; then failed="$failed ${entry#*:}"; fi
done
for entry in $pids; do
  name=${entry#*:}
  echo "fuzz-$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs"
done
if [ -n "$failed" ]; then
  for name in $failed; do
    echo "=== fuzz-$name failed" >&2
    tail -n 60 "$work/$name.log" >&2
    for crash in "$work/$name"-found-*; do
      [ -f "$crash" ] && { echo "input ($crash):" >&2; od -c "$crash" | head -n 20 >&2; }
    done
  done
  exit 1
fi
