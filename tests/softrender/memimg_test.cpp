// MEMIMG creation, views, release and fills.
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
