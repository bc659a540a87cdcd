// Reading pictures: the loader chain over a file or a memory image, optional mirroring or DIB
// output, and a picture together with its "_a" alpha picture.
#pragma once

#include "file/stream.h"
#include "image/color_data.h"
#include "image/dib_types.h"
#include "image/image_loaders.h"

struct ImageLoaderState {
    ImageLoader UserLoaders[10];  // tried before the built-in loaders; nothing registers one
    int UserLoaderCount;
};
extern ImageLoaderState g_ImageLoader;

// 0 when a loader accepted the stream (rewound before each loader), -1 when none did.
int RunImageLoaders(DataStream* stream, GraphImage* image);
// toDib 0: the picture goes into *image (the caller owns its pixels). toDib non-zero: *dibInfo and
// *dibBits receive new TrackedAlloc blocks (the caller frees both). mirror 1 reverses every row.
int ReadGraphImage(const char* path, const void* fileImage, int fileImageSize, int fromMemory, int toDib, int mirror,
                   GraphImage* image, BITMAPINFO** dibInfo, void** dibBits);
int LoadGraphImageSimple(const char* path, const void* fileImage, int fileImageSize, int fromMemory, GraphImage* image,
                         int mirror);
// -1: the picture failed (nothing written); 1: picture loaded, no alpha picture (*alpha untouched);
// 0: both loaded.
int LoadGraphImageWithAlpha(const char* path, const void* fileImage, int fileImageSize, int fromMemory,
                            const void* alphaImage, int alphaImageSize, int alphaFromMemory, GraphImage* image,
                            GraphImage* alpha, int mirror);
int MirrorGraphImage(GraphImage* image);
