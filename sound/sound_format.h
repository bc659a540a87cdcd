// The PCM format record of the sound subsystem: WAVEFORMATEX, 18 bytes without gaps, copied and
// compared as 18 bytes. Windows declares it; the host build declares the same packed layout.
#pragma once

#include "base/wintypes.h"

#ifdef QV_WIN32
#include <mmsystem.h>
#include <mmreg.h>
#else
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
#endif

static_assert(sizeof(WAVEFORMATEX) == 18, "the format record is 18 bytes");
constexpr int kWaveFormatBytes = 18;
constexpr WORD kWaveFormatPcm = 1;
