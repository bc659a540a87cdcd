// The random fixture of the image kernels' differential tests: a destination (padding included),
// a source of the chosen kind with its palette, a blend graph with a fresh border ramp, and a draw
// area; plus the whole-block comparison with a reference image.
#pragma once

#include <random>
#include <string>

#include "blend_reference.h"
#include "softrender_fixture.h"

// One combination of the blend settings.
struct DiffCase {
    int format, kind, mode, graph, trans, param, mmx;
    uint32_t bright;
};

inline std::string Describe(const DiffCase& c) {
    return "format " + std::to_string(c.format) + " kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode) +
           " graph " + std::to_string(c.graph) + " trans " + std::to_string(c.trans) + " p " + std::to_string(c.param) +
           " mmx " + std::to_string(c.mmx) + " bright " + std::to_string(c.bright);
}

// Every combination of the blend settings, `reps` fixtures each; stops after ten failures.
template <class Run>
inline void ForEveryCase(int reps, Run&& run) {
    const int params[] = {0, 1, 128, 254, 255};
    const uint32_t brights[] = {0xFFFFFFFF, 0x00808080, 0x00C04010};
    int failures = 0;
    for (int format = 0; format < 2; format++)
        for (int kind = 0; kind < 3; kind++)
            for (int mode = 0; mode <= 12; mode++)
                for (int graph = 0; graph < 2; graph++)
                    for (uint32_t bright : brights)
                        for (int trans = 0; trans < 2; trans++)
                            for (int param : params)
                                for (int mmx = 0; mmx < 2; mmx++)
                                    for (int rep = 0; rep < reps; rep++) {
                                        const DiffCase c = {format, kind, mode, graph, trans, param, mmx, bright};
                                        if (!run(c) && ++failures > 10) return;
                                    }
}

// The combinations of the tests with wide rows: the drawing modes, two brightnesses, four parameters
// and both MMX flags; stops after ten failures.
template <class Run>
inline void ForEveryWideCase(Run&& run) {
    const uint32_t brights[] = {0xFFFFFF, 0x00C04010};
    int failures = 0;
    for (int format = 0; format < 2; format++)
        for (int kind = 0; kind < 3; kind++)
            for (int mode : {0, 1, 2, 3, 4, 10, 11})
                for (int graph = 0; graph < 2; graph++)
                    for (uint32_t bright : brights)
                        for (int trans = 0; trans < 2; trans++)
                            for (int param : {1, 128, 200, 255})
                                for (int mmx = 0; mmx < 2; mmx++) {
                                    const DiffCase c = {format, kind, mode, graph, trans, param, mmx, bright};
                                    if (!run(c) && ++failures > 10) return;
                                }
}

struct DiffFixture {
    int format, kind;
    ScopedMemImg dst, src, graph, expected;
    uint32_t key;
    uint32_t palette[256];
    RECT area;

    // wide: alpha in runs of 16 clear, opaque, faint (1..40) and mixed pixels
    DiffFixture(int format, int kind, int dw, int dh, int sw, int sh, std::mt19937& rng, bool wide = false)
        : format(format), kind(kind), dst(dw, dh, format), src(sw, sh, format, kind == kRefPalette, kind == kRefAlpha, Key(format, kind, rng)),
          graph(sw + Rnd(rng, 0, 2), sh + Rnd(rng, 0, 2), 2), expected(dw, dh, format) {
        key = src->Body->TransColor;
        const uint32_t colourMask = format == 0 ? 0xFFFF : 0xFFFFFFFF;
        if (kind == kRefPalette) {
            for (int i = 0; i < 256; i++) palette[i] = Word(rng) & colourMask;
            // an index whose colour equals the key's colour is still drawn
            palette[(key + 1) & 0xFF] = palette[key];
            for (int i = 0; i < 256; i++) {
                if (format == 0) static_cast<uint16_t*>(src->Body->Palette)[i] = static_cast<uint16_t>(palette[i]);
                else static_cast<uint32_t*>(src->Body->Palette)[i] = palette[i];
            }
            src->Body->PaletteCount = 256;
        }
        for (int y = 0; y < sh; y++)
            for (int x = 0; x < sw; x++) {
                uint32_t v;
                if (kind == kRefPalette) {
                    v = Rnd(rng, 0, 3) == 0 ? key : static_cast<uint32_t>(Rnd(rng, 0, 255));
                } else if (kind == kRefAlpha) {
                    const int run = wide ? ((x + y * 3) / 16) % 4 : 3;
                    const int pick = run == 3 ? Rnd(rng, 0, 3) : run;
                    const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? static_cast<uint32_t>(Rnd(rng, 1, 40))
                                                                                 : static_cast<uint32_t>(Rnd(rng, 0, 255));
                    v = format == 0 ? ((Word(rng) & 0xFFFF) | a << 16 | (Word(rng) & 0xFF000000)) : ((Word(rng) & 0xFFFFFF) | a << 24);
                } else {
                    v = Rnd(rng, 0, 3) == 0 ? key : (Word(rng) & colourMask);
                }
                src.Set(x, y, v);
            }
        for (int i = 0; i < graph->Body->Pitch * graph->Height; i++) graph->Body->Pixels[i] = static_cast<uint8_t>(Word(rng));
        // gentle ramps half the time, so that factors between 0 and 255 are common
        BuildBlendGraphBorderTable(Rnd(rng, 0, 255), Rnd(rng, 0, 1) ? Rnd(rng, 0, 255) : Rnd(rng, 160, 255));
        for (int i = 0; i < dst->Body->Pitch * dh; i++) dst->Body->Pixels[i] = static_cast<uint8_t>(Word(rng));
        std::memcpy(expected->Body->Pixels, dst->Body->Pixels, dst->Body->Pitch * dh);
        // Mostly an area that overlaps the image (sometimes reaching beyond it), now and then any
        // area at all, empty ones included.
        if (Rnd(rng, 0, 7) == 0) {
            const int l = Rnd(rng, -2, dw), t = Rnd(rng, -2, dh);
            area = {l, t, Rnd(rng, l, dw + 3), Rnd(rng, t, dh + 3)};
        } else {
            area = {Rnd(rng, -2, dw / 2), Rnd(rng, -2, dh / 2), Rnd(rng, dw / 2 + 1, dw + 3), Rnd(rng, dh / 2 + 1, dh + 3)};
        }
    }

    static int Rnd(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    static uint32_t Word(std::mt19937& rng) { return static_cast<uint32_t>(rng()); }
    static uint32_t Key(int format, int kind, std::mt19937& rng) {
        return kind == kRefPalette ? static_cast<uint32_t>(Rnd(rng, 0, 255)) : (Word(rng) & (format == 0 ? 0xFFFF : 0xFFFFFFFF));
    }

    bool InArea(int x, int y) const {
        return x >= area.left && x < area.right && y >= area.top && y < area.bottom && x >= 0 && y >= 0 &&
               x < dst.img.Width && y < dst.img.Height;
    }
    RefSource Source(int trans, int hasGraph) const { return {kind, trans, key, palette, hasGraph}; }
    // The expected pixel at (x, y) for source pixel (sx, sy).
    void Expect(const RefBlend& rb, const RefSource& rs, int x, int y, int sx, int sy) {
        expected.Set(x, y, RefImagePixel(rb, rs, src.Get(sx, sy), graph.Get(sx, sy), dst.Get(x, y)));
    }

    // Compares the whole destination block, padding included; reports the first differences.
    bool Matches(const std::string& what) {
        if (dst.Bytes() == expected.Bytes()) return true;
        ADD_FAILURE() << what << ":" << DescribeDifferences(dst, expected);
        return false;
    }
};
