// Run tables of software images (coded when a whole image is filled from a decoded image) and the
// unscaled blit's run road that walks them: the codes of small pictures, when a table counts as
// built, and the road's output against the reference rules and against the per-pixel road.
#include <random>
#include <string>
#include <vector>

#include "base/memory.h"
#include "blend_reference.h"
#include "softrender/blit_kernel.h"
#include "softrender/kernel_isa.h"
#include "softrender/memimg_convert.h"
#include "softrender_fixture.h"

namespace {

// Codes the run table of img by filling it from a decoded image of its own format holding a copy
// of its own pixels (and, for palette images, the given colours), so the pixels stay as they are.
void CodeRuns(MEMIMG* img, const std::vector<ColorPaletteEntry>& palette = {}) {
    MemImgBody* b = img->Body;
    const size_t bytes = static_cast<size_t>(b->Pitch) * b->Height;
    std::vector<uint8_t> copy(b->Pixels, b->Pixels + bytes);
    GraphImage g{};
    g.Format = *b->Format;
    for (size_t i = 0; i < palette.size(); i++) g.Format.Palette[i] = palette[i];
    g.Width = img->Width;
    g.Height = img->Height;
    g.Pitch = b->Pitch;
    g.Pixels = copy.data();
    ASSERT_GE(ConvertImageToMemImg(&g, nullptr, img, 0, 0, img->Width, img->Height, 0, 0, 0), 0);
    ASSERT_EQ(b->RunTableBuilt, 1);
    for (int y = 0; y < img->Height; y++)
        ASSERT_EQ(std::memcmp(b->Pixels + y * b->Pitch, copy.data() + y * b->Pitch, static_cast<size_t>(img->Width) * b->Format->PixelByte), 0)
            << "the fill changed line " << y;
}

std::vector<uint8_t> RunCodes(const MEMIMG& img, size_t n) {
    return std::vector<uint8_t>(img.Body->RunTable, img.Body->RunTable + n);
}

// Pixel rows (one vector of raw values per line) and the codes they give.
struct TableCase {
    const char* what;
    int format, palette, alpha;
    uint32_t key;
    std::vector<std::vector<uint32_t>> rows;
    std::vector<uint8_t> codes;
};

std::vector<uint32_t> Repeat(uint32_t v, int n) { return std::vector<uint32_t>(static_cast<size_t>(n), v); }
std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MemImgRuns, TableCodesEveryLineByClass) {
    const uint32_t k565 = 0xF81F, k8888 = 0x00FF00FF;
    const TableCase cases[] = {
        {"130 opaque pixels: runs of at most 64", 1, 0, 0, 0x123456, {Repeat(0xFFFFFF, 130)}, {0x7F, 0x7F, 0x41, 0xC0}},
        {"clear at both ends, then a whole clear line", 0, 0, 0, k565,
         {Join({k565, k565, 0x0001, 0x07E0}, Repeat(k565, 66)), Repeat(k565, 70)},
         {0x01, 0x41, 0x3F, 0x01, 0xC0, 0x3F, 0x05, 0xC0}},
        {"64 and 65 pixels of one class", 0, 0, 0, k565,
         {Join(Repeat(k565, 64), Repeat(1, 65)), Join(Repeat(1, 65), Repeat(k565, 64))},
         {0x3F, 0x7F, 0x40, 0xC0, 0x7F, 0x40, 0x3F, 0xC0}},
        {"XRGB8888 compares all 32 bits", 1, 0, 0, k8888, {{0x01FF00FF, k8888, k8888, 0xFF00FF00}}, {0x40, 0x01, 0x40, 0xC0}},
        {"RGB565 compares 16 bits", 0, 0, 0, 0x1234, {{0x1234, 0x1235}}, {0x00, 0x40, 0xC0}},
        // index 6 has the key index's colour but is not the key
        {"palette: the index, not its colour", 0, 1, 0, 5, {{5, 6, 5, 5}}, {0x00, 0x40, 0x01, 0xC0}},
        // alpha images ignore the transparent colour: the key's colour at alpha 255 is opaque
        {"RGB565 alpha: 0 clear, 1 and 254 partly, 255 opaque", 0, 0, 1, k565,
         {{0xFF000000 | k565, 0xFF010000 | k565, 0xFFFE0000 | 0x1234, 0xFFFF0000 | k565, 0xFFFF0000}},
         {0x00, 0x81, 0x41, 0xC0}},
        {"ARGB8888 alpha", 1, 0, 1, 0xFF00FF00,
         {{0x00FFFFFF, 0x01000000, 0xFE123456, 0xFF00FF00, 0xFF000000}, {0x80000000, 0x80FFFFFF, 0, 0x7F000000, 0x7F000000}},
         {0x00, 0x81, 0x41, 0xC0, 0x81, 0x00, 0x81, 0xC0}},
    };
    for (const TableCase& c : cases) {
        for (const auto& row : c.rows) ASSERT_EQ(row.size(), c.rows[0].size()) << c.what;
        const int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
        ScopedMemImg img(w, h, c.format, c.palette, c.alpha, c.key, 1);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) img.Set(x, y, c.rows[y][x]);
        std::vector<ColorPaletteEntry> palette(256, ColorPaletteEntry{1, 2, 3, 0});
        CodeRuns(img.get(), c.palette ? palette : std::vector<ColorPaletteEntry>{});
        EXPECT_EQ(RunCodes(img.img, c.codes.size()), c.codes) << c.what;
    }
}

