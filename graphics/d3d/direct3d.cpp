// Direct3D start-up, end and formats; see direct3d.h.
#include "graphics/d3d/direct3d.h"

#include "base/log.h"
#include "base/strutil.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"

// Shared Direct3D state. InitializeDirect3D zeroes all of it before filling it, so every field not
// set there starts at zero.
Direct3DState g_Direct3DState;

namespace {

D3DDriver& Drv() { return g_D3DDriver; }

// A format slot counts as empty while its colour bit depth is zero. This holds because the table
// is zeroed before texture formats are enumerated.
bool IsEmpty(const TextureFormatRecord& r) { return r.Color.ColorBitDepth == 0; }

// Copies both the pixel format and its derived colour data into slot index, with no bounds check.
void Store(int index, const PixelFormatDesc* format, const ColorData& color) {
    g_Direct3DState.TextureFormats[index].Format = *format;
    g_Direct3DState.TextureFormats[index].Color = color;
}

// The alpha variant also prints the alpha width and prints masks as eight hex digits; the plain
// variant prints six.
void LogFormat(int index, bool alpha) {
    const ColorData& c = g_Direct3DState.TextureFormats[index].Color;
    if (alpha) {
        AddLogTextF("\t\t BIT:%u  ALPHA:%u  RED:%u  GREEN:%u  BLUE:%u ", c.ColorBitDepth, c.AW, c.RW, c.GW, c.BW);
        AddLogTextF("\t\t ALPHA:%08x RED:%08x GREEN:%08x BLUE:%08x \n", c.AM, c.RM, c.GM, c.BM);
    } else {
        AddLogTextF("\t\t BIT:%u  RED:%u  GREEN:%u  BLUE:%u ", c.ColorBitDepth, c.RW, c.GW, c.BW);
        AddLogTextF("\t\t RED:%06x GREEN:%06x BLUE:%06x \n", c.RM, c.GM, c.BM);
    }
}

// Releases only a non-null object and then clears the pointer, so a second call does nothing.
void ReleaseObject() {
    if (g_Direct3DState.Direct3DObject != nullptr) Drv().ReleaseDirect3D(g_Direct3DState.Direct3DObject);
    g_Direct3DState.Direct3DObject = nullptr;
}

}  // namespace

// Returning 1 keeps the enumeration going and 0 stops it. Devices that are neither T&L HAL nor HAL
// are skipped, as are devices whose render depths lack the current screen depth. A screen depth
// other than 16 or 32 skips every device. A plain HAL device is recorded but enumeration
// continues, so a later T&L device overwrites DeviceDesc and stops the search.
int EnumDevice3DCallback(const Device3DInfo* info, void* context) {
    if (!info->IsTnLHal && !info->IsHal) return 1;
    const int depth = GetScreenColorBitDepth();
    if (!((depth == 16 && (info->RenderBitDepths & kDdbd16)) || (depth == 32 && (info->RenderBitDepths & kDdbd32)))) {
        return 1;
    }
    *static_cast<int*>(context) = 1;
    g_Direct3DState.DeviceDesc = *info;
    if (info->IsTnLHal) {
        AddLogText("ハードウエアＴ＆Ｌデバイスを発見しました\n");
        g_Direct3DState.TnLDeviceFound = 1;
        return 0;
    }
    AddLogText("ＨＡＬデバイスを発見しました\n");
    return 1;
}

// Takes the first format whose flags are exactly kPfZBuffer with 16 bits. Any flag added to the
// Z-buffer bit rejects the format. A null format ends the enumeration.
int EnumZBufferFormatCallback(const PixelFormatDesc* format, void* context) {
    if (format == nullptr) return 0;
    if (format->Flags & (kPfLuminance | kPfBumpLuminance | kPfBumpDuDv | kPfFourCC | kPfAlpha)) return 1;
    if (format->Flags == kPfZBuffer && format->BitCount == 16) {
        g_Direct3DState.ZBufferFormat = *format;
        *static_cast<int*>(context) = 1;
        return 0;
    }
    return 1;
}

