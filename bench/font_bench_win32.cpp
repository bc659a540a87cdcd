// Fonts under Wine: glyphs per second drawn from the glyph cache, and the cost of the first draw of a
// screen of kanji that are not cached yet, beside GDI drawing the same text itself (ExtTextOutA into
// a 32-bit DIB section), and the time one new glyph of an edged font takes to reach the cache at wide
// edges. Run with "d3d" to draw through Direct3D (texture glyph caches), else the software screen
// (bitmap glyph caches) is used.
//   tools/wine-run.sh build/win64/tests/font/font_bench.exe [d3d] [edges]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "font/font_handle.h"
#include "font/glyph_cache.h"
#include "font/string_draw.h"
#include "graphics/device/backends.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "wine_bench_clock.h"

namespace {

// Lines of distinct kanji (both JIS levels), starting at the nth one.
std::vector<std::string> KanjiScreen(int first, int lines, int perLine) {
    std::vector<std::string> out;
    int index = 0;
    std::string line;
    for (int lead = 0x88; lead <= 0xEA && static_cast<int>(out.size()) < lines; ++lead) {
        if (lead == 0xA0) lead = 0xE0;
        for (int trail = 0x40; trail <= 0xFC && static_cast<int>(out.size()) < lines; ++trail) {
            if (trail == 0x7F || (lead == 0x88 && trail < 0x9F)) continue;
            if (index++ < first) continue;
            line += static_cast<char>(lead);
            line += static_cast<char>(trail);
            if (static_cast<int>(line.size()) == perLine * 2) {
                out.push_back(line);
                line.clear();
            }
        }
    }
    if (static_cast<int>(out.size()) < lines) {
        printf("not enough kanji for %d lines from %d\n", lines, first);
        exit(1);
    }
    return out;
}

std::vector<std::string> CachedScreen(int lines) {
    std::vector<std::string> out = KanjiScreen(0, lines, 5);
    for (std::string& l : out) l = l + l + l + l + l + l + l + l;
    return out;
}

constexpr int kRounds = 3;

struct Result {
    double cachedGlyphsPerSecond;
    double firstScreenMs;
    int screenGlyphs;
};

Result MeasureLibrary(HandleValue font, int size) {
    const uint32_t white = GetColorValue(255, 255, 255), black = GetColorValue(0, 0, 0);
    const int lines = 480 / size, perLine = 640 / size;
    Result r{};
    // Cached: a screen of 40 characters per line, 5 distinct ones repeated in each (150 in all, fewer
    // than any cache holds), drawn again and again.
    const std::vector<std::string> cachedScreen = CachedScreen(lines);
    for (const std::string& l : cachedScreen) DrawTextWithFont(0, 0, l.c_str(), white, font, black, 0);
    int glyphs = 0;
    const double start = Seconds();
    double now = start;
    while (now - start < 1.0) {
        for (int i = 0; i < lines; ++i) {
            const std::string& line = cachedScreen[i];
            DrawTextWithFont(0, i * size, line.c_str(), white, font, black, 0);
            glyphs += static_cast<int>(line.size() / 2);
        }
        FlushCurrentVertexBatch();
        now = Seconds();
    }
    r.cachedGlyphsPerSecond = glyphs / (now - start);
    // First draw: a screen of kanji none of which is cached, three different screens.
    double total = 0;
    for (int round = 0; round < kRounds; ++round) {
        ClearGlyphCache(font);
        const std::vector<std::string> screen = KanjiScreen(400 + round * lines * perLine, lines, perLine);
        const double t0 = Seconds();
        for (int i = 0; i < lines; ++i) DrawTextWithFont(0, i * size, screen[i].c_str(), white, font, black, 0);
        FlushCurrentVertexBatch();
        total += Seconds() - t0;
        r.screenGlyphs = lines * perLine;
    }
    r.firstScreenMs = total / kRounds * 1000.0;
    return r;
}

// GDI drawing the same text into a 32-bit DIB section with a font made the same way.
Result MeasureGdi(int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 640;
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontA(size, 0, 0, 0, 600, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             NONANTIALIASED_QUALITY, FIXED_PITCH, "ＭＳ ゴシック");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    const int lines = 480 / size, perLine = 640 / size;
    Result r{};
    const std::vector<std::string> cachedScreen = CachedScreen(lines);
    int glyphs = 0;
    const double start = Seconds();
    double now = start;
    while (now - start < 1.0) {
        for (int i = 0; i < lines; ++i) {
            const std::string& line = cachedScreen[i];
            ExtTextOutA(dc, 0, i * size, 0, nullptr, line.c_str(), static_cast<UINT>(line.size()), nullptr);
            glyphs += static_cast<int>(line.size() / 2);
        }
        GdiFlush();
        now = Seconds();
    }
    r.cachedGlyphsPerSecond = glyphs / (now - start);
    double total = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<std::string> screen = KanjiScreen(400 + round * lines * perLine, lines, perLine);
        const double t0 = Seconds();
        for (int i = 0; i < lines; ++i) {
            ExtTextOutA(dc, 0, i * size, 0, nullptr, screen[i].c_str(), static_cast<UINT>(screen[i].size()), nullptr);
        }
        GdiFlush();
        total += Seconds() - t0;
        r.screenGlyphs = lines * perLine;
    }
    r.firstScreenMs = total / kRounds * 1000.0;
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return r;
}