TEST(MemImgRuns, BuiltOnlyByFillingTheWholeImage) {
    ScopedMemImg img(4, 2, 1, 0, 0, 0x0, 1);
    FillMemImg(img.get(), nullptr, 0x101010);
    CodeRuns(img.get());
    ScopedMemImg other(4, 2, 1);
    GraphImage g{};
    g.Format = *img->Body->Format;
    g.Width = 4, g.Height = 2, g.Pitch = other->Body->Pitch, g.Pixels = other->Body->Pixels;
    // a conversion that fails returns before the table is touched
    EXPECT_LT(ConvertImageToMemImg(&g, nullptr, img.get(), 0, 0, 5, 2, 0, 0, 0), 0);
    EXPECT_EQ(img->Body->RunTableBuilt, 1);
    // a part of the image leaves the table unbuilt, whatever it held
    EXPECT_GE(ConvertImageToMemImg(&g, nullptr, img.get(), 0, 0, 4, 1, 0, 0, 0), 0);
    EXPECT_EQ(img->Body->RunTableBuilt, 0);

    // no table without asking, and none for blend graphs
    ScopedMemImg plain(4, 2, 1), graph(4, 2, 2, 0, 0, 0, 1);
    EXPECT_EQ(plain->Body->RunTable, nullptr);
    EXPECT_EQ(graph->Body->RunTable, nullptr);
}

// The table's size is checked before it is taken; a creation that fails there frees what it took
// and leaves the handle dead. The pixels are the caller's (every row on the same bytes): a block of
// the image's own would need a pitch that holds such a row.
TEST(MemImgRuns, TableTooLargeFailsCleanly) {
    const int before = g_TrackedMemory.count;
    MEMIMG img{};
    static uint8_t pixels[16];
    EXPECT_EQ(CreateMemImg(&img, 0x7FFFFFFC, 1, 0, 0, 1, 0, 0, 1, pixels), -1);
    EXPECT_EQ(img.Magic, 0u);
    EXPECT_EQ(g_TrackedMemory.count, before);
}

// --- the run road ---

struct RunCase {
    int format, kind, mode, graph, param;
    uint32_t bright;
};

std::string Describe(const RunCase& c) {
    return "format " + std::to_string(c.format) + " kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode) +
           " graph " + std::to_string(c.graph) + " p " + std::to_string(c.param) + " bright " + std::to_string(c.bright);
}

// Whether the per-pixel road draws this case with one of the plain case's special forms.
bool PlainSpecial(const RunCase& c) {
    if (c.graph || c.kind == kRefAlpha || c.bright != 0xFFFFFF) return false;
    return (c.mode == 1 && c.param != 255 && (c.format == 0 || c.param == 128)) || ((c.mode == 2 || c.mode == 3) && c.param == 255);
}

// A source of stretches of one class (clear, opaque, and for alpha partly transparent), some longer
// than a run, with its run table coded; line 1 is wholly clear and even lines start and end clear.
struct RunSource {
    ScopedMemImg img;
    uint32_t key;
    uint32_t palette[256];

    RunSource(int format, int kind, int w, int h, std::mt19937& rng)
        : img(w, h, format, kind == kRefPalette, kind == kRefAlpha, KeyFor(format, kind, rng), 1) {
        key = img->Body->TransColor;
        std::vector<ColorPaletteEntry> entries(256);
        for (auto& e : entries) e = {Byte(rng), Byte(rng), Byte(rng), 0};
        entries[(key + 1) & 0xFF] = entries[key & 0xFF];  // the key's colour under another index is drawn
        for (int y = 0; y < h; y++) {
            int x = 0;
            while (x < w) {
                int cls = Rnd(rng, 0, kind == kRefAlpha ? 2 : 1);
                int n = Rnd(rng, 1, 90);
                if (y == 1 || (y % 2 == 0 && (x == 0 || x + n >= w))) cls = 0;
                for (; n > 0 && x < w; n--, x++) img.Set(x, y, PixelOf(format, kind, cls, rng));
            }
        }
        CodeRuns(img.get(), kind == kRefPalette ? entries : std::vector<ColorPaletteEntry>{});
        std::memset(palette, 0, sizeof(palette));
        if (kind == kRefPalette)
            for (int i = 0; i < 256; i++)
                palette[i] = format == 0 ? static_cast<const uint16_t*>(img->Body->Palette)[i]
                                         : static_cast<const uint32_t*>(img->Body->Palette)[i];
    }