// Alpha formats are sorted by alpha mask: 0xF000 goes to slot 2, 0xFF000000 to slots 3 and 5, and
// 0x8000 to slot 4. They never set the found flag. Non-alpha formats fill slot 0 (16-bit) or slot
// 1 (32-bit) with the first one seen, which is then replaced by any later one matching the screen
// colour data. Only a 16-bit non-alpha format sets found, so a device offering just 32-bit formats
// fails initialisation.
int EnumTextureFormatCallback(const PixelFormatDesc* format, void* context) {
    if (format->Flags & (kPfLuminance | kPfBumpLuminance | kPfBumpDuDv | kPfFourCC | kPfAlpha)) return 1;
    ColorData color;
    BuildColorDataFromPixelFormat(format, &color);
    if (color.AW != 0) {
        if (color.AM == 0xF000) {
            Store(2, format, color);
        } else if (color.AM == 0xFF000000u) {
            Store(3, format, color);
            Store(5, format, color);
        } else if (color.AM == 0x8000) {
            Store(4, format, color);
        }
        return 1;
    }
    auto& formats = g_Direct3DState.TextureFormats;
    if (color.ColorBitDepth == 16) {
        if (IsEmpty(formats[0]) || IsSameColorData(&color, GetScreenColorData())) Store(0, format, color);
        *static_cast<int*>(context) = 1;
    } else if (color.ColorBitDepth == 32) {
        if (IsEmpty(formats[1]) || IsSameColorData(&color, GetScreenColorData())) Store(1, format, color);
    }
    return 1;
}

