// Software images filled from decoded images and copied back through the conversion blit.
#include "softrender/memimg_convert.h"

#include "graphics/device/screen.h"
#include "softrender_fixture.h"

namespace {

struct ScopedGraphImage {
    GraphImage img{};
    ScopedGraphImage(int w, int h) { EXPECT_EQ(CreateGraphImageXRGB32(w, h, &img), 0); }
    ~ScopedGraphImage() { FreeGraphImage(&img); }
    uint32_t& At(int x, int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(img.Pixels) + y * img.Pitch)[x]; }
};

TEST(MemImgConvert, FromDecodedImageIntoEachFormat) {
    ScopedGraphImage src(3, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) src.At(x, y) = 0x00F88008 + static_cast<uint32_t>(x) * 8;  // exact in RGB565
    ScopedMemImg x8(4, 3, 1), r565(4, 3, 0), ch8(4, 3, 2);
    FillMemImg(x8.get(), nullptr, 0);
    FillMemImg(r565.get(), nullptr, 0);
    FillMemImg(ch8.get(), nullptr, 0);
    EXPECT_GE(ConvertImageToMemImg(&src.img, nullptr, x8.get(), 1, 0, 2, 2, 2, 1, 0), 0);
    EXPECT_EQ(x8.Get(2, 1) & 0xFFFFFF, 0xF88010u);
    EXPECT_EQ(x8.Get(3, 2) & 0xFFFFFF, 0xF88018u);
    EXPECT_EQ(x8.Get(1, 1), 0u);
    EXPECT_GE(ConvertImageToMemImg(&src.img, nullptr, r565.get(), 0, 0, 3, 2, 0, 0, 0), 0);
    EXPECT_EQ(r565.Get(0, 0), (31u << 11) | (32u << 5) | 1u);
    EXPECT_GE(ConvertImageToMemImg(&src.img, nullptr, ch8.get(), 0, 0, 3, 2, 0, 0, 0), 0);
    EXPECT_EQ(ch8.Get(0, 0), 0xF8u);
}

TEST(MemImgConvert, RectanglesOutsideEitherImageAreRefused) {
    ScopedGraphImage src(3, 2);
    ScopedMemImg dst(4, 3, 1);
    FillMemImg(dst.get(), nullptr, 7);
    const auto before = dst.Bytes();
    EXPECT_EQ(ConvertImageToMemImg(&src.img, nullptr, dst.get(), 1, 0, 3, 2, 0, 0, 0), -1);
    EXPECT_EQ(ConvertImageToMemImg(&src.img, nullptr, dst.get(), 0, 0, 3, 2, 2, 0, 0), -1);
    EXPECT_EQ(ConvertImageToMemImg(&src.img, nullptr, dst.get(), -1, 0, 1, 1, 0, 0, 0), -1);
    ScopedMemImg other(2, 2, 1);
    const RECT big = {0, 0, 3, 3};
    EXPECT_EQ(ConvertMemImgBlt(dst.get(), other.get(), &big, 0, 0), -1);
    EXPECT_EQ(ConvertMemImgBlt(dst.get(), other.get(), nullptr, 3, 0), -1);
    EXPECT_EQ(dst.Bytes(), before);
}

TEST(MemImgConvert, BetweenFormatsAndBackToDecodedImages) {
    ScopedMemImg x8(2, 1, 1), r565(2, 1, 0);
    x8.Set(0, 0, 0x00F88008);
    x8.Set(1, 0, 0x00000000);
    EXPECT_GE(ConvertMemImgBlt(r565.get(), x8.get(), nullptr, 0, 0), 0);
    EXPECT_EQ(r565.Get(0, 0), (31u << 11) | (32u << 5) | 1u);
    ScopedGraphImage out(2, 1);
    out.At(0, 0) = out.At(1, 0) = 0x123456;
    CopyMemImgToGraphImage(&out.img, x8.get(), 0, 0, 2, 1, 0, 0, 0, 1);  // black is the key
    EXPECT_EQ(out.At(0, 0) & 0xFFFFFF, 0xF88008u);
    EXPECT_EQ(out.At(1, 0) & 0xFFFFFF, 0x123456u);
    ScopedMemImg alpha(2, 1, 1, 0, 1);
    CopyMemImgToGraphImage(&out.img, alpha.get(), 0, 0, 2, 1, 0, 0, 0, 0);  // alpha images are not copied
    EXPECT_EQ(out.At(1, 0) & 0xFFFFFF, 0x123456u);
}

