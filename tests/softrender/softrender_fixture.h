// Shared helpers of the software-renderer tests: tables built once, draw-state set-up, images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "softrender/blend_tables.h"
#include "softrender/draw_state.h"
#include "softrender/memimg.h"

inline void EnsureSoftRenderTables() {
    static bool built = false;
    if (!built) BuildMemImgTables(), built = true;
}

inline void SetKernelState(RECT area, int mode, int param, uint32_t bright) {
    g_DrawState.DrawArea = area;
    g_DrawState.BlendMode = mode;
    g_DrawState.BlendParam = param;
    g_DrawState.DrawBright = bright;
}

// A live image released at scope end.
struct ScopedMemImg {
    MEMIMG img{};
    ScopedMemImg() = default;
    ScopedMemImg(int w, int h, int format, int palette = 0, int alpha = 0, uint32_t key = 0, int runTable = 0) {
        EXPECT_EQ(CreateMemImg(&img, w, h, -1, key, format, palette, alpha, runTable, nullptr), 0);
        // Known padding, so that comparing whole blocks shows a write past a row's end.
        if (img.Body) std::memset(img.Body->Pixels, 0, static_cast<size_t>(img.Body->Pitch) * img.Body->Height);
    }
    ~ScopedMemImg() { ReleaseMemImg(&img); }
    ScopedMemImg(const ScopedMemImg&) = delete;
    ScopedMemImg& operator=(const ScopedMemImg&) = delete;
    MEMIMG* operator->() { return &img; }
    MEMIMG* get() { return &img; }
    int bpp() const { return img.Body->Format->PixelByte; }
    uint32_t Get(int x, int y) const {
        const uint8_t* p = img.Pixels + y * img.Body->Pitch + x * bpp();
        if (bpp() == 1) return *p;
        if (bpp() == 2) return *reinterpret_cast<const uint16_t*>(p);
        return *reinterpret_cast<const uint32_t*>(p);
    }
    void Set(int x, int y, uint32_t v) {
        uint8_t* p = img.Pixels + y * img.Body->Pitch + x * bpp();
        if (bpp() == 1) *p = static_cast<uint8_t>(v);
        else if (bpp() == 2) *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(v);
        else *reinterpret_cast<uint32_t*>(p) = v;
    }
    // The whole pixel block, padding included.
    std::vector<uint8_t> Bytes() const {
        return std::vector<uint8_t>(img.Body->Pixels, img.Body->Pixels + img.Body->Pitch * img.Body->Height);
    }
};

// The first differing pixels of two images of one size ("in the padding" when the pixels agree).
inline std::string DescribeDifferences(const ScopedMemImg& got, const ScopedMemImg& want) {
    std::string diff;
    for (int y = 0; y < got.img.Height; y++)
        for (int x = 0; x < got.img.Width; x++)
            if (got.Get(x, y) != want.Get(x, y) && diff.size() < 300)
                diff += " (" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(got.Get(x, y)) +
                        " want " + std::to_string(want.Get(x, y));
    return diff.empty() ? " in the padding" : diff;
}

// The image as rows of '#' (pixel not 0) and '.' (pixel 0), top to bottom.
inline std::vector<std::string> DrawnPixelRows(const ScopedMemImg& img) {
    std::vector<std::string> rows;
    for (int y = 0; y < img.img.Height; y++) {
        std::string r;
        for (int x = 0; x < img.img.Width; x++) r += img.Get(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}
