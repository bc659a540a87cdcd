// The log and tracked memory are used by the game's thread and by worker threads (the movie decoder
// allocates, a failed allocation logs): whole lines and a consistent block list under contention.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/memory.h"
#include "log_capture.h"

namespace {

// Four threads each log 100 distinct lines; if lines were interleaved or lost, the set would not
// hold all 400 exact strings.
TEST(Threads, LogLinesStayWhole) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) AddLogTextF("thread %d line %d", t, i);
        });
    for (std::thread& th : threads) th.join();
    std::istringstream in(ReadLogBytes());
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.insert(line);
    ASSERT_EQ(lines.size(), 400u);
    // Each expected line ends in "\r" because getline strips only the "\n" of the line ending.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(lines.count("thread " + std::to_string(t) + " line " + std::to_string(i) + "\r"), 1u);
}

TEST(Threads, TrackedListStaysConsistent) {
    // Blocks already tracked before the test are the baseline the counts must return to.
    const int count = g_TrackedMemory.count, total = g_TrackedMemory.totalSize;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::vector<void*> held;
            // Each thread keeps at most eight blocks of 1 to 64 bytes, grows every third one to
            // 100 bytes and frees the oldest, so allocations and frees from all threads overlap.
            for (int i = 0; i < 2000; ++i) {
                held.push_back(TrackedAlloc(1 + (i + t) % 64, "threads.cpp", i));
                if (i % 3 == 0) held.back() = TrackedRealloc(held.back(), 100, "threads.cpp", i);
                if (held.size() > 8) {
                    TrackedFree(held.front());
                    held.erase(held.begin());
                }
            }
            for (void* p : held) TrackedFree(p);
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(g_TrackedMemory.count, count);
    EXPECT_EQ(g_TrackedMemory.totalSize, total);
    EXPECT_EQ(CheckAllTrackedBlocks(), 0);
}

}  // namespace
