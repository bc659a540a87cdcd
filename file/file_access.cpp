// The installed file-access table and its dispatchers. Owns g_FileAccess. Called by every loader
// and by library start-up; the sets themselves live in raw_file_*.cpp and qva_archive.cpp.
#include "file/file_access.h"

#include "file/qva_archive.h"
#include "file/raw_file.h"

// Starts with the archive-aware set installed and the plain-file setting off, so loaders work
// before any SelectFileAccessTable call.
FileAccessState g_FileAccess = {kQvaFileAccessTable, 0};

int SelectFileAccessTable(const FileAccessTable* table) {
    if (table) {
        g_FileAccess.Table = *table;
    } else {
        // The plain-file flag is read only here, so SetUsePlainFileAccess takes effect at the next
        // SelectFileAccessTable(nullptr).
        g_FileAccess.Table = g_FileAccess.PlainFileFlag ? kRawFileAccessTable : kQvaFileAccessTable;
    }
    return 0;
}

void SetUsePlainFileAccess(int flag) { g_FileAccess.PlainFileFlag = flag; }

const FileAccessTable* GetFileAccessTable() { return &g_FileAccess.Table; }

// Each forward looks up the slot at call time, so after a new table is installed every call goes
// to it, whichever set opened the handle.
FileHandle FileOpen(const char* path, int useCache, int reserved, int async) {
    return g_FileAccess.Table.Open(path, useCache, reserved, async);
}
int FileClose(FileHandle handle) { return g_FileAccess.Table.Close(handle); }
int FileTell(FileHandle handle) { return g_FileAccess.Table.Tell(handle); }
int FileSeek(FileHandle handle, int offset, int origin) { return g_FileAccess.Table.Seek(handle, offset, origin); }
int FileRead(void* buffer, size_t size, size_t count, FileHandle handle) {
    return g_FileAccess.Table.Read(buffer, size, count, handle);
}
int FileEof(FileHandle handle) { return g_FileAccess.Table.Eof(handle); }
int FileIdleCheck(FileHandle handle) { return g_FileAccess.Table.IdleCheck(handle); }
int FileSetDir(const char* path) { return g_FileAccess.Table.SetDir(path); }
int FileGetDir(char* buffer) { return g_FileAccess.Table.GetDir(buffer); }
FindHandle FileFindFirst(const char* pattern, FindFileInfo* info) { return g_FileAccess.Table.FindFirst(pattern, info); }
int FileFindNext(FindHandle find, FindFileInfo* info) { return g_FileAccess.Table.FindNext(find, info); }
int FileFindClose(FindHandle find) { return g_FileAccess.Table.FindClose(find); }

int SkipFileBlanks(FileHandle file, int* endFlag) {
    for (;;) {
        unsigned char c = 0;
        const int got = FileRead(&c, 1, 1, file);
        while (!FileIdleCheck(file)) RawFileYield(0);
        // Read returns whole elements read, so a result of 0 ends the scan.
        if (got <= 0) {
            if (endFlag) *endFlag = 1;
            return 0;
        }
        if (c != ' ' && c != '\n' && c != '\r') {
            // Origin 1 is the current position. For "  x" three bytes are read and the position
            // goes back to 2, so the next read returns x.
            FileSeek(file, -1, 1);
            return 0;
        }
    }
}
