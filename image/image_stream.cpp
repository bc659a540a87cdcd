// Byte-exact stream reads for the image loaders (see image_stream.h). Stateless.
#include "image/image_stream.h"

int ImageStreamTell(DataStream* stream) { return stream->Funcs.Tell(stream->Handle); }

int ImageStreamSeek(DataStream* stream, int offset, int origin) {
    return stream->Funcs.Seek(stream->Handle, offset, origin);
}

// Measures by seeking to the end (origin 2) and back to the saved position; a negative difference
// gives 0.
int ImageStreamRemaining(DataStream* stream) {
    const int start = ImageStreamTell(stream);
    ImageStreamSeek(stream, 0, 2);
    const int end = ImageStreamTell(stream);
    ImageStreamSeek(stream, start, 0);
    return end > start ? end - start : 0;
}

bool ImageStreamRead(DataStream* stream, void* buffer, int size) {
    if (size < 0) return false;
    if (size == 0) return true;
    // The read asks for `size` elements of one byte each, so the returned count can be compared
    // directly with size.
    return stream->Funcs.Read(buffer, 1, static_cast<size_t>(size), stream->Handle) == size;
}
