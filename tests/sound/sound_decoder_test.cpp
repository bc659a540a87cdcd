// WAVE decoding: the generated PCM files against the samples they were made from, the format and
// chunk rules, refusals of malformed files, reading and seeking, the conversion method through a
// fake codec, and the memory routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"
#include "file/file_access.h"
#include "file/stream.h"
#include "sound/sound_decoder.h"
#include "sound/sound_system.h"
#include "sound_fakes.h"
#include "sound_test_files.h"

namespace {

class SoundDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitStreamFuncs();
        InstallSoundFakes();
        g_SoundSystem.OggBytesPerSample = 2;
        StartSoundLogCapture();
    }
    void TearDown() override {
        RemoveSoundFakes();
        StopSoundLogCapture();
    }
};

Bytes Data(int n, int seed = 1) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7 + seed) % 251);
    return b;
}

TEST_F(SoundDecoderTest, GeneratedPcmFilesDeliverExactlyTheirSamples) {
    struct Case {
        const char* file;
        const char* raw;
        int channels, rate, bits;
    } cases[] = {{"pcm16s.wav", "tone44s.raw", 2, 44100, 16}, {"pcm8m.wav", "tone11m8.raw", 1, 11025, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes raw = ReadSoundFile(c.raw);
        ASSERT_FALSE(raw.empty());
        MemDecoder m(ReadSoundFile(c.file));
        ASSERT_EQ(m.Open(), 0);
        const WAVEFORMATEX& f = m.Decoder.OutFormat;
        EXPECT_EQ(m.Decoder.Method, SOUND_DECODER_PCM);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(static_cast<int>(f.nSamplesPerSec), c.rate);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        EXPECT_EQ(GetSoundDecoderPcmSize(&m.Decoder), static_cast<int>(raw.size()));
        for (int piece : {1, 7, 4096, 1 << 20}) {
            SeekSoundDecoder(&m.Decoder, 0);
            EXPECT_EQ(m.ReadAll(piece), raw) << piece;
            EXPECT_EQ(m.Decoder.AtEnd, 1);
            uint8_t b;
            EXPECT_EQ(ReadSoundDecoder(&m.Decoder, &b, 1), 0);
        }
        WAVEFORMATEX out;
        void* block = nullptr;
        int size = 0;
        MemDecoder whole(m.Image);
        ASSERT_EQ(whole.Open(), 0);
        ASSERT_EQ(DecodeSoundToMemory(&whole.Decoder, &out, &block, &size), 0);
        ASSERT_EQ(size, static_cast<int>(raw.size()));
        EXPECT_EQ(std::memcmp(block, raw.data(), raw.size()), 0);
        EXPECT_EQ(std::memcmp(&out, &whole.Decoder.OutFormat, 18), 0);
        TrackedFree(block);
    }
}

TEST_F(SoundDecoderTest, FormatChunkSizesAndChunksBeforeTheData) {
    const Bytes data = Data(64);
    struct Case {
        const char* name;
        Bytes format;
        std::vector<RiffChunk> between;
        int bits, cbSize;
    } cases[] = {
        // 16 bytes: the width follows from the block and the channels, whatever is stored.
        {"16 bytes", FormatBody(1, 2, 8000, 32000, 4, 8, 16), {}, 16, 0},
        {"18 bytes", FormatBody(1, 2, 8000, 32000, 4, 8, 18, 0), {}, 8, 0},
        // Longer: only the first 18 bytes count.
        {"22 bytes", FormatBody(1, 2, 8000, 32000, 4, 16, 22, 4), {}, 16, 4},
        {"odd LIST first", FormatBody(1, 2, 8000, 32000, 4, 16), {{"LIST", Data(5, 9)}, {"junk", Data(1, 3)}}, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RiffChunk> chunks = {{"fmt ", c.format}};
        chunks.insert(chunks.end(), c.between.begin(), c.between.end());
        chunks.push_back({"data", data});
        MemDecoder m(RiffImage(chunks));
        ASSERT_EQ(m.Open(), 0);
        EXPECT_EQ(m.Decoder.OutFormat.wBitsPerSample, c.bits);
        EXPECT_EQ(m.Decoder.OutFormat.cbSize, c.cbSize);
        EXPECT_EQ(m.Decoder.FormatChunkPos, 20);
        EXPECT_EQ(m.ReadAll(10), data);
    }
}

// Both WAVE openers refuse these, and neither reads or allocates past the stream.
TEST_F(SoundDecoderTest, MalformedWaveFilesAreRefusedByBothWaveOpeners) {
    const Bytes pcm = FormatBody(1, 2, 8000, 32000, 4, 16);
    const Bytes data = Data(40);
    Bytes hugeFormat = RiffImage({{"fmt ", pcm}, {"data", data}});
    hugeFormat[16] = 0xF0;  // fmt size 0x...F0 far past the end
    hugeFormat[19] = 0x7F;
    Bytes hugeSkip = RiffImage({{"fmt ", pcm}, {"LIST", Data(4)}, {"data", data}});
    hugeSkip[40] = 0xF0;  // LIST size 0xFFFFFFF0: the walk must not wrap back into the file
    hugeSkip[41] = hugeSkip[42] = hugeSkip[43] = 0xFF;
    Bytes notWave = RiffImage({{"fmt ", pcm}, {"data", data}});
    notWave[11] = 'X';
    struct Case {
        const char* name;
        Bytes image;
    } cases[] = {
        {"LIST before fmt", RiffImage({{"LIST", Data(6)}, {"fmt ", pcm}, {"data", data}})},
        {"no channels", RiffImage({{"fmt ", FormatBody(1, 0, 8000, 32000, 4, 16)}, {"data", data}})},
        {"no block", RiffImage({{"fmt ", FormatBody(1, 2, 8000, 32000, 0, 16)}, {"data", data}})},
        {"no byte rate", RiffImage({{"fmt ", FormatBody(1, 2, 8000, 0, 4, 16)}, {"data", data}})},
        {"format without its tag", RiffImage({{"fmt ", Bytes{1}}, {"data", data}})},
        {"short format", RiffImage({{"fmt ", Bytes(10, 1)}, {"data", data}})},
        {"format past the end", hugeFormat},
        {"no data chunk", RiffImage({{"fmt ", pcm}, {"LIST", data}})},
        {"huge chunk before data", hugeSkip},
        {"not WAVE", notWave},
        {"codec bytes past the chunk", RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 1, 8000, 8000, 4, 8, 18, 8)},
                                                  {"data", data}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto open : {OpenWavePcmDecoder, OpenWaveAcmDecoder}) {
            MemDecoder m(c.image);
            m.Decoder.Stream = m.Stream;
            EXPECT_EQ(open(&m.Decoder), -1);
            EXPECT_EQ(m.Decoder.Acm.SourceFormat, nullptr);
            EXPECT_EQ(m.Decoder.Acm.SourceData, nullptr);
        }
    }
}

