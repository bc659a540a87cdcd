// The game's pictures, fonts and sound table, its input read and the frame-rate text, on the
// library's entry layer. Owns g_GamePictures, g_GameFonts and g_SoundTable. Called by GameMain,
// the global keys and every screen of the game.
#include "game/game_assets.h"

#include "api/api_graphics.h"
#include "api/api_sound.h"
#include "api/api_system.h"
#include "api/api_font.h"
#include "api/api_graphics.h"
#include "game/game_state.h"
#include "game/pacing.h"

GamePictures g_GamePictures = {};
// Each handle holds -1 until LoadGameAssets creates the font for it.
int g_GameFonts[kGameFontCount] = {-1, -1, -1, -1, -1, -1, -1};
int g_SoundTable[kGameSoundCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// Sizes in GameFontIndex order: entry i becomes g_GameFonts[i], so Font14 (index 6) gets 14.
constexpr int kFontSizes[kGameFontCount] = {40, 24, 18, 60, 90, 30, 14};
constexpr const char* kFontFace = "ＭＳ ゴシック";

// One row of the sound list: the GameSound slot it fills, the file to load and the volume set on
// it.
struct SoundFile {
    int Sound;
    const char* File;
    int Volume;
};
// In the order of loading; the volumes are set afterwards in the table's (enum) order.
constexpr SoundFile kSoundFiles[kGameSoundCount] = {
    {SoundMatch, "se/KEB/decide6.WAV", 40},        {SoundExplode, "se/KEB/se04.WAV", 40},
    {SoundLand, "se/KEB/reflect.WAV", 40},         {SoundFieldFull, "se/RUZ/WhipD@22.WAV", 40},
    {SoundChain, "se/RUZ/swordJ@22.WAV", 10},      {SoundBonus, "se/RUZ/swordF@11.WAV", 40},
    {SoundCountdown, "se/RUZ/BashiC@22.WAV", 20},  {SoundTimeUp, "se/RUZ/swordJ@22.WAV", 20},
    {SoundCursor, "se/RUZ/BashiC@22.WAV", 5},      {SoundDecide, "se/RUZ/BashiC@22.WAV", 20},
};

// DirectInput scan codes of the keys the game reads itself.
constexpr int kKeyEnter = 0x1C, kKeySpace = 0x39;
// Holding any of these raises the single function flag; HandleGlobalKeys then checks which key is
// down.
constexpr int kFunctionKeys[] = {0x58 /* F12 */, 0x3E /* F4 */, 0x3F /* F5 */, 0x40 /* F6 */, 0x41 /* F7 */,
                                 0x1F /* S */};

}  // namespace

void LoadGameAssets() {
    GamePictures& p = g_GamePictures;
    Api_SetDrawTarget(-2);
    // Cuts the picture into 8 pieces, 8 across and 1 down, each 10 by 20. The count must match the
    // 8 entries of ArrowCursorGraphs.
    Api_LoadSplitGraphFile("graphic/yazirusikaasoru.png", 8, 8, 1, 10, 20, p.ArrowCursorGraphs, 0);
    p.TitleLogoGraph = Api_LoadGraphFile("graphic/taitorurogo.png", 0);
    Api_LoadSplitGraphFile("graphic/taitoruhaikei_suna.png", 3, 3, 1, 64, 240, p.TitleSandGraphs, 0);
    p.PendulumGraph = Api_LoadGraphFile("graphic/taitoruhaikei_huriko.png", 0);
    p.PendulumStoneGraph = Api_LoadGraphFile("graphic/taitoruhaikei_hurikoisi.png", 0);
    p.MenuShadowGraph = Api_LoadGraphFile("graphic/menyuukage.png", 0);
    p.UnderlineGraph = Api_LoadGraphFile("graphic/andaarain.png", 0);
    p.FrameGraph = Api_LoadGraphFile("graphic/kihonhureemu.png", 0);
    p.GearGraph = Api_LoadGraphFile("graphic/haguruma.png", 0);
    p.ChainGraph = Api_LoadGraphFile("graphic/kusari.png", 0);
    Api_LoadSplitGraphFile("graphic/tama.png", 6, 6, 1, 40, 40, p.BallGraphs, 0);
    // 16 pieces in 8 columns and 2 rows, each 96 by 96, fill the 16 ExplosionGraphs entries.
    Api_LoadSplitGraphFile("graphic/bakuhatu.png", 16, 8, 2, 96, 96, p.ExplosionGraphs, 0);
    p.RulesWindowGraph = Api_LoadGraphFile("graphic/ruurusetumeiuindou.png", 0);
    for (int i = 0; i < kGameFontCount; ++i) {
        // All seven fonts share face and thickness 4; only the size differs.
        g_GameFonts[i] = Api_CreateFontToHandle(kFontFace, kFontSizes[i], 4, 1, -1, -1, 0, -1, -1);
    }
    Api_SetRunWhileInactive(1);
}

// Loads in list order, then sets volumes in enum order. For example, SoundFieldFull is fourth in
// the list but slot 5 of the table. Files listed twice are loaded once per entry.
void LoadSoundTable() {
    for (const SoundFile& s : kSoundFiles) g_SoundTable[s.Sound] = Api_LoadSound(s.File, 3, -1);
    for (int sound = 0; sound < kGameSoundCount; ++sound) {
        // Each sound appears once in the list, so each handle gets exactly one volume call.
        for (const SoundFile& s : kSoundFiles) {
            if (s.Sound == sound) Api_SetSoundVolume(s.Volume, g_SoundTable[sound]);
        }
    }
}

void ReadGameInput() {
    const int bits = Api_GetPadInputBits(0x1001);
    // The keys are checked only when pad bit 0x10 is clear. UpdateGameInput ORs that bit in
    // anyway, so the held decide flag is the same either way.
    const int decideKey = (bits & 0x10) == 0 && (Api_IsKeyDown(kKeyEnter) || Api_IsKeyDown(kKeySpace)) ? 1 : 0;
    int functionKey = 0;
    for (int key : kFunctionKeys) {
        if (Api_IsKeyDown(key)) {
            functionKey = 1;
            break;
        }
    }
    // Press flags compare against the previous read. Two calls in a row therefore clear any press,
    // which the game loop uses before each decide wait.
    UpdateGameInput(bits, decideKey, functionKey);
}

void StartGameSound(int sound) {
    // Values outside the table play nothing.
    if (sound < 0 || sound >= kGameSoundCount) return;
    Api_StartSound(g_SoundTable[sound], 1, 1);
}

void PlayRequestedSounds() {
    for (int i = 0; i < g_SoundRequests.Count; ++i) StartGameSound(g_SoundRequests.Sounds[i]);
    ClearSoundRequests();
}

void DrawFpsText() {
    // A mean of 0.0 means no window has been measured yet, and the check also keeps the division
    // below from dividing by zero.
    if (g_FramePacing.MeanFrameMs == 0.0 || g_PlayState.ShowFps != 1) return;
    const double fps = 1000.0 / g_FramePacing.MeanFrameMs;
    const int font = g_GameFonts[Font14];
    const int w = Api_MeasureFormatStringWithFont(font, "%.1fFPS", fps);
    // Right-aligned at x 640: text 60 pixels wide starts at x 580.
    Api_DrawFormatTextWithFont(640 - w, 466, Colour(255, 255, 255), font, "%.1fFPS", fps);
}

uint32_t Colour(int r, int g, int b) { return Api_GetColorValue(r, g, b); }