// Format -1 follows the screen depth: RGB565 on a 16-bit screen (also before any mode is set),
// XRGB8888 on any other; a given format is kept whatever the screen.
TEST(MemImgConvert, ScreenImageTakesTheScreenFormat) {
    const int savedDepth = g_ScreenState.ImageDepth;
    const struct {
        int depth, format, expected;
    } cases[] = {{16, -1, 0}, {0, -1, 0}, {32, -1, 1}, {24, -1, 1}, {16, 1, 1}, {32, 0, 0}};
    for (const auto& c : cases) {
        g_ScreenState.ImageDepth = c.depth;
        MEMIMG img;
        std::memset(&img, 0xCD, sizeof(img));  // a stale handle is cleared first
        ASSERT_EQ(CreateScreenMemImg(&img, 8, 4, c.format, GetScreenColorBitDepth()), 0);
        EXPECT_EQ(img.Body->MemImgFormat, c.expected) << "depth " << c.depth << ", format " << c.format;
        ReleaseMemImg(&img);
    }
    g_ScreenState.ImageDepth = savedDepth;
}

// An alpha target keyed by its transparent colour: with transparentToAlpha the keyed pixel gets
// alpha 0 and every other pixel full alpha; without it a source without alpha is opaque throughout.
TEST(MemImgConvert, TransparentColourBecomesClearAlpha) {
    ScopedGraphImage src(2, 1);
    src.At(0, 0) = 0x00FF00FF;
    src.At(1, 0) = 0x00123456;
    for (int toAlpha = 0; toAlpha < 2; toAlpha++) {
        ScopedMemImg dst(2, 1, 1, 0, 1, 0xFF00FF, 1);
        ASSERT_GE(ConvertImageToMemImg(&src.img, nullptr, dst.get(), 0, 0, 2, 1, 0, 0, toAlpha), 0);
        EXPECT_EQ(dst.Get(0, 0), toAlpha ? 0x00FF00FFu : 0xFFFF00FFu);
        EXPECT_EQ(dst.Get(1, 0), 0xFF123456u);
        // The run table follows the alpha, so drawing skips the keyed pixel.
        ASSERT_EQ(dst->Body->RunTableBuilt, 1);
        const uint8_t* runs = dst->Body->RunTable;
        if (toAlpha)
            EXPECT_TRUE(runs[0] == kMemImgRunClear && runs[1] == kMemImgRunOpaque && runs[2] == kMemImgRunEnd);
        else
            EXPECT_TRUE(runs[0] == (kMemImgRunOpaque | 1) && runs[1] == kMemImgRunEnd);
    }
}


// An 8-bit decoded image copied index for index: the palette comes from the image's table in the
// target's format, and the entries in use are one more than the largest index copied.
TEST(MemImgConvert, PaletteTargetTakesIndicesAndTable) {
    GraphImage src{};
    SetColorDataPalette8(&src.Format);
    src.Width = 3, src.Height = 1, src.Pitch = 4;
    uint8_t indices[4] = {2, 9, 4, 0};
    src.Pixels = indices;
    src.Format.Palette[9].Red = 0xFF, src.Format.Palette[9].Green = 0x84, src.Format.Palette[9].Blue = 0x0F;
    for (int format = 0; format < 2; format++) {
        ScopedMemImg dst(3, 1, format, 1);
        EXPECT_GE(ConvertImageToMemImg(&src, nullptr, dst.get(), 0, 0, 3, 1, 0, 0, 0), 0);
        EXPECT_EQ(dst.Get(1, 0), 9u);
        EXPECT_EQ(dst->Body->PaletteCount, 10);
        if (format == 0)
            EXPECT_EQ(static_cast<uint16_t*>(dst->Body->Palette)[9], (31u << 11) | (0x21u << 5) | 1u);
        else
            EXPECT_EQ(static_cast<uint32_t*>(dst->Body->Palette)[9], 0xFF840Fu);
    }
}

TEST(MemImgConvert, PixelFormatRecords) {
    const PixelFormatDesc* f = GetMemImgPixelFormat(0, 1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Size, 32u);
    EXPECT_EQ(f->BitCount, 32u);
    EXPECT_EQ(f->RMask, 0xF800u);
    EXPECT_EQ(f->AMask, 0xFF0000u);
    EXPECT_EQ(GetMemImgPixelFormat(1, 0, 1)->BitCount, 8u);
    EXPECT_EQ(GetMemImgPixelFormat(1, 1, 0)->AMask, 0xFF000000u);
    EXPECT_EQ(GetMemImgPixelFormat(0, 0, 0), GetMemImgPixelFormat(0, 0, 0));
    const PixelFormatDesc* z = GetMemImgPixelFormat(3, 0, 0);
    EXPECT_EQ(z->Size, 0u);
    EXPECT_EQ(z->Flags, 0u);
    EXPECT_EQ(z->BitCount, 16u);
    EXPECT_EQ(z->GMask, 0xFFFFu);
    EXPECT_EQ(GetMemImgPixelFormat(2, 1, 1)->AMask, 0xFFu);
    EXPECT_EQ(GetMemImgPixelFormat(4, 0, 0), nullptr);
}

}  // namespace
