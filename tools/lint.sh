#!/bin/sh
# Static checks: ESLint over the JavaScript (eslint.config.mjs), the C++ layout (.clang-format),
# and clang-tidy (.clang-tidy) over every C++ file the build compiles, in parallel. Configures its own
# build directory for the compile commands and clang-tidy's remembered results; nothing is built.
# Exits non-zero when any check reports.
# Usage: tools/lint.sh [build-dir]   (default build-lint; tools/setup.sh installs the tools)
#   LINT_JOBS=<n> runs that many clang-tidy processes at once (default: one per processor).
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${1:-build-lint}
jobs=${LINT_JOBS:-$(nproc)}
failed=""

echo "lint: eslint"
# ESLint is the locked dev dependency (package-lock.json); a checkout without it gets it here.
[ -x node_modules/.bin/eslint ] || npm ci --prefer-offline --no-audit --no-fund --loglevel=error
if ! node_modules/.bin/eslint --max-warnings 0 .; then
  failed="$failed eslint"
fi

echo "lint: clang-format"
# The tree's C++ as .clang-format writes it; `git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i` fixes it.
if ! git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror; then
  failed="$failed clang-format"
fi

echo "lint: clang-tidy"
cmake -S . -B "$build_dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The tree's own sources that the build compiles (tools/tidy.py skips generated ones); a file
# whose translation unit is unchanged since an earlier run keeps its earlier result.
if ! git ls-files '*.cpp' | python3 tools/tidy.py "$build_dir" "$jobs" "^$root/(src|platform|context|tests|bench|tools)/"; then
  failed="$failed clang-tidy"
fi

if [ -n "$failed" ]; then
  echo "lint: failed:$failed" >&2
  exit 1
fi
echo "lint: clean"
