// Checks shared by the graph tests under Wine: every test picture loaded into a graph, and the
// graphs compared with their decoded pictures, within the precision of their pixel format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/handle.h"

struct LoadedPicture {
    const char* path;
    bool alpha;
    HandleValue graph;
};

// Loads every test picture (keep2D as LoadGraphFile takes it); an empty list when one fails.
std::vector<LoadedPicture> LoadEveryTestPicture(int keep2D);
// "" when every graph holds its picture, else what differs. exact: no difference allowed, else the
// rounding of each graph's channel widths.
std::string CompareWithPictures(const std::vector<LoadedPicture>& loaded, bool exact);
// "" when every pixel of the graph shows the colour 0xRRGGBB, within the rounding of its format
// (none when exact), else what differs.
std::string CheckGraphColour(HandleValue graph, uint32_t rgb, bool exact);
// The rounding the pixel format of a graph allows in each channel, in 8-bit terms (alpha too when
// alpha is set).
int Tolerance(HandleValue graph, bool alpha);
