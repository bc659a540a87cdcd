/*
 * Checks the library's window and system rules as plain functions, with no window open: how
 * character and key-down codes are mapped, how a dragged sizing rectangle keeps the 640 x 480
 * aspect and reports its scale, how OS version numbers become a working code and a name, and how
 * counter ticks become microseconds. Each test feeds fixed inputs and compares exact results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/osversion.h"
#include "base/window_rules.h"

TEST(CharMessageCode, PassesPrintableAndListedControlsDropsOthers) {
    EXPECT_EQ(CharMessageCode(10), 13);  // line feed becomes carriage return
    // Listed control codes pass through unchanged; every other code below 32 gives -1.
    for (int code : {1, 3, 8, 9, 13, 16, 22, 24, 27}) EXPECT_EQ(CharMessageCode(code), code) << code;
    for (int code : {0, 2, 4, 5, 6, 7, 11, 12, 14, 15, 17, 18, 19, 20, 21, 23, 25, 26, 28, 29, 30, 31})
        EXPECT_EQ(CharMessageCode(code), -1) << code;
    // Codes from 32 upward, bytes above 127 included, pass unchanged.
    for (int code : {32, 65, 127, 0x81, 255}) EXPECT_EQ(CharMessageCode(code), code) << code;
}

TEST(KeyDownControlCode, TableAndUnknownKeys) {
    // Each pair is a virtual key and the control code its key-down yields.
    const int table[][2] = {{0x2E, 0x10}, {0x25, 0x1D}, {0x27, 0x1C}, {0x26, 0x1E}, {0x28, 0x1F},
                            {0x24, 0x1A}, {0x23, 0x19}, {0x21, 0x17}, {0x22, 0x15}};
    for (const auto& e : table) EXPECT_EQ(KeyDownControlCode(e[0]), e[1]);
    // Keys not in the table, zero included, give -1.
    for (int vk : {0x0D, 0x41, 0x70, 0}) EXPECT_EQ(KeyDownControlCode(vk), -1);
}

// Window 16 px wider and 39 px higher than its client area, screen 640 x 480.
constexpr int kFrameW = 16, kFrameH = 39;

TEST(AdjustSizingRect, SideEdgesKeepAspect) {
    // Right edge dragged: client 800 wide -> 600 high.
    RECT r = {100, 50, 100 + 800 + kFrameW, 50 + 300 + kFrameH};
    // 2 and 6 are the side edges used here, 4 and 8 the corners; the result is the client width
    // over 640.
    double scale = AdjustSizingRect(2, &r, kFrameW, kFrameH, 640, 480, 0, 1.0);
    EXPECT_EQ(r.right, 100 + 800 + kFrameW);
    EXPECT_EQ(r.bottom, 50 + 600 + kFrameH);
    EXPECT_DOUBLE_EQ(scale, 800.0 / 640.0);
    // Bottom edge dragged: client 240 high -> 320 wide.
    r = {0, 0, 1000, 240 + kFrameH};
    // Width follows the height: 240 * 640 / 480 = 320, so the scale is 320 / 640.
    scale = AdjustSizingRect(6, &r, kFrameW, kFrameH, 640, 480, 0, 1.0);
    EXPECT_EQ(r.right, 320 + kFrameW);
    EXPECT_EQ(r.bottom, 240 + kFrameH);
    EXPECT_DOUBLE_EQ(scale, 0.5);
}

TEST(AdjustSizingRect, CornerFollowsTheSideThatGrewMore) {
    // Width grew relatively more (960/640 = 1.5 > 500/480): height follows width.
    RECT r = {0, 0, 960 + kFrameW, 500 + kFrameH};
    // 1.5 beats 500 / 480 (about 1.04), so the height becomes 960 * 480 / 640 = 720.
    AdjustSizingRect(8, &r, kFrameW, kFrameH, 640, 480, 0, 1.0);
    EXPECT_EQ(r.bottom, 720 + kFrameH);
    EXPECT_EQ(r.right, 960 + kFrameW);
    // Height grew relatively more: width follows height; truncation toward zero (333 * 640 / 480).
    r = {0, 0, 400 + kFrameW, 333 + kFrameH};
    const double scale = AdjustSizingRect(4, &r, kFrameW, kFrameH, 640, 480, 0, 1.0);
    EXPECT_EQ(r.right, 444 + kFrameW);
    EXPECT_DOUBLE_EQ(scale, 444.0 / 640.0);
}

TEST(AdjustSizingRect, ClampKeepsScaleAndLimitsToScaledScreen) {
    RECT r = {10, 10, 10 + 2000 + kFrameW, 10 + 100 + kFrameH};
    // With the clamp flag set and a limit of 1.5, the width is capped at 640 * 1.5 = 960 and the
    // scale returned is the limit; the height of 100 stays under 480 * 1.5.
    const double scale = AdjustSizingRect(8, &r, kFrameW, kFrameH, 640, 480, 1, 1.5);
    EXPECT_EQ(r.right, 10 + 960 + kFrameW);
    EXPECT_EQ(r.bottom, 10 + 100 + kFrameH);  // below the limit: unchanged
    EXPECT_DOUBLE_EQ(scale, 1.5);
}

TEST(ClassifyOsVersion, NamedSystems) {
    struct Case {
        int platform, major, minor;
        const char* service;
        int code;
        const char* text;
    } cases[] = {
        {0, 3, 10, "", 0, "Windows3.1"},
        {1, 4, 0, "", 1, "Windows95"},
        {1, 4, 0, "C", 1, "Windows95OSR2"},
        {1, 4, 10, "", 2, "Windows98"},
        {1, 4, 10, "A", 2, "Windows98SE"},
        {1, 4, 90, "", 3, "WindowsMe"},
        {2, 3, 51, "", 0x104, "WindowsNT 3.51"},
        {2, 4, 0, "Service Pack 6", 0x105, "Windows4.0"},
        {2, 5, 0, "", 0x106, "Windows2000"},
        {2, 5, 1, "Service Pack 3", 0x107, "WindowsXP"},
        {2, 6, 0, "", 0x108, "WindowsVista"},
        {2, 6, 1, "Service Pack 1", 0x108, "WindowsVista"},  // Windows 7 counts as Vista
    };
    for (const Case& c : cases) {
        char text[64];
        // The fifth argument is the code kept for an unrecognised release; every listed system
        // overrides it.
        EXPECT_EQ(ClassifyOsVersion(c.platform, c.major, c.minor, c.service, 0x55, text, sizeof text), c.code) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

TEST(ClassifyOsVersion, NewerSystemsTakeTheirFamilysWorkingCode) {
    char text[64];
    // Version 10 on the NT platform has no name of its own and gets its numbers written out.
    EXPECT_EQ(ClassifyOsVersion(2, 10, 0, "", 0, text, sizeof text), OS_VISTA);
    EXPECT_STREQ(text, "Windows 10.0");
    EXPECT_EQ(ClassifyOsVersion(2, 5, 2, "", 0, text, sizeof text), OS_WINXP);
    // An unknown 9x release keeps the previous code.
    EXPECT_EQ(ClassifyOsVersion(1, 4, 50, "", 7, text, sizeof text), 7);
    EXPECT_STREQ(text, "Windows");
}

TEST(TicksToMicro, ExactBeyondSixtyFourBitProducts) {
    // One second's worth of ticks at the counter's own rate is 1000000 us.
    EXPECT_EQ(TicksToMicro(3579545, 3579545), 1000000u);
    EXPECT_EQ(TicksToMicro(1, 3), 333333u);  // truncated
    EXPECT_EQ(TicksToMicro(1, 3000001), 0u);
    EXPECT_EQ(TicksToMicro(10, 3), 3333333u);
    // ticks x 10^6 overflows 64 bits: 2^60 ticks at 10 MHz is 2^60 / 10 us.
    const uint64_t t = uint64_t(1) << 60;
    EXPECT_EQ(TicksToMicro(t, 10000000u), t / 10u);
    // At 1 MHz each tick is one microsecond, so the largest count comes back unchanged.
    EXPECT_EQ(TicksToMicro(UINT64_MAX, 1000000u), UINT64_MAX);
    // A zero rate yields 0.
    EXPECT_EQ(TicksToMicro(5, 0), 0u);
}
