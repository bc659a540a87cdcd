// Windows build: the codec driver table over the Audio Compression Manager (msacm32).
#include <windows.h>

#include "sound/sound_format.h"  // the multimedia types come first

#include <msacm.h>

#include "base/strutil.h"
#include "sound/acm_driver.h"

// Fills the codec driver table with thin wrappers over msacm32, and on 32-bit builds checks that
// the conversion header is 84 bytes. Each entry turns the opaque stream pointer back into an ACM
// stream handle and the const format records into the mutable pointers the ACM calls take, and
// passes the MMRESULT back as a long. Convert builds a zeroed header over the chunk's two buffers,
// prepares it, converts, copies the used counts back and unprepares it.
static_assert(sizeof(void*) != 4 || sizeof(ACMSTREAMHEADER) == 84, "conversion header size");

namespace {

HACMSTREAM Stream(void* p) { return reinterpret_cast<HACMSTREAM>(p); }
WAVEFORMATEX* Format(const WAVEFORMATEX* f) { return const_cast<WAVEFORMATEX*>(f); }

long StreamOpen(void** stream, const WAVEFORMATEX* source, const WAVEFORMATEX* out) {
    HACMSTREAM has = nullptr;
    const MMRESULT r =
        acmStreamOpen(&has, nullptr, Format(source), Format(out), nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    *stream = r == 0 ? reinterpret_cast<void*>(has) : nullptr;
    return static_cast<long>(r);
}

long StreamSize(void* stream, DWORD sourceBytes, DWORD* outBytes) {
    return static_cast<long>(acmStreamSize(Stream(stream), sourceBytes, outBytes, ACM_STREAMSIZEF_SOURCE));
}

long Convert(void* stream, AcmChunk* chunk) {
    ACMSTREAMHEADER header;
    // Prepare needs the header's status and reserved fields zeroed; only the buffer fields are set
    // below.
    MemFill(&header, 0, sizeof header);
    header.cbStruct = sizeof header;
    header.pbSrc = const_cast<BYTE*>(chunk->Source);
    header.cbSrcLength = chunk->SourceBytes;
    header.pbDst = chunk->Destination;
    header.cbDstLength = chunk->DestinationBytes;
    const MMRESULT prepared = acmStreamPrepareHeader(Stream(stream), &header, 0);
    if (prepared != 0) return static_cast<long>(prepared);
    // With block alignment only whole source blocks are converted; the remainder shows up as
    // SourceBytes minus SourceUsed.
    acmStreamConvert(Stream(stream), &header, ACM_STREAMCONVERTF_BLOCKALIGN);
    chunk->SourceUsed = header.cbSrcLengthUsed;
    chunk->DestinationUsed = header.cbDstLengthUsed;
    acmStreamUnprepareHeader(Stream(stream), &header, 0);
    return 0;
}

long MaxFormatSize(DWORD* bytes) {
    return static_cast<long>(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, bytes));
}

}  // namespace

AcmDriver MakePlatformAcmDriver() {
    AcmDriver d{};
    // The tag flag makes the suggestion keep out's wFormatTag and choose the rest.
    d.FormatSuggest = [](const WAVEFORMATEX* source, WAVEFORMATEX* out, DWORD outBytes) -> long {
        return static_cast<long>(acmFormatSuggest(nullptr, Format(source), out, outBytes, ACM_FORMATSUGGESTF_WFORMATTAG));
    };
    d.StreamOpen = StreamOpen;
    d.StreamClose = [](void* stream) { acmStreamClose(Stream(stream), 0); };
    d.StreamSize = StreamSize;
    d.Convert = Convert;
    d.MaxFormatSize = MaxFormatSize;
    return d;
}
