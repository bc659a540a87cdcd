// BlitMemImg: the preconditions, the clip and the run-time choices, among them the run road of
// sources whose run table is built; the loops (one per combination of format, source kind, blend
// mode, blend graph, brightness, transparency and plain-case form, and those walking the runs) are
// in blit_rows.h, built per instruction set. Stateless.
#include "softrender/blit_kernel.h"

#include <climits>
#include <cstring>

#include "softrender/blend_tables.h"
#include "softrender/kernel_isa.h"
#include "softrender/kernel_frame.h"

namespace {

int64_t ClampToInt(int64_t v) { return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v); }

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

    const BlitChoice choice = {format, SourceKindOf(sb), mode, blendGraph != nullptr, !IsWhiteBright(g_DrawState.DrawBright),
                               transparent != 0, param, SoftRenderMmxFlag()};
    if (transparent == 1 && sb->RunTableBuilt == 1 && sb->RunTable && job.Width == source->Width &&
        job.Height == source->Height) {
        const uint8_t* runsEnd = sb->RunTable + (static_cast<std::ptrdiff_t>(sb->Width) + 5) * sb->Height;
        CurrentKernelLoops().BlitRunRows(job, choice, sb->RunTable, runsEnd);
        return;
    }
    CurrentKernelLoops().BlitRows(job, choice);
}

