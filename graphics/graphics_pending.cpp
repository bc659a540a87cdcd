// Stand-ins for the graph, mask-screen and start-up drawing components until they are built, and the
// window procedure's form of the paint copy.
#include "graphics/graphics_pending.h"

#include "graphics/gfx_system.h"

static int g_PendingMaskScreen = 0;

int IsIntermediateScreenMode() { return g_ScreenState.IntermediateMode; }
// Stands in until graphs exist: there is nothing to reload.
int RestoreAllGraphSurfaces() { return 0; }
// Stands in until texture pieces exist.
int RestoreAllSurface3DData() { return 0; }
// Stands in until the mask screen is built: no mask exists, only the flag is kept.
int EnableMaskScreen(int flag) {
    g_PendingMaskScreen = flag;
    return 0;
}
int IsMaskScreenEnabled() { return g_PendingMaskScreen; }

int CopyBackScreenToWindow(HWND, const RECT* area) { return CopyBackScreenToWindow(area); }

// Stands in until the draw front ends are built: both screens cleared to the background colour.
int DrawStartupBlackScreen() {
    SetDrawTarget(-2);
    ClearDrawTarget();
    SetDrawTarget(-4);
    ClearDrawTarget();
    return 0;
}
