// Tracked memory. Owns g_TrackedMemory, the list of live blocks from the sentinel (oldest end) to
// `newest`. Called by every subsystem; EndLibrary finishes with DumpTrackedAlloc.
#include "base/memory.h"

#include <cinttypes>
#include <cstring>

#include "base/log.h"
#include "base/platform.h"
#include "base/strutil.h"

TrackedMemoryState g_TrackedMemory = {};

static TrackedBlockHeader* HeaderOf(void* block) {
    return reinterpret_cast<TrackedBlockHeader*>(static_cast<char*>(block) - kTrackedHeaderSize);
}
static char* DataOf(TrackedBlockHeader* header) { return reinterpret_cast<char*>(header) + kTrackedHeaderSize; }

static void MirrorTrackedHeader(TrackedBlockHeader* h) {
    if (h) std::memcpy(&h->mirror, &h->data, sizeof h->data);
}

static void SetCaller(TrackedBlockHeader* h, const char* file, int line) {
    std::memset(h->data.name, 0, sizeof h->data.name);
    if (file) {
        const size_t n = StrLength(file);
        const char* tail = n > 15 ? file + (n - 15) : file;
        std::memcpy(h->data.name, tail, StrLength(tail));
    }
    h->data.line = static_cast<uint16_t>(line);
    h->data.id = g_TrackedMemory.nextId++;
}

static void LogTrackedBlock(TrackedBlockHeader* h) {
    const char* data = DataOf(h);
    // A damaged header may claim more than the block holds: the smaller of the two halves' sizes is
    // the one that can be trusted not to run past the block.
    const uint32_t size = h->data.size < h->mirror.size ? h->data.size : h->mirror.size;
    const uint32_t shown = size < 16 ? size : 16;
    char text[256];
    // The name is read with a bound: a damaged header (the reason this line is written) need not
    // hold its NUL, and the rest of the line must still fit.
    FormatString(text, "\tsize:%d(%.3fkb)  file:%.15s  line:%d  ID:%d  addr:%08" PRIxPTR "  data:<",
                 static_cast<int>(h->data.size), h->data.size / 1024.0, h->data.name, h->data.line, h->data.id,
                 reinterpret_cast<uintptr_t>(data));
    size_t o = StrLength(text);
    for (uint32_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        text[o++] = (c < 0x20 || c > 0x7F) ? '.' : static_cast<char>(c);
    }
    text[o++] = '>';
    text[o++] = ' ';
    text[o++] = '[';
    static const char kHex[] = "0123456789abcdef";
    for (uint32_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        text[o++] = kHex[c >> 4];
        text[o++] = kHex[c & 15];
        text[o++] = ' ';
    }
    text[o - 1] = ']';  // over the last space, or over the "[" when nothing was shown
    text[o++] = '\n';
    text[o] = '\0';
    AddLogText(text);
}

// The live blocks of a 64-bit process may pass the int range of the total together (a glyph cache
// alone may come close to it), so the total is counted modulo 2^32 and comes back as they are freed.
static void AddToTrackedTotal(int64_t change) {
    TrackedMemoryState& m = g_TrackedMemory;
    m.totalSize = static_cast<int>(static_cast<uint32_t>(m.totalSize) + static_cast<uint32_t>(change));
}

// The total is counted modulo 2^32 (above): shown as what it holds, unsigned, it stays right up to
// 4 GB of live blocks, where a signed figure turns negative past 2 GB.
static void LogTrackedTotals() {
    const uint32_t total = static_cast<uint32_t>(g_TrackedMemory.totalSize);
    AddLogTextF("\tTotal size:%u(%.3fkb)  Alloc num:%d", total, total / 1024.0, g_TrackedMemory.count);
}

static bool TraceWanted(uint32_t size) {
    const TrackedMemoryState& m = g_TrackedMemory;
    return m.traceSize < 0 || static_cast<uint32_t>(m.traceSize) == size || m.traceAllFlag == 1;
}

static void AfterOperation(TrackedBlockHeader* h, const char* what) {
    if (h && TraceWanted(h->data.size)) {
        AddLogText(what);
        LogTrackedBlock(h);
    }
    if (g_TrackedMemory.printTotalsFlag == 1) LogTrackedTotals();
}

static int CheckTrackedBlock(TrackedBlockHeader* h) {
    if (std::memcmp(&h->data, &h->mirror, sizeof h->data) == 0) return 0;
    AddLogText("以下のメモリ確保情報が破損しました");
    LogTrackedBlock(h);
    return -1;
}

