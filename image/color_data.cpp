// Pixel formats and decoded images: presets, formats from masks, pixel codes, the creators and the
// per-pixel accessors of GraphImage. Owns g_ImageSetting. Called by every image and rendering part.
#include "image/color_data.h"

#include <cstring>

#include "base/memory.h"
#include "image/image_util.h"

// Zero-initialised, so GetImageDitherFlag reports 0 until DitherFlag is written.
ImageSettingState g_ImageSetting = {};

int GetImageDitherFlag() { return g_ImageSetting.DitherFlag; }

// Each mask is width ones shifted to the channel's low bit, so width 8 at position 16 gives
// 0xFF0000, and a zero width gives a zero mask. The presets below pass widths of 8 only.
static void SetChannels(ColorData* f, uint8_t rw, uint8_t rl, uint8_t gw, uint8_t gl, uint8_t bw, uint8_t bl) {
    f->RW = rw;
    f->RL = rl;
    f->RM = rw ? ((1u << rw) - 1) << rl : 0;
    f->GW = gw;
    f->GL = gl;
    f->GM = gw ? ((1u << gw) - 1) << gl : 0;
    f->BW = bw;
    f->BL = bl;
    f->BM = bw ? ((1u << bw) - 1) << bl : 0;
}

static void SetNoAlpha(ColorData* f) {
    f->AW = 0;
    f->AL = 0;
    f->AM = 0;
}

// The channel masks describe the 32-bit value the conversion blit unpacks a palette entry to (red
// at 16, green at 8, blue at 0), with the top byte marked as spare bits. The palette itself is
// left as it was.
int SetColorDataPalette8(ColorData* f) {
    f->ColorBitDepth = 8;
    f->PixelByte = 1;
    SetChannels(f, 8, 16, 8, 8, 8, 0);
    SetNoAlpha(f);
    f->NM = 0xFF000000u;
    f->FormatCode = 0;
    return 0;
}

// Entry i becomes the grey i, i, i, so an index and its brightness coincide.
int SetColorDataGray8(ColorData* f) {
    SetColorDataPalette8(f);
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        f->Palette[i] = ColorPaletteEntry{v, v, v, 0};
    }
    return 0;
}

int SetColorDataRGB24(ColorData* f) {
    f->ColorBitDepth = 24;
    f->PixelByte = 3;
    SetChannels(f, 8, 16, 8, 8, 8, 0);
    SetNoAlpha(f);
    f->NM = 0;
    f->FormatCode = 0;
    return 0;
}

// The top byte is padding: NM, NL and NW describe it, and GetColorCode writes it as all ones.
int SetColorDataXRGB32(ColorData* f) {
    f->ColorBitDepth = 32;
    f->PixelByte = 4;
    SetChannels(f, 8, 16, 8, 8, 8, 0);
    SetNoAlpha(f);
    f->NM = 0xFF000000u;
    f->NL = 24;
    f->NW = 8;
    f->FormatCode = 0;
    return 0;
}

// Alpha takes the top byte, so no bits are left over and NM is 0.
int SetColorDataARGB32(ColorData* f) {
    f->ColorBitDepth = 32;
    f->PixelByte = 4;
    SetChannels(f, 8, 16, 8, 8, 8, 0);
    f->AW = 8;
    f->AL = 24;
    f->AM = 0xFF000000u;
    f->NM = 0;
    f->FormatCode = 0;
    return 0;
}

// Lowest run of set bits: position and length (a mask with a gap keeps only its lowest run).
static void MaskRun(uint32_t mask, uint8_t* width, uint8_t* position) {
    *width = 0;
    *position = 0;
    // A zero mask would send the search below past bit 31, so it reports width and position 0
    // instead.
    if (mask == 0) return;
    uint8_t p = 0;
    while (!(mask & (1u << p))) ++p;
    uint8_t w = 0;
    while (p + w < 32 && (mask & (1u << (p + w)))) ++w;
    *width = w;
    *position = p;
}

