// The GDI paths: BMP kinds converted through a DIB section, and DIB sections made from DIB rows.
#include <cstring>

#include "image/dib_image.h"
#include "image/image_read.h"
#include "image_test_support.h"

namespace {

class ImageGdi : public ImageTest {};

TEST_F(ImageGdi, BitFieldBmpComesBackAs24Bit) {
    Bytes masks;
    for (uint32_t m : {0xF800u, 0x7E0u, 0x1Fu}) Put32(&masks, m);
    // 2 x 1, 565 red then blue.
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, 1, 16, 3, masks, {0x00, 0xF8, 0x1F, 0x00}), &img), 0);
    EXPECT_EQ(img.Format.ColorBitDepth, 24);
    EXPECT_EQ(img.Pitch, 8);
    EXPECT_EQ(PixelAt(img, 0, 0) & 0xF8F8F8, 0xF80000u);
    EXPECT_EQ(PixelAt(img, 1, 0) & 0xF8F8F8, 0x0000F8u);
    DisposeGraphImage(&img);
}

TEST_F(ImageGdi, OneAndThirtyTwoBitFiles) {
    Bytes table;
    Put32(&table, 0x000000);
    Put32(&table, 0x00FF80);
    GraphImage img = {};
    // 1 bit, 3 x 2 bottom-up: stored row 0 = 1 0 1, row 1 = 0 1 0.
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(3, 2, 1, 0, table, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}), &img), 0);
    EXPECT_EQ(PixelAt(img, 1, 0), 0x00FF80u);  // output row 0 is stored row 1
    EXPECT_EQ(PixelAt(img, 0, 1), 0x00FF80u);
    EXPECT_EQ(PixelAt(img, 1, 1), 0u);
    DisposeGraphImage(&img);
    // (the eight bytes after the pixel are where a 32-bit file keeps its masks)
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(1, -1, 32, 0, {}, {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0}), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x332211u);
    DisposeGraphImage(&img);
}

// A 124-byte header whose table follows it, claiming 5000 colours: GDI is shown a 40-byte header
// and the two entries.
TEST_F(ImageGdi, HeaderFieldsCannotMakeGdiReadPastTheHeader) {
    Bytes table;
    Put32(&table, 0x000000);
    Put32(&table, 0x00FF80);
    Bytes file = MakeBmp(3, -1, 1, 0, table, {0xA0, 0, 0, 0}, 124);
    file[46] = 0x88;  // colours used: 5000
    file[47] = 0x13;
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadBmpImage, file, &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x00FF80u);
    EXPECT_EQ(PixelAt(img, 1, 0), 0u);
    DisposeGraphImage(&img);
}

// A 16-bit file is read with its three masks: a file that ends before them is refused.
TEST_F(ImageGdi, SixteenBitFileWithoutRoomForMasksIsRefused) {
    GraphImage img = {};
    EXPECT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, -1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}), &img), -1);
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, -1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0) & 0xF8F8F8, 0xF80000u);  // 555 red
    DisposeGraphImage(&img);
}

TEST_F(ImageGdi, DibSections) {
    GraphImage img = {};
    ASSERT_EQ(CreateGraphImageRGB24(4, 2, &img), 0);
    FillGraphImage(&img, 10, 20, 30, 0);
    BITMAPINFO* info = static_cast<BITMAPINFO*>(TrackedCalloc(kDibInfoBytes, __FILE__, __LINE__));
    void* bits = nullptr;
    ASSERT_EQ(ConvertGraphImageToDIB(&img, info, &bits, 0, 0), 0);
    ColorData wanted = {};
    SetColorDataXRGB32(&wanted);
    HBITMAP bitmap = CreateDIBGraph(info, bits, 0, &wanted);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(wanted.ColorBitDepth, 24);  // a 32-bit wish on a 24-bit source makes a 24-bit section
    DIBSECTION section = {};
    ASSERT_NE(GetObjectA(bitmap, sizeof section, &section), 0);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
    const uint8_t* p = static_cast<const uint8_t*>(section.dsBm.bmBits);
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[2], 10);
    DeleteObject(bitmap);

    // A palette section from a 24-bit source gets a colour table of its own (black: nothing to copy).
    ColorData palette = {};
    SetColorDataPalette8(&palette);
    bitmap = CreateDIBGraph(info, bits, 0, &palette);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(GetObjectA(bitmap, sizeof section, &section), 0);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 8);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RGBQUAD colours[256];
    std::memset(colours, 0x77, sizeof colours);
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, colours), 256u);
    for (const RGBQUAD& c : colours) EXPECT_EQ(c.rgbRed | c.rgbGreen | c.rgbBlue, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    ColorData w565 = {};
    SetColorDataFromMasks(&w565, 16, 0xF800, 0x7E0, 0x1F, 0);
    bitmap = CreateDIBGraph(info, bits, 0, &w565);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(GetObjectA(bitmap, sizeof section, &section), 0);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 16);
    DeleteObject(bitmap);
    TrackedFree(info);
    DisposeGraphImage(&img);

    const Bytes png = EncodePng([] {
        PngRecipe s;
        s.rows.assign(4 * 3 * 3, 0x40);
        return s;
    }());
    bitmap = CreateDIBGraphFromFileEx(nullptr, png.data(), static_cast<int>(png.size()), 1, 0, nullptr);
    ASSERT_NE(bitmap, nullptr);
    DeleteObject(bitmap);
}

}  // namespace
