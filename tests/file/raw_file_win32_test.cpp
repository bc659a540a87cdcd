// The Windows plain file set: the per-file worker thread with its request and done events,
// asynchronous reads, the read-ahead cache, the worker's exclusive open, and temporary files.
// Runs under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/platform.h"
#include "file/raw_file.h"

namespace {

class RawFileWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        g_Log.UserWindowFlag = 1;
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        path_ = std::string(folder) + "qv-raw-worker-" + std::to_string(GetCurrentProcessId()) + ".bin";
        data_.resize(16u << 20);
        uint32_t x = 12345;
        for (auto& b : data_) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 24);
        }
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data_.data(), 1, data_.size(), f);
        std::fclose(f);
    }
    void TearDown() override {
        DeleteFileA(path_.c_str());
        g_Log.UserWindowFlag = 0;
    }
    std::string path_;
    std::vector<uint8_t> data_;
};

TEST_F(RawFileWin32Test, AsynchronousReadIsIdleOnlyWhenTheWorkerIsDone) {
    const FileHandle f = RawFileOpen(path_.c_str(), 0, 1, 1);
    ASSERT_NE(f, 0);
    EXPECT_EQ(RawFileIdleCheck(f), 1);
    std::vector<uint8_t> buf(data_.size());
    EXPECT_EQ(RawFileRead(buf.data(), 1, buf.size(), f), static_cast<int>(buf.size()));  // at once
    EXPECT_EQ(RawFileIdleCheck(f), 0);  // 16 MB cannot have been read already
    while (!RawFileIdleCheck(f)) Sleep(1);
    EXPECT_TRUE(buf == data_);
    EXPECT_EQ(RawFileTell(f), static_cast<int>(data_.size()));
    // A seek is posted without waiting; the next read waits for it.
    EXPECT_EQ(RawFileSeek(f, 100, 0), 0);
    uint8_t small[8];
    EXPECT_EQ(RawFileRead(small, 1, 8, f), 8);
    while (!RawFileIdleCheck(f)) Sleep(0);
    EXPECT_EQ(0, std::memcmp(small, data_.data() + 100, 8));
    EXPECT_EQ(RawFileClose(f), 0);
}

TEST_F(RawFileWin32Test, TheWorkersOpenIsExclusive) {
    const FileHandle f = RawFileOpen(path_.c_str(), 0, 1, 1);
    ASSERT_NE(f, 0);
    EXPECT_EQ(RawFileOpen(path_.c_str(), 0, 1, 0), 0);
    EXPECT_EQ(RawFileOpen(path_.c_str(), 0, 1, 1), 0);  // a second worker's open fails and it ends
    RawFileClose(f);
    const FileHandle g = RawFileOpen(path_.c_str(), 0, 1, 0);
    EXPECT_NE(g, 0);
    RawFileClose(g);
}

TEST_F(RawFileWin32Test, ReadAheadCacheServesSequentialAndSeekingReads) {
    const FileHandle f = RawFileOpen(path_.c_str(), 1, 1, 0);
    ASSERT_NE(f, 0);
    std::vector<uint8_t> buf(5000);
    size_t at = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(RawFileRead(buf.data(), 1, buf.size(), f), static_cast<int>(buf.size()));
        ASSERT_EQ(0, std::memcmp(buf.data(), data_.data() + at, buf.size())) << "read " << i;
        at += buf.size();
        if (i % 10 == 0) Sleep(150);  // the worker tops the cache up while idle
    }
    RawFileSeek(f, 7, 0);
    Sleep(150);
    ASSERT_EQ(RawFileRead(buf.data(), 1, 200000 / 50, f), 4000);
    EXPECT_EQ(0, std::memcmp(buf.data(), data_.data() + 7, 4000));
    RawFileSeek(f, -10, 2);
    ASSERT_EQ(RawFileRead(buf.data(), 1, 100, f), 10);
    EXPECT_EQ(0, std::memcmp(buf.data(), data_.data() + data_.size() - 10, 10));
    EXPECT_EQ(RawFileClose(f), 0);
}

