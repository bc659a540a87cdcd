// The plain set of the file-access table: files on the disk only, each open file a RawFile record.
// A file opened with the use-cache or asynchronous flag is served by a worker thread of its own
// (Windows: raw_file_win32.cpp); the archive reader opens archive files that way and calls these
// operations directly. The host build (raw_file_host.cpp) has the same contracts over POSIX calls,
// with asynchronous reads completed at the first idle check, so callers' polling is exercised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/file_access.h"

struct RawFile;

FileHandle RawFileOpen(const char* path, int useCache, int reserved, int async);
int RawFileClose(FileHandle file);
int RawFileTell(FileHandle file);
int RawFileSeek(FileHandle file, int offset, int origin);
int RawFileRead(void* buffer, size_t size, size_t count, FileHandle file);
int RawFileEof(FileHandle file);
int RawFileIdleCheck(FileHandle file);
int RawFileSetDir(const char* path);
int RawFileGetDir(char* buffer);
FindHandle RawFileFindFirst(const char* pattern, FindFileInfo* info);
int RawFileFindNext(FindHandle find, FindFileInfo* info);
int RawFileFindClose(FindHandle find);

// The size taken at open (the file is taken not to change while open).
uint32_t RawFileSize(FileHandle file);

extern const FileAccessTable kRawFileAccessTable;

// Whole elements a read of size x count at position may deliver (0 for a count or size of 0);
// sets *endFlag when the read is at or beyond the end.
size_t RawFileReadableElements(size_t size, size_t count, uint32_t position, uint32_t fileSize, int* endFlag);
// Target of a seek (origin 0 start, 1 current, 2 end; other origins count from the start).
uint32_t RawFileSeekTarget(int offset, int origin, uint32_t position, uint32_t fileSize);

// A recursive lock for callers that share one RawFile between threads: its position and its one
// request in flight belong to a single caller at a time, so a caller holds the lock from its seek
// until its read has arrived. The archive reader keeps one per archive. Create gives null when no
// memory is left; the other calls do nothing with null.
void* CreateRawFileLock();
void CloseRawFileLock(void* lock);
void EnterRawFileLock(void* lock);
void LeaveRawFileLock(void* lock);

// Gives up the processor while polling an asynchronous request (Sleep(ms) on Windows).
void RawFileYield(int milliseconds);
// The current directory of the process (GetCurrentDirectoryA); false when it does not fit.
bool RawFileCurrentDirectory(char* buffer, size_t size);

#ifdef QV_WIN32
#include <windows.h>
// A new empty file in the temporary folder, open for writing (the caller closes it); its full path
// goes to pathOut (260 bytes) when given. Null when no file could be made.
HANDLE CreateTempFile(char* pathOut);
// FindFileInfo from a Win32 find record: name, directory flag, size, creation and last-write times.
void FillFindFileInfo(const WIN32_FIND_DATAA* findData, FindFileInfo* info);
#endif
