/*
 * Tests the HTTP text helpers against fixed input and expected output: splitting a URL into host,
 * path, file and port; percent-encoding in two modes, with a count-only pass; finding a line;
 * reading numbers, clamped to the int range; reading a Content-Length header; and formatting sizes
 * and durations for progress text. Each table-driven test runs its cases under SCOPED_TRACE, so a
 * failure names the input that caused it.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/http_text.h"

// With no path, or a path ending in '/', the file comes back as "index.htm". A missing port or a
// port of 0 comes back as -1.
TEST(HttpText, SplitUrl) {
    struct Case {
        const char* url;
        int result;
        const char* host;
        const char* path;
        const char* file;
        int port;
    };
    const Case cases[] = {
        {"http://SERVER:8080/a/b.png", 0, "SERVER", "/a/b.png", "b.png", 8080},
        {"http://SERVER", 0, "SERVER", "/", "index.htm", -1},
        {"http://h/dir/", 0, "h", "/dir/", "index.htm", -1},
        {"http://h:0/x", 0, "h", "/x", "x", -1},
        {"SERVER/a/b.png", -1, "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        char host[kHttpHostSize] = "", path[kHttpPathSize] = "", file[kHttpPathSize] = "";
        int port = 0;
        ASSERT_EQ(SplitUrl(c.url, host, path, file, &port), c.result);
        EXPECT_STREQ(host, c.host);
        EXPECT_STREQ(path, c.path);
        EXPECT_STREQ(file, c.file);
        EXPECT_EQ(port, c.port);
    }
}

// Parts longer than their buffers are cut to the buffer size minus one, which leaves room for the
// terminator.
TEST(HttpText, SplitUrlCutsLongPartsToTheirFields) {
    const std::string url = "http://" + std::string(500, 'h') + "/" + std::string(600, 'p');
    char host[kHttpHostSize], path[kHttpPathSize], file[kHttpPathSize];
    int port;
    ASSERT_EQ(SplitUrl(url.c_str(), host, path, file, &port), 0);
    EXPECT_EQ(std::string(host), std::string(kHttpHostSize - 1, 'h'));
    EXPECT_EQ(std::string(path).size(), static_cast<size_t>(kHttpPathSize - 1));
}

// The result is the length of the encoded text. Spaces become '+', and '~' is escaped. Mode 0
// keeps '/', ':' and '%' as they are, while mode 1 escapes '/' as %2F.
TEST(HttpText, EncodeUrl) {
    struct Case {
        const char* text;
        int mode;
        int countOnly;
        const char* encoded;
        int result;
    };
    const Case cases[] = {
        {"a b/c", 0, 0, "a+b/c", 5},
        {"a b/c", 1, 0, "a+b%2Fc", 7},
        {"x:%~", 0, 0, "x:%%7E", 6},
        {"a b/c", 1, 1, "a b/c", 7},
        // A Shift-JIS pair is encoded whole in mode 0, even a trail byte that is a letter.
        {"\x83\x41z", 0, 0, "%83%41z", 7},
        {"\x83\x41z", 1, 0, "%83Az", 5},
        {"\x83\x41z", 0, 1, "\x83\x41z", 5},
    };
    // With countOnly set, the text stays unchanged and only the encoded length is returned: "a
    // b/c" in mode 1 gives 7, the length of "a+b%2Fc".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[64];
        snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(EncodeUrl(text, sizeof text, c.mode, c.countOnly), c.result);
        EXPECT_STREQ(text, c.encoded);
    }
    char tight[8] = "a/b/c/d";  // seven bytes that grow to 13 in mode 1
    // If the encoded text would not fit in the buffer, the call returns -1 and leaves the text
    // untouched.
    EXPECT_EQ(EncodeUrl(tight, sizeof tight, 1, 0), -1);
    EXPECT_STREQ(tight, "a/b/c/d");
}

TEST(HttpText, LinesAndNumbers) {
    char line[kHttpLineSize];
    // The return value counts the bytes through '\n', so 15 characters plus "\r\n" gives 17. The
    // copied line keeps the '\r' but drops the '\n'.
    EXPECT_EQ(FindHttpLine("HTTP/1.0 200 OK\r\nrest", 22, line), 17);
    EXPECT_STREQ(line, "HTTP/1.0 200 OK\r");
    EXPECT_EQ(ParseHttpNumber(line), 200);
    EXPECT_EQ(FindHttpLine("no end yet", 10, line), -1);
    const std::string longLine(kHttpLineSize - 1, 'x');
    // The length passed stops just before the '\n', so no line end lies within the searched bytes
    // and the call gives -1.
    EXPECT_EQ(FindHttpLine((longLine + "\n").c_str(), kHttpLineSize - 1, line), -1);
    EXPECT_EQ(FindHttpLine((std::string(254, 'y') + "\n").c_str(), 255, line), 255);

    // The number read is the one after the first blank. Text with no such number gives -1.
    EXPECT_EQ(ParseHttpNumber("HTTP/1.0 404 Not Found"), 404);
    EXPECT_EQ(ParseHttpNumber("garbage"), -1);
    // Numbers beyond an int are taken as its limits, not by their low 32 bits.
    EXPECT_EQ(ParseHttpNumber("HTTP/1.0 4294967496 OK"), 2147483647);
    // A value one past INT_MAX clamps to INT_MAX, and any run of leading zeros is skipped.
    EXPECT_EQ(ParseHttpNumber("x 2147483647"), 2147483647);
    EXPECT_EQ(ParseHttpNumber("x 2147483648"), 2147483647);
    EXPECT_EQ(ParseHttpNumber("x 00000000000000000012"), 12);
    EXPECT_EQ(ParseHttpNumber("HTTP/1.0 00000000000000000000000000000000000200 OK"), 200);
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
    EXPECT_EQ(ParseHttpNumber("x -2147483648"), -2147483647 - 1);
    EXPECT_EQ(ParseHttpNumber("x -99999999999"), -2147483647 - 1);
}

// The name must match "Content-Length:" exactly, including case, for the result to be 1. A
// malformed value then sets -1.
TEST(HttpText, ContentLengthHeaders) {
    struct Case {
        const char* line;
        int result, value;
    };
    const Case cases[] = {
        {"Content-Length: 10\r", 1, 10},
        {"Content-Length: 12", 1, 12},
        // Blanks after the colon are optional, and a tab may stand for them.
        {"Content-Length:10\r", 1, 10},
        {"Content-Length:\t10\r", 1, 10},
        {"Content-Length: \t  4096", 1, 4096},
        {"Content-Length:7 \r", 1, 7},
        {"Content-Length:  12  ", 1, 12},
        // Digits only: anything else is no length at all, as an empty value is.
        {"Content-Length:", 1, -1},
        {"Content-Length:\r", 1, -1},
        {"Content-Length: ", 1, -1},
        {"Content-Length: -", 1, -1},
        {"Content-Length: - 5", 1, -1},
        {"Content-Length:-5", 1, -1},
        {"Content-Length: +5", 1, -1},
        {"Content-Length: abc12", 1, -1},
        {"Content-Length: 12abc", 1, -1},
        {"Content-Length: 1 2", 1, -1},
        {"Content-Length: 12\rx", 1, -1},
        {"Content-Length: 0x10", 1, -1},
        {"Content-Length:\t-0000000000000000000000000000000000000007", 1, -1},
        // Numbers beyond an int are taken as its largest, which no download accepts.
        {"Content-Length: 2147483647", 1, 2147483647},
        {"Content-Length: 2147483648", 1, 2147483647},
        {"Content-Length:4294967306", 1, 2147483647},
        {"Content-Length: 4294967306", 1, 2147483647},
        {"Content-Length: 99999999999999999999999999999999999999999", 1, 2147483647},
        // Leading zeros, more of them than a number is read to, and trailing blanks.
        {"Content-Length: 0000000000000000000000000000000000000010 \t\r", 1, 10},
        {"Content-Length: 0000000000000000000000000000000000000000", 1, 0},
        {"content-length: 10", 0, 99},
        {"Content-Len", 0, 99},
        {"X-Length: 10", 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starting at 99 shows that lines which are not this header return 0 and leave the value
        // untouched.
        int value = 99;
        EXPECT_EQ(ParseContentLength(c.line, &value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST(HttpText, ProgressTexts) {
    char text[64];
    // The unit is returned and the number is written with one decimal: 838861 / 1048576 ≈ 0.8, so
    // it shows as 0.8 M. Negative sizes show as 0.0 k.
    EXPECT_STREQ(FormatByteSize(2048, text, sizeof text), "k");
    EXPECT_STREQ(text, "2.0");
    EXPECT_STREQ(FormatByteSize(838861, text, sizeof text), "M");
    EXPECT_STREQ(text, "0.8");
    EXPECT_STREQ(FormatByteSize(3.0 * 1073741824.0, text, sizeof text), "G");
    EXPECT_STREQ(text, "3.0");
    EXPECT_STREQ(FormatByteSize(-1, text, sizeof text), "k");
    EXPECT_STREQ(text, "0.0");

    struct Case {
        int ms;
        const char* text;
    };
    const Case cases[] = {
        {59000, "59秒"},
        {61000, "1分 1秒"},
        {3600000 + 120000 + 5000, "1時間 2分 "},
        {86400000 + 3600000 + 60000, "1日 1時間 "},
        {2 * 86400000 + 60000, "2日 "},
    };
    // Seconds are dropped once hours appear, and minutes once days appear. A trailing space then
    // follows the last unit shown.
    for (const Case& c : cases) {
        FormatDuration(c.ms, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.ms;
    }
}
