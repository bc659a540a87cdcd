// The whole reading chain over arbitrary bytes: every loader in turn from a memory image, with
// mirroring or DIB output chosen by the last byte, then the conversion blit. Nothing may leak.
#include <cstdlib>

#include "file/stream.h"
#include "image/dib_image.h"
#include "image/image_read.h"
#include "image_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || image_fuzz::ClaimsTooManyPixels(data, size)) return -1;
    static bool started = (InitStreamFuncs(), true);
    (void)started;
    const int live = g_TrackedMemory.count;
    const int mode = size ? data[size - 1] & 3 : 0;
    if (mode == 3) {
        BITMAPINFO* info = nullptr;
        void* bits = nullptr;
        if (ReadGraphImage(nullptr, data, static_cast<int>(size), 1, 1, 0, nullptr, &info, &bits) == 0) {
            TrackedFree(info);
            TrackedFree(bits);
        }
    } else {
        GraphImage img = {};
        if (LoadGraphImageSimple(nullptr, data, static_cast<int>(size), 1, &img, mode) == 0) {
            image_fuzz::ConvertEverywhere(img, size * 0x9E3779B9u);
            if (mode == 2) MirrorGraphImage(&img);
            DisposeGraphImage(&img);
        }
    }
    if (g_TrackedMemory.count != live) std::abort();
    return 0;
}
