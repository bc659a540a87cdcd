#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/stream.h"
#include "log_capture.h"

namespace {

std::string BlockLine(void* p, int size, const char* name, int line, int id, const std::string& chars,
                      const std::string& hex) {
    char head[256];
    snprintf(head, sizeof head, "\tsize:%d(%.3fkb)  file:%s  line:%d  ID:%d  addr:%08" PRIxPTR "  data:<", size,
             size / 1024.0, name, line, id, reinterpret_cast<uintptr_t>(p));
    // The closing bracket replaces the last space, or the opening bracket when no byte is shown.
    return std::string(head) + chars + (hex.empty() ? "> ]\r\n" : "> [" + hex + "]\r\n");
}

TEST(TrackedMemory, FreeNullAndReallocNull) {
    const int count = g_TrackedMemory.count, total = g_TrackedMemory.totalSize;
    EXPECT_EQ(TrackedFree(nullptr), 0);
    EXPECT_EQ(g_TrackedMemory.count, count);
    void* p = TrackedRealloc(nullptr, 10, "x.cpp", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_TrackedMemory.count, count + 1);
    EXPECT_EQ(g_TrackedMemory.totalSize, total + 10);
    EXPECT_NE(TrackedFree(p), 0);
    EXPECT_EQ(g_TrackedMemory.count, count);
    EXPECT_EQ(g_TrackedMemory.totalSize, total);
}

// One font's glyph cache may take nearly all of the int range by itself, beside the other live blocks:
// the total then passes the int range on the way up and comes back on the way down.
TEST(TrackedMemory, TotalPastTheIntRangeComesBackWhenTheBlocksAreFreed) {
    const int total = g_TrackedMemory.totalSize;
    g_TrackedMemory.totalSize = INT_MAX - 4;
    void* p = TrackedAlloc(16, "big.cpp", 1);
    ASSERT_NE(p, nullptr);
    p = TrackedRealloc(p, 40, "big.cpp", 2);
    ASSERT_NE(p, nullptr);
    p = TrackedRealloc(p, 8, "big.cpp", 3);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(TrackedFree(p), 0);
    EXPECT_EQ(g_TrackedMemory.totalSize, INT_MAX - 4);
    g_TrackedMemory.totalSize = total;
}

TEST(TrackedMemory, GrowKeepsContentsZeroesTheRestAndKeepsItsPlace) {
    char* a = static_cast<char*>(TrackedAlloc(4, "a.cpp", 1));
    char* b = static_cast<char*>(TrackedAlloc(4, "b.cpp", 2));
    char* c = static_cast<char*>(TrackedAlloc(4, "c.cpp", 3));
    memcpy(b, "WXYZ", 4);
    auto* hb = reinterpret_cast<TrackedBlockHeader*>(b - kTrackedHeaderSize);
    const uint16_t oldId = hb->data.id;
    b = static_cast<char*>(TrackedRealloc(b, 4000, "grow.cpp", 9));
    ASSERT_NE(b, nullptr);
    hb = reinterpret_cast<TrackedBlockHeader*>(b - kTrackedHeaderSize);
    EXPECT_EQ(memcmp(b, "WXYZ", 4), 0);
    for (int i = 4; i < 4000; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_NE(hb->data.id, oldId);
    EXPECT_STREQ(hb->data.name, "grow.cpp");
    EXPECT_EQ(hb->data.line, 9);
    // Still between a and c.
    EXPECT_EQ(hb->data.prev, reinterpret_cast<TrackedBlockHeader*>(a - kTrackedHeaderSize));
    EXPECT_EQ(hb->data.next, reinterpret_cast<TrackedBlockHeader*>(c - kTrackedHeaderSize));
    EXPECT_EQ(CheckAllTrackedBlocks(), 0);
    TrackedFree(a);
    TrackedFree(b);
    TrackedFree(c);
    EXPECT_EQ(CheckAllTrackedBlocks(), 0);
}

TEST(TrackedMemory, NameKeepsTheLast15Characters) {
    char* p = static_cast<char*>(TrackedAlloc(1, "C:\\work\\graphics\\d3d\\texture.cpp", 70000));
    auto* h = reinterpret_cast<TrackedBlockHeader*>(p - kTrackedHeaderSize);
    EXPECT_STREQ(h->data.name, "d3d\\texture.cpp");
    EXPECT_EQ(h->data.line, 70000 & 0xFFFF);
    TrackedFree(p);
}

TEST(TrackedMemory, DumpListsNewestFirstWithDataAndTotals) {
    // Free everything earlier tests (and the runner) may hold so the totals are ours alone.
    ASSERT_EQ(g_TrackedMemory.count, 0);
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    char* a = static_cast<char*>(TrackedCalloc(3, "a.cpp", 5));
    memcpy(a, "A\nB", 3);
    char* b = static_cast<char*>(TrackedAlloc(20, nullptr, 0));
    for (int i = 0; i < 20; ++i) b[i] = static_cast<char>('a' + i);
    b[1] = static_cast<char>(0xFF);
    const int idA = reinterpret_cast<TrackedBlockHeader*>(a - kTrackedHeaderSize)->data.id;
    const int idB = reinterpret_cast<TrackedBlockHeader*>(b - kTrackedHeaderSize)->data.id;
    EXPECT_EQ(DumpTrackedAlloc(), -1);
    const std::string expected =
        "\r\nAlloc memory dump\r\n" +
        BlockLine(b, 20, "", 0, idB, "a.cdefghijklmnop",
                  "61 ff 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70") +
        BlockLine(a, 3, "a.cpp", 5, idA, "A.B", "41 0a 42") + "\tTotal size:23(0.022kb)  Alloc num:2\r\n\r\n";
    EXPECT_EQ(ReadLogBytes(), expected);
    TrackedFree(a);
    TrackedFree(b);
}

// Live blocks past 2 GB (and below 4 GB) together: the totals line shows the size they hold.
TEST(TrackedMemory, DumpShowsATotalPastTwoGigabytes) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    const int total = g_TrackedMemory.totalSize;
    const int count = g_TrackedMemory.count;
    g_TrackedMemory.totalSize = static_cast<int>(3000000000u);  // 3,000,000,000 bytes = 2,929,687.5 kB
    DumpTrackedAlloc();
    g_TrackedMemory.totalSize = total;
    const std::string line = "\tTotal size:3000000000(2929687.500kb)  Alloc num:" + std::to_string(count) + "\r\n";
    EXPECT_NE(ReadLogBytes().find(line), std::string::npos) << ReadLogBytes();
}

TEST(TrackedMemory, ZeroSizeBlocksAreTracedByDefault) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    void* p = TrackedAlloc(0, "z.cpp", 1);
    ASSERT_NE(p, nullptr);
    const int id = reinterpret_cast<TrackedBlockHeader*>(static_cast<char*>(p) - kTrackedHeaderSize)->data.id;
    const std::string line = BlockLine(p, 0, "z.cpp", 1, id, "", "");
    EXPECT_EQ(line.substr(line.size() - 6), "<> ]\r\n");
    EXPECT_EQ(ReadLogBytes(), "mem alloc  " + line);
    TrackedFree(p);
}

