/*
 * Gives the graph tests their shared checks, where each check compares pixels read back from a
 * graph against expected pixels. Tolerance derives the allowed per-channel error from the channel
 * widths of the colour format behind a graph's first piece. CompareWithPictures and
 * CheckGraphColour use that error unless exact is set, and collect readable failure text instead
 * of asserting.
 */
#include "graph_checks.h"

#include <cstdio>

#include "graph_pictures.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/graphs/surface2d.h"

namespace {

// The largest rounding a channel of width w carries in 8-bit terms.
int Rounding(int width) { return width > 0 && width < 8 ? 1 << (8 - width) : 0; }

}  // namespace

// Takes the largest rounding among the red, green and blue widths, plus alpha when asked, so that
// the coarsest channel sets the limit. A graph, piece or format that cannot be found gives 0.
int Tolerance(HandleValue graph, bool alpha) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr || g->PieceCount < 1) return 0;
    HandleValue data = -1;
    // Texture graphs keep their surface data behind Surface3DData pieces, and 2D graphs behind
    // Surface2D pieces.
    if (g->Flags.TextureFlag) {
        const Surface3DData* p = GetSurface3DData(g->Pieces[0]);
        if (p != nullptr) data = p->SurfaceDataHandle;
    } else {
        const Surface2D* s = GetSurface2D(g->Pieces[0]);
        if (s != nullptr) data = s->SurfaceDataHandle;
    }
    const SurfaceData* d = GetSurfaceData(data);
    const ColorData* f = d != nullptr ? GetSurfaceDataColorData(d) : nullptr;
    if (f == nullptr) return 0;
    // For example, a 5-6-5 format gives 8, 4 and 8, so the result is 8; an 8-bit or zero width
    // adds nothing.
    int t = Rounding(f->RW);
    if (Rounding(f->GW) > t) t = Rounding(f->GW);
    if (Rounding(f->BW) > t) t = Rounding(f->BW);
    if (alpha && Rounding(f->AW) > t) t = Rounding(f->AW);
    return t;
}

std::vector<LoadedPicture> LoadEveryTestPicture(int keep2D) {
    std::vector<LoadedPicture> loaded;
    for (const TestPicture& p : kTestPictures) {
        const HandleValue h = LoadGraphFile(p.path, keep2D);
        // A single failed load returns an empty list, discarding the graphs loaded before it.
        if (h == -1) return {};
        loaded.push_back({p.path, p.alpha, h});
    }
    return loaded;
}

std::string CompareWithPictures(const std::vector<LoadedPicture>& loaded, bool exact) {
    std::string wrong;
    for (const LoadedPicture& l : loaded) {
        Pixels expected, read;
        if (!DecodeExpected(l.path, 0, &expected)) {
            wrong += std::string(l.path) + ": not decoded; ";
            continue;
        }
        if (!ReadGraphPixels(l.graph, &read)) {
            wrong += std::string(l.path) + ": not read back; ";
            continue;
        }
        const int allowed = exact ? 0 : Tolerance(l.graph, l.alpha);
        const int difference = LargestDifference(read, expected, l.alpha);
        // A negative difference is also reported as a mismatch.
        if (difference < 0 || difference > allowed) {
            char text[160];
            std::snprintf(text, sizeof(text), "%s: differs by %d (%d allowed, texture %d); ", l.path, difference,
                          allowed, GetGraphData(l.graph) != nullptr ? GetGraphData(l.graph)->Flags.TextureFlag : -1);
            wrong += text;
        }
    }
    return wrong;
}

std::string CheckGraphColour(HandleValue graph, uint32_t rgb, bool exact) {
    Pixels read;
    if (!ReadGraphPixels(graph, &read)) return "not read back";
    // Copying the read pixels gives the expected picture the same size before every pixel is
    // overwritten with the opaque colour.
    Pixels expected = read;
    for (uint32_t& p : expected.argb) p = 0xFF000000u | rgb;
    const int allowed = exact ? 0 : Tolerance(graph, false);
    const int difference = LargestDifference(read, expected, false);
    if (difference <= allowed) return "";
    char text[96];
    std::snprintf(text, sizeof(text), "differs by %d (%d allowed), first pixel %08x", difference, allowed,
                  static_cast<unsigned>(read.argb[0]));
    return text;
}
