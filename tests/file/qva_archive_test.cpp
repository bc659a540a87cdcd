// The archive-aware file set: a folder and its QVA archive give the same bytes, sizes and find
// results; path resolution; archive sharing; reads, seeks and asynchronous reads inside archives;
// and damaged archives that must fail cleanly. Runs in the host build and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"
#include "file/file_access.h"
#include "file/qva_archive.h"
#include "file/raw_file.h"
#include "file/stream.h"
#include "qva_writer.h"

namespace fs = std::filesystem;

namespace {

std::string g_logText;
void CaptureLog(const char* text) { g_logText += text; }

// Narrow names go straight to the runtime (the system's code page), so Shift-JIS names arrive as
// they are; std::filesystem would convert them through another locale. Folders are ASCII here.
void WriteBytes(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& data) {
    const std::string path = folder.string() + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& data) {
    WriteBytes(p.parent_path(), p.filename().string(), data);
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A FILETIME of 2020-01-02 03:04:05 UTC.
constexpr uint64_t kSomeTime = (1577934245ull + 11644473600ull) * 10000000ull;

std::vector<QvaWriterItem> SampleItems() {
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(70000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng() % 5 == 0 ? rng() : 'a' + rng() % 4);
    std::vector<QvaWriterItem> items(8);
    items[0].Path = "a.txt";
    items[0].Data = Bytes("hello, archive world. hello, archive world. hello!\n");
    items[1].Path = "Stored.bin";
    items[1].Data = Bytes("0123456789");
    items[1].Packed = false;
    items[2].Path = "empty.dat";
    items[3].Path = "sub/b.bin";
    items[3].Data = noise;
    items[4].Path = "sub/deep/c.txt";
    items[4].Data = std::vector<uint8_t>(9000, 'z');
    items[4].Packed = false;
    items[5].Path = "sub/emptydir";
    items[5].Folder = true;
    items[6].Path = "\x83\x65\x83\x58\x83\x67.txt";  // a Shift-JIS name
    items[6].Data = Bytes("sjis");
    items[7].Path = "sub/A1.png";
    items[7].Data = Bytes("not really a picture");
    for (auto& it : items) it.CreationTime = it.LastWriteTime = kSomeTime;
    return items;
}

std::vector<uint8_t> ReadAllThrough(const char* path, int chunk, int async = 0) {
    std::vector<uint8_t> out;
    const FileHandle h = FileOpen(path, 0, 1, async);
    if (!h) return {0xDE, 0xAD};
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    for (;;) {
        const int n = FileRead(buf.data(), 1, buf.size(), h);
        while (!FileIdleCheck(h)) RawFileYield(0);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    EXPECT_NE(FileEof(h), 0);
    FileClose(h);
    return out;
}

int SizeThrough(const char* path) {
    const FileHandle h = FileOpen(path, 0, 1, 0);
    if (!h) return -1;
    FileSeek(h, 0, 2);
    const int size = FileTell(h);
    FileClose(h);
    return size;
}

typedef std::tuple<std::string, int, uint32_t> FindRow;

std::vector<FindRow> FindAll(const char* pattern) {
    std::vector<FindRow> rows;
    FindFileInfo info;
    const FindHandle f = FileFindFirst(pattern, &info);
    if (f == -1) return rows;
    do {
        rows.emplace_back(info.Name, info.DirFlag, info.DirFlag ? 0u : info.SizeL);
    } while (FileFindNext(f, &info) == 0);
    EXPECT_EQ(FileFindNext(f, &info), -1);
    FileFindClose(f);
    return rows;
}

class QvaArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Log.UserWindowFlag = 1;  // log lines go to the capture only
        g_logText.clear();
        SetDebugOutputSink(CaptureLog);
        saved_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("qv-qva-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
        InitFileAccess();
        SelectFileAccessTable(nullptr);
        InitStreamFuncs();
        items_ = SampleItems();
        for (const auto& it : items_) {
            if (it.Folder) {
                fs::create_directories(root_ / "data" / fs::path(it.Path));
            } else {
                WriteBytes(root_ / "data", it.Path, it.Data);
            }
        }
        // The archive is made from the folder on the disk, as a shipped archive would be.
        std::vector<QvaWriterItem> fromDisk = QvaItemsFromFolder((root_ / "data").string());
        ASSERT_EQ(fromDisk.size(), items_.size() + 2);  // with the folders "sub" and "sub/deep"
        for (auto& d : fromDisk) {
            for (const auto& it : items_) {
                if (it.Path == d.Path) d.Packed = it.Packed;  // the same files stay stored
            }
        }
        WriteBytes(root_ / "arch.QVA", QvaBuildArchive(fromDisk));
        // Every relative path below is resolved from the folder set here.
        FileSetDir(root_.string().c_str());
        char current[260] = {};
        FileGetDir(current);
        ASSERT_TRUE(fs::equivalent(fs::path(current), root_)) << current;
    }
    void TearDown() override {
        TermFileAccess();
        fs::current_path(saved_);
        std::error_code ec;
        fs::remove_all(root_, ec);
        SetDebugOutputSink(nullptr);
        g_Log.UserWindowFlag = 0;
    }
    // The archive file's key in the archive table: the full, upper-cased prefix with ".QVA".
    std::string ArchiveKey(const char* name) {
        char full[kQvaPathMax];
        MakeFullPath(name, full);
        return std::string(full) + ".QVA";
    }

    fs::path saved_;
    fs::path root_;
    std::vector<QvaWriterItem> items_;
};

TEST_F(QvaArchiveTest, FolderAndArchiveGiveTheSameBytesSizesAndFinds) {
    for (const auto& it : items_) {
        if (it.Folder) continue;
        std::string rel = it.Path;
        std::replace(rel.begin(), rel.end(), '/', '\\');
        const std::string fromDisk = "data\\" + rel;
        const std::string fromArchive = "arch\\" + rel;
        for (int chunk : {1, 7, 4096, 100000}) {
            EXPECT_EQ(ReadAllThrough(fromArchive.c_str(), chunk), it.Data) << rel << " chunk " << chunk;
            EXPECT_EQ(ReadAllThrough(fromDisk.c_str(), chunk), it.Data) << rel << " chunk " << chunk;
        }
        EXPECT_EQ(ReadAllThrough(fromArchive.c_str(), 333, 1), it.Data) << rel << " asynchronous";
        EXPECT_EQ(SizeThrough(fromArchive.c_str()), static_cast<int>(it.Data.size()));
        EXPECT_EQ(SizeThrough(fromDisk.c_str()), static_cast<int>(it.Data.size()));
    }
    // Lower-case, slashes and "." / ".." in the path do not matter.
    EXPECT_EQ(ReadAllThrough("ARCH/sub/./deep/../deep/C.TXT", 100), items_[4].Data);

    for (const char* sub : {"sub\\*", "sub\\deep\\*", "sub\\*.png", "sub\\?1.*", "*.txt", "sub\\emptydir\\*"}) {
        auto disk = FindAll(("data\\" + std::string(sub)).c_str());
        auto arch = FindAll(("arch\\" + std::string(sub)).c_str());
        std::sort(disk.begin(), disk.end());
        std::sort(arch.begin(), arch.end());
        if (std::string(sub).find('\\') == std::string::npos) {
            // The archive's root is the folder itself: it lists "." but no "..".
            disk.erase(std::remove(disk.begin(), disk.end(), FindRow("..", 1, 0)), disk.end());
        }
        EXPECT_EQ(arch, disk) << sub;
    }
    // "." and ".." come first in a sub-folder, then the entries in their stored order.
    const auto rows = FindAll("arch\\sub\\*");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(std::get<0>(rows[0]), ".");
    EXPECT_EQ(std::get<0>(rows[1]), "..");
    const auto rootRows = FindAll("arch\\*");
    ASSERT_FALSE(rootRows.empty());
    EXPECT_EQ(std::get<0>(rootRows[0]), ".");
    EXPECT_NE(std::get<0>(rootRows[1]), "..");
    EXPECT_TRUE(FindAll("arch\\nothing*").empty());
    EXPECT_TRUE(FindAll("arch\\missing\\*").empty());
    EXPECT_EQ(QvaArchiveRefCount(ArchiveKey("arch").c_str()), 0);  // every find gave its reference back
}

TEST_F(QvaArchiveTest, FindReportsStoredNamesAndDates) {
#ifdef QV_HOST
    setenv("TZ", "UTC", 1);
    tzset();
#endif
    WriteBytes(root_ / "dated.QVA", QvaBuildArchive(items_));  // items with their times
    FindFileInfo info;
    const FindHandle f = FileFindFirst("dated\\SUB\\b.*", &info);
    ASSERT_NE(f, -1);
    EXPECT_STREQ(info.Name, "b.bin");
    EXPECT_EQ(info.DirFlag, 0);
    EXPECT_EQ(info.SizeL, 70000u);
    EXPECT_EQ(info.SizeH, 0u);
#ifdef QV_HOST
    EXPECT_EQ(info.LastWriteTime.Year, 2020);
    EXPECT_EQ(info.LastWriteTime.Mon, 1);
    EXPECT_EQ(info.LastWriteTime.Day, 2);
    EXPECT_EQ(info.LastWriteTime.Hour, 3);
    EXPECT_EQ(info.LastWriteTime.Min, 4);
    EXPECT_EQ(info.LastWriteTime.Sec, 5);
#else
    EXPECT_EQ(info.LastWriteTime.Year, 2020);
    EXPECT_EQ(info.LastWriteTime.Min, 4);
    EXPECT_EQ(info.LastWriteTime.Sec, 5);
#endif
    FileFindClose(f);
    const FindHandle dir = FileFindFirst("dated\\sub\\emptydir", &info);
    ASSERT_NE(dir, -1);
    EXPECT_EQ(info.DirFlag, 1);
    FileFindClose(dir);
}

TEST_F(QvaArchiveTest, ArchiveShadowsTheFolderAndTheLeftmostArchiveWins) {
    // both/ on disk holds only.txt; both.QVA holds other.txt: only the archive is looked at.
    WriteBytes(root_ / "both" / "only.txt", Bytes("disk"));
    std::vector<QvaWriterItem> other(1);
    other[0].Path = "other.txt";
    other[0].Data = Bytes("from archive");
    WriteBytes(root_ / "both.QVA", QvaBuildArchive(other));
    EXPECT_EQ(FileOpen("both\\only.txt", 0, 1, 0), 0);
    EXPECT_EQ(ReadAllThrough("both\\other.txt", 64), Bytes("from archive"));
    EXPECT_EQ(g_logText.find("only.txt"), std::string::npos);  // a miss is not logged

    // outer.QVA holds inner/f.txt; outer/inner.QVA on disk is never consulted.
    std::vector<QvaWriterItem> outer(1);
    outer[0].Path = "inner/f.txt";
    outer[0].Data = Bytes("outer");
    WriteBytes(root_ / "outer.QVA", QvaBuildArchive(outer));
    std::vector<QvaWriterItem> inner(1);
    inner[0].Path = "f.txt";
    inner[0].Data = Bytes("inner");
    WriteBytes(root_ / "outer" / "inner.QVA", QvaBuildArchive(inner));
    EXPECT_EQ(ReadAllThrough("outer\\inner\\f.txt", 64), Bytes("outer"));

    // The last component is never itself an archive name.
    WriteBytes(root_ / "lone.txt.QVA", QvaBuildArchive(inner));
    EXPECT_EQ(FileOpen("lone.txt", 0, 1, 0), 0);

    // A one-component relative path is looked for in the archive named after the working folder.
    fs::create_directories(root_ / "work");
    WriteBytes(root_ / "work.QVA", QvaBuildArchive(inner));
    FileSetDir((root_ / "work").string().c_str());
    EXPECT_EQ(ReadAllThrough("f.txt", 64), Bytes("inner"));
    FileSetDir(root_.string().c_str());
    // The cached prefix does not leak into other folders.
    EXPECT_EQ(ReadAllThrough("data\\a.txt", 64), items_[0].Data);
    EXPECT_EQ(ReadAllThrough("arch\\a.txt", 64), items_[0].Data);
    EXPECT_EQ(ReadAllThrough("both\\other.txt", 64), Bytes("from archive"));
}

// A path inside an archive folder is read from the archive only, also when its full path is too
// long for the archive's path buffers (256 bytes): a file that only the folder on the disk holds is
// refused, and from 256 bytes on the refusal is logged as a failed open. A long path outside any
// archive folder is still read from the disk.
TEST_F(QvaArchiveTest, LongPathInsideAnArchiveFolderIsNeverReadFromTheDisk) {
    const size_t prefix = ArchiveKey("arch").size() - 4;  // the full path of arch, without ".QVA"
    // A relative path below `top` (arch or data, both four bytes) whose full path is `length` bytes:
    // folders of 99 bytes, then the name.
    auto pathOfLength = [&](const char* top, size_t length) {
        size_t left = length - prefix - 1;
        std::string rel = top;
        while (left > 150) {
            rel += "\\" + std::string(99, 'd');
            left -= 100;
        }
        return rel + "\\" + std::string(left - 4, 'f') + ".txt";
    };
    auto onDisk = [&](const std::string& rel) {
        std::string p = rel;
        std::replace(p.begin(), p.end(), '\\', '/');
        return (root_ / p).string();
    };
    const char kOpenFailed[] = "ファイルのオープンに失敗しました";
    for (const size_t length : {255u, 256u, 262u}) {
        SCOPED_TRACE(length);
        const std::string rel = pathOfLength("arch", length);
        WriteBytes(fs::path(onDisk(rel)), Bytes("disk only"));
        const FileHandle raw = RawFileOpen(rel.c_str(), 0, 1, 0);
        ASSERT_NE(raw, 0);  // the plain set finds the file on the disk
        RawFileClose(raw);
        char full[kQvaPathMax];
        EXPECT_EQ(MakeFullPath(rel.c_str(), full), length < kQvaPathMax ? 0 : -1);
        if (length < kQvaPathMax) {
            EXPECT_EQ(std::strlen(full), length);
        }

        g_logText.clear();
        EXPECT_EQ(FileOpen(rel.c_str(), 0, 1, 0), 0);
        EXPECT_EQ(FileOpen(rel.c_str(), 0, 1, 1), 0);
        // Not in the archive is not worth a line; a path the archive cannot take is a failed open.
        EXPECT_EQ(g_logText.find(kOpenFailed) != std::string::npos, length >= kQvaPathMax) << g_logText;
        // Its folder is not listed from the disk either.
        const std::string folder = rel.substr(0, rel.find_last_of('\\'));
        EXPECT_TRUE(FindAll((folder + "\\*").c_str()).empty());
        EXPECT_TRUE(FindAll(rel.c_str()).empty());
        EXPECT_EQ(QvaArchiveRefCount(ArchiveKey("arch").c_str()), 0);  // every reference given back

        const std::string plain = pathOfLength("data", length);
        WriteBytes(fs::path(onDisk(plain)), Bytes("plain"));
        EXPECT_EQ(ReadAllThrough(plain.c_str(), 64), Bytes("plain"));
    }
    EXPECT_EQ(ReadAllThrough("arch\\a.txt", 64), items_[0].Data);
}

TEST_F(QvaArchiveTest, ArchivesAreSharedAndKeptUntilShutDown) {
    const std::string key = ArchiveKey("arch");
    const FileHandle a = FileOpen("arch\\a.txt", 0, 1, 0);
    const FileHandle b = FileOpen("arch\\sub\\b.bin", 0, 1, 0);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(QvaArchiveRefCount(key.c_str()), 2);
    EXPECT_EQ(QvaOpenArchiveCount(), 1);
    EXPECT_EQ(FileOpen("arch\\nope.txt", 0, 1, 0), 0);  // a miss gives its reference back
    EXPECT_EQ(QvaArchiveRefCount(key.c_str()), 2);
    FileClose(a);
    FileClose(b);
    EXPECT_EQ(QvaArchiveRefCount(key.c_str()), 0);
    EXPECT_EQ(QvaOpenArchiveCount(), 1);
    TermFileAccess();
    EXPECT_EQ(QvaArchiveRefCount(key.c_str()), -1);
    EXPECT_EQ(QvaOpenArchiveCount(), 0);
}

// A second start-up (InitFileAccess again) while files of the first are still open: they keep their
// archives and read on correctly; once closed, shut-down leaves no archive and no block behind.
// An archive nothing refers to any more is closed at that start-up.
TEST_F(QvaArchiveTest, SecondStartUpKeepsTheArchivesOfOpenFiles) {
    const int blocksBefore = g_TrackedMemory.count;
    const std::string key = ArchiveKey("arch");
    WriteBytes(root_ / "spare.QVA", QvaBuildArchive(items_));
    const std::string spareKey = ArchiveKey("spare");
    FileClose(FileOpen("spare\\a.txt", 0, 1, 0));
    ASSERT_EQ(QvaArchiveRefCount(spareKey.c_str()), 0);
    const FileHandle stored = FileOpen("arch\\Stored.bin", 0, 1, 0);  // read from the archive file on demand
    const FileHandle packed = FileOpen("arch\\sub\\b.bin", 0, 1, 1);  // its block arrives asynchronously
    ASSERT_NE(stored, 0);
    ASSERT_NE(packed, 0);
    char first[4] = {};
    ASSERT_EQ(FileRead(first, 1, 3, stored), 3);

    InitFileAccess();
    SelectFileAccessTable(nullptr);
    EXPECT_EQ(QvaArchiveRefCount(key.c_str()), 2);
    EXPECT_EQ(QvaArchiveRefCount(spareKey.c_str()), -1);
    EXPECT_EQ(QvaOpenArchiveCount(), 1);
    char rest[16] = {};
    EXPECT_EQ(FileRead(rest, 1, sizeof rest, stored), 7);
    EXPECT_STREQ(rest, "3456789");
    std::vector<uint8_t> noise(items_[3].Data.size());
    EXPECT_EQ(FileRead(noise.data(), 1, noise.size(), packed), static_cast<int>(noise.size()));
    while (!FileIdleCheck(packed)) RawFileYield(0);
    EXPECT_TRUE(noise == items_[3].Data);
    EXPECT_EQ(ReadAllThrough("arch\\a.txt", 64), items_[0].Data);  // and new opens share the archive
    EXPECT_EQ(FileClose(stored), 0);
    EXPECT_EQ(FileClose(packed), 0);
    EXPECT_EQ(QvaArchiveRefCount(key.c_str()), 0);
    TermFileAccess();
    EXPECT_EQ(QvaOpenArchiveCount(), 0);
    EXPECT_EQ(g_TrackedMemory.count, blocksBefore);
}

TEST_F(QvaArchiveTest, ReadsSeeksAndEndInsideAnArchive) {
    for (const char* path : {"arch\\Stored.bin", "data\\Stored.bin"}) {
        const bool archive = path[0] == 'a';
        const FileHandle h = FileOpen(path, 0, 1, 0);
        ASSERT_NE(h, 0);
        uint8_t buf[12] = {};
        EXPECT_EQ(FileRead(buf, 1, 0, h), 0);
        EXPECT_EQ(FileRead(buf, 0, 3, h), 0);
        EXPECT_EQ(FileTell(h), 0);
        EXPECT_EQ(FileRead(buf, 4, 3, h), 2);
        if (archive) {
            EXPECT_EQ(FileTell(h), 10);  // the archive set hands out the partial element too
            EXPECT_EQ(buf[9], '9');
        } else {
            EXPECT_EQ(FileTell(h), 8);  // the plain set only whole elements
        }
        EXPECT_EQ(FileEof(h), 0);
        EXPECT_EQ(FileRead(buf, 4, 1, h), 0);
        EXPECT_EQ(FileEof(h), -1);
        EXPECT_EQ(FileSeek(h, -4, 2), 0);
        EXPECT_EQ(FileEof(h), 0);
        EXPECT_EQ(FileTell(h), 6);
        EXPECT_EQ(FileRead(buf, 1, 2, h), 2);
        EXPECT_EQ(buf[0], '6');
        EXPECT_EQ(FileSeek(h, 100, 0), 0);  // past the end: the next read is the end
        EXPECT_EQ(FileRead(buf, 1, 4, h), 0);
        EXPECT_EQ(FileEof(h), -1);
        FileSeek(h, 2, 0);
        FileSeek(h, 3, 1);
        EXPECT_EQ(FileTell(h), 5);
        EXPECT_EQ(FileRead(buf, 2, SIZE_MAX / 2 + 3, h), archive ? 2 : 2);  // size x count would wrap
        EXPECT_EQ(FileClose(h), 0);
    }
    // Seeks inside an archive are clamped to the file.
    const FileHandle h = FileOpen("arch\\a.txt", 0, 1, 0);
    FileSeek(h, -5, 0);
    EXPECT_EQ(FileTell(h), 0);
    FileSeek(h, 1000, 1);
    EXPECT_EQ(FileTell(h), static_cast<int>(items_[0].Data.size()));
    FileClose(h);

    // A handle that no open returned.
    const FileHandle bad = static_cast<FileHandle>(static_cast<int32_t>(0xF0000000u | 77u));
    uint8_t b;
    EXPECT_EQ(FileClose(bad), -1);
    EXPECT_EQ(FileTell(bad), -1);
    EXPECT_EQ(FileSeek(bad, 0, 0), -1);
    EXPECT_EQ(FileRead(&b, 1, 1, bad), -1);
    EXPECT_EQ(FileEof(bad), -1);
    EXPECT_EQ(FileIdleCheck(bad), -1);
    EXPECT_EQ(FileClose(static_cast<FileHandle>(12345)), -1);
}

TEST_F(QvaArchiveTest, AsynchronousReadsCompleteAtTheIdleCheck) {
    // Stored file: the read returns the count at once; the bytes are there once idle says so.
    const FileHandle s = FileOpen("arch\\sub\\deep\\c.txt", 0, 1, 1);
    ASSERT_NE(s, 0);
    std::vector<uint8_t> buf(9000, 0);
    EXPECT_EQ(FileRead(buf.data(), 1, buf.size(), s), 9000);
#ifdef QV_HOST
    EXPECT_EQ(buf[0], 0);  // the host worker stand-in has not run yet
    EXPECT_EQ(FileIdleCheck(s), 0);
#endif
    while (!FileIdleCheck(s)) RawFileYield(0);
    EXPECT_EQ(buf, items_[4].Data);
    FileClose(s);

    // Packed file: decoded once its packed block has arrived.
    const FileHandle p = FileOpen("arch\\sub\\b.bin", 0, 1, 1);
    ASSERT_NE(p, 0);
#ifdef QV_HOST
    EXPECT_EQ(FileIdleCheck(p), 0);
#endif
    while (!FileIdleCheck(p)) RawFileYield(0);
    std::vector<uint8_t> out(70000);
    EXPECT_EQ(FileRead(out.data(), 1, out.size(), p), 70000);
    EXPECT_EQ(out, items_[3].Data);
    FileClose(p);

    // Reading or closing without polling first completes the pending work.
    const FileHandle q = FileOpen("arch\\sub\\b.bin", 0, 1, 1);
    EXPECT_EQ(FileRead(out.data(), 1, 10, q), 10);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, items_[3].Data.begin()));
    FileClose(q);
    const FileHandle r = FileOpen("arch\\Stored.bin", 0, 1, 1);
    FileRead(out.data(), 1, 5, r);
    FileClose(r);
}

