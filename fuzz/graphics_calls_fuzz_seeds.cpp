// Writes the seed corpus of fuzz_graphics_calls: on each road (Direct3D, DirectDraw surfaces,
// software screen) a short session that makes graphs of both kinds, derives one, draws into the
// derived and the texture graph, switches the mask on, captures, loses the device and changes the
// screen mode.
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
    Script& Size(int v) { return Int(2, 0, 9).Int(v, 0, 130); }
    // AnyGraph: the n-th handle made of count, or a screen (-4, -2)
    Script& Graph(int n, int count) { return Int(2, 0, 9).Int(n, 0, count - 1); }
    Script& Screen(int back) { return Int(1, 0, 9).Int(back ? 1 : 0, 0, 3); }
    Script& Op(int code) { return Int(code, 0, kOpCodes - 1); }
    Script& GraphKind(int kind) { return Op(kOpGraph).Int(kind, 0, kGraphKinds - 1); }
    bool Save(const std::string& path) const { return bytes_.Save(path); }

private:
    ProviderScript bytes_;
};

// A session: graphs 0 (texture or software, 64 x 48), 1 (kept 2D, 40 x 30), 2 (derived from 0).
Script Session(int road, bool window, bool depth32, int variant) {
    Script s;
    s.Int(road, 0, kRoads - 1).Bool(window).Bool(depth32);
    s.GraphKind(kGraphBlank).Size(64).Size(48).Bool(false);
    s.GraphKind(kGraphBlank).Size(40).Size(30).Bool(true);
    s.GraphKind(kGraphDerive).Graph(0, 2).Bool(false).Int(5, -2, 70).Bool(false).Int(7, -2, 70);
    s.Size(20).Size(16);
    // draw the kept graph and a circle into the derived graph, then into the first one
    for (int target : {2, 0}) {
        s.GraphKind(kGraphTarget).Graph(target, 3);
        s.Op(kOpDraw).Graph(1, 3).Bool(true).Int(kDrawImage, 0, kDrawKinds - 1).Near(-3).Near(2);
        s.Op(kOpDraw).Graph(1, 3).Bool(false).Int(kDrawCircle, 0, kDrawKinds - 1).Near(8).Near(6).Near(10 + variant);
        s.Bool(true).Int(0, 0, 255).Int(0, 0, 255).Int(255, 0, 255);  // a colour from r, g, b
        s.Bool(variant & 1);                                           // filled or not
    }
    if (variant & 2) {
        // the mask on, drawing through it into the back screen
        s.Op(kOpMask).Int(0, 0, 4).Bool(true);
        s.Op(kOpMask).Int(1, 0, 4).Bool(true);
        s.Op(kOpScreenTarget).Int(0, 0, 1);
        s.Op(kOpDraw).Graph(0, 3).Bool(false).Int(kDrawImage, 0, kDrawKinds - 1).Near(100).Near(50);
    }
    // capture the back screen into graph 0, release the derived target and draw on
    s.GraphKind(kGraphCapture).Near(0).Near(0).Near(64).Near(48).Graph(0, 3).Bool(false);
    s.GraphKind(kGraphTarget).Graph(2, 3);
    s.GraphKind(kGraphRelease).Graph(2, 3);
    s.Op(kOpDraw).Graph(1, 3).Bool(false).Int(kDrawClear, 0, kDrawKinds - 1);
    s.Op(kOpScreenTarget).Int(0, 0, 1);
    if (variant & 4) {
        s.Op(kOpLoseDevice).Bool(true).Bool(true).Bool(false).Bool(false).Bool(false).Int(variant, 0, 60).Int(0, 0, 2);
    } else {
        s.Op(kOpChangeMode).Int(0, 0, 3).Int(2, 0, 4).Int(1, 0, 5).Int(0, 0, 40).Int(0, 0, 1).Int(1, 0, 5).Bool(true);
    }
    s.Op(kOpDraw).Graph(0, 3).Bool(false).Int(kDrawImage, 0, kDrawKinds - 1).Near(10).Near(10);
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
        for (int variant = 0; variant < 8; ++variant) {
            if (!Session(road, variant % 3 != 0, variant & 1, variant).Save(dir + "/session" + std::to_string(n++))) {
                std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
                return 1;
            }
        }
    }
    return 0;
}
