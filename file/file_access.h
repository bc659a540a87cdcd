// The file-access table: every file the library reads goes through these twelve operations, so a
// folder shipped as a QVA archive reads exactly like the folder itself. Owns g_FileAccess (the
// installed table). Callers: every loader (through FileOpen and friends), library start-up and
// shut-down (InitFileAccess, SelectFileAccessTable(nullptr), FileGetDir, FileSetDir,
// TermFileAccess), the movie decoder (GetFileAccessTable, for its own copy of the slots).
//
// Results follow the runtime's fread family rather than the 0 / -1 rule: open gives 0 on failure,
// read gives whole elements read (0 at the end), eof answers non-zero once a read was tried at the
// end. Test for non-zero, never for a particular value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"

// A file handle of the installed set: opaque, 0 when an open failed. Pointer-sized so that the plain
// set can hand out its record pointer in the 64-bit host build as well; 32 bits in the game.
typedef intptr_t FileHandle;
// A find handle of the installed set; -1 when nothing matched.
typedef intptr_t FindHandle;

// Result of a find operation.
struct FindFileInfo {
    char Name[260];  // NUL-terminated, in the letter case it was stored with
    int DirFlag;     // 1 for a folder
    uint32_t SizeL;
    uint32_t SizeH;
    DateRecord CreationTime;
    DateRecord LastWriteTime;
};

struct FileAccessTable {
    // path (Shift-JIS), use-cache flag, reserved (callers pass 1), asynchronous flag → handle or 0.
    FileHandle (*Open)(const char* path, int useCache, int reserved, int async);
    int (*Close)(FileHandle handle);
    int (*Tell)(FileHandle handle);
    int (*Seek)(FileHandle handle, int offset, int origin);  // origin 0 start, 1 current, 2 end
    int (*Read)(void* buffer, size_t size, size_t count, FileHandle handle);  // whole elements read
    int (*Eof)(FileHandle handle);        // -1 once a read was attempted at the end, else 0
    int (*IdleCheck)(FileHandle handle);  // 1 when no asynchronous request is pending, 0 while one is
    int (*SetDir)(const char* path);
    int (*GetDir)(char* buffer);  // the buffer must hold 260 bytes
    FindHandle (*FindFirst)(const char* pattern, FindFileInfo* info);  // info may be null
    int (*FindNext)(FindHandle find, FindFileInfo* info);             // 0, or -1 when nothing more
    int (*FindClose)(FindHandle find);
};

struct FileAccessState {
    FileAccessTable Table;
    int PlainFileFlag;  // setting: install the plain set instead of the archive-aware one
};
extern FileAccessState g_FileAccess;

// Installs a caller's table (all twelve slots copied; the caller's table need not stay alive), or
// with null the default: the archive-aware set, or the plain set when the plain-file setting is on.
// Returns 0.
int SelectFileAccessTable(const FileAccessTable* table);
// The plain-file setting that SelectFileAccessTable(null) looks at; off by default.
void SetUsePlainFileAccess(int flag);
// The installed table itself (the movie decoder copies its slots and calls read and seek directly).
const FileAccessTable* GetFileAccessTable();

// Single forwards through the installed table. Library callers open with FileOpen(path, 0, 1, 0).
FileHandle FileOpen(const char* path, int useCache, int reserved, int async);
int FileClose(FileHandle handle);
int FileTell(FileHandle handle);
int FileSeek(FileHandle handle, int offset, int origin);
int FileRead(void* buffer, size_t size, size_t count, FileHandle handle);
int FileEof(FileHandle handle);
int FileIdleCheck(FileHandle handle);
int FileSetDir(const char* path);
int FileGetDir(char* buffer);  // 260 bytes
// The find slots have no dispatcher in the library's own code; these forward for other callers.
FindHandle FileFindFirst(const char* pattern, FindFileInfo* info);
int FileFindNext(FindHandle find, FindFileInfo* info);
int FileFindClose(FindHandle find);

// Skips blanks, line feeds and carriage returns from the file's position on, one byte at a time
// (waiting while a read of an asynchronous file is pending), and steps back over the first other
// byte, so that the next read starts with it. At the end of the file *endFlag (when given) becomes
// 1. Returns 0. Kept for callers that read text files; none in this program.
int SkipFileBlanks(FileHandle file, int* endFlag);

// Archive state: at start-up, before the table is installed, the settings and the last-archive
// cache start over and every archive no longer referenced is closed; files still open from an
// earlier start-up keep their archives. At shut-down (after the start directory is restored) every
// archive no longer referenced is closed.
int InitFileAccess();
int TermFileAccess();

// FILETIME (100 ns since 1601, UTC) to local date and time; the day of the week and milliseconds
// are dropped. Used by both find implementations.
void FileTimeToDateRecord(uint64_t fileTime, DateRecord* date);
