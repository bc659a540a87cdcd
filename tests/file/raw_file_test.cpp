// The plain file set: whole elements, the end flag, seeks (also past the end) and counts that
// would overflow. Runs in the host build and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "file/raw_file.h"

namespace fs = std::filesystem;

namespace {

class RawFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("qv-raw-" + std::to_string(std::random_device{}()) + ".bin");
        std::ofstream(path_, std::ios::binary) << "0123456789";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    fs::path path_;
};

TEST_F(RawFileTest, WholeElementsAndTheEndFlag) {
    for (int async : {0, 1}) {
        const FileHandle f = RawFileOpen(path_.string().c_str(), 0, 1, async);
        ASSERT_NE(f, 0);
        EXPECT_EQ(RawFileSize(f), 10u);
        char buf[12] = {};
        EXPECT_EQ(RawFileRead(buf, 4, 3, f), 2);
        while (!RawFileIdleCheck(f)) RawFileYield(0);
        EXPECT_EQ(RawFileTell(f), 8);
        EXPECT_EQ(std::string(buf, 8), "01234567");
        EXPECT_EQ(RawFileEof(f), 0);
        EXPECT_EQ(RawFileRead(buf, 4, 1, f), 0);  // no partial element
        EXPECT_EQ(RawFileEof(f), -1);
        EXPECT_EQ(RawFileTell(f), 8);
        EXPECT_EQ(RawFileSeek(f, -4, 2), 0);
        EXPECT_EQ(RawFileEof(f), 0);
        EXPECT_EQ(RawFileTell(f), 6);
        EXPECT_EQ(RawFileRead(buf, 1, 4, f), 4);  // reaching the end does not set the flag
        while (!RawFileIdleCheck(f)) RawFileYield(0);
        EXPECT_EQ(std::string(buf, 4), "6789");
        EXPECT_EQ(RawFileEof(f), 0);
        EXPECT_EQ(RawFileRead(buf, 1, 1, f), 0);
        EXPECT_EQ(RawFileEof(f), -1);
        EXPECT_EQ(RawFileSeek(f, 1000, 0), 0);  // past the end, then a read: the end
        EXPECT_EQ(RawFileRead(buf, 1, 4, f), 0);
        EXPECT_EQ(RawFileEof(f), -1);
        EXPECT_EQ(RawFileSeek(f, 2, 0), 0);
        EXPECT_EQ(RawFileRead(buf, 1, 0, f), 0);  // count 0: nothing
        EXPECT_EQ(RawFileRead(buf, 0, 5, f), 0);
        EXPECT_EQ(RawFileTell(f), 2);
        EXPECT_EQ(RawFileRead(buf, 2, SIZE_MAX / 2 + 3, f), 4);  // size x count would wrap
        while (!RawFileIdleCheck(f)) RawFileYield(0);
        EXPECT_EQ(std::string(buf, 8), "23456789");
        EXPECT_EQ(RawFileClose(f), 0);
    }
    EXPECT_EQ(RawFileOpen((path_.string() + ".missing").c_str(), 0, 1, 0), 0);
    EXPECT_EQ(RawFileOpen((path_.string() + ".missing").c_str(), 0, 1, 1), 0);
}

TEST_F(RawFileTest, FindAndDirectories) {
    char saved[260];
    ASSERT_GT(RawFileGetDir(saved), 0);
    ASSERT_NE(RawFileSetDir(path_.parent_path().string().c_str()), 0);
    FindFileInfo info;
    const std::string name = path_.filename().string();
    const FindHandle f = RawFileFindFirst(name.c_str(), &info);
    ASSERT_NE(f, -1);
    EXPECT_EQ(std::string(info.Name), name);
    EXPECT_EQ(info.SizeL, 10u);
    EXPECT_EQ(info.DirFlag, 0);
    EXPECT_EQ(RawFileFindNext(f, &info), -1);
    EXPECT_EQ(RawFileFindClose(f), 0);
    EXPECT_EQ(RawFileFindFirst((name + ".none*").c_str(), &info), -1);
    RawFileSetDir(saved);
}

// Through the file table, synchronously and asynchronously (where each byte arrives only at the
// idle check): the blanks are skipped, the next read starts at the first other byte, and a file
// of blanks ends with the end flag set.
TEST_F(RawFileTest, SkipFileBlanksStopsBeforeTheFirstOtherByte) {
    SelectFileAccessTable(nullptr);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << " \r\n \nxy \n";
    for (int async : {0, 1}) {
        const FileHandle f = FileOpen(path_.string().c_str(), 0, 1, async);
        ASSERT_NE(f, 0);
        int end = 0;
        EXPECT_EQ(SkipFileBlanks(f, &end), 0);
        EXPECT_EQ(end, 0);
        char c[2] = {};
        EXPECT_EQ(FileRead(c, 1, 2, f), 2);
        while (!FileIdleCheck(f)) RawFileYield(0);
        EXPECT_EQ(std::string(c, 2), "xy") << async;
        SkipFileBlanks(f, &end);
        EXPECT_EQ(end, 1) << async;
        SkipFileBlanks(f, nullptr);
        FileClose(f);
    }
}

}  // namespace
