// SetRgbPixelFormat; see pixel_format.h.
#include "image/pixel_format.h"

#include "base/strutil.h"

// Always returns 0; Size becomes 32 by the static_assert, and FourCC stays 0 from the clear.
int SetRgbPixelFormat(PixelFormatDesc* out, int bitCount, uint32_t red, uint32_t green, uint32_t blue,
                      uint32_t alpha) {
    MemFill(out, 0, sizeof(*out));
    out->Size = sizeof(*out);
    out->Flags = kPfRgb;
    out->BitCount = static_cast<uint32_t>(bitCount);
    out->RMask = red;
    out->GMask = green;
    out->BMask = blue;
    out->AMask = alpha;
    return 0;
}