TEST_F(SoundDecoderTest, DataChunkCutOffByTheEndOfTheFileDeliversWhatIsThere) {
    Bytes image = RiffImage({{"fmt ", FormatBody(1, 1, 8000, 16000, 2, 16)}, {"data", Data(100)}});
    image[40] = 0xE8;  // declares 1000 bytes
    image[41] = 0x03;
    MemDecoder m(image);
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(GetSoundDecoderPcmSize(&m.Decoder), 100);
    WAVEFORMATEX f;
    void* block = nullptr;
    int size = 0;
    ASSERT_EQ(DecodeSoundToMemory(&m.Decoder, &f, &block, &size), 0);
    ASSERT_EQ(size, 100);
    EXPECT_EQ(std::memcmp(block, Data(100).data(), 100), 0);
    TrackedFree(block);
}

TEST_F(SoundDecoderTest, SmallSeeksChangeNothingEvenAtTheEnd) {
    const Bytes data = Data(400);
    MemDecoder m(RiffImage({{"fmt ", FormatBody(1, 2, 8000, 32000, 4, 16)}, {"data", data}}));
    ASSERT_EQ(m.Open(), 0);
    m.ReadAll(64);
    ASSERT_EQ(m.Decoder.AtEnd, 1);
    ASSERT_EQ(m.Decoder.PcmPos, 400);
    SeekSoundDecoder(&m.Decoder, 100);  // where it stands
    SeekSoundDecoder(&m.Decoder, 97);   // 12 bytes back
    EXPECT_EQ(m.Decoder.AtEnd, 1);
    EXPECT_EQ(m.Decoder.PcmPos, 400);
    SeekSoundDecoder(&m.Decoder, 96);  // 16 bytes back moves
    EXPECT_EQ(m.Decoder.AtEnd, 0);
    EXPECT_EQ(m.ReadAll(7), Bytes(data.begin() + 384, data.end()));
    SeekSoundDecoder(&m.Decoder, 500);  // beyond the data: the next read delivers nothing
    uint8_t b;
    EXPECT_EQ(ReadSoundDecoder(&m.Decoder, &b, 1), 0);
    EXPECT_EQ(m.Decoder.AtEnd, 1);
}

