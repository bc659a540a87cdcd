// The rules overlay's timeline over a whole rules explanation, frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game_state.h"
#include "game/rules_overlay.h"

namespace {

struct Change {
    int page;
    int shown;  // frame in which the page's lines appear (black)
    int bright; // first frame with the text at full brightness
};

TEST(RulesOverlay, PagesFollowTheTimeline) {
    ResetRulesOverlay();
    // Pages 1 to 7 each reach full brightness 64 frames after they appear, for example 304 to 368.
    // The -1 for page 8 leaves its brightness unchecked.
    const Change expected[] = {{1, 304, 368},  {2, 784, 848},   {3, 1444, 1508}, {4, 2404, 2468},
                               {5, 3844, 3908}, {6, 5524, 5588}, {7, 6424, 6488}, {8, 6904, -1}};
    std::vector<Change> seen;
    int lastPage = g_RulesOverlay.PageNumber;
    for (int f = 0; f < 7199; ++f) {
        g_PlayState.FrameIndex = f;
        UpdateRulesOverlay();
        // Each entry is labelled with the number held before the change, so PageNumber names the
        // page the next change loads. Eight changes take it from 1 to 9, and every change restarts
        // TextFade at 256.
        if (g_RulesOverlay.PageNumber != lastPage) {
            EXPECT_EQ(g_RulesOverlay.TextFade, 256) << f;
            seen.push_back({lastPage, f, -1});
            lastPage = g_RulesOverlay.PageNumber;
        }
        // Brightness is the first frame after the change in which TextFade has run down to 0.
        if (!seen.empty() && seen.back().bright == -1 && g_RulesOverlay.TextFade == 0) seen.back().bright = f;
        if (f < 304) {
            for (const RulesLine& line : g_RulesOverlay.Lines) ASSERT_EQ(line.Visible, 0) << f;
        }
    }
    ASSERT_EQ(seen.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[i].page, expected[i].page);
        EXPECT_EQ(seen[i].shown, expected[i].shown) << i;
        if (expected[i].bright != -1) {
            EXPECT_EQ(seen[i].bright, expected[i].bright) << i;
        }
    }
    // After the last page every line is hidden again, and the page number is left one past page 8.
    for (const RulesLine& line : g_RulesOverlay.Lines) EXPECT_EQ(line.Visible, 0);
    EXPECT_EQ(g_RulesOverlay.PageNumber, 9);
}

TEST(RulesOverlay, WindowSlidesInAndOut) {
    ResetRulesOverlay();
    float yAt400 = 0, yAt6839 = 0;
    int crossedZero = -1;
    for (int f = 0; f < 7199; ++f) {
        g_PlayState.FrameIndex = f;
        const float before = g_RulesOverlay.WindowY;
        UpdateRulesOverlay();
        if (f <= 180) {
            ASSERT_EQ(g_RulesOverlay.WindowY, -200.0f) << f;
        }
        // Frame 181 is the first move. The step is 281 times 0.03, which is 3% of the gap between
        // -200 and the resting 81, so the window ends at -191.57.
        if (f == 181) {
            EXPECT_FLOAT_EQ(g_RulesOverlay.WindowY, -200.0f + 281.0f * 0.03f);
        }
        if (f == 400) yAt400 = g_RulesOverlay.WindowY;
        if (f == 6839) yAt6839 = g_RulesOverlay.WindowY;
        // Records the frame the window drops below 0 on its way out after staying at 81.
        if (before >= 0 && g_RulesOverlay.WindowY < 0) crossedZero = f;
    }
    EXPECT_NEAR(yAt400, 81.0f, 1.0f);
    EXPECT_NEAR(yAt6839, 81.0f, 0.01f);
    EXPECT_GT(crossedZero, 6970);
    EXPECT_LT(crossedZero, 7010);
    EXPECT_EQ(g_RulesOverlay.WindowX, 460.0f);
}

TEST(RulesOverlay, PageLoadsReplaceLinesAndHideTheRest) {
    ResetRulesOverlay();
    g_RulesOverlay.PageNumber = 3;
    LoadRulesPage();
    EXPECT_EQ(g_RulesOverlay.Lines[5].Visible, 1);
    EXPECT_STREQ(g_RulesOverlay.Lines[5].Text, "扱いになります。");
    g_RulesOverlay.PageNumber = 4;
    LoadRulesPage();
    EXPECT_STREQ(g_RulesOverlay.Lines[0].Text, "玉が消えた後、上に");
    EXPECT_EQ(g_RulesOverlay.Lines[3].Visible, 1);
    EXPECT_EQ(g_RulesOverlay.Lines[4].Visible, 0);
    EXPECT_EQ(g_RulesOverlay.Lines[5].Visible, 0);
    g_RulesOverlay.PageNumber = 12;  // no such page: nothing changes
    LoadRulesPage();
    EXPECT_EQ(g_RulesOverlay.Lines[3].Visible, 1);
    // Page 0 loads no lines and hides them all.
    g_RulesOverlay.PageNumber = 0;
    LoadRulesPage();
    for (const RulesLine& line : g_RulesOverlay.Lines) EXPECT_EQ(line.Visible, 0);
}

TEST(GameInputFlags, PressesLastOneReadAndTheFunctionGroupSharesOne) {
    g_GameInput = GameInput{};
    UpdateGameInput(0x10, 0, 0);
    EXPECT_EQ(g_GameInput.InputPressed.Decide, 1);
    // A press counts only in the call where the input goes from released to held. Repeating the
    // same input leaves it held but not pressed.
    UpdateGameInput(0x10, 0, 0);
    EXPECT_EQ(g_GameInput.InputPressed.Decide, 0);
    EXPECT_EQ(g_GameInput.InputHeld.Decide, 1);
    UpdateGameInput(0, 1, 0);  // Enter or Space while button 1 is released still counts as held
    EXPECT_EQ(g_GameInput.InputPressed.Decide, 0);
    UpdateGameInput(0, 0, 0);
    // Releasing both inputs first lets the next one register as a new press.
    UpdateGameInput(0, 1, 0);
    EXPECT_EQ(g_GameInput.InputPressed.Decide, 1);

    UpdateGameInput(0x1 | 0x2 | 0x4 | 0x8, 0, 1);
    const InputFlags& p = g_GameInput.InputPressed;
    EXPECT_EQ(p.Down + p.Left + p.Right + p.Up + p.Function, 5);
    UpdateGameInput(0, 0, 1);  // another function key while one is held: no new press
    EXPECT_EQ(g_GameInput.InputPressed.Function, 0);
    // Left stays held from the previous call, so it gives no new press.
    EXPECT_EQ(g_GameInput.InputPressed.Left, 0);
}

}  // namespace
