// The whole reading chain over arbitrary bytes: every loader in turn from a memory image, with
// mirroring or DIB output chosen by the last byte, then the conversion blit, and software images
// with run tables coded from the picture drawn through their runs. Nothing may leak.
#include <cstdlib>
#include <cstring>

#include "file/stream.h"
#include "image/dib_image.h"
#include "image/image_read.h"
#include "image_fuzz_common.h"
#include "softrender/blend_tables.h"
#include "softrender/blit_kernel.h"
#include "softrender/draw_state.h"
#include "softrender/memimg_convert.h"

namespace {

uint32_t FirstPixel(const MEMIMG& m) {
    uint32_t v = 0;
    std::memcpy(&v, m.Pixels, m.Body->Format->PixelByte);
    return v;
}

// A corner of the picture as software images with run tables (the first pixel's value as the
// transparent colour, so that clear runs occur), drawn whole through their runs and then cut by
// the draw area, under a blend setting chosen by salt.
void DrawThroughRuns(const GraphImage& img, uint32_t salt) {
    if (img.Pixels == nullptr || img.Width <= 0 || img.Height <= 0) return;
    static bool tables = (BuildMemImgTables(), true);
    (void)tables;
    const int w = img.Width < 80 ? img.Width : 80, h = img.Height < 40 ? img.Height : 40;
    static const int kModes[] = {0, 1, 2, 3, 4, 10, 11};
    g_DrawState.BlendMode = kModes[salt % 7];
    g_DrawState.BlendParam = static_cast<int>((salt >> 3) & 0xFF);
    g_DrawState.DrawBright = (salt & 0x800) ? 0xFFFFFF : 0x80C040;
    MEMIMG graph{};
    if ((salt & 0x1000) && CreateMemImg(&graph, w, h, -1, 0, kMemImgChannel8, 0, 0, 0, nullptr) == 0) {
        ConvertImageToMemImg(&img, nullptr, &graph, 0, 0, w, h, 0, 0, 0);
        BuildBlendGraphBorderTable(static_cast<int>(salt >> 13) & 0xFF, 200);
    }
    for (int format = 0; format < 2; ++format) {
        for (int kind = 0; kind < 3; ++kind) {  // plain, palette (8-bit pictures only: a search per pixel otherwise), alpha
            if (kind == 1 && img.Format.PixelByte != 1) continue;
            MEMIMG src{}, dst{};
            if (CreateMemImg(&src, w, h, -1, 0, format, kind == 1, kind == 2, 1, nullptr) == 0 &&
                CreateMemImg(&dst, w + 2, h + 2, -1, 0, format, 0, 0, 0, nullptr) == 0 &&
                ConvertImageToMemImg(&img, nullptr, &src, 0, 0, w, h, 0, 0, 0) >= 0) {
                FillMemImg(&dst, nullptr, 0x12345678);
                src.Body->TransColor = FirstPixel(src);
                ConvertImageToMemImg(&img, nullptr, &src, 0, 0, w, h, 0, 0, kind == 2);
                g_DrawState.DrawArea = RECT{0, 0, w + 2, h + 2};
                BlitMemImg(&dst, &src, 1, 1, 1, graph.Magic ? &graph : nullptr);
                g_DrawState.DrawArea = RECT{2, 2, w, h};
                BlitMemImg(&dst, &src, 1, 1, 1, graph.Magic ? &graph : nullptr);
            }
            ReleaseMemImg(&src);
            ReleaseMemImg(&dst);
        }
    }
    ReleaseMemImg(&graph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || image_fuzz::ClaimsTooManyPixels(data, size)) return -1;
    static bool started = (InitStreamFuncs(), true);
    (void)started;
    const int live = g_TrackedMemory.count;
    const int mode = size ? data[size - 1] & 3 : 0;
    if (mode == 3) {
        BITMAPINFO* info = nullptr;
        void* bits = nullptr;
        if (ReadGraphImage(nullptr, data, static_cast<int>(size), 1, 1, 0, nullptr, &info, &bits) == 0) {
            TrackedFree(info);
            TrackedFree(bits);
        }
    } else {
        GraphImage img = {};
        if (LoadGraphImageSimple(nullptr, data, static_cast<int>(size), 1, &img, mode) == 0) {
            image_fuzz::ConvertEverywhere(img, size * 0x9E3779B9u);
            DrawThroughRuns(img, static_cast<uint32_t>(size) * 0x85EBCA6Bu);
            if (mode == 2) MirrorGraphImage(&img);
            DisposeGraphImage(&img);
        }
    }
    if (g_TrackedMemory.count != live) std::abort();
    return 0;
}
