// The three pre-transformed vertex layouts that Direct3D draws: shapes, images and images with a
// blend graph. Texture pieces carry their four corners as image vertices; the vertex batch holds one
// buffer of each kind; the software polygon kernel draws image vertices too.
#pragma once

#include <cstdint>

struct ShapeVertex {
    float x, y, z, rhw;
    uint32_t Diffuse;  // ARGB
};

struct ImageVertex {
    float x, y, z, rhw;
    uint32_t Diffuse;
    float u, v;
};

struct BlendImageVertex {
    float x, y, z, rhw;
    uint32_t Diffuse;
    uint32_t Specular;
    float u1, v1;  // the blend graph
    float u2, v2;  // the image
};

static_assert(sizeof(ShapeVertex) == 20, "shape vertex layout");
static_assert(sizeof(ImageVertex) == 28, "image vertex layout");
static_assert(sizeof(BlendImageVertex) == 40, "blend image vertex layout");
