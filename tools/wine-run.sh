#!/usr/bin/env bash
# Runs a Windows program under Wine the way the project expects it:
#   - a private 32-bit Wine prefix of the project (created on first use),
#   - Japanese locale, so the ANSI code page is 932 (Shift-JIS),
#   - a null ALSA device, so DirectSound works without a sound card,
#   - a virtual X server at 24-bit depth (Wine reports a 32-bit desktop),
#   - a persistent wineserver, so each further start costs ~0.5 s.
# The program's exit code is passed through.
#
#   tools/wine-run.sh program.exe [args...]
# NOLVY_DISPLAY=keep uses the caller's $DISPLAY when there is one (to see the
# window); otherwise an Xvfb on :97 is started once and left running.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/cache-dir.sh
. "$ROOT/tools/cache-dir.sh"

[ $# -ge 1 ] || { echo "usage: $0 program.exe [args...]" >&2; exit 2; }

export WINEPREFIX=${NOLVY_WINEPREFIX:-$NOLVY_CACHE/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install the .NET and HTML engines into the prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$ROOT/tools/alsa-null.conf

XVFB_DISPLAY=${NOLVY_XVFB_DISPLAY:-:97}

lock() { exec 8>"$NOLVY_CACHE/wine-run.lock"; flock 8; }
unlock() { flock -u 8; exec 8>&-; }

xvfb_alive() {
  local n=${XVFB_DISPLAY#:} pid
  [ -S "/tmp/.X11-unix/X$n" ] || return 1
  pid=$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

start_xvfb() {
  xvfb_alive && return 0
  local n=${XVFB_DISPLAY#:} i
  rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  setsid nohup Xvfb "$XVFB_DISPLAY" -screen 0 1024x768x24 -nolisten tcp -ac \
    >"$NOLVY_CACHE/xvfb.log" 2>&1 </dev/null &
  for i in $(seq 100); do
    xvfb_alive && return 0
    sleep 0.05
  done
  echo "wine-run: Xvfb did not start (see $NOLVY_CACHE/xvfb.log)" >&2
  exit 1
}

if [ "${NOLVY_DISPLAY:-}" = keep ] && [ -n "${DISPLAY:-}" ]; then
  :
else
  export DISPLAY=$XVFB_DISPLAY
  xvfb_alive || { lock; start_xvfb; unlock; }
fi

# The prefix is created once, quietly; concurrent first runs wait for it.
if [ ! -f "$WINEPREFIX/.nolvy-ready" ]; then
  lock
  if [ ! -f "$WINEPREFIX/.nolvy-ready" ]; then
    echo "wine-run: creating the Wine prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: wineboot failed" >&2; exit 1; }
    touch "$WINEPREFIX/.nolvy-ready"
  fi
  unlock
fi

# A persistent server keeps the prefix loaded between test processes; when one
# already runs for this prefix this returns at once.
wineserver -p >/dev/null 2>&1 || true

exec wine "$@"
