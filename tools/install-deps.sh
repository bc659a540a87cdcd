#!/usr/bin/env bash
# Installs every Debian package both builds need (Debian 12), generates the
# ja_JP.UTF-8 locale and adds a deb-src entry so tools/build-deps.sh can fetch
# the dependency sources. 32-bit Wine (and the i386 architecture) is installed
# only where the machine can start 32-bit programs (tools/can-run-32bit.sh).
# Safe to run again: when everything is present it only checks and returns
# within a second.
set -euo pipefail

log() { echo "install-deps: $*"; }

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi

PACKAGES=(
  # cross toolchains: the shipped 32-bit Windows build and the x86_64 one
  g++-mingw-w64-i686 mingw-w64-i686-dev g++-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev nasm
  # running them: Wine on a virtual X server, Japanese fonts and locale
  wine wine64 xvfb xauth libgl1-mesa-dri libglx-mesa0
  # window tests send real key and mouse events to the library's window
  xdotool
  fonts-ipafont-gothic fonts-ipafont-mincho locales
  # build tools
  cmake ninja-build ccache pkg-config dpkg-dev autotools-dev
  # host build: sanitizers, libFuzzer, tests and benchmarks
  clang libclang-rt-14-dev llvm googletest libgtest-dev libbenchmark-dev
  # host copies of the third-party libraries
  libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev libtheora-dev zlib1g-dev
  libpixman-1-dev libsdl2-dev libosmesa6-dev
  # test data tooling: pictures, and the sound tests' tones and their encoders
  imagemagick sox lame vorbis-tools
  # the network tests' loopback peers (tests/net/peers.py)
  python3
)

SRC_LIST=/etc/apt/sources.list.d/nolvy-deb-src.sources

# 32-bit Wine only where 32-bit programs can start at all.
can32=1
why32=$("$(dirname "${BASH_SOURCE[0]}")/can-run-32bit.sh") || can32=0
if [ $can32 -eq 1 ]; then
  PACKAGES+=(wine32:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386)
else
  log "no 32-bit Wine: $why32"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" != "ii " ]; then
    missing+=("$p")
  fi
done

need_i386=0
if [ $can32 -eq 1 ] && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  need_i386=1
fi

# deb-src for the same suites as the binary archive (for apt-get source).
need_src=0
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_src=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_i386 -eq 1 ] || [ $need_src -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ $need_i386 -eq 1 ]; then
    log "adding the i386 architecture"
    "${SUDO[@]}" dpkg --add-architecture i386
  fi
  if [ $need_src -eq 1 ]; then
    log "adding deb-src entries ($SRC_LIST)"
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      # Only Debian's own archive; other vendors' lists are left alone.
      grep -q 'debian' "$f" || continue
      sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
      echo >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list >"$tmp.list"
      if [ -s "$tmp.list" ]; then
        "${SUDO[@]}" install -m 644 "$tmp.list" /etc/apt/sources.list.d/nolvy-deb-src.list
      fi
      rm -f "$tmp.list"
    fi
    if [ -s "$tmp" ]; then
      "${SUDO[@]}" install -m 644 "$tmp" "$SRC_LIST"
    fi
    rm -f "$tmp"
  fi
  log "apt-get update"
  "${SUDO[@]}" apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
else
  log "all packages present"
fi

# Wine derives the ANSI code page (932) from this locale.
locales=$(locale -a 2>/dev/null || true)
if ! grep -qiE '^ja_JP\.utf-?8$' <<<"$locales"; then
  log "generating the ja_JP.UTF-8 locale"
  if ! grep -qE '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ja_JP.UTF-8 UTF-8' | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${SUDO[@]}" locale-gen >/dev/null
fi

log "done"
