// A graph manager running on the fake display: DirectDraw mode with Direct3D on a 640 x 480 RGB565
// screen (texture graphs), or software rendering (every graph a software image). Log lines are
// collected, and the tracked-memory count at the start is kept for leak checks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"

class GraphTest : public ::testing::Test {
protected:
    // software 0: Direct3D with texture limits 1..256; 1: software rendering with GDI output.
    void StartGraphs(int software, int depth = 16);
    void SetUp() override;
    void TearDown() override;
    std::string& Log();
    int blocksAtStart_ = 0;
};
