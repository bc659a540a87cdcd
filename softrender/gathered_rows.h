// How the scaled kernels and the textured triangles draw: the source pixels that one destination
// row (or span) shows are gathered into a contiguous run (with their blend-graph bytes), and the run
// is drawn by the unscaled blit's row loops (kernel_isa.h picks their build), told which special
// forms the kernel has. A plain copy gathers straight into the destination. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>

#include "softrender/kernel_frame.h"
#include "softrender/kernel_isa.h"

// Longest run gathered at once; longer rows are drawn in pieces.
constexpr int kGatherRun = 1024;

// How the pixels of a source are stored: 1-byte palette indices, 2-byte RGB565 colours, or 4 bytes
// (XRGB8888, and alpha sources in both formats).
inline int StoredPixelBytes(const MEMIMG* source) { return source->Body->Format->PixelByte; }

// The call's choices and the parts of the row job that do not change from row to row.
struct GatheredRows {
    BlitChoice Choice;
    BlitJob Job;
    bool Copy;  // the destination takes the source pixels as they are
};

inline GatheredRows MakeGatheredRows(const MEMIMG* source, const MEMIMG* blendGraph, int mode, int transparent,
                                     PlainForms forms) {
    const MemImgBody* sb = source->Body;
    GatheredRows g;
    const SourceKind kind = SourceKindOf(sb);
    const bool bright = !IsWhiteBright(g_DrawState.DrawBright);
    g.Choice = {sb->MemImgFormat, kind, mode, blendGraph != nullptr, bright, transparent != 0,
                g_DrawState.BlendParam & 0xFF, SoftRenderMmxFlag(), forms};
    g.Job = {};
    g.Job.Height = 1;
    g.Job.Key = sb->TransColor;
    g.Job.Palette = sb->Palette;
    g.Job.Blend = MakeBlendContext();
    g.Copy = mode == 0 && kind == SourceKind::Plain && !blendGraph && !bright && !transparent;
    return g;
}

// Draws one gathered run of n source pixels (and blend-graph bytes, or null) onto dest.
inline void DrawGatheredRun(GatheredRows& g, uint8_t* dest, const uint8_t* run, const uint8_t* graphRun, int n) {
    g.Job.Dest = dest;
    g.Job.Source = run;
    g.Job.Graph = graphRun;
    g.Job.Width = n;
    CurrentKernelLoops().BlitRows(g.Job, g.Choice);
}

// Runs fn(std::integral_constant<int, bytes>) for the stored pixel size of the source.
template <class Fn>
inline void WithStoredPixelBytes(const MEMIMG* source, Fn&& fn) {
    switch (StoredPixelBytes(source)) {
        case 1: fn(std::integral_constant<int, 1>{}); break;
        case 2: fn(std::integral_constant<int, 2>{}); break;
        case 4: fn(std::integral_constant<int, 4>{}); break;
        default: break;
    }
}

template <int Bytes>
using StoredWord = std::conditional_t<Bytes == 1, uint8_t, std::conditional_t<Bytes == 2, uint16_t, uint32_t>>;