int SetColorDataFromMasks(ColorData* f, int bitDepth, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                          uint32_t alphaMask) {
    f->FormatCode = 0;
    f->ColorBitDepth = static_cast<uint16_t>(bitDepth);
    // Whole bytes only: a depth of 15 gives 1.
    f->PixelByte = static_cast<uint16_t>(bitDepth / 8);
    f->RM = redMask;
    f->GM = greenMask;
    f->BM = blueMask;
    f->AM = alphaMask;
    // Bits inside the depth that no mask claims. For 16 bits with 555 masks and no alpha, all is
    // 0xFFFF and NM is 0x8000 (NW 1, NL 15). Depths of 32 and over, or negative ones, use all 32
    // bits.
    const uint32_t all = (bitDepth >= 32 || bitDepth < 0) ? 0xFFFFFFFFu : (1u << bitDepth) - 1;
    f->NM = all & ~(redMask | greenMask | blueMask | alphaMask);
    MaskRun(redMask, &f->RW, &f->RL);
    MaskRun(greenMask, &f->GW, &f->GL);
    MaskRun(blueMask, &f->BW, &f->BL);
    MaskRun(alphaMask, &f->AW, &f->AL);
    MaskRun(f->NM, &f->NW, &f->NL);
    return 0;
}

ColorData* UpdateColorDataNoneMask(ColorData* f) {
    // The widths alone decide here that no bits are spare; the masks are not looked at.
    if (f->RW + f->GW + f->BW + f->AW == f->ColorBitDepth) {
        f->NM = 0;
    } else {
        uint32_t all = 0;
        // Capped at 32 so a larger depth cannot shift past bit 31.
        for (int i = 0; i < f->ColorBitDepth && i < 32; ++i) all |= 1u << i;
        f->NM = all & ~(f->RM | f->GM | f->BM | f->AM);
    }
    return f;
}

int IsSameColorData(const ColorData* a, const ColorData* b) {
    // Formats with no depth are told apart by FormatCode. Otherwise depth and the four channel
    // masks decide, and the palette and NM are not compared.
    if (a->ColorBitDepth == 0 && b->ColorBitDepth == 0 && a->FormatCode != b->FormatCode) return 0;
    return a->ColorBitDepth == b->ColorBitDepth && a->RM == b->RM && a->GM == b->GM && a->BM == b->BM &&
           a->AM == b->AM;
}

// Channel value placed into a format: low 8 bits narrowed to the width. Widths above 8 (formats
// from file headers) are widened instead of shifting by a negative count.
static uint32_t PlaceChannel(uint32_t value, uint8_t width, uint8_t position) {
    // Example: 0xFF at width 5 gives 0x1F, and at width 10 it gives 0x3FC. A position of 32 or
    // more yields 0.
    const uint32_t v = value & 0xFF;
    const uint32_t scaled = width <= 8 ? v >> (8 - width) : v << (width - 8);
    return position < 32 ? scaled << position : 0;
}

uint32_t GetColorCode(const ColorData* f, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Palette formats return the index of the nearest entry by squared RGB distance; alpha is
    // ignored.
    if (f->PixelByte == 1) {
        uint32_t best = 0xFFFFFF;
        uint32_t result = 0;
        for (uint32_t i = 0; i < 256; ++i) {
            const ColorPaletteEntry& e = f->Palette[i];
            // The differences wrap as unsigned values. Squaring a wrapped difference still gives
            // the same low 32 bits as squaring the signed one, so for channels in 0..255 the
            // distance is exact.
            const uint32_t dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
            const uint32_t d = dr * dr + dg * dg + db * db;
            // Strict comparison keeps the lowest index on ties. The largest possible distance,
            // 195075, is below the start value, so some entry always wins.
            if (d < best) {
                best = d;
                result = i;
            }
        }
        return result;
    }
    // The placed channels occupy separate bits, so adding them equals or-ing them. NM then turns
    // on every spare bit, such as the padding byte of XRGB32.
    uint32_t code = PlaceChannel(r, f->RW, f->RL) + PlaceChannel(g, f->GW, f->GL) + PlaceChannel(b, f->BW, f->BL);
    code += f->NM;
    if (f->AW != 0) code += PlaceChannel(a, f->AW, f->AL);
    return code;
}

