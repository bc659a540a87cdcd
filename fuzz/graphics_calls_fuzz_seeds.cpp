// Writes the seed corpus of fuzz_graphics_calls: on each road (Direct3D, DirectDraw surfaces,
// software screen) and in each display format, a short session that makes graphs of both kinds and
// one of several pieces, loads pictures, derives a graph, draws into the derived, the texture and
// the divided graph (a depth list and text too, and draws whose locks fail), makes a mask and draws
// through it, captures (with a failing driver call), presents with and without the GDI flip and
// through the intermediate front screen, sets a restore callback, loses the device and changes the
// screen or the window mode; some make the device refuse a texture target. Then one session for each
// fault the fuzzer found (found_*).
// Usage: graphics_calls_fuzz_seeds CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics_calls_fuzz.h"
#include "provider_script.h"

namespace {

class Script {
public:
    // A value of the range [min, max] as ConsumeIntegralInRange takes it.
    Script& Int(int64_t value, int64_t min, int64_t max) {
        bytes_.Put(value, min, max);
        return *this;
    }
    Script& Bool(bool b) { return Int(b ? 1 : 0, 0, 255); }
    // AnyInt near the screen
    Script& Near(int v) { return Int(3, 0, 7).Int(v, -40, 700); }
    // AnyFloat near the screen (a value of the float range [-50, 700] as the provider makes it)
    Script& NearF(int v) { return Int(3, 0, 7).Fraction(v + 50, 750); }
    Script& Size(int v) { return Int(2, 0, 9).Int(v, 0, 130); }
    Script& LargeSize(int v) { return Int(1, 0, 9).Int(v, 257, 1100); }
    // AnyGraph: the n-th handle made of count, or a screen (-4, -2)
    Script& Graph(int n, int count) { return Int(2, 0, 9).Int(n, 0, count - 1); }
    Script& Screen(int back) { return Int(1, 0, 9).Int(back ? 1 : 0, 0, 3); }
    Script& Op(int code) { return Int(code, 0, kOpCodes - 1); }
    Script& GraphKind(int kind) { return Op(kOpGraph).Int(kind, 0, kGraphKinds - 1); }
    // A draw target; refuse 1 makes the device refuse a texture graph's surface.
    Script& Target(int graph, int count, bool refuse = false) {
        return GraphKind(kGraphTarget).Graph(graph, count).Bool(refuse);
    }
    // A draw call up to its arguments; fail > 0 makes that driver call of the drawing fail.
    Script& Draw(int graph, int count, bool transparent, int kind, int fail = 0) {
        Op(kOpDraw).Graph(graph, count).Bool(transparent).Int(kind, 0, kDrawKinds - 1);
        return fail > 0 ? Int(0, 0, 3).Int(fail, 1, 6) : Int(1, 0, 3);
    }
    // A colour from r, g, b
    Script& Colour(int r, int g, int b) { return Bool(true).Int(r, 0, 255).Int(g, 0, 255).Int(b, 0, 255); }
    // ConsumeFloatingPointInRange of a float range: the value at part / range of it
    Script& Fraction(int64_t part, int64_t range) {
        const uint64_t v = static_cast<uint64_t>(static_cast<double>(part) / range * 4294967295.0);
        bytes_.Put(static_cast<int64_t>(v), 0, 4294967295LL);
        return *this;
    }
    bool Save(const std::string& path) const { return bytes_.Save(path); }

private:
    ProviderScript bytes_;
};

// A session: graphs 0 (texture or software, 64 x 48), 1 (kept 2D, 40 x 30), 2 (derived from 0),
// 3 (300 x 40, two texture pieces on the Direct3D road), 4 (a loaded picture).
Script Session(int road, int variant) {
    const int format = variant % kFormats;
    const bool window = variant % 3 != 0;
    Script s;
    s.Int(road, 0, kRoads - 1).Bool(window).Int(format, 0, kFormats - 1);
    // 3D plain surfaces with pixels; GDI fonts; the intermediate front screen
    s.Bool(variant & 1).Bool(variant & 2).Bool(variant == 5 || variant == 9);
    s.Int(variant % kSystems, 0, kSystems - 1);
    s.GraphKind(kGraphBlank).Size(64).Size(48).Bool(false);
    s.GraphKind(kGraphBlank).Size(40).Size(30).Bool(true);
    s.GraphKind(kGraphDerive).Graph(0, 2).Bool(false).Int(5, -2, 70).Bool(false).Int(7, -2, 70);
    s.Size(20).Size(16);
    s.GraphKind(kGraphBlank).LargeSize(300).Size(40).Bool(false);
    s.Op(kOpLoad).Int(kLoadFile, 0, kLoadKinds - 1).Int(variant % 7, 0, 8).Bool(variant & 4);
    // draw the kept graph and a circle into the derived graph, the first one and the divided one
    for (int target : {2, 0, 3}) {
        s.Target(target, 5, target == 0 && (variant & 8));
        s.Draw(1, 5, true, kDrawImage).Near(-3).Near(2);
        s.Draw(4, 5, false, kDrawImage, target == 0 ? variant % 3 + 1 : 0).Near(250).Near(3);
        s.Draw(1, 5, false, kDrawCircle).Near(8).Near(6).Near(10 + variant).Colour(0, 0, 255).Bool(variant & 1);
    }
    // a depth list of one triangle over the back screen, the kept graph as its texture
    s.Op(kOpScreenTarget).Int(0, 0, 1);
    s.Draw(1, 5, false, kDrawDepthList).Bool(false).Bool(variant & 1).Bool(false).Int(1, 1, 4);
    const int corners[3][2] = {{10, 10}, {90, 20}, {30, 80}};
    for (const auto& c : corners) {
        s.NearF(c[0]).NearF(c[1]).Bool(true).Fraction(1, 2).Bool(true);
        // rhw as the camera gives it, or (variants 8 to 11) close up, from 32 on
        if (variant & 8) {
            s.Int(2, 0, 3).Fraction(1 + c[0] / 10, 7);
        } else {
            s.Int(0, 0, 3).Fraction(1, 8);
        }
        s.Int(0xFF808080u, 0, 4294967295LL);
        s.Bool(true).Fraction(1, 2).Bool(true).Fraction(1, 2);
    }
    if (variant & 2) {
        // a font and a line of text
        s.Op(kOpText).Int(kTextMakeFont, 0, kTextKinds - 1).Int(12, -1, 28).Int(-1, -1, 9).Int(variant % 4, -1, 3);
        s.Int(-1, -1, 2).Int(variant % 3, -1, 4).Bool(false);
        s.Op(kOpText).Int(kTextDraw, 0, kTextKinds - 1).Near(4).Near(4).Int(2, 0, 7).Int(0, 0, 0);
        s.Int(3, 0, 10).Int('Q', 0, 255).Int('v', 0, 255).Int('1', 0, 255).Colour(255, 255, 0).Colour(0, 0, 0);
        s.Bool(false);
    }
    if (variant & 4) {
        // a mask made, half of it open, and drawing through it into the back screen
        s.Op(kOpMask).Int(kMaskMake, 0, kMaskKinds - 1).Bool(true).Bool(true);
        s.Op(kOpMask).Int(kMaskFill, 0, kMaskKinds - 1).Int(255, 0, 255).Bool(false);
        s.Int(0, 0, 320).Int(0, 0, 240).Int(160, 0, 320).Int(240, 0, 240);
        s.Op(kOpMask).Int(kMaskEnable, 0, kMaskKinds - 1).Bool(true);
        s.Draw(0, 5, false, kDrawImage).Near(100).Near(50);
        s.Draw(1, 5, false, kDrawImage, variant % 5 + 1).Near(150).Near(60);
    }
    // capture the back screen into graph 0, release the derived target and draw on
    s.GraphKind(kGraphCapture).Near(0).Near(0).Near(64).Near(48).Graph(0, 5).Bool(false);
    if (variant & 1) {
        s.Int(0, 0, 3).Int(variant % 6 + 1, 1, 6);  // a driver call of the capture fails
    } else {
        s.Int(1, 0, 3);  // every copy, lock and read of the capture fails
    }
    s.Target(2, 5);
    s.GraphKind(kGraphRelease).Graph(2, 5);
    s.Draw(1, 5, false, kDrawClear);
    s.Op(kOpScreenTarget).Int(0, 0, 1);
    s.Op(kOpPresent).Int(kPresentGdiFlip, 0, kPresentKinds - 1).Int(variant & 1, 0, 2);
    s.Op(kOpPresent).Int(kPresentFlip, 0, kPresentKinds - 1);
    s.Op(kOpPresent).Int(kPresentTimer, 0, kPresentKinds - 1);
    // the game's restore callback: drawing its graphs again, or loading them from their files
    s.Op(kOpState).Int(kStateRestoreCallback, 0, kStateKinds - 1).Int(1 + variant % 2, 0, 4);
    if (variant & 1) {
        s.Op(kOpLoseDevice).Bool(true).Bool(true).Bool(false).Bool(false).Bool(false).Int(variant, 0, 60).Int(0, 0, 2);
    } else {
        // a mode change, or window mode and full screen swapped
        s.Op(kOpChangeMode).Int(0, 0, 3).Int(2, 0, 4).Int((format + 2) % kFormats, 0, kFormats - 1).Int(1, 0, 3);
        s.Int(0, 0, 40).Int(0, 0, 1).Int(variant & 2 ? 1 : 2, 0, 5);
        if (!(variant & 2)) s.Bool(true);
    }
    s.Draw(0, 5, false, kDrawImage).Near(10).Near(10);
    if (variant % 4 == 3) {
        // subtracting: on Direct3D the white boxes around a picture and a thick line
        s.Op(kOpState).Int(1, 0, kStateKinds - 1).Int(3, -1, 13).Int(255, -10, 300);
        s.Draw(0, 5, false, kDrawImage).Near(20).Near(30);
        s.Draw(0, 5, false, kDrawThickLine).Near(10).Near(10).Near(100).Near(50).Colour(255, 0, 0).Near(5);
    }
    return s;
}

// Sessions that reach the faults the fuzzer found: a colour asked for with channels far outside
// 0..255 on an 8-bit screen; text in an edged font of edge size 0; the restore callback drawing
// through the mask while the loss has released the mask's copy.
Script Header(int road, int format, bool fonts) {
    Script s;
    s.Int(road, 0, kRoads - 1).Bool(false).Int(format, 0, kFormats - 1).Bool(false).Bool(fonts).Bool(false);
    s.Int(kSystemVista, 0, kSystems - 1);
    return s;
}

Script FarPaletteColour() {
    Script s = Header(kRoadSurfaces, kFormat8, false);
    s.Op(kOpQuery).Int(0, 0, 5).Int(1, 0, 7).Int(0, 0, 7).Near(0).Near(0);  // GetColorValue(INT_MIN, 0, 0)
    return s;
}

Script EdgedFontOfNoEdge() {
    Script s = Header(kRoadSoftware, kFormat565, true);
    s.Op(kOpText).Int(kTextMakeFont, 0, kTextKinds - 1).Int(16, -1, 28).Int(-1, -1, 9).Int(1, -1, 3).Int(-1, -1, 2);
    s.Int(0, -1, 4).Bool(false);
    s.Op(kOpText).Int(kTextDraw, 0, kTextKinds - 1).Near(4).Near(4).Int(2, 0, 7);
    s.Int(2, 0, 10).Int('A', 0, 255).Int('g', 0, 255).Colour(255, 255, 0).Colour(0, 0, 0).Bool(false);
    return s;
}

Script RestoreThroughMask() {
    Script s = Header(kRoadSoftware, kFormat565, false);
    s.GraphKind(kGraphBlank).Size(32).Size(24).Bool(true);
    s.GraphKind(kGraphBlank).Size(16).Size(16).Bool(true);
    s.Op(kOpMask).Int(kMaskMake, 0, kMaskKinds - 1).Bool(true).Bool(true);
    s.Op(kOpMask).Int(kMaskEnable, 0, kMaskKinds - 1).Bool(true);
    s.Op(kOpState).Int(kStateRestoreCallback, 0, kStateKinds - 1).Int(1, 0, 4);  // drawing again
    s.Op(kOpLoseDevice).Int(0, 0, 60).Int(0, 0, 2);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    for (int road = 0; road < kRoads; ++road) {
        for (int variant = 0; variant < 12; ++variant) {
            if (!Session(road, variant).Save(dir + "/session" + std::to_string(n++))) {
                std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
                return 1;
            }
        }
    }
    const struct {
        const char* name;
        Script script;
    } found[] = {{"found_far_palette_colour", FarPaletteColour()},
                 {"found_edged_font_of_no_edge", EdgedFontOfNoEdge()},
                 {"found_restore_through_mask", RestoreThroughMask()}};
    for (const auto& f : found) {
        if (!f.script.Save(dir + "/" + f.name)) {
            std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
