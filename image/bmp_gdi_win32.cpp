// GDI conversion of the BMP kinds the loader does not decode itself (1, 16 and 32 bits, bit
// fields): GDI draws the file's DIB into a 24-bit top-down DIB section that is then copied out.
// Stateless; called by the BMP loader.
#include <windows.h>

#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "image/bmp_gdi.h"
#include "image/image_util.h"

int ConvertBmpThroughGdi(const void* info, const void* data, int width, int height, GraphImage* image) {
    const int rows = height < 0 ? -height : height;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return AddLogText("ＤＩＢの作成に失敗しました3\n");
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -rows;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
        return AddLogText("ＤＩＢの作成に失敗しました3\n");
    }
    BITMAP record = {};
    GetObjectA(bitmap, sizeof record, &record);
    const int pitch = (record.bmWidthBytes + 3) & ~3;
    const int outRows = record.bmHeight < 0 ? -record.bmHeight : record.bmHeight;
    HGDIOBJ old = SelectObject(dc, bitmap);
    // A kind that GDI does not draw either leaves the section as it was made: no picture.
    const int drawn =
        SetDIBitsToDevice(dc, 0, 0, width, rows, 0, 0, 0, rows, data, static_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (drawn == 0) {
        DeleteObject(bitmap);
        return -1;
    }
    int bytes = 0;
    void* pixels = ImageBlockSize(pitch, outRows, &bytes) ? LibraryAlloc(bytes) : nullptr;
    if (pixels == nullptr) {
        DeleteObject(bitmap);
        return AddLogText("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    }
    GdiFlush();
    std::memcpy(pixels, bits, bytes);
    DeleteObject(bitmap);
    SetColorDataRGB24(&image->Format);
    image->Width = width;
    image->Height = rows;
    image->Pitch = pitch;
    image->Pixels = pixels;
    return 0;
}
