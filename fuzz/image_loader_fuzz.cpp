// One image loader (QV_FUZZ_LOADER) over arbitrary bytes in a memory stream; every picture it
// accepts goes through the conversion blit. A loader that fails must leave no tracked block alive.
#include <cstdlib>

#include "file/stream.h"
#include "image/image_loaders.h"
#include "image_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || image_fuzz::ClaimsTooManyPixels(data, size)) return -1;
    static bool started = (InitStreamFuncs(), true);
    (void)started;
    const int live = g_TrackedMemory.count;
    DataStream stream{g_MemStreamFuncs, OpenMemStream(data, static_cast<int>(size))};
    GraphImage img = {};
    const int rc = QV_FUZZ_LOADER(&stream, &img);
    CloseMemStream(stream.Handle);
    if (rc == 0) {
        image_fuzz::ConvertEverywhere(img, size ? data[size / 2] * 0x9E3779B9u : 0);
        DisposeGraphImage(&img);
    }
    if (g_TrackedMemory.count != live) std::abort();
    return 0;
}
