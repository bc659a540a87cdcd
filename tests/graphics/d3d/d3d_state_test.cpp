// Direct3D start-up decisions and the cached device states against the recording Direct3D fake:
// device choice, texture-format choice, the blend-stage tables and state caching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform.h"
#include "base/strutil.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/matrix.h"
#include "graphics/device/screen.h"
#include "graphics_fakes.h"

namespace {

// Builds the device and texture-format lists that the recording Direct3D fake offers, and checks
// what Direct3D start-up chooses from them and how the cached device state reaches the fake.
// D3DTest sets up a 16-bit screen in R5G6B5 with one HAL device and six texture formats.
// DeviceStateTest also starts Direct3D and keeps the slot of the current device, so each state
// setter can be called on it and the recorded calls compared. TearDown zeroes the Direct3D state
// and every device record, then puts back the platform drivers and the default system link, so no
// test sees another's devices or fakes. Hal describes either a TnL HAL or a plain HAL device:
// `tnl` picks which flag is set. `depths` is the bit set of render depths, and eight blend stages
// are always reported.
Device3DInfo Hal(bool tnl, uint32_t depths) {
    Device3DInfo d{};
    d.IsHal = tnl ? 0 : 1;
    d.IsTnLHal = tnl ? 1 : 0;
    d.RenderBitDepths = depths;
    d.MaxTextureBlendStages = 8;
    return d;
}

class D3DTest : public ::testing::Test {
protected:
    // The DirectDraw object only has to be non-null so that start-up goes ahead. The six formats
    // are 16-bit 555, 565, 4444 and 1555, then 32-bit with and without alpha, so each record
    // start-up fills has a candidate.
    void SetUp() override {
        InstallGraphicsFakes();
        g_ScreenState.DirectDrawObject = reinterpret_cast<void*>(1);
        g_ScreenState.ImageDepth = 16;
        SetColorDataFromMasks(&g_ScreenState.ScreenColorData, 16, 0xF800, 0x7E0, 0x1F, 0);
        g_FakeD3D.devices = {Hal(false, kDdbd16 | kDdbd32)};
        g_FakeD3D.textureFormats = {RgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0), RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0),
                                    RgbFormat(16, 0xF00, 0xF0, 0xF, 0xF000), RgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000),
                                    RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
                                    RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)};
    }
    // Fakes are replaced only after the state is zeroed, so the next test starts with no devices
    // and with real drivers.
    void TearDown() override {
        MemFill(&g_Direct3DState, 0, sizeof(g_Direct3DState));
        MemFill(g_Device3D, 0, sizeof(g_Device3D));
        g_ScreenState.DirectDrawObject = nullptr;
        g_D3DDriver = MakePlatformD3DDriver();
        g_DisplayDriver = MakePlatformDisplayDriver();
        g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();
    }
};

TEST_F(D3DTest, StartUpChoosesFormatsAndLimits) {
    // The list has the screen's 565 at index 1, but index 0 is expected to hold it. The format
    // search therefore replaces the first slot with the screen's own format rather than keeping
    // the list order.
    ASSERT_EQ(InitializeDirect3D(), 0);
    const auto& f = g_Direct3DState.TextureFormats;
    EXPECT_EQ(f[0].Color.RM, 0xF800u);  // the screen's own 16-bit format replaces the first one
    EXPECT_EQ(f[1].Color.ColorBitDepth, 32);
    EXPECT_EQ(f[2].Color.AM, 0xF000u);
    EXPECT_EQ(f[3].Color.AM, 0xFF000000u);
    EXPECT_EQ(f[4].Color.AM, 0x8000u);
    EXPECT_EQ(f[8].Color.AM, 0xFF000000u);
    EXPECT_EQ(g_Direct3DState.MinTextureSize, 32u);  // device reports 0
    EXPECT_EQ(g_Direct3DState.MaxTextureSize, 256u);
    // A second start without termination fails, and termination is then still accepted.
    EXPECT_EQ(InitializeDirect3D(), -1);  // already started
    EXPECT_EQ(TerminateDirect3D(), 0);
}

