// The three pre-transformed vertex layouts that Direct3D draws: shapes, images and images with a
// blend graph. Texture pieces carry their four corners as image vertices; the vertex batch holds one
// buffer of each kind.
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

constexpr uint32_t kShapeVertexFormat = 0x44;
constexpr uint32_t kImageVertexFormat = 0x144;
constexpr uint32_t kBlendImageVertexFormat = 0x2C4;

// The vertex batch of a device record holds one buffer per kind: 0 shapes, 1 images, 2 blend images.
constexpr int kShapeBatchCapacity = 3225;
constexpr int kImageBatchCapacity = 2340;
constexpr int kBlendImageBatchCapacity = 1638;
