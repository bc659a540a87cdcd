// Surface data; see surface_data.h. Every device call goes through g_DisplayDriver.
#include "graphics/graphs/surface_data.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/graphs/record_table.h"
#include "graphics/device/screen.h"

namespace {

DisplayDriver& Drv() { return g_DisplayDriver; }

// A depth of 16 selects RGB565; every other depth, 8 included, selects XRGB8888.
int MemImgFormatOf(const SurfaceData* d) { return d->Flags.ColorBitDepth == 16 ? kMemImgRgb565 : kMemImgXrgb8888; }

// Splits a 0xRRGGBB value into its channels and asks the format for the matching code with full
// alpha, e.g. 0x00FF80 gives r=0, g=255, b=128, a=255.
uint32_t KeyOf(const ColorData* format, uint32_t rgb) {
    return GetColorCode(format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

// A record whose creation failed halfway: neither surface nor image is kept.
void DropSurfaceAndImage(SurfaceData* d) {
    // The image is zeroed even when MemImgFlag is not 1, so the record holds neither a surface
    // pointer nor image fields afterwards.
    if (d->Surface != nullptr) Drv().ReleaseSurface(d->Surface);
    d->Surface = nullptr;
    if (d->MemImgFlag == 1) ReleaseMemImg(&d->Image);
    MemFill(&d->Image, 0, sizeof(d->Image));
}

// Drawable textures are never managed; other textures are managed unless NoManageFlag is 1. A new
// texture is cleared to colour 0. On failure the flags are logged, -1 is returned and Surface
// stays null.
int CreateTexture(SurfaceData* d) {
    GraphFlagBytes& f = d->Flags;
    d->FormatIndex = GetTextureFormatIndex(&f);
    uint32_t flags = 0;
    if (f.DrawValid == 1) flags |= kTextureDrawable;
    if (f.DrawValid != 1 && f.NoManageFlag != 1) flags |= kTextureManaged;
    void* surface = nullptr;
    if (Drv().CreateTextureSurface(GetDirectDrawObject(), d->Width, d->Height, GetTexturePixelFormat(d->FormatIndex),
                                   flags, &surface) != 0 ||
        surface == nullptr) {
        AddLogText("テクスチャサーフェスの作成に失敗しました\n");
        AddLogTextF("DrawValid:%d  AlphaChFlag%d  AlphaTestFlag:%d  ColorBitDepth:%d", f.DrawValid, f.AlphaChFlag,
                    f.AlphaTestFlag, f.ColorBitDepth);
        return -1;
    }
    d->Surface = surface;
    Drv().ColorFill(surface, nullptr, 0);
    return 0;
}

// A single-channel image ignores depth, alpha and palette. Otherwise FormatIndex counts up from
// kFormatMemImg16: +2 for a depth other than 16 and +1 for an alpha channel, so a 32-bit image
// with alpha gets kFormatMemImg16+3.
int CreateImage(SurfaceData* d) {
    const GraphFlagBytes& f = d->Flags;
    MemFill(&d->Image, 0, sizeof(d->Image));
    int r;
    if (f.SingleChannelFlag == 1) {
        r = CreateMemImg(&d->Image, d->Width, d->Height, -1, 0, kMemImgChannel8, 0, 0, 0, nullptr);
    } else {
        d->FormatIndex = kFormatMemImg16 + (f.ColorBitDepth != 16 ? 2 : 0) + (f.AlphaChFlag ? 1 : 0);
        const int format = MemImgFormatOf(d);
        // Palette images get the fixed key 0xFFFF. Otherwise the global draw-state transparent
        // colour is converted into this image's format, not the record's KeyColor.
        const uint32_t key = f.PaletteFlag == 1
                                 ? 0xFFFFu
                                 : KeyOf(GetMemImgColorData(format, f.AlphaChFlag, 0), g_DrawState.TransColor);
        r = CreateMemImg(&d->Image, d->Width, d->Height, -1, key, format, f.PaletteFlag, f.AlphaChFlag, 0, nullptr);
    }
    if (r != 0) return AddLogText("メモリイメージの作成に失敗しました\n");
    return 0;
}

// System memory is chosen when the flag asks for it, when either side exceeds the screen or when
// the screen is software. For example, a 2048x100 surface on a 1024x768 screen gets system memory.
int CreatePlain(SurfaceData* d) {
    const ScreenState& s = g_ScreenState;
    d->FormatIndex = kFormatPlainSurface;
    const bool system = d->Flags.SystemMemFlag == 1 || d->Width > s.ScreenWidth || d->Height > s.ScreenHeight ||
                        s.SoftwareScreen == 1;
    void* surface = nullptr;
    long r = Drv().CreateSurface(GetDirectDrawObject(), system ? SURFACE_PLAIN_SYSTEM : SURFACE_PLAIN_VIDEO, d->Width,
                                 d->Height, &surface);
    // Any failure, including one that already asked for system memory, is retried once as a
    // system-memory surface.
    if (r != 0 || surface == nullptr) {
        surface = nullptr;
        r = Drv().CreateSurface(GetDirectDrawObject(), SURFACE_PLAIN_SYSTEM, d->Width, d->Height, &surface);
    }
    if (r != 0 || surface == nullptr) return AddLogText("標準サーフェスの作成に失敗しました\n");
    d->Surface = surface;
    // The flag is rewritten from where the driver actually placed the surface, so it may differ
    // from what was asked for.
    d->Flags.SystemMemFlag = Drv().IsInVideoMemory(surface) ? 0 : 1;
    d->Flags.DrawValid = 1;
    return 0;
}

}  // namespace

int GetTextureFormatIndex(const GraphFlagBytes* flags) {
    return TextureFormatIndex(flags->AlphaChFlag, flags->AlphaTestFlag, flags->ColorBitDepth != 16 ? 1 : 0,
                              flags->DrawValid);
}

SurfaceData* GetSurfaceData(HandleValue handle) {
    return LookupRecord(g_GraphManager.SurfaceDataTable, kSurfaceDataSlots, HANDLE_KIND_SURFACEDATA, handle,
                        &SurfaceData::CheckId);
}

const ColorData* GetSurfaceDataColorData(const SurfaceData* d) {
    // A memory image reports its own format, or null while it is invalid. The image check comes
    // first because memory-image records may also carry texture flags.
    if (d->MemImgFlag == 1) return IsValidMemImg(&d->Image) ? d->Image.Body->Format : nullptr;
    if (d->Flags.TextureFlag == 1) return GetTextureColorData(d->FormatIndex);
    return GetScreenColorData();
}

// The record is registered in the table before its surface is created, so that
// CreateSurfaceDataSurface and DeleteSurfaceData can find it by handle. When creation fails the
// record is removed again and -1 is returned.
HandleValue AddSurfaceData(int refCount, int width, int height, uint32_t transColor, const GraphFlagBytes* flags) {
    GraphManagerState& m = g_GraphManager;
    if (m.SurfaceDataCount >= kSurfaceDataSlots) return AddLogText("サーフェスのデータ数が許容量を越えました。\n");
    const int slot = PickRecordSlot(m.SurfaceDataTable, kSurfaceDataSlots, m.SurfaceDataBound);
    if (slot < 0) return AddLogText("サーフェスのデータ数が許容量を越えました。\n");
    auto* d = static_cast<SurfaceData*>(LibraryCalloc(sizeof(SurfaceData)));
    if (d == nullptr) return AddLogText("サーフェス用データを保存するメモリ領域の確保に失敗しました\n");
    d->Flags = *flags;
    d->Width = static_cast<uint16_t>(width);
    d->Height = static_cast<uint16_t>(height);
    d->RefCount = refCount;
    d->KeyColor = transColor;
    GraphFlagBytes& f = d->Flags;
    // Textures never live in system memory, and drawable or alpha-channel textures drop alpha
    // testing. Every non-texture record is drawable and never alpha-tested, and alpha-channel or
    // single-channel ones are forced into system memory.
    if (f.TextureFlag) {
        f.SystemMemFlag = 0;
        if (f.DrawValid == 1 || f.AlphaChFlag == 1) f.AlphaTestFlag = 0;
    } else {
        if (f.AlphaChFlag == 1 || f.SingleChannelFlag == 1) f.SystemMemFlag = 1;
        f.AlphaTestFlag = 0;
        f.DrawValid = 1;
    }
    const ScreenState& s = g_ScreenState;
    // A record becomes a memory image when it is in system memory, or when the screen is software
    // and its depth is not 8.
    d->MemImgFlag = (f.SystemMemFlag == 1 || (s.SoftwareScreen == 1 && s.ScreenDepth != 8)) ? 1 : 0;
    d->CheckId = m.SurfaceDataNextCheck;
    m.SurfaceDataNextCheck = NextHandleCheck(m.SurfaceDataNextCheck);
    d->Handle = MakeHandle(HANDLE_KIND_SURFACEDATA, slot, d->CheckId);
    m.SurfaceDataTable[slot] = d;
    m.SurfaceDataCount++;
    // The bound only grows when the new slot is the first slot past it; a reused hole below the
    // bound leaves it unchanged.
    if (slot == m.SurfaceDataBound) m.SurfaceDataBound++;
    if (CreateSurfaceDataSurface(d->Handle) != 0) {
        DeleteSurfaceData(d->Handle);
        return -1;
    }
    // The key is set after creation because it needs the surface. A failure here is logged but
    // does not fail the add.
    SetSurfaceDataColorKey(d->Handle);
    return d->Handle;
}

int AddSurfaceDataRef(HandleValue handle) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    return ++d->RefCount;
}

int ReleaseSurfaceDataRef(HandleValue handle) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    return --d->RefCount;
}

