// MEMIMG creation, views, release and fills.
#include "base/memory.h"
#include "softrender_fixture.h"

namespace {

TEST(MemImg, CreateTwiceFailsAndPitchIsAutomatic) {
    ScopedMemImg a(3, 2, 0);
    EXPECT_EQ(CreateMemImg(a.get(), 3, 2, -1, 0, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(a->Body->Pitch, 16);
    ScopedMemImg b(8, 2, 1);
    EXPECT_EQ(b->Body->Pitch, 32);
    ScopedMemImg c(3, 2, 0, 0, 1);
    EXPECT_EQ(c->Body->Pitch, 16);
    EXPECT_EQ(c.bpp(), 4);
    ScopedMemImg pal(5, 1, 1, 1, 1);
    EXPECT_EQ(pal->Body->PaletteFlag, 1);
    EXPECT_EQ(pal->Body->AlphaFlag, 0);
    EXPECT_EQ(pal.bpp(), 1);
    ScopedMemImg ch8(5, 1, 2, 1, 1);
    EXPECT_EQ(ch8->Body->PaletteFlag, 0);
    EXPECT_EQ(ch8->Body->AlphaFlag, 0);
    ScopedMemImg z(5, 1, 3);
    EXPECT_EQ(z.bpp(), 2);
    EXPECT_EQ(GetMemImgColorData(4, 0, 0), nullptr);
    EXPECT_EQ(GetMemImgColorData(0, 0, 0)->RM, 0xF800u);
    EXPECT_EQ(GetMemImgColorData(1, 1, 0)->AM, 0xFF000000u);
}

// A given pitch with pixels of the image's own: the block is height x pitch bytes, so the pitch
// must hold a row; the caller's pixels may run bottom-up or overlap as the caller wishes.
TEST(MemImg, OwnPixelsNeedAPitchThatHoldsARow) {
    struct Case {
        int format, palette, alpha, pitch;
        bool external;
        int result;
    } cases[] = {
        {1, 0, 0, -16, false, -1}, {1, 0, 0, -2, false, -1}, {1, 0, 0, 0, false, -1},
        {1, 0, 0, 4, false, -1},   {1, 0, 0, 31, false, -1}, {1, 0, 0, 32, false, 0},
        {1, 0, 0, 40, false, 0},   {1, 0, 0, -1, false, 0},  {0, 0, 0, 15, false, -1},
        {0, 0, 0, 16, false, 0},   {0, 0, 1, 16, false, -1}, {0, 0, 1, 32, false, 0},  // RGB565 with alpha: 4 bytes
        {0, 1, 0, 8, false, 0},    {0, 1, 0, 7, false, -1},  {3, 0, 0, 15, false, -1},
        {1, 0, 0, -16, true, 0},   {1, 0, 0, 0, true, 0},    {1, 0, 0, 4, true, 0},
        // rows that start between two pixels
        {1, 0, 0, 33, false, -1},  {1, 0, 0, 42, false, -1}, {0, 0, 0, 17, false, -1},
        {0, 0, 1, 34, false, -1},
    };
    static uint32_t external[8 * 4];
    for (const Case& c : cases) {
        const int live = g_TrackedMemory.count;
        MEMIMG img{};
        // the bottom row first for a negative pitch
        uint8_t* pixels = reinterpret_cast<uint8_t*>(external) + (c.pitch < 0 ? 3 * 8 * 4 : 0);
        const int result = CreateMemImg(&img, 8, 4, c.pitch, 0, c.format, c.palette, c.alpha, 0, c.external ? pixels : nullptr);
        EXPECT_EQ(result, c.result) << "format " << c.format << " alpha " << c.alpha << " pitch " << c.pitch;
        EXPECT_EQ(IsValidMemImg(&img), c.result == 0 ? 1 : 0) << "pitch " << c.pitch;
        if (result == 0) {
            EXPECT_EQ(img.Body->Pitch, c.pitch == -1 ? 32 : c.pitch);
            // every row of the block can be written (ASan would say otherwise)
            FillMemImg(&img, nullptr, 0x5A5A5A5A);
        }
        ReleaseMemImg(&img);
        EXPECT_EQ(g_TrackedMemory.count, live) << "pitch " << c.pitch;
    }
}

TEST(MemImg, ViewsStayInsideTheirParentAndShareTheBody) {
    ScopedMemImg parent(10, 6, 1);
    MEMIMG view{};
    DeriveMemImg(&view, parent.get(), 6, 2, 4, 4);
    ASSERT_EQ(IsValidMemImg(&view), 1);
    EXPECT_EQ(view.Pixels, parent->Pixels + 2 * parent->Body->Pitch + 6 * 4);
    EXPECT_EQ(parent->Body->RefCount, 2);
    MEMIMG refused{};
    DeriveMemImg(&refused, parent.get(), 7, 2, 4, 4);
    EXPECT_EQ(IsValidMemImg(&refused), 0);
    DeriveMemImg(&refused, &view, 0, 0, 4, 5);  // a view of a view stays inside the view
    EXPECT_EQ(IsValidMemImg(&refused), 0);
    ReleaseMemImg(&view);
    EXPECT_EQ(IsValidMemImg(&view), 0);
    parent.Set(9, 5, 0x123456);  // the parent's pixels are still alive (ASan would say otherwise)
    EXPECT_EQ(parent.Get(9, 5), 0x123456u);
    ReleaseMemImg(&view);  // a second release is ignored
}

TEST(MemImg, FillClipsToTheView) {
    ScopedMemImg img(4, 3, 0);
    FillMemImg(img.get(), nullptr, 0x12345);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(img.Get(x, y), 0x2345u);
    const RECT outside = {5, 0, 9, 3};
    FillMemImg(img.get(), &outside, 7);
    const RECT part = {2, 1, 9, 9};
    FillMemImg(img.get(), &part, 7);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(img.Get(x, y), (x >= 2 && y >= 1) ? 7u : 0x2345u);
    MEMIMG z{};
    ASSERT_EQ(CreateZBufferMemImg(&z, 3, 3), 0);
    FillMemImg(&z, nullptr, 0xFFFF);
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(z.Pixels), 0xFFFF);
    ReleaseMemImg(&z);
}

}  // namespace
