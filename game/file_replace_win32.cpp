// Windows side of file_replace.h: the runtime's rename refuses an existing target, so the move
// goes through MoveFileEx, written through to the disk before it returns.
#include "game/file_replace.h"

#include <windows.h>

int ReplaceFileWith(const char* newPath, const char* path) {
    return MoveFileExA(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

int MakeFolder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return 0;
    const DWORD attributes = GetFileAttributesA(path);
    return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ? 0 : -1;
}
