// StretchBlitMemImg: corner order, the same-size fall-back, the 16.16 steps with their start values
// after clipping, and the walk that gathers each row's source pixels (gathered_rows.h draws them).
// Stateless.
#include "softrender/stretch_blit_kernel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "softrender/blit_kernel.h"
#include "softrender/gathered_rows.h"

namespace {

// A destination pixel shows source column ((X - left) * 65536) div step: the walk keeps acc =
// (u + 1) * step - i * 65536 above 0, so u only ever moves forward and no pixel needs a division.
struct StretchWalk {
    int64_t Step;   // destination pixels per source pixel, 16.16
    int Start;      // source index of the first drawn destination pixel
    int64_t Acc;    // (Start + 1) * Step - (first drawn offset) * 65536
    bool Mirror;
    int Size;       // source pixels along this axis
};

StretchWalk MakeWalk(int64_t extent, int sourceSize, int64_t offset, bool mirror) {
    StretchWalk w;
    w.Step = (extent << 16) / sourceSize;
    w.Start = static_cast<int>((offset << 16) / w.Step);
    w.Acc = w.Step - (offset << 16) % w.Step;
    w.Mirror = mirror;
    w.Size = sourceSize;
    return w;
}

constexpr int kCacheLine = 64;

// The step between neighbouring columns when it is the same all along the piece (a whole-number
// scale: 2 for a halving), else 0.
int UniformStep(const int32_t* columns, int n) {
    if (n < 2) return 0;
    const int32_t step = columns[1] - columns[0];
    for (int i = 2; i < n; i++)
        if (columns[i] - columns[i - 1] != step) return 0;
    return step;
}

// out[i] = s[columns[i]] for the n columns. Columns one or two apart are read at that fixed step,
// which the compiler turns into vector loads (and shuffles) instead of one load per index.
template <class Word>
void GatherColumns(Word* out, const Word* s, const int32_t* columns, int n, int step) {
    const Word* p = s + columns[0];
    if (step == 1) {
        for (int i = 0; i < n; i++) out[i] = p[i];
    } else if (step == 2) {
        for (int i = 0; i < n; i++) out[i] = p[2 * i];
    } else {
        for (int i = 0; i < n; i++) out[i] = s[columns[i]];
    }
}

// Source columns are worked out once per piece of the row and shared by every row; a row is
// gathered again only when it shows another source row.
template <int Bytes>
void StretchRows(GatheredRows& g, uint8_t* dest, int destPitch, int width, int height, const MEMIMG* source,
                 const MEMIMG* blendGraph, const StretchWalk& across, const StretchWalk& down) {
    using Word = StoredWord<Bytes>;
    const int pixelBytes = g.Choice.Format == 0 ? 2 : 4;
    const int sourcePitch = source->Body->Pitch, graphPitch = blendGraph ? blendGraph->Body->Pitch : 0;
    int32_t columns[kGatherRun];
    Word run[kGatherRun];
    uint8_t graphRun[kGatherRun];
    int u = across.Start;
    int64_t accX = across.Acc;
    for (int c0 = 0; c0 < width; c0 += kGatherRun) {
        const int n = std::min(kGatherRun, width - c0);
        for (int i = 0; i < n; i++) {
            columns[i] = across.Mirror ? across.Size - 1 - u : u;
            for (accX -= 65536; accX <= 0; accX += across.Step) u++;
        }
        const int step = UniformStep(columns, n);
        const int firstByte = std::min(columns[0], columns[n - 1]) * Bytes;
        const int endByte = (std::max(columns[0], columns[n - 1]) + 1) * Bytes;
        int v = down.Start, gathered = -1;
        int64_t accY = down.Acc;
        uint8_t* drow = dest + static_cast<std::ptrdiff_t>(c0) * pixelBytes;
        const uint8_t* previous = nullptr;
        for (int j = 0; j < height; j++, drow += destPitch) {
            const int sy = down.Mirror ? down.Size - 1 - v : v;
            for (accY -= 65536; accY <= 0; accY += down.Step) v++;
            if (g.Copy && sy == gathered) {
                std::memcpy(drow, previous, static_cast<size_t>(n) * pixelBytes);
                continue;
            }
            // The next row's source pixels are fetched while this row is drawn: rows that skip
            // source rows each start a new stream of reads that the processor does not foresee.
            const int nextY = down.Mirror ? down.Size - 1 - v : v;
            if (j + 1 < height && nextY != sy) {
                const uint8_t* next = source->Pixels + static_cast<std::ptrdiff_t>(nextY) * sourcePitch;
                for (int b = firstByte; b < endByte; b += kCacheLine) __builtin_prefetch(next + b);
            }
            const Word* s = reinterpret_cast<const Word*>(source->Pixels + static_cast<std::ptrdiff_t>(sy) * sourcePitch);
            if (g.Copy) {
                Word* d = reinterpret_cast<Word*>(drow);
                GatherColumns(d, s, columns, n, step);
                previous = drow, gathered = sy;
                continue;
            }
            if (sy != gathered) {
                GatherColumns(run, s, columns, n, step);
                if (blendGraph) {
                    const uint8_t* gr = blendGraph->Pixels + static_cast<std::ptrdiff_t>(sy) * graphPitch;
                    GatherColumns(graphRun, gr, columns, n, step);
                }
                gathered = sy;
            }
            DrawGatheredRun(g, drow, reinterpret_cast<const uint8_t*>(run), blendGraph ? graphRun : nullptr, n);
        }
    }
}

}  // namespace

