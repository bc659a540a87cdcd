// Frame reassembly and sending (FrameReceiver, FrameSender). State lives in the caller's connection
// record; called by the socket code, the tests and the fuzzer.
#include "net/frame.h"

#include "base/log.h"

static int RecvInto(FrameReceiver* r, FrameRecvFn recvFn, void* context) {
    RingBuffer* ring = &r->ring;
    if (ring->writePos >= ring->capacity) ring->writePos = 0;
    const int tail = ring->capacity - ring->writePos;
    const int first = r->missing < tail ? r->missing : tail;
    int got = recvFn(context, ring->buffer + ring->writePos, first);
    if (got <= 0) return got;
    if (got > first) got = first;
    CommitRingBufferWrite(ring, got);
    int total = got;
    if (got == first && r->missing > first) {
        int more = recvFn(context, ring->buffer, r->missing - first);
        if (more > r->missing - first) more = r->missing - first;
        if (more > 0) {
            CommitRingBufferWrite(ring, more);
            total += more;
        }
    }
    return total;
}

// Takes the next message's header bytes as they arrive. Leaving them waiting until all four are
// there is no option: a socket reports bytes left unread again at once, so a peer that stalls
// inside a header would keep the event pump busy for good. true once all four are in.
static bool TakeHeader(FrameReceiver* r, FrameRecvFn recvFn, void* context) {
    while (r->headerHave < 4) {
        const int want = 4 - r->headerHave;
        const int got = recvFn(context, reinterpret_cast<char*>(r->header) + r->headerHave, want);
        if (got <= 0) return false;
        r->headerHave += got < want ? got : want;
    }
    return true;
}

int ReceiveFrames(FrameReceiver* r, FrameRecvFn recvFn, void* context) {
    for (;;) {
        bool started = false;
        if (r->missing == 0) {
            if (!TakeHeader(r, recvFn, context)) return 0;
            const unsigned char* header = r->header;
            const unsigned int length = header[0] | header[1] << 8 | header[2] << 16 |
                                        static_cast<unsigned int>(header[3]) << 24;
            const long long buffered = static_cast<long long>(GetRingBufferDataLength(&r->ring)) + length;
            if (buffered > kMaxFrameBuffered || ReserveRingBuffer(&r->ring, static_cast<int>(length)) == -1) {
                AddLogTextF("受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %u byte)",
                            length);
                return -1;
            }
            r->headerHave = 0;
            r->missing = static_cast<int>(length);
            r->messageSize = static_cast<int>(length);
            started = true;
        }
        int got = 0;
        if (r->missing > 0) {
            got = RecvInto(r, recvFn, context);
            if (got < 0) return 0;
            r->missing -= got;
        }
        if (r->missing == 0) r->completeBytes += r->messageSize;
        // An empty message completes as soon as its header is in.
        if (!(r->missing == 0 && (got > 0 || started))) return 0;
    }
}

int SendFrames(FrameSender* s, FrameSendFn sendFn, void* context) {
    for (;;) {
        if (s->headerPending > 0) {
            unsigned char header[4];
            for (int i = 0; i < 4; ++i) header[i] = static_cast<unsigned char>(static_cast<unsigned int>(s->toSend) >> (8 * i));
            const int sent = sendFn(context, reinterpret_cast<char*>(header) + 4 - s->headerPending, s->headerPending);
            if (sent <= 0) {
                // A header of which nothing left is not a message yet: later sends join it.
                if (s->headerPending == 4) {
                    s->toSend = 0;
                    s->headerPending = 0;
                }
                return 0;
            }
            s->headerPending -= sent;
            if (s->headerPending > 0) return 0;
        }
        if (s->toSend == 0) {
            const int length = GetRingBufferDataLength(&s->ring);
            if (length == 0) return 0;
            s->toSend = length;
            s->headerPending = 4;
            continue;
        }
        RingBuffer* ring = &s->ring;
        if (ring->readPos >= ring->capacity) ring->readPos = 0;
        const int tail = ring->capacity - ring->readPos;
        const int first = s->toSend < tail ? s->toSend : tail;
        int sent = sendFn(context, ring->buffer + ring->readPos, first);
        if (sent > first) sent = first;
        if (sent > 0) {
            ConsumeRingBuffer(ring, sent);
            s->toSend -= sent;
            if (sent == first && s->toSend > 0) {
                int more = sendFn(context, ring->buffer, s->toSend);
                if (more > s->toSend) more = s->toSend;
                if (more > 0) {
                    ConsumeRingBuffer(ring, more);
                    s->toSend -= more;
                }
            }
        }
        if (sent <= 0 || s->toSend > 0 || GetRingBufferDataLength(ring) == 0) return 0;
    }
}

int TakeFrameBytes(FrameReceiver* r, void* out, int length, int peek) {
    // The ring also holds the start of the message still arriving, behind the whole ones; its
    // bytes are not a message yet.
    if (length < 0 || length > r->completeBytes || ReadRingBuffer(&r->ring, out, length, peek) == -1) return -1;
    if (!peek) r->completeBytes -= length;
    return 0;
}

void FreeFrameReceiver(FrameReceiver* r) {
    FreeRingBuffer(&r->ring);
    *r = FrameReceiver{};
}

void FreeFrameSender(FrameSender* s) {
    FreeRingBuffer(&s->ring);
    *s = FrameSender{};
}