TEST_F(RawFileWin32Test, TemporaryFilesAndPlainFinds) {
    HANDLE h = CreateTempFile(nullptr);
    ASSERT_NE(h, nullptr);
    CloseHandle(h);
    char path[MAX_PATH] = {};
    h = CreateTempFile(path);
    ASSERT_NE(h, nullptr);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    CloseHandle(h);
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    char full[MAX_PATH];
    ASSERT_NE(GetFullPathNameA(path, MAX_PATH, full, nullptr), 0u);
    EXPECT_STREQ(path, full);  // already absolute and normalised
    DeleteFileA(path);

    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string dir = std::string(folder) + "qv-raw-find-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    FILE* f = std::fopen((dir + "\\x.txt").c_str(), "wb");
    std::fputs("12345", f);
    std::fclose(f);
    FindFileInfo info;
    const FindHandle find = RawFileFindFirst((dir + "\\*").c_str(), &info);
    ASSERT_NE(find, -1);
    std::vector<std::string> names{info.Name};
    while (RawFileFindNext(find, &info) == 0) {
        names.push_back(info.Name);
        if (names.back() == "x.txt") {
            EXPECT_EQ(info.SizeL, 5u);
            EXPECT_EQ(info.DirFlag, 0);
        }
    }
    EXPECT_EQ(RawFileFindClose(find), 0);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "x.txt"}));
    DeleteFileA((dir + "\\x.txt").c_str());
    RemoveDirectoryA(dir.c_str());
}

std::string g_logText;
void CaptureLog(const char* text) { g_logText += text; }

// A path longer than the worker's copy of it (possible with the "\\?\" prefix) is refused with a
// log line; cut short it would name another file, here a second file of the same folder whose name
// is the first part of the long one. (The files are made with the wide calls: the narrow ones of
// the system may not take such paths at all, and then only the log line tells the refusal apart.)
// One byte over the copy is refused too; a path that just fits it is opened by the worker.
TEST(RawFileWin32, PathTooLongForTheWorkerIsRefused) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = "\\\\?\\" + std::string(temp) + "qv-long-" + std::to_string(GetCurrentProcessId());
    const std::wstring wideDir(dir.begin(), dir.end());  // ASCII only
    CreateDirectoryW(wideDir.c_str(), nullptr);
    const std::string name(270 - dir.size() - 1, 'n');
    const std::string longPath = dir + "\\" + name;
    const std::string edgePath = longPath.substr(0, 260);
    const std::string cutPath = longPath.substr(0, 259);
    ASSERT_GT(longPath.size(), 259u);
    ASSERT_LE(name.size(), 255u);
    std::vector<std::wstring> made;
    for (const auto& [path, text] : {std::pair{longPath, std::string("long")}, std::pair{edgePath, std::string("edge")},
                                     std::pair{cutPath, std::string("other file")}}) {
        made.emplace_back(path.begin(), path.end());
        const HANDLE h = CreateFileW(made.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
    }
    g_Log.UserWindowFlag = 1;
    for (const std::string& path : {longPath, edgePath}) {
        for (const int async : {0, 1}) {
            g_logText.clear();
            SetDebugOutputSink(CaptureLog);
            EXPECT_EQ(RawFileOpen(path.c_str(), 1 - async, 1, async), 0) << path.size() << " " << async;
            // One line ("ファイルのオープンに失敗しました", as the debugger sees it: Shift-JIS, CR LF).
            EXPECT_EQ(g_logText, "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x83I\x81[\x83v\x83\x93\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\r\n")
                << path.size() << " " << async;
            SetDebugOutputSink(nullptr);
        }
    }
    g_Log.UserWindowFlag = 0;
    const FileHandle fits = RawFileOpen(cutPath.c_str(), 1, 1, 0);
    EXPECT_NE(fits, 0);
    if (fits) {
        char got[16] = {};
        EXPECT_EQ(RawFileRead(got, 1, 10, fits), 10);
        EXPECT_STREQ(got, "other file");
        RawFileClose(fits);
    }
    for (const std::wstring& path : made) DeleteFileW(path.c_str());
    RemoveDirectoryW(wideDir.c_str());
}

}  // namespace
