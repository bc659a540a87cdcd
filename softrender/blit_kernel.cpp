// BlitMemImg: the clip, the dispatch down to one loop per combination of format, source kind,
// blend mode, blend graph, brightness, transparency and plain-case form, and the loop itself.
// Stateless; the loops come from the per-pixel rules of blend_pixel.h.
#include "softrender/blit_kernel.h"

#include <climits>
#include <cstring>

#include "softrender/blend_tables.h"
#include "softrender/kernel_frame.h"

namespace {

enum class SourceKind { Plain, Palette, Alpha };

struct BlitJob {
    uint8_t* Dest;
    int DestPitch;
    const uint8_t* Source;
    int SourcePitch;
    const uint8_t* Graph;
    int GraphPitch;
    int Width;
    int Height;
    uint32_t Key;
    const void* Palette;
    BlendContext Blend;
};

template <bool Graph, bool AlphaFactor>
constexpr BlendFactors FactorsOf() {
    if constexpr (Graph && AlphaFactor) return BlendFactors::Both;
    else if constexpr (Graph) return BlendFactors::Graph;
    else if constexpr (AlphaFactor) return BlendFactors::Alpha;
    else return BlendFactors::None;
}

template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright, bool Trans, PlainForm Form>
void BlitRows(const BlitJob& job) {
    using Pixel = typename F::Pixel;
    const BlendContext bc = job.Blend;
    const int w = job.Width;
    for (int y = 0; y < job.Height; y++) {
        Pixel* d = reinterpret_cast<Pixel*>(job.Dest + static_cast<std::ptrdiff_t>(y) * job.DestPitch);
        const uint8_t* srow = job.Source + static_cast<std::ptrdiff_t>(y) * job.SourcePitch;
        const uint8_t* g = Graph ? job.Graph + static_cast<std::ptrdiff_t>(y) * job.GraphPitch : nullptr;
        if constexpr (Kind == SourceKind::Plain) {
            const Pixel* s = reinterpret_cast<const Pixel*>(srow);
            if constexpr (Mode == 0 && !Graph && !Bright && !Trans) {
                std::memmove(d, s, static_cast<size_t>(w) * sizeof(Pixel));
            } else {
                const Pixel key = static_cast<Pixel>(job.Key);
                for (int i = 0; i < w; i++) {
                    const Pixel sv = s[i];
                    const Pixel dv = d[i];
                    Pixel out;
                    if constexpr (Form != PlainForm::General) {
                        out = BlendPlainPixel<F, Mode, Form>(bc, sv, dv);
                    } else {
                        const uint32_t f = Graph ? BlendGraphBorderTable[g[i]] : 0;
                        out = BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, false>()>(bc, sv, f, 0, dv);
                    }
                    if constexpr (Trans) out = sv == key ? dv : out;
                    d[i] = out;
                }
            }
        } else if constexpr (Kind == SourceKind::Palette) {
            const Pixel* palette = static_cast<const Pixel*>(job.Palette);
            for (int i = 0; i < w; i++) {
                const uint8_t index = srow[i];
                if constexpr (Trans) {
                    if (index == job.Key) continue;
                }
                const Pixel sv = palette[index];
                const Pixel dv = d[i];
                if constexpr (Form != PlainForm::General) {
                    d[i] = BlendPlainPixel<F, Mode, Form>(bc, sv, dv);
                } else {
                    const uint32_t f = Graph ? BlendGraphBorderTable[g[i]] : 0;
                    d[i] = BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, false>()>(bc, sv, f, 0, dv);
                }
            }
        } else {
            const uint32_t* s = reinterpret_cast<const uint32_t*>(srow);
            // Both the weighted and the unweighted result are computed and one is chosen, so that
            // the loop has no branches and can be vectorised.
            for (int i = 0; i < w; i++) {
                const uint32_t word = s[i];
                const uint32_t a = F::kFormat == 0 ? (word >> 16) & 0xFF : word >> 24;
                const uint32_t colour = F::kFormat == 0 ? (word & 0xFFFF) : word;
                const uint32_t f = Graph ? BlendGraphBorderTable[g[i]] : 0;
                const Pixel dv = d[i];
                Pixel out = BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, true>()>(bc, colour, f, a, dv);
                if constexpr (Trans) {
                    const Pixel opaque = BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, false>()>(bc, colour, f, 0, dv);
                    out = a == 255 ? opaque : out;
                    out = a == 0 ? dv : out;
                }
                d[i] = out;
            }
        }
    }
}

template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright, bool Trans>
void DispatchPlainForm(const BlitJob& job, int param, int mmx) {
    if constexpr (!Graph && !Bright && Kind != SourceKind::Alpha) {
        if constexpr (Mode == 1) {
            if (param == 128) return BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::Average>(job);
            if constexpr (F::kFormat == 0) return BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::Lerp6>(job);
        }
        if constexpr (Mode == 2 || Mode == 3) {
            if (param == 255) {
                if constexpr (F::kFormat == 1) {
                    if (mmx) return BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::Packed255Mmx>(job);
                }
                return BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::Packed255>(job);
            }
        }
    }
    BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::General>(job);
}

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

    const SourceKind kind = sb->PaletteFlag ? SourceKind::Palette : (sb->AlphaFlag ? SourceKind::Alpha : SourceKind::Plain);
    const bool graph = blendGraph != nullptr;
    const bool bright = !IsWhiteBright(g_DrawState.DrawBright);
    const bool trans = transparent != 0;
    const int mmx = SoftRenderMmxFlag();

    WithFormat(format, [&](auto fmt) {
        using F = decltype(fmt);
        auto withKind = [&](auto fn) {
            switch (kind) {
                case SourceKind::Plain: fn(std::integral_constant<SourceKind, SourceKind::Plain>{}); break;
                case SourceKind::Palette: fn(std::integral_constant<SourceKind, SourceKind::Palette>{}); break;
                case SourceKind::Alpha: fn(std::integral_constant<SourceKind, SourceKind::Alpha>{}); break;
            }
        };
        withKind([&](auto k) {
            WithDrawnMode(mode, [&](auto m) {
                WithBool(graph, [&](auto g) {
                    WithBool(bright, [&](auto b) {
                        WithBool(trans, [&](auto t) {
                            DispatchPlainForm<F, decltype(k)::value, decltype(m)::value, decltype(g)::value,
                                              decltype(b)::value, decltype(t)::value>(job, param, mmx);
                        });
                    });
                });
            });
        });
    });
}