static uint32_t ResizeChannel(uint32_t v, int srcWidth, int destWidth) {
    // Narrowing drops low bits and widening appends zero bits: 8 to 5 turns 0xFF into 0x1F, and 5
    // to 8 turns 0x1F into 0xF8. Differences of 32 or more give 0.
    const int d = srcWidth - destWidth;
    if (d >= 32 || d <= -32) return 0;
    if (d > 0) return v >> d;
    if (d < 0) return v << -d;
    return v;
}

static uint32_t ShiftLeft(uint32_t v, int position) { return position < 32 ? v << position : 0; }

uint32_t ConvertColorCode(const ColorData* dest, const ColorData* src, uint32_t code) {
    const uint32_t r = ResizeChannel((code & src->RM) >> (src->RL & 31), src->RW, dest->RW);
    const uint32_t g = ResizeChannel((code & src->GM) >> (src->GL & 31), src->GW, dest->GW);
    const uint32_t b = ResizeChannel((code & src->BM) >> (src->BL & 31), src->BW, dest->BW);
    uint32_t a;
    // A source without alpha becomes fully opaque: the destination's whole alpha field, for
    // example 0xFF for ARGB32.
    if (src->AW == 0)
        a = dest->AM >> (dest->AL & 31);
    else
        a = ResizeChannel((code & src->AM) >> (src->AL & 31), src->AW, dest->AW);
    return ShiftLeft(r, dest->RL) | ShiftLeft(g, dest->GL) | ShiftLeft(b, dest->BL) | ShiftLeft(a, dest->AL) |
           dest->NM;
}

static int ChannelTo255(uint32_t code, uint32_t mask, uint8_t position, uint8_t width) {
    // A channel the format lacks reads as 0.
    if (width == 0) return 0;
    const uint32_t maxValue = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const uint64_t v = (code & mask) >> (position & 31);
    // Scales the field to 0..255 in 64 bits: a 5-bit 0x1F gives 255, and 0x10 gives 16 * 255 / 31
    // = 131.
    return static_cast<int>(static_cast<uint32_t>(v * 255 / maxValue));
}

int GetColorRGBAFromCode(const ColorData* f, uint32_t code, int* r, int* g, int* b, int* a) {
    if (r) *r = ChannelTo255(code, f->RM, f->RL, f->RW);
    if (g) *g = ChannelTo255(code, f->GM, f->GL, f->GW);
    if (b) *b = ChannelTo255(code, f->BM, f->BL, f->BW);
    // Formats without alpha report alpha 0, not opaque.
    if (a) *a = f->AW != 0 ? ChannelTo255(code, f->AM, f->AL, f->AW) : 0;
    return 0;
}

static int CreateGraphImage(int width, int height, GraphImage* image, int (*preset)(ColorData*)) {
    preset(&image->Format);
    image->Width = width;
    image->Height = height;
    int pitch = 0, bytes = 0;
    // Pitch comes from the preset's bits per pixel. When the pitch or block size would overflow,
    // Width, Height and Format are still set, but Pitch and Pixels are cleared.
    if (!ImageRowPitch(width, image->Format.PixelByte * 8, &pitch) || !ImageBlockSize(pitch, height, &bytes)) {
        image->Pitch = 0;
        image->Pixels = nullptr;
        return -1;
    }
    image->Pitch = pitch;
    image->Pixels = LibraryAlloc(bytes);
    return image->Pixels ? 0 : -1;
}

int CreateGraphImageARGB32(int width, int height, GraphImage* image) {
    return CreateGraphImage(width, height, image, SetColorDataARGB32);
}
int CreateGraphImageXRGB32(int width, int height, GraphImage* image) {
    return CreateGraphImage(width, height, image, SetColorDataXRGB32);
}
int CreateGraphImageRGB24(int width, int height, GraphImage* image) {
    return CreateGraphImage(width, height, image, SetColorDataRGB24);
}

int DisposeGraphImage(GraphImage* image) {
    if (image->Pixels) TrackedFree(image->Pixels);
    // Clears the format too, so the image must be created again before use.
    std::memset(image, 0, sizeof *image);
    return 0;
}

