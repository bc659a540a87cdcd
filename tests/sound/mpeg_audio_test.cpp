// MPEG audio: frame headers, and the frame walk between the tags (through the fake codec, which
// accepts MPEG audio without converting it; the generated MP3 files convert under Windows).
#include <gtest/gtest.h>

#include <algorithm>

#include "file/stream.h"
#include "sound/sound_decoder.h"
#include "sound/mpeg_audio.h"
#include "sound/sound_system.h"
#include "sound_fakes.h"
#include "sound_test_files.h"

namespace {

TEST(MpegAudioHeader, FieldsAndLengths) {
    struct Case {
        uint8_t h[4];
        int version, layer, bitrate, rate, channels, bytes, samples;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 0, 2, 128, 44100, 2, 417, 1152},
        {{0xFF, 0xFB, 0x92, 0x00}, 0, 2, 128, 44100, 2, 418, 1152},  // padding
        {{0xFF, 0xF3, 0x80, 0xC0}, 1, 2, 64, 22050, 1, 208, 576},
        {{0xFF, 0xFF, 0x18, 0x00}, 0, 0, 32, 32000, 2, 48, 384},     // layer I
        {{0xFF, 0xFD, 0xA4, 0x40}, 0, 1, 192, 48000, 2, 576, 1152},  // layer II
        {{0xFF, 0xF5, 0x88, 0xC0}, 1, 1, 64, 16000, 1, 576, 1152},   // MPEG-2 layer II
        {{0xFF, 0xF7, 0x14, 0x00}, 1, 0, 32, 24000, 2, 64, 384},     // MPEG-2 layer I
    };
    for (const Case& c : cases) {
        MpegFrameHeader f{};
        ASSERT_EQ(ParseMpegAudioHeader(c.h, &f), 0) << std::hex << int(c.h[1]) << int(c.h[2]);
        EXPECT_EQ(f.Version, c.version);
        EXPECT_EQ(f.Layer, c.layer);
        EXPECT_EQ(f.Bitrate, c.bitrate);
        EXPECT_EQ(f.SampleRate, c.rate);
        EXPECT_EQ(f.Channels, c.channels);
        EXPECT_EQ(f.FrameBytes, c.bytes);
        EXPECT_EQ(f.FrameSamples, c.samples);
    }
}

TEST(MpegAudioHeader, Refusals) {
    struct Case {
        uint8_t h[4];
        int result;
    } cases[] = {
        {{0xFE, 0xFB, 0x90, 0x00}, -2}, {{0xFF, 0xEB, 0x90, 0x00}, -2},  // sync bits
        {{0xFF, 0xE3, 0x90, 0x00}, -2},                                  // MPEG 2.5 is not recognised
        {{0xFF, 0xF9, 0x90, 0x00}, -1},                                  // reserved layer
        {{0xFF, 0xFB, 0xF0, 0x00}, -1},                                  // bitrate index 15
        {{0xFF, 0xFB, 0x00, 0x00}, -1},                                  // free format
        {{0xFF, 0xFB, 0x9C, 0x00}, -1},                                  // sampling-frequency index 3
    };
    for (const Case& c : cases) {
        MpegFrameHeader f{};
        EXPECT_EQ(ParseMpegAudioHeader(c.h, &f), c.result) << std::hex << int(c.h[1]) << " " << int(c.h[2]);
    }
}

class MpegWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitStreamFuncs();
        InstallSoundFakes();
    }
    void TearDown() override { RemoveSoundFakes(); }
};

// `count` MPEG-1 layer III frames at 128 kbit/s, 44100 Hz, stereo: 417 bytes each, bodies without
// 0xFF bytes.
Bytes Frames(int count) {
    Bytes b;
    for (int i = 0; i < count; ++i) {
        b.insert(b.end(), {0xFF, 0xFB, 0x90, 0x00});
        b.insert(b.end(), 413, static_cast<uint8_t>(i));
    }
    return b;
}

Bytes Id3v2(int major, int flags, std::initializer_list<uint8_t> size, int bodyBytes) {
    Bytes b = {'I', 'D', '3', static_cast<uint8_t>(major), 0, static_cast<uint8_t>(flags)};
    b.insert(b.end(), size);
    b.insert(b.end(), static_cast<size_t>(bodyBytes), 0x20);
    return b;
}

