#!/usr/bin/env bash
# Installs what is missing, builds the dependencies, builds build/host (clang,
# ASan+UBSan) and build/win32 (mingw-w64 i686), runs every test of both (the
# Windows ones under Wine) and prints a summary. Exits non-zero on any failure.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=$(nproc 2>/dev/null || echo 4)
START=$(date +%s)

step() { echo; echo "=== $* ==="; }

step "packages"
tools/install-deps.sh
step "dependencies (win32)"
DEPS=$(tools/build-deps.sh)
# shellcheck source=tools/configure-builds.sh
. tools/configure-builds.sh

declare -A RESULT
FAILED=0

# run_build NAME: configure, build and test one configuration.
run_build() {
  local name=$1 t0 log=$ROOT/build/$1-ctest.log
  t0=$(date +%s)
  step "$name: configure"
  if ! "configure_$name"; then RESULT[$name]="configure FAILED"; FAILED=1; return; fi
  step "$name: build"
  if ! cmake --build "build/$name" -j "$JOBS"; then RESULT[$name]="build FAILED"; FAILED=1; return; fi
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
run_build win32

echo
echo "=== summary ($(( $(date +%s) - START )) s) ==="
for name in host win32; do
  printf '  %-6s %s\n' "$name" "${RESULT[$name]}"
done
if [ $FAILED -ne 0 ]; then
  echo "FAILED"
  exit 1
fi
echo "ALL PASSED"