// With no 4444 format, records 2 and 4 stay empty (depth 0), and the 8888 format is copied into
// records 3, 5 and 8.
TEST_F(D3DTest, WithoutA4444FormatThe8888FormatFillsItsRecords) {
    g_FakeD3D.textureFormats = {RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0),
                                RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)};
    ASSERT_EQ(InitializeDirect3D(), 0);
    const auto& f = g_Direct3DState.TextureFormats;
    EXPECT_EQ(f[2].Color.ColorBitDepth, 0);
    EXPECT_EQ(f[4].Color.ColorBitDepth, 0);
    EXPECT_EQ(f[3].Color.AM, 0xFF000000u);
    EXPECT_EQ(f[5].Color.AM, 0xFF000000u);
    EXPECT_EQ(f[8].Color.AM, 0xFF000000u);
    TerminateDirect3D();
}

// A 32-bit plain format alone is not enough: start-up needs a 16-bit one. It fails and leaves no
// Direct3D object behind.
TEST_F(D3DTest, OnlyA16BitPlainFormatCountsAsFound) {
    g_FakeD3D.textureFormats = {RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)};
    EXPECT_EQ(InitializeDirect3D(), -1);
    EXPECT_EQ(g_Direct3DState.Direct3DObject, nullptr);
}

// On a 32-bit screen, a device that renders only at 16 bits is refused. When a TnL device and a
// plain HAL device both render at 32, the TnL one is chosen.
TEST_F(D3DTest, DeviceMustRenderAtTheScreenDepthAndTnLWins) {
    g_ScreenState.ImageDepth = 32;
    g_FakeD3D.devices = {Hal(false, kDdbd16)};
    EXPECT_EQ(InitializeDirect3D(), -1);
    g_FakeD3D.devices = {Hal(true, kDdbd32), Hal(false, kDdbd32)};
    g_FakeD3D.textureFormats.push_back(RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0));
    ASSERT_EQ(InitializeDirect3D(), 0);
    EXPECT_EQ(g_Direct3DState.TnLDeviceFound, 1);
    TerminateDirect3D();
}

// The alpha channel outranks alpha test. For example, (1, 1, 1, 0) gives 3, the 32-bit
// alpha-channel record, not a test record. Every drawable case with any alpha goes to record 8.
TEST(TextureFormatIndexTest, FlagsChooseTheRecord) {
    struct Case {
        int alphaChannel, alphaTest, is32, drawable, index;
    } cases[] = {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 1}, {1, 0, 0, 0, 2}, {1, 1, 1, 0, 3}, {0, 1, 0, 0, 4},
                 {0, 1, 1, 0, 5}, {0, 0, 0, 1, 6}, {0, 0, 1, 1, 7}, {1, 0, 0, 1, 8}, {0, 1, 1, 1, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(TextureFormatIndex(c.alphaChannel, c.alphaTest, c.is32, c.drawable), c.index);
    }
}

// In the expected values, -1 stands for an argument the stage leaves unset.
void ExpectStage(const StageStateEntry& e, int aa1, int aa2, int aop, int ca1, int ca2, int cop) {
    EXPECT_EQ(e.AlphaArg1, aa1);
    EXPECT_EQ(e.AlphaArg2, aa2);
    EXPECT_EQ(e.AlphaOp, aop);
    EXPECT_EQ(e.ColorArg1, ca1);
    EXPECT_EQ(e.ColorArg2, ca2);
    EXPECT_EQ(e.ColorOp, cop);
}

