/*
 * Tests image loading through the loader chain. Images are read from memory and from files, with
 * user loaders that fail, with an alpha companion picture, with mirroring and with DIB output. The
 * tests then cover the hand-out or copy rule of ConvertGraphImageToDIB and the handle table for
 * soft images. The ImageRead fixture sets up file access before each test, and loads that fail or
 * are cut short must leave no tracked block behind.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "file/file_access.h"
#include "image/dib_image.h"
#include "image/image_read.h"
#include "image/soft_image.h"
#include "image_test_support.h"

namespace {

class ImageRead : public ImageTest {
protected:
    // The base setup runs first. File access is then set up and the table selection made with
    // nullptr, before any test opens a file.
    void SetUp() override {
        ImageTest::SetUp();
        InitFileAccess();
        SelectFileAccessTable(nullptr);
    }
};

// Writes into the working directory; a failed ASSERT here ends only this helper.
void WriteFile(const char* name, const Bytes& bytes) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Byte i is seed + i, wrapping at 256, so pixel n is (seed+3n, seed+3n+1, seed+3n+2). With seed
// 10, pixel 0 is 0x0A0B0C.
Bytes RgbPng(int width, int height, uint8_t seed) {
    PngRecipe s;
    s.width = width;
    s.height = height;
    for (int i = 0; i < width * height * 3; ++i) s.rows.push_back(static_cast<uint8_t>(seed + i));
    return EncodePng(s);
}

TEST_F(ImageRead, ChainFindsEachKind) {
    for (const SeedFile& seed : MakeSeedFiles()) {
        GraphImage img = {};
        ASSERT_EQ(LoadGraphImageSimple(nullptr, seed.bytes.data(), static_cast<int>(seed.bytes.size()), 1, &img, 0), 0)
            << seed.name;
        EXPECT_GT(img.Width, 0) << seed.name;
        DisposeGraphImage(&img);
    }
}

TEST_F(ImageRead, CutFilesNeitherCrashNorLeak) {
    // Every kind cut at a spread of lengths goes through the whole chain; the fixture checks that
    // no tracked block outlives a failed load.
    for (const SeedFile& seed : MakeSeedFiles()) {
        // The step of 1 + size/23 tries about two dozen lengths per file, starting from 0.
        for (size_t keep = 0; keep < seed.bytes.size(); keep += 1 + seed.bytes.size() / 23) {
            GraphImage img = {};
            if (LoadGraphImageSimple(nullptr, seed.bytes.data(), static_cast<int>(keep), 1, &img, 1) == 0)
                DisposeGraphImage(&img);
        }
    }
}

// A loader that records the stream position it was handed.
int g_SeenPosition = -1;
// Fails after moving the stream to 5 and writing Width. The next loader sees position 0 and a
// width of 2 only if the chain rewinds and clears between loaders.
int RecordingLoader(DataStream* stream, GraphImage* image) {
    g_SeenPosition = stream->Funcs.Tell(stream->Handle);
    stream->Funcs.Seek(stream->Handle, 5, 0);
    image->Width = 99;  // left behind on failure; the chain clears it before the next loader
    return -1;
}

TEST_F(ImageRead, ChainRewindsAndClearsBeforeEachLoader) {
    g_ImageLoader.UserLoaders[0] = RecordingLoader;
    g_ImageLoader.UserLoaders[1] = RecordingLoader;
    g_ImageLoader.UserLoaderCount = 2;
    const Bytes png = RgbPng(2, 2, 1);
    GraphImage img = {};
    const int rc = LoadGraphImageSimple(nullptr, png.data(), static_cast<int>(png.size()), 1, &img, 0);
    // The hooks are removed before the asserts, so a failure cannot leave them installed for later
    // tests.
    g_ImageLoader.UserLoaderCount = 0;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(g_SeenPosition, 0);
    EXPECT_EQ(img.Width, 2);
    DisposeGraphImage(&img);

    // Ten zero bytes match no loader: -1, and the image keeps its width.
    const Bytes zeros(10, 0);
    img.Width = 7;
    EXPECT_EQ(LoadGraphImageSimple(nullptr, zeros.data(), 10, 1, &img, 0), -1);
    EXPECT_EQ(img.Width, 7);  // not written on failure
}

TEST_F(ImageRead, AlphaCompanionFromFilesAndMemory) {
    WriteFile("pic.png", RgbPng(2, 1, 10));
    WriteFile("pic_a.png", RgbPng(2, 1, 200));
    WriteFile("lone.png", RgbPng(2, 1, 10));
    GraphImage img = {}, alpha = {};
    ASSERT_EQ(LoadGraphImageWithAlpha("pic.png", nullptr, 0, 0, nullptr, 0, 0, &img, &alpha, 0), 0);
    // The companion pic_a.png was made with seed 200 = 0xC8.
    EXPECT_EQ(PixelAt(alpha, 0, 0), 0xC8C9CAu);
    DisposeGraphImage(&img);
    DisposeGraphImage(&alpha);

    alpha.Width = 5;
    // With no companion file the call returns 1 and leaves the alpha image unwritten.
    ASSERT_EQ(LoadGraphImageWithAlpha("lone.png", nullptr, 0, 0, nullptr, 0, 0, &img, &alpha, 0), 1);
    EXPECT_EQ(alpha.Width, 5);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x0A0B0Cu);
    DisposeGraphImage(&img);
    EXPECT_EQ(LoadGraphImageWithAlpha("missing.png", nullptr, 0, 0, nullptr, 0, 0, &img, &alpha, 0), -1);

    const Bytes png = RgbPng(2, 1, 10);
    // A memory image with no alpha data also returns 1.
    EXPECT_EQ(LoadGraphImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, nullptr, 0, 1, &img, &alpha, 0), 1);
    DisposeGraphImage(&img);
    const Bytes a = RgbPng(2, 1, 50);
    ASSERT_EQ(LoadGraphImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, a.data(),
                                      static_cast<int>(a.size()), 1, &img, &alpha, 0),
              0);
    // With seed 50, pixel 1 holds bytes 53, 54, 55.
    EXPECT_EQ(PixelAt(alpha, 1, 0), 0x353637u);
    DisposeGraphImage(&img);
    DisposeGraphImage(&alpha);
    // Only 0 (a file) and 1 (a memory image) name an alpha source; any other value asks for none.
    alpha.Width = 7;
    ASSERT_EQ(LoadGraphImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, a.data(),
                                      static_cast<int>(a.size()), 2, &img, &alpha, 0),
              1);
    EXPECT_EQ(alpha.Width, 7);
    DisposeGraphImage(&img);
    alpha = {};

    // "dir.x/pic" has its alpha picture at "dir_a.x/pic".
    std::remove("pic_a.png");
    std::filesystem::create_directories("dir.x");
    std::filesystem::create_directories("dir_a.x");
    WriteFile("dir.x/pic", RgbPng(1, 1, 1));
    WriteFile("dir_a.x/pic", RgbPng(1, 1, 60));
    ASSERT_EQ(LoadGraphImageWithAlpha("dir.x/pic", nullptr, 0, 0, nullptr, 0, 0, &img, &alpha, 0), 0);
    // Seed 60 gives 0x3C3D3E.
    EXPECT_EQ(PixelAt(alpha, 0, 0), 0x3C3D3Eu);
    DisposeGraphImage(&img);
    DisposeGraphImage(&alpha);
    for (const char* made : {"pic.png", "lone.png", "dir.x", "dir_a.x"}) std::filesystem::remove_all(made);
}

TEST_F(ImageRead, MirroringAndDibOutput) {
    const Bytes png = RgbPng(3, 1, 0);  // pixels P(0,1,2) Q(3,4,5) R(6,7,8)
    GraphImage img = {};
    // A last argument of 1 mirrors each row, so R comes first.
    ASSERT_EQ(LoadGraphImageSimple(nullptr, png.data(), static_cast<int>(png.size()), 1, &img, 1), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x060708u);
    EXPECT_EQ(PixelAt(img, 2, 0), 0x000102u);
    DisposeGraphImage(&img);
    // With 2 the row loads unmirrored, and MirrorGraphImage then reverses it in place.
    ASSERT_EQ(LoadGraphImageSimple(nullptr, png.data(), static_cast<int>(png.size()), 1, &img, 2), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x000102u);
    ASSERT_EQ(MirrorGraphImage(&img), 0);
    EXPECT_EQ(PixelAt(img, 0, 0), 0x060708u);
    EXPECT_EQ(PixelAt(img, 1, 0), 0x030405u);
    DisposeGraphImage(&img);
    GraphImage empty = {};
    empty.Height = 5;
    // An image with no pixels is refused even though its height is set.
    EXPECT_EQ(MirrorGraphImage(&empty), -1);

    BITMAPINFO* info = nullptr;
    void* bits = nullptr;
    // The info and bits come back as tracked blocks that the caller frees.
    ASSERT_EQ(ReadGraphImage(nullptr, png.data(), static_cast<int>(png.size()), 1, 1, 0, nullptr, &info, &bits), 0);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    // A negative height marks top-down rows.
    EXPECT_EQ(info->bmiHeader.biHeight, -1);
    EXPECT_EQ(static_cast<uint8_t*>(bits)[3], 5);  // Q stored blue first
    TrackedFree(info);
    TrackedFree(bits);
}

TEST_F(ImageRead, ConvertToDibHandsOutOrCopies) {
    BITMAPINFO* info = static_cast<BITMAPINFO*>(TrackedCalloc(kDibInfoBytes, __FILE__, __LINE__));
    void* bits = nullptr;
    GraphImage img = {};
    ASSERT_EQ(CreateGraphImageRGB24(4, 2, &img), 0);
    // A 24-bit image whose rows already fit the DIB layout: with flag 0 its own pixels are handed
    // out and the call returns 0; with flag 1 a copy owned by the caller is made and the call
    // returns 1.
    EXPECT_EQ(ConvertGraphImageToDIB(&img, info, &bits, 0, 0), 0);
    EXPECT_EQ(bits, img.Pixels);
    EXPECT_EQ(ConvertGraphImageToDIB(&img, info, &bits, 1, 0), 1);
    EXPECT_NE(bits, img.Pixels);
    TrackedFree(bits);
    DisposeGraphImage(&img);

    ASSERT_EQ(CreateGraphImageARGB32(2, 1, &img), 0);
    static_cast<uint32_t*>(img.Pixels)[0] = 0x80112233u;
    // ARGB32 becomes a 24-bit copy (returns 1), stored blue first: 0x33, then 0x11 at byte 2.
    EXPECT_EQ(ConvertGraphImageToDIB(&img, info, &bits, 0, 0), 1);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    EXPECT_EQ(static_cast<uint8_t*>(bits)[0], 0x33);
    EXPECT_EQ(static_cast<uint8_t*>(bits)[2], 0x11);
    TrackedFree(bits);
    DisposeGraphImage(&img);

    uint8_t indices[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    GraphImage pal = {};
    SetColorDataPalette8(&pal.Format);
    pal.Format.Palette[9] = {1, 2, 3, 0};
    pal.Width = 5;
    pal.Height = 2;
    pal.Pitch = 5;
    pal.Pixels = indices;
    EXPECT_EQ(ConvertGraphImageToDIB(&pal, info, &bits, 0, 0), 1);
    EXPECT_EQ(info->bmiHeader.biBitCount, 8);
    EXPECT_EQ(info->bmiColors[9].rgbRed, 3);
    // A 5-byte row is padded to 8, so byte 8 is indices[5] = 6. Entry 9's brace order puts 3 in
    // red.
    EXPECT_EQ(static_cast<uint8_t*>(bits)[8], 6);  // row 1 starts at stride 8
    TrackedFree(bits);
    TrackedFree(info);
}

TEST_F(ImageRead, SoftImageHandles) {
    const HandleValue h = AddSoftImage();
    EXPECT_EQ(HandleKindOf(h), HANDLE_KIND_SOFTIMAGE);
    const HandleValue h2 = AddSoftImage();
    // A handle with bit 16 flipped is refused.
    EXPECT_EQ(ReleaseSoftImage(h2 ^ (1 << 16)), -1);
    EXPECT_EQ(ReleaseSoftImage(h), 0);
    EXPECT_EQ(ReleaseSoftImage(h), -1);
    // The high water stays at 2 while h2 remains, and drops to 0 once it is released.
    EXPECT_EQ(g_SoftImage.HighWater, 2);
    EXPECT_EQ(ReleaseSoftImage(h2), 0);
    EXPECT_EQ(g_SoftImage.HighWater, 0);
    AddSoftImage();
    // Terminating releases the handle still open.
    EXPECT_EQ(Api_TerminateSoftImage(), 0);
    EXPECT_EQ(g_SoftImage.Count, 0);
}

}  // namespace
