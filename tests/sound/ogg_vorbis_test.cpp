// Ogg Vorbis decoding of the generated files: format, sizes, the decoded samples against what the
// encoder was given, reading to the end and again from a seek, and what the Ogg opener refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "base/memory.h"
#include "file/stream.h"
#include "sound/sound_system.h"
#include "sound_fixture.h"
#include "sound_test_files.h"

namespace {

using OggVorbisTest = OggDecoderTest;

TEST_F(OggVorbisTest, FormatSizesAndSamplesOfTheGeneratedFiles) {
    struct Case {
        const char* file;
        const char* raw;
        int channels, rate, samples;
        double minSnr;  // dB against the encoder's input
    } cases[] = {{"tone44s.ogg", "tone44s.raw", 2, 44100, 44100, 25}, {"tone22m.ogg", "tone22m.raw", 1, 22050, 11025, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes raw = ReadSoundFile(c.raw);
        MemDecoder m(ReadSoundFile(c.file));
        ASSERT_EQ(m.Open(), 0);
        const WAVEFORMATEX& f = m.Decoder.OutFormat;
        EXPECT_EQ(m.Decoder.Method, SOUND_DECODER_OGG);
        EXPECT_EQ(f.wFormatTag, kWaveFormatPcm);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(static_cast<int>(f.nSamplesPerSec), c.rate);
        EXPECT_EQ(f.wBitsPerSample, 16);
        EXPECT_EQ(f.nBlockAlign, 2 * c.channels);
        EXPECT_EQ(static_cast<int>(f.nAvgBytesPerSec), 2 * c.channels * c.rate);
        EXPECT_EQ(m.Decoder.DataSize, c.samples * 2 * c.channels);
        // The bound is 44100 samples above the exact size, whatever the rate.
        EXPECT_EQ(GetSoundDecoderPcmSize(&m.Decoder), (c.samples + 44100) * 2 * c.channels);
        ASSERT_EQ(static_cast<int>(raw.size()), m.Decoder.DataSize);

        WAVEFORMATEX out;
        void* block = nullptr;
        int size = 0;
        ASSERT_EQ(DecodeSoundToMemory(&m.Decoder, &out, &block, &size), 0);
        ASSERT_EQ(size, m.Decoder.DataSize);
        const Bytes pcm(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
        TrackedFree(block);
        EXPECT_GT(SignalToNoise(pcm, raw), c.minSnr);
        EXPECT_EQ(m.Decoder.AtEnd, 1);

        // Read to the end, then again from the first sample: the same samples.
        SeekSoundDecoder(&m.Decoder, 0);
        EXPECT_EQ(m.Decoder.AtEnd, 0);
        EXPECT_EQ(m.ReadAll(1000), pcm);
    }
}

TEST_F(OggVorbisTest, SeekToTheMiddleDeliversFromThatSample) {
    MemDecoder m(ReadSoundFile("tone44s.ogg"));
    ASSERT_EQ(m.Open(), 0);
    const Bytes all = m.ReadAll(4096);
    SeekSoundDecoder(&m.Decoder, 30000);
    EXPECT_EQ(m.Decoder.PcmPos, 120000);
    const Bytes rest = m.ReadAll(777);
    ASSERT_EQ(rest.size(), all.size() - 120000);
    EXPECT_GT(SignalToNoise(rest, Bytes(all.begin() + 120000, all.end())), 40);
}

TEST_F(OggVorbisTest, CloseLeavesTheStreamOpenAndASecondCloseDoesNothing) {
    MemDecoder m(ReadSoundFile("tone22m.ogg"));
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(OggVorbisClose(&m.Decoder), 0);
    EXPECT_EQ(m.Decoder.Ogg.VorbisOpen, 0);
    EXPECT_EQ(OggVorbisClose(&m.Decoder), 0);
    EXPECT_EQ(m.Stream.Funcs.Seek(m.Stream.Handle, 0, 0), 0);  // the memory stream is still there
    m.Decoder.Method = SOUND_DECODER_PCM;                     // nothing left for the method to close
}

TEST_F(OggVorbisTest, OtherFilesAreRefusedAndTheNextOpenerStartsAtZero) {
    for (const char* file : {"pcm16s.wav", "tone.mp3"}) {
        SCOPED_TRACE(file);
        MemDecoder m(ReadSoundFile(file));
        m.Decoder.Stream = m.Stream;
        EXPECT_EQ(OggVorbisOpen(&m.Decoder), -1);
        EXPECT_EQ(m.Decoder.Ogg.VorbisOpen, 0);
        ASSERT_EQ(m.Open(), 0);  // the chain seeks back to 0 and a later opener takes it
        EXPECT_NE(m.Decoder.Method, SOUND_DECODER_OGG);
    }
}

}  // namespace
