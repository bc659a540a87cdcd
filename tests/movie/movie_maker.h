// Test movies: Ogg files with a Theora video stream (and optionally a Vorbis sound track) encoded
// from frames the test draws, with the source frames kept for comparison. Also damaged variants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One source frame: XRGB pixels (0x00RRGGBB), top row first.
struct SourceFrame {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

struct MovieRecipe {
    int Width = 64;   // frame size: multiples of 16
    int Height = 48;
    int FpsNumerator = 30;
    int FpsDenominator = 1;
    int Frames = 24;
    int KeyframeInterval = 8;  // at most this many frames from one keyframe to the next
    int PixelFormat = 0;       // 0 4:2:0, 2 4:2:2, 3 4:4:4 (the Theora codes)
    int SoundSeconds10 = 0;    // tenths of a second of sound track (0: none)
    bool VorbisFirst = false;  // the Vorbis stream's pages come first in the file
    bool NoTheora = false;     // only the sound track
    bool PagePerFrame = true;  // else pages of about 4 KB, packets continued across pages
    int Noise = 0;             // amplitude of fixed noise over the colour blocks (large packets)
};

// The sound track: a 440 Hz tone, mono, at this rate.
constexpr int kTrackRate = 22050;

struct TestMovie {
    std::vector<uint8_t> File;
    std::vector<SourceFrame> Frames;
    std::vector<int16_t> Sound;  // the samples the sound track was encoded from
};

// The grey levels that mark frame f in the left (half 0) and right (half 1) of the top band of
// every test frame: the low and high four bits of f, 14 levels apart.
int FrameMarkLevel(int frame, int half);
// The source frame f: a top band of FrameMarkLevel grey, below it blocks of colours that are
// flat over 8 x 8 pixels (so 4:2:0 chroma loses nothing), shifted by one block a frame.
SourceFrame MakeSourceFrame(const MovieRecipe& recipe, int frame);
TestMovie MakeTestMovie(const MovieRecipe& recipe);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The file with `junk` bytes that hold no page put before every `every`-th page from `first` on
// (0 the first page), as a damaged copy or a careless muxer leaves them: the Ogg sync skips them.
std::vector<uint8_t> WithJunkBeforePages(const std::vector<uint8_t>& file, int first, int every, size_t junk);
// BT.601 studio-range colour of an RGB pixel, as the encoder input gets it.
void RgbToYuv(uint32_t rgb, int* y, int* u, int* v);
