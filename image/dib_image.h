// DIB rows from decoded images, and GDI DIB sections from DIB rows (Windows only).
#pragma once

#include "image/color_data.h"
#include "image/dib_types.h"

// Fills info (room for kDibInfoBytes) and *bits as a top-down 8-bit (with colour table) or 24-bit
// DIB. 1: *bits is a new TrackedAlloc block the caller frees; 0: *bits is the image's own block;
// -1: allocation failed.
int ConvertGraphImageToDIB(const GraphImage* image, BITMAPINFO* info, void** bits, int forceCopy, int force24);

#ifdef QV_WIN32
HBITMAP CreateDIBGraph(const BITMAPINFO* info, const void* bits, int mirror, ColorData* wanted);
HBITMAP CreateDIBGraphFromFileEx(const char* path, const void* fileImage, int fileImageSize, int fromMemory, int mirror,
                                 ColorData* wanted);
HBITMAP CreateDIBGraphFromFile(const char* path, int mirror, ColorData* wanted);
#endif
