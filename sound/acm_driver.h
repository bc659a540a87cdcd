// The seam between the sound decoders and the platform's Audio Compression Manager: the codec
// calls of the WAVE-through-ACM and MPEG audio decoders go through the function table g_AcmDriver.
// The Windows build fills it with msacm32 (acm_driver_win32.cpp); the host build has no codecs, so
// every call there fails, and tests and fuzz harnesses install fakes. Streams are opaque pointers.
#pragma once

#include "sound/sound_format.h"

// One conversion step: source bytes offered and taken, destination room and bytes written.
struct AcmChunk {
    const BYTE* Source;
    DWORD SourceBytes;
    DWORD SourceUsed;
    BYTE* Destination;
    DWORD DestinationBytes;
    DWORD DestinationUsed;
};

struct AcmDriver {
    // The PCM format the codec of `source` converts to; `out` carries the wanted tag on entry.
    long (*FormatSuggest)(const WAVEFORMATEX* source, WAVEFORMATEX* out, DWORD outBytes);
    // A non-real-time conversion stream from `source` to `out`.
    long (*StreamOpen)(void** stream, const WAVEFORMATEX* source, const WAVEFORMATEX* out);
    void (*StreamClose)(void* stream);
    // Output bytes for `sourceBytes` source bytes.
    long (*StreamSize)(void* stream, DWORD sourceBytes, DWORD* outBytes);
    // Converts whole source blocks of the chunk; the result is that of preparing the chunk (the
    // conversion's own result is not reported).
    long (*Convert)(void* stream, AcmChunk* chunk);
    // The largest format record of the installed codecs.
    long (*MaxFormatSize)(DWORD* bytes);
};

extern AcmDriver g_AcmDriver;
AcmDriver MakePlatformAcmDriver();