TEST(TrackedMemory, DamagedHeaderIsReported) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    char* p = static_cast<char*>(TrackedAlloc(8, "d.cpp", 1));
    auto* h = reinterpret_cast<TrackedBlockHeader*>(p - kTrackedHeaderSize);
    h->data.name[0] = 'X';
    EXPECT_EQ(CheckAllTrackedBlocks(), -1);
    EXPECT_NE(ReadLogBytes().find("以下のメモリ確保情報が破損しました"), std::string::npos);
    h->data.name[0] = 'd';
    EXPECT_EQ(CheckAllTrackedBlocks(), 0);
    TrackedFree(p);
}

TEST(TrackedMemory, WhollyOverwrittenHeaderIsReportedWithoutReadingPastIt) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    char* p = static_cast<char*>(TrackedAlloc(300, "w.cpp", 7));
    MemFill(p, 'B', 300);
    auto* h = reinterpret_cast<TrackedBlockHeader*>(p - kTrackedHeaderSize);
    const TrackedBlockHeader saved = *h;
    // An underrun by the block in front: no NUL left in either half, and the halves differ.
    MemFill(&h->data, 'A', sizeof h->data);
    MemFill(&h->mirror, 'C', sizeof h->mirror);
    EXPECT_EQ(CheckAllTrackedBlocks(), -1);
    *h = saved;
    const std::string log = ReadLogBytes();
    EXPECT_NE(log.find("file:AAAAAAAAAAAAAAA  line:"), std::string::npos);  // the name shows 15 characters
    EXPECT_NE(log.find("data:<BBBBBBBBBBBBBBBB> [42 42"), std::string::npos);
    TrackedFree(p);
}

// A small block whose size field alone was overwritten: the line shows only the bytes that the
// undamaged half says the block holds (reading 16 would run past a 3-byte block).
TEST(TrackedMemory, DamagedSizeShowsNoMoreThanTheBlockHolds) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    char* p = static_cast<char*>(TrackedAlloc(3, "s.cpp", 2));
    memcpy(p, "xyz", 3);
    auto* h = reinterpret_cast<TrackedBlockHeader*>(p - kTrackedHeaderSize);
    h->data.size = 4000;
    EXPECT_EQ(CheckAllTrackedBlocks(), -1);
    EXPECT_NE(ReadLogBytes().find("data:<xyz> [78 79 7a]\r\n"), std::string::npos);
    h->data.size = 3;
    TrackedFree(p);
}

// The library's own blocks name no caller: the leak dump lines are part of the log. A library
// resize also drops the name of a block that came with one.
TEST(TrackedMemory, LibraryBlocksCarryNoCallerName) {
    char data[4] = {};
    const StreamHandle s = OpenMemStream(data, 4);
    ASSERT_NE(s, 0);
    void* named = TrackedAlloc(8, "game.cpp", 12);
    void* blocks[] = {reinterpret_cast<void*>(s), LibraryAlloc(5), LibraryCalloc(6),
                      LibraryRealloc(nullptr, 7), LibraryRealloc(named, 9)};
    for (void* p : blocks) {
        ASSERT_NE(p, nullptr);
        const auto* h = reinterpret_cast<const TrackedBlockHeader*>(static_cast<const char*>(p) - kTrackedHeaderSize);
        EXPECT_STREQ(h->data.name, "") << h->data.size;
        EXPECT_EQ(h->data.line, 0) << h->data.size;
    }
    CloseMemStream(s);
    for (int i = 1; i < 5; ++i) TrackedFree(blocks[i]);
}

TEST(TrackedMemory, ImpossibleSizesAreRefused) {
    StartTestLog();
    const int count = g_TrackedMemory.count;
    EXPECT_EQ(TrackedAlloc(-1, nullptr, 0), nullptr);
    void* p = TrackedAlloc(16, nullptr, 0);
    EXPECT_EQ(TrackedRealloc(p, -5, nullptr, 0), nullptr);  // the old block stays valid
    EXPECT_EQ(CheckAllTrackedBlocks(), 0);
    TrackedFree(p);
    EXPECT_EQ(g_TrackedMemory.count, count);
    EXPECT_NE(ReadLogBytes().find("Alloc memory dump"), std::string::npos);
}

}  // namespace
