// The font seam's table, set to this build's calls at start.
#include "font/font_gdi.h"

FontGdi g_FontGdi = MakePlatformFontGdi();
