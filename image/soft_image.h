// Soft images: decoded images kept under handles of kind 14. Nothing in this program creates one;
// the library end empties the table.
#pragma once

#include "base/handle.h"
#include "image/color_data.h"

struct SoftImage {
    GraphImage Image;
    int Check;
};

constexpr int kSoftImageMax = 8192;

struct SoftImageState {
    SoftImage* Records[kSoftImageMax];
    int Count;
    int HighWater;  // one past the highest slot used since the table was empty; kSoftImageMax: search from 0
    int CheckCounter;
};
extern SoftImageState g_SoftImage;

HandleValue AddSoftImage();
int ReleaseSoftImage(HandleValue handle);
int DeleteAllSoftImages();
int TerminateSoftImage();

// Public entry layer of the decoded-image services.
int Api_TerminateSoftImage();
int Api_CreateGraphImageXRGB32(int width, int height, GraphImage* image);
int Api_DisposeGraphImage(GraphImage* image);
