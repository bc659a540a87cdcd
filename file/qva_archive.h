// The archive-aware set of the file-access table, installed by default: a path inside a folder that
// is stored as a QVA archive (the folder's name with ".QVA") is read from the archive and nowhere
// else; any other path from the disk through the plain set. Owns g_QvaState (archive table with
// reference counts, open-file table, last-prefix cache). Called through the table only, plus
// InitFileAccess / TermFileAccess at start-up and shut-down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/file_access.h"
#include "file/qva_format.h"

FileHandle QvaFileOpen(const char* path, int useCache, int reserved, int async);
int QvaFileClose(FileHandle handle);
int QvaFileTell(FileHandle handle);
int QvaFileSeek(FileHandle handle, int offset, int origin);
int QvaFileRead(void* buffer, size_t size, size_t count, FileHandle handle);
int QvaFileEof(FileHandle handle);
int QvaFileIdleCheck(FileHandle handle);
int QvaFileSetDir(const char* path);
int QvaFileGetDir(char* buffer);
FindHandle QvaFileFindFirst(const char* pattern, FindFileInfo* info);
int QvaFileFindNext(FindHandle find, FindFileInfo* info);
int QvaFileFindClose(FindHandle find);

extern const FileAccessTable kQvaFileAccessTable;

constexpr int kQvaArchiveMax = 512;
constexpr int kQvaOpenFileMax = 512;
constexpr int kQvaPathMax = 256;

// Absolute, upper-cased form of path (null: the current directory) into out (256 bytes). -1 when
// the result does not fit.
int MakeFullPath(const char* path, char* out);
// 0 on a match, -1 otherwise. "*" does not backtrack; "?" is any one byte.
int WildcardMatch(const char* name, const char* pattern);
// Splits at the last backslash, slash or colon (kept with the folder part); 0.
int SplitPathName(const char* path, char* dirOut, size_t dirSize, char* nameOut, size_t nameSize);

// Settings, none of which this program changes; InitFileAccess resets them. The extension of archive files (null or empty:
// "QVA"; -1 for more than 63 bytes). The key text the scrambling key is made from (null or empty:
// none; only its first 12 bytes count). Whole-image mode for archives opened from then on: 0 read
// in place (the default), 1 read whole into memory at the first open, 2 the same with the read
// completing at the archive's first use; -1 for other values.
int SetQvaArchiveExtension(const char* extension);
int SetQvaKeyText(const char* keyText);
int SetQvaWholeImageMode(int mode);

// Index of the open archive with this archive-file path (no reference taken), or -1.
int QvaFindArchiveIndex(const char* archivePath);
// Reference count of the archive opened for this archive-file path, or -1 when it is not open
// (tests look at the sharing of archives through this).
int QvaArchiveRefCount(const char* archivePath);
int QvaOpenArchiveCount();

// Reads length bytes at the file's position through the plain set, waits for them and complements
// every byte; 0, or -1 when the file did not hold them.
int QvaReadComplemented(void* buffer, uint32_t length, FileHandle file);
