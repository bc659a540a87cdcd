// The plain file set on Windows: files through CreateFileA / ReadFile, and for files opened with the
// use-cache or asynchronous flag a worker thread per file that performs every open, read and seek,
// optionally keeping a 128 KB read-ahead cache topped up while it is idle. Owns the RawFile records.
// Called through the file-access table (plain set) and directly by the archive reader.
//
// The caller and the worker share the worker block without a lock: the caller writes a request
// only after the done event is set, the worker reads it only after the request event is set and
// writes its results before setting the done event. At most one request is in flight per file.
#include <windows.h>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/full_path.h"
#include "file/raw_file.h"

namespace {

enum WorkerCommand { kCmdOpen = 0, kCmdClose = 1, kCmdRead = 2, kCmdSeek = 3, kCmdExit = 4 };

constexpr DWORD kCacheSize = 0x20000;

struct RawFileWorker {
    DWORD ThreadId;
    HANDLE Thread;
    HANDLE File;          // opened by the worker
    HANDLE RequestEvent;  // manual reset, created clear
    HANDLE DoneEvent;     // manual reset, created set
    int Command;
    int ExitedFlag;
    int OpenFailedFlag;
    char Path[260];
    uint8_t* ReadDest;
    DWORD ReadOffset;
    DWORD ReadCount;  // replaced by the count actually read
    DWORD SeekTarget;
    uint8_t* Cache;
    DWORD CacheStart;
    DWORD CacheCount;
};

}  // namespace

struct RawFile {
    HANDLE File;  // when no worker serves the file
    int Threaded;
    int UseCache;
    int Async;
    int EndFlag;
    DWORD Position;
    DWORD Size;
    RawFileWorker Worker;
};

static RawFile* RawOf(FileHandle h) { return reinterpret_cast<RawFile*>(h); }

static void WorkerSeek(RawFileWorker* w, DWORD offset) { SetFilePointer(w->File, static_cast<LONG>(offset), nullptr, FILE_BEGIN); }

static void WorkerRead(RawFileWorker* w) {
    if (w->Cache && w->ReadOffset == w->CacheStart && w->CacheCount > 0) {
        const DWORD n = w->ReadCount < w->CacheCount ? w->ReadCount : w->CacheCount;
        MemCopy(w->ReadDest, w->Cache, n);
        w->ReadDest += n;
        w->ReadOffset += n;
        w->CacheStart += n;
        w->ReadCount -= n;
        w->CacheCount -= n;
        MemMove(w->Cache, w->Cache + n, w->CacheCount);
    }
    if (w->ReadCount > 0) {
        WorkerSeek(w, w->ReadOffset);
        DWORD got = 0;
        if (!ReadFile(w->File, w->ReadDest, w->ReadCount, &got, nullptr)) got = 0;
        w->ReadCount = got;
        if (w->Cache) {
            w->CacheStart = w->ReadOffset + got;
            w->CacheCount = 0;
        }
    }
}

static void WorkerFillCache(RawFileWorker* w) {
    if (!w->File || w->CacheCount >= kCacheSize) return;
    WorkerSeek(w, w->CacheStart + w->CacheCount);
    DWORD got = 0;
    if (ReadFile(w->File, w->Cache + w->CacheCount, kCacheSize - w->CacheCount, &got, nullptr)) w->CacheCount += got;
}