// Block 0 has one stage followed by a disabled stage. Block 16 uses four stages, block 36 none,
// and block 48 takes the complement of the texture colour.
TEST(StageTableTest, BlocksMatchTheWorkedExamples) {
    const StageStateEntry* b0 = GetTextureStageBlock(0);
    EXPECT_EQ(b0[0].First, 1);
    ExpectStage(b0[0], -1, TA_DIFFUSE, TOP_SELECTARG2, TA_TEXTURE, -1, TOP_SELECTARG1);
    ExpectStage(b0[1], -1, -1, TOP_DISABLE, -1, -1, TOP_DISABLE);
    const StageStateEntry* b10 = GetTextureStageBlock(10);
    EXPECT_EQ(b10[0].First, 1);
    ExpectStage(b10[0], TA_TEXTURE, TA_DIFFUSE, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_MODULATE);
    const StageStateEntry* b16 = GetTextureStageBlock(16);
    EXPECT_EQ(b16[0].First, 4);
    ExpectStage(b16[0], TA_TEXTURE, TA_TFACTOR, TOP_ADD, -1, TA_DIFFUSE, TOP_SELECTARG2);
    ExpectStage(b16[1], TA_SPECULAR, TA_CURRENT, TOP_MODULATE, TA_CURRENT, -1, TOP_SELECTARG1);
    ExpectStage(b16[2], TA_TEXTURE, TA_CURRENT, TOP_MODULATE, TA_TEXTURE, -1, TOP_SELECTARG1);
    ExpectStage(b16[3], TA_DIFFUSE, TA_CURRENT, TOP_MODULATE, TA_CURRENT, -1, TOP_SELECTARG1);
    const StageStateEntry* b48 = GetTextureStageBlock(48);
    ExpectStage(b48[0], -1, TA_DIFFUSE, TOP_SELECTARG2, TA_TEXTURE | TA_COMPLEMENT, -1, TOP_SELECTARG1);
    const StageStateEntry* b24 = GetTextureStageBlock(24);  // multiply with alpha, no blend graph
    EXPECT_EQ(b24[0].First, 2);
    ExpectStage(b24[1], TA_CURRENT, -1, TOP_SELECTARG1, TA_CURRENT, TA_TFACTOR, TOP_BLENDCURRENTALPHA);
    EXPECT_EQ(GetTextureStageBlock(36)[0].First, 0);
}

class DeviceStateTest : public D3DTest {
protected:
    // Start-up runs here, so each test body already has a live device in `slot`.
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_EQ(InitializeDirect3D(), 0);
        slot = g_Direct3DState.CurrentDevice3D;
    }
    // Termination must come before the base TearDown, which zeroes the state that termination
    // reads.
    void TearDown() override {
        TerminateDirect3D();
        D3DTest::TearDown();
    }
    int slot = 0;
};

TEST_F(DeviceStateTest, EqualValuesSendNothing) {
    ASSERT_EQ(SetBlendState3D(1, 0, 0, slot), 0);
    ASSERT_EQ(ApplyBlendStageState(slot), 0);
    g_FakeD3D.calls.clear();
    EXPECT_EQ(SetBlendState3D(1, 0, 0, slot), 0);
    // The first Apply cleared the dirty marks. Setting the same values again marks nothing, so
    // Apply returns -1 and sends no calls.
    EXPECT_EQ(ApplyBlendStageState(slot), -1);  // nothing dirty
    EXPECT_EQ(SetZWriteEnable3D(g_Device3D[slot].ZWriteEnable, slot), 0);
    EXPECT_TRUE(g_FakeD3D.calls.empty());
    EXPECT_EQ(SetZWriteEnable3D(1, slot), 0);
    EXPECT_EQ(CountD3DCalls("RS 14 1"), 1);
    // The world-transform index must lie in 0..3. Index 4 is accepted with return 0 but changes
    // nothing.
    EXPECT_EQ(SetWorldTransform3D(nullptr, slot, 4), 0);  // index outside 0..3 sets nothing
    EXPECT_EQ(SetBlendState3D(1, 0, 0, 3), -1);            // slot not in use
}