int FreeGraphImage(GraphImage* image) { return DisposeGraphImage(image); }

int FillGraphImage(GraphImage* image, int r, int g, int b, int a) {
    const uint32_t code = GetColorCode(&image->Format, r, g, b, a);
    const int bytes = image->Format.PixelByte;
    // The code is computed first. Palette images, other pixel sizes and images without pixels are
    // then left unchanged, while 0 is still returned.
    if (image->Pixels == nullptr || bytes < 2 || bytes > 4) return 0;
    uint8_t* row = static_cast<uint8_t*>(image->Pixels);
    for (int y = 0; y < image->Height; ++y, row += image->Pitch)
        for (int x = 0; x < image->Width; ++x) StorePixel(row + x * bytes, bytes, code);
    return 0;
}

int SetGraphImagePixel(GraphImage* image, uint32_t x, uint32_t y, int r, int g, int b, int a) {
    // The unsigned comparison also rejects negative coordinates, which wrap to large values.
    if (x >= static_cast<uint32_t>(image->Width) || y >= static_cast<uint32_t>(image->Height)) return -1;
    const int bytes = image->Format.PixelByte;
    if (bytes < 1 || bytes > 4) return -1;
    uint8_t* p = static_cast<uint8_t*>(image->Pixels) + static_cast<size_t>(y) * image->Pitch + x * bytes;
    // For palette images GetColorCode yields the nearest palette index, which is what gets stored.
    StorePixel(p, bytes, GetColorCode(&image->Format, r, g, b, a));
    return 0;
}

int GetGraphImagePixelRGBA(const GraphImage* image, uint32_t x, uint32_t y, int* r, int* g, int* b, int* a) {
    if (x >= static_cast<uint32_t>(image->Width) || y >= static_cast<uint32_t>(image->Height)) return -1;
    const int bytes = image->Format.PixelByte;
    if (bytes < 1 || bytes > 4) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(image->Pixels) + static_cast<size_t>(y) * image->Pitch + x * bytes;
    if (bytes == 1) {
        const ColorPaletteEntry& e = image->Format.Palette[*p];
        if (r) *r = e.Red;
        if (g) *g = e.Green;
        if (b) *b = e.Blue;
        // Palette images report the entry's Reserved byte as alpha.
        if (a) *a = e.Reserved;
        return 0;
    }
    return GetColorRGBAFromCode(&image->Format, LoadPixel(p, bytes), r, g, b, a);
}

static uint32_t ChannelTo8(uint32_t v, uint32_t mask, uint8_t position, uint8_t width) {
    const uint32_t c = (v & mask) >> (position & 31);
    // Widening appends zero bits: a 5-bit 0x1F becomes 0xF8, not the 255 that GetColorRGBAFromCode
    // gives.
    return width <= 8 ? c << (8 - width) : c >> (width - 8);
}

uint32_t GetGraphImagePixel(const GraphImage* image, int x, int y) {
    if (image->Pixels == nullptr) return 0;
    const ColorData& f = image->Format;
    const int bytes = f.PixelByte;
    const uint8_t* p = static_cast<const uint8_t*>(image->Pixels) + static_cast<ptrdiff_t>(y) * image->Pitch + x * bytes;
    if (bytes == 1) {
        // An index image reports its palette colour (opaque bits 0, as for any format without alpha).
        const ColorPaletteEntry& e = f.Palette[*p];
        return static_cast<uint32_t>(e.Red) << 16 | static_cast<uint32_t>(e.Green) << 8 | e.Blue;
    }
    if (bytes < 2 || bytes > 4) return 0;
    const uint32_t v = LoadPixel(p, bytes);
    uint32_t result = ChannelTo8(v, f.RM, f.RL, f.RW) << 16 | ChannelTo8(v, f.GM, f.GL, f.GW) << 8 |
                      ChannelTo8(v, f.BM, f.BL, f.BW);
    // Alpha fills the top byte only when the format has it, and 0 is left there otherwise.
    if (f.AW != 0) result |= ChannelTo8(v, f.AM, f.AL, f.AW) << 24;
    return result & 0xFFFFFFFFu;
}
