// MEMIMG creation, views, release, fills and the per-format ColorData records; see memimg.h.
// State: the static ColorData records (g_MemImgColorData), filled on first request.
#include "softrender/memimg.h"

#include <cstring>

#include "base/memory.h"
#include "softrender/clip_rect.h"

namespace {

// Lazily built ColorData records shared by every image; each Ready or ChannelReady flag turns 1
// once its record is filled, and the records are never freed, so bodies may point at them for
// good.
struct MemImgColorDataSet {
    ColorData Records[2][2][2];  // [format][alpha][palette] for formats 0 and 1
    int Ready[2][2][2];
    ColorData Channel8;
    ColorData Channel16;
    int Channel8Ready;
    int Channel16Ready;
};
// A static, so it starts zeroed: every Ready flag is 0 until its record is first asked for.
MemImgColorDataSet g_MemImgColorData;

// Every channel spans the whole pixel, so 8 bits gives PixelByte 1 with masks 0xFF, and 16 bits
// gives PixelByte 2 with masks 0xFFFF.
void SetSingleChannelColorData(ColorData* c, int bits) {
    std::memset(c, 0, sizeof(*c));
    const uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
    c->ColorBitDepth = static_cast<uint16_t>(bits);
    c->PixelByte = static_cast<uint16_t>(bits / 8);
    c->RW = c->GW = c->BW = c->AW = static_cast<uint8_t>(bits);
    c->RM = c->GM = c->BM = c->AM = mask;
}

// Palette images always take 1 byte. RGB565 with alpha takes 4: colour in bits 0-15, alpha in bits
// 16-23. The default of 2 covers Channel16 and any other format number.
int BytesPerPixel(int format, int palette, int alpha) {
    if (palette) return 1;
    switch (format) {
        case kMemImgRgb565: return alpha ? 4 : 2;
        case kMemImgXrgb8888: return 4;
        case kMemImgChannel8: return 1;
        default: return 2;
    }
}

}  // namespace

// Returns null for any format other than the four known ones; CreateMemImg stores that null as the
// body's Format.
const ColorData* GetMemImgColorData(int format, int alpha, int palette) {
    MemImgColorDataSet& set = g_MemImgColorData;
    if (format == kMemImgChannel8) {
        if (!set.Channel8Ready) SetSingleChannelColorData(&set.Channel8, 8), set.Channel8Ready = 1;
        return &set.Channel8;
    }
    if (format == kMemImgChannel16) {
        if (!set.Channel16Ready) SetSingleChannelColorData(&set.Channel16, 16), set.Channel16Ready = 1;
        return &set.Channel16;
    }
    if (format != kMemImgRgb565 && format != kMemImgXrgb8888) return nullptr;
    // Any non-zero flag picks the same record as 1, so alpha 1 and alpha 7 share one entry.
    const int a = alpha ? 1 : 0, p = palette ? 1 : 0;
    ColorData* c = &set.Records[format][a][p];
    if (!set.Ready[format][a][p]) {
        // Palette gives 8 bits, RGB565 without alpha 16, all else 32; for example format 0 with
        // alpha is 32 bits with alpha mask 0xFF0000.
        const int depth = p ? 8 : (format == kMemImgRgb565 && !a ? 16 : 32);
        if (format == kMemImgRgb565)
            SetColorDataFromMasks(c, depth, 0xF800, 0x07E0, 0x001F, a ? 0xFF0000u : 0);
        else
            SetColorDataFromMasks(c, depth, 0xFF0000, 0xFF00, 0xFF, a ? 0xFF000000u : 0);
        set.Ready[format][a][p] = 1;
    }
    return c;
}

int CreateMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColour, int format,
                 int palette, int alpha, int runTable, void* externalPixels) {
    // A handle that is still live is refused, so its body is not lost; callers zero or release it
    // first.
    if (image->Magic == kMemImgMagic) return -1;
    if (width < 0 || height < 0) return -1;
    auto* body = static_cast<MemImgBody*>(LibraryCalloc(sizeof(MemImgBody)));
    image->Body = body;
    if (!body) return -1;
    // The flags are normalised before they are stored, so the body's flags and its Format record
    // agree.
    if (palette == 1) alpha = 0;
    if (format == kMemImgChannel8 || format == kMemImgChannel16) palette = alpha = 0;
    body->RefCount = 1;
    body->Width = width;
    body->Height = height;
    body->TransColor = transparentColour;
    body->MemImgFormat = format;
    body->PaletteFlag = palette;
    body->AlphaFlag = alpha;
    body->RunTableBuilt = 0;
    body->Format = GetMemImgColorData(format, alpha, palette);
    if (palette) {
        body->Palette = LibraryCalloc(256 * 4);
        if (!body->Palette) goto fail;
    }
    {
        const int pixelBytes = BytesPerPixel(format, palette, alpha);
        const int64_t rowBytes = static_cast<int64_t>(width) * pixelBytes;
        // Rounds the row up to a multiple of 16 bytes: a 10-pixel RGB565 row of 20 bytes gets a
        // pitch of 32.
        const int64_t autoPitch = (rowBytes + 15) / 16 * 16;
        const int64_t usedPitch = pitch == -1 ? autoPitch : pitch;
        // A block of our own is height x pitch bytes: a pitch its rows do not fit in would leave them
        // overlapping or outside it, and one of no whole number of pixels would leave rows' pixels
        // off their alignment. The caller's pixels may run bottom-up (a negative pitch).
        if (!externalPixels && (usedPitch < rowBytes || usedPitch % pixelBytes != 0)) goto fail;
        // LibraryAlloc takes an int, so the pitch and the whole block must fit in 31 bits.
        if (usedPitch > 0x7FFFFFFF || usedPitch * height > 0x7FFFFFFF) goto fail;
        body->Pitch = static_cast<int32_t>(usedPitch);
        if (externalPixels) {
            body->Pixels = static_cast<uint8_t*>(externalPixels);
            body->ExternalPixels = 1;
        } else {
            body->Pixels = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(usedPitch * height)));
            // A zero-sized block (width or height 0) may come back null without being a failure.
            if (!body->Pixels && usedPitch * height > 0) goto fail;
        }
    }
    if (runTable != 0 && format != kMemImgChannel8) {
        // Width + 5 bytes per line covers the at most width + 1 run codes a line needs.
        const int64_t runBytes = (static_cast<int64_t>(width) + 5) * height;
        if (runBytes > 0x7FFFFFFF) goto fail;
        body->RunTable = static_cast<uint8_t*>(LibraryAlloc(static_cast<int>(runBytes)));
        if (!body->RunTable && runBytes > 0) goto fail;
    }
    image->Magic = kMemImgMagic;
    image->Width = width;
    image->Height = height;
    image->Pixels = body->Pixels;
    return 0;
fail:
    // Frees what was taken, so a failed creation leaves nothing behind.
    if (body->Palette) TrackedFree(body->Palette);
    if (body->Pixels && !body->ExternalPixels) TrackedFree(body->Pixels);
    TrackedFree(body);
    image->Body = nullptr;
    return -1;
}

// The handle is zeroed first so the live-handle check passes; 16-bit pixels with automatic pitch
// and no run table.
int CreateZBufferMemImg(MEMIMG* image, int width, int height) {
    std::memset(image, 0, sizeof(*image));
    return CreateMemImg(image, width, height, -1, 0, kMemImgChannel16, 0, 0, 0, nullptr);
}

// The bounds are summed in 64 bits, so a large x plus width cannot wrap past the check.
void DeriveMemImg(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height) {
    if (x < 0 || y < 0) return;
    if (static_cast<int64_t>(x) + width > source->Width || static_cast<int64_t>(y) + height > source->Height) return;
    if (width < 0 || height < 0) return;
    MemImgBody* body = source->Body;
    view->Magic = kMemImgMagic;
    view->Width = width;
    view->Height = height;
    // The offset is from the source view's own top-left, so a view of a view stays relative to its
    // parent.
    view->Pixels = source->Pixels + x * body->Format->PixelByte + static_cast<std::ptrdiff_t>(y) * body->Pitch;
    view->Body = body;
    // Each derived handle holds a reference, and each needs its own ReleaseMemImg.
    body->RefCount++;
}

// Only the last release frees the body; a caller's pixel block is left to the caller. The handle
// is cleared, so releasing it again does nothing.
void ReleaseMemImg(MEMIMG* image) {
    if (image->Magic != kMemImgMagic) return;
    MemImgBody* body = image->Body;
    if (body && --body->RefCount == 0) {
        if (!body->ExternalPixels && body->Pixels) TrackedFree(body->Pixels);
        if (body->RunTable) TrackedFree(body->RunTable);
        if (body->Palette) TrackedFree(body->Palette);
        TrackedFree(body);
    }
    image->Magic = 0;
    image->Body = nullptr;
}

int IsValidMemImg(const MEMIMG* image) { return image->Magic == kMemImgMagic && image->Body ? 1 : 0; }

void FillMemImg(MEMIMG* image, const RECT* rect, uint32_t value) {
    RECT r = {0, 0, image->Width, image->Height};
    if (rect) {
        const RECT bound = r;
        r = *rect;
        // The rectangle is cut to the view, and a null rect fills the whole view.
        ClipRectToRect(&r, &bound);
    }
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    const int bpp = image->Body->Format->PixelByte;
    const int pitch = image->Body->Pitch;
    uint8_t* row = image->Pixels + r.left * bpp + static_cast<std::ptrdiff_t>(r.top) * pitch;
    for (int y = 0; y < h; y++, row += pitch) {
        // The value is cut to the pixel size: 0xFFFFFFFF writes 0xFF into 1-byte pixels and 0xFFFF
        // into 2-byte ones.
        switch (bpp) {
            case 1: std::memset(row, static_cast<uint8_t>(value), w); break;
            case 2: {
                auto* p = reinterpret_cast<uint16_t*>(row);
                for (int x = 0; x < w; x++) p[x] = static_cast<uint16_t>(value);
                break;
            }
            case 4: {
                auto* p = reinterpret_cast<uint32_t*>(row);
                for (int x = 0; x < w; x++) p[x] = value;
                break;
            }
            // Any other pixel size writes nothing.
            default: return;
        }
    }
}
