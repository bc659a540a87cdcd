/*
 * Tests each image loader on files built in memory. For accepted input they check size, pitch,
 * palette, format masks and pixel values; for empty, cut, hostile or unsupported input they expect
 * -1. Every fixture derives from ImageTest, so a test also fails if tracked blocks outlive it or
 * anything is logged. Each image that loads is released with DisposeGraphImage before the test
 * ends. Under AddressSanitizer, a malloc hook records the largest allocation to show that PNG
 * chunks claiming huge lengths are not allocated.
 */
#include <png.h>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "image_test_support.h"

namespace {

// These fixtures differ only in name, which groups results by loader. All of them share
// ImageTest's setup and checks.
class PngLoader : public ImageTest {};
class JpegLoader : public ImageTest {};
class BmpLoader : public ImageTest {};
class TgaLoader : public ImageTest {};
class BgraLoader : public ImageTest {};
class DdsLoader : public ImageTest {};

TEST_F(PngLoader, SixteenBitRgbBecomesRgb24) {
    PngRecipe s;
    s.width = 2;
    s.height = 1;
    s.bitDepth = 16;
    // 16-bit samples are big-endian and the loader keeps the high byte, giving R 0x12, G 0x56, B
    // 0x9A. PixelAt reads little-endian, so blue stored first reads as 0x12569A.
    s.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x00, 0x80, 0x00, 0x01, 0x00};
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(s), &img), 0);
    EXPECT_EQ(img.Format.ColorBitDepth, 24);
    EXPECT_EQ(img.Pitch, 6);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x12569Au);
    EXPECT_EQ(PixelAt(img, 1, 0), 0xFF8001u);
    DisposeGraphImage(&img);
}

TEST_F(PngLoader, GreyAndPaletteKinds) {
    PngRecipe one;
    one.colourType = PNG_COLOR_TYPE_GRAY;
    // 1-bit grey: 0xA0 holds the bits 1 0 1 for three pixels, which come out as indices 255 and 0
    // into a grey palette.
    one.bitDepth = 1;
    one.width = 3;
    one.height = 1;
    one.rows = {0xA0};  // 1 0 1
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(one), &img), 0);
    EXPECT_EQ(img.Format.PixelByte, 1);
    EXPECT_EQ(img.Format.Palette[200].Red, 200);  // the grey palette
    EXPECT_EQ(PixelAt(img, 0, 0), 255u);
    EXPECT_EQ(PixelAt(img, 1, 0), 0u);
    EXPECT_EQ(PixelAt(img, 2, 0), 255u);
    DisposeGraphImage(&img);

    PngRecipe pal;
    pal.colourType = PNG_COLOR_TYPE_PALETTE;
    pal.bitDepth = 4;
    pal.width = 2;
    pal.height = 1;
    // Entry i is (16i, i, 255 - i), so entry 15 is (240, 15, 240).
    for (int i = 0; i < 16; ++i) pal.palette.insert(pal.palette.end(), {uint8_t(i * 16), uint8_t(i), uint8_t(255 - i)});
    // 0xF3 is read high nibble first, giving indices 15 and 3.
    pal.rows = {0xF3};
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(pal), &img), 0);
    EXPECT_EQ(img.Format.ColorBitDepth, 8);
    EXPECT_EQ(PixelAt(img, 0, 0), 15u);
    EXPECT_EQ(PixelAt(img, 1, 0), 3u);
    EXPECT_EQ(img.Format.Palette[15].Red, 240);
    EXPECT_EQ(img.Format.Palette[15].Blue, 240);
    EXPECT_EQ(img.Format.Palette[16].Red, 0);
    EXPECT_EQ(img.Format.Palette[255].Blue, 0);
    DisposeGraphImage(&img);

    // Alphas are given only for entries 0 to 2. With them the image turns into 32-bit pixels with
    // an alpha mask.
    pal.trns = {0, 255, 128};
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(pal), &img), 0);
    EXPECT_EQ(img.Format.AM, 0xFF000000u);
    // Entry 3 is (48, 3, 252), which reads as 0x30 0x03 0xFC under alpha 0xFF.
    EXPECT_EQ(PixelAt(img, 1, 0), 0xFF3003FCu);  // entry 3 is opaque (no alpha listed)
    pal.rows = {0x02};
    DisposeGraphImage(&img);
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(pal), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x000000FFu);  // entry 0: alpha 0
    // Entry 2 is (32, 2, 253) with alpha 128, giving 0x80 0x20 0x02 0xFD.
    EXPECT_EQ(PixelAt(img, 1, 0), 0x802002FDu);
    DisposeGraphImage(&img);
}

