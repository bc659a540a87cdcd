// The call codes of the graphics call-sequence harness, shared with its seed tool: the first
// choice of an input is the road, then each call starts with an operation code and, for graphs and
// drawing, a kind.
#pragma once

enum { kRoadDirect3D, kRoadSurfaces, kRoadSoftware, kRoads };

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
    kOpCodes = 16
};

// Graph kinds: blank graph, blank graph with settings, derived graph, release, capture, draw target.
enum { kGraphBlank, kGraphBlankEx, kGraphDerive, kGraphRelease, kGraphCapture, kGraphTarget, kGraphKinds };

// Draw kinds, in the order of the front ends: image, stretched, stretched (float), rotated, rotated
// (float), rotated about a pivot, mirrored, quad, clipped, region stretched, vertex list, thick line,
// fill graph, rectangle, filled box, box outline, circle, clear.
enum { kDrawImage, kDrawFillGraph = 12, kDrawCircle = 16, kDrawClear = 17, kDrawKinds = 18 };
