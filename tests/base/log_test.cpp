#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"
#include "log_capture.h"

namespace {

TEST(Log, LineEndConversion) {
    struct Case {
        const char* text;
        std::string stored;
    } cases[] = {
        {"abc\n", "abc\r\n"},
        {"a\r\nb\nc", "a\r\nb\nc"},  // conversion stops at the first line feed that has its CR
        {"\n\nx", "\r\n\r\nx"},
        {"one\ntwo\r\nthree\n", "one\r\ntwo\r\nthree\n"},
    };
    for (const Case& c : cases) {
        StartTestLog();
        g_Log.LogNoTimeFlag = 1;
        AddLogText(c.text);
        EXPECT_EQ(ReadLogBytes(), c.stored) << c.text;
    }
}

TEST(Log, PiecesShareOneStampAndIndentIsWrittenAtLineStart) {
    StartTestLog();
    EXPECT_EQ(AddLogText("ＣＯＭの初期化... "), -1);
    AddLogText("成功しました\n");
    PushLogIndent();
    PushLogIndent();
    AddLogText("x\n");
    PopLogIndent();
    PopLogIndent();
    PopLogIndent();  // stays at 0
    AddLogText("y\n");
    EXPECT_EQ(ReadLogWithoutStamps(), "ＣＯＭの初期化... 成功しました\r\n\t\tx\r\ny\r\n");
    // Each line begins with a stamp of digits and a colon.
    const std::string raw = ReadLogBytes();
    EXPECT_TRUE(raw[0] >= '0' && raw[0] <= '9');
    // The debugger sees the text and the TABs, never the stamp.
    EXPECT_EQ(CapturedDebugOutput(), "ＣＯＭの初期化... 成功しました\r\n\t\tx\r\ny\r\n");
}

TEST(Log, FormattedLineAndLongText) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    EXPECT_EQ(AddLogTextF("%d", 5), -1);
    EXPECT_EQ(ReadLogBytes(), "5\r\n");

    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    const int before = g_TrackedMemory.count;
    std::string text(300, 'q');
    text += '\n';
    AddLogText(text.c_str());
    EXPECT_EQ(ReadLogBytes(), std::string(300, 'q') + "\r\n");
    EXPECT_EQ(g_TrackedMemory.count, before);  // the work buffer was freed
}

TEST(Log, OverlongFormatIsCutWholeCharactersAndKeepsItsLineFeed) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    std::string big(1021, 'a');
    big += "漢字漢字";  // straddles the 1022-byte limit
    AddLogTextF("%s", big.c_str());
    const std::string stored = ReadLogBytes();
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(stored.substr(stored.size() - 2), "\r\n");
    EXPECT_LE(stored.size(), 1022u + 2u);
    EXPECT_EQ(stored.compare(0, 1021, std::string(1021, 'a')), 0);
}

TEST(Log, IndentIsBounded) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    for (int i = 0; i < 600; ++i) PushLogIndent();
    EXPECT_EQ(g_Log.LogIndent, kLogIndentMax);
    AddLogText("deep\n");
    EXPECT_EQ(ReadLogBytes(), std::string(kLogIndentMax, '\t') + "deep\r\n");
}

TEST(Log, SwitchesThatSilenceTheFile) {
    StartTestLog();
    g_Log.UserWindowFlag = 1;
    AddLogText("only the debugger\n");
    EXPECT_EQ(ReadLogBytes(), "");
    EXPECT_EQ(CapturedDebugOutput(), "only the debugger\r\n");

    StartTestLog();
    g_Log.LogOffFlag = 1;
    AddLogText("nowhere\n");
    EXPECT_EQ(ReadLogBytes(), "");

    StartTestLog();
    g_Log.StartDirectory[0] = '\0';
    AddLogText("nowhere\n");
    EXPECT_EQ(ReadLogBytes(), "");
}

TEST(Log, EmptyTextWritesNothingAndKeepsTheLineState) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    AddLogText("a");
    AddLogText("");
    EXPECT_EQ(g_Log.LogMidLineFlag, 1);
    AddLogText("b\n");
    EXPECT_EQ(ReadLogBytes(), "ab\r\n");
}

TEST(Log, SecondByteOfADoubleByteCharacterIsNotALineFeed) {
    // 0x81 0x0A is not valid Shift-JIS, but the scan must still step over the pair.
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    AddLogText("\x81\x0A" "z\n");
    EXPECT_EQ(ReadLogBytes(), std::string("\x81\x0A" "z\r\n"));
}

#ifndef _WIN32
// A folder whose name ends in a double-byte character with a backslash for its second byte (0x95
// 0x5C) still gets a separator before the file name. The host keeps such names as plain bytes.
TEST(Log, FolderEndingInADoubleByteCharacterGetsItsSeparator) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    const std::filesystem::path folder = std::filesystem::current_path() / "\x95\x5C";
    std::filesystem::create_directories(folder);
    SetLogStartDirectory(folder.string().c_str());
    AddLogText("here\n");
    std::ifstream in(folder / "Log.txt", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, "here\r\n");
    in.close();
    std::filesystem::remove_all(folder);
    StartTestLog();
}
#endif

// With the dated setting the file is named after the local time, each number without leading zeros.
TEST(Log, DatedFileNameCarriesTheLocalTime) {
    StartTestLog();
    g_Log.DatedLogFlag = 1;
    auto nameAt = [] {
        int d[6] = {};
        PlatformLocalDate(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5]);
        std::string name = "Log";
        for (int i = 0; i < 6; ++i) name += (i ? "_" : "") + std::to_string(d[i]);
        return name + ".txt";
    };
    const std::string before = nameAt();
    InitLogFile();
    const std::string after = nameAt();
    const std::string name = g_Log.LogFileName;
    EXPECT_TRUE(name == before || name == after) << name << " between " << before << " and " << after;
    AddLogText("x\n");
    std::ifstream in(name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(text.find(':')), ":x\r\n");
    in.close();
    std::filesystem::remove(name);
    g_Log.DatedLogFlag = 0;
}

}  // namespace