TEST_F(PngLoader, GreyAlphaKeepsAlphaAsNoneBits) {
    PngRecipe s;
    s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    s.width = 1;
    s.height = 1;
    // Grey 0x40 with alpha 0x10. The alpha byte is placed under the none mask 0xFF00 instead of as
    // alpha, so a reads 0.
    s.rows = {0x40, 0x10};
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(s), &img), 0);
    EXPECT_EQ(img.Format.PixelByte, 2);
    EXPECT_EQ(img.Format.AW, 0);
    EXPECT_EQ(img.Format.NM, 0xFF00u);
    int r, g, b, a;
    GetGraphImagePixelRGBA(&img, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(r, 0x40);
    EXPECT_EQ(b, 0x40);
    EXPECT_EQ(a, 0);
    DisposeGraphImage(&img);
}

TEST_F(PngLoader, RgbKeyInterlaceAndTruncation) {
    PngRecipe s;
    s.width = 5;
    s.height = 5;
    // 75 bytes is 5 x 5 pixels of RGB, with byte i set to 3i.
    for (int i = 0; i < 75; ++i) s.rows.push_back(static_cast<uint8_t>(i * 3));
    GraphImage plain = {}, inter = {};
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(s), &plain), 0);
    s.interlace = true;
    const Bytes interlaced = EncodePng(s);
    ASSERT_EQ(LoadWith(LoadPngImage, interlaced, &inter), 0);
    ASSERT_EQ(inter.Pitch, plain.Pitch);
    // The interlaced and plain files must decode to identical pixel bytes.
    EXPECT_EQ(std::memcmp(inter.Pixels, plain.Pixels, plain.Pitch * 5), 0);
    EXPECT_EQ(PixelAt(plain, 1, 0), 0x090C0Fu);  // r 9, g 12, b 15 stored blue first
    DisposeGraphImage(&plain);
    DisposeGraphImage(&inter);

    // Cut inside the image data: refused, nothing left allocated.
    Bytes cut(interlaced.begin(), interlaced.begin() + interlaced.size() - 30);
    EXPECT_EQ(LoadWith(LoadPngImage, cut, &inter), -1);

    s.interlace = false;
    // The RGB key is (9, 12, 15), the colour of pixel 1, so that pixel gets alpha 0 while pixel 0
    // (0, 3, 6) stays opaque.
    s.trns = {0, 9, 0, 12, 0, 15};
    ASSERT_EQ(LoadWith(LoadPngImage, EncodePng(s), &plain), 0);
    EXPECT_EQ(plain.Format.AW, 8);
    EXPECT_EQ(PixelAt(plain, 1, 0), 0x00090C0Fu);
    EXPECT_EQ(PixelAt(plain, 0, 0), 0xFF000306u);
    DisposeGraphImage(&plain);
}

// Bitwise reflected CRC-32 as PNG uses it: starts at all ones and is inverted at the end. 0u - (c
// & 1) is all ones only when the low bit is set, so the polynomial is XORed in just then.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Inserts a chunk right after IHDR.
Bytes WithChunk(Bytes png, const char* type, uint32_t length, const Bytes& data) {
    // The length field is big-endian and may differ from data.size(), which lets a test claim more
    // bytes than the chunk carries.
    Bytes chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and data but not the length, hence the 4-byte offset.
    const uint32_t crc = Crc32(chunk.data() + 4, chunk.size() - 4);
    chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk (length, type, 13 data bytes,
    // CRC).
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The allocation hooks are used only when built with AddressSanitizer.
#define QV_TEST_MALLOC_HOOKS 1
#endif
#endif

#ifdef QV_TEST_MALLOC_HOOKS
size_t g_LargestAllocation = 0;
// Keeps the largest single allocation size seen since the last reset.
void RecordAllocation(const volatile void*, size_t size) {
    if (size > g_LargestAllocation) g_LargestAllocation = size;
}
void IgnoreFree(const volatile void*) {}
#endif

TEST_F(PngLoader, AncillaryChunksAreSkippedUnread) {
    PngRecipe s;
    s.width = 2;
    s.height = 1;
    s.rows = {1, 2, 3, 4, 5, 6};
    const Bytes plain = EncodePng(s);
    // A fuzzing find: a 240-byte file whose sPLT chunk claimed 1.9 GB, which libpng allocated and
    // cleared before finding the data missing. Such chunks are now skipped and the cut is found.
#ifdef QV_TEST_MALLOC_HOOKS
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(RecordAllocation, IgnoreFree) != 0;
    ASSERT_TRUE(hooked);
#endif
    // Each chunk claims 0x73737373 bytes but carries 16. Loading must fail as truncated, and under
    // the hook no single allocation may reach 1 MiB.
    for (const char* type : {"sPLT", "tEXt", "iCCP", "zTXt"}) {
        GraphImage img = {};
        const Bytes file = WithChunk(plain, type, 0x73737373u, Bytes(16, 's'));
#ifdef QV_TEST_MALLOC_HOOKS
        g_LargestAllocation = 0;
#endif
        EXPECT_EQ(LoadWith(LoadPngImage, file, &img), -1) << type;
#ifdef QV_TEST_MALLOC_HOOKS
        EXPECT_LT(g_LargestAllocation, 1u << 20) << type;
#endif
    }
    // Chunks that do not make pixels change nothing.
    const Bytes decorated = WithChunk(WithChunk(plain, "tEXt", 7, {'a', 0, 'b', 'c', 'd', 'e', 'f'}), "gAMA", 4, {0, 0, 0x55, 0x55});
    GraphImage a = {}, b = {};
    ASSERT_EQ(LoadWith(LoadPngImage, plain, &a), 0);
    ASSERT_EQ(LoadWith(LoadPngImage, decorated, &b), 0);
    EXPECT_EQ(std::memcmp(a.Pixels, b.Pixels, 6), 0);
    EXPECT_EQ(PixelAt(b, 1, 0), 0x040506u);
    DisposeGraphImage(&a);
    DisposeGraphImage(&b);
}

TEST_F(PngLoader, RefusesOtherData) {
    GraphImage img = {};
    // Empty input and a valid BMP must both be refused by the PNG loader.
    EXPECT_EQ(LoadWith(LoadPngImage, Bytes(), &img), -1);
    EXPECT_EQ(LoadWith(LoadPngImage, MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0}), &img), -1);
}

