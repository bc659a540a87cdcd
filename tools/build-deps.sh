#!/usr/bin/env bash
# Cross-builds the third-party libraries of a Windows build as static
# mingw-w64 libraries (i686 or x86_64) from Debian's own source packages (libpng1.6,
# libjpeg-turbo with the libjpeg 62 interface, libogg, libvorbis with
# vorbisfile, libtheora with its legacy decode API) and GoogleTest from
# /usr/src/googletest; zlib is copied from libz-mingw-w64-dev.
#
# Everything goes into a cache prefix outside the clone whose name carries a
# key of this recipe, the toolchain and the package versions, so the work is
# done once per machine and version. Progress goes to stderr; the prefix is
# printed on stdout, so callers use:  prefix=$(tools/build-deps.sh)
#
#   tools/build-deps.sh [ARCH]            build if needed, print the prefix
#   tools/build-deps.sh [ARCH] --prefix   only print the prefix (builds nothing)
# ARCH is i686 (the shipped build, the default) or x86_64.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ARCH=i686
case "${1:-}" in
  i686|x86_64) ARCH=$1; shift ;;
esac
TOOLCHAIN=$ROOT/cmake/toolchain-mingw-$ARCH.cmake
TRIPLE=$ARCH-w64-mingw32
CC_X=$TRIPLE-gcc-posix
JOBS=$(nproc 2>/dev/null || echo 4)

log() { echo "build-deps: $*" >&2; }
die() { log "ERROR: $*"; exit 1; }

# shellcheck source=tools/cache-dir.sh
. "$ROOT/tools/cache-dir.sh"

SRC_PACKAGES=(libpng1.6 libjpeg-turbo libogg libvorbis libtheora)

# Candidate versions of a source package, newest first.
src_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -V -r
}

# The deb-src lists may never have been fetched on this machine.
for p in "${SRC_PACKAGES[@]}"; do
  if [ -z "$(src_versions "$p")" ]; then
    log "apt-get update (no source package lists yet)"
    if [ "$(id -u)" -eq 0 ]; then apt-get update -q >&2; else sudo apt-get update -q >&2; fi
    break
  fi
done

version_info() {
  local p v
  for p in "${SRC_PACKAGES[@]}"; do
    v=$(src_versions "$p" | tr '\n' ' ')
    [ -n "$v" ] || die "no source package $p known to apt (run tools/install-deps.sh, which adds deb-src entries)"
    echo "$p $v"
  done
  dpkg-query -W -f='${Package} ${Version}\n' googletest libz-mingw-w64-dev "gcc-mingw-w64-${ARCH//_/-}-posix" nasm 2>/dev/null
}

KEY=$( { sha256sum "${BASH_SOURCE[0]}" "$TOOLCHAIN" "$ROOT/cmake/mingw-common.cmake" | cut -d' ' -f1; version_info; } |
       sha256sum | cut -c1-16)
PREFIX=$NOLVY_CACHE/deps-$ARCH-$KEY

if [ "${1:-}" = "--prefix" ]; then
  echo "$PREFIX"
  exit 0
fi

if [ -f "$PREFIX/.complete" ]; then
  log "up to date: $PREFIX"
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$NOLVY_CACHE"
exec 9>"$NOLVY_CACHE/deps-$ARCH.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then
  log "built by another run: $PREFIX"
  echo "$PREFIX"
  exit 0
fi

START=$(date +%s)
WORK=$NOLVY_CACHE/work-$KEY
STAGE=$PREFIX.partial
rm -rf "$WORK" "$STAGE"
mkdir -p "$WORK" "$STAGE"/{lib,include}
LOGFILE=$WORK/build.log
: >"$LOGFILE"
log "building the $ARCH libraries into $PREFIX (log: $LOGFILE)"

run() {
  if ! "$@" >>"$LOGFILE" 2>&1; then
    tail -n 40 "$LOGFILE" >&2
    die "failed: $*"
  fi
}