void Print(const char* what, const Result& r) {
    printf("| %-44s | %12.0f | %10.2f | %8.1f |\n", what, r.cachedGlyphsPerSecond, r.firstScreenMs,
           r.firstScreenMs * 1000.0 / r.screenGlyphs);
}

// The widest edge of a font of this type whose cache is made (a texture cache when texture is set),
// found by halving between an edge that is made and one that is not.
int WidestEdge(int type, bool texture) {
    auto made = [&](int edge) {
        const HandleValue font = CreateFontToHandle(nullptr, 16, 6, type, -1, edge, 0, -1, -1);
        if (font == -1) return false;
        const bool ok = GetFontData(font)->TextureCache == (texture ? 1 : 0);
        ReleaseFontHandle(font);
        return ok;
    };
    int low = 1, high = 1 << 16;
    if (!made(low)) return -1;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (made(middle) ? low : high) = middle;
    }
    return low;
}

// Milliseconds one new glyph of an edged font takes to be fetched and written into the cache: the
// first glyph alone (the cache's memory touched for the first time), then, with the cache emptied
// before each glyph, glyphs rendered until half a second has passed.
void MeasureEdge(int type, int edge) {
    const HandleValue font = CreateFontToHandle(nullptr, 16, 6, type, -1, edge, 0, -1, -1);
    if (font == -1) {
        printf("| type %d, edge %d | not made | | | |\n", type, edge);
        return;
    }
    const FontData* f = GetFontData(font);
    const char* kanji[] = {"\x88\x9f", "\x89\x40", "\x8a\xbf", "\x8c\x8e", "\x8e\x9a", "\x90\x85"};
    ClearGlyphCache(font);
    const double first = Seconds();
    PrepareStringGlyphs(font, "\x93\xfa", -1, nullptr, nullptr);
    const double firstMs = (Seconds() - first) * 1000.0;
    int glyphs = 0;
    const double start = Seconds();
    double now = start;
    do {
        ClearGlyphCache(font);
        PrepareStringGlyphs(font, kanji[glyphs % 6], -1, nullptr, nullptr);
        ++glyphs;
        now = Seconds();
    } while (now - start < 0.5);
    const double cacheBytes = f->TextureCache ? 2.0 * f->CacheWidth * f->CacheHeight * 2
                                              : static_cast<double>(f->CacheBitmapPitch) * f->CacheHeight;
    printf("| type %d, edge %d, %s cache, cell %d | %.3f | %d | %.3f | %.0f MB |\n", type, edge,
           f->TextureCache ? "texture" : "bitmap", f->CellSize, firstMs, glyphs, (now - start) * 1000.0 / glyphs,
           cacheBytes / 1048576.0);
    ReleaseFontHandle(font);
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments in any order: "d3d" for the texture road, "edges" for the wide-edge rows alone.
    bool d3d = false, edgesOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "d3d") == 0) d3d = true;
        if (strcmp(argv[i], "edges") == 0) edgesOnly = true;
    }
    SystemState& s = g_SystemState;
    ChangeWindowMode(1);
    SetWindowTitle("QvFontBench");
    s.NoInputFlag = 1;
    s.NoSoundFlag = 1;
    ChangeScreenMode(640, 480, 32, 0, -1);
    if (!d3d) SetUse3D(0);
    if (Api_InitLibrary() != 0) return 1;
    SetDrawTarget(-2);
    const char* road = d3d ? "Direct3D" : "software screen";
    if (!edgesOnly) {
        printf("| %-44s | glyphs / s (cached) | first screen ms | us / new glyph |\n", road);
        printf("|---|---:|---:|---:|\n");
        for (int type : {0, 1}) {
            const HandleValue font = CreateFontToHandle(nullptr, 16, 6, type, -1, -1, 0, -1, -1);
            const FontData* f = GetFontData(font);
            char what[96];
            FormatString(what, "library, type %d, %s cache (%d glyphs)", type, f->TextureCache ? "texture" : "bitmap",
                         f->Capacity);
            Print(what, MeasureLibrary(font, 16));
            ReleaseFontHandle(font);
        }
        Print("GDI ExtTextOutA into a DIB section", MeasureGdi(16));
        printf("\n");
    }
    printf("| %s: one new glyph at a wide edge | first glyph ms | glyphs | ms / glyph | cache |\n", road);
    printf("|---|---:|---:|---:|---:|\n");
    for (int type : {1, 3}) {
        const int widest = WidestEdge(type, d3d);
        for (int edge : {64, 1000, widest}) MeasureEdge(type, edge);
    }
    Api_EndLibrary();
    return 0;
}