void StretchBlitMemImg(MEMIMG* dest, const MEMIMG* source, const RECT* rect, int transparent, const MEMIMG* blendGraph) {
    const bool mirrorX = rect->right < rect->left, mirrorY = rect->bottom < rect->top;
    const RECT sorted = {std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                         std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    // 64 bits: the corners may lie further apart than an int reaches, and the 16.16 products of
    // widths and clip offsets need 48 bits.
    const int64_t width = static_cast<int64_t>(sorted.right) - sorted.left;
    const int64_t height = static_cast<int64_t>(sorted.bottom) - sorted.top;
    if (width == 0 || height == 0) return;
    const int w = source->Width, h = source->Height;
    if (width == w && height == h && !mirrorX && !mirrorY) {
        BlitMemImg(dest, source, sorted.left, sorted.top, transparent, blendGraph);
        return;
    }

    // A destination of another layout would be written with the source's pixel size.
    if (!IsImageDestinationFor(dest, source)) return;
    // From 65536 source pixels on, a step can be 0 or a sample land past the last pixel.
    if (w < 1 || h < 1 || w >= 65536 || h >= 65536) return;
    const int mode = ScaledKernelMode(source, blendGraph);
    if (mode < 0) return;

    RECT clipped = sorted;
    const RECT area = KernelClipArea(dest);
    ClipRectToRect(&clipped, &area);
    if (IsEmptyRect(clipped)) return;

    GatheredRows g = MakeGatheredRows(source, blendGraph, mode, transparent, PlainForms::ByteSubtractOnly);
    const StretchWalk across = MakeWalk(width, w, static_cast<int64_t>(clipped.left) - sorted.left, mirrorX);
    const StretchWalk down = MakeWalk(height, h, static_cast<int64_t>(clipped.top) - sorted.top, mirrorY);
    const MemImgBody* db = dest->Body;
    uint8_t* start = dest->Pixels + static_cast<std::ptrdiff_t>(clipped.top) * db->Pitch +
                     static_cast<std::ptrdiff_t>(clipped.left) * db->Format->PixelByte;
    WithStoredPixelBytes(source, [&](auto bytes) {
        StretchRows<decltype(bytes)::value>(g, start, db->Pitch, clipped.right - clipped.left, clipped.bottom - clipped.top,
                                            source, blendGraph, across, down);
    });
}
