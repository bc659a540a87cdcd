// Midpoint circle geometry for the clip bounds: the points of the outline and the span of the filled
// circle on each row. A circle no taller than the bounds walks its steps, which are then fewer than
// the bounds' rows and cheap; a larger one computes each row of the bounds from the radius without
// walking the steps before it, so a circle costs the rows of the clip bounds it crosses whatever its
// radius. Stateless. Used by the circle kernel and the Direct3D circle backend; both draw exactly the
// points and spans of the stepwise method.
//
// The steps: a = radius, b = 0, e = 3 - 2 radius; while e < 0 only b grows, otherwise a also shrinks
// by 1; a step is taken while a >= b. At step b the state is a = CircleStepColumn(radius, b).
#pragma once

#include <algorithm>
#include <cstdint>

// a at step b (0 <= b <= radius): the largest a with a (a - 1) < radius^2 - b^2.
int64_t CircleStepColumn(int64_t radius, int64_t b);
// The last step b with a >= b (0 for radius 0).
int64_t CircleLastStep(int64_t radius);
// The last step b whose a is still >= k (1 <= k); -1 when none is.
int64_t CircleLastStepReaching(int64_t radius, int64_t k);
// True when every point of the outline lies outside the inclusive bounds because they sit wholly
// inside the ring (every corner nearer the centre than any outline point).
bool CircleRingEnclosesBounds(int64_t x, int64_t y, int64_t radius, int64_t left, int64_t top, int64_t right,
                              int64_t bottom);

// Calls step(a, b, shrinks) for every step in order; shrinks: a decreases after this step. About
// 0.71 radius steps.
template <class Step>
void ForEachCircleStep(int64_t radius, Step&& step) {
    int64_t a = radius, e = 3 - 2 * radius;
    for (int64_t b = 0; a >= b; b++) {
        const bool shrinks = e >= 0;
        step(a, b, shrinks);
        if (shrinks) {
            e += 4 * (b - a) + 10;
            a--;
        } else {
            e += 4 * b + 6;
        }
    }
}

// Calls plot(column, row) for every outline point of a circle of radius >= 0 inside the inclusive
// bounds, as often as the stepwise method lists it (the centre four times for radius 0, the diagonal
// points twice). The order of the calls is not the method's.
template <class Plot>
void ForEachCircleOutlinePoint(int64_t x, int64_t y, int64_t radius, int64_t left, int64_t top, int64_t right,
                               int64_t bottom, Plot&& plot) {
    auto point = [&](int64_t c, int64_t row) {
        if (c >= left && c <= right && row >= top && row <= bottom) plot(c, row);
    };
    if (radius <= bottom - top + 1) {
        ForEachCircleStep(radius, [&](int64_t a, int64_t b, bool) {
            if (b == 0) {
                // the first step's four points, on the axes
                point(x + a, y);
                point(x - a, y);
                point(x, y + a);
                point(x, y - a);
                return;
            }
            point(x + a, y + b);
            point(x - a, y + b);
            point(x + a, y - b);
            point(x - a, y - b);
            point(x + b, y + a);
            point(x - b, y + a);
            point(x + b, y - a);
            point(x - b, y - a);
        });
        return;
    }
    if (CircleRingEnclosesBounds(x, y, radius, left, top, right, bottom)) return;
    const int64_t last = CircleLastStep(radius);
    auto inColumns = [&](int64_t c) { return c >= left && c <= right; };
    const int64_t first = std::max(top, y - radius), end = std::min(bottom, y + radius);
    for (int64_t row = first; row <= end; ++row) {
        const int64_t k = row < y ? y - row : row - y;
        if (k == 0) {
            // the first step's points on the axes
            for (int64_t c : {x + radius, x - radius}) {
                if (inColumns(c)) plot(c, row);
            }
            if (radius == 0 && inColumns(x)) {
                plot(x, row);
                plot(x, row);
            }
            continue;
        }
        if (k == radius && inColumns(x)) plot(x, row);
        // (x +- a, y +- b) at step b = k
        if (k <= last) {
            const int64_t a = CircleStepColumn(radius, k);
            for (int64_t c : {x + a, x - a}) {
                if (inColumns(c)) plot(c, row);
            }
        }
        // (x +- b, y +- a) at the steps whose a is k, cut to the columns inside the bounds
        const int64_t from = std::max<int64_t>(1, CircleLastStepReaching(radius, k + 1) + 1);
        const int64_t to = std::min(last, CircleLastStepReaching(radius, k));
        for (int64_t b = std::max(from, left - x), stop = std::min(to, right - x); b <= stop; ++b) plot(x + b, row);
        for (int64_t b = std::max(from, x - right), stop = std::min(to, x - left); b <= stop; ++b) plot(x - b, row);
    }
}

// Calls span(row, half) once for every row of a filled circle of radius >= 0 between top and bottom
// (inclusive): the row reaches from x - half to x + half, the leftmost and rightmost outline points
// on it, which is the span the stepwise method draws first on that row.
template <class Span>
void ForEachCircleRow(int64_t y, int64_t radius, int64_t top, int64_t bottom, Span&& span) {
    if (radius <= bottom - top + 1) {
        auto row = [&](int64_t at, int64_t half) {
            if (at >= top && at <= bottom) span(at, half);
        };
        ForEachCircleStep(radius, [&](int64_t a, int64_t b, bool shrinks) {
            if (b == 0) {
                row(y, a);
            } else {
                row(y + b, a);
                row(y - b, a);
            }
            // Rows y +- a end at b where a is about to shrink. When a = b that row is y +- b, just
            // drawn; otherwise a lies beyond the last step, so no step reaches the row as y +- b.
            if (shrinks && a > b) {
                row(y + a, b);
                row(y - a, b);
            }
        });
        return;
    }
    const int64_t last = CircleLastStep(radius);
    const int64_t first = std::max(top, y - radius), end = std::min(bottom, y + radius);
    for (int64_t row = first; row <= end; ++row) {
        const int64_t k = row < y ? y - row : row - y;
        // rows within the first octant's steps end at that step's a; the rows above it at the last
        // step that still reaches them
        const int64_t half = k == 0 ? radius : k <= last ? CircleStepColumn(radius, k) : CircleLastStepReaching(radius, k);
        span(row, half);
    }
}
