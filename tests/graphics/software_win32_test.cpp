// Software rendering asked for before start-up: the screens are software images shown through
// GDI, and what the window shows on the X screen is the cleared back image.
#include <gtest/gtest.h>

#include "api/api_system.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/screen.h"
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


}  // namespace
