// Growable byte rings (RingBuffer). The caller owns the record; the ring owns its block.
#include "net/ringbuffer.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"

static void Normalise(RingBuffer* ring) {
    // A position equal to capacity wraps to 0; with capacity 0 both positions become 0.
    if (ring->readPos >= ring->capacity) ring->readPos = 0;
    if (ring->writePos >= ring->capacity) ring->writePos = 0;
}

int ReserveRingBuffer(RingBuffer* ring, int need) {
    if (need < 0) return -1;
    // Counted in 64 bits so the sum cannot overflow int. With 10 bytes held and need 20, wanted is
    // 30 and a too-small ring grows to 1030; sizes above 0x7FFFFFFF fail.
    const long long wanted = static_cast<long long>(ring->dataLength) + need;
    if (ring->capacity >= wanted) return 0;
    const long long newCapacity = wanted + 1000;
    char* block = newCapacity > 0x7FFFFFFF
                      ? nullptr
                      : static_cast<char*>(LibraryAlloc(static_cast<int>(newCapacity)));
    if (block == nullptr) {
        FreeRingBuffer(ring);
        AddLogTextF("リングバッファの再確保に失敗しました(確保しようとしたサイズ %lld byte)", newCapacity);
        return -1;
    }
    const int length = ring->dataLength;
    // The peek copies the data to the start of the new block in order and leaves the old block
    // untouched until it is released.
    if (length > 0) ReadRingBuffer(ring, block, length, 1);
    if (ring->buffer) TrackedFree(ring->buffer);
    ring->buffer = block;
    ring->capacity = static_cast<int>(newCapacity);
    ring->readPos = 0;
    ring->writePos = length;
    ring->dataLength = length;
    return 0;
}

int WriteRingBuffer(RingBuffer* ring, const void* data, int length) {
    if (ReserveRingBuffer(ring, length) == -1) {
        AddLogTextF("リングバッファへのデータの追加に失敗しました(追加する長さ %d byte)", length);
        return -1;
    }
    if (length == 0) return 0;
    Normalise(ring);
    const char* src = static_cast<const char*>(data);
    // After the reserve, capacity is at least dataLength + length, so two copies always suffice.
    // With capacity 8, writePos 6 and length 4, two bytes go to 6..7 and two to 0..1, and writePos
    // ends at 2.
    const int first = length < ring->capacity - ring->writePos ? length : ring->capacity - ring->writePos;
    MemCopy(ring->buffer + ring->writePos, src, static_cast<size_t>(first));
    MemCopy(ring->buffer, src + first, static_cast<size_t>(length - first));
    CommitRingBufferWrite(ring, length);
    return 0;
}

int ReadRingBuffer(RingBuffer* ring, void* out, int length, int peek) {
    if (length < 0 || ring->dataLength < length) return -1;
    if (length == 0) return 0;
    Normalise(ring);
    char* dst = static_cast<char*>(out);
    const int first = length < ring->capacity - ring->readPos ? length : ring->capacity - ring->readPos;
    MemCopy(dst, ring->buffer + ring->readPos, static_cast<size_t>(first));
    MemCopy(dst + first, ring->buffer, static_cast<size_t>(length - first));
    // A peek leaves the positions and the count as they were.
    if (!peek) ConsumeRingBuffer(ring, length);
    return 0;
}

int GetRingBufferDataLength(const RingBuffer* ring) { return ring->dataLength; }

int GetRingBufferFreeSpace(const RingBuffer* ring) { return ring->capacity - ring->dataLength; }

void CommitRingBufferWrite(RingBuffer* ring, int length) {
    // Taking the modulus by 1 when capacity is 0 keeps the position at 0 without dividing by zero.
    ring->writePos = (ring->writePos + length) % (ring->capacity > 0 ? ring->capacity : 1);
    ring->dataLength += length;
}

void ConsumeRingBuffer(RingBuffer* ring, int length) {
    ring->readPos = (ring->readPos + length) % (ring->capacity > 0 ? ring->capacity : 1);
    ring->dataLength -= length;
}

void FreeRingBuffer(RingBuffer* ring) {
    if (ring->buffer) TrackedFree(ring->buffer);
    *ring = RingBuffer{};
}
