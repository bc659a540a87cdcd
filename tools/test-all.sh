#!/usr/bin/env bash
# Installs what is missing, builds the dependencies, builds build/host (clang,
# ASan+UBSan), build/win32 (mingw-w64 i686, the shipped game) and build/win64
# (mingw-w64 x86_64), runs every test (the Windows ones under Wine) and prints
# a summary with the time of each phase. The i686 tests run wherever this machine can start 32-bit
# programs; elsewhere they are built, skipped, and the summary says why.
#
# The three builds go side by side, each writing its output to build/NAME.log (shown at the end):
#   - the tests labelled one_build (the game in real time, the XP runs) run in one Windows build
#     only: win32 where 32-bit programs start, else win64; the other Windows build runs the rest;
#   - the two Windows builds are tested at the same time, each on an X screen and in Wine prefixes
#     of its own (win32 on $NOLVY_XVFB_DISPLAY or :97, win64 on $NOLVY_XVFB_DISPLAY64 or :98): their
#     screen tests run one at a time within a build, not across builds;
#   - the build that runs the one_build tests, whose Wine tests take longest, goes first: the other
#     Windows build runs at a lower priority (nice 5), and the host build and its tests at a lower one
#     still (nice 10), taking the processors that the mostly waiting Wine tests leave.
# Before building, tools/check-includes.py checks that every folder includes only its own floor and
# the floors below. Exits non-zero on any failure.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=$(nproc 2>/dev/null || echo 4)
START=$(date +%s)
mkdir -p build
# One line per phase, "begin end name" in seconds from the start; the builds append from their jobs.
PHASES=$ROOT/build/phases.txt
: >"$PHASES"

step() { echo; echo "=== $* ==="; }
since_start() { echo $(($(date +%s) - START)); }

# timed NAME COMMAND...: runs the command and records its phase, whatever its result.
timed() {
  local name=$1 t0 rc=0
  shift
  t0=$(since_start)
  "$@" || rc=$?
  echo "$t0 $(since_start) $name" >>"$PHASES"
  return $rc
}

step "packages"
timed packages tools/install-deps.sh
step "include floors"
timed includes tools/check-includes.py
step "dependencies (i686 and x86_64, built once per machine)"
deps_out=$(mktemp -d)
build_deps() {
  tools/build-deps.sh i686 >"$deps_out/i686" & i686_deps=$!
  tools/build-deps.sh x86_64 >"$deps_out/x86_64" & x86_64_deps=$!
  wait $i686_deps || { echo "test-all: building the i686 dependencies failed" >&2; return 1; }
  wait $x86_64_deps || { echo "test-all: building the x86_64 dependencies failed" >&2; return 1; }
}
timed dependencies build_deps
DEPS=$(cat "$deps_out/i686")
DEPS64=$(cat "$deps_out/x86_64")
rm -rf "$deps_out"
# shellcheck source=tools/configure-builds.sh
. tools/configure-builds.sh

if why32=$(tools/can-run-32bit.sh); then
  ONE_BUILD=win32
  WIN32_TESTS=all
else
  ONE_BUILD=win64
  WIN32_TESTS="build-only: $why32"
fi

# run_build NAME TESTS: configure, build and test one configuration; TESTS is "all", "all but
# one_build" (ctest -LE one_build), or "build-only: REASON". Writes build/NAME.result.
run_build() {
  local name=$1 tests=$2 log=$ROOT/build/$1-ctest.log result=$ROOT/build/$1.result select=()
  echo "did not finish" >"$result"
  step "$name: configure"
  timed "$name configure" "configure_$name" || { echo "configure FAILED" >"$result"; return 1; }
  step "$name: build"
  timed "$name build" cmake --build "build/$name" -j "$JOBS" || { echo "build FAILED" >"$result"; return 1; }
  case $tests in
    build-only:*) echo "built; tests skipped: ${tests#build-only: }" >"$result"; return 0 ;;
    "all but one_build") select=(-LE one_build) ;;
  esac
  step "$name: test ($tests)"
  if timed "$name test" ctest --test-dir "build/$name" --output-on-failure -j "$JOBS" "${select[@]}" >"$log" 2>&1; then
    echo "passed: $(grep -Eo 'out of [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || echo 0) test executables ($tests)" >"$result"
  else
    echo "tests FAILED: $(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || echo "ctest error") ($tests)" >"$result"
  fi
  cat "$log"
  [[ $(cat "$result") == passed* ]]
}

declare -A TESTS=([host]=all [win64]="all but one_build" [win32]="$WIN32_TESTS")
declare -A NICE=([host]=10 [win64]=5 [win32]=5)
TESTS[$ONE_BUILD]=all
NICE[$ONE_BUILD]=0
[ "$ONE_BUILD" = win32 ] || echo "test-all: the i686 tests are skipped: $why32; win64 runs the one_build tests"
step "builds: host, win64 and win32 side by side (logs in build/NAME.log)"
declare -A PID
for name in host win64 win32; do
  (
    renice -n "${NICE[$name]}" -p $BASHPID >/dev/null
    [ "$name" = win64 ] && export NOLVY_XVFB_DISPLAY=${NOLVY_XVFB_DISPLAY64:-:98}
    run_build "$name" "${TESTS[$name]}"
  ) >"build/$name.log" 2>&1 &
  PID[$name]=$!
done

FAILED=0
for name in host win64 win32; do
  wait "${PID[$name]}" || FAILED=1
  cat "build/$name.log"
done

echo
echo "=== summary ($(since_start) s) ==="
for name in host win64 win32; do
  printf '  %-6s %s\n' "$name" "$(cat "build/$name.result")"
done
echo "  phases (s: time, from-to since the start; the three builds overlap):"
sort -n "$PHASES" | while read -r from to name; do
  printf '    %-16s %5d  %5d-%d\n' "$name" $((to - from)) "$from" "$to"
done
if [ $FAILED -ne 0 ]; then
  echo "FAILED"
  exit 1
fi
echo "ALL PASSED"
