// Growable byte rings that carry a connection's received and queued bytes. Portable; used by the
// frame reassembly and the socket code.
#pragma once

struct RingBuffer {
    char* buffer;  // owned, TrackedAlloc
    int readPos;
    int writePos;
    int dataLength;
    int capacity;
};

// Makes room for need more bytes (capacity data length + need + 1000 when it grows); -1 when the
// block cannot be had, which also empties the ring.
int ReserveRingBuffer(RingBuffer* ring, int need);
int WriteRingBuffer(RingBuffer* ring, const void* data, int length);
// Copies length bytes from the read position; consumes them unless peek. -1 when fewer are buffered.
int ReadRingBuffer(RingBuffer* ring, void* out, int length, int peek);
int GetRingBufferDataLength(const RingBuffer* ring);
int GetRingBufferFreeSpace(const RingBuffer* ring);
// Moves the write position past length bytes placed straight into the buffer.
void CommitRingBufferWrite(RingBuffer* ring, int length);
// Moves the read position past length bytes taken straight from the buffer.
void ConsumeRingBuffer(RingBuffer* ring, int length);
void FreeRingBuffer(RingBuffer* ring);
