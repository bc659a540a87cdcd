#!/usr/bin/env bash
# Runs a Windows program under Wine the way the project expects it:
#   - the Wine that matches the program: a private 32-bit prefix for i686
#     programs, a private 64-bit one for x86_64 programs (each created on first
#     use, both with the same settings),
#   - Japanese locale, so the ANSI code page is 932 (Shift-JIS),
#   - a null ALSA device, so DirectSound works without a sound card,
#   - a virtual X server at 24-bit depth (Wine reports a 32-bit desktop),
#   - a persistent wineserver, so each further start costs ~0.5 s.
# The program's exit code is passed through.
#
#   tools/wine-run.sh program.exe [args...]
# NOLVY_DISPLAY=keep uses the caller's $DISPLAY when there is one (to see the
# window); otherwise an Xvfb on :97 is started once and left running.
# NOLVY_WINEPREFIX and NOLVY_WINEPREFIX64 override the two prefixes.
# NOLVY_WINE_VERSION=winxp (any version name winecfg knows) runs the program in a prefix of its own
# beside the usual one ("<prefix>-winxp"), whose Windows version is set to that once.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/cache-dir.sh
. "$ROOT/tools/cache-dir.sh"

[ $# -ge 1 ] || { echo "usage: $0 program.exe [args...]" >&2; exit 2; }

# The machine field of the PE header: 0x8664 is x86_64; anything else runs as i686.
pe_machine() {
  local off
  off=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [ -n "$off" ] && od -An -tx2 -j$((off + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}
if [ -f "$1" ] && [ "$(pe_machine "$1")" = 8664 ]; then
  export WINEARCH=win64
  export WINEPREFIX=${NOLVY_WINEPREFIX64:-$NOLVY_CACHE/wineprefix64}
  LOADER=/usr/lib/wine/wine64
else
  export WINEARCH=win32
  export WINEPREFIX=${NOLVY_WINEPREFIX:-$NOLVY_CACHE/wineprefix}
  LOADER=/usr/lib/wine/wine
fi
WINE_VERSION=${NOLVY_WINE_VERSION:-}
if [ -n "$WINE_VERSION" ]; then
  WINEPREFIX=$WINEPREFIX-$WINE_VERSION
  # The 64-bit Wine names its XP "winxp64" (it reports Windows XP x64, version 5.2).
  [ "$WINEARCH" = win64 ] && [ "$WINE_VERSION" = winxp ] && WINE_VERSION=winxp64
fi
if [ ! -x "$LOADER" ]; then
  echo "wine-run: $LOADER is missing: no $WINEARCH Wine on this machine (tools/install-deps.sh installs it where it can run)" >&2
  exit 1
fi
# Wine starts its further processes (services, the desktop) with the same loader.
export WINELOADER=$LOADER
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install the .NET and HTML engines into the prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$ROOT/tools/alsa-null.conf

# Raise when the prefix settings below change; existing prefixes get them too.
SETTINGS_VERSION=2
XVFB_DISPLAY=${NOLVY_XVFB_DISPLAY:-:97}

lock() { exec 8>"$NOLVY_CACHE/wine-run.lock"; flock 8; }
unlock() { flock -u 8; exec 8>&-; }

xvfb_alive() {
  local n=${XVFB_DISPLAY#:} pid
  [ -S "/tmp/.X11-unix/X$n" ] || return 1
  pid=$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null) || return 1
  [ -n "$pid" ] || return 1
  # A killed server that nobody has reaped yet still answers kill -0, and a
  # stale lock may name a pid that now belongs to something else.
  local stat state
  read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1
  state=${stat##*) }
  [ "${state%% *}" != Z ] && [[ "${stat%%)*}" == *"(Xvfb" ]]
}

start_xvfb() {
  xvfb_alive && return 0
  local n=${XVFB_DISPLAY#:}
  rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  # -r: no key repeat, so that a key a test holds down through a slow moment types only once.
  setsid nohup Xvfb "$XVFB_DISPLAY" -screen 0 1024x768x24 -nolisten tcp -ac -r \
    >"$NOLVY_CACHE/xvfb-$n.log" 2>&1 </dev/null &
  for _ in $(seq 100); do
    xvfb_alive && return 0
    sleep 0.05
  done
  echo "wine-run: Xvfb did not start (see $NOLVY_CACHE/xvfb-${XVFB_DISPLAY#:}.log)" >&2
  exit 1
}

if [ "${NOLVY_DISPLAY:-}" = keep ] && [ -n "${DISPLAY:-}" ]; then
  :
else
  export DISPLAY=$XVFB_DISPLAY
  xvfb_alive || { lock; start_xvfb; unlock; }
fi

# Is a wineserver serving this prefix? It runs in a folder named after the
# prefix's device and inode. (Builtins only: this runs for every test.)
server_running() {
  local want p c
  [ -d "$WINEPREFIX" ] || return 1
  want="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
  for p in /proc/[0-9]*; do
    read -r c 2>/dev/null <"$p/comm" || continue
    case $c in
      wineserver*) [[ "$(readlink "$p/cwd" 2>/dev/null)" == */"$want" ]] && return 0 ;;
    esac
  done
  return 1
}

# Runs a command with no standard streams and none of the caller's other open
# files: the Wine service processes it starts outlive it, and must not hold
# e.g. ctest's output pipes (ctest would wait for them forever) or our lock.
detached() {
  (
    for fd in "/proc/$BASHPID/fd/"*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done
    exec "$@"
  ) </dev/null >/dev/null 2>&1
}

# The prefix is created once; then a persistent wineserver with the Wine
# services is started detached, so each program start only costs ~0.1-0.5 s.
if ! server_running; then
  lock
  if ! server_running; then
    if [ ! -f "$WINEPREFIX/.nolvy-ready" ]; then
      echo "wine-run: creating the Wine prefix $WINEPREFIX" >&2
      rm -rf "$WINEPREFIX"
      detached "$LOADER" wineboot.exe -i || true
      detached wineserver -w || true
      [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: wineboot failed" >&2; exit 1; }
      touch "$WINEPREFIX/.nolvy-ready"
    fi
    detached wineserver -p || true
    detached "$LOADER" wineboot.exe || true
  fi
  unlock
fi

if [ ! -f "$WINEPREFIX/.nolvy-settings-$SETTINGS_VERSION" ]; then
  lock
  if [ ! -f "$WINEPREFIX/.nolvy-settings-$SETTINGS_VERSION" ]; then
    # A crashing program gets a backtrace on stderr and ends, instead of
    # waiting on a crash dialog that nobody will close.
    detached "$LOADER" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    # The library's default face is the Japanese system gothic; the installed IPA Gothic stands in
    # for it (and for its English name).
    for face in 'ＭＳ ゴシック' 'MS Gothic'; do
      detached "$LOADER" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d IPAGothic /f
    done
    touch "$WINEPREFIX/.nolvy-settings-$SETTINGS_VERSION"
  fi
  unlock
fi
# The virtual X server has no window manager. Wine would still leave its windows to one, and before
# hiding such a window (every DestroyWindow does) it waits for the manager's answer to their mapping,
# which never comes: 2 s per window. There Wine manages its windows itself; on a desktop
# (NOLVY_DISPLAY=keep) the desktop's manager does.
if [ "$DISPLAY" = "$XVFB_DISPLAY" ]; then managed=N; else managed=Y; fi
if [ ! -f "$WINEPREFIX/.nolvy-managed-$managed" ]; then
  lock
  if [ ! -f "$WINEPREFIX/.nolvy-managed-$managed" ]; then
    detached "$LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed" /f
    rm -f "$WINEPREFIX"/.nolvy-managed-*
    touch "$WINEPREFIX/.nolvy-managed-$managed"
  fi
  unlock
fi
if [ -n "$WINE_VERSION" ] && [ ! -f "$WINEPREFIX/.nolvy-version-$WINE_VERSION" ]; then
  lock
  if [ ! -f "$WINEPREFIX/.nolvy-version-$WINE_VERSION" ]; then
    detached "$LOADER" winecfg.exe -v "$WINE_VERSION"
    touch "$WINEPREFIX/.nolvy-version-$WINE_VERSION"
  fi
  unlock
fi

# Wine's desktop process (explorer.exe /desktop) inherits the output handles of whichever program
# started it and can outlive that program for minutes while others use the prefix; a caller waiting
# for its pipes to close (ctest) would wait with it. So the program writes into relays that are
# ended once it has exited.
relay_dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
mkfifo "$relay_dir/out" "$relay_dir/err"
cat <"$relay_dir/out" & relay_out=$!
cat <"$relay_dir/err" >&2 & relay_err=$!
set +e
"$LOADER" "$@" >"$relay_dir/out" 2>"$relay_dir/err"
rc=$?
for _ in $(seq 20); do
  kill -0 "$relay_out" 2>/dev/null || kill -0 "$relay_err" 2>/dev/null || break
  sleep 0.05
done
kill "$relay_out" "$relay_err" 2>/dev/null
wait "$relay_out" "$relay_err" 2>/dev/null
rm -rf "$relay_dir"
exit $rc