static DWORD WINAPI FileWorkerThread(LPVOID parameter) {
    RawFileWorker* w = static_cast<RawFileWorker*>(parameter);
    for (;;) {
        const DWORD wait = WaitForSingleObject(w->RequestEvent, w->Cache ? 100 : INFINITE);
        if (wait == WAIT_TIMEOUT) {
            WorkerFillCache(w);
            continue;
        }
        ResetEvent(w->RequestEvent);
        ResetEvent(w->DoneEvent);
        switch (w->Command) {
            case kCmdOpen:
                w->File = CreateFileA(w->Path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (w->File == INVALID_HANDLE_VALUE) {
                    w->File = nullptr;
                    w->OpenFailedFlag = 1;
                    SetEvent(w->DoneEvent);
                    w->ExitedFlag = 1;
                    return 1;
                }
                break;
            case kCmdClose:
                if (w->File) CloseHandle(w->File);
                w->File = nullptr;
                break;
            case kCmdRead:
                WorkerRead(w);
                break;
            case kCmdSeek:
                WorkerSeek(w, w->SeekTarget);
                if (w->Cache) {
                    w->CacheStart = w->SeekTarget;
                    w->CacheCount = 0;
                }
                break;
            case kCmdExit:
                if (w->File) CloseHandle(w->File);
                w->File = nullptr;
                SetEvent(w->DoneEvent);
                w->ExitedFlag = 1;
                return 1;
            default:
                break;
        }
        SetEvent(w->DoneEvent);
    }
}

// Posts one request: the previous one must be finished before its block is rewritten.
static void PostRequest(RawFileWorker* w, int command, bool wait) {
    WaitForSingleObject(w->DoneEvent, INFINITE);
    w->Command = command;
    ResetEvent(w->DoneEvent);
    SetEvent(w->RequestEvent);
    if (wait) WaitForSingleObject(w->DoneEvent, INFINITE);
}

static void WaitForWorkerExit(RawFileWorker* w) {
    DWORD code = STILL_ACTIVE;
    while (GetExitCodeThread(w->Thread, &code) && code == STILL_ACTIVE) Sleep(0);
}

static void FreeWorker(RawFile* f) {
    TrackedFree(f->Worker.Cache);
    if (f->Worker.RequestEvent) CloseHandle(f->Worker.RequestEvent);
    if (f->Worker.DoneEvent) CloseHandle(f->Worker.DoneEvent);
    if (f->Worker.Thread) CloseHandle(f->Worker.Thread);
}

FileHandle RawFileOpen(const char* path, int useCache, int, int async) {
    RawFile* f = static_cast<RawFile*>(LibraryCalloc(sizeof(RawFile)));
    if (!f) return 0;
    f->UseCache = useCache;
    f->Async = async;
    f->Threaded = (useCache || async) ? 1 : 0;
    // The worker opens its own copy of the path: one that does not fit there is refused, or the
    // worker could open another file than the one whose size is taken here.
    if (f->Threaded && StrLength(path) >= sizeof f->Worker.Path) {
        TrackedFree(f);
        AddLogText("ファイルのオープンに失敗しました\n");
        return 0;
    }
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        TrackedFree(f);
        return 0;
    }
    f->Size = GetFileSize(h, nullptr);
    if (!f->Threaded) {
        f->File = h;
        return reinterpret_cast<FileHandle>(f);
    }
    CloseHandle(h);

    RawFileWorker* w = &f->Worker;
    if (useCache) {
        w->Cache = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(kCacheSize)));
        if (!w->Cache) {
            TrackedFree(f);
            AddLogText("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            return 0;
        }
    }
    w->RequestEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    w->DoneEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (w->RequestEvent && w->DoneEvent) w->Thread = CreateThread(nullptr, 0, FileWorkerThread, w, 0, &w->ThreadId);
    if (!w->Thread) {
        FreeWorker(f);
        TrackedFree(f);
        AddLogText("ファイルアクセス専用スレッドの作成に失敗しました\n");
        return 0;
    }
    StrCopy(w->Path, path);
    PostRequest(w, kCmdOpen, true);
    if (w->OpenFailedFlag) {
        WaitForWorkerExit(w);
        FreeWorker(f);
        TrackedFree(f);
        AddLogText("ファイルのオープンに失敗しました\n");
        return 0;
    }
    return reinterpret_cast<FileHandle>(f);
}

int RawFileClose(FileHandle file) {
    RawFile* f = RawOf(file);
    if (f->Threaded) {
        PostRequest(&f->Worker, kCmdExit, true);
        WaitForWorkerExit(&f->Worker);
        FreeWorker(f);
        TrackedFree(f);
        return 0;
    }
    const BOOL closed = CloseHandle(f->File);
    TrackedFree(f);
    return closed ? 0 : -1;
}

int RawFileTell(FileHandle file) { return static_cast<int>(RawOf(file)->Position); }