# Fetches and unpacks (with Debian's patches) the newest source version the
# archive actually serves; echoes the unpacked directory.
fetch() {
  local pkg=$1 v
  mkdir -p "$WORK/src/$pkg"
  for v in $(src_versions "$pkg"); do
    if (cd "$WORK/src/$pkg" && apt-get source -q --download-only "$pkg=$v") >>"$LOGFILE" 2>&1; then
      (cd "$WORK/src/$pkg" && dpkg-source -x ./*.dsc unpacked) >>"$LOGFILE" 2>&1 || die "cannot unpack $pkg $v"
      log "  $pkg $v"
      echo "$WORK/src/$pkg/unpacked"
      return 0
    fi
    log "  $pkg $v not served, trying an older version"
    rm -f "$WORK/src/$pkg"/*
  done
  die "could not fetch the source of $pkg"
}

COMMON_CFLAGS="-O2 -DNDEBUG"
cmake_dep() {
  local src=$1 name=$2
  shift 2
  run cmake -S "$src" -B "$WORK/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$COMMON_CFLAGS" \
    -DCMAKE_CXX_FLAGS_RELEASE="$COMMON_CFLAGS" \
    -DCMAKE_INSTALL_PREFIX="$STAGE" \
    -DCMAKE_PREFIX_PATH="$STAGE" \
    -DCMAKE_FIND_ROOT_PATH="$STAGE;/usr/$TRIPLE" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@"
  run cmake --build "$WORK/build-$name" -j "$JOBS"
  run cmake --install "$WORK/build-$name"
}

# MAKE_DIRS: the subfolders to build and install (default: all).
autotools_dep() {
  local src=$1 d
  shift
  # Old tarballs may predate the mingw-w64 triplet.
  cp /usr/share/misc/config.guess /usr/share/misc/config.sub "$src/"
  (
    cd "$src"
    run env CC="$CC_X" AR=$TRIPLE-gcc-ar-posix RANLIB=$TRIPLE-gcc-ranlib-posix \
      CFLAGS="$COMMON_CFLAGS" CPPFLAGS="-I$STAGE/include" LDFLAGS="-L$STAGE/lib" \
      PKG_CONFIG_LIBDIR="$STAGE/lib/pkgconfig" PKG_CONFIG_PATH="" \
      ./configure --host=$TRIPLE --prefix="$STAGE" --disable-shared --enable-static "$@"
    for d in ${MAKE_DIRS:-.}; do
      run make -C "$d" -j "$JOBS"
      run make -C "$d" install
    done
  )
}

log "zlib (libz-mingw-w64-dev)"
cp /usr/$TRIPLE/lib/libz.a "$STAGE/lib/"
cp /usr/$TRIPLE/include/zlib.h /usr/$TRIPLE/include/zconf.h "$STAGE/include/"

log "fetching sources"
PNG_SRC=$(fetch libpng1.6)
JPEG_SRC=$(fetch libjpeg-turbo)
OGG_SRC=$(fetch libogg)
VORBIS_SRC=$(fetch libvorbis)
THEORA_SRC=$(fetch libtheora)

log "libpng"
cmake_dep "$PNG_SRC" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_BUILD_ZLIB=OFF -DZLIB_LIBRARY="$STAGE/lib/libz.a" -DZLIB_INCLUDE_DIR="$STAGE/include" \
  -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_FILES=ON

log "libjpeg-turbo (libjpeg 62)"
cmake_dep "$JPEG_SRC" jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm

log "libogg"
autotools_dep "$OGG_SRC"

log "libvorbis"
autotools_dep "$VORBIS_SRC" --with-ogg="$STAGE" --disable-docs --disable-examples --disable-oggtest

log "libtheora"
# Its Debian source lacks the documents that a full build wants.
MAKE_DIRS="lib include" autotools_dep "$THEORA_SRC" --with-ogg="$STAGE" --disable-examples --disable-oggtest --disable-vorbistest \
  --disable-sdltest --disable-asm

log "googletest"
cmake_dep /usr/src/googletest gtest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON

for f in libz.a libpng16.a libjpeg.a libogg.a libvorbis.a libvorbisfile.a libtheora.a libgtest.a libgtest_main.a \
         ../include/png.h ../include/jpeglib.h ../include/ogg/ogg.h ../include/vorbis/vorbisfile.h \
         ../include/theora/theora.h ../include/gtest/gtest.h; do
  [ -f "$STAGE/lib/$f" ] || die "missing after build: $f"
done
THEORA_SYMS=$($TRIPLE-nm -g "$STAGE/lib/libtheora.a" 2>/dev/null)
for sym in theora_decode_header theora_decode_init theora_decode_packetin theora_decode_YUVout theora_packet_iskeyframe; do
  # i686 symbols carry a leading underscore, x86_64 ones do not
  grep -qE " T _?$sym\$" <<<"$THEORA_SYMS" || die "libtheora.a lacks $sym"
done

touch "$STAGE/.complete"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
rm -rf "$WORK"
log "done in $(( $(date +%s) - START )) s: $PREFIX"
echo "$PREFIX"
