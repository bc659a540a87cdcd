#!/usr/bin/env bash
# Installs what is missing, builds the Windows executable (target `nolvy`,
# build/win32) and runs it under Wine. With a desktop ($DISPLAY) the window
# shows there; without one it runs on a virtual screen. Arguments are passed on
# to the program. The working directory is the executable's folder, where the
# program reads its data and writes "Log.txt" (NOLVY_RUN_DIR changes it).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

tools/install-deps.sh
DEPS=$(tools/build-deps.sh)
# shellcheck source=tools/configure-builds.sh
. tools/configure-builds.sh
configure_win32 >/dev/null
if ! cmake --build build/win32 --target nolvy; then
  echo "run-game: building the target nolvy (game/) failed" >&2
  exit 1
fi

EXE=$(find "$ROOT/build/win32" -name nolvy.exe -type f -printf '%T@ %p\n' | sort -nr | head -1 | cut -d' ' -f2-)
[ -n "$EXE" ] || { echo "run-game: nolvy.exe was not built" >&2; exit 1; }
RUN_DIR=${NOLVY_RUN_DIR:-$(dirname "$EXE")}
cd "$RUN_DIR"
echo "run-game: $EXE (in $RUN_DIR)"
status=0
NOLVY_DISPLAY=keep "$ROOT/tools/wine-run.sh" "$EXE" "$@" || status=$?
[ -f Log.txt ] && echo "run-game: log written to $RUN_DIR/Log.txt"
exit $status