TEST_F(MpegWalkTest, FramesBetweenTheTags) {
    Bytes trailing = {'T', 'A', 'G'};
    trailing.resize(128, 0x41);
    struct Case {
        const char* name;
        Bytes before, after;
        int dataPos, frames, dataSize;
    } cases[] = {
        {"plain", {}, {}, 0, 100, 41700},
        {"ID3v2.3", Id3v2(3, 0, {0, 0, 2, 1}, 257), {}, 267, 100, 41700},
        {"ID3v2.4 with footer", Id3v2(4, 0x10, {0, 0, 2, 1}, 267), {}, 277, 100, 41700},
        {"junk before the first frame", Bytes{0x00, 0x12, 0xFF, 0x00, 0xFF, 0x3F}, {}, 6, 100, 41700},
        // The trailing tag ends the data, even where the last frame claims more.
        {"ID3v1", {}, trailing, 0, 100, 41700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.before;
        const Bytes frames = Frames(c.frames);
        file.insert(file.end(), frames.begin(), frames.end());
        file.insert(file.end(), c.after.begin(), c.after.end());
        MemDecoder m(file);
        ASSERT_EQ(m.Open(), 0);
        EXPECT_EQ(m.Decoder.Method, SOUND_DECODER_ACM);
        EXPECT_EQ(m.Decoder.DataPos, c.dataPos);
        EXPECT_EQ(m.Decoder.DataSize, c.dataSize);
        EXPECT_EQ(m.Decoder.Acm.SampleCount, 1152 * c.frames);
        EXPECT_EQ(GetSoundDecoderPcmSize(&m.Decoder), 460800);  // 115200 samples, 16-bit stereo
        EXPECT_EQ(m.Decoder.OutBufferSize, 235200);              // 4/3 of a second
        const uint8_t* f = reinterpret_cast<const uint8_t*>(m.Decoder.Acm.SourceFormat);
        const uint8_t format[30] = {0x55, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0,
                                    0,    12, 0, 1, 0, 0,    0,    0, 0, 0xA1, 0x01, 1, 0, 0xBC, 0x02};
        EXPECT_EQ(Bytes(f, f + 30), Bytes(format, format + 30));
    }
}

TEST_F(MpegWalkTest, LastFrameCutByTheTagStillCounts) {
    Bytes file = Frames(3);
    file.resize(file.size() - 100);
    Bytes trailing = {'T', 'A', 'G'};
    trailing.resize(128, 0x41);
    file.insert(file.end(), trailing.begin(), trailing.end());
    MemDecoder m(file);
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(m.Decoder.Acm.SampleCount, 3 * 1152);
    EXPECT_EQ(m.Decoder.DataSize, 3 * 417 - 100);
}

int g_conversions = 0, g_failConversion = 0;

// MPEG audio seeks as WAVE through a codec does: a seek whose codec fails on the way to the sample
// answers -1 and leaves the decoder at its end, so the next read delivers nothing (not the sound
// from where the conversion stopped); a seek back to the start then delivers the whole sound.
TEST_F(MpegWalkTest, CodecSeekThatFailsOnTheWayLeavesTheDecoderAtItsEnd) {
    // The fake makes nothing of MPEG audio; here each coded byte becomes a 16-bit sample value, as
    // the fake's own codec widens its bytes: 2048 coded bytes a step make 4096 output bytes.
    g_AcmDriver.Convert = [](void*, AcmChunk* c) -> long {
        if (++g_conversions == g_failConversion) return -1;
        const DWORD n = std::min(c->SourceBytes, c->DestinationBytes / 2);
        for (DWORD i = 0; i < n; ++i) {
            const int v = (c->Source[i] - 128) * 256;
            c->Destination[2 * i] = static_cast<BYTE>(v & 0xFF);
            c->Destination[2 * i + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
        }
        c->SourceUsed = n;
        c->DestinationUsed = 2 * n;
        return 0;
    };
    const Bytes file = Frames(20);  // no tags: all 8340 bytes are frames
    const Bytes want = Widened(file);
    MemDecoder m(file);
    ASSERT_EQ(m.Open(), 0);
    ASSERT_EQ(m.Decoder.Method, SOUND_DECODER_ACM);
    ASSERT_EQ(m.Decoder.OutFormat.nBlockAlign, 4);
    Bytes first(1000);
    ASSERT_EQ(ReadSoundDecoder(&m.Decoder, first.data(), 1000), 1000);
    EXPECT_EQ(first, Bytes(want.begin(), want.begin() + 1000));
    g_conversions = 0;
    g_failConversion = 2;
    EXPECT_EQ(SeekSoundDecoderExactly(&m.Decoder, 2500), -1);  // byte 10000, two steps on
    EXPECT_EQ(g_conversions, 2);
    Bytes next(4000);
    EXPECT_EQ(ReadSoundDecoder(&m.Decoder, next.data(), 4000), 0);
    EXPECT_EQ(m.Decoder.AtEnd, 1);
    g_failConversion = 0;
    ASSERT_EQ(SeekSoundDecoderExactly(&m.Decoder, 0), 0);
    EXPECT_EQ(m.ReadAll(3000), want);
}

TEST_F(MpegWalkTest, RefusedHeaderAnywhereRefusesTheFile) {
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        // 0xFF 0xFF passes the sync: a stray pair is taken as a header, and this one is refused.
        {"stray FF FF", [] {
             Bytes b = {0x00, 0xFF, 0xFF, 0xF0, 0x00};
             const Bytes f = Frames(4);
             b.insert(b.end(), f.begin(), f.end());
             return b;
         }()},
        {"free-format frame after good ones", [] {
             Bytes b = Frames(4);
             b.insert(b.end(), {0xFF, 0xFB, 0x00, 0x00});
             b.resize(b.size() + 400, 0);
             return b;
         }()},
        {"reserved rate in the middle", [] {
             Bytes b = Frames(4);
             b[417 * 2 + 2] = 0x9C;
             return b;
         }()},
        {"no frame at all", Bytes(3000, 0x11)},
        {"tag longer than the file", Id3v2(3, 0, {0, 1, 0, 0}, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDecoder m(c.file);
        m.Decoder.Stream = m.Stream;
        EXPECT_EQ(OpenMp3AcmDecoder(&m.Decoder), -1);
        EXPECT_EQ(m.Decoder.Acm.SourceFormat, nullptr);
        EXPECT_EQ(m.Decoder.Acm.SourceData, nullptr);
    }
}

}  // namespace
