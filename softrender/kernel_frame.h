// What every software kernel does before its loops: the clip area (the draw area cut to the
// destination, so that no kernel can write outside its image even when the draw area is larger),
// reading the draw state, and turning run-time choices into template arguments. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "softrender/blend_pixel.h"
#include "softrender/clip_rect.h"
#include "softrender/draw_state.h"
#include "softrender/memimg.h"

// The draw area cut to the destination view. Empty (right <= left or bottom <= top) when there is
// nothing to draw.
inline RECT KernelClipArea(const MEMIMG* dest) {
    RECT area = g_DrawState.DrawArea;
    const RECT bound = {0, 0, dest->Width, dest->Height};
    ClipRectToRect(&area, &bound);
    return area;
}

inline bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

inline bool IsWhiteBright(uint32_t bright) { return (bright & 0xFFFFFF) == 0xFFFFFF; }

inline BlendContext MakeBlendContext() {
    BlendContext bc;
    bc.Param = static_cast<uint32_t>(g_DrawState.BlendParam) & 0xFF;
    for (int ch = 0; ch < 3; ch++) bc.Bright[ch] = (g_DrawState.DrawBright >> (8 * ch)) & 0xFF;
    return bc;
}

template <class Fn>
inline void WithBool(bool b, Fn&& fn) {
    if (b) fn(std::true_type{});
    else fn(std::false_type{});
}

// The modes the software kernels draw: 0 to 4, 10 and 11.
template <class Fn>
inline void WithDrawnMode(int mode, Fn&& fn) {
    switch (mode) {
        case 0: fn(std::integral_constant<int, 0>{}); break;
        case 1: fn(std::integral_constant<int, 1>{}); break;
        case 2: fn(std::integral_constant<int, 2>{}); break;
        case 3: fn(std::integral_constant<int, 3>{}); break;
        case 4: fn(std::integral_constant<int, 4>{}); break;
        case 10: fn(std::integral_constant<int, 10>{}); break;
        case 11: fn(std::integral_constant<int, 11>{}); break;
        default: break;
    }
}

template <class Fn>
inline void WithSourceKind(SourceKind kind, Fn&& fn) {
    switch (kind) {
        case SourceKind::Plain: fn(std::integral_constant<SourceKind, SourceKind::Plain>{}); break;
        case SourceKind::Palette: fn(std::integral_constant<SourceKind, SourceKind::Palette>{}); break;
        case SourceKind::Alpha: fn(std::integral_constant<SourceKind, SourceKind::Alpha>{}); break;
    }
}

inline SourceKind SourceKindOf(const MemImgBody* body) {
    return body->PaletteFlag ? SourceKind::Palette : (body->AlphaFlag ? SourceKind::Alpha : SourceKind::Plain);
}

template <class Fn>
inline void WithFormat(int format, Fn&& fn) {
    if (format == 0) fn(PixelRgb565{});
    else if (format == 1) fn(PixelXrgb8888{});
}

// The choices every image kernel makes once per call, turned into template arguments:
// fn(format, kind, mode, graph, bright, trans) with the last five as integral constants.
template <class Fn>
inline void WithImageChoice(int format, SourceKind kind, int mode, bool graph, bool bright, bool trans, Fn&& fn) {
    WithFormat(format, [&](auto fmt) {
        WithSourceKind(kind, [&](auto k) {
            WithDrawnMode(mode, [&](auto m) {
                WithBool(graph, [&](auto g) {
                    WithBool(bright, [&](auto b) { WithBool(trans, [&](auto t) { fn(fmt, k, m, g, b, t); }); });
                });
            });
        });
    });
}

// The blend mode the kernels draw with for (mode, p), or -1 for nothing: modes 5 to 9 and outside
// 0..11, p = 0 in modes 1 to 3; mode 1 with p = 255 is mode 0 in every respect. The transformed
// kernels run the subtract at p = 0 for palette sources (subtractAtZero): it leaves the colour but
// still sets the low bits the packed subtract sets.
inline int EffectiveBlendMode(int mode, int param, bool subtractAtZero = false) {
    if (mode < 0 || mode > 11 || (mode >= 5 && mode <= 9)) return -1;
    if (mode >= 1 && mode <= 3 && param == 0 && !(mode == 3 && subtractAtZero)) return -1;
    if (mode == 1 && param == 255) return 0;
    return mode;
}

// The one rule of the stretched, rotated, triangle and polygon kernels (the polygon kernel without
// vertex colours): the draw state's mode and parameter, a palette source subtracting at p = 0. So
// the rotated blit draws the same pixels whether it turns the image itself or through the quad.
inline int TransformedBlendMode(const MemImgBody* source) {
    return EffectiveBlendMode(g_DrawState.BlendMode, g_DrawState.BlendParam & 0xFF, source->PaletteFlag != 0);
}

// A destination an image kernel can draw source into: the source's format, neither palette nor alpha.
inline bool IsImageDestinationFor(const MEMIMG* dest, const MEMIMG* source) {
    const MemImgBody* db = dest->Body;
    return source->Body->MemImgFormat == db->MemImgFormat && !db->PaletteFlag && !db->AlphaFlag;
}

// The blend mode a scaled image kernel draws source with, or -1 for nothing: formats other than 0
// and 1, a blend graph smaller than the source (it is read at source positions), and the modes
// that draw nothing. Palette sources subtract at p = 0.
inline int ScaledKernelMode(const MEMIMG* source, const MEMIMG* blendGraph) {
    const MemImgBody* sb = source->Body;
    if (sb->MemImgFormat != 0 && sb->MemImgFormat != 1) return -1;
    if (blendGraph && (blendGraph->Width < source->Width || blendGraph->Height < source->Height)) return -1;
    return TransformedBlendMode(sb);
}

// A value kernel refuses destinations it cannot hold a pixel value in.
inline bool IsValueDestination(const MEMIMG* dest) {
    const MemImgBody* b = dest->Body;
    return !b->PaletteFlag && !b->AlphaFlag && (b->MemImgFormat == 0 || b->MemImgFormat == 1);
}

// The common start of the value kernels: the value prepared for the destination's format and the
// draw state's brightness, then body(format, mode constant, value context) for a mode that draws.
template <class Body>
inline void WithValueKernel(const MEMIMG* dest, uint32_t value, Body&& body) {
    WithFormat(dest->Body->MemImgFormat, [&](auto fmt) {
        using F = decltype(fmt);
        ValueContext vc;
        int mode;
        if (!PrepareValue<F>(value, g_DrawState.DrawBright, g_DrawState.BlendMode, g_DrawState.BlendParam, &vc, &mode))
            return;
        WithDrawnMode(mode, [&](auto m) { body(fmt, m, vc); });
    });
}
