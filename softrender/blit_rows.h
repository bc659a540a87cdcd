// The loops of the unscaled blit, shared by the builds of them for several instruction sets
// (kernel_isa.h picks one). Stateless. The loop bodies are in kernel_rows_*.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "softrender/blend_pixel.h"
#include "softrender/blend_tables.h"
#include "softrender/kernel_frame.h"

// One clipped blit, ready for its loop.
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

// Which special forms of the plain case a kernel draws with: the unscaled blit has all of them (the
// p = 128 average, the 64-level RGB565 blend, the p = 255 packed and per-byte add and subtract);
// the stretched blit only the per-byte full-strength subtract of XRGB8888; the rotated blit none.
enum class PlainForms { Unscaled, ByteSubtractOnly, None };

// The run-time choices that select the loop.
struct BlitChoice {
    int Format;
    SourceKind Kind;
    int Mode;
    bool Graph;
    bool Bright;
    bool Trans;
    int Param;
    int Mmx;
    PlainForms Forms = PlainForms::Unscaled;
};

using BlitRowsFunc = void (*)(const BlitJob& job, const BlitChoice& choice);
// One build per instruction set; the variants exist where the compiler can target them.
void BlitRowsBaseline(const BlitJob& job, const BlitChoice& choice);
void BlitRowsSse41(const BlitJob& job, const BlitChoice& choice);
void BlitRowsAvx2(const BlitJob& job, const BlitChoice& choice);

// The run road of a whole source drawn with transparency 1: the source's run codes (memimg.h) from
// runs up to runsEnd, line by line, in place of a test per pixel. Only the general blend forms; the
// choice's transparency, parameter and MMX flag are not read. A code reaching past the line's end
// is cut there.
using BlitRunRowsFunc = void (*)(const BlitJob& job, const BlitChoice& choice, const uint8_t* runs,
                                 const uint8_t* runsEnd);
void BlitRunRowsBaseline(const BlitJob& job, const BlitChoice& choice, const uint8_t* runs, const uint8_t* runsEnd);
void BlitRunRowsSse41(const BlitJob& job, const BlitChoice& choice, const uint8_t* runs, const uint8_t* runsEnd);
void BlitRunRowsAvx2(const BlitJob& job, const BlitChoice& choice, const uint8_t* runs, const uint8_t* runsEnd);

#ifdef QV_KERNEL_ROWS_IMPL
namespace {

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
            const uint32_t key = job.Key;
            for (int i = 0; i < w; i++) {
                const uint8_t index = srow[i];
                if constexpr (Trans) {
                    if (index == key) continue;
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
            auto alphaOf = [](uint32_t word) { return F::kFormat == 0 ? (word >> 16) & 0xFF : word >> 24; };
            auto colourOf = [](uint32_t word) { return F::kFormat == 0 ? (word & 0xFFFF) : word; };
            // What an alpha of 255 draws (no alpha factor), and the general pixel: both the weighted
            // and the unweighted result are computed and one chosen, so the loop has no branches.
            // gv: the blend graph's byte.
            auto opaqueOf = [&](uint32_t word, uint32_t gv, Pixel dv) {
                const uint32_t f = Graph ? BlendGraphBorderTable[gv] : 0;
                return BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, false>()>(bc, colourOf(word), f, 0, dv);
            };
            auto pixelOf = [&](uint32_t word, uint32_t gv, Pixel dv) {
                const uint32_t a = alphaOf(word);
                const uint32_t f = Graph ? BlendGraphBorderTable[gv] : 0;
                Pixel out = BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, true>()>(bc, colourOf(word), f, a, dv);
                if constexpr (Trans) {
                    out = a == 255 ? opaqueOf(word, gv, dv) : out;
                    out = a == 0 ? dv : out;
                }
                return out;
            };
            auto pixel = [&](int i) { return pixelOf(s[i], Graph ? g[i] : 0, d[i]); };
            if constexpr (Trans && F::kFormat == 0) {
                // Sprites hold long runs of clear and of opaque pixels: blocks of eight that are all
                // clear are skipped and blocks all opaque take the unweighted form; the blocks have a
                // fixed length so that their loops become straight vector code. (XRGB8888's general
                // pixel is cheap enough that the plain row loop is faster.)
                constexpr int kBlock = 8;
                int i = 0;
                for (; i + kBlock <= w; i += kBlock) {
                    // A local copy of the block's source tells the compiler it cannot overlap the
                    // destination, so the fixed-length loops vectorise without run-time checks.
                    uint32_t block[kBlock];
                    std::memcpy(block, s + i, sizeof(block));
                    uint32_t all = 0xFF, any = 0;
                    for (int j = 0; j < kBlock; j++) {
                        const uint32_t a = alphaOf(block[j]);
                        all &= a;
                        any |= a;
                    }
                    if (any == 0) continue;
                    Pixel* dd = d + i;
                    const uint8_t* gg = Graph ? g + i : nullptr;
                    if (all == 0xFF) {
                        for (int j = 0; j < kBlock; j++) dd[j] = opaqueOf(block[j], gg ? gg[j] : 0, dd[j]);
                    } else {
                        for (int j = 0; j < kBlock; j++) dd[j] = pixelOf(block[j], gg ? gg[j] : 0, dd[j]);
                    }
                }
                for (; i < w; i++) d[i] = pixel(i);
            } else {
                for (int i = 0; i < w; i++) d[i] = pixel(i);
            }
        }
    }
}