TEST_F(SoundDecoderTest, ConversionMethodReadsSeeksBackAndSizesThroughTheCodec) {
    const Bytes source = Data(10000, 5);
    MemDecoder m(RiffImage(
        {{"fmt ", FormatBody(kFakeCodecTag, 1, 4000, 4000, 4, 8, 18)}, {"fact", Data(4)}, {"data", source}}));
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(m.Decoder.Method, SOUND_DECODER_ACM);
    EXPECT_EQ(m.Decoder.OutFormat.wFormatTag, kWaveFormatPcm);
    EXPECT_EQ(m.Decoder.OutBufferSize, 8000);  // one second of output
    EXPECT_EQ(GetSoundDecoderPcmSize(&m.Decoder), 20000);
    const Bytes want = Widened(source);
    Bytes first(7000);
    ASSERT_EQ(ReadSoundDecoder(&m.Decoder, first.data(), 7000), 7000);
    EXPECT_EQ(first, Bytes(want.begin(), want.begin() + 7000));
    SeekSoundDecoder(&m.Decoder, 0);
    EXPECT_EQ(m.ReadAll(3000), want);
    SeekSoundDecoder(&m.Decoder, 2500);  // backwards again, into the middle
    EXPECT_EQ(m.ReadAll(999), Bytes(want.begin() + 5000, want.end()));

    MemDecoder whole(m.Image);
    ASSERT_EQ(whole.Open(), 0);
    WAVEFORMATEX f;
    void* block = nullptr;
    int size = 0;
    ASSERT_EQ(DecodeSoundToMemory(&whole.Decoder, &f, &block, &size), 0);
    ASSERT_EQ(size, 20000);
    EXPECT_EQ(std::memcmp(block, want.data(), want.size()), 0);
    TrackedFree(block);
}

int g_conversions = 0;
long (*g_countedConvert)(void*, AcmChunk*) = nullptr;

