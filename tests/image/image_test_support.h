// Shared helpers of the image tests: memory-stream loading and a leak guard over tracked memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"
#include "file/stream.h"
#include "image/color_data.h"
#include "image/image_loaders.h"
#include "image_test_files.h"

inline int LoadWith(ImageLoader loader, const Bytes& bytes, GraphImage* image) {
    InitStreamFuncs();
    DataStream stream{g_MemStreamFuncs, OpenMemStream(bytes.data(), static_cast<int>(bytes.size()))};
    const int rc = loader(&stream, image);
    CloseMemStream(stream.Handle);
    return rc;
}

inline uint32_t PixelAt(const GraphImage& image, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(image.Pixels) + static_cast<size_t>(y) * image.Pitch +
                       static_cast<size_t>(x) * image.Format.PixelByte;
    uint32_t v = 0;
    for (int i = 0; i < image.Format.PixelByte; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

inline std::string& ImageTestLog() {
    static std::string text;
    return text;
}
inline void CaptureImageTestLog(const char* text) { ImageTestLog() += text; }

// Every test of a loader ends with no tracked block of its own alive, and with nothing logged:
// refusing a file is how the chain moves on, not an error worth a log line.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitStreamFuncs();
        liveBlocks_ = g_TrackedMemory.count;
        ImageTestLog().clear();
        g_Log.UserWindowFlag = 1;
        SetDebugOutputSink(CaptureImageTestLog);
    }
    void TearDown() override {
        SetDebugOutputSink(nullptr);
        g_Log.UserWindowFlag = 0;
        EXPECT_EQ(g_TrackedMemory.count, liveBlocks_) << "tracked blocks leaked";
        EXPECT_EQ(ImageTestLog(), "") << "image reading logged";
    }
    int liveBlocks_ = 0;
};