// Returns -1 when an object already exists. A failed object query returns whatever AddLogText
// returns. A missing 16-bit Z-buffer format is only logged and does not stop start-up.
int InitializeDirect3D() {
    Direct3DState& d = g_Direct3DState;
    if (d.Direct3DObject != nullptr) return -1;
    AddLogText("Direct3D 関連の初期化を行います\n");
    MemFill(&d, 0, sizeof(d));
    AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    if (Drv().QueryDirect3D(GetDirectDrawObject(), &d.Direct3DObject) != 0 || d.Direct3DObject == nullptr) {
        d.Direct3DObject = nullptr;
        return AddLogText("Direct3Dオブジェクトの作成に失敗しました\n");
    }
    AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得しました\n");
    int found = 0;
    d.TnLDeviceFound = 0;
    if (Drv().EnumDevices(d.Direct3DObject, EnumDevice3DCallback, &found) != 0 || !found) {
        AddLogText("現在の画面モードで使用できる描画デバイスが見つかりませんでした\n");
        ReleaseObject();
        return -1;
    }
    found = 0;
    MemFill(&d.ZBufferFormat, 0, sizeof(d.ZBufferFormat));
    if (Drv().EnumZBufferFormats(d.Direct3DObject, EnumZBufferFormatCallback, &found) != 0 || !found) {
        AddLogText("使用可能なＺバッファが見つかりませんでした\n");
    }
    void* front = GetFrontSurface();
    d.CurrentDevice3D = CreateDevice3D(front);
    if (d.CurrentDevice3D == -1) {
        d.CurrentDevice3D = 0;
        ReleaseObject();
        return -1;
    }
    SetRenderTarget3D(front, d.CurrentDevice3D);
    // A zero texture-address mode is replaced by 3 before it reaches the device.
    if (g_DrawState.TextureAddress == 0) g_DrawState.TextureAddress = 3;
    void* device = g_Device3D[d.CurrentDevice3D].Device;
    long r = 0;
    // Stages 3 down to 0 each get the address mode, but only the result for stage 0, the last
    // call, is checked.
    for (int stage = 3; stage >= 0; --stage) {
        r = Drv().SetTextureStageState(device, stage, TSS_ADDRESS, static_cast<uint32_t>(g_DrawState.TextureAddress));
    }
    if (r != 0) {
        DeleteAllDevice3D();
        ReleaseObject();
        return -1;
    }
    found = 0;
    MemFill(d.TextureFormats, 0, sizeof(d.TextureFormats));
    if (Drv().EnumTextureFormats(device, EnumTextureFormatCallback, &found) != 0 || !found) {
        AddLogText("使用可能なテクスチャフォーマットが見つかりませんでした\n");
        DeleteAllDevice3D();
        ReleaseObject();
        return -1;
    }
    auto& f = d.TextureFormats;
    // Empty slots are copied from a fallback in this order. For example, with no 0xFF000000 alpha
    // format, slot 3 takes slot 2, and slots 5 and 8 then take that copy. This works only because
    // {3,2} comes before {5,3} and {8,3}.
    const int fills[7][2] = {{1, 0}, {3, 2}, {4, 2}, {5, 3}, {6, 0}, {7, 1}, {8, 3}};
    for (const auto& fill : fills) {
        if (IsEmpty(f[fill[0]])) f[fill[0]] = f[fill[1]];
    }
    d.DrawToFront3D = 1;
    const Device3DInfo& info = d.DeviceDesc;
    // The smaller of width and height is used for each limit. A zero result falls back to 256 for
    // the maximum and 32 for the minimum.
    d.MinTextureSize = info.MinTextureWidth < info.MinTextureHeight ? info.MinTextureWidth : info.MinTextureHeight;
    d.MaxTextureSize = info.MaxTextureWidth < info.MaxTextureHeight ? info.MaxTextureWidth : info.MaxTextureHeight;
    if (d.MaxTextureSize == 0) d.MaxTextureSize = 256;
    if (d.MinTextureSize == 0) d.MinTextureSize = 32;
    d.CaptureMethod = d.CaptureMethodAlt = -1;
    d.DrawTargetUnusable3D = 0;
    d.TargetOffsetX = d.TargetOffsetY = 0;
    PushLogIndent();
    AddLogTextF("テクスチャ最大幅:%u 最小幅:%u ", d.MaxTextureSize, d.MinTextureSize);
    AddLogTextF("描画制限: D_D3DPTEXTURECAPS_POW2 = %d  D_D3DPTEXTURECAPS_SQUAREONLY = %d ",
                (info.TriTextureCaps & kTexCapsPow2) ? 1 : 0, (info.TriTextureCaps & kTexCapsSquareOnly) ? 1 : 0);
    AddLogTextF("最大テクスチャステージ数 = %d   最大テクスチャブレンド数 = %d ", info.MaxTextureBlendStages,
                info.MaxSimultaneousTextures);
    // Fewer than four blend stages only produces a warning.
    if (info.MaxTextureBlendStages < 4) {
        AddLogText("使用可能テクスチャステージが 4 以下なので DrawBlendGraph は正常に機能しない可能性があります\n");
    }
    AddLogText("テクスチャピクセルフォーマット\n");
    AddLogText("\t通常グラフィック用\n");
    LogFormat(0, false);
    LogFormat(1, false);
    AddLogText("\tアルファチャンネル付きグラフィック用\n");
    LogFormat(2, true);
    LogFormat(3, true);
    PopLogIndent();
    AddLogText("Direct3D 関連の初期化は正常に終了しました\n");
    // Set only after full success. ReleaseDirect3DObject and ReacquireDirect3DObject both test
    // this flag.
    d.Direct3DStarted = 1;
    return 0;
}

// Ends the scene and unbinds textures before surface data, devices and the object are destroyed in
// that order.
int TerminateDirect3D() {
    Direct3DState& d = g_Direct3DState;
    if (d.Direct3DObject == nullptr) return -1;
    AddLogText("Direct3D 関連の終了処理を行います\n");
    EndScene3D(d.CurrentDevice3D);
    d.DrawToFront3D = 0;
    SetDrawTexture3D(nullptr, nullptr, d.CurrentDevice3D);
    DeleteAllSurface3DData();
    DeleteAllDevice3D();
    ReleaseObject();
    AddLogText("Direct3D 関連の終了処理は正常に終了しました\n");
    d.Direct3DStarted = 0;
    return 0;
}