TEST_F(DeviceStateTest, BlendGraphBorderDecidesTestOrBlend) {
    // Two static chars give distinct, non-null pointers that the device only compares and records
    // as the texture and the blend texture.
    static char texture, blend;
    SetDrawTexture3D(&texture, &blend, slot);
    SetBlendGraphParam3D(0, 200, slot);  // R above 128, P = 0: t = 512, ADD, alpha 255
    ASSERT_EQ(ApplyBlendStageState(slot), 0);
    const Device3D& d = g_Device3D[slot];
    EXPECT_EQ(d.BlendStates[BS_TEXTUREFACTOR], static_cast<int>(0xFFFFFFFFu));
    EXPECT_EQ(d.Stages[0].AlphaOp, TOP_ADD);
    EXPECT_EQ(d.Stages[1].AlphaOp, TOP_MODULATE);
    EXPECT_EQ(d.BlendStates[BS_ALPHABLENDENABLE], 1);
    SetBlendGraphParam3D(255, 200, slot);  // P = 255: t = 0, SUBTRACT, alpha 255, batch thrown away
    ApplyBlendStageState(slot);
    EXPECT_EQ(d.Stages[0].AlphaOp, TOP_SUBTRACT);
    EXPECT_EQ(d.DiscardBatch, 1);
    // An R of 2 is treated as a blend border like any value above 1, but it uses MODULATE4X in the
    // second stage instead of MODULATE.
    SetBlendGraphParam3D(100, 2, slot);  // R = 2: blending with MODULATE4X
    ApplyBlendStageState(slot);
    EXPECT_EQ(d.Stages[1].AlphaOp, TOP_MODULATE4X);
    SetBlendGraphParam3D(100, 1, slot);  // R = 1: alpha test with ALPHAREF P
    ApplyBlendStageState(slot);
    EXPECT_EQ(d.BlendStates[BS_ALPHATESTENABLE], 1);
    EXPECT_EQ(d.BlendStates[BS_ALPHAREF], 100);
    EXPECT_EQ(d.BlendStates[BS_ALPHAFUNC], CMP_GREATEREQUAL);
    // With alpha test, the texture factor loses its alpha byte, so only the colour 0x00FFFFFF is
    // kept.
    EXPECT_EQ(d.BlendStates[BS_TEXTUREFACTOR], 0x00FFFFFF);
}

TEST_F(DeviceStateTest, OnlyATextureChangeTakesTheShortPath) {
    static char a, b;
    // After the first Apply has sent the full stage setup, changing only the texture pointer makes
    // Apply send a single texture call for stage 0.
    SetDrawTexture3D(&a, nullptr, slot);
    ApplyBlendStageState(slot);
    g_FakeD3D.calls.clear();
    SetDrawTexture3D(&b, nullptr, slot);
    EXPECT_EQ(ApplyBlendStageState(slot), 0);
    ASSERT_EQ(g_FakeD3D.calls.size(), 1u);
    EXPECT_EQ(g_FakeD3D.calls[0], "TEX 0");
}

TEST_F(DeviceStateTest, ReleaseKeepsTheMirrorAndRecreationReappliesIt) {
    SetZWriteEnable3D(1, slot);
    // Release drops the device pointer but keeps the mirrored states. A later setter then fails
    // with -1 and records nothing.
    EXPECT_EQ(ReleaseDirect3DObject(), 0);
    EXPECT_EQ(g_Device3D[slot].Device, nullptr);
    EXPECT_EQ(SetZWriteEnable3D(0, slot), -1);  // no device: no call, no change
    EXPECT_EQ(ReleaseDirect3DObject(), 0);      // twice is harmless
    g_FakeD3D.calls.clear();
    // Without the Direct3D object, the device cannot be recreated. Reacquiring the object creates
    // the device once and replays the mirror, including the Z write set before the release.
    EXPECT_EQ(RecreateDevice3D(slot), -1);  // no Direct3D object to make the device with
    EXPECT_EQ(CountD3DCalls("CreateDevice"), 0);
    g_FakeD3D.calls.clear();
    EXPECT_EQ(ReacquireDirect3DObject(), 0);
    EXPECT_EQ(CountD3DCalls("CreateDevice"), 1);
    EXPECT_GE(CountD3DCalls("RS 14 1"), 1);  // the mirrored Z write went to the new device
}

