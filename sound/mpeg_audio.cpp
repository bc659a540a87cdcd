// MPEG audio (layers I to III of MPEG-1 and MPEG-2): the frame header parser and the opener that
// walks the frames between the leading and trailing tags and hands the stream to the Audio
// Compression Manager method. Stateless; the opener is the last of the decoder front end's chain.
#include "sound/mpeg_audio.h"

#include <climits>

#include "base/memory.h"
#include "base/strutil.h"
#include "image/image_stream.h"
#include "sound/acm_driver.h"

// kbit/s by bitrate index 0..14 (index 0, free format, has no rate).
static const int kMpeg1Bitrates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
};
static const int kMpeg2Bitrates[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layers II and III
};
static const int kSampleRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

int ParseMpegAudioHeader(const BYTE* header, MpegFrameHeader* out) {
    if (header[0] != 0xFF || (header[1] & 0xF0) != 0xF0) return -2;
    out->Version = (header[1] & 0x08) ? 0 : 1;
    const int layerBits = (header[1] >> 1) & 3;
    if (layerBits == 0) return -1;
    out->Layer = static_cast<uint8_t>(3 - layerBits);
    out->BitrateIndex = static_cast<uint8_t>(header[2] >> 4);
    // Free format (index 0) gives no frame length to walk by, and index 15 is forbidden.
    if (out->BitrateIndex == 0 || out->BitrateIndex == 15) return -1;
    out->Bitrate = out->Version == 0 ? kMpeg1Bitrates[out->Layer][out->BitrateIndex]
                                     : kMpeg2Bitrates[out->Layer == 0 ? 0 : 1][out->BitrateIndex];
    out->RateIndex = static_cast<uint8_t>((header[2] >> 2) & 3);
    if (out->RateIndex == 3) return -1;
    out->SampleRate = kSampleRates[out->Version][out->RateIndex];
    out->PaddingBit = static_cast<uint8_t>((header[2] >> 1) & 1);
    out->Channels = (header[3] >> 6) == 3 ? 1 : 2;
    const uint32_t bitrate = static_cast<uint32_t>(out->Bitrate), rate = static_cast<uint32_t>(out->SampleRate);
    if (out->Layer == 0) {
        out->FrameSamples = 384;
        out->FrameBytes = static_cast<int>((12000 * bitrate / rate + out->PaddingBit) * 4);
    } else if (out->Layer == 2 && out->Version == 1) {
        out->FrameSamples = 576;
        out->FrameBytes = static_cast<int>(72000 * bitrate / rate + out->PaddingBit);
    } else {
        out->FrameSamples = 1152;
        out->FrameBytes = static_cast<int>(144000 * bitrate / rate + out->PaddingBit);
    }
    return 0;
}

static bool ReadByte(DataStream* s, BYTE* b) { return ImageStreamRead(s, b, 1); }

// Where the frames may start: behind a leading ID3v2 tag, else 0.
static int64_t LeadingTagEnd(DataStream* s) {
    BYTE t[10];
    if (!ImageStreamRead(s, t, 10) || MemCompare(t, "ID3", 3) != 0) return 0;
    int64_t start = (static_cast<int64_t>(t[6]) << 21) + (t[7] << 14) + (t[8] << 7) + t[9] + 10;
    if (t[3] == 4 && (t[5] & 0x10)) start += 10;
    return start;
}

int OpenMp3AcmDecoder(SoundDecoder* d) {
    AcmDecoderState& a = d->Acm;
    a.SourceFormat = nullptr;
    a.SourceData = nullptr;
    a.MainStream = nullptr;
    a.SampleCount = 0;
    DataStream* s = &d->Stream;
    ImageStreamSeek(s, 0, 2);
    const int size = ImageStreamTell(s);
    ImageStreamSeek(s, 0, 0);
    const int64_t start = LeadingTagEnd(s);
    int tag = 0;
    if (size > 128) {
        ImageStreamSeek(s, size - 128, 0);
        BYTE t[3];
        if (ImageStreamRead(s, t, 3) && MemCompare(t, "TAG", 3) == 0) tag = 128;
    }
    const int64_t limit = size - tag;
    if (start >= size) return -1;

    // The frame walk: scan for a sync, then hop from header to header.
    ImageStreamSeek(s, static_cast<int>(start), 0);
    int64_t first = -1, end = 0, samples = 0;
    MpegFrameHeader h;
    for (;;) {
        BYTE b[4];
        if (!ReadByte(s, &b[0])) break;
        if (b[0] != 0xFF) continue;
        if (!ReadByte(s, &b[1])) break;
        if ((b[1] & 0xF0) != 0xF0) continue;
        if (!ImageStreamRead(s, b + 2, 2)) break;
        if (ParseMpegAudioHeader(b, &h) != 0) return -1;
        const int64_t at = ImageStreamTell(s) - 4;
        if (first < 0) first = at;
        samples += h.FrameSamples;
        if (samples > INT_MAX) return -1;
        end = at + h.FrameBytes;
        if (end >= limit) {
            end = limit;
            break;
        }
        ImageStreamSeek(s, h.FrameBytes - 4, 1);
    }
    if (first < 0 || end <= first) return -1;
    a.SampleCount = static_cast<int>(samples);

    BYTE b[4];
    ImageStreamSeek(s, static_cast<int>(first), 0);
    if (!ImageStreamRead(s, b, 4) || ParseMpegAudioHeader(b, &h) != 0) return -1;

    DWORD formatBytes = 0;
    if (g_AcmDriver.MaxFormatSize(&formatBytes) != 0) formatBytes = 32;
    if (formatBytes < kMpegLayer3FormatBytes) formatBytes = kMpegLayer3FormatBytes;
    if (formatBytes > 0x10000) return -1;
    BYTE* f = static_cast<BYTE*>(LibraryCalloc(static_cast<int>(formatBytes)));
    if (f == nullptr) return -1;
    const auto put16 = [f](int at, int v) {
        f[at] = static_cast<BYTE>(v);
        f[at + 1] = static_cast<BYTE>(v >> 8);
    };
    const auto put32 = [&](int at, int v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, (v >> 16) & 0xFFFF);
    };
    put16(0, kWaveFormatMpegLayer3);
    put16(2, h.Channels);
    put32(4, h.SampleRate);
    put32(8, h.Bitrate * 1000 / 8);
    put16(12, 1);                             // nBlockAlign
    put16(16, kMpegLayer3FormatBytes - 18);   // cbSize
    put16(18, 1);                             // wID: MPEG
    put32(20, h.PaddingBit);                  // fdwFlags: padding as in the ISO stream, or always
    put16(24, h.FrameBytes);                  // nBlockSize
    put16(26, 1);                             // nFramesPerBlock
    put16(28, 700);                           // nCodecDelay
    a.SourceFormat = reinterpret_cast<WAVEFORMATEX*>(f);
    ImageStreamSeek(s, static_cast<int>(first), 0);
    d->DataPos = static_cast<int>(first);
    d->DataSize = static_cast<int>(end - first);
    return StartAcmConversion(d, 4, 3);
}