// Compares each pixel's red (bits 16-23), green (bits 8-15) and blue (bits 0-7) with a packed r,
// g, b source of width x 3 bytes per row.
void ExpectNear(const GraphImage& img, const std::vector<uint8_t>& rgb, int tolerance) {
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            const uint32_t v = PixelAt(img, x, y);
            const uint8_t* s = &rgb[(static_cast<size_t>(y) * img.Width + x) * 3];
            EXPECT_NEAR(static_cast<int>(v >> 16 & 0xFF), s[0], tolerance) << x << "," << y;
            EXPECT_NEAR(static_cast<int>(v >> 8 & 0xFF), s[1], tolerance) << x << "," << y;
            EXPECT_NEAR(static_cast<int>(v & 0xFF), s[2], tolerance) << x << "," << y;
        }
}

TEST_F(JpegLoader, BaselineProgressiveAndGrey) {
    for (bool progressive : {false, true}) {
        std::vector<uint8_t> src;
        GraphImage img = {};
        ASSERT_EQ(LoadWith(LoadJpegImage, SampleJpeg(17, 9, progressive, &src), &img), 0);
        EXPECT_EQ(img.Width, 17);
        EXPECT_EQ(img.Height, 9);
        // 17 pixels x 3 bytes = 51.
        EXPECT_EQ(img.Pitch, 51);  // not rounded to 4
        EXPECT_EQ(img.Format.ColorBitDepth, 24);
        // A tolerance of 12 per channel allows for the lossy encoding at quality 95.
        ExpectNear(img, src, 12);
        DisposeGraphImage(&img);
    }
    std::vector<uint8_t> grey(8 * 8);
    // Pixel (3, 2) is index 2*8 + 3 = 19, so its source value is 119.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(100 + i);
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadJpegImage, EncodeJpeg(grey.data(), 8, 8, 1, 95, false), &img), 0);
    EXPECT_EQ(img.Format.PixelByte, 1);
    // The grey palette maps entry i to i.
    EXPECT_EQ(img.Format.Palette[77].Green, 77);
    EXPECT_NEAR(static_cast<int>(PixelAt(img, 3, 2)), 100 + 19, 6);
    DisposeGraphImage(&img);
}

TEST_F(JpegLoader, TruncatedFileKeepsItsFullSize) {
    // Noisy enough that most of the file is scan data, so the cut falls inside it.
    std::vector<uint8_t> src(64 * 64 * 3);
    // Multiplying by a large odd number scrambles the bytes so they compress poorly.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 7919) >> 3);
    for (int i = 0; i < 8 * 64 * 3; ++i) src[i] = 90;  // a flat first band of rows
    const Bytes full = EncodeJpeg(src.data(), 64, 64, 3, 95, false);
    // Half the file still decodes with success and the full 64 x 64 size.
    const Bytes cut(full.begin(), full.begin() + full.size() / 2);
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadJpegImage, cut, &img), 0);
    EXPECT_EQ(img.Width, 64);
    EXPECT_EQ(img.Height, 64);
    // The first rows came from real data.
    const uint32_t v = PixelAt(img, 0, 0);
    // v >> 16 is red, and the source row there is the flat 90.
    EXPECT_NEAR(static_cast<int>(v >> 16), src[0], 12);
    DisposeGraphImage(&img);
}

