// GDI DIB sections from DIB rows, and straight from picture files. Stateless (reads the DIB and
// dither settings of g_ImageSetting). Called by the toolbar, the window services and the
// 2D-surface transfers.
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "image/dib_image.h"
#include "image/image_read.h"

// Makes a top-down GDI DIB section and draws the given DIB rows into it through a memory DC. When
// given, wanted names the requested format and may be rewritten to RGB24 to match the section
// made. Returns null on failure, logging the allocation and section failures; the caller owns the
// bitmap.
HBITMAP CreateDIBGraph(const BITMAPINFO* info, const void* bits, int mirror, ColorData* wanted) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return nullptr;
    const BITMAPINFOHEADER& src = info->bmiHeader;
    // A 16-bit request counts as no request when the DIB setting is 1 or dithering is on, giving
    // an 8- or 24-bit section instead.
    const bool sixteenAsNone = wanted && wanted->ColorBitDepth == 16 &&
                               (g_ImageSetting.DibFlag == 1 || GetImageDitherFlag() != 0);
    // Masks are used for 16-bit requests, and for deeper ones unless the source is 24-bit; a
    // 32-bit request from a 24-bit source gives a plain 24-bit section.
    const bool bitFields = wanted && !sixteenAsNone &&
                           (wanted->ColorBitDepth == 16 || (wanted->ColorBitDepth > 24 && src.biBitCount != 24));
    // The section's bit count, then room for what CreateDIBSection reads after the header: the three
    // masks, or the colour table of a section of 8 bits or fewer (left black when no table is
    // copied in).
    int bitCount = 0;
    if (wanted == nullptr || sixteenAsNone) bitCount = src.biBitCount == 8 ? 8 : 24;
    else if (bitFields) bitCount = wanted->ColorBitDepth;
    else bitCount = wanted->ColorBitDepth == 32 ? 24 : wanted->ColorBitDepth;
    // 8 bits gives 4 << 8 = 1024 bytes of table, while masks need 12 bytes for three DWORDs.
    const int table = bitFields ? 12 : (bitCount <= 8 ? 4 << bitCount : 0);
    BITMAPINFO* header = static_cast<BITMAPINFO*>(LibraryCalloc(40 + table));
    if (header == nullptr) {
        DeleteDC(dc);
        AddLogText("メモリの確保に失敗しました in CreateDIBGraph \n");
        return nullptr;
    }
    BITMAPINFOHEADER& h = header->bmiHeader;
    h.biSize = sizeof h;
    h.biWidth = src.biWidth;
    // The height is always made negative, so the section is top-down whichever way the source
    // runs.
    h.biHeight = src.biHeight < 0 ? src.biHeight : -src.biHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    if (wanted == nullptr || sixteenAsNone) {
        if (bitCount == 8) {
            h.biCompression = src.biCompression;
            // The source's compression and all 256 table entries are copied as they stand.
            std::memcpy(header->bmiColors, info->bmiColors, 256 * sizeof(RGBQUAD));
        } else if (wanted) {
            // Rewriting wanted tells the caller that 24 bits were used.
            SetColorDataRGB24(wanted);
        }
    } else if (bitFields) {
        h.biCompression = BI_BITFIELDS;
        const DWORD masks[3] = {wanted->RM, wanted->GM, wanted->BM};
        std::memcpy(header->bmiColors, masks, sizeof masks);
    } else if (wanted->ColorBitDepth == 32) {
        SetColorDataRGB24(wanted);
    }
    void* sectionBits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, header, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    TrackedFree(header);
    if (bitmap == nullptr) {
        DeleteDC(dc);
        AddLogText("ＤＩＢの作成に失敗しました3\n");
        return nullptr;
    }
    if (sectionBits == nullptr) {
        DeleteObject(bitmap);
        DeleteDC(dc);
        AddLogText("ＤＩＢの作成に失敗しました2\n");
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    const int width = src.biWidth;
    const int rows = src.biHeight < 0 ? -src.biHeight : src.biHeight;
    // A negative source width starting at the last column makes StretchDIBits flip each row
    // horizontally; otherwise the rows are copied unchanged.
    if (mirror)
        StretchDIBits(dc, 0, 0, width, rows, width - 1, 0, -width, src.biHeight, bits, info, DIB_RGB_COLORS, SRCCOPY);
    else
        SetDIBitsToDevice(dc, 0, 0, width, rows, 0, 0, 0, rows, bits, info, DIB_RGB_COLORS);
    // The bitmap is selected out before the DC is deleted, so it is left unselected for its later
    // users.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// Reads the picture from a path or from memory as DIB rows, makes the section from them, then
// frees the temporary header and rows; returns null if reading fails.
HBITMAP CreateDIBGraphFromFileEx(const char* path, const void* fileImage, int fileImageSize, int fromMemory, int mirror,
                                 ColorData* wanted) {
    BITMAPINFO* info = nullptr;
    void* bits = nullptr;
    if (ReadGraphImage(path, fileImage, fileImageSize, fromMemory, 1, 0, nullptr, &info, &bits) != 0) return nullptr;
    HBITMAP bitmap = CreateDIBGraph(info, bits, mirror, wanted);
    TrackedFree(info);
    TrackedFree(bits);
    return bitmap;
}

HBITMAP CreateDIBGraphFromFile(const char* path, int mirror, ColorData* wanted) {
    return CreateDIBGraphFromFileEx(path, nullptr, 0, 0, mirror, wanted);
}