    uint32_t PixelOf(int format, int kind, int cls, std::mt19937& rng) const {
        if (kind == kRefPalette) return cls == 0 ? key : (key + 1 + static_cast<uint32_t>(Rnd(rng, 0, 254))) & 0xFF;
        const uint32_t colour = static_cast<uint32_t>(rng()) & (format == 0 ? 0xFFFF : 0xFFFFFF);
        if (kind == kRefAlpha) {
            const uint32_t a = cls == 0 ? 0 : cls == 1 ? 255 : static_cast<uint32_t>(Rnd(rng, 1, 254));
            // RGB565 alpha images keep their top byte set, as every fill writes it
            return format == 0 ? (0xFF000000 | a << 16 | colour) : (a << 24 | colour);
        }
        if (cls == 0) return key;
        const uint32_t v = format == 0 ? colour : static_cast<uint32_t>(rng());
        return v == key ? v ^ 1 : v;
    }
    static int Rnd(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    static uint8_t Byte(std::mt19937& rng) { return static_cast<uint8_t>(rng()); }
    static uint32_t KeyFor(int format, int kind, std::mt19937& rng) {
        return kind == kRefPalette ? static_cast<uint32_t>(Rnd(rng, 0, 255))
                                   : static_cast<uint32_t>(rng()) & (format == 0 ? 0xFFFF : 0xFFFFFFFF);
    }
};

// Draws a run source at (px, py) with transparency 1 under `area`, and compares the destination
// whole with the reference: the run road's rules when the source is drawn whole, the per-pixel
// road's when the area cuts it. Drawn whole, it must also equal the per-pixel road (transparency
// 2) wherever that road has no special form.
bool DrawAndCompare(const RunCase& c, RunSource& src, RECT area, int px, int py, int dw, int dh, std::mt19937& rng) {
    const int sw = src.img->Width, sh = src.img->Height;
    ScopedMemImg graph(sw, sh, 2), dst(dw, dh, c.format), perPixel(dw, dh, c.format), expected(dw, dh, c.format);
    for (int i = 0; i < graph->Body->Pitch * sh; i++) graph->Body->Pixels[i] = RunSource::Byte(rng);
    BuildBlendGraphBorderTable(RunSource::Rnd(rng, 0, 255), RunSource::Rnd(rng, 160, 255));
    for (int i = 0; i < dst->Body->Pitch * dh; i++) dst->Body->Pixels[i] = RunSource::Byte(rng);
    std::memcpy(perPixel->Body->Pixels, dst->Body->Pixels, static_cast<size_t>(dst->Body->Pitch) * dh);
    std::memcpy(expected->Body->Pixels, dst->Body->Pixels, static_cast<size_t>(dst->Body->Pitch) * dh);
    SetKernelState(area, c.mode, c.param, c.bright);

    const bool whole = area.left <= px && area.top <= py && px + sw <= area.right && py + sh <= area.bottom;
    const RefBlend rb = {c.format, c.mode, c.param, c.bright, 1, whole ? kRefRuns : kRefUnscaled};
    const RefSource rs = {c.kind, 1, src.key, src.palette, c.graph};
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw; x++) {
            const int sx = x - px, sy = y - py;
            if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) continue;
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
            expected.Set(x, y, RefImagePixel(rb, rs, src.img.Get(sx, sy), graph.Get(sx, sy), dst.Get(x, y)));
        }
    BlitMemImg(dst.get(), src.img.get(), px, py, 1, c.graph ? graph.get() : nullptr);
    const std::string where = Describe(c) + " at " + std::to_string(px) + "," + std::to_string(py);
    if (dst.Bytes() != expected.Bytes()) {
        ADD_FAILURE() << where << (whole ? " whole" : " cut") << ":" << DescribeDifferences(dst, expected);
        return false;
    }
    if (whole && !PlainSpecial(c)) {
        BlitMemImg(perPixel.get(), src.img.get(), px, py, 2, c.graph ? graph.get() : nullptr);
        if (perPixel.Bytes() != dst.Bytes()) {
            ADD_FAILURE() << where << " differs from the per-pixel road:" << DescribeDifferences(dst, perPixel);
            return false;
        }
    }
    return true;
}

