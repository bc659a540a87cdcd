// Host side of file_replace.h: POSIX rename replaces the target in one step.
#include "game/file_replace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

int ReplaceFileWith(const char* newPath, const char* path) { return std::rename(newPath, path) == 0 ? 0 : -1; }

int MakeFolder(const char* path) {
    if (mkdir(path, 0777) == 0) return 0;
    struct stat st;
    return (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}