// The record is deleted only when the count reaches exactly 0. An unknown handle makes the release
// return -1, so this returns 0.
int DropSurfaceDataRef(HandleValue handle) {
    if (ReleaseSurfaceDataRef(handle) == 0) return DeleteSurfaceData(handle);
    return 0;
}

// The surfaces are released before LostFlag is set and the record is freed. Holders of the flag
// learn of the deletion only through it, since the handle no longer resolves afterwards.
int DeleteSurfaceData(HandleValue handle) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    GraphManagerState& m = g_GraphManager;
    ReleaseSurfaceDataSurface(handle);
    if (d->LostFlag != nullptr) *d->LostFlag = 1;
    const int slot = HandleSlot(handle);
    m.SurfaceDataTable[slot] = nullptr;
    TrackedFree(d);
    m.SurfaceDataCount--;
    m.SurfaceDataBound = LowerRecordBound(m.SurfaceDataTable, slot, m.SurfaceDataBound);
    return 0;
}

// Deletes every record regardless of its reference count.
int DeleteAllSurfaceData() {
    GraphManagerState& m = g_GraphManager;
    for (int i = 0; i < m.SurfaceDataBound; ++i) {
        if (m.SurfaceDataTable[i] != nullptr) DeleteSurfaceData(m.SurfaceDataTable[i]->Handle);
    }
    m.SurfaceDataBound = 0;
    return 0;
}