TEST_F(JpegLoader, RefusesEmptyNonJpegAndCmyk) {
    GraphImage img = {};
    EXPECT_EQ(LoadWith(LoadJpegImage, Bytes(), &img), -1);
    EXPECT_EQ(LoadWith(LoadJpegImage, MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0}), &img), -1);

    // Four components encode as CMYK, which this loader refuses.
    const std::vector<uint8_t> inks(8 * 8 * 4, 0x40);
    const Bytes cmyk = EncodeJpeg(inks.data(), 8, 8, 4, 75, false);
    EXPECT_EQ(LoadWith(LoadJpegImage, cmyk, &img), -1);
}

Bytes GreyTable(int entries) {
    Bytes t;
    // The reserved byte is set to 0xAA so tests can check that the loader clears it.
    for (int i = 0; i < entries; ++i) Put32(&t, static_cast<uint32_t>(i * 0x010101) | 0xAA000000u);
    return t;
}

TEST_F(BmpLoader, TwentyFourBitRowOrder) {
    // Each row is 3 pixels of 9 bytes plus 3 bytes of padding. Without a negative height, BMP rows
    // are stored bottom to top.
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(3, 2, 24, 0, {}, rows), &img), 0);
    EXPECT_EQ(img.Pitch, 12);
    EXPECT_EQ(img.Height, 2);
    // Stored row 1 starts with 11, 12, 13 as blue, green, red, which reads as 0x0D0C0B.
    EXPECT_EQ(PixelAt(img, 0, 0), 0x0D0C0Bu);  // the last stored row comes first
    EXPECT_EQ(PixelAt(img, 2, 1), 0x090807u);
    DisposeGraphImage(&img);
    // A negative height stores rows top to bottom, so the first stored pixel comes first.
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(3, -2, 24, 0, {}, rows), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x030201u);
    DisposeGraphImage(&img);
}

TEST_F(BmpLoader, EightBitReadsAllPaletteEntries) {
    // The header's colour count (16) is not looked at: 256 entries are read.
    Bytes file = MakeBmp(1, 1, 8, 0, GreyTable(256), {200, 0, 0, 0});
    // Byte 46 is the low byte of the colours-used field, 14 + 32 bytes into the file.
    file[46] = 16;
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadBmpImage, file, &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 200u);
    EXPECT_EQ(img.Format.Palette[200].Red, 200);
    EXPECT_EQ(img.Format.Palette[200].Reserved, 0);
    DisposeGraphImage(&img);
}

TEST_F(BmpLoader, RunLengthCodes) {
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(8, 2, 8, 1, GreyTable(256), {3, 5, 0, 2, 2, 1, 2, 7, 0, 1}), &img), 0);
    const uint8_t* p = static_cast<const uint8_t*>(img.Pixels);
    const uint8_t row0[8] = {5, 5, 5, 0, 0, 0, 0, 0}, row1[8] = {0, 0, 0, 0, 0, 7, 7, 0};
    EXPECT_EQ(std::memcmp(p, row1, 8), 0);  // stored row 1 is output row 0
    EXPECT_EQ(std::memcmp(p + img.Pitch, row0, 8), 0);
    DisposeGraphImage(&img);

    // RLE4: 5 pixels alternating 1 and 2, then a literal of 3 nibbles 9, A, B, cut to the 6-pixel
    // width, then end of bitmap. The pitch is 6 rounded up to 8.
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(6, -1, 4, 2, GreyTable(16), {5, 0x12, 0, 3, 0x9A, 0xB0, 0, 1}), &img), 0);
    p = static_cast<const uint8_t*>(img.Pixels);
    const uint8_t run[6] = {1, 2, 1, 2, 1, 9};
    EXPECT_EQ(std::memcmp(p, run, 6), 0);
    EXPECT_EQ(img.Pitch, 8);
    EXPECT_EQ(img.Format.Palette[15].Red, 15);
    EXPECT_EQ(img.Format.Palette[16].Red, 0);
    DisposeGraphImage(&img);
}

TEST_F(BmpLoader, HostileRunsStayInsideThePicture) {
    // Each code list must load with result 0 and write nothing outside the 4 x 2 picture.
    const Bytes codes[] = {
        {255, 7, 255, 7, 0, 0, 255, 7, 0, 1},               // runs far past the row
        {0, 2, 255, 255, 5, 5, 0, 2, 255, 0, 3, 3},         // deltas past the edges
        {0, 255, 1, 2},                                      // a literal longer than the data
        {0, 2},                                              // a delta cut short
        {0, 0, 0, 0, 0, 0, 0, 0, 4, 4},                      // more lines than the picture has
    };
    for (const Bytes& c : codes) {
        GraphImage img = {};
        ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(4, 2, 8, 1, GreyTable(256), c), &img), 0);
        DisposeGraphImage(&img);
    }
}

