// Shared by the image fuzz harnesses: a bound on the picture sizes that a few header bytes can
// claim (the loaders allocate the whole picture before decoding it, and a truncated JPEG decodes
// at full size by design), and the conversion of every decoded picture into the screen formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "image/color_data.h"
#include "image/convert_blit.h"

namespace image_fuzz {

constexpr uint64_t kMaxPixels = 1u << 18;

inline uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
inline uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }
inline uint64_t Abs32(uint32_t v) { return static_cast<int32_t>(v) < 0 ? 0ull - static_cast<int32_t>(v) : v; }

// true when some reading of the header claims more pixels than a fuzz run should allocate.
inline bool ClaimsTooManyPixels(const uint8_t* d, size_t n) {
    if (n >= 24 && d[0] == 0x89 && d[1] == 'P' && static_cast<uint64_t>(Be32(d + 16)) * Be32(d + 20) > kMaxPixels) return true;
    if (n >= 26 && d[0] == 'B' && d[1] == 'M' && Abs32(Le32(d + 18)) * Abs32(Le32(d + 22)) > kMaxPixels) return true;
    const bool tgaType = n >= 18 && (d[2] == 1 || d[2] == 2 || d[2] == 9 || d[2] == 10);
    if (tgaType && static_cast<uint64_t>(Le16(d + 12)) * Le16(d + 14) > kMaxPixels) return true;
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xD8) {
        for (size_t i = 2; i + 8 < n; ++i)
            if (d[i] == 0xFF && d[i + 1] >= 0xC0 && d[i + 1] <= 0xCF && d[i + 1] != 0xC4 && d[i + 1] != 0xC8 &&
                d[i + 1] != 0xCC && static_cast<uint64_t>(Be16(d + i + 5)) * Be16(d + i + 7) > kMaxPixels)
                return true;
    }
    return false;
}

inline ColorData Masks(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorData f = {};
    SetColorDataFromMasks(&f, depth, r, g, b, a);
    return f;
}

// Converts the picture into the usual destination formats, with options taken from `salt`.
inline void ConvertEverywhere(const GraphImage& img, uint32_t salt) {
    if (img.Pixels == nullptr || img.Width <= 0 || img.Height <= 0) return;
    ColorData formats[7] = {};
    SetColorDataARGB32(&formats[0]);
    SetColorDataXRGB32(&formats[1]);
    SetColorDataRGB24(&formats[2]);
    formats[3] = Masks(16, 0xF800, 0x7E0, 0x1F, 0);
    formats[4] = Masks(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    formats[5] = Masks(16, 0xF00, 0xF0, 0xF, 0xF000);
    SetColorDataGray8(&formats[6]);
    for (int i = 0; i < 7; ++i) {
        const ColorData& d = formats[i];
        // Palette destinations search 256 entries per pixel: a corner is enough.
        const int w = i == 6 && img.Width > 16 ? 16 : img.Width;
        const int h = i == 6 && img.Height > 16 ? 16 : img.Height;
        const int bytes = d.ColorBitDepth / 8;
        void* out = TrackedAlloc(w * h * bytes, __FILE__, __LINE__);
        if (out == nullptr) continue;
        const RECT rect = {0, 0, w, h};
        const uint32_t s = salt >> (i * 3);
        ConvertGraphImageBlt(out, w * bytes, &d, img.Pixels, img.Pitch, &img.Format, (s & 8) ? img.Pixels : nullptr,
                             img.Pitch, &img.Format, 0, 0, &rect, s & 1, (s >> 1) & 1, salt, (s >> 2) & 3, (s >> 4) & 1,
                             (s >> 5) & 1, (s >> 6) & 1, 0);
        TrackedFree(out);
    }
}

}  // namespace image_fuzz
