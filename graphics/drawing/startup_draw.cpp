// The start-up black draw; see startup_draw.h.
#include "graphics/drawing/startup_draw.h"

#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "image/color_data.h"

namespace {

// A graph of a 256 x 256 picture that is black and fully transparent; the picture stays with the
// caller (image), to be disposed of when the caller is done with it.
HandleValue MakeBlackGraph(GraphImage* image) {
    *image = GraphImage{};
    if (CreateGraphImageRGB24(256, 256, image) != 0) return -1;
    FillGraphImage(image, 0, 0, 0, 0);
    return MakeGraphFromImageDefault(image);
}

}  // namespace

int DrawStartupBlackScreen() {
    SetCreateGraphDrawValid(1);
    const HandleValue target = CreateBlankGraph(256, 256, 0);
    SetCreateGraphDrawValid(0);
    SetDrawTarget(target);
    SetDrawTarget(-4);
    ReleaseGraph(target, 0);
    SetDrawTarget(-2);

    GraphImage image{};
    HandleValue graph = MakeBlackGraph(&image);
    DisposeGraphImage(&image);
    SetBlendMode(3, 128);
    DrawImage(0, 0, graph, 1);
    SetBlendMode(0, 0);
    SetDrawTarget(-4);
    DrawImage(0, 0, graph, 1);
    ReleaseGraph(graph, 0);

    graph = MakeBlackGraph(&image);
    DrawImageStretched(0, 0, 640, 480, graph, 1);
    ReleaseGraph(graph, 0);
    DisposeGraphImage(&image);
    return 0;
}