TEST_F(BmpLoader, RefusesWhatItCannotDecodeSafely) {
    GraphImage img = {};
    Bytes ba = MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0});
    // Changes the signature to "BA".
    ba[1] = 'A';
    EXPECT_EQ(LoadWith(LoadBmpImage, ba, &img), -1);
    // 4 x 4 at 24 bits needs 4 rows of 12 bytes each, 48 bytes, but only 20 are given.
    EXPECT_EQ(LoadWith(LoadBmpImage, MakeBmp(4, 4, 24, 0, {}, Bytes(20)), &img), -1);  // rows missing
    EXPECT_EQ(LoadWith(LoadBmpImage, MakeBmp(4, 0, 24, 0, {}, Bytes(20)), &img), -1);
    // A width of 2^30 pixels must be refused, not allocated.
    EXPECT_EQ(LoadWith(LoadBmpImage, MakeBmp(0x40000000, 4, 24, 0, {}, Bytes(20)), &img), -1);
    Bytes offset = MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0});
    offset[10] = 0xF0;  // pixel data offset beyond the file
    EXPECT_EQ(LoadWith(LoadBmpImage, offset, &img), -1);
    // 10 bytes is shorter than the 14-byte file header.
    EXPECT_EQ(LoadWith(LoadBmpImage, Bytes(10, 0), &img), -1);
}

// Compression 1 and 2 are run-length coded whatever the bit count says: the palette comes from the
// table the bit count gives (the rest stays 0); RLE4 takes the first 16 entries of a larger table.
TEST_F(BmpLoader, RunLengthFollowsTheCompressionWhateverTheBitCount) {
    GraphImage img = {};
    // Bit count 4 with compression 1: codes 2, 9 give two 9s. Only 16 table entries are read.
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(4, -1, 4, 1, GreyTable(16), {2, 9, 0, 1}), &img), 0);
    const uint8_t rle8[4] = {9, 9, 0, 0};
    EXPECT_EQ(std::memcmp(img.Pixels, rle8, 4), 0);
    EXPECT_EQ(img.Format.Palette[9].Red, 9);
    EXPECT_EQ(img.Format.Palette[16].Red, 0);
    DisposeGraphImage(&img);
    // Bit count 8 with compression 2: codes 3, 0x12 give 1, 2, 1.
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(4, -1, 8, 2, GreyTable(256), {3, 0x12, 0, 1}), &img), 0);
    const uint8_t rle4[4] = {1, 2, 1, 0};
    EXPECT_EQ(std::memcmp(img.Pixels, rle4, 4), 0);
    EXPECT_EQ(img.Format.Palette[15].Red, 15);
    EXPECT_EQ(img.Format.Palette[16].Red, 0);
    DisposeGraphImage(&img);
    // 24-bit with compression 1 reads no table, so every palette entry stays 0.
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, -1, 24, 1, {}, {2, 5, 0, 1}), &img), 0);  // no table at all
    EXPECT_EQ(static_cast<const uint8_t*>(img.Pixels)[1], 5);
    EXPECT_EQ(img.Format.Palette[5].Red, 0);
    DisposeGraphImage(&img);
}

// The colour table starts right after the info header, also after the 108- and 124-byte kinds.
TEST_F(BmpLoader, ColourTableFollowsALargerHeader) {
    for (int header : {108, 124}) {
        GraphImage img = {};
        ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, 1, 8, 0, GreyTable(256), {7, 200, 0, 0}, header), &img), 0) << header;
        EXPECT_EQ(PixelAt(img, 1, 0), 200u);
        EXPECT_EQ(img.Format.Palette[200].Red, 200) << header;
        EXPECT_EQ(img.Format.Palette[7].Blue, 7) << header;
        DisposeGraphImage(&img);
        // Three 4-bit pixels from 0x5F, 0x30 are 5, 15, 3.
        ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(3, 1, 4, 0, GreyTable(16), {0x5F, 0x30, 0, 0}, header), &img), 0);
        EXPECT_EQ(img.Format.Palette[15].Green, 15) << header;
        DisposeGraphImage(&img);
        ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, 1, 8, 1, GreyTable(256), {2, 99, 0, 1}, header), &img), 0);
        EXPECT_EQ(img.Format.Palette[99].Red, 99) << header;
        DisposeGraphImage(&img);
        // a table cut short by the end of the file
        EXPECT_EQ(LoadWith(LoadBmpImage, MakeBmp(1, 1, 8, 0, GreyTable(200), {}, header), &img), -1);
    }
}

