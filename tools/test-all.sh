#!/usr/bin/env bash
# Installs what is missing, builds the dependencies, builds build/host (clang,
# ASan+UBSan), build/win32 (mingw-w64 i686, the shipped game) and build/win64
# (mingw-w64 x86_64), runs every test (the Windows ones under Wine) and prints
# a summary. The i686 tests run wherever this machine can start 32-bit
# programs; elsewhere they are built, skipped, and the summary says why.
# Exits non-zero on any failure.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=$(nproc 2>/dev/null || echo 4)
START=$(date +%s)

step() { echo; echo "=== $* ==="; }

step "packages"
tools/install-deps.sh
step "dependencies (i686 and x86_64, built once per machine)"
deps_out=$(mktemp -d)
tools/build-deps.sh i686 >"$deps_out/i686" & i686_deps=$!
tools/build-deps.sh x86_64 >"$deps_out/x86_64" & x86_64_deps=$!
wait $i686_deps || { echo "test-all: building the i686 dependencies failed" >&2; exit 1; }
wait $x86_64_deps || { echo "test-all: building the x86_64 dependencies failed" >&2; exit 1; }
DEPS=$(cat "$deps_out/i686")
DEPS64=$(cat "$deps_out/x86_64")
rm -rf "$deps_out"
# shellcheck source=tools/configure-builds.sh
. tools/configure-builds.sh

declare -A RESULT
FAILED=0

# run_build NAME [build-only REASON]: configure, build and (unless told otherwise) test one configuration.
run_build() {
  local name=$1 t0 log=$ROOT/build/$1-ctest.log
  t0=$(date +%s)
  step "$name: configure"
  if ! "configure_$name"; then RESULT[$name]="configure FAILED"; FAILED=1; return; fi
  step "$name: build"
  if ! cmake --build "build/$name" -j "$JOBS"; then RESULT[$name]="build FAILED"; FAILED=1; return; fi
  if [ "${2:-}" = build-only ]; then
    RESULT[$name]="built; tests skipped: $3 ($(( $(date +%s) - t0 )) s)"
    return
  fi
  step "$name: test"
  if ctest --test-dir "build/$name" --output-on-failure -j "$JOBS" 2>&1 | tee "$log"; then
    RESULT[$name]="passed: $(grep -Eo 'out of [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || echo 0) test executables"
  else
    RESULT[$name]="tests FAILED: $(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || echo "ctest error")"
    FAILED=1
  fi
  RESULT[$name]="${RESULT[$name]} ($(( $(date +%s) - t0 )) s)"
}

run_build host
run_build win64
if why32=$(tools/can-run-32bit.sh); then
  run_build win32
else
  echo
  echo "test-all: the i686 tests are skipped: $why32"
  run_build win32 build-only "$why32"
fi

echo
echo "=== summary ($(( $(date +%s) - START )) s) ==="
for name in host win64 win32; do
  printf '  %-6s %s\n' "$name" "${RESULT[$name]}"
done
if [ $FAILED -ne 0 ]; then
  echo "FAILED"
  exit 1
fi
echo "ALL PASSED"