int CreateSurfaceDataSurface(HandleValue handle) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    // Device surfaces need the DirectDraw object; memory images do not.
    if (d->MemImgFlag != 1 && GetDirectDrawObject() == nullptr) return -1;
    // Shared records are reached once per owner after a loss; only the first one creates.
    if (d->Surface != nullptr || (d->MemImgFlag == 1 && IsValidMemImg(&d->Image))) return 0;
    int r;
    if (d->Flags.TextureFlag == 1) {
        r = CreateTexture(d);
    } else if (d->MemImgFlag == 1) {
        r = CreateImage(d);
    } else {
        r = CreatePlain(d);
    }
    if (r != 0) {
        DropSurfaceAndImage(d);
        return -1;
    }
    // This rebuilds a Z buffer after a release. The stored ZBufferFlag stays 1 while the Z surface
    // is gone, so SetSurfaceDataZBuffer does not take its early return. Its result is ignored.
    SetSurfaceDataZBuffer(handle, d->ZBufferFlag);
    return 0;
}

int ReleaseSurfaceDataSurface(HandleValue handle) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    // Flags and ZBufferFlag are kept, so a later CreateSurfaceDataSurface builds the same kind of
    // surface again. LockCount is reset only in the device path below.
    if (d->MemImgFlag == 1) {
        ReleaseMemImg(&d->Image);
        ReleaseMemImg(&d->ZImage);
        return 0;
    }
    if (d->ZSurface != nullptr) {
        // The Z surface is detached before either surface is released.
        if (d->Surface != nullptr) Drv().DetachSurface(d->Surface, d->ZSurface);
        Drv().ReleaseSurface(d->ZSurface);
        d->ZSurface = nullptr;
    }
    if (d->Surface != nullptr) Drv().ReleaseSurface(d->Surface);
    d->Surface = nullptr;
    d->LockCount = 0;
    return 0;
}

