// Streams over files and memory blocks. Owns g_FileStreamFuncs and g_MemStreamFuncs. Called by the
// image loaders, sound decoders and movies through DataStream copies of these tables.
#include "file/stream.h"

#include "base/memory.h"
#include "base/strutil.h"

StreamFuncs g_FileStreamFuncs = {};
StreamFuncs g_MemStreamFuncs = {};

static int StreamFileTell(StreamHandle h) { return FileTell(h); }
static int StreamFileSeek(StreamHandle h, int offset, int origin) { return FileSeek(h, offset, origin); }
static int StreamFileRead(void* buffer, size_t size, size_t count, StreamHandle h) { return FileRead(buffer, size, count, h); }
static int StreamFileEof(StreamHandle h) { return FileEof(h); }
static int StreamFileIdleCheck(StreamHandle h) { return FileIdleCheck(h); }
static int StreamFileClose(StreamHandle h) { return FileClose(h); }

void InitStreamFuncs() {
    g_FileStreamFuncs = {StreamFileTell, StreamFileSeek, StreamFileRead, StreamFileEof, StreamFileIdleCheck, StreamFileClose};
    g_MemStreamFuncs = {TellMemStream, SeekMemStream, ReadMemStream, IsMemStreamEof, IsMemStreamIdle, CloseMemStream};
}

static MemStream* MemStreamOf(StreamHandle h) { return reinterpret_cast<MemStream*>(h); }

StreamHandle OpenMemStream(const void* data, int size) {
    MemStream* s = static_cast<MemStream*>(LibraryAlloc(sizeof(MemStream)));
    if (!s) return 0;
    s->Data = static_cast<uint8_t*>(const_cast<void*>(data));
    s->Size = size < 0 ? 0 : size;
    s->Position = 0;
    s->EndFlag = 0;
    return reinterpret_cast<StreamHandle>(s);
}

int CloseMemStream(StreamHandle stream) {
    TrackedFree(MemStreamOf(stream));
    return 0;
}

int TellMemStream(StreamHandle stream) { return MemStreamOf(stream)->Position; }
int IsMemStreamEof(StreamHandle stream) { return MemStreamOf(stream)->EndFlag; }
int IsMemStreamIdle(StreamHandle) { return 1; }

// Origins other than 1 and 2 count from the start. The sum is formed in 64 bits: an offset near the
// int limits must clamp, not wrap.
int SeekMemStream(StreamHandle stream, int offset, int origin) {
    MemStream* s = MemStreamOf(stream);
    int64_t target = offset;
    if (origin == 1) target += s->Position;
    else if (origin == 2) target += s->Size;
    if (target > s->Size) target = s->Size;
    if (target < 0) target = 0;
    s->Position = static_cast<int>(target);
    s->EndFlag = 0;
    return 0;
}

// Whole elements that fit in the remaining bytes; the division avoids forming size x count, which
// could wrap. A count of 0 reads nothing and returns 0 (the short tail is delivered only to a read
// that asked for at least one element).
static size_t WholeElements(size_t size, size_t count, size_t remaining) {
    const size_t fit = remaining / size;
    return count < fit ? count : fit;
}

int ReadMemStream(void* buffer, size_t size, size_t count, StreamHandle stream) {
    MemStream* s = MemStreamOf(stream);
    if (s->Position == s->Size) {
        s->EndFlag = 1;
        return 0;
    }
    if (size == 0 || count == 0) return 0;
    const size_t remaining = static_cast<size_t>(s->Size - s->Position);
    size_t n = WholeElements(size, count, remaining);
    if (n != 0) {
        MemCopy(buffer, s->Data + s->Position, size * n);
        s->Position += static_cast<int>(size * n);
    } else {
        // Less than one element is left: it is delivered, and counts as one element.
        MemCopy(buffer, s->Data + s->Position, remaining);
        s->Position = s->Size;
        n = 1;
    }
    s->EndFlag = 0;
    return static_cast<int>(n);
}

int WriteMemStream(const void* buffer, size_t size, size_t count, StreamHandle stream) {
    MemStream* s = MemStreamOf(stream);
    if (s->Position == s->Size) {
        s->EndFlag = 1;
        return 0;
    }
    if (size == 0 || count == 0) return 0;
    const size_t n = WholeElements(size, count, static_cast<size_t>(s->Size - s->Position));
    MemCopy(s->Data + s->Position, buffer, size * n);
    s->Position += static_cast<int>(size * n);
    s->EndFlag = 0;
    return static_cast<int>(n);
}
