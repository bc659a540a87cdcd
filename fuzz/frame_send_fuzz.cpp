// Frame sending over a socket that takes arbitrary amounts: each input byte either queues bytes of
// the input (odd) or runs the sender once against a socket that takes at most a few bytes in all
// (even; 0 bytes answers as a full socket). After a final drain, the stream that left is read back
// as messages: each whole, none empty, and their payloads are every queued byte in order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/frame.h"

namespace {

struct Socket {
    std::vector<uint8_t> wire;
    size_t budget;  // bytes the socket still takes in this run of the sender
};

int SocketSend(void* context, const char* buf, int length) {
    Socket* s = static_cast<Socket*>(context);
    if (s->budget == 0 || length <= 0) return -1;
    const size_t n = s->budget < static_cast<size_t>(length) ? s->budget : static_cast<size_t>(length);
    s->wire.insert(s->wire.end(), buf, buf + n);
    s->budget -= n;
    return static_cast<int>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FrameSender sender{};
    Socket socket{{}, 0};
    std::vector<uint8_t> queued;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t op = data[i];
        if (op & 1) {
            const size_t want = (op >> 1) % 48;
            const size_t n = want < size - i - 1 ? want : size - i - 1;
            if (WriteRingBuffer(&sender.ring, data + i + 1, static_cast<int>(n)) == -1) __builtin_trap();
            queued.insert(queued.end(), data + i + 1, data + i + 1 + n);
            i += n;
        } else {
            socket.budget = (op >> 1) % 24;
            if (SendFrames(&sender, SocketSend, &socket) != 0) __builtin_trap();
        }
        if (sender.headerPending < 0 || sender.headerPending > 4 || sender.toSend < 0 ||
            sender.toSend > GetRingBufferDataLength(&sender.ring))
            __builtin_trap();
    }
    for (int pass = 0; pass < 4 && (GetRingBufferDataLength(&sender.ring) > 0 || sender.headerPending > 0); ++pass) {
        socket.budget = static_cast<size_t>(-1);
        SendFrames(&sender, SocketSend, &socket);
    }
    if (GetRingBufferDataLength(&sender.ring) != 0 || sender.headerPending != 0 || sender.toSend != 0) __builtin_trap();
    std::vector<uint8_t> payloads;
    size_t pos = 0;
    const std::vector<uint8_t>& w = socket.wire;
    while (pos < w.size()) {
        if (w.size() - pos < 4) __builtin_trap();
        const uint32_t length = w[pos] | w[pos + 1] << 8 | w[pos + 2] << 16 | static_cast<uint32_t>(w[pos + 3]) << 24;
        if (length == 0 || length > w.size() - pos - 4) __builtin_trap();
        payloads.insert(payloads.end(), w.begin() + static_cast<long>(pos) + 4, w.begin() + static_cast<long>(pos + 4 + length));
        pos += 4 + length;
    }
    if (payloads != queued) __builtin_trap();
    FreeFrameSender(&sender);
    return 0;
}