// Drops the current device and the object but leaves Direct3DStarted set, so
// ReacquireDirect3DObject can rebuild them.
int ReleaseDirect3DObject() {
    Direct3DState& d = g_Direct3DState;
    if (!d.Direct3DStarted) return -1;
    ReleaseDevice3D(d.CurrentDevice3D);
    AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放します\n");
    if (d.Direct3DObject == nullptr) {
        AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています\n");
    } else {
        ReleaseObject();
        AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\n");
    }
    return 0;
}

// Returns 0 without work when Direct3D was never started or the object is still held. After a new
// query it re-targets the current record at the front surface and the current draw surface, then
// recreates its device.
int ReacquireDirect3DObject() {
    Direct3DState& d = g_Direct3DState;
    if (!d.Direct3DStarted) return 0;
    AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    if (d.Direct3DObject != nullptr) {
        AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されています\n");
        return 0;
    }
    if (Drv().QueryDirect3D(GetDirectDrawObject(), &d.Direct3DObject) != 0 || d.Direct3DObject == nullptr) {
        d.Direct3DObject = nullptr;
        return AddLogText("Direct3Dオブジェクトの作成に失敗しました\n");
    }
    AddLogText("Ｄｉｒｅｃｔ３Ｄオブジェクトは正常に取得されました\n");
    Device3D& rec = g_Device3D[d.CurrentDevice3D];
    rec.CreationTarget = GetFrontSurface();
    rec.CurrentTarget = GetDrawTargetSurface();
    RecreateDevice3D(d.CurrentDevice3D);
    return 0;
}

// Deletes all surface 3D data only when the object exists; otherwise returns -1.
int ProbeDirect3D() {
    if (g_Direct3DState.Direct3DObject == nullptr) return -1;
    DeleteAllSurface3DData();
    return 0;
}

// A drawable texture uses slot 8 with any alpha, else 6 or 7. Otherwise alpha channel gives 2 or
// 3, alpha test 4 or 5, and neither 0 or 1. For example, alphaTest=1, is32=1 and not drawable
// gives 4+1=5. Drawable with alpha ignores is32.
int TextureFormatIndex(int alphaChannel, int alphaTest, int is32, int drawable) {
    const int second = is32 ? 1 : 0;
    if (drawable) return (alphaChannel || alphaTest) ? 8 : 6 + second;
    if (alphaChannel) return 2 + second;
    if (alphaTest) return 4 + second;
    return second;
}

const ColorData* GetTextureColorDataByFlags(int alphaChannel, int alphaTest, int is32, int drawable) {
    return &g_Direct3DState.TextureFormats[TextureFormatIndex(alphaChannel, alphaTest, is32, drawable)].Color;
}
// Any colour depth byte other than 16 selects the 32-bit column.
const ColorData* SelectTextureColorData(const uint8_t* flagBytes) {
    return GetTextureColorDataByFlags(flagBytes[FLAGBYTE_ALPHACH], flagBytes[FLAGBYTE_ALPHATEST],
                                      flagBytes[FLAGBYTE_COLORBITDEPTH] != 16 ? 1 : 0, flagBytes[FLAGBYTE_DRAWVALID]);
}
// The index is used unchecked; valid slots are the ones filled during initialisation.
const PixelFormatDesc* GetTexturePixelFormat(int index) { return &g_Direct3DState.TextureFormats[index].Format; }
const ColorData* GetTextureColorData(int index) { return &g_Direct3DState.TextureFormats[index].Color; }
const PixelFormatDesc* GetZBufferPixelFormat() { return &g_Direct3DState.ZBufferFormat; }

// Returns null when there is no Direct3D object, the current slot is out of range, or its record
// is not in use.
void* GetCurrentDevice3DInterface() {
    const int slot = g_Direct3DState.CurrentDevice3D;
    if (g_Direct3DState.Direct3DObject == nullptr || slot < 0 || slot >= kDevice3DSlots) return nullptr;
    return g_Device3D[slot].InUse ? g_Device3D[slot].Device : nullptr;
}