// Seeks back from where reads left a codec's decoder: each lands on the bytes a fresh decode has
// there, and one that stays in the output the decoder holds converts nothing again. Stereo 16-bit
// output, four bytes a sample; each conversion step takes 2048 source bytes and makes 4096 output
// bytes (10000 source bytes: five steps), and the one-second output buffer holds one step at a
// time.
TEST_F(SoundDecoderTest, CodecSeeksBackDeliverWhatAFreshDecodeDelivers) {
    struct Case {
        const char* Name;
        int SourceBytes;
        int ReadFirst;      // bytes read before the seek; -1 reads on until a read comes up short
        int Sample;         // the seek's target
        int Conversions;  // steps the seek and the reads after it convert; -1 not checked
    };
    const Case cases[] = {
        // Two steps converted, the second held: staying in it leaves three steps to convert.
        {"no move", 10000, 6000, 1500, 3},
        {"one sample back", 10000, 6000, 1499, 3},
        {"back to the first byte the buffer holds", 10000, 6000, 1024, 3},
        {"one sample before the buffer", 10000, 6000, 1023, 5},
        {"back to the start", 10000, 6000, 0, 5},
        {"read to the end, one sample back", 10000, -1, 4999, 0},
        {"read to the end, back to the last step's first byte", 10000, -1, 4096, 0},
        {"read to the end, one sample before the last step", 10000, -1, 4095, 5},
        // Data that simply ended has nothing after it to convert again.
        {"read to the end, to its end", 10000, -1, 5000, 0},
        {"read to the end of data ending in a part block, one sample back", 10002, -1, 4999, -1},
    };
    g_countedConvert = g_AcmDriver.Convert;
    g_AcmDriver.Convert = [](void* stream, AcmChunk* c) -> long {
        ++g_conversions;
        return g_countedConvert(stream, c);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes source = Data(c.SourceBytes, 9);
        MemDecoder m(RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 2, 4000, 8000, 4, 8, 18)}, {"data", source}}));
        ASSERT_EQ(m.Open(), 0);
        ASSERT_EQ(m.Decoder.Method, SOUND_DECODER_ACM);
        const Bytes want = Widened(Bytes(source.begin(), source.begin() + c.SourceBytes / 4 * 4));
        if (c.ReadFirst < 0) {
            ASSERT_EQ(m.ReadAll(3000), want);
        } else {
            Bytes first(static_cast<size_t>(c.ReadFirst));
            ASSERT_EQ(ReadSoundDecoder(&m.Decoder, first.data(), c.ReadFirst), c.ReadFirst);
            ASSERT_EQ(first, Bytes(want.begin(), want.begin() + c.ReadFirst));
        }
        g_conversions = 0;
        ASSERT_EQ(SeekSoundDecoderExactly(&m.Decoder, c.Sample), 0);
        EXPECT_EQ(m.Decoder.PcmPos, 4 * c.Sample);
        EXPECT_EQ(m.Decoder.AtEnd, 0);
        EXPECT_EQ(m.ReadAll(1000), Bytes(want.begin() + 4 * c.Sample, want.end()));
        if (c.Conversions >= 0) {
            EXPECT_EQ(g_conversions, c.Conversions);
        }
    }
}

int g_failConversion = 0;  // the conversion (counted in g_conversions) that the codec fails