template <class Run>
void ForEveryRunCase(Run&& run) {
    int failures = 0;
    for (int format = 0; format < 2; format++)
        for (int kind = 0; kind < 3; kind++)
            for (int mode : {0, 1, 2, 3, 4, 10, 11})
                for (int graph = 0; graph < 2; graph++)
                    for (uint32_t bright : {0xFFFFFFu, 0x808080u, 0xC04010u})
                        for (int param : {1, 128, 200, 255}) {
                            const RunCase c = {format, kind, mode, graph, param, bright};
                            if (!run(c) && ++failures > 10) return;
                        }
}

class BlitRuns : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        EnsureSoftRenderTables();
        if (SetKernelInstructionSet(GetParam()) != 0) GTEST_SKIP() << "the processor lacks this instruction set";
        SetSoftRenderMmxFlag(1);
    }
    void TearDown() override {
        SetSoftRenderMmxFlag(0);
        SetKernelInstructionSet(0);
    }
};

// Whole sources: every blend form the road has, against the reference and the per-pixel road.
TEST_P(BlitRuns, WholeSourcesMatchTheGeneralForms) {
    std::mt19937 rng(4242);
    ForEveryRunCase([&](const RunCase& c) {
        RunSource src(c.format, c.kind, RunSource::Rnd(rng, 1, 150), RunSource::Rnd(rng, 1, 5), rng);
        const int sw = src.img->Width, sh = src.img->Height;
        const int dw = sw + RunSource::Rnd(rng, 0, 6), dh = sh + RunSource::Rnd(rng, 0, 2);
        return DrawAndCompare(c, src, RECT{0, 0, dw, dh}, RunSource::Rnd(rng, 0, dw - sw), RunSource::Rnd(rng, 0, dh - sh), dw,
                              dh, rng);
    });
}

// A source cut by any edge of the draw area is not drawn from its runs (they start at its left
// edge), and a source exactly filling the area is.
TEST_P(BlitRuns, SourcesCutByTheAreaTestEveryPixel) {
    std::mt19937 rng(99);
    const struct {
        const char* what;
        RECT area;
        int x, y;
    } placements[] = {
        {"fills the area", {4, 2, 84, 6}, 4, 2},  {"cut left", {4, 2, 84, 6}, 1, 2},  {"cut right", {4, 2, 84, 6}, 7, 2},
        {"cut top", {4, 2, 84, 6}, 4, 0},        {"cut bottom", {4, 2, 84, 6}, 4, 3}, {"cut everywhere", {6, 3, 80, 5}, 4, 2},
    };
    ForEveryRunCase([&](const RunCase& c) {
        for (const auto& p : placements) {
            RunSource src(c.format, c.kind, 80, 4, rng);
            if (!DrawAndCompare(c, src, p.area, p.x, p.y, 90, 9, rng)) {
                ADD_FAILURE() << p.what;
                return false;
            }
        }
        return true;
    });
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, BlitRuns, ::testing::Values(1, 2, 3));

// Mode 1 at p = 128 of 1 over 3 in every channel shows the road taken: the runs blend (L8 gives
// 2), the per-pixel road averages halves (1).
TEST(BlitRunsRoad, OnlyWholeSourcesWithTransparencyOneAndABuiltTable) {
    EnsureSoftRenderTables();
    ScopedMemImg src(2, 1, 1, 0, 0, 0, 1);
    src.Set(0, 0, 0x010101);
    src.Set(1, 0, 0x010101);
    CodeRuns(src.get());
    ScopedMemImg unbuilt(2, 1, 1, 0, 0, 0, 1);
    unbuilt.Set(0, 0, 0x010101);
    unbuilt.Set(1, 0, 0x010101);
    ScopedMemImg dst(4, 1, 1);
    const struct {
        const char* what;
        MEMIMG* source;
        RECT area;
        int transparent;
        uint32_t expected;
    } cases[] = {
        {"runs", src.get(), {0, 0, 4, 1}, 1, 0x020202},
        {"transparency 2", src.get(), {0, 0, 4, 1}, 2, 0x010101},
        {"no transparency", src.get(), {0, 0, 4, 1}, 0, 0x010101},
        {"cut by the area", src.get(), {0, 0, 2, 1}, 1, 0x010101},
        {"table never built", unbuilt.get(), {0, 0, 4, 1}, 1, 0x010101},
    };
    for (const auto& c : cases) {
        FillMemImg(dst.get(), nullptr, 0x030303);
        SetKernelState(c.area, 1, 128, 0xFFFFFF);
        BlitMemImg(dst.get(), c.source, 1, 0, c.transparent, nullptr);
        EXPECT_EQ(dst.Get(1, 0), c.expected) << c.what;
    }
}

}  // namespace
