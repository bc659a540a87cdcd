// Read throughput (MB/s of file content delivered to the caller) of the same 8 MB file read from a
// folder on the disk, from a QVA archive where it is packed, and from one where it is stored; and
// of the decoder alone. Results: bench/results/file_archive.md.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "file/file_access.h"
#include "file/qva_format.h"
#include "qva_writer.h"

namespace {

// 8u << 20 is 8,388,608 bytes (8 MiB). Every read is checked against this size, and every byte
// rate is computed from it.
constexpr size_t kSize = 8u << 20;

// Get builds this once, and all four benchmarks share it. dir is the temporary folder, data is the
// source content, and packed is the bare encoded stream that BM_DecodeOnly uses.
struct Fixture {
    std::string dir;
    std::vector<uint8_t> data;
    std::vector<uint8_t> packed;
};

// Game-like content: runs of words from a small vocabulary (compress well) mixed with noise
// (compresses not at all) in about a quarter of the bytes.
std::vector<uint8_t> MakeData() {
    // A fixed seed makes every run build the same bytes, so the compression ratio and timings can
    // be compared between runs.
    std::mt19937 rng(99);
    static const char* words[] = {"graph", "sound", "ball", "ring", "chain", "score", "left", "right", "drop", "  ", "\r\n", "0123"};
    std::vector<uint8_t> d;
    d.reserve(kSize);
    while (d.size() < kSize) {
        // One draw in 40 starts a run of 64 random bytes, and every other draw appends a whole
        // word. The size checks in the inner loops cut the last run or word, so the vector ends at
        // exactly kSize.
        if (rng() % 40 == 0) {
            for (int i = 0; i < 64 && d.size() < kSize; ++i) d.push_back(static_cast<uint8_t>(rng()));
        } else {
            // The % 12 matches the twelve entries of words.
            const std::string w = words[rng() % 12];
            for (char c : w) {
                if (d.size() < kSize) d.push_back(static_cast<uint8_t>(c));
            }
        }
    }
    return d;
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The fixture is built on the first call and lives for the rest of the process. Each benchmark
// calls Get before its timed loop, so building it is never timed.
Fixture& Get() {
    static Fixture* fx = nullptr;
    if (fx) return *fx;
    fx = new Fixture;
    char name[] = "/tmp/qv-bench-file-XXXXXX";
    // mkdtemp replaces the XXXXXX in name in place, and no later step can work without the folder,
    // hence the abort.
    if (!mkdtemp(name)) abort();
    fx->dir = name;
    fx->data = MakeData();
    // There is one entry, data.bin, so every case reads the same relative name. Only plain/ is
    // created on disk, and the packed and stored paths in ReadWhole name folders that exist only
    // as packed.QVA and stored.QVA.
    std::vector<QvaWriterItem> items(1);
    items[0].Path = "data.bin";
    items[0].Data = fx->data;
    std::string sub = fx->dir + "/plain";
    mkdir(sub.c_str(), 0755);
    Save(sub + "/data.bin", fx->data);
    Save(fx->dir + "/packed.QVA", QvaBuildArchive(items));
    // The same item list is written again with Packed cleared, so the second archive holds the
    // same content stored.
    items[0].Packed = false;
    Save(fx->dir + "/stored.QVA", QvaBuildArchive(items));
    // The bare packed stream is kept so that BM_DecodeOnly times the decoder without any file or
    // archive work.
    fx->packed = QvaPack(fx->data.data(), fx->data.size());
    g_Log.UserWindowFlag = 1;
    // File access is set up once here, before the first FileOpen in ReadWhole.
    InitFileAccess();
    SelectFileAccessTable(nullptr);
    return *fx;
}

// Each iteration opens, reads and closes the file, so opening is part of the time. With 64 KB
// chunks an 8 MiB file takes 128 full reads, then one that returns 0.
void ReadWhole(benchmark::State& state, const char* folder) {
    Fixture& fx = Get();
    const std::string path = fx.dir + "/" + folder + "/data.bin";
    std::vector<uint8_t> buf(64 * 1024);
    for (auto _ : state) {
        const FileHandle h = FileOpen(path.c_str(), 0, 1, 0);
        if (!h) {
            state.SkipWithError("open failed");
            return;
        }
        size_t total = 0;
        int n;
        while ((n = FileRead(buf.data(), 1, buf.size(), h)) > 0) total += static_cast<size_t>(n);
        FileClose(h);
        // A short read marks the run as an error, but the loop still continues.
        if (total != kSize) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf.data());
    }
    // The byte count is the content delivered to the caller, so the packed case reports its
    // decompressed size and not the archive's size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_PlainFile(benchmark::State& state) { ReadWhole(state, "plain"); }
void BM_ArchivePacked(benchmark::State& state) { ReadWhole(state, "packed"); }
void BM_ArchiveStored(benchmark::State& state) { ReadWhole(state, "stored"); }

void BM_DecodeOnly(benchmark::State& state) {
    Fixture& fx = Get();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        if (QvaDecode(fx.packed.data(), fx.packed.size(), out.data(), out.size()) != static_cast<int64_t>(kSize)) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    // ratio is the packed size over the original size. For example, 2 MiB packed gives 0.25, and
    // lower means better compression.
    state.counters["ratio"] = static_cast<double>(fx.packed.size()) / static_cast<double>(kSize);
}

// UseRealTime counts wall time, so waits on the file system show in the results.
BENCHMARK(BM_PlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchivePacked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveStored)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