TEST_F(QvaArchiveTest, OpenFileTableHasRoomFor512) {
    std::vector<FileHandle> open;
    for (int i = 0; i < kQvaOpenFileMax; ++i) {
        open.push_back(FileOpen(i % 2 ? "arch\\Stored.bin" : "data\\Stored.bin", 0, 1, 0));
        ASSERT_NE(open.back(), 0) << i;
    }
    g_logText.clear();
    EXPECT_EQ(FileOpen("arch\\a.txt", 0, 1, 0), 0);
    EXPECT_NE(g_logText.find("同時に開けるファイルの数が限界を超えました"), std::string::npos);
    EXPECT_EQ(FileClose(open[7]), 0);
    const FileHandle again = FileOpen("arch\\a.txt", 0, 1, 0);
    EXPECT_EQ(again, open[7]);  // the first free slot is reused
    open[7] = again;
    for (FileHandle h : open) EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(QvaArchiveRefCount(ArchiveKey("arch").c_str()), 0);
}

TEST_F(QvaArchiveTest, FileStreamsReadThroughTheTable) {
    DataStream ds{g_FileStreamFuncs, FileOpen("arch\\a.txt", 0, 1, 0)};
    ASSERT_NE(ds.Handle, 0);
    char buf[6] = {};
    EXPECT_EQ(ds.Funcs.Read(buf, 1, 5, ds.Handle), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(ds.Funcs.Tell(ds.Handle), 5);
    EXPECT_NE(ds.Funcs.IdleCheck(ds.Handle), 0);
    EXPECT_EQ(ds.Funcs.Seek(ds.Handle, 0, 2), 0);
    EXPECT_EQ(ds.Funcs.Read(buf, 1, 1, ds.Handle), 0);
    EXPECT_NE(ds.Funcs.Eof(ds.Handle), 0);
    EXPECT_EQ(ds.Funcs.Close(ds.Handle), 0);
}

TEST_F(QvaArchiveTest, OlderVersionsAndTheSecondKeyAreRead) {
    for (int version : {0, 1, 3}) {
        for (bool second : {false, true}) {
            QvaWriterOptions o;
            o.Version = version;
            o.SecondKey = second;
            const std::string name = "v" + std::to_string(version) + (second ? "b" : "a");
            WriteBytes(root_ / (name + ".QVA"), QvaBuildArchive(items_, o));
            EXPECT_EQ(ReadAllThrough((name + "\\sub\\b.bin").c_str(), 5000), items_[3].Data) << name;
            EXPECT_EQ(ReadAllThrough((name + "\\Stored.bin").c_str(), 5000), items_[1].Data) << name;
        }
    }
    // A key the reader does not know: not an archive, with a log line; the folder is then absent.
    QvaWriterOptions o;
    o.KeyText = "secret";
    WriteBytes(root_ / "keyed.QVA", QvaBuildArchive(items_, o));
    EXPECT_EQ(FileOpen("keyed\\a.txt", 0, 1, 0), 0);
    EXPECT_NE(g_logText.find("KEYED.QVA"), std::string::npos);
}

// An archive laid out by hand from the format's description rather than by the test writer: the
// directory table first in the table block, the file table after it, a gap before the data area, and
// a packed block of the densest codes (a match code without distance bytes takes the previous
// distance plus one: 3 bytes for 8194 bytes of output).
TEST_F(QvaArchiveTest, HandLaidArchiveIsReadByteForByte) {
    std::vector<uint8_t> img;
    auto put = [&](size_t at, uint64_t v, int bytes) {
        if (img.size() < at + static_cast<size_t>(bytes)) img.resize(at + static_cast<size_t>(bytes), 0);
        for (int i = 0; i < bytes; ++i) img[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto append = [&](const std::vector<uint8_t>& b) { img.insert(img.end(), b.begin(), b.end()); };
    img.resize(24 + 8, 0);  // header, then 8 unused bytes before the data area
    const uint32_t dataArea = 32;
    // BIG.BIN: "a", a match of 4 at distance 1, then 16 codes of 8194 at distances 2, 3, ... 17.
    std::vector<uint8_t> code = {'a', 0xF0, 0x00, 0x00};
    for (int k = 0; k < 16; ++k) code.insert(code.end(), {0xF0, 0xF8, 0xFF});
    const uint32_t bigSize = 1 + 4 + 16 * 8194;
    const uint32_t bigPacked = static_cast<uint32_t>(9 + code.size());
    put(img.size(), bigSize, 4);
    put(img.size(), bigPacked, 4);
    img.push_back(0xF0);
    append(code);
    const uint32_t storedAt = static_cast<uint32_t>(img.size()) - dataArea;
    append(Bytes("stored text"));
    const uint32_t table = static_cast<uint32_t>(img.size());
    // Table block: root record at 0, SUB's record at 16, file table at 32 (root: BIG.BIN, Sub;
    // SUB: s.txt), names after it.
    const uint32_t fileTable = 32, entry = 44, names = fileTable + 3 * entry;
    std::vector<uint8_t> block(names, 0);
    auto name = [&](const std::string& stored) {
        const uint32_t at = static_cast<uint32_t>(block.size());
        std::string search;
        uint16_t check = 0;
        for (char c : stored) {
            const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            search += u;
            check = static_cast<uint16_t>(check + static_cast<uint8_t>(u));
        }
        const size_t words = (search.size() + 4) / 4;
        search.resize(words * 4, '\0');
        block.push_back(static_cast<uint8_t>(words));
        block.push_back(0);
        block.push_back(static_cast<uint8_t>(check));
        block.push_back(static_cast<uint8_t>(check >> 8));
        block.insert(block.end(), search.begin(), search.end());
        block.insert(block.end(), stored.begin(), stored.end());
        block.push_back(0);
        return at;
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(4, 0xFFFFFFFFu), put32(8, 2), put32(12, 0);      // root: no parent, 2 entries from 0
    put32(16 + 4, 0), put32(16 + 8, 1), put32(16 + 12, 2 * entry);  // SUB: parent root, 1 entry
    const uint32_t e0 = fileTable, e1 = fileTable + entry, e2 = fileTable + 2 * entry;
    put32(e0, name("Big.bin")), put32(e0 + 4, 0x20), put32(e0 + 32, 0), put32(e0 + 36, bigSize), put32(e0 + 40, bigPacked);
    put32(e1, name("Sub")), put32(e1 + 4, 0x10), put32(e1 + 32, 16), put32(e1 + 40, 0xFFFFFFFFu);
    put32(e2, name("s.txt")), put32(e2 + 4, 0x20), put32(e2 + 32, storedAt), put32(e2 + 36, 11), put32(e2 + 40, 0xFFFFFFFFu);
    append(block);
    img[0] = 'Q', img[1] = 'V';
    put(2, 3, 2);                      // version 3
    put(4, block.size(), 4);           // table-block size
    put(8, dataArea, 4);               // data area
    put(12, table, 4);                 // table block
    put(16, fileTable, 4);             // file table inside the block
    put(20, 0, 4);                     // directory table inside the block
    uint8_t key[kQvaKeySize];
    QvaMakeKey(nullptr, key);
    for (size_t i = 0; i < img.size(); ++i) img[i] ^= key[i % 12];
    WriteBytes(root_ / "hand.QVA", img);

    EXPECT_EQ(ReadAllThrough("hand\\big.bin", 4096), std::vector<uint8_t>(bigSize, 'a'));
    EXPECT_EQ(ReadAllThrough("hand\\SUB\\S.TXT", 3), Bytes("stored text"));
    const auto rows = FindAll("hand\\sub\\*");
    EXPECT_EQ(rows, (std::vector<FindRow>{{".", 1, 0}, {"..", 1, 0}, {"s.txt", 0, 11}}));
    EXPECT_EQ(FindAll("hand\\*"), (std::vector<FindRow>{{".", 1, 0}, {"Big.bin", 0, bigSize}, {"Sub", 1, 0}}));
}

// Damaged archive images: every one must fail cleanly (or, when the damage misses everything that
// is read, still give correct bytes) and never crash or hang.
struct Damage {
    const char* what;
    bool mustFail;
    std::function<void(std::vector<uint8_t>*)> apply;
};

TEST_F(QvaArchiveTest, DamagedArchivesFailCleanly) {
    std::vector<QvaWriterItem> items(3);
    items[0].Path = "a.txt";
    items[0].Data = Bytes("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbb");
    items[1].Path = "sub/s.bin";
    items[1].Data = Bytes("stored bytes");
    items[1].Packed = false;
    items[2].Path = "sub/t.txt";
    items[2].Data = Bytes("tt");
    const std::vector<uint8_t> good = QvaBuildArchive(items);
    uint8_t key[kQvaKeySize];
    QvaMakeKey(nullptr, key);
    std::vector<uint8_t> plain = good;
    QvaDescramble(plain.data(), plain.size(), 0, key);
    const uint32_t table = QvaGetU32(&plain[12]);
    const uint32_t dirTable = table + QvaGetU32(&plain[20]);
    auto put32 = [](std::vector<uint8_t>* v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) (*v)[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    // Root entries: a.txt, sub (folder); sub's entries at 2 and 3; directory records root, sub.
    const uint32_t e0 = table, eSub = table + 44, eS = table + 88;
    const Damage damages[] = {
        {"truncated to the header", true, [](auto* v) { v->resize(24); }},
        {"shorter than a header", true, [](auto* v) { v->resize(10); }},
        {"bad magic", true, [](auto* v) { (*v)[0] = 'X'; }},
        {"version 4", true, [](auto* v) { (*v)[2] = 4; }},
        {"table beyond the file", true, [&](auto* v) { put32(v, 12, static_cast<uint32_t>(v->size())); }},
        {"table size huge", true, [&](auto* v) { put32(v, 4, 0xFFFFFFF0u); }},
        {"directory table outside the block", true, [&](auto* v) { put32(v, 20, 0x7FFFFFFF); }},
        {"root has a parent", true, [&](auto* v) { put32(v, dirTable + 4, 16); }},
        {"entry count huge", true, [&](auto* v) { put32(v, dirTable + 8, 0x40000000); }},
        {"first entry beyond the table", true, [&](auto* v) { put32(v, dirTable + 12, 0xFFFFFF00u); }},
        {"name offset beyond the table", true, [&](auto* v) { put32(v, e0, 0x00FFFFFF); }},
        {"name length huge", true, [&](auto* v) {
             const uint32_t name = table + QvaGetU32(&(*v)[e0]);
             (*v)[name] = 0xFF;
             (*v)[name + 1] = 0xFF;
         }},
        {"last stored name runs off the table", true, [](auto* v) { v->back() = 'x'; }},
        {"folder record beyond the table", true, [&](auto* v) { put32(v, eSub + 32, 0x10000); }},
        {"folder listed by itself (cycle)", true, [&](auto* v) {
             put32(v, eS + 4, 0x10);   // s.bin becomes a folder...
             put32(v, eS + 32, 16);    // ...whose record is sub's own
         }},
        {"folder that points back at the root", true, [&](auto* v) { put32(v, eSub + 32, 0); }},
        {"wrong parent link", true, [&](auto* v) { put32(v, dirTable + 16 + 4, 0xFFFFFFFF); }},
        {"stored data beyond the file", true, [&](auto* v) { put32(v, eS + 32, 0x7FFFFFF0); }},
        {"stored size beyond the file", true, [&](auto* v) { put32(v, eS + 36, 0x100000); }},
        {"packed size below its header", true, [&](auto* v) { put32(v, e0 + 40, 3); }},
        {"packed size beyond the file", true, [&](auto* v) { put32(v, e0 + 40, 0x100000); }},
        {"decoded size implausible", true, [&](auto* v) { put32(v, e0 + 36, 0x7FFFFFF0); }},
        {"packed stream damaged", false, [&](auto* v) {
             const uint32_t data = QvaGetU32(&(*v)[8]) + QvaGetU32(&(*v)[e0 + 32]);
             (*v)[data + 9] ^= 0xFF;
             (*v)[data + 10] ^= 0x55;
             (*v)[data + 11] ^= 0x5A;
         }},
        {"packed header decoded size disagrees", true, [&](auto* v) {
             const uint32_t data = QvaGetU32(&(*v)[8]) + QvaGetU32(&(*v)[e0 + 32]);
             (*v)[data] ^= 1;
         }},
        {"packed header larger than the entry", true, [&](auto* v) {
             const uint32_t data = QvaGetU32(&(*v)[8]) + QvaGetU32(&(*v)[e0 + 32]);
             put32(v, data + 4, QvaGetU32(&(*v)[e0 + 40]) + 1);
         }},
        {"copy distance before the start", true, [&](auto* v) {
             // the first code a match of 4 bytes at distance 256, before any output
             const uint32_t data = QvaGetU32(&(*v)[8]) + QvaGetU32(&(*v)[e0 + 32]);
             const uint8_t escape = (*v)[data + 8];
             (*v)[data + 9] = escape;
             (*v)[data + 10] = escape == 0 ? 1 : 0;
             (*v)[data + 11] = 0xFF;
         }},
    };
    int n = 0;
    for (const Damage& d : damages) {
        std::vector<uint8_t> img = plain;
        d.apply(&img);
        QvaDescramble(img.data(), img.size(), 0, key);
        const std::string name = "bad" + std::to_string(n++);
        WriteBytes(root_ / (name + ".QVA"), img);
        const std::string a = name + "\\a.txt";
        // Synchronously, then asynchronously (which decodes only once the block has arrived):
        // whatever opens must give the right bytes, or fail (at the open, or at the read with the
        // handle reporting it) having said why.
        for (int async : {0, 1}) {
            g_logText.clear();
            const FileHandle h = FileOpen(a.c_str(), 0, 1, async);
            if (d.mustFail && !async) {
                EXPECT_EQ(h, 0) << d.what;
            }
            if (!h) {
                EXPECT_FALSE(g_logText.empty()) << d.what << " async " << async;
                continue;
            }
            while (!FileIdleCheck(h)) RawFileYield(0);
            std::vector<uint8_t> buf(100);
            const int got = FileRead(buf.data(), 1, buf.size(), h);
            buf.resize(static_cast<size_t>(std::max(got, 0)));
            if (d.mustFail) {
                EXPECT_EQ(got, -1) << d.what;
                EXPECT_NE(FileEof(h), 0) << d.what;
                EXPECT_EQ(FileIdleCheck(h), -1) << d.what;
                EXPECT_EQ(FileTell(h), -1) << d.what;
            }
            if (buf != items[0].Data) {
                EXPECT_EQ(got, -1) << d.what << " async " << async;  // never a short file
                EXPECT_FALSE(g_logText.empty()) << d.what;
            }
            FileClose(h);
        }
        FindAll((name + "\\sub\\*").c_str());
        ReadAllThrough((name + "\\sub\\s.bin").c_str(), 7);
        TermFileAccess();
    }
}

// Whole-image mode reads the same bytes and finds as reading in place, synchronously and with the
// image read completing at the archive's first use; the archive file is let go once read.
TEST_F(QvaArchiveTest, WholeImageModeReadsLikeReadingInPlace) {
    for (int mode : {1, 2}) {
        ASSERT_EQ(SetQvaWholeImageMode(mode), 0);
        for (const auto& it : items_) {
            if (it.Folder) continue;
            std::string rel = it.Path;
            std::replace(rel.begin(), rel.end(), '/', '\\');
            const std::string path = "arch\\" + rel;
            EXPECT_EQ(ReadAllThrough(path.c_str(), 4096), it.Data) << rel << " mode " << mode;
            EXPECT_EQ(ReadAllThrough(path.c_str(), 333, 1), it.Data) << rel << " mode " << mode << " asynchronous";
        }
        auto rows = FindAll("arch\\sub\\*");
        auto disk = FindAll("data\\sub\\*");
        std::sort(rows.begin(), rows.end());
        std::sort(disk.begin(), disk.end());
        EXPECT_EQ(rows, disk) << "mode " << mode;
#ifndef QV_HOST
        // The reading worker opened the archive file for itself alone; it has closed it again.
        const FileHandle other = RawFileOpen((root_ / "arch.QVA").string().c_str(), 0, 1, 1);
        EXPECT_NE(other, 0) << "mode " << mode;
        if (other) RawFileClose(other);
#endif
        TermFileAccess();
        EXPECT_EQ(QvaOpenArchiveCount(), 0);
    }
    EXPECT_EQ(SetQvaWholeImageMode(3), -1);
    SetQvaWholeImageMode(0);
}

// A whole image whose packed stream is damaged refuses the open itself, asynchronous or not.
TEST_F(QvaArchiveTest, WholeImageModeRefusesADamagedStreamAtOpen) {
    std::vector<QvaWriterItem> items(1);
    items[0].Path = "a.txt";
    items[0].Data = Bytes("abcabcabcabcabcabcabcabcabc");
    std::vector<uint8_t> img = QvaBuildArchive(items);
    uint8_t key[kQvaKeySize];
    QvaMakeKey(nullptr, key);
    QvaDescramble(img.data(), img.size(), 0, key);
    const uint32_t data = QvaGetU32(&img[8]);  // the only file starts the data area
    img[data + 9] = img[data + 8];             // a match before any output
    img[data + 10] = img[data + 8] == 0 ? 1 : 0;
    img[data + 11] = 0xFF;
    QvaDescramble(img.data(), img.size(), 0, key);
    WriteBytes(root_ / "hurt.QVA", img);
    for (int mode : {1, 2}) {
        SetQvaWholeImageMode(mode);
        for (int async : {0, 1}) {
            g_logText.clear();
            EXPECT_EQ(FileOpen("hurt\\a.txt", 0, 1, async), 0) << mode << " " << async;
            EXPECT_NE(g_logText.find("a.txt"), std::string::npos) << g_logText;
        }
        TermFileAccess();
    }
    SetQvaWholeImageMode(0);
}

TEST_F(QvaArchiveTest, ExtensionAndKeyTextSettings) {
    std::vector<QvaWriterItem> items(1);
    items[0].Path = "k.txt";
    items[0].Data = Bytes("keyed and renamed");
    QvaWriterOptions o;
    o.KeyText = "secret";
    WriteBytes(root_ / "box.PAK", QvaBuildArchive(items, o));
    EXPECT_EQ(FileOpen("box\\k.txt", 0, 1, 0), 0);  // neither the extension nor the key yet
    ASSERT_EQ(SetQvaArchiveExtension("PAK"), 0);
    EXPECT_EQ(FileOpen("box\\k.txt", 0, 1, 0), 0);  // the key is still missing
    ASSERT_EQ(SetQvaKeyText("secret"), 0);
    EXPECT_EQ(ReadAllThrough("box\\k.txt", 64), items[0].Data);
    EXPECT_EQ(FileOpen("arch\\a.txt", 0, 1, 0), 0);  // archives with the old extension are not looked for
    // Back to the defaults: the archive of the default extension and key reads again.
    SetQvaArchiveExtension(nullptr);
    SetQvaKeyText(nullptr);
    EXPECT_EQ(ReadAllThrough("arch\\a.txt", 64), items_[0].Data);
    EXPECT_EQ(SetQvaArchiveExtension(std::string(64, 'X').c_str()), -1);
    EXPECT_GE(QvaFindArchiveIndex(ArchiveKey("arch").c_str()), 0);
    EXPECT_EQ(QvaFindArchiveIndex(ArchiveKey("nothing").c_str()), -1);
}

TEST_F(QvaArchiveTest, ComplementedReadsOfTheArchiveFile) {
    WriteBytes(root_ / "bits.bin", std::vector<uint8_t>{0x00, 0x0F, 0xF0, 0x5A});
    const FileHandle f = RawFileOpen((root_ / "bits.bin").string().c_str(), 0, 1, 1);
    ASSERT_NE(f, 0);
    uint8_t buf[4] = {};
    EXPECT_EQ(QvaReadComplemented(buf, 3, f), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{0xFF, 0xF0, 0x0F}));
    EXPECT_EQ(QvaReadComplemented(buf, 2, f), -1);  // one byte left
    RawFileClose(f);
}

struct PathCase {
    const char* path;
    const char* expected;
};

TEST(MakeFullPath, DrivesSeparatorsAndDots) {
    const PathCase cases[] = {
        {"C:\\Game\\data\\a.png", "C:\\GAME\\DATA\\A.PNG"},
        {"c:/game//data/./x/../a.png", "C:\\GAME\\DATA\\A.PNG"},
        {"C:\\..\\..\\a", "C:\\A"},       // ".." never removes the drive
        {"C:\\a\\b\\..", "C:\\A\\B\\.."},  // the last component is kept as it is
        {"c:x", "C:\\X"},
        {"\\\\server\\share\\f", "\\\\SERVER\\SHARE\\F"},
        {"C:\\\x83\x5c\\a", "C:\\\x83\x5c\\A"},  // a trail byte 0x5C is not a separator
    };
    for (const PathCase& c : cases) {
        char out[kQvaPathMax];
        ASSERT_EQ(MakeFullPath(c.path, out), 0) << c.path;
        EXPECT_STREQ(out, c.expected) << c.path;
    }
    char out[kQvaPathMax];
    EXPECT_EQ(MakeFullPath(std::string(300, 'a').c_str(), out), -1);
    // Relative paths start from the current folder, upper-cased.
    char current[260];
    ASSERT_TRUE(RawFileCurrentDirectory(current, sizeof current));
    std::string upper(current);
    for (auto& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (upper.size() < 200) {
        ASSERT_EQ(MakeFullPath("x\\y", out), 0);
        EXPECT_EQ(std::string(out), upper + "\\X\\Y");
        ASSERT_EQ(MakeFullPath(nullptr, out), 0);
        EXPECT_EQ(std::string(out), upper);
    }
}

TEST(WildcardMatch, StarWithoutBacktracking) {
    const struct {
        const char* name;
        const char* pattern;
        int result;
    } cases[] = {
        {"AZ", "A*Z", 0},        {"ABXZ", "A*Z", 0},      {"AZBZ", "A*Z", -1},     {"A1.PNG", "A*.PNG", 0},
        {"A.1.PNG", "A*.PNG", -1}, {"BAAB", "*A", -1},    {"ABC", "*", 0},         {"", "*", 0},
        {"", "", 0},             {"A", "", -1},           {"", "A", -1},           {"ABC", "A?C", 0},
        {"AC", "A?C", -1},       {"ABC", "ABC", 0},       {"ABC", "ABD", -1},      {"ABC", "AB", -1},
        {"ABC", "A**C", 0},      {"\x83\x41X", "\x83\x41?", 0}, {"\x83\x42X", "\x83\x41?", -1},
        {".", "*", 0},           {"..", "*.*", 0},         {"A", "\x83", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.name, c.pattern), c.result) << c.name << " / " << c.pattern;
}

TEST(SplitPathName, SplitsAtTheLastSeparator) {
    char dir[64], name[64];
    SplitPathName("SUB\\DEEP\\*.TXT", dir, sizeof dir, name, sizeof name);
    EXPECT_STREQ(dir, "SUB\\DEEP\\");
    EXPECT_STREQ(name, "*.TXT");
    SplitPathName("*.PNG", dir, sizeof dir, name, sizeof name);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(name, "*.PNG");
    SplitPathName("C:A", dir, sizeof dir, name, sizeof name);
    EXPECT_STREQ(dir, "C:");
    EXPECT_STREQ(name, "A");
}

TEST(SelectFileAccessTable, CallersTableAndDefaults) {
    static int opens = 0;
    FileAccessTable mine = kRawFileAccessTable;
    mine.Open = [](const char*, int, int, int) -> FileHandle {
        ++opens;
        return 0;
    };
    mine.FindFirst = [](const char*, FindFileInfo*) -> FindHandle { return 4242; };
    SelectFileAccessTable(&mine);
    mine.Open = nullptr;  // the slots were copied
    EXPECT_EQ(FileOpen("whatever", 0, 1, 0), 0);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(FileFindFirst("*", nullptr), 4242);
    EXPECT_EQ(GetFileAccessTable()->FindFirst("*", nullptr), 4242);
    SelectFileAccessTable(nullptr);
    EXPECT_EQ(GetFileAccessTable()->Open, kQvaFileAccessTable.Open);
    SetUsePlainFileAccess(1);
    SelectFileAccessTable(nullptr);
    EXPECT_EQ(GetFileAccessTable()->Open, kRawFileAccessTable.Open);
    SetUsePlainFileAccess(0);
    SelectFileAccessTable(nullptr);
}

}  // namespace
