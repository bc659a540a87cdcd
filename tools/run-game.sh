#!/usr/bin/env bash
# Installs what is missing, builds the Windows game (target `nolvy`) and runs it under Wine: the
# shipped i686 build (build/win32), or, on a machine that cannot start 32-bit programs, the x86_64
# build (build/win64), saying so. With a desktop ($DISPLAY) the window shows there; without one it
# runs on a virtual screen. Arguments are passed on to the program. The working directory is the
# executable's folder, where the program reads its data and writes "Log.txt" (NOLVY_RUN_DIR
# changes it).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

tools/install-deps.sh
if why32=$(tools/can-run-32bit.sh); then
  BUILD=win32
  DEPS=$(tools/build-deps.sh i686)
else
  echo "run-game: $why32; running the x86_64 build of the game instead of the i686 one"
  BUILD=win64
  DEPS64=$(tools/build-deps.sh x86_64)
fi
# shellcheck source=tools/configure-builds.sh
. tools/configure-builds.sh
"configure_$BUILD" >/dev/null
if ! cmake --build "build/$BUILD" --target nolvy; then
  echo "run-game: building the target nolvy (game/) failed" >&2
  exit 1
fi

EXE=$(find "$ROOT/build/$BUILD" -name nolvy.exe -type f -printf '%T@ %p\n' | sort -nr | head -1 | cut -d' ' -f2-)
[ -n "$EXE" ] || { echo "run-game: nolvy.exe was not built" >&2; exit 1; }
RUN_DIR=${NOLVY_RUN_DIR:-$(dirname "$EXE")}
cd "$RUN_DIR"
echo "run-game: $EXE (in $RUN_DIR)"
status=0
NOLVY_DISPLAY=keep "$ROOT/tools/wine-run.sh" "$EXE" "$@" || status=$?
[ -f Log.txt ] && echo "run-game: log written to $RUN_DIR/Log.txt"
exit $status
