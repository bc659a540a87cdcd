// MEMIMG, the software image every software kernel draws into and reads from: a small handle over a
// reference-counted body that owns the pixels, so several handles can view rectangles of one body.
// State: none of its own besides the shared per-format ColorData records (built on first request).
// Called by the software screens, surface locking, graphs kept in system memory, blend graphs and
// the mask screen; read by every kernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/wintypes.h"
#include "image/color_data.h"

constexpr uint32_t kMemImgMagic = 0x12345678;

// MemImgFormat
enum {
    kMemImgRgb565 = 0,
    kMemImgXrgb8888 = 1,
    kMemImgChannel8 = 2,   // blend graphs
    kMemImgChannel16 = 3,  // Z buffers
};

struct MemImgBody {
    int32_t RefCount;
    int32_t Width;
    int32_t Height;
    int32_t Pitch;
    const ColorData* Format;    // shared static record, never freed
    uint32_t TransColor;        // raw pixel value (palette images: the index) skipped by transparency
    int32_t MemImgFormat;
    int32_t PaletteFlag;        // pixels are 1-byte indices into Palette
    int32_t PaletteCount;       // entries in use: one more than the largest index written
    int32_t AlphaFlag;          // format 0: 4 bytes, RGB565 in bits 0-15, alpha in 16-23; format 1: ARGB
    int32_t RunTableBuilt;      // 1 once ConvertImageToMemImg has coded the image into RunTable
    int32_t ExternalPixels;     // the pixel block belongs to the caller
    void* Palette;              // 256 entries, uint16_t in format 0, uint32_t in format 1
    uint8_t* Pixels;            // Height x Pitch bytes
    uint8_t* RunTable;          // (Width + 5) x Height bytes of run codes (below), or null
};

// The run codes of RunTable, one byte each, line after line: bits 6-7 the class, bits 0-5 the run
// length minus 1 (1 to kMemImgRunMax pixels); every line ends with kMemImgRunEnd. A line of w
// pixels takes at most w + 1 codes, so the table always has room.
enum {
    kMemImgRunClear = 0x00,    // transparent pixels
    kMemImgRunOpaque = 0x40,   // opaque pixels
    kMemImgRunPartial = 0x80,  // partly transparent pixels (alpha images only)
    kMemImgRunEnd = 0xC0,      // end of the line
};
constexpr int kMemImgRunMax = 64;

struct MEMIMG {
    uint32_t Magic;   // kMemImgMagic while the handle holds a body, else 0
    int32_t Width;
    int32_t Height;
    uint8_t* Pixels;  // the view's top-left pixel inside the body's block
    MemImgBody* Body;
};

// 0, or -1 when the handle is live already or an allocation fails. pitch -1: automatic (rows of
// 16-byte multiples); with own pixels any other pitch must hold a row in whole pixels (a negative one
// is refused), the caller's pixels take any pitch. runTable non-zero: room for a run table (not in
// format 2), filled by ConvertImageToMemImg. externalPixels null: own pixels.
int CreateMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColour, int format,
                 int palette, int alpha, int runTable, void* externalPixels);
int CreateZBufferMemImg(MEMIMG* image, int width, int height);
// Makes view a handle on the rectangle of source at x, y; nothing when the rectangle leaves source.
void DeriveMemImg(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height);
void ReleaseMemImg(MEMIMG* image);
int IsValidMemImg(const MEMIMG* image);
// Writes the raw value into every pixel of rect (null: the whole view) clipped to the view.
void FillMemImg(MEMIMG* image, const RECT* rect, uint32_t value);
const ColorData* GetMemImgColorData(int format, int alpha, int palette);

inline int MemImgPitch(const MEMIMG* image) { return image->Body->Pitch; }
inline int MemImgPixelByte(const MEMIMG* image) { return image->Body->Format->PixelByte; }
