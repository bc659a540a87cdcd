// The game's typical frame under Wine: a 640 x 480 background picture, 60 alpha-blended 40 x 40
// sprites, four rotated pictures, boxes and lines, drawn into the back screen through the entry
// layer. Reports frames per second and CPU time per frame (the drawing thread's own time, and the
// whole process's, which takes in the threads a Direct3D driver may render on), for the whole frame
// and for each of its phases drawn alone. Run with "d3d" to draw through Direct3D, else the software
// screen is used; "32" asks for a 32-bit screen instead of the default 16-bit one.
//   tools/wine-run.sh build/win64/tests/graphics/drawing_frame_bench.exe [d3d] [32]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "image/color_data.h"
#include "wine_bench_clock.h"

namespace {

HandleValue MakeGraph(int w, int h, bool alpha, int seed) {
    GraphImage g{};
    if (alpha) {
        CreateGraphImageARGB32(w, h, &g);
    } else {
        CreateGraphImageRGB24(w, h, &g);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x - w, dy = 2 * y - h;
            const int d2 = (dx * dx + dy * dy) * 255 / (w * w);
            SetGraphImagePixel(&g, x, y, (x * 7 + seed) & 0xFF, (y * 5 + seed * 3) & 0xFF, (x * y + seed) & 0xFF,
                               alpha ? std::max(0, 255 - d2) : 255);
        }
    }
    const HandleValue graph = MakeGraphFromImage(&g, nullptr, 1, 0, 0);
    DisposeGraphImage(&g);
    return graph;
}

struct Scene {
    HandleValue Background, Sprite, Picture;
    int Frame = 0;
};

void DrawBackground(Scene& s) { Api_DrawImage(0, 0, s.Background, 0); }

void DrawSprites(Scene& s) {
    for (int i = 0; i < 60; ++i) {
        const int x = (i * 97 + s.Frame * 3) % 600, y = (i * 61 + s.Frame * 2) % 440;
        if (i % 3 == 0) Api_SetBlendMode(1, 192);
        Api_DrawImage(x, y, s.Sprite, 1);
        if (i % 3 == 0) Api_SetBlendMode(0, 0);
    }
}

void DrawRotated(Scene& s) {
    for (int i = 0; i < 4; ++i) {
        Api_DrawImageRotated(100 + i * 140, 240, 1.0 + 0.2 * i, 0.01 * s.Frame + i, s.Picture, 1, 0);
    }
}

void DrawShapes(Scene&) {
    const uint32_t white = Api_GetColorValue(255, 255, 255), red = Api_GetColorValue(255, 40, 40);
    Api_DrawRectangle(10, 10, 630, 40, Api_GetColorValue(20, 20, 60), 1);
    Api_SetBlendMode(1, 128);
    Api_DrawRectangle(200, 400, 440, 470, red, 1);
    Api_SetBlendMode(0, 0);
    for (int i = 0; i < 4; ++i) Api_DrawRectangle(20 + i * 150, 60, 140 + i * 150, 120, white, 0);
    for (int i = 0; i < 6; ++i) DrawThickLine(20, 150 + i * 40, 620, 170 + i * 40, red, 2);
}

void DrawFrame(Scene& s) {
    DrawBackground(s);
    DrawSprites(s);
    DrawRotated(s);
    DrawShapes(s);
}

struct Measure {
    double FramesPerSecond, ThreadMs, ProcessMs;
};

// The phase drawn frame after frame for at least the given seconds (the CPU clocks tick coarsely),
// each frame handed to the device (the Direct3D scene ended); repeated, the median repetition.
Measure Run(Scene& s, const std::function<void(Scene&)>& phase, double seconds, int repetitions) {
    std::vector<Measure> runs;
    for (int r = 0; r < repetitions; ++r) {
        const double t0 = Seconds(), c0 = ThreadCpuSeconds(), p0 = ProcessCpuSeconds();
        int frames = 0;
        while (Seconds() - t0 < seconds) {
            phase(s);
            EndCurrentScene3D();
            ++s.Frame;
            ++frames;
        }
        const double t = Seconds() - t0, c = ThreadCpuSeconds() - c0, p = ProcessCpuSeconds() - p0;
        runs.push_back({frames / t, 1000 * c / frames, 1000 * p / frames});
    }
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.ThreadMs < b.ThreadMs; });
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bool d3d = false, deep = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "d3d") == 0) d3d = true;
        if (strcmp(argv[i], "32") == 0) deep = true;
    }
    SystemState& sys = g_SystemState;
    ChangeWindowMode(1);
    SetWindowTitle("QvDrawingFrameBench");
    sys.NoInputFlag = 1;
    sys.NoSoundFlag = 1;
    if (deep) ChangeScreenMode(640, 480, 32, 0, -1);
    if (!d3d) SetUse3D(0);
    if (Api_InitLibrary() != 0) return 1;
    SetWaitVSync(0);
    Api_SetDrawTarget(-2);
    Scene scene{MakeGraph(640, 480, false, 1), MakeGraph(40, 40, true, 2), MakeGraph(64, 48, false, 3)};

    printf("%s, %d-bit screen\n\n", d3d ? "Direct3D" : "software screen", GetScreenColorBitDepth());
    printf("| %-34s | frames / s | thread CPU ms / frame | process CPU ms / frame |\n", "drawn");
    printf("|---|---:|---:|---:|\n");
    struct Phase {
        const char* Name;
        std::function<void(Scene&)> Draw;
    } phases[] = {
        {"whole frame", DrawFrame},
        {"whole frame and present", [](Scene& s) { DrawFrame(s); Api_FlipBackScreen(); }},
        {"background 640 x 480", DrawBackground},
        {"60 sprites 40 x 40 (alpha)", DrawSprites},
        {"4 rotated pictures", DrawRotated},
        {"boxes and lines", DrawShapes},
    };
    Run(scene, DrawFrame, 0.2, 1);  // warm-up
    for (const Phase& p : phases) {
        const Measure m = Run(scene, p.Draw, 1.0, 5);
        printf("| %-34s | %10.0f | %21.3f | %22.3f |\n", p.Name, m.FramesPerSecond, m.ThreadMs, m.ProcessMs);
    }
    Api_EndLibrary();
    return 0;
}
