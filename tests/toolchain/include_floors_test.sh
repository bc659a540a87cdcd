#!/usr/bin/env bash
# Plants includes in a scratch tree and checks that tools/check-includes.py passes those that go
# down or stay on their floor and names each one that goes up, with its line.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

plant() {  # plant FILE INCLUDE...
  mkdir -p "$tree/$(dirname "$1")"
  local file=$1
  shift
  printf '// planted\n' >"$tree/$file"
  for inc in "$@"; do printf '#include "%s"\n' "$inc" >>"$tree/$file"; done
}

# Allowed: own folder, same floor, floors below, sub-folders of a floor-bearing folder, a header
# beside the file and system headers.
plant base/log.cpp base/log.h log.h
plant base/app/window.cpp base/log.h graphics/d3d/device3d.h input/input.h
plant graphics/d3d/device3d.cpp graphics/screen.h font/font_handle.h softrender/memimg.h
plant font/string_draw.cpp graphics/d3d/device3d.h
plant game/main.cpp api/api_system.h base/log.h
if ! out=$(python3 "$check" "$tree"); then
  echo "FAIL: a tree that includes only downwards was refused:"; echo "$out"; exit 1
fi

# Upward, each on a line of its own.
plant base/clock.cpp base/log.h graphics/screen.h
plant softrender/memimg.cpp graphics/d3d/vertex_types.h
plant graphics/d3d/draw3d.cpp base/app/window.h
plant image/png.cpp file/stream.h sound/sound.h
if out=$(python3 "$check" "$tree"); then
  echo "FAIL: upward includes were passed:"; echo "$out"; exit 1
fi
for want in "base/clock.cpp:3: base/ (floor 0) includes graphics/screen.h" \
            "softrender/memimg.cpp:2: softrender/ (floor 3) includes graphics/d3d/vertex_types.h" \
            "graphics/d3d/draw3d.cpp:2: graphics/ (floor 4) includes base/app/window.h" \
            "image/png.cpp:3: image/ (floor 2) includes sound/sound.h"; do
  grep -qF "$want" <<<"$out" || { echo "FAIL: not reported: $want"; echo "$out"; exit 1; }
done
[ "$(grep -c ' includes ' <<<"$out")" = 4 ] || { echo "FAIL: reports other than the four planted:"; echo "$out"; exit 1; }
echo "include floors: planted cases reported as expected"
