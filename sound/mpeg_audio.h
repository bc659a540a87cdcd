// MPEG audio decoding: frame headers and the MPEG opener of the sound decoder (mpeg_audio.cpp).
#pragma once

#include <cstdint>

#include "sound/sound_decoder.h"

struct MpegFrameHeader {
    uint8_t Layer;         // 0 layer I, 1 layer II, 2 layer III
    uint8_t Version;       // 0 MPEG-1, 1 MPEG-2
    uint8_t BitrateIndex;  // 1..14
    uint8_t RateIndex;     // 0..2
    uint8_t PaddingBit;
    uint8_t Channels;      // 1 single channel, else 2
    int32_t SampleRate;    // Hz
    int32_t Bitrate;       // kbit/s
    int32_t FrameBytes;    // the whole frame, header included
    int32_t FrameSamples;  // per channel
};

constexpr WORD kWaveFormatMpegLayer3 = 85;
constexpr int kMpegLayer3FormatBytes = 30;

// 0 for a valid header; -2 without the 12 sync bits; -1 for a reserved layer, a free-format or
// forbidden bitrate index, or a reserved sampling-frequency index. Fields are filled while reading,
// so a refused header leaves some set.
int ParseMpegAudioHeader(const BYTE* header, MpegFrameHeader* out);
