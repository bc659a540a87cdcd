// Shared pieces of the asset generators: deterministic maths (the pictures and sounds must come
// out the same on every machine, so no library sine or random source is used), a picture buffer
// with its PNG writer, and whole-file output. Used by every make_*.cpp of the generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

// Sine and cosine from range reduction and a fixed series, only basic IEEE operations.
double Sine(double x);
double Cosine(double x);
double Clamp01(double v);
double SmoothStep(double edge0, double edge1, double x);

// A small linear congruential generator: the same numbers everywhere.
struct NoiseSource {
    uint32_t State;
};
uint32_t NextNoise(NoiseSource* noise);
double NoiseUnit(NoiseSource* noise);    // 0 to 1
double NoiseSigned(NoiseSource* noise);  // -1 to 1

// A colour with straight (not premultiplied) alpha, channels 0 to 1.
struct Rgba {
    double R, G, B, A;
};

struct Picture {
    int Width;
    int Height;
    int HasAlpha;               // 1: RGBA file; 0: RGB file (black is the transparent colour)
    std::vector<uint8_t> Data;  // 4 bytes per pixel, RGBA, rows top down
};

Picture MakePicture(int width, int height, int hasAlpha);
void SetPixel(Picture* picture, int x, int y, Rgba colour);
Rgba GetPixel(const Picture& picture, int x, int y);
// Fills every pixel with the mean of shade(x, y) over 4 x 4 points inside the pixel (coordinates
// in pixels, pixel centres at .5), averaged with premultiplied alpha so edges stay clean.
template <typename Shade>
void ShadePicture(Picture* picture, int left, int top, int width, int height, Shade shade) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const Rgba c = shade(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0);
                    r += c.R * c.A;
                    g += c.G * c.A;
                    b += c.B * c.A;
                    a += c.A;
                }
            }
            Rgba out{0, 0, 0, a / 16.0};
            if (a > 0) out = Rgba{r / a, g / a, b / a, a / 16.0};
            SetPixel(picture, left + x, top + y, out);
        }
    }
}
// Draws a colour over the pixel with the given coverage (source-over).
void BlendPixel(Picture* picture, int x, int y, Rgba colour);

// The file bytes of a PNG of the picture (8 bits per channel, RGB or RGBA, no time stamp).
std::vector<uint8_t> EncodePng(const Picture& picture);

// Writes the bytes, making the folders of the path; 0 or -1.
int WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

void PutLe16(std::vector<uint8_t>* out, uint32_t v);
void PutLe32(std::vector<uint8_t>* out, uint32_t v);
void PutBe16(std::vector<uint8_t>* out, uint32_t v);
void PutBe32(std::vector<uint8_t>* out, uint32_t v);

// The generators, each writing its files under the output folder with the game's names.
int MakePictures(const std::string& outDir);  // graphic/*.png
int MakeSounds(const std::string& outDir);    // se/KEB/*.WAV, se/RUZ/*.WAV
int MakeMusic(const std::string& outDir);     // bgm/*.MID
int MakeIcon(const std::string& path);        // the program icon (.ico)
int MakeDemos(const std::string& outDir);     // demo/demo0.dem to demo2.dem
