// Pictures for the graph tests, made by the tests themselves in the current directory (one of each
// loader's kinds, one with an "_a" alpha picture, one inside a QVA archive, and a grid for divided
// loads), the pixels they decode to, and a graph's pixels read back through the piece locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/handle.h"

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // 0xAARRGGBB, rows top to bottom
    uint32_t At(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};

struct TestPicture {
    const char* path;
    bool alpha;  // the picture or its "_a" picture carries alpha
};
// grad.png, photo.jpg, wide.bmp, tile.tga, raw.dds (with alpha), glass.png with glass_a.png, and
// pack\inner.png from pack.QVA.
extern const TestPicture kTestPictures[7];
// split.png: 64 x 48, an 8 x 8 grid of 8 x 6 cells.
constexpr const char* kSplitPicture = "split.png";

void WriteTestPictures();
// The picture (with its alpha picture's red channel as alpha) decoded by the loader chain.
bool DecodeExpected(const char* path, int mirror, Pixels* out);
// The graph's pixels; false when a piece cannot be locked. Pixels of formats without alpha read 255.
bool ReadGraphPixels(HandleValue graph, Pixels* out);
// The largest difference of one channel between two pictures of one size (-1 for other sizes), over
// red, green and blue, and alpha too when withAlpha.
int LargestDifference(const Pixels& a, const Pixels& b, bool withAlpha);
// "" when handles[0 .. count - 1] hold the cells of kSplitPicture row by row (columns cells of w x h
// to a row), else which ones do not.
std::string CheckSplitCells(const HandleValue* handles, int count, int columns, int w, int h);
// The rectangle (x, y, w, h) of a picture, mirrored left-right when mirror is set.
Pixels Cut(const Pixels& p, int x, int y, int w, int h, bool mirror);