// What the loader does not decode goes to GDI, and what GDI does not draw either is refused: on the
// host there is no GDI, under Windows GDI refuses these kinds.
TEST_F(BmpLoader, KindsNobodyDrawsAreRefused) {
    const struct {
        int bitCount;
        uint32_t compression;
    } kinds[] = {{8, 4}, {0, 5}, {7, 0}, {24, 3}, {16, 9}};
    for (const auto& k : kinds) {
        GraphImage img = {};
        Bytes m;
        for (uint32_t v : {0xF800u, 0x7E0u, 0x1Fu}) Put32(&m, v);
        // Bit counts up to 8 get a grey table of 2^bitCount entries (1 entry for 0). Larger counts
        // get three 565 masks.
        const Bytes file = MakeBmp(2, 1, k.bitCount, k.compression, k.bitCount <= 8 ? GreyTable(1 << k.bitCount) : m, Bytes(64, 0x55));
        EXPECT_EQ(LoadWith(LoadBmpImage, file, &img), -1) << k.bitCount << " " << k.compression;
    }
}

TEST_F(BmpLoader, FourBitUnpacksHighNibbleFirst) {
    GraphImage img = {};
    // 9 pixels: eight from the first four bytes, then one more.
    ASSERT_EQ(LoadWith(LoadBmpImage, MakeBmp(9, 1, 4, 0, GreyTable(16), {0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 0}), &img), 0);
    const uint8_t want[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(img.Pixels, want, 9), 0);
    // 9 bytes rounded up to a multiple of 4 gives 12.
    EXPECT_EQ(img.Pitch, 12);
    DisposeGraphImage(&img);
}

#ifndef QV_WIN32
TEST_F(BmpLoader, GdiKindsAreRefusedWithoutGdi) {
    GraphImage img = {};
    const uint32_t masks[3] = {0xF800, 0x7E0, 0x1F};
    Bytes m;
    for (uint32_t v : masks) Put32(&m, v);
    // Compression 3 with 16-bit masks is among the kinds left to GDI, so without it the load
    // fails.
    EXPECT_EQ(LoadWith(LoadBmpImage, MakeBmp(2, 1, 16, 3, m, {0xFF, 0xFF, 0, 0}), &img), -1);
}
#endif

TEST_F(TgaLoader, OrientationAndFormats) {
    // 32-bit, 2 x 2, stored bottom to top.
    const Bytes px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    GraphImage img = {};
    // Descriptor 0x08 means 8 attribute bits with rows bottom to top, so output row 0 is stored
    // row 1, bytes 9 to 12.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 2, 2, 32, 0x08, {}, 0, px), &img), 0);
    EXPECT_EQ(img.Format.AM, 0xFF000000u);
    EXPECT_EQ(img.Pitch, 8);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x0C0B0A09u);
    EXPECT_EQ(PixelAt(img, 1, 1), 0x08070605u);
    DisposeGraphImage(&img);
    // Top to bottom, right to left.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 2, 2, 32, 0x30, {}, 0, px), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x08070605u);
    DisposeGraphImage(&img);
    // 16 bits: the attribute bit is no alpha; with a 5-byte image ID.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 1, 1, 16, 0x20, {}, 0, {0x00, 0xFC}, 5), &img), 0);
    int r, a;
    GetGraphImagePixelRGBA(&img, 0, 0, &r, nullptr, nullptr, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(img.Format.AW, 0);
    EXPECT_EQ(img.Format.NM, 0x8000u);
    DisposeGraphImage(&img);
}

TEST_F(TgaLoader, RunLengthAndColourMap) {
    GraphImage img = {};
    // Packet 0x83 repeats 1, 2, 3 four times. Packet 0x02 is raw and carries three pixels.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(10, 7, 1, 24, 0x20, {}, 0, {0x83, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12}), &img), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(img, x, 0), 0x030201u);
    EXPECT_EQ(PixelAt(img, 4, 0), 0x060504u);
    EXPECT_EQ(PixelAt(img, 6, 0), 0x0C0B0Au);
    DisposeGraphImage(&img);
    // A packet running past the last pixel is cut; data ending early is refused.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(10, 2, 1, 24, 0x20, {}, 0, {0xFF, 1, 2, 3}), &img), 0);
    DisposeGraphImage(&img);
    // 0x81 gives 2 pixels, but the image needs 4.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(10, 4, 1, 24, 0x20, {}, 0, {0x81, 1, 2, 3}), &img), -1);

    const Bytes map = {0, 0, 255, 0, 255, 0};
    // Map entries are blue, green, red: index 0 reads as red and index 1 as green. Index 200 is
    // beyond the 2 entries.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(1, 3, 1, 8, 0x20, map, 24, {1, 0, 200}), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x00FF00u);
    EXPECT_EQ(PixelAt(img, 1, 0), 0xFF0000u);
    EXPECT_EQ(PixelAt(img, 2, 0), 0u);  // beyond the map: cleared entry
    DisposeGraphImage(&img);
    // Type 9 is run-length mapped: 0x82 repeats index 1 three times.
    ASSERT_EQ(LoadWith(LoadTgaImage, MakeTga(9, 3, 1, 8, 0x20, map, 24, {0x82, 1}), &img), 0);
    EXPECT_EQ(PixelAt(img, 2, 0), 0x00FF00u);
    DisposeGraphImage(&img);
}