template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright, bool Trans>
void DispatchPlainForm(const BlitJob& job, int param, int mmx, PlainForms forms) {
    if constexpr (!Graph && !Bright && Kind != SourceKind::Alpha) {
        if (forms == PlainForms::None) return BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::General>(job);
        if constexpr (F::kFormat == 1 && Mode == 3) {
            if (forms == PlainForms::ByteSubtractOnly && param == 255 && mmx)
                return BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::Packed255Mmx>(job);
        }
        if (forms != PlainForms::Unscaled) return BlitRows<F, Kind, Mode, Graph, Bright, Trans, PlainForm::General>(job);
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

void RunBlitRows(const BlitJob& job, const BlitChoice& c) {
    const int param = c.Param, mmx = c.Mmx;
    const PlainForms forms = c.Forms;
    WithImageChoice(c.Format, c.Kind, c.Mode, c.Graph, c.Bright, c.Trans, [&](auto fmt, auto k, auto m, auto g, auto b, auto t) {
        DispatchPlainForm<decltype(fmt), decltype(k)::value, decltype(m)::value, decltype(g)::value, decltype(b)::value,
                          decltype(t)::value>(job, param, mmx, forms);
    });
}

// Clear runs are stepped over, opaque runs drawn as pixels without alpha, partly transparent runs
// (alpha sources) with each pixel's alpha as a factor.
template <class F, SourceKind Kind, int Mode, bool Graph, bool Bright>
void BlitRunRows(const BlitJob& job, const uint8_t* runs, const uint8_t* runsEnd) {
    using Pixel = typename F::Pixel;
    const BlendContext bc = job.Blend;
    const Pixel* palette = static_cast<const Pixel*>(job.Palette);
    const uint8_t* code = runs;
    for (int y = 0; y < job.Height && code < runsEnd; y++) {
        Pixel* d = reinterpret_cast<Pixel*>(job.Dest + static_cast<std::ptrdiff_t>(y) * job.DestPitch);
        const uint8_t* srow = job.Source + static_cast<std::ptrdiff_t>(y) * job.SourcePitch;
        const uint8_t* g = Graph ? job.Graph + static_cast<std::ptrdiff_t>(y) * job.GraphPitch : nullptr;
        // the source word of pixel i: a colour, a palette index, or a colour with its alpha
        auto wordOf = [&](int i) -> uint32_t {
            if constexpr (Kind == SourceKind::Plain) return reinterpret_cast<const Pixel*>(srow)[i];
            else if constexpr (Kind == SourceKind::Palette) return srow[i];
            else return reinterpret_cast<const uint32_t*>(srow)[i];
        };
        auto colourOf = [&](uint32_t word) -> uint32_t {
            if constexpr (Kind == SourceKind::Palette) return palette[word];
            else if constexpr (Kind == SourceKind::Alpha) return F::kFormat == 0 ? (word & 0xFFFF) : word;
            else return word;
        };
        int x = 0;
        while (code < runsEnd) {
            const uint32_t c = *code++;
            const uint32_t cls = c & 0xC0;
            if (cls == kMemImgRunEnd) break;
            int n = static_cast<int>(c & 0x3F) + 1;
            if (n > job.Width - x) n = job.Width - x;
            if (cls == kMemImgRunOpaque) {
                if constexpr (Kind == SourceKind::Plain && Mode == 0 && !Graph && !Bright) {
                    std::memcpy(d + x, reinterpret_cast<const Pixel*>(srow) + x, static_cast<size_t>(n) * sizeof(Pixel));
                } else {
                    for (int i = x; i < x + n; i++) {
                        const uint32_t f = Graph ? BlendGraphBorderTable[g[i]] : 0;
                        d[i] = BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, false>()>(bc, colourOf(wordOf(i)), f, 0, d[i]);
                    }
                }
            } else if (cls == kMemImgRunPartial) {
                if constexpr (Kind == SourceKind::Alpha) {
                    for (int i = x; i < x + n; i++) {
                        const uint32_t word = wordOf(i);
                        const uint32_t a = F::kFormat == 0 ? (word >> 16) & 0xFF : word >> 24;
                        const uint32_t f = Graph ? BlendGraphBorderTable[g[i]] : 0;
                        d[i] = BlendImagePixel<F, Mode, Bright, FactorsOf<Graph, true>()>(bc, colourOf(word), f, a, d[i]);
                    }
                }
            }
            x += n;
        }
    }
}

void RunBlitRunRows(const BlitJob& job, const BlitChoice& c, const uint8_t* runs, const uint8_t* runsEnd) {
    WithImageChoice(c.Format, c.Kind, c.Mode, c.Graph, c.Bright, false, [&](auto fmt, auto k, auto m, auto g, auto b, auto) {
        BlitRunRows<decltype(fmt), decltype(k)::value, decltype(m)::value, decltype(g)::value, decltype(b)::value>(
            job, runs, runsEnd);
    });
}

}  // namespace
#endif
