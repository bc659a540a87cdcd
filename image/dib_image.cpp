// DIB rows from decoded images: header and colour table of a top-down 8- or 24-bit DIB, handing
// out the image's own rows when they already have the DIB layout. Stateless; called by image
// reading, the toolbar and the 2D-surface transfers.
#include "image/dib_image.h"

#include <cstring>

#include "base/memory.h"
#include "image/convert_blit.h"
#include "image/image_util.h"

static void FillDibHeader(BITMAPINFO* info, int width, int height, int bitCount) {
    std::memset(&info->bmiHeader, 0, sizeof info->bmiHeader);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = -height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<uint16_t>(bitCount);
    info->bmiHeader.biCompression = BI_RGB;
}

// Copies rows of `rowBytes` from the image into a new block of `stride` x height.
static int CopyRows(const GraphImage* image, int stride, int rowBytes, void** bits) {
    int bytes = 0;
    if (!ImageBlockSize(stride, image->Height, &bytes)) return -1;
    uint8_t* block = static_cast<uint8_t*>(LibraryAlloc(bytes));
    if (block == nullptr) return -1;
    for (int y = 0; y < image->Height; ++y)
        std::memcpy(block + static_cast<size_t>(y) * stride,
                    static_cast<const uint8_t*>(image->Pixels) + static_cast<size_t>(y) * image->Pitch, rowBytes);
    *bits = block;
    return 1;
}

int ConvertGraphImageToDIB(const GraphImage* image, BITMAPINFO* info, void** bits, int forceCopy, int force24) {
    const ColorData& f = image->Format;
    int stride = 0;
    if (f.ColorBitDepth == 8 && !force24) {
        FillDibHeader(info, image->Width, image->Height, 8);
        RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + sizeof(BITMAPINFOHEADER));
        std::memcpy(table, f.Palette, sizeof f.Palette);
        if (!ImageRowPitch(image->Width, 8, &stride)) return -1;
        if (forceCopy == 1 || stride != image->Pitch) return CopyRows(image, stride, image->Width, bits);
        *bits = image->Pixels;
        return 0;
    }
    FillDibHeader(info, image->Width, image->Height, 24);
    if (!ImageRowPitch(image->Width, 24, &stride)) return -1;
    if (f.ColorBitDepth == 24 && f.RM == 0xFF0000 && f.GM == 0xFF00 && f.BM == 0xFF && forceCopy == 0) {
        if (stride == image->Pitch) {
            *bits = image->Pixels;
            return 0;
        }
        return CopyRows(image, stride, image->Width * 3, bits);
    }
    int bytes = 0;
    if (!ImageBlockSize(stride, image->Height, &bytes)) return -1;
    void* block = LibraryAlloc(bytes);
    if (block == nullptr) return -1;
    ColorData rgb24 = {};
    SetColorDataRGB24(&rgb24);
    const RECT rect = {0, 0, image->Width, image->Height};
    ConvertGraphImageBlt(block, stride, &rgb24, image->Pixels, image->Pitch, &f, nullptr, 0, nullptr, 0, 0, &rect, 0,
                         0, 0, 0, 0, 0, 0, 0);
    *bits = block;
    return 1;
}