// The fog states are cached like the others: a change draws the batch and goes to the device once,
// floats as their bit patterns; a range sends only the end that changed.
TEST_F(DeviceStateTest, FogStatesGoToTheDeviceOnChangeOnly) {
    Device3D& d = g_Device3D[slot];
    g_FakeD3D.calls.clear();
    // Three vertices are put in the batch so that the first real state change shows the flush as
    // "DRAW 0 44 3" ahead of its own call.
    d.BatchCount = 3;
    EXPECT_EQ(SetFogEnable3D(1, slot), 0);
    EXPECT_EQ(d.BatchCount, 0);
    EXPECT_EQ(SetFogEnable3D(1, slot), 0);
    EXPECT_EQ(SetFogVertexMode3D(3, slot), 0);
    EXPECT_EQ(SetFogColor3D(0xFF102030u, slot), 0);
    EXPECT_EQ(SetFogDensity3D(0.5f, slot), 0);  // 0x3F000000
    EXPECT_EQ(SetFogDensity3D(0.5f, slot), 0);
    EXPECT_EQ(SetFogRange3D(1.0f, 2.0f, slot), 0);  // 0x3F800000, 0x40000000
    EXPECT_EQ(SetFogRange3D(1.0f, 4.0f, slot), 0);  // only the end: 0x40800000
    // The three batched vertices are drawn before the first change.
    const std::vector<std::string> expected = {"DRAW 0 44 3", "RS 28 1", "RS 140 3", "RS 34 ff102030", "RS 38 3f000000",
                                               "RS 36 3f800000", "RS 37 40000000", "RS 37 40800000"};
    EXPECT_EQ(g_FakeD3D.calls, expected);
    d.BatchCount = 3;
    EXPECT_EQ(SetLighting3D(1, slot), 0);  // lighting leaves the batch alone
    EXPECT_EQ(d.BatchCount, 3);
    EXPECT_EQ(SetFogEnable3D(0, 3), -1);  // slot not in use
}

TEST_F(DeviceStateTest, LightMaterialAmbientAndNormalisingPassTheDeviceResultBack) {
    ClearLightTable();
    const HandleValue light = AddDirectionalLight(1, -1, 1);
    Material3DRecord material{};
    material.Diffuse[0] = 0.5f;
    material.Power = 8.0f;
    g_FakeD3D.calls.clear();
    // The light is added with direction (1, -1, 1) and reaches the device normalised: each
    // component becomes 1/sqrt(3), about 0.577.
    EXPECT_EQ(SetLight3D(2, GetLightData(light), slot), 0);
    EXPECT_EQ(EnableLight3D(2, 1, slot), 0);
    EXPECT_EQ(SetMaterial3D(&material, slot), 0);
    EXPECT_EQ(SetAmbient3D(0xFF404040u, slot), 0);
    // Of these calls, only normalising flushes the batch. Lights, material and ambient go out
    // without a draw before them.
    g_Device3D[slot].BatchCount = 2;
    EXPECT_EQ(SetNormalizeNormals3D(1, slot), 0);
    EXPECT_EQ(g_Device3D[slot].BatchCount, 0);
    const std::vector<std::string> expected = {"LIGHT 2 type 3 dir 0.577,-0.577,0.577", "LIGHTENABLE 2 1",
                                               "MATERIAL 0.50 8.00", "RS 139 ff404040", "DRAW 0 44 2",
                                               "RS 143 1"};
    EXPECT_EQ(g_FakeD3D.calls, expected);
    // With the fake refusing calls, every setter passes the device's failure back as -1.
    g_FakeD3D.refuseCalls = 1;
    EXPECT_EQ(SetLight3D(2, GetLightData(light), slot), -1);
    EXPECT_EQ(EnableLight3D(2, 0, slot), -1);
    EXPECT_EQ(SetMaterial3D(&material, slot), -1);
    EXPECT_EQ(SetAmbient3D(0, slot), -1);
    EXPECT_EQ(SetNormalizeNormals3D(0, slot), -1);
    g_FakeD3D.refuseCalls = 0;
    RemoveLight(light);
}