int SetSurfaceDataColorKey(HandleValue handle) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    if (d->Surface == nullptr) return 0;
    if (d->Flags.TextureFlag == 1) {
        const ColorData* c = GetTextureColorData(d->FormatIndex);
        // The texture key ORs in the format's AM and NM masks on top of the colour code.
        const uint32_t key = KeyOf(c, d->KeyColor) | c->AM | c->NM;
        if (Drv().SetSourceColorKey(d->Surface, key) != 0) {
            return AddLogText("テクスチャサーフェスのカラーキーの設定に失敗しました\n");
        }
        return 0;
    }
    const uint32_t rgb = d->KeyColor;
    // At depth 8 the key is 0 rather than a converted colour.
    const uint32_t key = d->Flags.ColorBitDepth == 8 ? 0
                                                       : GetColorValue(static_cast<int>((rgb >> 16) & 0xFF),
                                                                       static_cast<int>((rgb >> 8) & 0xFF),
                                                                       static_cast<int>(rgb & 0xFF));
    if (Drv().SetSourceColorKey(d->Surface, key) != 0) {
        return AddLogText("標準サーフェスのカラーキーの設定に失敗しました\n");
    }
    return 0;
}

int SetSurfaceDataZBuffer(HandleValue handle, int flag) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    const bool hasZ = d->ZSurface != nullptr || IsValidMemImg(&d->ZImage);
    // Nothing is done when the flag is unchanged and the presence of a Z buffer already matches
    // it. Non-drawable records refuse with -1.
    if (d->ZBufferFlag == flag && hasZ == (flag == 1)) return 0;
    if (d->Flags.DrawValid == 0) return -1;
    if (flag == 0) {
        if (d->ZSurface != nullptr) {
            if (d->Surface != nullptr) Drv().DetachSurface(d->Surface, d->ZSurface);
            Drv().ReleaseSurface(d->ZSurface);
            d->ZSurface = nullptr;
        }
        ReleaseMemImg(&d->ZImage);
    } else if (d->MemImgFlag == 1) {
        if (!IsValidMemImg(&d->ZImage) && CreateZBufferMemImg(&d->ZImage, d->Width, d->Height) != 0) {
            return AddLogText("Ｚバッファの作成に失敗しました");
        }
    } else if (d->ZSurface == nullptr) {
        void* z = nullptr;
        // Device records get a 16-bit Z surface, attached to the colour surface when one exists.
        if (Drv().CreateSurface(GetDirectDrawObject(), SURFACE_ZBUFFER16, d->Width, d->Height, &z) != 0 || z == nullptr) {
            return AddLogText("Ｚバッファの作成に失敗しました");
        }
        d->ZSurface = z;
        if (d->Surface != nullptr) Drv().AttachSurface(d->Surface, z);
    }
    d->ZBufferFlag = flag;
    return 0;
}

