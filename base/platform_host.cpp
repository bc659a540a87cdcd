// Core platform calls on the host build (Linux): the same contracts with POSIX calls.
#include "base/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

static DebugOutputSink g_DebugSink = nullptr;

uint32_t PlatformMilliCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock's 64-bit millisecond count is cut to 32 bits, so it wraps at 2^32 like
    // timeGetTime.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void PlatformLocalDate(int* year, int* month, int* day, int* hour, int* minute, int* second) {
    const time_t now = time(nullptr);
    tm t{};
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections below.
    localtime_r(&now, &t);
    *year = t.tm_year + 1900;
    *month = t.tm_mon + 1;
    *day = t.tm_mday;
    *hour = t.tm_hour;
    *minute = t.tm_min;
    *second = t.tm_sec;
}

void PlatformDebugOutput(const char* text) {
    // The host has no debugger, so the text reaches only the sink and is dropped when none is set.
    if (g_DebugSink) g_DebugSink(text);
}

void SetDebugOutputSink(DebugOutputSink sink) { g_DebugSink = sink; }

bool PlatformRecreateFile(const char* path) {
    // A failed unlink (no file there) is ignored. O_EXCL then makes the open fail if anything
    // still stands at the path.
    unlink(path);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void* PlatformOpenAppend(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return nullptr;
    // The handle is the descriptor plus one, so descriptor 0 still gives a non-null handle and
    // null stays the failure value. For example, fd 3 becomes 4, and FdOf turns it back into 3.
    return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}

static int FdOf(void* file) { return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1); }

void PlatformWrite(void* file, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(FdOf(file), p, size);
        // write may take fewer bytes than asked. The loop resumes after the written part and gives
        // up on an error or a zero-byte write.
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void PlatformClose(void* file) { close(FdOf(file)); }

bool PlatformGetCurrentDirectory(char* buffer, size_t size) { return getcwd(buffer, size) != nullptr; }

// A zero size asks for 1 byte, so success always yields a non-null block.
void* PlatformHeapAlloc(size_t size) { return std::malloc(size ? size : 1); }

void* PlatformHeapReAllocZero(void* block, size_t oldSize, size_t newSize) {
    char* p = static_cast<char*>(std::realloc(block, newSize ? newSize : 1));
    // realloc does not zero memory, so the bytes from oldSize up to newSize are cleared here;
    // shrinking clears nothing.
    if (p && newSize > oldSize) std::memset(p + oldSize, 0, newSize - oldSize);
    return p;
}

int PlatformHeapFree(void* block) {
    std::free(block);
    return 1;
}

static std::recursive_mutex& CoreMutex() {
    // A function-local static is constructed once, on the first call, even with concurrent
    // callers. The mutex is recursive, so a thread that already holds it may enter again.
    static std::recursive_mutex m;
    return m;
}

void CoreLockEnter() { CoreMutex().lock(); }
void CoreLockLeave() { CoreMutex().unlock(); }

void PlatformFatalExit(int code) { std::exit(code); }
