#!/usr/bin/env python3
"""Checks that the source folders include only downwards.

The folders stand on floors. A file may include its own folder, the folders of its own floor and
the folders of the floors below; an include of a folder on a higher floor is an error. A sub-folder
with a floor of its own (base/app over base) counts as its own folder; any other sub-folder
belongs to its parent. Tests, fuzzers and benchmarks stand above everything and are not checked.

Usage: tools/check-includes.py [ROOT]   (exit 1 and one line per wrong include)
"""
import os
import re
import sys

# From the ground up.
FLOORS = [
    ["base"],                           # the core: log, memory, lock, clocks, strings, handles
    ["file", "net"],
    ["image"],
    ["softrender", "sound"],
    ["graphics", "font", "movie", "input"],
    ["base/app"],                       # the library's life cycle and its main window
    ["api"],
    ["game", "assets"],
]

FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
SOURCE_SUFFIXES = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The floor-bearing folder a repository path belongs to, or None outside the checked tree."""
    parts = path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        folder = "/".join(parts[:n])
        if folder in FLOOR_OF:
            return folder
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    wrong = []
    checked = 0
    for top in sorted({f.split("/")[0] for f in FLOOR_OF}):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                own = folder_of(path)
                checked += 1
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue  # a header beside the file, or a system header
                        target = folder_of(m.group(1))
                        if target is None or FLOOR_OF[target] <= FLOOR_OF[own]:
                            continue
                        wrong.append(f"{path}:{number}: {own}/ (floor {FLOOR_OF[own]}) includes "
                                     f"{m.group(1)} from {target}/ (floor {FLOOR_OF[target]})")
    for line in wrong:
        print(line)
    if wrong:
        print(f"check-includes: {len(wrong)} include(s) go up a floor; the floors, from the ground:")
        for level, folders in enumerate(FLOORS):
            print(f"  {level}: {' '.join(f + '/' for f in folders)}")
        return 1
    print(f"check-includes: {checked} files, every include goes down or stays on its floor")
    return 0


if __name__ == "__main__":
    sys.exit(main())
