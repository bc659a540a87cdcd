// Frame reassembly on arbitrary bytes: the first byte of every 5 chooses how many bytes "arrive"
// before the receiver runs again, and takes of random sizes empty the ring in between.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/frame.h"

namespace {

struct Feed {
    const uint8_t* data;
    size_t arrived;
    size_t taken;
};

int FeedRecv(void* context, char* buf, int length) {
    Feed* f = static_cast<Feed*>(context);
    const size_t waiting = f->arrived - f->taken;
    if (waiting == 0) return -1;
    const size_t n = waiting < static_cast<size_t>(length) ? waiting : static_cast<size_t>(length);
    std::memcpy(buf, f->data + f->taken, n);
    f->taken += n;
    return static_cast<int>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t step = data[0];
    const uint8_t take = data[1];
    Feed f{data + 2, 0, 0};
    const size_t total = size - 2;
    FrameReceiver r{};
    static char out[4096];
    while (f.arrived < total) {
        f.arrived += 1 + step % 17;
        if (f.arrived > total) f.arrived = total;
        if (ReceiveFrames(&r, FeedRecv, &f) == -1) break;
        if (r.missing < 0 || r.headerHave < 0 || r.headerHave > 4 || r.completeBytes > r.ring.dataLength || r.ring.dataLength > r.ring.capacity) __builtin_trap();
        int n = r.completeBytes < take ? r.completeBytes : take;
        if (n > 0 && TakeFrameBytes(&r, out, n, 0) != 0) __builtin_trap();
    }
    FreeFrameReceiver(&r);
    return 0;
}
