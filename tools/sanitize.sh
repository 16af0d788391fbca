#!/bin/sh
# The unit and integration tests built with AddressSanitizer and UndefinedBehaviorSanitizer into a
# build directory of their own and run as tools/test.sh runs them, leak detection on. The
# suppressions in tools/sanitizer-suppressions.txt name third-party libraries only.
# Usage: tools/sanitize.sh [build-dir] [ctest arguments...]
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build-asan}
[ $# -gt 0 ] && shift
# The flags are those of the sanitize preset (CMakePresets.json).
cmake --preset sanitize -B "$build_dir"
cmake --build "$build_dir" -j "$(nproc)" --target quab-unit-tests quab-integration-tests

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizer-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The end-to-end tests run the deliverables, which this build does not make.
exec tools/test.sh "$build_dir" -E '^e2e\.' "$@"