TEST_F(TgaLoader, RefusesImplausibleHeaders) {
    GraphImage img = {};
    // Width 8193 is refused even with all its data present.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 8193, 1, 24, 0, {}, 0, Bytes(8193 * 3)), &img), -1);
    Bytes origin = MakeTga(2, 1, 1, 24, 0, {}, 0, {1, 2, 3});
    // Byte 8 is the low byte of the x origin.
    origin[8] = 10;
    EXPECT_EQ(LoadWith(LoadTgaImage, origin, &img), -1);
    // Type 3 with 8-bit pixels is refused.
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(3, 1, 1, 8, 0, {}, 0, {1}), &img), -1);
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 0, 1, 24, 0, {}, 0, {1, 2, 3}), &img), -1);
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(2, 4, 4, 24, 0, {}, 0, {1, 2, 3}), &img), -1);  // short data
    EXPECT_EQ(LoadWith(LoadTgaImage, MakeTga(1, 2, 1, 16, 0, {1, 2, 3}, 24, {0, 0, 0, 0}), &img), -1);  // 16-bit indices
}

TEST_F(BgraLoader, ChannelWidths) {
    GraphImage img = {};
    // Mixed widths are refused. Four 16-bit channels take 8 bytes per pixel.
    EXPECT_EQ(LoadWith(LoadBgraImage, MakeBgra(0x10080808u, 1, 1, Bytes(8)), &img), -1);
    // Only the high byte of each little-endian 16-bit channel is kept: 0x12, 0x34, 0x56, 0x78.
    ASSERT_EQ(LoadWith(LoadBgraImage, MakeBgra(0x10101010u, 1, 1, {0xAB, 0x12, 0x01, 0x34, 0x02, 0x56, 0x03, 0x78}), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x78563412u);
    EXPECT_EQ(img.Format.AM, 0xFF000000u);
    DisposeGraphImage(&img);
    // A 2 x 2 picture needs 16 bytes, but only 15 are given.
    EXPECT_EQ(LoadWith(LoadBgraImage, MakeBgra(0x08080808u, 2, 2, Bytes(15)), &img), -1);
    // 65536 x 65536 must be refused before any allocation.
    EXPECT_EQ(LoadWith(LoadBgraImage, MakeBgra(0x08080808u, 0x10000, 0x10000, Bytes(16)), &img), -1);
}

// Two 565 endpoints, then 16 two-bit indices with pixel 0 in the lowest bits.
Bytes Bc1(uint16_t c0, uint16_t c1, uint32_t indices) {
    Bytes b;
    Put16(&b, c0);
    Put16(&b, c1);
    Put32(&b, indices);
    return b;
}

TEST_F(DdsLoader, Bc1Palettes) {
    GraphImage img = {};
    // Each 0xE4 row byte holds the indices 0, 1, 2, 3. Since c0 > c1, indices 2 and 3 are mixes at
    // two thirds and one third of the way from c0 to c1.
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(4, 4, 1, Bc1(0xF800, 0x001F, 0xE4E4E4E4u)), &img), 0);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(PixelAt(img, 0, y), 0xFFFF0000u);
        EXPECT_EQ(PixelAt(img, 1, y), 0xFF0000FFu);
        EXPECT_EQ(PixelAt(img, 2, y), 0xFFAA0055u);
        EXPECT_EQ(PixelAt(img, 3, y), 0xFF5500AAu);
    }
    DisposeGraphImage(&img);
    // Equal endpoints select three-colour mode, where index 3 is transparent black.
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(4, 4, 1, Bc1(0, 0, 0xFFFFFFFFu)), &img), 0);
    EXPECT_EQ(PixelAt(img, 2, 2), 0u);
    DisposeGraphImage(&img);
}

