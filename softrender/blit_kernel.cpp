// BlitMemImg: the clip, the dispatch down to one loop per combination of format, source kind,
// blend mode, blend graph, brightness, transparency and plain-case form, and the loop itself.
// Stateless; the loops come from the per-pixel rules of blend_pixel.h.
#include "softrender/blit_kernel.h"

#include <climits>
#include <cstring>

#include "softrender/blend_tables.h"
#include "softrender/blit_rows.h"
#include "softrender/kernel_frame.h"

namespace {

int64_t ClampToInt(int64_t v) { return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v); }

// The build of the loops in use: the fastest this processor runs, chosen at the first blit.
BlitRowsFunc g_BlitRows = nullptr;

// The fastest build of the loops this processor runs.
BlitRowsFunc ChooseBlitRows() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return BlitRowsAvx2;
    if (__builtin_cpu_supports("sse4.1")) return BlitRowsSse41;
#endif
    return BlitRowsBaseline;
}

}  // namespace

void BlitMemImg(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparent, const MEMIMG* blendGraph) {
    const MemImgBody* db = dest->Body;
    const MemImgBody* sb = source->Body;
    if (sb->MemImgFormat != db->MemImgFormat || db->PaletteFlag || db->AlphaFlag) return;
    const int format = db->MemImgFormat;
    if (format != 0 && format != 1) return;
    // A blend graph smaller than the source would be read beyond its rows.
    if (blendGraph && (blendGraph->Width < source->Width || blendGraph->Height < source->Height)) return;

    const RECT clip = KernelClipArea(dest);
    RECT r = {static_cast<LONG>(ClampToInt(x)), static_cast<LONG>(ClampToInt(y)),
              static_cast<LONG>(ClampToInt(static_cast<int64_t>(x) + source->Width)),
              static_cast<LONG>(ClampToInt(static_cast<int64_t>(y) + source->Height))};
    ClipRectToRect(&r, &clip);
    if (IsEmptyRect(r)) return;

    const int param = g_DrawState.BlendParam & 0xFF;
    const int mode = EffectiveBlendMode(g_DrawState.BlendMode, param);
    if (mode < 0) return;

    const int sx = r.left - x, sy = r.top - y;
    const int spb = sb->Format->PixelByte;
    BlitJob job;
    job.DestPitch = db->Pitch;
    job.Dest = dest->Pixels + static_cast<std::ptrdiff_t>(r.top) * db->Pitch + r.left * db->Format->PixelByte;
    job.SourcePitch = sb->Pitch;
    job.Source = source->Pixels + static_cast<std::ptrdiff_t>(sy) * sb->Pitch + sx * spb;
    job.GraphPitch = blendGraph ? blendGraph->Body->Pitch : 0;
    job.Graph = blendGraph ? blendGraph->Pixels + static_cast<std::ptrdiff_t>(sy) * job.GraphPitch + sx : nullptr;
    job.Width = r.right - r.left;
    job.Height = r.bottom - r.top;
    job.Key = sb->TransColor;
    job.Palette = sb->Palette;
    job.Blend = MakeBlendContext();

    const SourceKind kind = sb->PaletteFlag ? SourceKind::Palette : (sb->AlphaFlag ? SourceKind::Alpha : SourceKind::Plain);

    const BlitChoice choice = {format, kind, mode, blendGraph != nullptr, !IsWhiteBright(g_DrawState.DrawBright),
                               transparent != 0, param, SoftRenderMmxFlag()};
    if (!g_BlitRows) g_BlitRows = ChooseBlitRows();
    g_BlitRows(job, choice);
}

int SetBlitInstructionSet(int set) {
    BlitRowsFunc chosen = nullptr;
    switch (set) {
        case 0: chosen = ChooseBlitRows(); break;
        case 1: chosen = BlitRowsBaseline; break;
#if defined(__x86_64__) || defined(__i386__)
        case 2: chosen = __builtin_cpu_supports("sse4.1") ? BlitRowsSse41 : nullptr; break;
        case 3: chosen = __builtin_cpu_supports("avx2") ? BlitRowsAvx2 : nullptr; break;
#endif
        default: break;
    }
    if (!chosen) return -1;
    g_BlitRows = chosen;
    return 0;
}
