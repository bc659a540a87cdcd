// The rules explanation's game: played back as the explanation plays it, each rule happens while the
// page that explains it is fully shown. The pages' frames come from the overlay's fixed timeline:
// a change requested at frame R shows its page at full brightness from R + 128 (64 frames to darken
// the old text, 64 to brighten the new) until the next request.
#include <gtest/gtest.h>

#include <string>

#include "game/game_state.h"
#include "game/records.h"
#include "game/rules.h"
#include "game/rules_overlay.h"

namespace {

constexpr int kRequests[] = {240, 720, 1380, 2340, 3780, 5460, 6360, 6840};

struct Page {
    int from, to;  // frames while the page is fully shown
};
Page PageShown(int page) { return Page{kRequests[page - 1] + 128, kRequests[page]}; }

bool AnyBlinkingOrExploding() {
    for (int arm = 0; arm < kArmCount; ++arm) {
        for (int row = kTopRow; row <= kBottomRow; ++row) {
            const int s = g_RingField.CellState[arm][row];
            if (s == Blinking || s == Exploding) return true;
        }
    }
    return false;
}

bool Asked(int sound) {
    for (int i = 0; i < g_SoundRequests.Count; ++i) {
        if (g_SoundRequests.Sounds[i] == sound) return true;
    }
    return false;
}

// What the viewer sees in one frame, told from the field and the sounds the engine asks for.
struct FrameEvents {
    bool dropLeft, dropRight, match, simultaneous, chainStep, bonus, bonusRaisedChain, fieldFull;
};

TEST(RulesDemo, EachRuleHappensWhileItsPageIsShown) {
    ReplayRecord r{};
    const std::string path = std::string(QV_ASSET_DIR) + "/demo/demo0.dem";
    ASSERT_EQ(ReadRecordFile(path.c_str(), &r), 0) << path;
    g_CurrentRecord = r;
    g_PlayState = PlayState{};
    BeginRulesGame(ModeRulesDemo);
    ResetRulesOverlay();

    // Which page's frames saw which event.
    FrameEvents seen[8] = {};
    int firstTextFrame = -1;
    for (int frame = 0; frame < 7199; ++frame) {
        const bool groupBefore = AnyBlinkingOrExploding();
        const int chainBefore = g_RingField.Chain;
        ClearSoundRequests();
        PlayRulesFrame(0, 0);
        --g_PlayState.FrameIndex;  // the overlay reads the frame's own index, as in the game loop
        UpdateRulesOverlay();
        ++g_PlayState.FrameIndex;
        if (firstTextFrame < 0 && g_RulesOverlay.Lines[0].Visible) firstTextFrame = frame;
        FrameEvents e{};
        e.dropLeft = r.LeftDropLog[frame] == 1;
        e.dropRight = r.RightDropLog[frame] == 1;
        e.match = Asked(SoundMatch);
        e.simultaneous = e.match && groupBefore;
        e.chainStep = Asked(SoundChain);
        e.bonus = Asked(SoundBonus);
        e.bonusRaisedChain = e.bonus && chainBefore > 0 && g_RingField.Chain >= 2;
        e.fieldFull = Asked(SoundFieldFull);
        for (int page = 1; page <= 7; ++page) {
            const Page p = PageShown(page);
            if (frame < p.from || frame >= p.to) continue;
            // The overlay itself agrees: this page's text, at full brightness.
            EXPECT_EQ(g_RulesOverlay.PageNumber, page + 1) << "frame " << frame;
            EXPECT_EQ(g_RulesOverlay.TextFade, 0) << "frame " << frame;
            FrameEvents& s = seen[page];
            s.dropLeft |= e.dropLeft, s.dropRight |= e.dropRight, s.match |= e.match;
            s.simultaneous |= e.simultaneous, s.chainStep |= e.chainStep, s.bonus |= e.bonus;
            s.bonusRaisedChain |= e.bonusRaisedChain, s.fieldFull |= e.fieldFull;
        }
        // Nothing of the game is explained before the first page: no drop, no match.
        if (frame < PageShown(1).from) {
            EXPECT_FALSE(e.dropLeft || e.dropRight || e.match) << "frame " << frame;
        }
        // A full field breaks only while its page is shown.
        if (e.fieldFull) {
            EXPECT_TRUE(frame >= PageShown(6).from && frame < PageShown(6).to) << "full field at " << frame;
        }
    }
    EXPECT_EQ(firstTextFrame, 304);
    EXPECT_TRUE(seen[1].dropLeft && seen[1].dropRight) << "page 1: a drop left and a drop right";
    EXPECT_TRUE(seen[2].match) << "page 2: three of a colour match";
    EXPECT_TRUE(seen[3].simultaneous) << "page 3: a match while another group blinks";
    EXPECT_TRUE(seen[4].chainStep) << "page 4: a fallen ball makes a chain";
    EXPECT_TRUE(seen[5].bonusRaisedChain) << "page 5: every ball blinking raises the running chain";
    EXPECT_TRUE(seen[6].fieldFull) << "page 6: the full field breaks";
    // The recorded result is what the explanation plays to.
    EXPECT_EQ(g_RingField.Score, r.Score);
}

}  // namespace
