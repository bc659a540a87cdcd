// The built-in image loaders and the loader type the chain runs. Each reads from the stream's
// current position, fills the whole GraphImage (format included) with a TrackedAlloc pixel block,
// and on failure returns non-zero with nothing of its own left allocated.
#pragma once

#include "file/stream.h"
#include "image/color_data.h"

typedef int (*ImageLoader)(DataStream* stream, GraphImage* image);

int LoadBmpImage(DataStream* stream, GraphImage* image);
int LoadJpegImage(DataStream* stream, GraphImage* image);
int LoadPngImage(DataStream* stream, GraphImage* image);
int LoadBgraImage(DataStream* stream, GraphImage* image);
int LoadTgaImage(DataStream* stream, GraphImage* image);
int LoadDdsImage(DataStream* stream, GraphImage* image);
