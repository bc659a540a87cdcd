// Graphics entry points the system services call: the device, screen-mode, draw-state and
// presentation ones come from their components; the few below still stand in for the graph and
// start-up drawing components (graphics_pending.cpp).
#pragma once

#include <windows.h>

#include "graphics/backends.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/draw_state.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/graph_load.h"
#include "graphics/graph_manager.h"
#include "graphics/mask.h"
#include "graphics/present.h"
#include "graphics/queries.h"
#include "graphics/screen.h"

int IsIntermediateScreenMode();
// WM_PAINT: the paint rectangle of the main window's client area.
int CopyBackScreenToWindow(HWND window, const RECT* area);
// The black warm-up draw at the end of start-up (back screen, front screen).
int DrawStartupBlackScreen();