TEST_F(DeviceStateTest, CreationFlagBytesChooseTheTextureFormat) {
    struct Case {
        int drawValid, alphaChannel, alphaTest, depth, index;
    } cases[] = {{0, 0, 0, 16, 0}, {0, 0, 0, 32, 1}, {0, 1, 1, 16, 2}, {0, 0, 1, 24, 5},
                 {1, 0, 0, 16, 6}, {1, 0, 1, 16, 8}, {1, 1, 0, 32, 8}};
    for (const Case& c : cases) {
        // Byte 0 is set to 1 in every case. Each case then sets the other flag bytes, and
        // SelectTextureColorData must return the record that TextureFormatIndex would choose.
        uint8_t flags[FLAGBYTE_COUNT] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        flags[FLAGBYTE_DRAWVALID] = static_cast<uint8_t>(c.drawValid);
        flags[FLAGBYTE_ALPHACH] = static_cast<uint8_t>(c.alphaChannel);
        flags[FLAGBYTE_ALPHATEST] = static_cast<uint8_t>(c.alphaTest);
        flags[FLAGBYTE_COLORBITDEPTH] = static_cast<uint8_t>(c.depth);
        // A 24-bit depth counts as 32-bit. For example, (0, 0, 1, 24) gives 5, the 32-bit
        // alpha-test record.
        EXPECT_EQ(SelectTextureColorData(flags), &g_Direct3DState.TextureFormats[c.index].Color) << c.index;
    }
}

// Debug output is collected into this global because the sink lambda cannot capture locals.
std::string g_Debug;

TEST_F(DeviceStateTest, ReacquiringAnObjectThatIsThereEndsItsLogLine) {
    g_Debug.clear();
    // The user-window flag is saved and put back afterwards, so the other tests log as before.
    const int userWindow = g_Log.UserWindowFlag;
    g_Log.UserWindowFlag = 1;  // log pieces go to the debugger output only
    SetDebugOutputSink([](const char* text) { g_Debug += text; });
    EXPECT_EQ(ReacquireDirect3DObject(), 0);
    SetDebugOutputSink(nullptr);
    g_Log.UserWindowFlag = userWindow;
    // The line ends in a line feed (CR LF in the Windows log), so the next log line starts on its own.
    const std::string text = "Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されています";
    const size_t at = g_Debug.find(text);
    ASSERT_NE(at, std::string::npos) << g_Debug;
    // Two bytes follow the message, so that both the CR LF and the bare line-feed endings can be
    // accepted.
    const std::string end = g_Debug.substr(at + text.size(), 2);
    EXPECT_TRUE(end == "\r\n" || end.substr(0, 1) == "\n") << end;
}

}  // namespace

namespace {

// A new device gets the whole mirror (Z test on, LESSEQUAL) straight away, and each step of a
// device's life says what happened in the log.
TEST_F(D3DTest, DeviceLifeSendsTheMirrorAndLogsEachStep) {
    // This is static because CaptureLog is given a lambda that captures nothing, and the slot must
    // outlive it.
    static int created = -1;
    std::string log = CaptureLog([] {
        ASSERT_EQ(InitializeDirect3D(), 0);
        created = g_Direct3DState.CurrentDevice3D;
    });
    EXPECT_NE(log.find("３Ｄデバイスを作成します... ３Ｄデバイスの作成に成功しました"), std::string::npos) << log;
    // A new device gets the whole mirror at once, so the Z-enable and ZFUNC calls appear without
    // any draw.
    EXPECT_GE(CountD3DCalls("RS 7 1"), 1);   // ZENABLE
    EXPECT_GE(CountD3DCalls("RS 23 4"), 1);  // ZFUNC LESSEQUAL
    // Release, recreate and delete each get their own captured log, so each step's message is
    // checked on its own.
    log = CaptureLog([] { ReleaseDevice3D(created); });
    EXPECT_NE(log.find("Ｄｉｒｅｃｔ３Ｄデバイスを削除しました"), std::string::npos) << log;
    log = CaptureLog([] { RecreateDevice3D(created); });
    EXPECT_NE(log.find("３Ｄデバイスを作成します... ３Ｄデバイスの作成に成功しました"), std::string::npos) << log;
    log = CaptureLog([] { DeleteDevice3D(created); });
    EXPECT_NE(log.find("３Ｄデバイスの削除は正常に終了しました"), std::string::npos) << log;
    TerminateDirect3D();
}

}  // namespace
