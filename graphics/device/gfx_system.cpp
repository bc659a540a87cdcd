// The system link table and the graphics window; see gfx_system.h.
#include "graphics/device/gfx_system.h"

GraphicsSystemLink g_GraphicsSystemLink = MakeDefaultGraphicsSystemLink();

static void* g_GraphicsWindow;

void SetGraphicsWindow(void* window) { g_GraphicsWindow = window; }
void* GetGraphicsWindow() { return g_GraphicsWindow != nullptr ? g_GraphicsWindow : g_GraphicsSystemLink.MainWindow(); }
