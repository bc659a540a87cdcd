// Tracked memory: every library allocation carries a header that names its caller and links it into
// the list of live blocks, so that shut-down can list what was never freed and damage to a header
// is noticed (each header holds a mirror copy of itself). Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>

struct TrackedBlockHeader;

struct TrackedHeaderData {
    char name[16];  // last 15 characters of the caller's file name
    uint16_t id;    // allocation number, wraps at 65536
    uint16_t line;  // caller's line, truncated to 16 bits
    uint32_t size;  // size the caller asked for
    TrackedBlockHeader* prev;  // next-older header, or the sentinel
    TrackedBlockHeader* next;  // next-newer header; null for the newest
};

// 64 bytes in the 32-bit build: the data half, then its mirror.
struct TrackedBlockHeader {
    TrackedHeaderData data;
    TrackedHeaderData mirror;
};
constexpr size_t kTrackedHeaderSize = sizeof(TrackedBlockHeader);
static_assert(sizeof(void*) != 4 || kTrackedHeaderSize == 64, "the block header is 64 bytes");

struct TrackedMemoryState {
    TrackedBlockHeader sentinel;
    TrackedBlockHeader* newest;
    uint16_t nextId;
    int totalSize;
    int count;
    int traceAllFlag;
    int printTotalsFlag;
    int checkEachFlag;
    int traceSize;  // trace blocks of exactly this size; negative traces all
};
extern TrackedMemoryState g_TrackedMemory;

void* TrackedAlloc(int size, const char* file, int line);
void* TrackedCalloc(int size, const char* file, int line);
void* TrackedRealloc(void* block, int size, const char* file, int line);
int TrackedFree(void* block);
int DumpTrackedAlloc();
int CheckAllTrackedBlocks();

// The library's own blocks: no file name and line 0, so that the leak list gives source positions
// only to the game's blocks. Library code allocates through these (freeing with TrackedFree); a
// direct Tracked*alloc call elsewhere in the library fails the library_alloc_check test.
inline void* LibraryAlloc(int size) { return TrackedAlloc(size, "", 0); }
inline void* LibraryCalloc(int size) { return TrackedCalloc(size, "", 0); }
inline void* LibraryRealloc(void* block, int size) { return TrackedRealloc(block, size, "", 0); }
