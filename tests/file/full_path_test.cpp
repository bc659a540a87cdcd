// ResolveFullPath: absolute, normalised paths against a base folder or the current directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "file/file_access.h"
#include "file/full_path.h"
#include "file/qva_archive.h"
#include "file/raw_file.h"
#include "qva_writer.h"

namespace {

TEST(ResolveFullPath, AgainstABaseFolder) {
    const struct {
        const char* path;
        const char* base;
        const char* expected;  // null: refused
    } cases[] = {
        {"a\\b.txt", "C:\\work", "C:\\work\\a\\b.txt"},
        {"a/b/", "C:\\work\\", "C:\\work\\a\\b"},
        {".\\a\\.\\b", "C:\\w", "C:\\w\\a\\b"},
        {"..\\x", "C:\\work\\sub", "C:\\work\\x"},
        {"..\\..\\..\\x", "C:\\work", "C:\\x"},  // ".." stops at the drive
        {"..", "C:\\", "C:\\"},
        {"\\root\\f", "D:\\any\\where", "D:\\root\\f"},
        {"\\", "D:\\any", "D:\\"},
        {"E:\\y\\..\\z", "C:\\w", "E:\\z"},
        {"e:z", "C:\\w", "e:\\z"},
        {"x", "\\\\server\\share", "\\\\server\\share\\x"},
        {"\x83\x5c\\a", "C:\\w", "C:\\w\\\x83\x5c\\a"},  // a trail byte 0x5C is not a separator
        {"\x83\x5c\\..", "C:\\w", "C:\\w"},
        {"a\\\\b", "C:\\w", nullptr},  // an empty component
        {"\\\\server\\x", "C:\\w", nullptr},
        {"C:\\a\\\\b", "C:\\w", nullptr},
        {nullptr, "C:\\as\\it\\is", "C:\\as\\it\\is"},
    };
    for (const auto& c : cases) {
        char out[260];
        const int r = ResolveFullPath(c.path, out, c.base);
        if (!c.expected) {
            EXPECT_EQ(r, -1) << c.path;
            continue;
        }
        ASSERT_EQ(r, 0) << (c.path ? c.path : "(null)");
        EXPECT_STREQ(out, c.expected) << (c.path ? c.path : "(null)");
    }
}

TEST(ResolveFullPath, NeverWritesPastItsOutput) {
    char out[16];
    std::memset(out, '#', sizeof out);
    // "C:\\work\\a" is 9 bytes and fits 10; a longer result does not fit and is refused.
    EXPECT_EQ(ResolveFullPath("a", out, 10, "C:\\work"), 0);
    EXPECT_STREQ(out, "C:\\work\\a");
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(ResolveFullPath("abc", out, 10, "C:\\work"), -1);
    EXPECT_EQ(out[0], '\0');
    for (int i = 10; i < 16; ++i) EXPECT_EQ(out[i], '#') << i;
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(ResolveFullPath(nullptr, out, 4, "C:\\long"), -1);
    EXPECT_EQ(out[4], '#');
}

// Without a base the current directory of the file-access table is the base.
TEST(ResolveFullPath, CurrentDirectoryIsTheDefaultBase) {
    SelectFileAccessTable(nullptr);
    char current[260];
    FileGetDir(current);
    char expected[300], out[300];
    ASSERT_EQ(ResolveFullPath("sub\\..\\f.txt", expected, current), 0);
    ASSERT_EQ(ResolveFullPath("sub\\..\\f.txt", out, nullptr), 0);
    EXPECT_STREQ(out, expected);
    const std::string s = out;
    EXPECT_EQ(s.substr(s.size() - 6), "\\f.txt");
}

#ifdef QV_HOST
// A working folder whose name ends in a double-byte character with 0x5C as its second byte: the
// byte belongs to the character, so relative paths keep it and archives in that folder are found.
// (Host only: the names are made byte for byte, which a non-Japanese system code page would not do.)
TEST(MakeFullPath, WorkingFolderEndingInATrailByte5C) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("qv-sjis-" + std::to_string(std::random_device{}()));
    struct Restore {  // the working folder and the archives, also when an assertion ends the test
        fs::path saved = fs::current_path();
        fs::path root;
        ~Restore() {
            TermFileAccess();
            fs::current_path(saved);
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } restore{fs::current_path(), root};
    const char* names[] = {
        "\x95\x5c",          // a table
        "\x83\x5c",          // katakana so
        "\x8f\x5c",          // ten
        "\x94\x5c",          // ability
        "ab\x95\x5c\x83\x5c",  // two in a row
    };
    std::vector<QvaWriterItem> items(1);
    items[0].Path = "a.txt";
    items[0].Data = {'o', 'k'};
    const std::vector<uint8_t> archive = QvaBuildArchive(items);
    InitFileAccess();
    SelectFileAccessTable(nullptr);
    for (const char* name : names) {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        FILE* f = std::fopen((folder / "DATA.QVA").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(archive.data(), 1, archive.size(), f);
        std::fclose(f);
        fs::current_path(folder);
        // The expected form, made by hand: the folder upper-cased outside the double-byte characters.
        std::string upper = folder.string();
        for (size_t i = 0; i < upper.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(upper[i]);
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                ++i;
            } else if (c >= 'a' && c <= 'z') {
                upper[i] = static_cast<char>(c - 32);
            }
        }
        char out[kQvaPathMax];
        ASSERT_EQ(MakeFullPath("data\\a.txt", out), 0) << name;
        EXPECT_EQ(std::string(out), upper + "\\DATA\\A.TXT") << name;
        const FileHandle h = FileOpen("data\\a.txt", 0, 1, 0);
        ASSERT_NE(h, 0) << name;
        char got[4] = {};
        EXPECT_EQ(FileRead(got, 1, sizeof got, h), 2);
        EXPECT_STREQ(got, "ok");
        FileClose(h);
    }
}
#endif

}  // namespace
