// The log file as Windows writes it: Shift-JIS bytes, CR LF, and the leak dump at the end.
#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "base/memory.h"
#include "log_capture.h"

namespace {

TEST(LogFileWin32, JapaneseTextIsShiftJis) {
    StartTestLog();
    g_Log.LogNoTimeFlag = 1;
    AddLogText("ログ\n");
    AddLogText("ＭＭＸ命令を使用します\n");
    const std::string expected =
        "\x83\x8D\x83\x4F\r\n"
        "\x82\x6C\x82\x6C\x82\x77\x96\xBD\x97\xDF\x82\xF0\x8E\x67\x97\x70\x82\xB5\x82\xDC\x82\xB7\r\n";
    EXPECT_EQ(ReadLogBytes(), expected);
}

TEST(LogFileWin32, StampThenIndentThenText) {
    StartTestLog();
    PushLogIndent();
    AddLogText("x\n");
    PopLogIndent();
    const std::string raw = ReadLogBytes();
    const size_t colon = raw.find(':');
    ASSERT_NE(colon, std::string::npos);
    for (size_t i = 0; i < colon; ++i) EXPECT_TRUE(raw[i] >= '0' && raw[i] <= '9');
    EXPECT_EQ(raw.substr(colon), ":\tx\r\n");
}

}  // namespace
