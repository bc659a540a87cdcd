// Midpoint circle geometry by row; see circle_steps.h. Radii up to the int range keep every square
// below 2^62, so the sums stay in 64 bits.
#include "softrender/circle_steps.h"

#include <cmath>

namespace {

// floor(sqrt(n)) for 0 <= n < 2^62.
int64_t SquareRootFloor(int64_t n) {
    int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (s > 0 && s * s > n) --s;
    while ((s + 1) * (s + 1) <= n) ++s;
    return s;
}

}  // namespace

int64_t CircleStepColumn(int64_t radius, int64_t b) {
    const int64_t n = radius * radius - b * b;
    if (n <= 0) return 0;
    // s^2 <= n < (s + 1)^2: s (s - 1) < n always, (s + 2)(s + 1) < n never
    const int64_t s = SquareRootFloor(n);
    return s * s + s < n ? s + 1 : s;
}

int64_t CircleLastStep(int64_t radius) {
    // step b >= 1 is taken while b (b - 1) < radius^2 - b^2
    const int64_t rr = radius * radius;
    int64_t b = static_cast<int64_t>(static_cast<double>(radius) / std::sqrt(2.0));
    while (b > 0 && 2 * b * b - b >= rr) --b;
    while (2 * (b + 1) * (b + 1) - (b + 1) < rr) ++b;
    return b;
}

int64_t CircleLastStepReaching(int64_t radius, int64_t k) {
    const int64_t n = radius * radius - k * (k - 1);  // b^2 < n
    return n <= 0 ? -1 : SquareRootFloor(n - 1);
}

bool CircleRingEnclosesBounds(int64_t x, int64_t y, int64_t radius, int64_t left, int64_t top, int64_t right,
                              int64_t bottom) {
    // Every outline point lies at a squared distance of at least radius^2 - radius from the centre.
    const int64_t limit = radius * radius - radius;
    for (int64_t cx : {left, right}) {
        for (int64_t cy : {top, bottom}) {
            const int64_t dx = cx - x, dy = cy - y;
            if (dx > radius || -dx > radius || dy > radius || -dy > radius) return false;
            if (dx * dx + dy * dy >= limit) return false;
        }
    }
    return true;
}