int RawFileSeek(FileHandle file, int offset, int origin) {
    RawFile* f = RawOf(file);
    const uint32_t target = RawFileSeekTarget(offset, origin, f->Position, f->Size);
    if (f->Threaded) {
        WaitForSingleObject(f->Worker.DoneEvent, INFINITE);  // the block is ours once the last request is done
        f->Worker.SeekTarget = target;
        PostRequest(&f->Worker, kCmdSeek, false);
    } else if (SetFilePointer(f->File, static_cast<LONG>(target), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
               GetLastError() != NO_ERROR) {
        return -1;
    }
    f->Position = target;
    f->EndFlag = 0;
    return 0;
}

int RawFileRead(void* buffer, size_t size, size_t count, FileHandle file) {
    RawFile* f = RawOf(file);
    count = RawFileReadableElements(size, count, f->Position, f->Size, &f->EndFlag);
    if (count == 0) return 0;
    const DWORD bytes = static_cast<DWORD>(size * count);
    if (f->Threaded) {
        RawFileWorker* w = &f->Worker;
        WaitForSingleObject(w->DoneEvent, INFINITE);
        w->ReadDest = static_cast<uint8_t*>(buffer);
        w->ReadOffset = f->Position;
        w->ReadCount = bytes;
        PostRequest(w, kCmdRead, !f->Async);
        // The worker's count is not looked at: an asynchronous read has not happened yet, and the
        // size was checked above.
        f->Position += bytes;
        return static_cast<int>(count);
    }
    DWORD got = 0;
    if (!ReadFile(f->File, buffer, bytes, &got, nullptr)) got = 0;
    // Only what was read moves the position, so it stays with the system's file pointer.
    f->Position += got;
    return static_cast<int>(got / size);
}

int RawFileEof(FileHandle file) { return RawOf(file)->EndFlag ? -1 : 0; }

int RawFileIdleCheck(FileHandle file) {
    RawFile* f = RawOf(file);
    if (!f->Threaded) return 1;
    return WaitForSingleObject(f->Worker.DoneEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

uint32_t RawFileSize(FileHandle file) { return RawOf(file)->Size; }

int RawFileSetDir(const char* path) { return SetCurrentDirectoryA(path) ? 1 : 0; }

int RawFileGetDir(char* buffer) { return static_cast<int>(GetCurrentDirectoryA(260, buffer)); }

bool RawFileCurrentDirectory(char* buffer, size_t size) {
    const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    return n != 0 && n < size;
}

void* CreateRawFileLock() {
    CRITICAL_SECTION* lock = static_cast<CRITICAL_SECTION*>(LibraryAlloc(sizeof(CRITICAL_SECTION)));
    if (lock) InitializeCriticalSection(lock);
    return lock;
}

void CloseRawFileLock(void* lock) {
    if (!lock) return;
    DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
    TrackedFree(lock);
}

void EnterRawFileLock(void* lock) {
    if (lock) EnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
}

void LeaveRawFileLock(void* lock) {
    if (lock) LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
}

void RawFileYield(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

void FileTimeToDateRecord(uint64_t fileTime, DateRecord* date) {
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(fileTime);
    utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    FILETIME local;
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &st);
    date->Year = st.wYear;
    date->Mon = st.wMonth;
    date->Day = st.wDay;
    date->Hour = st.wHour;
    date->Min = st.wMinute;
    date->Sec = st.wSecond;
}

static uint64_t FileTimeValue(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void FillFindFileInfo(const WIN32_FIND_DATAA* findData, FindFileInfo* info) {
    StrCopy(info->Name, findData->cFileName);
    info->DirFlag = (findData->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    info->SizeL = findData->nFileSizeLow;
    info->SizeH = findData->nFileSizeHigh;
    FileTimeToDateRecord(FileTimeValue(findData->ftCreationTime), &info->CreationTime);
    FileTimeToDateRecord(FileTimeValue(findData->ftLastWriteTime), &info->LastWriteTime);
}

FindHandle RawFileFindFirst(const char* pattern, FindFileInfo* info) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    if (info) FillFindFileInfo(&data, info);
    return reinterpret_cast<FindHandle>(find);
}

int RawFileFindNext(FindHandle find, FindFileInfo* info) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(reinterpret_cast<HANDLE>(find), &data)) return -1;
    if (info) FillFindFileInfo(&data, info);
    return 0;
}

int RawFileFindClose(FindHandle find) { return FindClose(reinterpret_cast<HANDLE>(find)) ? 0 : -1; }

HANDLE CreateTempFile(char* pathOut) {
    char folder[256];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder - 1) return nullptr;
    if (folder[n - 1] != '\\') StrAppend(folder, "\\");
    char name[MAX_PATH];
    if (GetTempFileNameA(folder, "tmp", 0, name) == 0) return nullptr;
    char full[MAX_PATH];
    if (ResolveFullPath(name, full, nullptr) != 0) {
        DeleteFileA(name);  // made by GetTempFileNameA, and of no use now
        return nullptr;
    }
    DeleteFileA(full);
    HANDLE h = CreateFileA(full, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (pathOut) StrCopy(pathOut, MAX_PATH, full);
    return h;
}

