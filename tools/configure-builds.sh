# shellcheck shell=bash
# Sourced by test-all.sh and run-game.sh: configures build/host, build/win32 (i686, the shipped
# game) and build/win64 (x86_64, for the tests on machines without 32-bit Wine).
# Expects ROOT; the Windows ones also DEPS (i686) and DEPS64 (x86_64), the prefixes printed by
# tools/build-deps.sh.

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Several clones of the project share one cache; paths inside the tree are
  # made relative so their objects hit each other.
  export CCACHE_BASEDIR=$ROOT
  export CCACHE_NOHASHDIR=true
fi

configure_host() {
  local extra=()
  [ -f "$ROOT/fuzz/CMakeLists.txt" ] && extra+=(-DQV_FUZZ=ON)
  [ -f "$ROOT/bench/CMakeLists.txt" ] && extra+=(-DQV_BENCH=ON)
  cmake -S "$ROOT" -B "$ROOT/build/host" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DQV_SANITIZE=ON "${extra[@]}" "${LAUNCHER[@]}"
}

# configure_windows BUILD_DIR ARCH DEPS_PREFIX
configure_windows() {
  cmake -S "$ROOT" -B "$ROOT/build/$1" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-$2.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
    -DQV_DEPS_PREFIX="$3" "${LAUNCHER[@]}"
}

configure_win32() { configure_windows win32 i686 "$DEPS"; }
configure_win64() { configure_windows win64 x86_64 "$DEPS64"; }