int CheckAllTrackedBlocks() {
    CoreLockGuard guard;
    for (TrackedBlockHeader* h = g_TrackedMemory.newest; h && h != &g_TrackedMemory.sentinel; h = h->data.prev)
        if (CheckTrackedBlock(h) != 0) return -1;
    return 0;
}

int DumpTrackedAlloc() {
    CoreLockGuard guard;
    AddLogText("\n");
    AddLogText("Alloc memory dump\n");
    for (TrackedBlockHeader* h = g_TrackedMemory.newest; h && h != &g_TrackedMemory.sentinel; h = h->data.prev)
        LogTrackedBlock(h);
    LogTrackedTotals();
    AddLogText("\n");
    return -1;
}

// size + header, refusing negative sizes and sums that do not fit the heap's size or the 32-bit
// size field.
static bool BlockBytes(int size, size_t* bytes) {
    if (size < 0 || static_cast<uint64_t>(size) + kTrackedHeaderSize > SIZE_MAX) return false;
    *bytes = static_cast<size_t>(size) + kTrackedHeaderSize;
    return true;
}

void* TrackedAlloc(int size, const char* file, int line) {
    CoreLockGuard guard;
    size_t bytes = 0;
    TrackedBlockHeader* h = BlockBytes(size, &bytes) ? static_cast<TrackedBlockHeader*>(PlatformHeapAlloc(bytes)) : nullptr;
    if (h == nullptr) {
        DumpTrackedAlloc();
        CheckAllTrackedBlocks();
        return nullptr;
    }
    TrackedMemoryState& m = g_TrackedMemory;
    h->data.size = static_cast<uint32_t>(size);
    SetCaller(h, file, line);
    if (m.newest == nullptr) m.newest = &m.sentinel;
    m.newest->data.next = h;
    h->data.prev = m.newest;
    h->data.next = nullptr;
    m.newest = h;
    MirrorTrackedHeader(h);
    MirrorTrackedHeader(h->data.prev);
    AddToTrackedTotal(size);
    m.count += 1;
    AfterOperation(h, "mem alloc  ");
    if (m.checkEachFlag == 1) CheckAllTrackedBlocks();
    return DataOf(h);
}

void* TrackedCalloc(int size, const char* file, int line) {
    void* p = TrackedAlloc(size, file, line);
    if (p) std::memset(p, 0, static_cast<size_t>(size));
    return p;
}

void* TrackedRealloc(void* block, int size, const char* file, int line) {
    if (block == nullptr) return TrackedAlloc(size, file, line);
    CoreLockGuard guard;
    TrackedBlockHeader* old = HeaderOf(block);
    const uint32_t oldSize = old->data.size;
    const bool wasNewest = g_TrackedMemory.newest == old;
    size_t bytes = 0;
    TrackedBlockHeader* h = BlockBytes(size, &bytes)
        ? static_cast<TrackedBlockHeader*>(PlatformHeapReAllocZero(old, oldSize + kTrackedHeaderSize, bytes))
        : nullptr;
    if (h == nullptr) {
        DumpTrackedAlloc();
        return nullptr;
    }
    TrackedMemoryState& m = g_TrackedMemory;
    SetCaller(h, file, line);
    h->data.prev->data.next = h;
    if (h->data.next) h->data.next->data.prev = h;
    if (wasNewest) m.newest = h;
    AddToTrackedTotal(int64_t{size} - oldSize);
    h->data.size = static_cast<uint32_t>(size);
    MirrorTrackedHeader(h);
    MirrorTrackedHeader(h->data.prev);
    MirrorTrackedHeader(h->data.next);
    AfterOperation(h, "mem realloc  ");
    if (m.checkEachFlag == 1) CheckAllTrackedBlocks();
    return DataOf(h);
}

int TrackedFree(void* block) {
    if (block == nullptr) return 0;
    CoreLockGuard guard;
    TrackedMemoryState& m = g_TrackedMemory;
    TrackedBlockHeader* h = HeaderOf(block);
    AddToTrackedTotal(-int64_t{h->data.size});
    m.count -= 1;
    if (m.checkEachFlag == 1) CheckAllTrackedBlocks();
    TrackedBlockHeader* prev = h->data.prev;
    TrackedBlockHeader* next = h->data.next;
    if (prev) prev->data.next = next;
    if (next) next->data.prev = prev;
    if (m.newest == h) m.newest = prev;
    MirrorTrackedHeader(next);
    MirrorTrackedHeader(prev);
    AfterOperation(h, "mem free  ");
    return PlatformHeapFree(h);
}
