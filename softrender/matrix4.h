// The 4 x 4 matrix record. It lives below graphics because the draw state, which the kernels read,
// carries the transform matrices; the maths on it is graphics/device/matrix.h's.
#pragma once

// Row-major, element [row][column] at row * 4 + column; row vectors multiplied from the left.
struct Matrix4 {
    float m[4][4];
};
