// Absolute, normalised paths against a base folder, for the temporary files and the sound code.
// Pure string work over the file-access table's current directory; no state.
#pragma once

#include <cstddef>

// Writes the absolute form of path into out (outSize bytes), relative to base, or to the current
// directory (FileGetDir) when base is null. A path that starts with a separator takes the base's
// drive, a path with a drive letter keeps it; "." is dropped and ".." removes the previous
// component, never the drive; components are joined with backslashes, double-byte characters
// copied whole. A null path gives the base. 0, or -1 when the path holds an empty component (two
// separators in a row) or the result does not fit; nothing is ever written past outSize.
int ResolveFullPath(const char* path, char* out, size_t outSize, const char* base);
template <size_t N>
int ResolveFullPath(const char* path, char (&out)[N], const char* base) {
    return ResolveFullPath(path, out, N, base);
}
