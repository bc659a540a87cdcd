// The plain file set on the host build: the contracts of raw_file_win32.cpp over POSIX calls, for
// tests and fuzzing of the archive reader. Owns the host RawFile records. Windows path habits are
// kept: backslashes and slashes both separate, and names match without regard to letter case, so
// the upper-cased paths of the archive reader find the real files. No worker thread: an
// asynchronous read is carried out at the first idle check after it (which still answers 0), so
// callers that use the buffer before polling are caught by the tests.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/strutil.h"
#include "file/qva_archive.h"
#include "file/raw_file.h"

// Host record behind a FileHandle. Position can run past Size because seeks are not clamped, and
// Pending holds at most one deferred read, which stores its own offset and length.
struct RawFile {
    int Fd;
    int Async;
    int UseCache;
    int EndFlag;
    uint32_t Position;
    uint32_t Size;
    int Pending;  // an asynchronous read waits for the next idle check
    uint8_t* PendingDest;
    uint32_t PendingOffset;
    uint32_t PendingLength;
};

static RawFile* RawOf(FileHandle h) { return reinterpret_cast<RawFile*>(h); }

// Reads as much as there is; the count actually read.
static size_t ReadAt(int fd, void* buffer, size_t length, uint32_t offset) {
    // Loops because pread may return fewer bytes than asked. Stops on 0 (end of file) or an error.
    // Asking for 100 bytes with 40 left returns 40.
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The byte count is not checked: a short read leaves the rest of the destination as it was.
static void CompletePending(RawFile* f) {
    if (!f->Pending) return;
    ReadAt(f->Fd, f->PendingDest, f->PendingLength, f->PendingOffset);
    f->Pending = 0;
}

// Windows-style path to a host path: separators (never the second byte of a double-byte character)
// become "/", and each component that does not exist as written is looked up without regard to case.
static std::string HostPath(const char* path) {
    std::string in(path);
    // Scanning resumes after each replaced separator, so every backslash becomes a slash.
    for (char* p = StrFindChar(in.data(), '\\'); p != nullptr; p = StrFindChar(p + 1, '\\')) *p = '/';
    std::string out;
    size_t i = 0;
    // An absolute path keeps one leading slash, and any run of leading slashes counts as one.
    if (!in.empty() && in[0] == '/') {
        out = "/";
        while (i < in.size() && in[i] == '/') ++i;
    }
    while (i < in.size()) {
        size_t j = in.find('/', i);
        if (j == std::string::npos) j = in.size();
        const std::string comp = in.substr(i, j - i);
        i = j;
        while (i < in.size() && in[i] == '/') ++i;
        // Doubled separators give empty components, which are skipped.
        if (comp.empty()) continue;
        std::string candidate = out + comp;
        struct stat st{};
        // The folder is scanned only when the name as written does not exist. The first entry that
        // matches ignoring case wins; with no match the name stays as written and the later open
        // fails. For example, "DATA\A.BIN" becomes "data/a.bin" when only lower-case names exist.
        if (stat(candidate.c_str(), &st) != 0) {
            DIR* d = opendir(out.empty() ? "." : out.c_str());
            if (d) {
                while (dirent* e = readdir(d)) {
                    if (strcasecmp(e->d_name, comp.c_str()) == 0) {
                        candidate = out + e->d_name;
                        break;
                    }
                }
                closedir(d);
            }
        }
        out = candidate;
        // Adds a separator between components, and keeps a trailing one if the input ended with a
        // slash.
        if (i < in.size() || (!in.empty() && in.back() == '/')) out += "/";
    }
    if (out.empty()) out = ".";
    return out;
}

// The third argument is ignored. The size is cut to 32 bits.
FileHandle RawFileOpen(const char* path, int useCache, int, int async) {
    if (!path) return 0;
    const std::string host = HostPath(path);
    const int fd = open(host.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    struct stat st{};
    // Anything other than a regular file, such as a folder, is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    // The zeroed block starts Position, EndFlag and Pending at 0.
    RawFile* f = static_cast<RawFile*>(LibraryCalloc(sizeof(RawFile)));
    if (!f) {
        close(fd);
        return 0;
    }
    f->Fd = fd;
    f->Async = async;
    f->UseCache = useCache;
    f->Size = static_cast<uint32_t>(st.st_size);
    return reinterpret_cast<FileHandle>(f);
}

int RawFileClose(FileHandle file) {
    RawFile* f = RawOf(file);
    // A deferred read is carried out before the descriptor is closed, so its buffer is filled.
    CompletePending(f);
    const int r = close(f->Fd);
    TrackedFree(f);
    return r == 0 ? 0 : -1;
}

int RawFileTell(FileHandle file) { return static_cast<int>(RawOf(file)->Position); }

int RawFileSeek(FileHandle file, int offset, int origin) {
    RawFile* f = RawOf(file);
    // Completing the deferred read here makes a seek another point where that read's buffer gets
    // filled. The target is not clamped; a position past Size makes later reads return 0 and set
    // the end flag.
    CompletePending(f);
    const uint32_t target = RawFileSeekTarget(offset, origin, f->Position, f->Size);
    f->Position = target;
    f->EndFlag = 0;
    return 0;
}

int RawFileRead(void* buffer, size_t size, size_t count, FileHandle file) {
    RawFile* f = RawOf(file);
    count = RawFileReadableElements(size, count, f->Position, f->Size, &f->EndFlag);
    if (count == 0) return 0;
    const size_t bytes = size * count;
    // There is one pending slot, so an earlier deferred read is finished before a new one is
    // stored or a plain read is made.
    CompletePending(f);
    // The position and the full count are reported before any byte is read. A read that later
    // comes up short is never reported.
    if (f->Async) {
        f->Pending = 1;
        f->PendingDest = static_cast<uint8_t*>(buffer);
        f->PendingOffset = f->Position;
        f->PendingLength = static_cast<uint32_t>(bytes);
        f->Position += static_cast<uint32_t>(bytes);
        return static_cast<int>(count);
    }
    // The position moves by the bytes read, but the result counts whole elements. With size 4 and
    // 10 bytes read, it returns 2 and the position moves by 10.
    const size_t got = ReadAt(f->Fd, buffer, bytes, f->Position);
    f->Position += static_cast<uint32_t>(got);
    return static_cast<int>(got / size);
}

int RawFileEof(FileHandle file) { return RawOf(file)->EndFlag ? -1 : 0; }

// The check that performs a deferred read still answers 0; the next one answers 1.
int RawFileIdleCheck(FileHandle file) {
    RawFile* f = RawOf(file);
    if (f->Pending) {
        CompletePending(f);
        return 0;
    }
    return 1;
}

uint32_t RawFileSize(FileHandle file) { return RawOf(file)->Size; }

int RawFileSetDir(const char* path) { return chdir(HostPath(path).c_str()) == 0 ? 1 : 0; }

// The caller's buffer must hold 260 bytes. Returns the length, or 0 when getcwd fails.
int RawFileGetDir(char* buffer) {
    if (!RawFileCurrentDirectory(buffer, 260)) return 0;
    return static_cast<int>(StrLength(buffer));
}

bool RawFileCurrentDirectory(char* buffer, size_t size) { return getcwd(buffer, size) != nullptr; }

// The mutex is built in library memory, so CloseRawFileLock runs its destructor by hand before
// freeing the block.
void* CreateRawFileLock() {
    void* block = LibraryAlloc(sizeof(std::recursive_mutex));
    return block ? new (block) std::recursive_mutex() : nullptr;
}

void CloseRawFileLock(void* lock) {
    if (!lock) return;
    static_cast<std::recursive_mutex*>(lock)->~recursive_mutex();
    TrackedFree(lock);
}

void EnterRawFileLock(void* lock) {
    if (lock) static_cast<std::recursive_mutex*>(lock)->lock();
}

void LeaveRawFileLock(void* lock) {
    if (lock) static_cast<std::recursive_mutex*>(lock)->unlock();
}

// Zero or a negative value only yields the processor.
void RawFileYield(int milliseconds) {
    if (milliseconds <= 0) {
        sched_yield();
    } else {
        usleep(static_cast<useconds_t>(milliseconds) * 1000u);
    }
}

void FileTimeToDateRecord(uint64_t fileTime, DateRecord* date) {
    // Dividing by 10000000 turns 100-nanosecond units into seconds. The subtracted constant is the
    // one FileTimeOf adds, so each function undoes the other.
    const time_t t = static_cast<time_t>(fileTime / 10000000ull) - static_cast<time_t>(11644473600ll);
    tm local{};
    localtime_r(&t, &local);
    date->Year = local.tm_year + 1900;
    date->Mon = local.tm_mon + 1;
    date->Day = local.tm_mday;
    date->Hour = local.tm_hour;
    date->Min = local.tm_min;
    date->Sec = local.tm_sec;
}

// Find: ".", ".." and then the folder's names in sorted order, like a Windows listing.
struct HostFind {
    // Dir always ends in a slash, so a name can be appended directly. Next indexes the following
    // entry in Names.
    std::string Dir;
    std::vector<std::string> Names;
    size_t Next;
};

static uint64_t FileTimeOf(const timespec& ts) {
    return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

static void FillInfo(const HostFind* find, const std::string& name, FindFileInfo* info) {
    if (!info) return;
    // Zeroing first means that when stat fails, only Name is filled. Folders keep both sizes at 0.
    MemFill(info, 0, sizeof *info);
    StrCopy(info->Name, name.c_str());
    struct stat st{};
    if (stat((find->Dir + name).c_str(), &st) != 0) return;
    info->DirFlag = S_ISDIR(st.st_mode) ? 1 : 0;
    if (!info->DirFlag) {
        info->SizeL = static_cast<uint32_t>(st.st_size);
        info->SizeH = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) >> 32);
    }
    // Both times come from the modification time.
    FileTimeToDateRecord(FileTimeOf(st.st_mtim), &info->CreationTime);
    FileTimeToDateRecord(FileTimeOf(st.st_mtim), &info->LastWriteTime);
}

// Returns -1 once the names run out, otherwise 0, and moves Next forward.
static int FindStep(HostFind* find, FindFileInfo* info) {
    if (find->Next >= find->Names.size()) return -1;
    FillInfo(find, find->Names[find->Next++], info);
    return 0;
}

FindHandle RawFileFindFirst(const char* pattern, FindFileInfo* info) {
    char dir[1024];
    char name[260];
    SplitPathName(pattern, dir, sizeof dir, name, sizeof name);
    // The pattern's name part and each entry are upper-cased before WildcardMatch, so matching
    // ignores case. Entries for which it returns non-zero are skipped.
    StrToUpper(name);
    // A pattern without a folder part searches the current folder.
    HostFind* find = new HostFind{dir[0] ? HostPath(dir) : std::string("./"), {}, 0};
    if (find->Dir.back() != '/') find->Dir += '/';
    DIR* d = opendir(find->Dir.c_str());
    if (d) {
        std::vector<std::string> rest;
        bool dot = false, dotdot = false;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            std::string upper = n;
            StrToUpper(upper.data());
            if (WildcardMatch(upper.c_str(), name) != 0) continue;
            if (n == ".") dot = true;
            else if (n == "..") dotdot = true;
            else rest.push_back(n);
        }
        closedir(d);
        // std::string ordering compares bytes, so upper-case names sort before lower-case ones.
        std::sort(rest.begin(), rest.end());
        if (dot) find->Names.push_back(".");
        if (dotdot) find->Names.push_back("..");
        find->Names.insert(find->Names.end(), rest.begin(), rest.end());
    }
    // When nothing matched, or the folder could not be opened, the record is freed and -1 is
    // returned, so there is no handle to close.
    if (FindStep(find, info) != 0) {
        delete find;
        return -1;
    }
    return reinterpret_cast<FindHandle>(find);
}

int RawFileFindNext(FindHandle find, FindFileInfo* info) { return FindStep(reinterpret_cast<HostFind*>(find), info); }

int RawFileFindClose(FindHandle find) {
    delete reinterpret_cast<HostFind*>(find);
    return 0;
}