// A seek whose codec fails on the way to the sample does not reach it: it answers -1 and leaves the
// decoder at its end, so the next read delivers nothing (where going on from where the conversion
// stopped would deliver earlier sound as the sample's). A seek past the end of the data is no
// failure. Either way a later seek to the sample, and one back to the start, deliver the sound. The sizes are those
// of the test above: 4096 output bytes a conversion step.
TEST_F(SoundDecoderTest, CodecSeekThatFailsOnTheWayLeavesTheDecoderAtItsEnd) {
    struct Case {
        const char* Name;
        int ReadFirst;  // bytes read before the seek
        int Sample;
        int FailAt;       // the seek's conversion that fails (1: its first); 0 none
        bool ReopenFails;  // the conversion stream cannot be opened again (a seek back)
        int Result;
    };
    const Case cases[] = {
        {"forwards, the first step fails", 1000, 3000, 1, false, -1},
        {"forwards, the second step fails", 1000, 2400, 2, false, -1},
        {"backwards from the third step, the second step fails", 9000, 1500, 2, false, -1},
        {"backwards, the conversion cannot be opened again", 9000, 1500, 0, true, -1},
        {"forwards past the end of the data", 1000, 100000, 0, false, 0},
    };
    g_countedConvert = g_AcmDriver.Convert;
    g_AcmDriver.Convert = [](void* stream, AcmChunk* c) -> long {
        if (++g_conversions == g_failConversion) return -1;
        return g_countedConvert(stream, c);
    };
    const Bytes source = Data(10000, 4);
    const Bytes want = Widened(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MemDecoder m(RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 2, 4000, 8000, 4, 8, 18)}, {"data", source}}));
        ASSERT_EQ(m.Open(), 0);
        Bytes first(static_cast<size_t>(c.ReadFirst));
        ASSERT_EQ(ReadSoundDecoder(&m.Decoder, first.data(), c.ReadFirst), c.ReadFirst);
        g_conversions = 0;
        g_failConversion = c.FailAt;
        const auto open = g_AcmDriver.StreamOpen;
        if (c.ReopenFails) g_AcmDriver.StreamOpen = [](void**, const WAVEFORMATEX*, const WAVEFORMATEX*) -> long { return -1; };
        EXPECT_EQ(SeekSoundDecoderExactly(&m.Decoder, c.Sample), c.Result);
        g_AcmDriver.StreamOpen = open;
        if (c.FailAt > 0) {
            EXPECT_EQ(g_conversions, c.FailAt);
        }
        Bytes next(4000);
        EXPECT_EQ(ReadSoundDecoder(&m.Decoder, next.data(), 4000), 0);
        EXPECT_EQ(m.Decoder.AtEnd, 1);
        g_failConversion = 0;
        // The sound is still to be had: a seek to the same sample reaches it now, from wherever the
        // decoder stopped.
        EXPECT_EQ(SeekSoundDecoderExactly(&m.Decoder, c.Sample), 0);
        const size_t from = std::min<size_t>(want.size(), 4 * static_cast<size_t>(c.Sample));
        EXPECT_EQ(m.ReadAll(3000), Bytes(want.begin() + static_cast<long>(from), want.end()));
        ASSERT_EQ(SeekSoundDecoderExactly(&m.Decoder, 0), 0);
        EXPECT_EQ(m.ReadAll(3000), want);
    }
}

TEST_F(SoundDecoderTest, WaveImageOfDecodedPcmOpensAgain) {
    const Bytes pcm = Data(1000);
    WAVEFORMATEX f = {kWaveFormatPcm, 2, 8000, 32000, 4, 16, 0};
    void* image = nullptr;
    int size = 0;
    ASSERT_EQ(BuildWaveImage(&image, &size, &f, 18, pcm.data(), 1000), 0);
    ASSERT_EQ(size, 1046);
    const Bytes bytes(static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + size);
    TrackedFree(image);
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, 1038);
    EXPECT_EQ(Bytes(bytes.begin() + 46, bytes.end()), pcm);
    MemDecoder m(bytes);
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(m.Decoder.Method, SOUND_DECODER_PCM);
    EXPECT_EQ(m.Decoder.DataPos, 46);
    EXPECT_EQ(m.ReadAll(333), pcm);
}

TEST_F(SoundDecoderTest, MissingFileIsLoggedWithItsPath) {
    InitFileAccess();
    SelectFileAccessTable(nullptr);
    void* block = nullptr;
    int size = 0;
    EXPECT_EQ(LoadFileToMemory("no-such-sound.wav", &block, &size), -1);
    EXPECT_TRUE(SoundLogged("右記のファイルのオープンに失敗しました：no-such-sound.wav"));
}

TEST_F(SoundDecoderTest, ClosedDecoderRefusesReadsAndASecondClose) {
    MemDecoder m(RiffImage({{"fmt ", FormatBody(1, 1, 8000, 16000, 2, 16)}, {"data", Data(10)}}));
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(CloseSoundDecoder(&m.Decoder), 0);
    EXPECT_EQ(CloseSoundDecoder(&m.Decoder), -1);
    uint8_t b;
    EXPECT_EQ(ReadSoundDecoder(&m.Decoder, &b, 1), -1);
}

unsigned g_seqRandom = 1;
int g_failOneIn = 0;         // the codec fails a conversion one time in this many; 0 never
bool g_codecFailed = false;  // a conversion failed since this was cleared
long (*g_sequenceConvert)(void*, AcmChunk*) = nullptr;

