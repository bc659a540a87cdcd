// The per-pixel stages of the textured kernels, from a texel position to the stored pixel: the
// texel's address, the blend-graph factor, the transparency or alpha gate, the colour fetch, and the
// brightness or vertex colour and the combine of the blend mode (blend_pixel.h). A walker finds each
// pixel's texel (the polygon kernel's perspective spans after its depth test) and calls DrawTexel
// or DrawShadedTexel with every option fixed as a template argument, so that the loop it sits in
// tests nothing per pixel but the data. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "softrender/blend_pixel.h"
#include "softrender/blend_tables.h"

// What the stages read of the source, the blend graph and the draw state, fixed for one call.
struct TexelSource {
    const uint8_t* Pixels;
    int Pitch;
    const uint8_t* Graph;  // read at the texel's own position, with its own pitch
    int GraphPitch;
    uint32_t Key;          // transparent colour: a palette index or a whole texel word
    const void* Palette;   // entries in the destination's format
    BlendContext Blend;
};

// Bytes of one texel: palette indices are single bytes; alpha sources hold four bytes per texel in
// both formats (RGB565 in bytes 0-1, alpha in byte 2).
template <class F, SourceKind Kind>
constexpr int TexelBytes() {
    return Kind == SourceKind::Palette ? 1 : (Kind == SourceKind::Alpha ? 4 : static_cast<int>(sizeof(typename F::Pixel)));
}

// The gate and colour fetch of the texel at column tx, row ty (inside the source): returns without
// touching *d when the texel is skipped (a transparent index or word, or alpha 0 with the
// transparency flag on, in every mode), else stores blend(alpha path, colour, graph factor, alpha).
// A whole-word compare: an RGB565 texel never equals a key above 0xFFFF.
template <class F, SourceKind Kind, bool Graph, bool Trans, class Blend>
QV_PIXEL_INLINE void GateTexel(const TexelSource& ts, uint32_t tx, uint32_t ty, typename F::Pixel* d, Blend&& blend) {
    using Pixel = typename F::Pixel;
    const uint8_t* texel = ts.Pixels + static_cast<std::ptrdiff_t>(ty) * ts.Pitch + static_cast<std::ptrdiff_t>(tx) * TexelBytes<F, Kind>();
    auto factor = [&]() -> uint32_t {
        if constexpr (Graph) return BlendGraphBorderTable[ts.Graph[static_cast<std::ptrdiff_t>(ty) * ts.GraphPitch + tx]];
        else return 0;
    };
    if constexpr (Kind == SourceKind::Palette) {
        const uint32_t index = *texel;
        if (Trans && index == ts.Key) return;
        *d = blend(std::false_type{}, static_cast<const Pixel*>(ts.Palette)[index], factor(), 0);
    } else if constexpr (Kind == SourceKind::Plain) {
        const uint32_t s = *reinterpret_cast<const Pixel*>(texel);
        if (Trans && s == ts.Key) return;
        *d = blend(std::false_type{}, s, factor(), 0);
    } else {
        const uint32_t word = *reinterpret_cast<const uint32_t*>(texel);
        const uint32_t a = F::kFormat == 0 ? (word >> 16) & 0xFF : word >> 24;
        // An opaque XRGB8888 texel keeps its alpha byte: the plain copy stores the whole word.
        const uint32_t s = F::kFormat == 0 ? (word & 0xFFFF) : word;
        if constexpr (Trans) {
            if (a == 0) return;
            if (a == 255) {
                *d = blend(std::false_type{}, s, factor(), 0);
                return;
            }
        }
        *d = blend(std::true_type{}, s, factor(), a);
    }
}

// Draws the texel at column tx, row ty (inside the source) onto *d under the draw state's rules.
template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright, bool Trans>
QV_PIXEL_INLINE void DrawTexel(const TexelSource& ts, uint32_t tx, uint32_t ty, typename F::Pixel* d) {
    GateTexel<F, Kind, Graph, Trans>(ts, tx, ty, d, [&](auto alphaPath, uint32_t s, uint32_t f, uint32_t a) {
        return BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, decltype(alphaPath)::value>()>(ts.Blend, s, f, a, *d);
    });
}

// The same texel scaled and weighed by a polygon pixel's vertex colour (BlendShadedPixel).
template <class F, SourceKind Kind, int Mode, bool Graph, bool Trans>
QV_PIXEL_INLINE void DrawShadedTexel(const TexelSource& ts, uint32_t tx, uint32_t ty, const VertexShade& shade,
                                     typename F::Pixel* d) {
    GateTexel<F, Kind, Graph, Trans>(ts, tx, ty, d, [&](auto alphaPath, uint32_t s, uint32_t f, uint32_t a) {
        return BlendShadedPixel<F, Mode, FactorsOf<Graph, decltype(alphaPath)::value>()>(shade, s, f, a, *d);
    });
}
