// Host seam of the GDI conversion of BMP kinds the loader does not decode itself: refuses them.
#include "base/log.h"
#include "image/bmp_gdi.h"

int ConvertBmpThroughGdi(const void* info, const void* data, int width, int height, GraphImage* image) {
    return AddLogText("この形式の BMP は GDI なしでは読み込めません\n");
}
