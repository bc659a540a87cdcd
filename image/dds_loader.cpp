// DDS loader: the top-level surface of block-compressed (BC1, BC2, BC3 and their premultiplied
// variants) pictures decoded to ARGB, and uncompressed RGB pictures with alpha copied raw.
// Stateless; the last entry of the loader chain.
#include <cstring>

#include "base/memory.h"
#include "image/image_loaders.h"
#include "image/image_stream.h"
#include "image/image_util.h"

namespace {

constexpr uint32_t kDdsPitchFlag = 0x8;
constexpr uint32_t kDdsAlphaPixels = 0x1;
constexpr uint32_t kDdsFourCC = 0x4;
constexpr uint32_t kDdsRgb = 0x40;

struct Rgba {
    uint32_t r, g, b, a;
};

// Builds the four-entry palette of a colour block from its two little-endian 5:6:5 endpoints, each
// scaled to 0..255; a red field of 31 gives 31*255/31 = 255, and 16 gives 131.
void ColourPalette(const uint8_t* block, bool allowThreeColour, Rgba pal[4]) {
    const uint32_t c0 = LoadLE16(block), c1 = LoadLE16(block + 2);
    const Rgba e0 = {(c0 >> 11) * 255 / 31, ((c0 >> 5) & 0x3F) * 255 / 63, (c0 & 0x1F) * 255 / 31, 255};
    const Rgba e1 = {(c1 >> 11) * 255 / 31, ((c1 >> 5) & 0x3F) * 255 / 63, (c1 & 0x1F) * 255 / 31, 255};
    pal[0] = e0;
    pal[1] = e1;
    // With four colours (always when allowThreeColour is false, otherwise only when c0 > c1),
    // entries 2 and 3 lie a third and two thirds of the way from e0 to e1. Otherwise entry 2 is
    // the midpoint and entry 3 is the same colour with alpha 0, which is how format 1 blocks mark
    // transparent texels.
    if (!allowThreeColour || c0 > c1) {
        pal[2] = {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3, 255};
        pal[3] = {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3, 255};
    } else {
        pal[2] = {(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2, 255};
        pal[3] = {pal[2].r, pal[2].g, pal[2].b, 0};
    }
}

// Decodes one block into 16 texels (row-major 4 x 4).
void DecodeBlock(const uint8_t* block, int format, Rgba out[16]) {
    // Format 1 blocks hold only the 8-byte colour part. The other formats put 8 alpha bytes first,
    // so their colour part starts at byte 8, and only format 1 allows the three-colour mode.
    const uint8_t* colour = format == 1 ? block : block + 8;
    Rgba pal[4];
    ColourPalette(colour, format == 1, pal);
    const uint32_t indices = LoadLE32(colour + 4);
    // Each texel takes two bits of the index word, lowest bits first, so texel 5 uses bits 10 and
    // 11.
    for (int k = 0; k < 16; ++k) out[k] = pal[(indices >> (2 * k)) & 3];
    if (format == 2 || format == 3) {
        // Formats 2 and 3 store 4-bit alpha, two texels per byte, with the even texel in the low
        // nibble; a nibble of 15 becomes 255 and 8 becomes 136.
        for (int k = 0; k < 16; ++k) out[k].a = ((block[k / 2] >> ((k & 1) * 4)) & 0xF) * 255 / 15;
    } else if (format == 4 || format == 5) {
        const uint32_t a0 = block[0], a1 = block[1];
        uint32_t alphas[8] = {a0, a1};
        // Formats 4 and 5 build an 8-entry alpha table from two endpoints: six interpolated steps
        // when a0 > a1, otherwise four steps plus explicit 0 and 255; a0 = 210, a1 = 0 gives entry
        // 2 = 6*210/7 = 180.
        if (a0 > a1) {
            for (int i = 1; i <= 6; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        } else {
            for (int i = 1; i <= 4; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            alphas[6] = 0;
            alphas[7] = 255;
        }
        for (int group = 0; group < 2; ++group) {
            // The sixteen 3-bit alpha indices form two 24-bit groups of eight texels, each group
            // read little-endian from three bytes.
            const uint8_t* g = block + 2 + group * 3;
            const uint32_t bits = g[0] | g[1] << 8 | g[2] << 16;
            for (int k = 0; k < 8; ++k) out[group * 8 + k].a = alphas[(bits >> (3 * k)) & 7];
        }
    }
    if (format == 2 || format == 4) {
        // Premultiplied colours are divided back out; no alpha leaves nothing to recover (0), and a
        // colour above its alpha saturates instead of wrapping.
        for (int k = 0; k < 16; ++k) {
            Rgba& t = out[k];
            if (t.a == 0) {
                t.r = t.g = t.b = 0;
                continue;
            }
            // A red of 64 under alpha 128 becomes 64*255/128 = 127.
            t.r = t.r * 255 / t.a;
            t.g = t.g * 255 / t.a;
            t.b = t.b * 255 / t.a;
            if (t.r > 255) t.r = 255;
            if (t.g > 255) t.g = 255;
            if (t.b > 255) t.b = 255;
        }
    }
}

// Decodes every block into a new 32-bit pixel block (bytes B, G, R, A; pitch width*4) and hands it
// to image. Returns -1 with nothing left allocated when a size product fails, the stream is short,
// or an allocation or read fails.
int LoadBlocks(DataStream* stream, GraphImage* image, int width, int height, int format) {
    const int blockSize = format == 1 ? 8 : 16;
    // Sides that are not multiples of four still have whole blocks stored for their edges.
    const int across = static_cast<int>((static_cast<int64_t>(width) + 3) / 4);
    const int down = static_cast<int>((static_cast<int64_t>(height) + 3) / 4);
    int blocks = 0, dataBytes = 0, pitch = 0, bytes = 0;
    // A width of 5 and height of 3 gives 2 x 1 blocks, so 16 bytes of format 1 data or 32 of the
    // others.
    if (!ImageBlockSize(across, down, &blocks) || !ImageBlockSize(blocks, blockSize, &dataBytes) ||
        !ImageBlockSize(width, 4, &pitch) || !ImageBlockSize(pitch, height, &bytes))
        return -1;
    // The length check comes before allocating, so a header claiming a huge picture fails without
    // reserving memory for it.
    if (ImageStreamRemaining(stream) < dataBytes) return -1;
    uint8_t* data = static_cast<uint8_t*>(LibraryAlloc(dataBytes));
    if (data == nullptr) return -1;
    if (!ImageStreamRead(stream, data, dataBytes)) {
        TrackedFree(data);
        return -1;
    }
    uint8_t* pixels = static_cast<uint8_t*>(LibraryAlloc(bytes));
    if (pixels == nullptr) {
        TrackedFree(data);
        return -1;
    }
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            Rgba texels[16];
            DecodeBlock(data + (static_cast<size_t>(by) * across + bx) * blockSize, format, texels);
            // Edge blocks are clipped to the picture; with a width of 5, the second column of
            // blocks writes only x = 0.
            for (int y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (int x = 0; x < 4 && bx * 4 + x < width; ++x) {
                    const Rgba& t = texels[y * 4 + x];
                    uint8_t* p = pixels + static_cast<size_t>(by * 4 + y) * pitch + static_cast<size_t>(bx * 4 + x) * 4;
                    p[0] = static_cast<uint8_t>(t.b);
                    p[1] = static_cast<uint8_t>(t.g);
                    p[2] = static_cast<uint8_t>(t.r);
                    p[3] = static_cast<uint8_t>(t.a);
                }
            }
        }
    }
    TrackedFree(data);
    SetColorDataARGB32(&image->Format);
    image->Width = width;
    image->Height = height;
    image->Pitch = pitch;
    image->Pixels = pixels;
    return 0;
}

// Copies uncompressed pixels as stored, describing them with a format built from the header's bit
// count and four channel masks.
int LoadRaw(DataStream* stream, GraphImage* image, const uint8_t* header, int width, int height) {
    const uint32_t flags = LoadLE32(header + 8);
    const int bitCount = static_cast<int>(LoadLE32(header + 88));
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return -1;
    int rowBytes = 0, pitch = 0, bytes = 0;
    if (!ImageBlockSize(width, bitCount / 8, &rowBytes)) return -1;
    // With the pitch flag the header's pitch is kept, so padded rows stay padded in image->Pitch;
    // without it, rows are taken as packed.
    pitch = (flags & kDdsPitchFlag) ? static_cast<int>(LoadLE32(header + 20)) : rowBytes;
    // A pitch shorter than a row would let every reader run past the block.
    if (pitch < rowBytes || !ImageBlockSize(pitch, height, &bytes)) return -1;
    if (ImageStreamRemaining(stream) < bytes) return -1;
    uint8_t* pixels = static_cast<uint8_t*>(LibraryAlloc(bytes));
    if (pixels == nullptr) return -1;
    if (!ImageStreamRead(stream, pixels, bytes)) {
        TrackedFree(pixels);
        return -1;
    }
    std::memset(&image->Format, 0, sizeof image->Format);
    SetColorDataFromMasks(&image->Format, bitCount, LoadLE32(header + 92), LoadLE32(header + 96),
                          LoadLE32(header + 100), LoadLE32(header + 104));
    image->Width = width;
    image->Height = height;
    image->Pitch = pitch;
    image->Pixels = pixels;
    return 0;
}

}  // namespace

// Reads the 4-byte tag, comparing only its first three bytes, and then the other 124 header bytes.
// Block-compressed pictures go to LoadBlocks and uncompressed RGB with alpha goes to LoadRaw;
// anything else, including a non-positive size, gives -1 with the stream partly read.
int LoadDdsImage(DataStream* stream, GraphImage* image) {
    uint8_t header[128];
    if (!ImageStreamRead(stream, header, 4) || std::memcmp(header, "DDS", 3) != 0) return -1;
    if (!ImageStreamRead(stream, header + 4, 124)) return -1;
    const int32_t height = static_cast<int32_t>(LoadLE32(header + 12));
    const int32_t width = static_cast<int32_t>(LoadLE32(header + 16));
    if (width <= 0 || height <= 0) return -1;
    const uint32_t pfFlags = LoadLE32(header + 80);
    const uint32_t fourCC = LoadLE32(header + 84);
    if (pfFlags & kDdsFourCC) {
        // The low three bytes must match a fixed tag, and the top byte less '0' gives the format 1
        // to 5 that DecodeBlock handles; other codes fall through to -1.
        if (fourCC >= 0x31545844u && fourCC <= 0x35545844u && (fourCC & 0x00FFFFFFu) == 0x545844u)
            return LoadBlocks(stream, image, width, height, static_cast<int>((fourCC >> 24) - '0'));
    } else if ((pfFlags & kDdsRgb) && (pfFlags & kDdsAlphaPixels)) {
        return LoadRaw(stream, image, header, width, height);
    }
    return -1;
}
