// Stand-ins for the graph and start-up drawing components until they are built, and the
// window procedure's form of the paint copy.
#include "graphics/graphics_pending.h"

#include "graphics/gfx_system.h"

int IsIntermediateScreenMode() { return g_ScreenState.IntermediateMode; }

int CopyBackScreenToWindow(HWND, const RECT* area) { return CopyBackScreenToWindow(area); }

// A drawable graph is made, selected as draw target and deleted, which sets up the render-target
// path of the device once. The picture draws that follow it need the draw front ends, which do not
// exist yet: until then both screens are cleared to the background colour instead.
int DrawStartupBlackScreen() {
    SetCreateGraphDrawValid(1);
    const HandleValue graph = CreateBlankGraph(256, 256, 0);
    SetCreateGraphDrawValid(0);
    SetDrawTarget(graph);
    SetDrawTarget(-4);
    ReleaseGraph(graph, 0);
    SetDrawTarget(-2);
    ClearDrawTarget();
    SetDrawTarget(-4);
    ClearDrawTarget();
    return 0;
}
