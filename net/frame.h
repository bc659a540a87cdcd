// Framed messages on a byte stream: every message is a u32 little-endian byte count followed by
// that many bytes. Portable reassembly and sending over caller-supplied byte moves; the socket code
// (netsocket_win32.cpp) plugs in recv and send, the tests and the fuzzer plug in buffers.
#pragma once

#include "net/ringbuffer.h"

// The largest amount a receiver keeps buffered (complete messages not yet taken plus the message
// being received). A peer announcing more is refused: the connection goes into the error state.
constexpr int kMaxFrameBuffered = 16 * 1024 * 1024;

struct FrameReceiver {
    int missing;        // bytes still missing of the message being received
    RingBuffer ring;
    int messageSize;    // size of the message being received
    int completeBytes;  // bytes of completely received messages still buffered
    unsigned char header[4];  // the next message's length, as far as it has arrived
    int headerHave;           // bytes of it taken so far, 0 to 4
};

struct FrameSender {
    RingBuffer ring;
    int toSend;         // bytes still to send of the current message; also its header value
    int headerPending;  // header bytes not yet sent
};

// Moves bytes in or out: recv takes up to length bytes into buf, send takes up to length bytes.
// Both return the count moved, 0 when the peer closed (recv), or -1 when nothing can move now or on
// error.
using FrameRecvFn = int (*)(void* context, char* buf, int length);
using FrameSendFn = int (*)(void* context, const char* buf, int length);

// Takes what has arrived into the ring. -1 when a message is refused (too large, or the ring
// could not grow); the caller then marks the connection failed.
int ReceiveFrames(FrameReceiver* r, FrameRecvFn recvFn, void* context);
// Sends queued bytes as messages until nothing more leaves. 0.
int SendFrames(FrameSender* s, FrameSendFn sendFn, void* context);
// Takes length bytes of completely received messages when that many are buffered (the bytes of a
// message still arriving are never handed out); 0, or -1. Consumes nothing when peek is set.
int TakeFrameBytes(FrameReceiver* r, void* out, int length, int peek);
void FreeFrameReceiver(FrameReceiver* r);
void FreeFrameSender(FrameSender* s);
