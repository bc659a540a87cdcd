// The Direct3D driver table of this build; see d3d_driver.h.
#include "graphics/d3d/d3d_driver.h"

D3DDriver g_D3DDriver = MakePlatformD3DDriver();
