// The rules explanation's overlay state and timeline. Owns g_RulesOverlay. Draws nothing and
// draws no random numbers, so running it in every play changes nothing else.
#include "game/rules_overlay.h"

#include <cstdio>

#include "game/game_state.h"

RulesOverlay g_RulesOverlay = {};

namespace {

constexpr int kPageCount = 8;  // page 8 is the empty one after the last text
constexpr int kFadeStep = 4;
constexpr float kWindowRestY = 81.0f;

const char* const kPages[kPageCount + 1][7] = {
    {},
    {"右キーを押すと右に", "左キーを押すと左に", "玉を落とせます。"},
    {"同じ色の玉が３つ以", "上つながると、一定", "時間点滅した後、消", "えます。"},
    {"玉が点滅している最", "中にさらに同じ色の", "玉をくっつけたり、", "別の場所で３つ揃え", "たりすると同時消し",
     "扱いになります。"},
    {"玉が消えた後、上に", "乗っていた玉が落下", "した先で消えると、", "連鎖になります。"},
    {"連鎖中にフィールド", "の玉が全て点滅状態", "になると、ボーナス", "として連鎖数が１増", "えます。"},
    {"玉が上まで詰まり、", "それ以上消せない状", "態になると玉が全て", "壊れてスコアが半分", "になります。"},
    {"２分間の制限時間内", "にハイスコアを目指", "してください。"},
    {},
};

constexpr int kRequestFrames[] = {240, 720, 1380, 2340, 3780, 5460, 6360, 6840};

}  // namespace

void ResetRulesOverlay() {
    RulesOverlay& o = g_RulesOverlay;
    o.WindowX = 460.0f;
    o.WindowY = -200.0f;
    o.PageRequest = 0;
    o.PageNumber = 1;
    o.TextFade = 0;
    for (RulesLine& line : o.Lines) line.Visible = 0;
}

void LoadRulesPage() {
    RulesOverlay& o = g_RulesOverlay;
    if (o.PageNumber < 0 || o.PageNumber > kPageCount) return;
    const char* const* page = kPages[o.PageNumber];
    for (int i = 0; i < kRulesLineCount; ++i) {
        RulesLine& line = o.Lines[i];
        const char* text = i < 7 ? page[i] : nullptr;
        line.Visible = text ? 1 : 0;
        if (text) std::snprintf(line.Text, sizeof line.Text, "%s", text);
    }
}

void UpdateRulesOverlay() {
    RulesOverlay& o = g_RulesOverlay;
    const int f = g_PlayState.FrameIndex;
    if (f > 180 && f < 600) o.WindowY = static_cast<float>(o.WindowY + (kWindowRestY - o.WindowY) * 0.03);
    // Leaving, the window starts upward slowly and gathers speed.
    if (f >= 6840) o.WindowY = static_cast<float>(o.WindowY - (kWindowRestY - o.WindowY + 0.05) * 0.05);
    if (o.PageRequest == 0) {
        o.TextFade -= kFadeStep;
        if (o.TextFade < 0) o.TextFade = 0;
    }
    if (o.PageRequest == 1) {
        o.TextFade += kFadeStep;
        if (o.TextFade > 255) {
            LoadRulesPage();
            ++o.PageNumber;
            o.PageRequest = 0;
        }
    }
    for (int frame : kRequestFrames) {
        if (f == frame) o.PageRequest = 1;
    }
}