// Builds a BC3 block: two alpha endpoints, all sixteen 3-bit indices set to index, then a BC1
// block that decodes to white.
Bytes AlphaBlock(uint8_t a0, uint8_t a1, int index) {
    Bytes b = {a0, a1};
    uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= static_cast<uint64_t>(index) << (3 * k);
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    const Bytes c = Bc1(0xFFFF, 0x0000, 0);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

TEST_F(DdsLoader, Bc3AlphaAndPartialBlocks) {
    // 6 x 6: two blocks across and down, the edge blocks written only where they lie in the picture.
    Bytes data;
    for (int i = 0; i < 4; ++i) {
        // The four blocks use alpha indices 2, 3, 4 and 5.
        const Bytes b = AlphaBlock(255, 0, 2 + i);
        data.insert(data.end(), b.begin(), b.end());
    }
    GraphImage img = {};
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(6, 6, 5, data), &img), 0);
    // 6 pixels x 4 bytes = 24.
    EXPECT_EQ(img.Pitch, 24);
    // With a0 > a1, index 2 is (6*a0 + a1) / 7.
    EXPECT_EQ(PixelAt(img, 0, 0), 0xDAFFFFFFu);  // (6 x 255) / 7 = 218
    EXPECT_EQ(PixelAt(img, 5, 0) >> 24, (5u * 255 + 0 * 2) / 7);
    EXPECT_EQ(PixelAt(img, 0, 5) >> 24, (4u * 255) / 7);
    EXPECT_EQ(PixelAt(img, 5, 5) >> 24, (3u * 255) / 7);
    DisposeGraphImage(&img);
    // alpha0 <= alpha1: index 6 is 0, index 7 is 255.
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(4, 4, 5, AlphaBlock(0, 255, 7)), &img), 0);
    EXPECT_EQ(PixelAt(img, 1, 1) >> 24, 255u);
    DisposeGraphImage(&img);
    // Not enough blocks stored for the edges: refused.
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(6, 6, 5, AlphaBlock(1, 2, 3)), &img), -1);
}

TEST_F(DdsLoader, PremultipliedAndExplicitAlpha) {
    // BC2: alpha nibbles low first; premultiplied colour divided back, alpha 0 gives 0.
    Bytes bc2 = {0x0F, 0x80, 0, 0, 0, 0, 0, 0};
    const Bytes colour = Bc1(0x8410, 0x8410, 0);  // r 16/31, g 32/63, b 16/31 -> 131, 129, 131
    bc2.insert(bc2.end(), colour.begin(), colour.end());
    GraphImage img = {};
    // Format 3 keeps the colour; format 2 below divides it by alpha.
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(4, 4, 3, bc2), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0xFF838183u);
    EXPECT_EQ(PixelAt(img, 1, 0), 0x00838183u);
    EXPECT_EQ(PixelAt(img, 3, 0), 0x88838183u);
    DisposeGraphImage(&img);
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(4, 4, 2, bc2), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0xFF838183u);
    EXPECT_EQ(PixelAt(img, 1, 0), 0x00000000u);
    EXPECT_EQ(PixelAt(img, 3, 0), 0x88F5F1F5u);  // 131 x 255 / 136 = 245, 129 x 255 / 136 = 241
    EXPECT_EQ(PixelAt(img, 2, 0), 0x00000000u);
    DisposeGraphImage(&img);
    // A colour above its alpha saturates.
    Bytes low = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    low.insert(low.end(), colour.begin(), colour.end());
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(4, 4, 2, low), &img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x11FFFFFFu);
    DisposeGraphImage(&img);
}

TEST_F(DdsLoader, RawWithMasksAndRefusals) {
    // The masks select red, green, blue and alpha nibbles, so alpha is 4 bits wide at bit 12.
    const uint32_t masks[4] = {0xF00, 0xF0, 0xF, 0xF000};
    GraphImage img = {};
    // Two 16-bit little-endian pixels, the second being 0x5678.
    ASSERT_EQ(LoadWith(LoadDdsImage, MakeDds(2, 1, 0, {0x34, 0x12, 0x78, 0x56}, 16, masks), &img), 0);
    EXPECT_EQ(img.Format.AW, 4);
    EXPECT_EQ(img.Format.AL, 12);
    EXPECT_EQ(PixelAt(img, 1, 0), 0x5678u);
    DisposeGraphImage(&img);
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(2, 1, 0, {0x34, 0x12}, 16, masks), &img), -1);       // short
    // A pitch of 2 is below the 8-byte row of 4 pixels at 16 bits.
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(4, 1, 0, Bytes(64), 16, masks, 2), &img), -1);       // pitch < row
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(2, 1, 0, Bytes(64), 12, masks), &img), -1);          // bit count
    Bytes dxt9 = MakeDds(4, 4, 1, Bytes(8));
    // Byte 87 is the fourth FourCC character.
    dxt9[87] = '9';
    EXPECT_EQ(LoadWith(LoadDdsImage, dxt9, &img), -1);
    // Huge dimensions with 8 bytes of data must be refused.
    EXPECT_EQ(LoadWith(LoadDdsImage, MakeDds(0x7FFFFFFF, 0x7FFFFFFF, 1, Bytes(8)), &img), -1);
}

}  // namespace
