// The call codes of the graphics call-sequence harness, shared with its seed tool: an input starts
// with the road, the window flag, the display format, three switches and the system, then each call
// starts with an operation code and, for graphs and drawing, a kind.
#pragma once

enum { kRoadDirect3D, kRoadSurfaces, kRoadSoftware, kRoads };

// Display formats the fake reports: RGB565, RGB555, XRGB8888, a 32-bit format with red and blue
// swapped (none of the three the library knows by name), an 8-bit palette and a 24-bit one.
enum { kFormat565, kFormat555, kFormat8888, kFormatBgr32, kFormat8, kFormat24, kFormats };

// Systems the fake reports (their version codes).
enum { kSystemVista, kSystem8, kSystemOld, kSystems };
constexpr int kSystemVersions[kSystems] = {0x106, 0x108, 0x103};

// Operation codes; ranges give the more common operations more codes.
enum {
    kOpGraph = 0,        // ..2
    kOpDraw = 3,         // ..7
    kOpState = 8,        // ..9
    kOpQuery = 10,
    kOpMask = 11,        // ..12
    kOpLoseDevice = 13,
    kOpChangeMode = 14,
    kOpScreenTarget = 15,
    kOpPresent = 16,
    kOpText = 17,
    kOpLoad = 18,
    kOpCodes = 19
};

// Graph kinds: blank graph, blank graph with settings, derived graph, release, capture, draw target.
enum { kGraphBlank, kGraphBlankEx, kGraphDerive, kGraphRelease, kGraphCapture, kGraphTarget, kGraphKinds };

// Draw kinds, in the order of the front ends: image, stretched, stretched (float), rotated, rotated
// (float), rotated about a pivot, mirrored, quad, clipped, region stretched, vertex list, thick line,
// fill graph, rectangle, filled box, box outline, circle, clear; then a vertex list with depth, which
// only the backends take.
enum {
    kDrawImage,
    kDrawVertexList = 10,
    kDrawThickLine = 11,
    kDrawFillGraph = 12,
    kDrawCircle = 16,
    kDrawClear = 17,
    kDrawDepthList = 18,
    kDrawKinds = 19
};

// Mask calls: make (the mask wanted and its buffers made), switch on or off, free, fill, reverse.
enum { kMaskMake, kMaskEnable, kMaskFree, kMaskFill, kMaskReverse, kMaskKinds };

// Text calls: make a font, draw with a font, draw with the default font, release a font.
enum { kTextMakeFont, kTextDraw, kTextDrawDefault, kTextRelease, kTextKinds };

// Loading calls: a picture file, one with settings, a divided picture, a picture in memory, the
// reload from the files.
enum { kLoadFile, kLoadFileEx, kLoadSplit, kLoadImage, kLoadReload, kLoadKinds };

// Presentation calls: the back screen shown, a part of it copied into the window, the GDI flip mode,
// the menu switched on or off, the intermediate front screen's timer.
enum { kPresentFlip, kPresentCopy, kPresentGdiFlip, kPresentMenu, kPresentTimer, kPresentKinds };

// The state call that sets the restore callback, and the number of state calls.
enum { kStateRestoreCallback = 12, kStateKinds = 18 };
