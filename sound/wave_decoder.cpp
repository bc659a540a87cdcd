// RIFF WAVE decoding: the PCM method (read straight from the stream) and the Audio Compression
// Manager method (WAVE of other codecs; MPEG audio shares its refill, seek and close). Every size
// the file declares is checked against the bytes the stream really holds before it is used.
// Stateless; called through the decoder front end (sound_decoder.cpp).
#include <climits>

#include "base/memory.h"
#include "base/strutil.h"
#include "image/image_stream.h"
#include "sound/acm_driver.h"
#include "sound/sound_decoder.h"

static uint32_t GetU32(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Header steps shared by both openers: "RIFF", "WAVE", then a "fmt " chunk first. Its body is read
// into a new zeroed block of at least 18 bytes (*body, the caller frees it). 0 or -1.
static int ReadWaveFormatChunk(SoundDecoder* d, BYTE** body) {
    DataStream* s = &d->Stream;
    BYTE h[12];
    if (!ImageStreamRead(s, h, 12) || MemCompare(h, "RIFF", 4) != 0 || MemCompare(h + 8, "WAVE", 4) != 0) return -1;
    if (!ImageStreamRead(s, h, 8) || MemCompare(h, "fmt ", 4) != 0) return -1;
    const uint32_t size = GetU32(h + 4);
    // A format too short to hold its tag, or longer than what follows it, is refused.
    if (size < 2 || size > static_cast<uint32_t>(ImageStreamRemaining(s))) return -1;
    d->FormatChunkPos = ImageStreamTell(s);
    d->FormatChunkSize = static_cast<int>(size);
    const int blockSize = size < kWaveFormatBytes ? kWaveFormatBytes : static_cast<int>(size);
    BYTE* block = static_cast<BYTE*>(LibraryCalloc(blockSize));
    if (block == nullptr) return -1;
    if (!ImageStreamRead(s, block, static_cast<int>(size))) {
        TrackedFree(block);
        return -1;
    }
    *body = block;
    return 0;
}

// Walks from the end of the format chunk to the "data" chunk and leaves the stream on its first
// byte. The data size is cut to what the stream holds. 0 or -1.
static int FindWaveDataChunk(SoundDecoder* d) {
    DataStream* s = &d->Stream;
    int64_t pos = static_cast<int64_t>(d->FormatChunkPos) + d->FormatChunkSize + (d->FormatChunkSize & 1);
    ImageStreamSeek(s, 0, 2);
    const int64_t end = ImageStreamTell(s);
    for (;;) {
        if (pos + 8 > end) return -1;
        ImageStreamSeek(s, static_cast<int>(pos), 0);
        BYTE h[8];
        if (!ImageStreamRead(s, h, 8)) return -1;
        const uint32_t size = GetU32(h + 4);
        if (MemCompare(h, "data", 4) == 0) {
            d->DataPos = static_cast<int>(pos + 8);
            const int64_t left = end - d->DataPos;
            d->DataSize = static_cast<int>(size < left ? size : left);
            return 0;
        }
        pos += 8 + static_cast<int64_t>(size) + (size & 1);
    }
}

// A 16-byte PCM format has no cbSize: the sample width follows from the block and the channels.
static void CompleteShortPcmFormat(WAVEFORMATEX* f, int chunkSize) {
    if (f->wFormatTag != kWaveFormatPcm || chunkSize != 16 || f->nChannels == 0) return;
    f->wBitsPerSample = static_cast<WORD>(f->nBlockAlign / f->nChannels * 8);
    f->cbSize = 0;
}

int OpenWavePcmDecoder(SoundDecoder* d) {
    BYTE* body = nullptr;
    if (ReadWaveFormatChunk(d, &body) != 0) return -1;
    WAVEFORMATEX& f = d->OutFormat;
    MemFill(&f, 0, kWaveFormatBytes);
    MemCopy(&f, body, static_cast<size_t>(d->FormatChunkSize < kWaveFormatBytes ? d->FormatChunkSize : kWaveFormatBytes));
    TrackedFree(body);
    if (f.wFormatTag != kWaveFormatPcm || !IsUsablePcmFormat(&f)) return -1;
    CompleteShortPcmFormat(&f, d->FormatChunkSize);
    if (FindWaveDataChunk(d) != 0) return -1;
    // One second of sound per refill, but never more than the sound itself.
    const int second = static_cast<int>(f.nAvgBytesPerSec);
    d->OutBufferSize = d->DataSize < second ? (d->DataSize > 0 ? d->DataSize : 1) : second;
    d->Method = SOUND_DECODER_PCM;
    return 0;
}

int ReadWavePcmChunk(SoundDecoder* d) {
    const int left = d->DataPos + d->DataSize - ImageStreamTell(&d->Stream);
    if (left <= 0) return -1;
    const int want = left < d->OutBufferSize ? left : d->OutBufferSize;
    const int got = d->Stream.Funcs.Read(d->OutBuffer, 1, static_cast<size_t>(want), d->Stream.Handle);
    if (got <= 0) return -1;
    d->OutValid = got;
    return 0;
}

int SeekWavePcmDecoder(SoundDecoder* d, int sample) {
    const int64_t target = static_cast<int64_t>(sample) * d->OutFormat.nBlockAlign;
    const int64_t at = d->DataPos + (target < d->DataSize ? target : d->DataSize);
    ImageStreamSeek(&d->Stream, static_cast<int>(at), 0);
    d->OutValid = 0;
    d->OutReadPos = 0;
    d->PcmPos = static_cast<int>(target);
    return 0;
}

// Releases the conversion state, whichever parts exist.
int CloseAcmDecoder(SoundDecoder* d) {
    AcmDecoderState& a = d->Acm;
    TrackedFree(a.SourceFormat);
    a.SourceFormat = nullptr;
    if (a.MainStream != nullptr) g_AcmDriver.StreamClose(a.MainStream);
    a.MainStream = nullptr;
    TrackedFree(a.SourceData);
    a.SourceData = nullptr;
    return 0;
}

int StartAcmConversion(SoundDecoder* d, int bufferNumerator, int bufferDenominator) {
    AcmDecoderState& a = d->Acm;
    MemFill(&d->OutFormat, 0, kWaveFormatBytes);
    d->OutFormat.wFormatTag = kWaveFormatPcm;
    if (g_AcmDriver.FormatSuggest(a.SourceFormat, &d->OutFormat, kWaveFormatBytes) != 0 ||
        !IsUsablePcmFormat(&d->OutFormat)) {
        CloseAcmDecoder(d);
        return -1;
    }
    a.SourceSize = d->DataSize;
    a.SourceData = static_cast<BYTE*>(LibraryAlloc(a.SourceSize));
    if (a.SourceData == nullptr || !ImageStreamRead(&d->Stream, a.SourceData, a.SourceSize)) {
        CloseAcmDecoder(d);
        return -1;
    }
    ImageStreamSeek(&d->Stream, d->DataPos, 0);
    a.MainSourcePos = 0;
    if (g_AcmDriver.StreamOpen(&a.MainStream, a.SourceFormat, &d->OutFormat) != 0) {
        a.MainStream = nullptr;
        CloseAcmDecoder(d);
        return -1;
    }
    d->OutBufferSize = static_cast<int>(static_cast<int64_t>(d->OutFormat.nAvgBytesPerSec) * bufferNumerator /
                                        bufferDenominator);
    d->Method = SOUND_DECODER_ACM;
    return 0;
}

int OpenWaveAcmDecoder(SoundDecoder* d) {
    AcmDecoderState& a = d->Acm;
    a.SourceFormat = nullptr;
    a.MainStream = nullptr;
    a.SourceData = nullptr;
    a.SampleCount = -1;
    BYTE* body = nullptr;
    if (ReadWaveFormatChunk(d, &body) != 0) return -1;
    a.SourceFormat = reinterpret_cast<WAVEFORMATEX*>(body);
    WAVEFORMATEX& f = *a.SourceFormat;
    CompleteShortPcmFormat(&f, d->FormatChunkSize);
    // The codec reads cbSize bytes behind the record: they must lie in the chunk.
    const int held = d->FormatChunkSize < kWaveFormatBytes ? kWaveFormatBytes : d->FormatChunkSize;
    if (f.nChannels == 0 || f.nBlockAlign == 0 || f.nAvgBytesPerSec == 0 ||
        (f.wFormatTag != kWaveFormatPcm && kWaveFormatBytes + f.cbSize > held) || FindWaveDataChunk(d) != 0) {
        CloseAcmDecoder(d);
        return -1;
    }
    return StartAcmConversion(d, 1, 1);
}

// One conversion step of the refill: 0, -1 when the data has ended (no source left, or the codec
// made nothing of it), -2 when the codec failed.
static int ConvertAcmStep(SoundDecoder* d) {
    AcmDecoderState& a = d->Acm;
    if (a.MainSourcePos == a.SourceSize) return -1;
    AcmChunk chunk;
    MemFill(&chunk, 0, sizeof chunk);
    const int left = a.SourceSize - a.MainSourcePos;
    chunk.Source = a.SourceData + a.MainSourcePos;
    chunk.SourceBytes = static_cast<DWORD>(left < 2048 ? left : 2048);
    chunk.Destination = d->OutBuffer;
    chunk.DestinationBytes = static_cast<DWORD>(d->OutBufferSize);
    // From here the buffer may be overwritten: its earlier output is no longer there to step back into.
    d->OutReadPos = 0;
    // A conversion that fails gives up the rest of the source, as one that makes nothing does: going
    // on later from where it stopped would deliver sound that belongs further back than the reader
    // has been told.
    if (g_AcmDriver.Convert(a.MainStream, &chunk) != 0) {
        d->OutValid = 0;
        a.MainSourcePos = a.SourceSize;
        a.Failed = 1;
        return -2;
    }
    // A codec never reports more than it was offered; the sums stay inside the two blocks.
    const DWORD used = chunk.SourceUsed < chunk.SourceBytes ? chunk.SourceUsed : chunk.SourceBytes;
    const DWORD made = chunk.DestinationUsed < chunk.DestinationBytes ? chunk.DestinationUsed : chunk.DestinationBytes;
    d->OutValid = static_cast<int>(made);
    a.MainSourcePos += static_cast<int>(used);
    if (made == 0) {
        d->OutValid = 0;
        a.MainSourcePos = a.SourceSize;
        return -1;
    }
    return 0;
}

int ConvertAcmChunk(SoundDecoder* d) { return ConvertAcmStep(d) == 0 ? 0 : -1; }

// A seek that cannot reach its sample because the codec failed on the way leaves the decoder at
// its end (the next read delivers nothing) and answers -1; one that runs past the end of the data
// answers 0, as a seek past the end of plain PCM does.
int SeekAcmDecoder(SoundDecoder* d, int sample) {
    AcmDecoderState& a = d->Acm;
    const int target = sample * d->OutFormat.nBlockAlign;
    // The buffer still holds the output from PcmPos - OutReadPos on: a seek back into it only moves
    // the read position, where converting again from the start would cost the whole way there.
    if (target < d->PcmPos && target >= d->PcmPos - d->OutReadPos) {
        const int back = d->PcmPos - target;
        d->OutReadPos -= back;
        d->OutValid += back;
        d->PcmPos = target;
        return 0;
    }
    // Backwards, the conversion starts again from the start of the data; so it does for a target
    // beyond what the buffer holds once the conversion has failed: the codec gave up the rest of its
    // source there, and the sound is still to be had from the start. Data that simply ended has
    // nothing beyond it to convert again.
    const bool failedShort = a.Failed && target >= d->PcmPos + d->OutValid;
    if (target < d->PcmPos || failedShort) {
        if (a.MainStream != nullptr) g_AcmDriver.StreamClose(a.MainStream);
        a.MainStream = nullptr;
        if (g_AcmDriver.StreamOpen(&a.MainStream, a.SourceFormat, &d->OutFormat) != 0) a.MainStream = nullptr;
        a.MainSourcePos = 0;
        d->OutValid = 0;
        d->OutReadPos = 0;
        d->PcmPos = 0;
        // Without a stream the sound has no more data.
        if (a.MainStream == nullptr) {
            a.MainSourcePos = a.SourceSize;
            a.Failed = 1;
            return -1;
        }
        a.Failed = 0;
    }
    while (target > d->PcmPos + d->OutValid) {
        d->PcmPos += d->OutValid;
        d->OutValid = 0;
        d->OutReadPos = 0;
        const int step = ConvertAcmStep(d);
        // Past the end of the data the next read delivers nothing, and so it does after a codec
        // that failed (the rest of the source is given up), but that seek fell short of its sample.
        if (step != 0) return step == -2 ? -1 : 0;
    }
    const int step = target - d->PcmPos;
    d->OutReadPos += step;
    d->PcmPos += step;
    d->OutValid -= step;
    return 0;
}

int GetAcmPcmSize(SoundDecoder* d) {
    const AcmDecoderState& a = d->Acm;
    if (a.SampleCount >= 0) {
        const int64_t size = static_cast<int64_t>(a.SampleCount) * d->OutFormat.nBlockAlign;
        return size <= INT_MAX ? static_cast<int>(size) : -1;
    }
    DWORD out = 0;
    if (a.MainStream == nullptr) return -1;  // a conversion that could not be opened again
    if (g_AcmDriver.StreamSize(a.MainStream, static_cast<DWORD>(a.SourceSize), &out) != 0 || out > INT_MAX) return -1;
    return static_cast<int>(out);
}
