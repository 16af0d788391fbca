#!/bin/sh
# Static checks: ESLint over the JavaScript (eslint.config.mjs), the C++ layout (.clang-format),
# and clang-tidy (.clang-tidy) over every C++ file the build compiles, in parallel. Configures its own
# build directory for the compile commands; nothing is built. Exits non-zero when any check reports.
# Usage: tools/lint.sh [build-dir]   (default build-lint; tools/setup.sh installs the tools)
#   LINT_JOBS=<n> runs that many clang-tidy processes at once (default: one per processor).
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${1:-build-lint}
jobs=${LINT_JOBS:-$(nproc)}
failed=""

echo "lint: eslint"
if [ ! -x node_modules/.bin/eslint ]; then
  echo "node_modules/.bin/eslint is missing: run tools/setup.sh (npm ci)" >&2
  failed="$failed eslint"
elif ! node_modules/.bin/eslint --max-warnings 0 .; then
  failed="$failed eslint"
fi

echo "lint: clang-format"
# The tree's C++ as .clang-format writes it; `git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i` fixes it.
if ! git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror; then
  failed="$failed clang-format"
fi

echo "lint: clang-tidy"
cmake -S . -B "$build_dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
db="$build_dir/compile_commands.json"
# The tree's own sources that the build compiles; generated ones are left out.
git ls-files '*.cpp' | while read -r file; do
  if grep -q "\"file\": \"$root/$file\"" "$db"; then echo "$file"; fi
done >"$build_dir/lint-files.txt"
# Every finding is an error (.clang-tidy), so any output but clang-tidy's own count of the warnings
# it left out (those in system headers) is a failure.
xargs -P "$jobs" -n 1 clang-tidy-14 -p "$build_dir" --quiet \
  --header-filter="^$root/(src|platform|context|tests|bench|tools)/" <"$build_dir/lint-files.txt" 2>&1 |
  grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' >"$build_dir/lint-tidy.txt" || true
if [ -s "$build_dir/lint-tidy.txt" ]; then
  cat "$build_dir/lint-tidy.txt"
  failed="$failed clang-tidy"
fi

if [ -n "$failed" ]; then
  echo "lint: failed:$failed" >&2
  exit 1
fi
echo "lint: clean"
