// Frame reassembly on arbitrary bytes: the first byte of every 5 chooses how many bytes "arrive"
// before the receiver runs again, and takes of random sizes empty the ring in between. What is
// handed out is checked against a plain reading of the stream: the payloads of whole messages, in
// order, and nothing of a message that has not fully arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The payloads of the messages that end within the first `size` bytes, one after another, and for
// each byte of the stream the payload bytes of the messages completed up to it.
struct Model {
    std::vector<uint8_t> payloads;
    std::vector<size_t> wholeAt;  // wholeAt[n]: payload bytes of the messages within n stream bytes
};

Model ReadStream(const uint8_t* data, size_t size) {
    Model m;
    m.wholeAt.assign(size + 1, 0);
    size_t pos = 0, counted = 0;
    while (pos + 4 <= size) {
        const uint32_t length = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
        if (length > size - pos - 4) break;
        m.payloads.insert(m.payloads.end(), data + pos + 4, data + pos + 4 + length);
        for (; counted < pos + 4 + length; ++counted) m.wholeAt[counted] = m.wholeAt[pos];
        pos += 4 + length;
        m.wholeAt[pos] = m.payloads.size();
    }
    for (size_t n = pos + 1; n <= size; ++n) m.wholeAt[n] = m.wholeAt[pos];
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t step = data[0];
    const uint8_t take = data[1];
    Feed f{data + 2, 0, 0};
    const size_t total = size - 2;
    const Model model = ReadStream(data + 2, total);
    FrameReceiver r{};
    static char out[4096];
    size_t handedOut = 0;
    while (f.arrived < total) {
        f.arrived += 1 + step % 17;
        if (f.arrived > total) f.arrived = total;
        if (ReceiveFrames(&r, FeedRecv, &f) == -1) break;
        if (r.missing < 0 || r.headerHave < 0 || r.headerHave > 4 || r.completeBytes < 0 ||
            r.completeBytes > r.ring.dataLength || r.ring.dataLength > r.ring.capacity)
            __builtin_trap();
        // Everything that arrived was read, so the whole bytes are those of the messages within it.
        if (handedOut + static_cast<size_t>(r.completeBytes) != model.wholeAt[f.arrived]) __builtin_trap();
        // A take or a peek that reaches into the message still arriving answers -1 and moves nothing.
        const int beyond = r.completeBytes + 1 + take % 8;
        if (beyond <= r.ring.dataLength && beyond <= static_cast<int>(sizeof out)) {
            const int complete = r.completeBytes, buffered = r.ring.dataLength;
            if (TakeFrameBytes(&r, out, beyond, take & 1) != -1 || r.completeBytes != complete || r.ring.dataLength != buffered)
                __builtin_trap();
        }
        const int n = r.completeBytes < take ? r.completeBytes : take;
        if (n > 0) {
            if (TakeFrameBytes(&r, out, n, 0) != 0) __builtin_trap();
            if (std::memcmp(out, model.payloads.data() + handedOut, static_cast<size_t>(n)) != 0) __builtin_trap();
            handedOut += static_cast<size_t>(n);
        }
    }
    FreeFrameReceiver(&r);
    return 0;
}
