// Software rendering asked for before start-up: the screens are software images shown through
// GDI, and what the window shows on the X screen is the cleared back image.
#include <gtest/gtest.h>

#include "api/api_system.h"
#include "base/strutil.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/present.h"
#include "graphics/screen.h"
#include "softrender/memimg.h"
#include "wine_screen.h"

namespace {

class SoftwareEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(1), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new SoftwareEnvironment);

TEST(SoftwareUnderWine, SettingBeforeStartUpPresentsThroughGdi) {
    EXPECT_EQ(IsSoftwareScreen(), 1);
    EXPECT_EQ(g_ScreenState.GdiOutputMode, 1);
    ASSERT_NE(g_ScreenState.BackImage, nullptr);
    EXPECT_EQ(GetCurrentDevice3DInterface(), nullptr);
    ExpectClientAreaShowsClearColour("software");
    EXPECT_EQ(g_ScreenState.FrontImageStale, 1);
}

// Front-screen drawing continues on what the window shows: the front image is read back from the
// window's client area, here the presented background colour, in the image's own format.
TEST(SoftwareUnderWine, FrontImageIsReadBackFromTheWindow) {
    MEMIMG* front = g_ScreenState.FrontImage;
    ASSERT_NE(front, nullptr);
    FillMemImg(front, nullptr, 0);
    ExpectClientAreaShowsClearColour("software before the read-back");
    ASSERT_EQ(ReadBackFrontScreen(), 0);
    EXPECT_EQ(g_ScreenState.FrontImageStale, 0);
    const ColorData* f = front->Body->Format;
    const uint32_t expected = ((static_cast<uint32_t>(kRed) >> (8 - f->RW)) << f->RL) |
                              ((static_cast<uint32_t>(kGreen) >> (8 - f->GW)) << f->GL) |
                              ((static_cast<uint32_t>(kBlue) >> (8 - f->BW)) << f->BL);
    const uint32_t channels = f->RM | f->GM | f->BM;
    for (const int y : {2, 240, 477}) {
        for (const int x : {2, 320, 637}) {
            uint32_t pixel = 0;
            MemCopy(&pixel, front->Pixels + y * MemImgPitch(front) + x * MemImgPixelByte(front), MemImgPixelByte(front));
            EXPECT_EQ(pixel & channels, expected) << x << "," << y;
        }
    }
}


}  // namespace
