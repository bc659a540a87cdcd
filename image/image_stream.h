// Byte-exact reads for the image loaders over a DataStream. A memory stream hands out a partial
// element at its end and counts it as whole, so the loaders always read single bytes and compare
// the count, and measure what is left before they trust any size read from a file.
#pragma once

#include "file/stream.h"

// Bytes from the current position to the end; the position is kept.
int ImageStreamRemaining(DataStream* stream);
// true when exactly `size` bytes were read.
bool ImageStreamRead(DataStream* stream, void* buffer, int size);
int ImageStreamSeek(DataStream* stream, int offset, int origin);
int ImageStreamTell(DataStream* stream);
