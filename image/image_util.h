// Small helpers shared by the image loaders and conversions: pixel loads and stores by size, and
// size arithmetic that refuses anything that does not fit in the int sizes tracked memory takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t LoadPixel(const uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
        case 3: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        default:
            return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                   static_cast<uint32_t>(p[3]) << 24;
    }
}

inline void StorePixel(uint8_t* p, int bytes, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    if (bytes >= 2) p[1] = static_cast<uint8_t>(v >> 8);
    if (bytes >= 3) p[2] = static_cast<uint8_t>(v >> 16);
    if (bytes >= 4) p[3] = static_cast<uint8_t>(v >> 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v) { StorePixel(p, 4, v); }
inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LoadLE32(const uint8_t* p) { return LoadPixel(p, 4); }

// a x b as a non-negative int; false when either is negative or the product does not fit.
inline bool ImageBlockSize(int64_t a, int64_t b, int* out) {
    if (a < 0 || b < 0) return false;
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r) || r > INT32_MAX) return false;
    *out = static_cast<int>(r);
    return true;
}

// The DIB row rule: ceil(bits x width / 8) rounded up to a multiple of 4.
inline bool ImageRowPitch(int64_t width, int64_t bitsPerPixel, int* out) {
    if (width < 0 || bitsPerPixel < 0 || width > INT32_MAX || bitsPerPixel > 64) return false;
    const int64_t bytes = (width * bitsPerPixel + 7) / 8;
    const int64_t pitch = (bytes + 3) & ~int64_t{3};
    if (pitch > INT32_MAX) return false;
    *out = static_cast<int>(pitch);
    return true;
}
