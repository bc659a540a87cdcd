// The DIB header types that the image code fills for GDI. The Windows build takes them from
// <windows.h>; the host build, which converts to DIB rows in its tests, declares the same layout.
#pragma once

#ifdef QV_WIN32
#include <windows.h>
#else
#include <cstdint>
#ifndef QV_HOST_DIB_TYPES
#define QV_HOST_DIB_TYPES
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
struct RGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
#endif
#endif

static_assert(sizeof(BITMAPINFOHEADER) == 40, "the DIB header is 40 bytes");

// Room for a header with 256 colour entries and 4 spare bytes.
constexpr int kDibInfoBytes = 1068;
