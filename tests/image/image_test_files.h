// Picture files of every kind the loaders read, made in memory by the tests themselves: PNG and
// JPEG through the libraries' own encoders, the rest byte by byte. Also used for fuzz seeds and
// benchmarks.
#pragma once

#include <cstdint>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct PngRecipe {
    int width = 4, height = 3;
    int colourType = 2;  // PNG colour type
    int bitDepth = 8;
    bool interlace = false;
    std::vector<uint8_t> rows;       // packed rows as libpng takes them (bitDepth, colour type)
    std::vector<uint8_t> palette;    // r, g, b triples
    std::vector<uint8_t> trns;       // palette alphas, or the grey / RGB key as 16-bit big-endian values
};
Bytes EncodePng(const PngRecipe& recipe);

// rgb: width x height x components bytes (r, g, b or grey).
Bytes EncodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality, bool progressive);
// A 4 x 4 smooth colour picture and its source pixels (r, g, b).
Bytes SampleJpeg(int width, int height, bool progressive, std::vector<uint8_t>* source);

// BMP: file header + info header (40 bytes, or a larger kind whose further fields are 0) + table
// (already 4 bytes per entry) + data.
Bytes MakeBmp(int width, int height, int bitCount, uint32_t compression, const Bytes& table, const Bytes& data,
              int headerSize = 40);
Bytes MakeTga(int type, int width, int height, int depth, int descriptor, const Bytes& colourMap, int mapEntryBits,
              const Bytes& data, int idLength = 0);
Bytes MakeBgra(uint32_t widths, int width, int height, const Bytes& data);
// DDS with a FourCC block format n (1..5), or fourCC 0 for raw RGB with alpha and the given masks.
Bytes MakeDds(int width, int height, int blockFormat, const Bytes& data, int bitCount = 0, const uint32_t* masks = nullptr,
              int pitch = 0);

void Put16(Bytes* b, uint32_t v);
void Put32(Bytes* b, uint32_t v);

// One small valid file of each kind, named by kind ("png-rgb.png", ...).
struct SeedFile {
    const char* name;
    Bytes bytes;
};
std::vector<SeedFile> MakeSeedFiles();
