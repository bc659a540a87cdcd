// ResolveFullPath: absolute, normalised paths against a base folder or the current directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file/file_access.h"
#include "file/full_path.h"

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

}  // namespace
