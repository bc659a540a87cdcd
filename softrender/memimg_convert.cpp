// ConvertImageToMemImg, ConvertMemImgBlt, CopyMemImgToGraphImage, CreateScreenMemImg and
// GetMemImgPixelFormat; see memimg_convert.h. State: the static pixel-format records
// (g_MemImgPixelFormat), filled on first request.
//
// The conversion blit clips nothing, so every rectangle is checked here against both images first:
// a rectangle that leaves its image would otherwise be read or written beyond the pixel block.
#include "softrender/memimg_convert.h"

#include <cstring>

#include "image/convert_blit.h"

namespace {

// Whether (x, y, w, h) lies in a w x h image, without overflow.
bool FitsIn(int64_t x, int64_t y, int64_t w, int64_t h, int64_t width, int64_t height) {
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height;
}

// [format][alpha][palette]; a record is filled once its bit count is set.
PixelFormatDesc g_MemImgPixelFormat[4][2][2];

// The run class of one pixel of a format 0 or 1 image: by its alpha in alpha images (0 clear, 255
// opaque, else partly transparent), else clear when it holds the transparent colour.
uint8_t RunClassOf(const MemImgBody* body, const uint8_t* pixel) {
    uint32_t v;
    if (body->PaletteFlag) {
        v = pixel[0];
    } else if (body->MemImgFormat == kMemImgRgb565 && !body->AlphaFlag) {
        uint16_t v16;
        std::memcpy(&v16, pixel, sizeof v16);
        return v16 == static_cast<uint16_t>(body->TransColor) ? kMemImgRunClear : kMemImgRunOpaque;
    } else {
        std::memcpy(&v, pixel, sizeof v);
    }
    if (!body->AlphaFlag) return v == body->TransColor ? kMemImgRunClear : kMemImgRunOpaque;
    const uint32_t a = body->MemImgFormat == kMemImgRgb565 ? (v >> 16) & 0xFF : v >> 24;
    return a == 0 ? kMemImgRunClear : (a == 255 ? kMemImgRunOpaque : kMemImgRunPartial);
}

// Codes every line of the handle's view into the body's run table. The view is never larger than
// the body the table was sized for, so the codes fit.
void CodeMemImgRuns(const MEMIMG* image) {
    const MemImgBody* body = image->Body;
    const int bpp = body->Format->PixelByte;
    uint8_t* out = body->RunTable;
    const uint8_t* row = image->Pixels;
    for (int y = 0; y < image->Height; y++, row += body->Pitch) {
        int x = 0;
        while (x < image->Width) {
            const uint8_t cls = RunClassOf(body, row + static_cast<std::ptrdiff_t>(x) * bpp);
            int n = 1;
            while (n < kMemImgRunMax && x + n < image->Width &&
                   RunClassOf(body, row + static_cast<std::ptrdiff_t>(x + n) * bpp) == cls)
                n++;
            *out++ = static_cast<uint8_t>(cls | (n - 1));
            x += n;
        }
        *out++ = kMemImgRunEnd;
    }
}

}  // namespace

const PixelFormatDesc* GetMemImgPixelFormat(int format, int alpha, int palette) {
    const ColorData* c = GetMemImgColorData(format, alpha, palette);
    if (!c) return nullptr;
    const bool rgb = format == kMemImgRgb565 || format == kMemImgXrgb8888;
    PixelFormatDesc* f = &g_MemImgPixelFormat[format][rgb && alpha ? 1 : 0][rgb && palette ? 1 : 0];
    if (f->BitCount == 0) {
        if (rgb) {
            SetRgbPixelFormat(f, c->ColorBitDepth, c->RM, c->GM, c->BM, c->AM);
        } else {
            // Size and flags stay 0: the single-channel formats are never handed to DirectDraw.
            f->BitCount = c->ColorBitDepth;
            f->RMask = c->RM, f->GMask = c->GM, f->BMask = c->BM, f->AMask = c->AM;
        }
    }
    return f;
}

int CreateScreenMemImg(MEMIMG* image, int width, int height, int format, int screenDepth) {
    std::memset(image, 0, sizeof(*image));
    if (format == -1) format = screenDepth == 16 ? kMemImgRgb565 : kMemImgXrgb8888;
    return CreateMemImg(image, width, height, -1, 0, format, 0, 0, 0, nullptr);
}

int ConvertImageToMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* target, int x, int y, int width,
                         int height, int destX, int destY, int transparentToAlpha) {
    MemImgBody* body = target->Body;
    if (!FitsIn(x, y, width, height, image->Width, image->Height) ||
        !FitsIn(destX, destY, width, height, target->Width, target->Height) ||
        (alphaImage && !FitsIn(x, y, width, height, alphaImage->Width, alphaImage->Height)))
        return -1;
    const RECT rect = {x, y, x + width, y + height};
    if (body->MemImgFormat == kMemImgChannel8 || body->MemImgFormat == kMemImgChannel16) {
        // the single channel takes the source's red
        ConvertGraphImageBlt(target->Pixels, body->Pitch, body->Format, image->Pixels, image->Pitch, &image->Format,
                             nullptr, 0, nullptr, destX, destY, &rect, 0, 0, 0, 0, 1, 1, 0, 0);
        body->RunTableBuilt = 0;
        return 0;
    }
    const int result = ConvertGraphImageBlt(
        target->Pixels, body->Pitch, body->Format, image->Pixels, image->Pitch, &image->Format,
        alphaImage ? alphaImage->Pixels : nullptr, alphaImage ? alphaImage->Pitch : 0,
        alphaImage ? &alphaImage->Format : nullptr, destX, destY, &rect, 0, transparentToAlpha, body->TransColor, 0, 0, 0,
        0, 0);
    if (result < 0) return result;
    if (body->PaletteFlag) {
        if (!alphaImage) body->PaletteCount = result + 1;
        for (int i = 0; i < 256; i++) {
            const ColorPaletteEntry& e = image->Format.Palette[i];
            if (body->MemImgFormat == kMemImgRgb565)
                static_cast<uint16_t*>(body->Palette)[i] =
                    static_cast<uint16_t>((e.Red >> 3) << 11 | (e.Green >> 2) << 5 | e.Blue >> 3);
            else
                static_cast<uint32_t*>(body->Palette)[i] = static_cast<uint32_t>(e.Red) << 16 | e.Green << 8 | e.Blue;
        }
    }
    body->RunTableBuilt = 0;
    if (width == target->Width && height == target->Height && body->RunTable) {
        CodeMemImgRuns(target);
        body->RunTableBuilt = 1;
    }
    return result;
}

int ConvertMemImgBlt(MEMIMG* dest, const MEMIMG* source, const RECT* sourceRect, int x, int y) {
    const RECT rect = sourceRect ? *sourceRect : RECT{0, 0, source->Width, source->Height};
    const int64_t w = static_cast<int64_t>(rect.right) - rect.left, h = static_cast<int64_t>(rect.bottom) - rect.top;
    if (!FitsIn(rect.left, rect.top, w, h, source->Width, source->Height) || !FitsIn(x, y, w, h, dest->Width, dest->Height))
        return -1;
    return ConvertGraphImageBlt(dest->Pixels, dest->Body->Pitch, dest->Body->Format, source->Pixels, source->Body->Pitch,
                                source->Body->Format, nullptr, 0, nullptr, x, y, &rect, 0, 0, 0, 0, 0, 0, 0, 0);
}

void CopyMemImgToGraphImage(GraphImage* target, const MEMIMG* source, int x, int y, int width, int height, int destX,
                            int destY, uint32_t keyColour, int useKey) {
    const MemImgBody* body = source->Body;
    if ((body->MemImgFormat != kMemImgRgb565 && body->MemImgFormat != kMemImgXrgb8888) || body->PaletteFlag ||
        body->AlphaFlag)
        return;
    if (!FitsIn(x, y, width, height, source->Width, source->Height) ||
        !FitsIn(destX, destY, width, height, target->Width, target->Height))
        return;
    const RECT rect = {x, y, x + width, y + height};
    ConvertGraphImageBlt(target->Pixels, target->Pitch, &target->Format, source->Pixels, body->Pitch, body->Format,
                         nullptr, 0, nullptr, destX, destY, &rect, 0, 0, keyColour, 0, 0, 0, useKey, 0);
}
