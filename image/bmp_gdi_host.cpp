// Host seam of the GDI conversion of BMP kinds the loader does not decode itself: refuses them
// silently, as any loader refuses a file it cannot read.
#include "image/bmp_gdi.h"

int ConvertBmpThroughGdi(const void*, const void*, int, int, GraphImage*) { return -1; }