int RestoreSurfaceDataIfLost(HandleValue handle) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr || d->Surface == nullptr) return 0;
    // Returns -1 only when the surface reported a loss and a restore was requested. The restore's
    // result is not checked, and the contents must be refilled by the caller.
    if (Drv().IsLost(d->Surface) != kErrSurfaceLost) return 0;
    Drv().Restore(d->Surface);
    return -1;
}

int LockSurfaceData(HandleValue handle, int* pitch, uint8_t** address, int writeOnly, const RECT* rect,
                    const ColorData** format) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr) return -1;
    // The format is written out even when the lock then fails.
    if (format != nullptr) *format = GetSurfaceDataColorData(d);
    // A nested lock ignores rect and writeOnly, hands back the first lock's pitch and address, and
    // returns -2 while still counting, so every caller must unlock.
    if (d->LockCount != 0) {
        if (pitch != nullptr && address != nullptr) {
            *pitch = d->LockPitch;
            *address = d->LockAddress;
        }
        d->LockCount++;
        return -2;
    }
    uint8_t* p = nullptr;
    int step = 0;
    if (d->MemImgFlag == 1) {
        if (!IsValidMemImg(&d->Image)) return -1;
        step = MemImgPitch(&d->Image);
        p = d->Image.Pixels;
        // For example, 4-byte pixels, a pitch of 1024 and a rect at (10, 5) give 40 + 5120 = 5160
        // bytes from the start.
        if (rect != nullptr) p += MemImgPixelByte(&d->Image) * rect->left + step * rect->top;
    } else {
        if (d->Surface == nullptr) return -1;
        void* pixels = nullptr;
        if (Drv().LockRect(d->Surface, rect, writeOnly == 1 ? 1 : 0, &pixels, &step) != 0 || pixels == nullptr) {
            return AddLogText("グラフィックのロックに失敗しました");
        }
        p = static_cast<uint8_t*>(pixels);
    }
    d->LockAddress = p;
    d->LockPitch = step;
    // The lock origin is recorded as well; it is (0, 0) when no rect was given.
    d->LockLeft = static_cast<uint16_t>(rect != nullptr ? rect->left : 0);
    d->LockTop = static_cast<uint16_t>(rect != nullptr ? rect->top : 0);
    if (pitch != nullptr) *pitch = step;
    if (address != nullptr) *address = p;
    d->LockCount = 1;
    return 0;
}

int UnlockSurfaceData(HandleValue handle, const RECT* rect) {
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr || d->LockCount == 0) return -1;
    // Only the unlock that brings the count to 0 reaches the device; memory images need no unlock.
    if (--d->LockCount == 0 && d->MemImgFlag != 1 && d->Surface != nullptr) Drv().UnlockRect(d->Surface, rect);
    return 0;
}

int FillSurfaceDataColor(HandleValue handle, int r, int g, int b, int a) {
    return FillSurfaceDataRectColor(handle, nullptr, r, g, b, a);
}

// Memory-image records have no Surface, so they always get -1 here. The colour comes from the
// texture or screen format with alpha passed through, a null rect fills everything, and the fill's
// own result is not checked.
int FillSurfaceDataRectColor(HandleValue handle, const RECT* rect, int r, int g, int b, int a) {
    if (GetDirectDrawObject() == nullptr) return -1;
    SurfaceData* d = GetSurfaceData(handle);
    if (d == nullptr || d->Surface == nullptr) return -1;
    const ColorData* format = d->Flags.TextureFlag == 1 ? GetTextureColorData(d->FormatIndex) : GetScreenColorData();
    const uint32_t value =
        GetColorCode(format, static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b),
                     static_cast<uint32_t>(a));
    Drv().ColorFill(d->Surface, rect, value);
    return 0;
}
