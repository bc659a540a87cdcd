// Fuzz harness of the Ogg Theora movie decoder: the input is a movie file, read through a file
// table over memory. Opened movies show a few frames, jump, seek and are closed; nothing may read
// outside its buffers, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "movie/theora_movie.h"

namespace {

struct MemoryFile {
    const uint8_t* Data;
    size_t Size;
    size_t Pos;
    int AtEnd;
};

MemoryFile g_file;

int MemRead(void* buffer, size_t size, size_t count, FileHandle) {
    MemoryFile& f = g_file;
    if (size == 0) return 0;
    const size_t left = f.Size - f.Pos;
    size_t n = count;
    if (n * size > left) {
        n = left / size;
        f.AtEnd = -1;
    }
    std::memcpy(buffer, f.Data + f.Pos, n * size);
    f.Pos += n * size;
    return static_cast<int>(n);
}

int MemSeek(FileHandle, int offset, int origin) {
    MemoryFile& f = g_file;
    const long long base = origin == 0 ? 0 : origin == 1 ? static_cast<long long>(f.Pos) : static_cast<long long>(f.Size);
    const long long pos = base + offset;
    if (pos < 0 || pos > static_cast<long long>(f.Size)) return -1;
    f.Pos = static_cast<size_t>(pos);
    f.AtEnd = 0;
    return 0;
}

int MemEof(FileHandle) { return g_file.AtEnd; }
int MemTell(FileHandle) { return static_cast<int>(g_file.Pos); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        InitYuvTables();
        started = true;
    }
    g_file = MemoryFile{data, size, 0, 0};
    FileAccessTable table{};
    table.Read = MemRead;
    table.Seek = MemSeek;
    table.Eof = MemEof;
    table.Tell = MemTell;
    const int live = g_TrackedMemory.count;
    TheoraMovie* m = TheoraOpen(&table, 1, 10);
    if (m != nullptr) {
        TheoraMovieInfo info;
        TheoraGetInfo(m, &info);
        for (int i = 0; i < 3; ++i) {
            TheoraAdvanceFrame(m, 1);
            TheoraConvertFrame(m, 1, 1);
        }
        TheoraAdvanceFrame(m, info.FrameCount / 2 + 1);
        TheoraConvertFrame(m, 1, 0);
        TheoraSeekFrame(m, info.FrameCount - 1);
        TheoraConvertFrame(m, 1, 0);
        TheoraClose(m);
    }
    if (g_TrackedMemory.count != live) __builtin_trap();
    return 0;
}
