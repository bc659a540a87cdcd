// Shared pieces of the asset generators: deterministic maths, pictures and their PNG form, file
// output. No state of its own. Called by the make_*.cpp generators.
#include "asset_writer.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

double Sine(double x) {
    // Reduce to [-pi, pi], then to [-pi/2, pi/2] by symmetry, then a Taylor series to x^17.
    const double turns = std::floor(x / (2 * kPi) + 0.5);
    // Subtracting whole turns brings x into about [-pi, pi]. For x = 2.5, turns = floor(0.398 +
    // 0.5) = 0, and the next line maps x to pi - 2.5 = 0.6416, whose sine equals sin 2.5 (about
    // 0.598).
    x -= turns * 2 * kPi;
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 8; ++n) {
        // Each step multiplies by -x^2 over the next two factorial factors. That turns
        // x^(2n-1)/(2n-1)! into the following odd term with its alternating sign.
        term *= -x2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// Shifting by pi/2 reuses the same reduction and series, so cosine is exactly as deterministic as
// sine.
double Cosine(double x) { return Sine(x + kPi / 2); }

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

double SmoothStep(double edge0, double edge1, double x) {
    // The input is clamped before the cubic, so values outside the edges give 0 or 1. For edges 0
    // and 10 with x = 2.5, t = 0.25 and the result is 0.0625 * 2.5 = 0.15625.
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

uint32_t NextNoise(NoiseSource* noise) {
    // Unsigned arithmetic wraps the product modulo 2^32, so the sequence is the same on every
    // machine.
    noise->State = noise->State * 1664525u + 1013904223u;
    return noise->State >> 8;  // the low bits of an LCG repeat too soon
}

// NextNoise leaves 24 bits, so dividing by 2^24 gives a value from 0 up to but not including 1.
double NoiseUnit(NoiseSource* noise) { return NextNoise(noise) / 16777216.0; }
double NoiseSigned(NoiseSource* noise) { return NoiseUnit(noise) * 2 - 1; }

Picture MakePicture(int width, int height, int hasAlpha) {
    Picture p{width, height, hasAlpha, {}};
    // Every picture keeps 4 bytes per pixel even without alpha. The zero fill makes each pixel
    // transparent black.
    p.Data.assign(static_cast<size_t>(width) * height * 4, 0);
    return p;
}

namespace {
// The value is rounded to nearest after clamping: 0.5 gives floor(128.0) = 128.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::floor(Clamp01(v) * 255 + 0.5)); }
}  // namespace

void SetPixel(Picture* picture, int x, int y, Rgba c) {
    // Coordinates off the picture are ignored, so shapes may be drawn past the edges.
    if (x < 0 || y < 0 || x >= picture->Width || y >= picture->Height) return;
    uint8_t* p = &picture->Data[(static_cast<size_t>(y) * picture->Width + x) * 4];
    p[0] = ToByte(c.R);
    p[1] = ToByte(c.G);
    p[2] = ToByte(c.B);
    p[3] = ToByte(c.A);
}

// There is no range check here, so callers pass coordinates inside the picture.
Rgba GetPixel(const Picture& picture, int x, int y) {
    const uint8_t* p = &picture.Data[(static_cast<size_t>(y) * picture.Width + x) * 4];
    return Rgba{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

void BlendPixel(Picture* picture, int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= picture->Width || y >= picture->Height || c.A <= 0) return;
    const Rgba d = GetPixel(*picture, x, y);
    // This is source-over with straight alpha. Half-transparent red over opaque blue gives a = 0.5
    // + 1 * 0.5 = 1, with R and B both 0.5.
    const double a = c.A + d.A * (1 - c.A);
    if (a <= 0) return;
    SetPixel(picture, x, y,
             Rgba{(c.R * c.A + d.R * d.A * (1 - c.A)) / a, (c.G * c.A + d.G * d.A * (1 - c.A)) / a,
                  (c.B * c.A + d.B * d.A * (1 - c.A)) / a, a});
}

namespace {
// libpng calls this with each block of output. The vector comes from the io pointer set by
// png_set_write_fn and is appended to.
void AppendPngData(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void FlushNothing(png_structp) {}
}  // namespace

std::vector<uint8_t> EncodePng(const Picture& picture) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    const int channels = picture.HasAlpha ? 4 : 3;
    std::vector<uint8_t> rows(static_cast<size_t>(picture.Width) * picture.Height * channels);
    for (size_t i = 0, n = static_cast<size_t>(picture.Width) * picture.Height; i < n; ++i) {
        // Only the first channels bytes of each 4-byte pixel are copied, so an RGB file drops the
        // alpha byte.
        for (int c = 0; c < channels; ++c) rows[i * channels + c] = picture.Data[i * 4 + c];
    }
    std::vector<png_bytep> rowPointers(picture.Height);
    for (int y = 0; y < picture.Height; ++y) rowPointers[y] = &rows[static_cast<size_t>(y) * picture.Width * channels];
    // libpng jumps back here on any error during writing. The structures are then freed and an
    // empty vector is returned, the same result as a failed setup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPngData, FlushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, picture.Width, picture.Height, 8,
                 picture.HasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The error_code overload keeps a folder failure from throwing. Any problem then shows up when
// fopen fails.
int WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return -1;
    }
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, because buffered bytes may fail to write only when the file is
    // closed. The result is 0 only if every byte was written and the close succeeded.
    return std::fclose(f) == 0 && whole ? 0 : -1;
}

void PutLe16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 0x12345678 becomes the bytes 78 56 34 12.
void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}
void PutBe16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}
// The high half goes first, so 0x12345678 becomes the bytes 12 34 56 78.
void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}