unsigned SequenceRandom() {
    g_seqRandom = g_seqRandom * 1103515245u + 12345u;
    return g_seqRandom >> 8;
}

// Random seeks and reads on a codec's decoder whose codec fails now and then, against the sound a
// fresh decode gives: a seek that answers 0 is followed by the sound from its sample (or nothing
// past the end), one that answers -1 met a failing codec and is followed by nothing until the
// next seek, and a read delivers only the sound from where the decoder stands, cut short only by a
// failing codec. Targets include the start, the exact end, past the end and the neighbours of
// where the decoder stands; some data ends in a part block.
TEST_F(SoundDecoderTest, RandomSeeksAndReadsWithAFailingCodecDeliverOnlyTheRightSound) {
    g_sequenceConvert = g_AcmDriver.Convert;
    g_AcmDriver.Convert = [](void* stream, AcmChunk* c) -> long {
        if (g_failOneIn > 0 && SequenceRandom() % static_cast<unsigned>(g_failOneIn) == 0) {
            g_codecFailed = true;
            return -1;
        }
        return g_sequenceConvert(stream, c);
    };
    int failedSeeks = 0;
    for (int run = 0; run < 200; ++run) {
        const int sourceBytes = 4 * (1 + static_cast<int>(SequenceRandom() % 6000)) + (run % 3 == 0 ? 2 : 0);
        const Bytes source = Data(sourceBytes, run);
        const Bytes want = Widened(Bytes(source.begin(), source.begin() + sourceBytes / 4 * 4));
        const int total = static_cast<int>(want.size());
        MemDecoder m(RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 2, 4000, 8000, 4, 8, 18)}, {"data", source}}));
        g_failOneIn = 0;
        ASSERT_EQ(m.Open(), 0);
        int pos = 0;
        bool silent = false;  // nothing may come until the next seek
        for (int op = 0; op < 40; ++op) {
            SCOPED_TRACE(testing::Message() << "run " << run << ", operation " << op);
            g_failOneIn = SequenceRandom() % 3 == 0 ? 0 : static_cast<int>(2 + SequenceRandom() % 6);
            g_codecFailed = false;
            if (SequenceRandom() % 2 != 0) {
                int sample;
                switch (SequenceRandom() % 5) {
                    case 0: sample = 0; break;
                    case 1: sample = total / 4; break;
                    case 2: sample = total / 4 + 1 + static_cast<int>(SequenceRandom() % 100); break;
                    case 3: sample = std::max(0, pos / 4 + static_cast<int>(SequenceRandom() % 3) - 1); break;
                    default: sample = static_cast<int>(SequenceRandom() % static_cast<unsigned>(total / 4 + 1));
                }
                const int result = SeekSoundDecoderExactly(&m.Decoder, sample);
                if (result == 0) {
                    pos = std::min(total, 4 * sample);
                    silent = false;
                } else {
                    ASSERT_EQ(result, -1);
                    ASSERT_TRUE(g_codecFailed) << "a seek failed without a failing codec";
                    silent = true;
                    ++failedSeeks;
                }
            } else {
                const int n = 1 + static_cast<int>(SequenceRandom() % 9000);
                Bytes got(static_cast<size_t>(n));
                const int k = ReadSoundDecoder(&m.Decoder, got.data(), n);
                if (silent) {
                    ASSERT_EQ(k, 0);
                    continue;
                }
                const int expected = std::min(n, total - pos);
                ASSERT_LE(k, expected);
                if (!g_codecFailed) {
                    ASSERT_EQ(k, expected);
                }
                ASSERT_EQ(Bytes(got.begin(), got.begin() + k), Bytes(want.begin() + pos, want.begin() + pos + k));
                pos += k;
                silent = k < n;
            }
        }
    }
    g_failOneIn = 0;
    EXPECT_GT(failedSeeks, 0);
}

}  // namespace
