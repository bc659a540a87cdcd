// Stream sounds on the fake device, whose play cursor the tests move by hand: the first fill and
// the top-up amounts, a gapless loop with exact play times across the ring's wrap, the end of a
// non-looping stream, the length of an Ogg Vorbis stream, a piece through a codec whose size is
// an estimate, data without PCM, shared rings and a ring owner deleted before its sharers, and
// refused pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "file/file_access.h"
#include "file/stream.h"
#include "sound/acm_driver.h"
#include "sound/sound_handle.h"
#include "sound/stream_sound.h"
#include "sound_fakes.h"
#include "sound_test_files.h"

namespace {

// 8000 Hz mono 16-bit: 16000 bytes a second, a 96000-byte ring, 2000 bytes an eighth.
constexpr uint32_t kAvg = 16000, kRing = 6 * kAvg;

// Samples numbered from `first`, so that any stretch of data is recognisable.
Bytes Numbered(int seconds, int first = 0) {
    Bytes pcm(static_cast<size_t>(seconds) * kAvg);
    for (size_t i = 0; i < pcm.size(); i += 2) {
        const uint16_t v = static_cast<uint16_t>(first + i / 2);
        pcm[i] = static_cast<uint8_t>(v);
        pcm[i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return pcm;
}

Bytes Wave(const Bytes& pcm, int bits = 16, int channels = 1, int rate = 8000) {
    const int block = bits / 8 * channels;
    return RiffImage({{"fmt ", FormatBody(1, channels, rate, rate * block, block, bits)}, {"data", pcm}});
}

// Bytes that repeat neither within a sample block nor from one block to the next, so that data
// heard from a wrong offset shows.
Bytes Patterned(size_t n, int first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251 + static_cast<size_t>(first));
    return b;
}

// The data a stream plays of a piece: its whole sample blocks.
Bytes WholeBlocks(const Bytes& data, size_t block) {
    return Bytes(data.begin(), data.begin() + static_cast<long>(data.size() / block * block));
}

class StreamSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitStreamFuncs();
        InstallSoundFakes();
        StartSoundLogCapture();
        ASSERT_EQ(StartSoundSystem(), 0);
        SetSoundLoadMode(2);
    }
    void TearDown() override {
        SetSoundLoadMode(0);
        RemoveSoundFakes();
        StopSoundLogCapture();
    }
    int Load(const Bytes& wave, int ringSource = -1) {
        return LoadSoundImage(wave.data(), static_cast<int>(wave.size()), 1, ringSource);
    }
    FakeSoundBuffer* Ring(int handle) {
        SoundData* s = GetSoundData(handle);
        if (s->RingSource != -1) s = GetSoundData(s->RingSource);
        return FakeBufferOf(s->Buffers[0].Buffer);
    }
    // The ring's bytes from `from` on, `n` of them, across the wrap.
    Bytes RingBytes(int handle, uint32_t from, uint32_t n) {
        const Bytes& d = *Ring(handle)->Data;
        Bytes out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = d[(from + i) % d.size()];
        return out;
    }
    void MoveCursor(int handle, uint32_t to) {
        Ring(handle)->Position = to % Ring(handle)->Data->size();
        RefillAllStreamSounds();
    }
    // A stream of the pieces one after another, each with `repeatCount`, primed.
    int LoadPieces(std::initializer_list<const Bytes*> pieces, int repeatCount = 0) {
        const int h = AddSoundData(-1);
        for (const Bytes* piece : pieces) {
            const Bytes wave = Wave(*piece);
            EXPECT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), repeatCount, h, 2, -1), 0);
        }
        EXPECT_EQ(PrimeStreamSound(h), 0);
        return h;
    }
    // A sharer takes the ring, plays `bytes` of it in steps and halts, which gives the ring back.
    void PlayOnRing(int sharer, uint32_t bytes) {
        ASSERT_EQ(StartSound(sharer, SOUND_PLAY_BACK, 1), 0);
        for (uint32_t at = 2000; at <= bytes; at += 2000) MoveCursor(sharer, at);
        ASSERT_EQ(HaltSound(sharer), 0);
    }
    // Moves the cursor from where it stands by `step` bytes a pass until it has covered `bytes`,
    // and returns the bytes it passed over. `atStep` is called after each pass with the bytes
    // covered so far.
    template <typename F>
    Bytes Play(int handle, uint64_t bytes, uint32_t step, F atStep) {
        Bytes heard;
        const uint32_t ring = static_cast<uint32_t>(Ring(handle)->Data->size());
        uint32_t cursor = Ring(handle)->Position;
        for (uint64_t covered = 0; covered < bytes; covered += step) {
            const Bytes part = RingBytes(handle, cursor, step);
            heard.insert(heard.end(), part.begin(), part.end());
            cursor = (cursor + step) % ring;
            MoveCursor(handle, cursor);
            atStep(covered + step);
        }
        return heard;
    }
};

Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

TEST_F(StreamSoundTest, FirstFillThenTopUpsKeepTheLeadNearFourSeconds) {
    const Bytes pcm = Numbered(10);
    const int h = Load(Wave(pcm));
    ASSERT_NE(h, -1);
    SoundData* s = GetSoundData(h);
    EXPECT_EQ(Ring(h)->Data->size(), kRing);
    EXPECT_EQ(s->WritePos, 4 * 16000);
    EXPECT_EQ(s->Boundary, 0);
    EXPECT_EQ(RingBytes(h, 0, 4 * kAvg), Slice(pcm, 0, 4 * kAvg));
    EXPECT_EQ(GetSoundSampleCount(h), 80000);

    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);  // plays the waiting fill
    EXPECT_TRUE(Ring(h)->Looping);
    EXPECT_EQ(Ring(h)->Position, 0u);

    // A lead of exactly four seconds: one eighth of a second.
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(s->WritePos, 66000);
    EXPECT_EQ(s->Boundary, 2000);
    // Lead over four seconds: the cursor lies behind the boundary; nothing is written.
    Ring(h)->Position = 1000;
    EXPECT_EQ(RefillStreamSound(h), -1);
    EXPECT_EQ(s->WritePos, 66000);
    // A lead of 2.25 seconds (ahead 288): brought back to three seconds, 12000 bytes.
    Ring(h)->Position = 30000;
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(s->WritePos, 78000);
    EXPECT_EQ(RingBytes(h, 0, 78000), Slice(pcm, 0, 78000));
    EXPECT_EQ(GetStreamSoundPlayTime(h), 30000 * 1000 / 16000);
}

TEST_F(StreamSoundTest, LoopPlaysWithoutAGapAndCountsPlayTimeAcrossTheWrap) {
    // Five seconds: longer than the lead, so every restart is counted when the cursor passes it.
    const Bytes pcm = Numbered(5, 7);
    const int h = Load(Wave(pcm));
    ASSERT_EQ(StartSound(h, SOUND_PLAY_LOOP, 1), 0);
    Bytes heard;
    uint32_t cursor = 0;
    for (int step = 0; step < 100; ++step) {  // 25 seconds, about four turns of the ring
        const uint32_t next = cursor + 3000 + (step % 3) * 500;
        const Bytes part = RingBytes(h, cursor % kRing, next - cursor);
        heard.insert(heard.end(), part.begin(), part.end());
        MoveCursor(h, next);
        cursor = next;
        EXPECT_EQ(GetStreamSoundPlayTime(h), static_cast<int>((cursor % pcm.size()) * 1000 / kAvg)) << cursor;
        ASSERT_EQ(IsStreamSoundPlaying(h), 1);
    }
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], pcm[i % pcm.size()]) << i;
}

TEST_F(StreamSoundTest, ShortLoopRestartsRightAfterItsData) {
    // The loader primed it as a one-shot; the loop start resets it and fills the ring afresh.
    const Bytes pcm = Numbered(1);
    const int h = Load(Wave(pcm));
    ASSERT_EQ(StartSound(h, SOUND_PLAY_LOOP, 1), 0);
    for (uint32_t at = 0; at < 4 * kAvg; at += kAvg) EXPECT_EQ(RingBytes(h, at, kAvg), pcm) << at;
    MoveCursor(h, 4000);
    EXPECT_EQ(RingBytes(h, 4 * kAvg, 2000), Slice(pcm, 0, 2000));
}

TEST_F(StreamSoundTest, OneShotStopsAfterItsEndAndReportsItsLength) {
    const Bytes pcm = Numbered(2);
    const int h = Load(Wave(pcm));
    SoundData* s = GetSoundData(h);
    EXPECT_EQ(s->Draining, 1);
    EXPECT_EQ(s->EndRingPos, 2 * kAvg);
    EXPECT_EQ(s->EndCursor, 0u);
    EXPECT_EQ(RingBytes(h, 2 * kAvg, 2000), Bytes(2000, 0));
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
    for (uint32_t at = 4000; at <= 2 * kAvg; at += 4000) {
        MoveCursor(h, at);
        ASSERT_EQ(IsStreamSoundPlaying(h), 1) << at;
    }
    MoveCursor(h, 2 * kAvg + 1000);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(h), 2000);

    // Started again without from-top in the same loop class: the data plays from its start, and
    // nothing is read past the last piece.
    Ring(h)->Data->assign(kRing, 0xEE);
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 0), 0);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    EXPECT_EQ(RingBytes(h, 0, 2 * kAvg), pcm);
    EXPECT_EQ(GetStreamSoundPlayTime(h), 0);
}

TEST_F(StreamSoundTest, OggVorbisStreamHasTheLengthOfItsSamples) {
    // The encoder's input gives the length: one sample of 16-bit mono or stereo PCM per block.
    struct Case {
        const char* file;
        const char* raw;
        int blockAlign, rate;
    } cases[] = {{"tone22m.ogg", "tone22m.raw", 2, 22050}, {"tone44s.ogg", "tone44s.raw", 4, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes ogg = ReadSoundFile(c.file);
        ASSERT_FALSE(ogg.empty());
        const int samples = static_cast<int>(ReadSoundFile(c.raw).size()) / c.blockAlign;
        const int ms = samples * 1000 / c.rate;
        SetSoundLoadMode(0);
        const int whole = Load(ogg);
        SetSoundLoadMode(2);
        const int stream = Load(ogg);
        ASSERT_NE(whole, -1);
        ASSERT_NE(stream, -1);
        ASSERT_EQ(GetSoundData(stream)->Kind, SOUND_KIND_STREAM);
        EXPECT_EQ(GetSoundSampleCount(whole), samples);
        EXPECT_EQ(GetSoundSampleCount(stream), samples);
        EXPECT_EQ(GetSoundDuration(stream), ms);
        // Played past its end, the stream reports its length and no more.
        ASSERT_EQ(StartSound(stream, SOUND_PLAY_BACK, 1), 0);
        const uint32_t end = GetSoundData(stream)->EndRingPos;
        const uint32_t ring = GetSoundData(stream)->RingSize;
        MoveCursor(stream, end / 2);
        Ring(stream)->Position = (end + static_cast<uint32_t>(GetSoundData(stream)->Format.nAvgBytesPerSec) / 16) % ring;
        RefillAllStreamSounds();
        EXPECT_EQ(IsStreamSoundPlaying(stream), 0);
        EXPECT_EQ(GetStreamSoundPlayTime(stream), ms);
        // Two pieces are twice as long.
        const int twice = AddSoundData(-1);
        ASSERT_EQ(AddStreamSoundImage(ogg.data(), static_cast<int>(ogg.size()), 0, twice, 2, -1), 0);
        ASSERT_EQ(AddStreamSoundImage(ogg.data(), static_cast<int>(ogg.size()), 0, twice, 2, -1), 0);
        EXPECT_EQ(GetSoundSampleCount(twice), 2 * samples);
        EXPECT_EQ(DeleteSound(twice), 0);
        EXPECT_EQ(DeleteSound(stream), 0);
        EXPECT_EQ(DeleteSound(whole), 0);
    }
}

// Data that does not end on a whole sample block: the stray tail is never played, so every loop
// restarts on a block boundary (an odd offset in 16-bit mono would build each sample from two
// neighbours' bytes; two bytes into a stereo block would swap left and right) and the play time
// does not drift. The rates make each loop longer than the lead, so that every restart is counted.
TEST_F(StreamSoundTest, LoopOfDataWithAStrayTailRestartsOnABlockBoundary) {
    const struct {
        int channels, rate;
        size_t bytes;
    } cases[] = {{1, 1000, 16001}, {2, 4000, 113594}, {2, 1000, 24003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const size_t block = 2 * static_cast<size_t>(c.channels);
        const uint32_t avg = static_cast<uint32_t>(c.rate) * static_cast<uint32_t>(block);
        const Bytes data = Patterned(c.bytes, 3), whole = WholeBlocks(data, block);
        const int h = Load(Wave(data, 16, c.channels, c.rate));
        ASSERT_NE(h, -1);
        EXPECT_EQ(GetSoundSampleCount(h), static_cast<int>(c.bytes / block));
        ASSERT_EQ(StartSound(h, SOUND_PLAY_LOOP, 1), 0);
        const Bytes heard = Play(h, 3 * whole.size() + 6 * avg, avg / 8, [&](uint64_t covered) {
            ASSERT_EQ(GetStreamSoundPlayTime(h), static_cast<int>(covered % whole.size() * 1000 / avg)) << covered;
        });
        for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], whole[i % whole.size()]) << i;
        EXPECT_EQ(DeleteSound(h), 0);
    }
}

// Pieces with stray tails join on block boundaries, in one-shot play up to the end and in a loop.
TEST_F(StreamSoundTest, PiecesWithStrayTailsJoinOnBlockBoundaries) {
    const size_t block = 4;
    const Bytes data[] = {Patterned(30001, 1), Patterned(12003, 50), Patterned(26002, 100)};
    Bytes sequence;
    for (const Bytes& d : data) {
        const Bytes w = WholeBlocks(d, block);
        sequence.insert(sequence.end(), w.begin(), w.end());
    }
    const uint32_t avg = 32000;
    for (int type : {SOUND_PLAY_BACK, SOUND_PLAY_LOOP}) {
        SCOPED_TRACE(type);
        const int h = AddSoundData(-1);
        for (const Bytes& d : data) {
            const Bytes wave = Wave(d, 16, 2);
            ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 0, h, 2, -1), 0);
        }
        ASSERT_EQ(GetSoundSampleCount(h), static_cast<int>(sequence.size() / block));
        ASSERT_EQ(PrimeStreamSound(h), 0);
        ASSERT_EQ(StartSound(h, type, 1), 0);
        const uint64_t length = type == SOUND_PLAY_LOOP ? 3 * sequence.size() + 6 * avg : sequence.size();
        const Bytes heard = Play(h, length, 2000, [](uint64_t) {});
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], i < length ? sequence[i % sequence.size()] : 0) << i;
        if (type == SOUND_PLAY_BACK) {
            MoveCursor(h, static_cast<uint32_t>(sequence.size() + 1000));
            EXPECT_EQ(IsStreamSoundPlaying(h), 0);
            EXPECT_EQ(GetStreamSoundPlayTime(h), GetSoundDuration(h));
            EXPECT_EQ(GetSoundDuration(h), static_cast<int>(sequence.size() / block * 1000 / 8000));
        }
        EXPECT_EQ(DeleteSound(h), 0);
    }
}

// A codec's PCM size is only its estimate. A looping piece through a codec whose estimate falls
// short, and whose last output ends a byte into a block, plays all it delivers in whole blocks.
long (*g_wholeConvert)(void*, AcmChunk*) = nullptr;

TEST_F(StreamSoundTest, CodecPiecePlaysAllItsOutputInWholeBlocks) {
    g_wholeConvert = g_AcmDriver.Convert;
    g_AcmDriver.StreamSize = [](void*, DWORD sourceBytes, DWORD* outBytes) -> long {
        *outBytes = sourceBytes / 2;  // a quarter of what the codec makes
        return 0;
    };
    g_AcmDriver.Convert = [](void* stream, AcmChunk* c) -> long {
        const long result = g_wholeConvert(stream, c);
        // The last chunk, the one short of 2048 source bytes, ends a byte into an output block.
        if (c->SourceBytes < 2048 && c->DestinationUsed < c->DestinationBytes)
            c->Destination[c->DestinationUsed++] = 0x55;
        return result;
    };
    const Bytes source = Patterned(10000, 7);
    const Bytes want = Widened(source);
    const Bytes wave =
        RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 1, 4000, 4000, 4, 8, 18)}, {"fact", Bytes(4)}, {"data", source}});
    const int h = Load(wave);
    ASSERT_NE(h, -1);
    ASSERT_EQ(GetSoundData(h)->Pieces[0].PieceDecoder.Method, SOUND_DECODER_ACM);
    ASSERT_EQ(StartSound(h, SOUND_PLAY_LOOP, 1), 0);
    const Bytes heard = Play(h, 3 * want.size() + 6 * 8000, 1000, [](uint64_t) {});
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], want[i % want.size()]) << i;
    EXPECT_EQ(DeleteSound(h), 0);
}

int g_conversions = 0;

// A codec's piece repeated forever from its last sample restarts once a sample: each restart
// steps back into the output the decoder still holds, so the first four seconds, the piece and
// then that sample over and over, take the piece's own conversion steps only (2048 source bytes
// each), where converting again from the start at each of its 156400 restarts takes all the
// piece's steps every time.
TEST_F(StreamSoundTest, CodecLoopOfItsLastSampleFillsTheRingWithThatSample) {
    g_wholeConvert = g_AcmDriver.Convert;
    g_AcmDriver.Convert = [](void* stream, AcmChunk* c) -> long {
        ++g_conversions;
        return g_wholeConvert(stream, c);
    };
    const Bytes source = Patterned(40000, 3);  // 44100 Hz stereo: 20000 samples once widened
    const Bytes wave =
        RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 2, 44100, 88200, 2, 8, 18)}, {"data", source}});
    const int h = AddSoundData(-1);
    ASSERT_NE(h, -1);
    ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), -1, h, 2, -1), 0);
    ASSERT_EQ(GetSoundData(h)->Pieces[0].PieceDecoder.Method, SOUND_DECODER_ACM);
    GetSoundData(h)->Pieces[0].LoopStart = 19999;
    g_conversions = 0;
    ASSERT_EQ(PrimeStreamSound(h), 0);
    EXPECT_EQ(g_conversions, (40000 + 2047) / 2048);
    const uint32_t fill = 4 * 176400;
    ASSERT_EQ(GetSoundData(h)->WritePos, static_cast<int>(fill));
    const Bytes piece = Widened(source);
    Bytes want = piece;
    while (want.size() < fill) want.insert(want.end(), piece.end() - 4, piece.end());
    EXPECT_EQ(RingBytes(h, 0, fill), want);
    EXPECT_EQ(DeleteSound(h), 0);
}

TEST_F(StreamSoundTest, DataWithoutPcmStopsAndNeverSpins) {
    const int h = Load(Wave(Bytes()));
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetSoundData(h)->EndRingPos, GetSoundData(h)->EndCursor);  // the end where the cursor stood
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
    MoveCursor(h, 2000);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);

    // Looping over no data at all fills silence instead of going round for ever.
    Ring(h)->Data->assign(kRing, 0xEE);
    ASSERT_EQ(StartSound(h, SOUND_PLAY_LOOP, 1), 0);
    EXPECT_EQ(RingBytes(h, 0, 4 * kAvg), Bytes(4 * kAvg, 0));
    MoveCursor(h, 5000);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
}

TEST_F(StreamSoundTest, EightBitSilenceIsTheMidValue) {
    const int h = Load(Wave(Bytes(8000, 0x40), 8));
    EXPECT_EQ(RingBytes(h, 8000, 1000), Bytes(1000, 128));  // the eighth of a second after the data
}

TEST_F(StreamSoundTest, SharedRingGoesToTheLatestStarterAndIsFilledAgainForTheFirst) {
    const Bytes a = Numbered(8), b = Numbered(8, 30000);
    const int owner = Load(Wave(a));
    const int sharer = Load(Wave(b), owner);
    ASSERT_NE(sharer, -1);
    EXPECT_EQ(GetSoundData(sharer)->RingSource, owner);
    EXPECT_EQ(GetSoundData(owner)->RingSharers, 1);
    EXPECT_EQ(GetSoundData(sharer)->Buffers[0].Buffer, nullptr);

    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    ASSERT_EQ(StartSound(sharer, SOUND_PLAY_BACK, 1), 0);  // takes the ring, halting the owner
    EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
    EXPECT_EQ(IsStreamSoundPlaying(sharer), 1);
    EXPECT_EQ(RingBytes(owner, 0, 4 * kAvg), Slice(b, 0, 4 * kAvg));
    MoveCursor(sharer, kRing - 1000);
    MoveCursor(sharer, 3000);  // across the wrap of the shared ring
    EXPECT_EQ(GetStreamSoundPlayTime(sharer), static_cast<int>((kRing + 3000) * 1000 / kAvg));

    ASSERT_EQ(HaltSound(sharer), 0);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    EXPECT_EQ(RingBytes(owner, 0, 4 * kAvg), Slice(a, 0, 4 * kAvg));
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 0);
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(DeleteSound(owner), 0);
}

// Owner of 10 s, sharer of 8 s: the owner plays 1 s, the sharer takes the ring, plays 3 s and
// halts. The cursor the sharer left is not the owner's: the owner still reports 1 s, asked or not,
// and resumes from there.
TEST_F(StreamSoundTest, AStreamWhoseRingWasTakenKeepsItsPlayTimeAndResumesWhereItStood) {
    for (bool asked : {true, false}) {
        SCOPED_TRACE(asked);
        const Bytes a = Numbered(10), b = Numbered(8, 30000);
        const int owner = Load(Wave(a));
        const int sharer = Load(Wave(b), owner);
        ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
        for (uint32_t at = 2000; at <= kAvg; at += 2000) MoveCursor(owner, at);
        ASSERT_EQ(StartSound(sharer, SOUND_PLAY_BACK, 1), 0);
        for (uint32_t at = 2000; at <= 3 * kAvg; at += 2000) MoveCursor(sharer, at);
        EXPECT_EQ(GetStreamSoundPlayTime(sharer), 3000);
        ASSERT_EQ(HaltSound(sharer), 0);
        RefillAllStreamSounds();
        if (asked) {
            EXPECT_EQ(GetStreamSoundPlayTime(owner), 1000);
        }
        ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
        EXPECT_EQ(GetStreamSoundPlayTime(owner), 1000);
        EXPECT_EQ(RingBytes(owner, Ring(owner)->Position, 4 * kAvg), Slice(a, kAvg, 4 * kAvg));
        MoveCursor(owner, Ring(owner)->Position + 8000);
        EXPECT_EQ(GetStreamSoundPlayTime(owner), 1500);
        EXPECT_EQ(DeleteSound(sharer), 0);
        EXPECT_EQ(DeleteSound(owner), 0);
    }
}

// Two pieces of 3 s, primed by the loader (its first fill holds the first piece and 1 s of the
// second) but never played; a sharer takes the ring. Started from the top, the stream has played
// nothing and plays from the start of its data, not from where its lost first fill had read to,
// and at its end reports its whole length.
TEST_F(StreamSoundTest, AStreamThatPlayedNothingBeforeItsRingWasTakenPlaysFromItsStart) {
    const Bytes a = Numbered(3), b = Numbered(3, 30000), c = Numbered(8, 60000);
    const int owner = LoadPieces({&a, &b});
    const int sharer = Load(Wave(c), owner);
    PlayOnRing(sharer, 2 * kAvg);

    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    Bytes sequence = a;
    sequence.insert(sequence.end(), b.begin(), b.end());
    const Bytes heard = Play(owner, sequence.size(), 2000, [](uint64_t) {});
    EXPECT_EQ(heard, sequence);
    MoveCursor(owner, Ring(owner)->Position + 4000);
    EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 6000);
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(DeleteSound(owner), 0);
}

// A piece of 3 s played twice (repeat count 1): when its ring is taken 1 s into the first play,
// the decoder is already in the second. Resumed, it plays the rest of the first play and then the
// second one whole.
TEST_F(StreamSoundTest, ARepeatedPieceResumedAfterItsRingWasTakenPlaysEveryRepeat) {
    const Bytes a = Numbered(3), c = Numbered(8, 60000);
    const int owner = LoadPieces({&a}, 1);
    const int sharer = Load(Wave(c), owner);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    for (uint32_t at = 2000; at <= kAvg; at += 2000) MoveCursor(owner, at);
    ASSERT_EQ(GetSoundData(owner)->PiecePlays, 1);
    PlayOnRing(sharer, 2 * kAvg);

    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
    Bytes sequence = Slice(a, kAvg, 2 * kAvg);
    sequence.insert(sequence.end(), a.begin(), a.end());
    EXPECT_EQ(Play(owner, sequence.size(), 2000, [](uint64_t) {}), sequence);
    MoveCursor(owner, Ring(owner)->Position + 4000);
    EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(DeleteSound(owner), 0);
}

// A piece of 1 s, then one of 5 s repeated for ever: the cursor stands exactly on the restart of
// the second piece's loop (its play counted from the loop start is 0) when a sharer takes the
// ring. Having played, the stream goes on in the loop of the second piece, not from its first.
TEST_F(StreamSoundTest, AStreamHaltedRightOnALoopRestartResumesInItsLoop) {
    const Bytes a = Numbered(1), b = Numbered(5, 30000), c = Numbered(8, 60000);
    const int owner = AddSoundData(-1);
    for (const auto& [piece, repeat] : {std::pair{&a, 0}, std::pair{&b, -1}}) {
        const Bytes wave = Wave(*piece);
        ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), repeat, owner, 2, -1), 0);
    }
    ASSERT_EQ(PrimeStreamSound(owner), 0);
    const int sharer = Load(Wave(c), owner);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    for (uint32_t at = 2000; at <= 6 * kAvg; at += 2000) MoveCursor(owner, at);
    ASSERT_EQ(GetStreamSoundPlayTime(owner), 0);  // 1 s + 5 s heard, back at the loop's start
    PlayOnRing(sharer, 2 * kAvg);

    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
    EXPECT_EQ(GetSoundData(owner)->CurPiece, 1);
    const uint32_t at = static_cast<uint32_t>(GetSoundData(owner)->PlayedBytes);
    ASSERT_LT(at, b.size());
    EXPECT_EQ(RingBytes(owner, Ring(owner)->Position, 2000), Slice(b, at, 2000));
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(DeleteSound(owner), 0);
}

// Two pieces of 3 s: 1 s in, the decoders have read to 5 s when a sharer takes the ring. Resumed,
// the stream goes on from 1 s, where it was heard (the lead it had written never was), reports
// that as its play time, and plays the rest of its data up to its end.
TEST_F(StreamSoundTest, AStreamOfSeveralPiecesResumesWhereItWasHeard) {
    const Bytes a = Numbered(3), b = Numbered(3, 30000), c = Numbered(8, 60000);
    const int owner = LoadPieces({&a, &b});
    const int sharer = Load(Wave(c), owner);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    for (uint32_t at = 2000; at <= kAvg; at += 2000) MoveCursor(owner, at);
    ASSERT_EQ(GetSoundData(owner)->WritePos, static_cast<int>(5 * kAvg));
    PlayOnRing(sharer, 4000);

    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 1000);
    Bytes rest = Slice(a, kAvg, 2 * kAvg);
    rest.insert(rest.end(), b.begin(), b.end());
    const Bytes heard = Play(owner, rest.size(), 2000, [&](uint64_t covered) {
        if (covered == 8000) {
            EXPECT_EQ(GetStreamSoundPlayTime(owner), 1500);
        }
    });
    EXPECT_EQ(heard, rest);
    MoveCursor(owner, Ring(owner)->Position + 4000);
    EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 6000);
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(DeleteSound(owner), 0);
}

// A piece of 4 s played three times (repeat count 2) in a loop: a round of 12 s. At 8.5 s the
// restart for the next round is written at ring offset 0, and a sharer takes the ring. Resumed,
// the stream goes on at 8.5 s, in the third play, and its played bytes count on from there and
// back from the start of the next round once the cursor has passed into it.
TEST_F(StreamSoundTest, ALoopResumedAfterItsRingWasTakenGoesOnWhereItWasHeard) {
    const Bytes a = Numbered(4), c = Numbered(8, 60000);
    const int owner = LoadPieces({&a}, 2);
    const int sharer = Load(Wave(c), owner);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_LOOP, 1), 0);
    for (uint32_t at = 2000; at <= 17 * kAvg / 2; at += 2000) MoveCursor(owner, at);
    ASSERT_EQ(GetSoundData(owner)->RestartPending, 1);
    ASSERT_EQ(GetSoundData(owner)->RestartRingPos, 0u);
    PlayOnRing(sharer, 4000);

    ASSERT_EQ(StartSound(owner, SOUND_PLAY_LOOP, 0), 0);
    const uint32_t from = 17 * kAvg / 2;
    EXPECT_EQ(GetSoundData(owner)->PlayedBytes, from);
    const Bytes heard = Play(owner, 13 * kAvg / 2, 2000, [](uint64_t) {});
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], a[(from + i) % a.size()]) << i;
    EXPECT_EQ(GetSoundData(owner)->PlayedBytes, from + 13 * kAvg / 2 - 12 * kAvg);
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(DeleteSound(owner), 0);
}

// A 2 s stream heard for half a second, its end already in the ring, loses the ring while it
// drains. Resumed, it plays the rest of its data from where it was heard, then stops.
TEST_F(StreamSoundTest, AStreamThatLostItsRingWhileDrainingResumesWhereItWasHeard) {
    const Bytes a = Numbered(2), b = Numbered(8, 30000);
    const int owner = Load(Wave(a));  // its end lies in the first fill
    const int sharer = Load(Wave(b), owner);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    MoveCursor(owner, 8000);
    ASSERT_EQ(GetSoundData(owner)->Draining, 1);
    ASSERT_EQ(StartSound(sharer, SOUND_PLAY_BACK, 1), 0);
    MoveCursor(sharer, 4000);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
    EXPECT_EQ(IsStreamSoundPlaying(owner), 1);
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 500);
    EXPECT_EQ(Play(owner, a.size() - 8000, 2000, [](uint64_t) {}), Slice(a, 8000, a.size() - 8000));
    MoveCursor(owner, Ring(owner)->Position + 2000);
    EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 2000);
}

// A 2 s stream heard right to its end, its cursor on the end (the pump has run) or past it (the
// pump has not run since), loses its ring before it stops. Resumed, it has nothing left to play:
// it does not play its data again, and stops at the next pass.
TEST_F(StreamSoundTest, AStreamHeardToItsEndThatLostItsRingDoesNotPlayAgainOnAResume) {
    for (uint32_t past : {0u, 1000u}) {
        SCOPED_TRACE(past);
        const Bytes a = Numbered(2), b = Numbered(8, 30000);
        const int owner = Load(Wave(a));
        const int sharer = Load(Wave(b), owner);
        ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
        Play(owner, a.size(), 2000, [](uint64_t) {});
        ASSERT_EQ(IsStreamSoundPlaying(owner), 1);
        Ring(owner)->Position += past;
        PlayOnRing(sharer, 4000);

        ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
        EXPECT_EQ(GetStreamSoundPlayTime(owner), 2000);
        EXPECT_EQ(RingBytes(owner, Ring(owner)->Position, 2000), Bytes(2000, 0));
        MoveCursor(owner, Ring(owner)->Position + 2000);
        EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
        EXPECT_EQ(GetStreamSoundPlayTime(owner), 2000);
        EXPECT_EQ(DeleteSound(sharer), 0);
        EXPECT_EQ(DeleteSound(owner), 0);
    }
}

// A 2 s stream heard 1/8 s past its end between two pump passes loses its ring, and is resumed:
// its first fill writes its end where the cursor stands, and holds silence after it. It stops at
// the next pass, also when the cursor has not moved meanwhile.
TEST_F(StreamSoundTest, AStreamHeardPastItsEndThatLostItsRingStopsAtTheNextPassUnmoved) {
    const Bytes a = Numbered(2), b = Numbered(8, 30000);
    const int owner = Load(Wave(a));
    const int sharer = Load(Wave(b), owner);
    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
    Play(owner, a.size(), 2000, [](uint64_t) {});
    Ring(owner)->Position += 2000;
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 2000);
    PlayOnRing(sharer, 4000);

    ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
    EXPECT_EQ(RingBytes(owner, Ring(owner)->Position, 4 * kAvg), Bytes(4 * kAvg, 0));
    MoveCursor(owner, Ring(owner)->Position);
    EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(owner), 2000);
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(DeleteSound(owner), 0);
}

// A 2 s stream heard past its end between two pump passes is halted, and passes come while it is
// halted. Resumed, it does not play its data again: it goes on with its silence and stops at the
// next pass, as it does when no pass came meanwhile.
TEST_F(StreamSoundTest, AStreamHaltedAfterItsEndWasHeardDoesNotPlayAgainOnAResume) {
    const Bytes a = Numbered(2);
    const int h = Load(Wave(a));
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
    Play(h, a.size(), 2000, [](uint64_t) {});
    Ring(h)->Position += 2000;
    EXPECT_EQ(GetStreamSoundPlayTime(h), 2000);
    ASSERT_EQ(HaltSound(h), 0);
    RefillAllStreamSounds();
    RefillAllStreamSounds();

    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 0), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(h), 2000);
    EXPECT_EQ(RingBytes(h, Ring(h)->Position, 2000), Bytes(2000, 0));
    MoveCursor(h, Ring(h)->Position);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    EXPECT_EQ(GetStreamSoundPlayTime(h), 2000);
}

// After the end of a one-shot stream silence lies as far ahead of the cursor as data would: the
// whole first fill, and after a pump stall the three seconds a top-up brings the lead back to.
TEST_F(StreamSoundTest, AfterItsEndAStreamKeepsSilenceAsFarAheadAsItWouldKeepData) {
    // Two seconds: the end lies in the first fill, which writes four.
    const Bytes two = Numbered(2);
    const int h = AddSoundData(-1);
    const Bytes wave = Wave(two);
    ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 0, h, 2, -1), 0);
    Ring(h)->Data->assign(kRing, 0xEE);
    ASSERT_EQ(PrimeStreamSound(h), 0);
    EXPECT_EQ(RingBytes(h, 0, 2 * kAvg), two);
    EXPECT_EQ(RingBytes(h, 2 * kAvg, 2 * kAvg), Bytes(2 * kAvg, 0));
    EXPECT_EQ(DeleteSound(h), 0);

    // Four seconds and 1000 bytes: the end lies in the first top-up (an eighth of a second, 2000
    // bytes); then a stall of 2.5 s leaves a lead of 1.5 s (ahead 192), brought back to three
    // seconds: (384 - 192) x 16000 / 128 = 24000 bytes of silence.
    const Bytes longer = Slice(Numbered(5), 0, 4 * kAvg + 1000);
    const int g = LoadPieces({&longer});
    std::fill(Ring(g)->Data->begin() + 4 * kAvg, Ring(g)->Data->end(), 0xEE);
    ASSERT_EQ(StartSound(g, SOUND_PLAY_BACK, 1), 0);
    MoveCursor(g, 2000);
    ASSERT_EQ(GetSoundData(g)->Draining, 1);
    EXPECT_EQ(GetSoundData(g)->EndRingPos, 4 * kAvg + 1000);
    EXPECT_EQ(GetSoundData(g)->WritePos, static_cast<int>(4 * kAvg + 2000));
    MoveCursor(g, 42000);
    EXPECT_EQ(IsStreamSoundPlaying(g), 1);
    EXPECT_EQ(GetSoundData(g)->WritePos, static_cast<int>(4 * kAvg + 2000 + 24000));
    EXPECT_EQ(RingBytes(g, 0, 4 * kAvg + 1000), longer);
    EXPECT_EQ(RingBytes(g, 4 * kAvg + 1000, 25000), Bytes(25000, 0));
    MoveCursor(g, 42000 + 40000);
    EXPECT_EQ(IsStreamSoundPlaying(g), 0);
}

// A header may claim a byte rate far above any real sound's: at 12,000,000 bytes a second the
// lead in bytes times 128, and (384 - ahead) times the rate, pass 32 bits. 8-bit mono, one byte a
// block; a 2 s piece played three times, so that the data outlasts the test.
TEST_F(StreamSoundTest, TopUpsAtAByteRateWhoseProductsPass32BitsKeepTheLead) {
    constexpr uint32_t avg = 12000000;
    const Bytes pcm(2 * avg, 0x40);
    const Bytes wave = Wave(pcm, 8, 1, static_cast<int>(avg));
    const int h = AddSoundData(-1);
    ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 2, h, 2, -1), 0);
    ASSERT_EQ(PrimeStreamSound(h), 0);
    SoundData* s = GetSoundData(h);
    ASSERT_EQ(s->WritePos, static_cast<int>(4 * avg));
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
    // A lead of 3 7/8 s (ahead 496): an eighth of a second.
    Ring(h)->Position = avg / 8;
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(s->WritePos, static_cast<int>(4 * avg + avg / 8));
    // A lead of 0.1 s (ahead 12): (384 - 12) x 12,000,000 / 128 = 34,875,000 bytes, across the
    // ring's end (72,000,000 bytes).
    Ring(h)->Position = 4 * avg + avg / 8 - avg / 10;
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(s->WritePos, static_cast<int>(4 * avg + avg / 8 + 34875000 - 6 * avg));
    EXPECT_EQ(DeleteSound(h), 0);
}

int g_failNextConversions = 0;  // conversions the codec fails from now on

// A coded piece resumed after another stream took its ring, whose codec fails on the way back to
// where it was heard: the rest of that piece cannot be had, so the refill and the listener both go
// on at the next piece; the coded sound from where the conversion stopped is neither played nor
// counted as the piece's. The second of it that was heard still counts in the play time, and the
// rest of it does not.
TEST_F(StreamSoundTest, AResumeWhoseCodecFailsOnTheWayGoesOnWithTheNextPiece) {
    g_wholeConvert = g_AcmDriver.Convert;
    g_AcmDriver.Convert = [](void* stream, AcmChunk* c) -> long {
        if (g_failNextConversions > 0) {
            --g_failNextConversions;
            return -1;
        }
        return g_wholeConvert(stream, c);
    };
    // 8000 one-byte samples a second, widened to 16-bit: the format of the PCM pieces. An 8 s piece
    // heard for 1 s: the refill has not met its end; a 5 s piece heard for 2 s: it has.
    struct Case {
        int CodedSeconds, HeardSeconds;
    };
    for (const Case& c : {Case{8, 1}, Case{5, 2}}) {
        SCOPED_TRACE(c.CodedSeconds);
        const Bytes coded = Patterned(static_cast<size_t>(c.CodedSeconds) * 8000, 5);
        const Bytes codedWave = RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 1, 8000, 8000, 1, 8, 18)}, {"data", coded}});
        const Bytes next = Numbered(2, 40000), b = Numbered(8, 30000);
        const int owner = AddSoundData(-1);
        ASSERT_EQ(AddStreamSoundImage(codedWave.data(), static_cast<int>(codedWave.size()), 0, owner, 2, -1), 0);
        const Bytes nextWave = Wave(next);
        ASSERT_EQ(AddStreamSoundImage(nextWave.data(), static_cast<int>(nextWave.size()), 0, owner, 2, -1), 0);
        ASSERT_EQ(GetSoundData(owner)->Pieces[0].PieceDecoder.Method, SOUND_DECODER_ACM);
        ASSERT_EQ(PrimeStreamSound(owner), 0);
        const int sharer = Load(Wave(b), owner);
        ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 1), 0);
        const uint32_t heard = static_cast<uint32_t>(c.HeardSeconds) * kAvg;
        EXPECT_EQ(Play(owner, heard, 2000, [](uint64_t) {}), Slice(Widened(coded), 0, heard));
        PlayOnRing(sharer, 4000);

        g_failNextConversions = 1;
        ASSERT_EQ(StartSound(owner, SOUND_PLAY_BACK, 0), 0);
        EXPECT_EQ(g_failNextConversions, 0);
        const SoundData* s = GetSoundData(owner);
        EXPECT_EQ(s->HeardPiece, 1);
        EXPECT_EQ(s->HeardPos, 0);
        EXPECT_EQ(GetStreamSoundPlayTime(owner), 1000 * c.HeardSeconds);
        EXPECT_EQ(RingBytes(owner, 0, 2 * kAvg), next);
        EXPECT_EQ(Play(owner, 2 * kAvg, 2000, [](uint64_t) {}), next);
        EXPECT_EQ(GetStreamSoundPlayTime(owner), 1000 * c.HeardSeconds + 2000);
        MoveCursor(owner, Ring(owner)->Position + 2000);
        EXPECT_EQ(IsStreamSoundPlaying(owner), 0);
        EXPECT_EQ(DeleteSound(sharer), 0);
        EXPECT_EQ(DeleteSound(owner), 0);
    }
}

int g_conversionsBeforeAFailure = -1;  // conversions to let through before one fails; -1 none

int g_failuresInARow = 1;  // conversions that fail one after another from there

// A coded piece repeated for ever from a loop start, whose codec fails once, or twice in a row, on
// the way back to it: the restart is sought again at once and the loop plays on without a gap. One
// second of 8000 one-byte samples, looping from sample 4000; 2048 coded bytes a conversion, four
// for the piece, then the fifth, the first of the restart's seek, fails.
TEST_F(StreamSoundTest, ALoopRestartWhoseCodecFailsOncePlaysOnWithoutAGap) {
    g_wholeConvert = g_AcmDriver.Convert;
    g_AcmDriver.Convert = [](void* stream, AcmChunk* c) -> long {
        if (g_conversionsBeforeAFailure >= 0 && g_conversionsBeforeAFailure-- == 0) {
            if (--g_failuresInARow > 0) g_conversionsBeforeAFailure = 0;
            return -1;
        }
        return g_wholeConvert(stream, c);
    };
    const Bytes coded = Patterned(8000, 9);
    const Bytes wave = RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 1, 8000, 8000, 1, 8, 18)}, {"data", coded}});
    const Bytes piece = Widened(coded);
    Bytes want = piece;
    while (want.size() < 4 * kAvg) want.insert(want.end(), piece.begin() + 8000, piece.end());
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        const int h = AddSoundData(-1);
        ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), -1, h, 2, -1), 0);
        GetSoundData(h)->Pieces[0].LoopStart = 4000;
        g_conversionsBeforeAFailure = 4;
        g_failuresInARow = failures;
        ASSERT_EQ(PrimeStreamSound(h), 0);
        EXPECT_EQ(g_conversionsBeforeAFailure, -1);
        EXPECT_EQ(RingBytes(h, 0, 4 * kAvg), Slice(want, 0, 4 * kAvg));
        EXPECT_EQ(DeleteSound(h), 0);
    }
    // A codec that keeps failing there: after a few tries the rest of the lock is silence, and the
    // refill does not spin.
    const int h = AddSoundData(-1);
    ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), -1, h, 2, -1), 0);
    GetSoundData(h)->Pieces[0].LoopStart = 4000;
    g_conversionsBeforeAFailure = 4;
    g_failuresInARow = 1 << 30;
    ASSERT_EQ(PrimeStreamSound(h), 0);
    Bytes silent = piece;
    silent.resize(4 * kAvg, 0);
    EXPECT_EQ(RingBytes(h, 0, 4 * kAvg), silent);
    g_conversionsBeforeAFailure = -1;
    EXPECT_EQ(DeleteSound(h), 0);
}

TEST_F(StreamSoundTest, ARingOwnerDeletedBeforeItsSharersWaitsForTheLastOfThem) {
    const Bytes a = Numbered(8), b = Numbered(8, 30000), c = Numbered(8, 60000);
    const int owner = Load(Wave(a));
    const int first = Load(Wave(b), owner);
    const int second = Load(Wave(c), owner);
    ASSERT_NE(second, -1);
    EXPECT_EQ(GetSoundData(owner)->RingSharers, 2);
    const size_t buffers = g_FakeSound.live.size();

    // The owner goes first: it stays, with its ring, as long as a sharer plays through it.
    EXPECT_EQ(DeleteSound(owner), 0);
    ASSERT_NE(GetSoundData(owner), nullptr);
    EXPECT_EQ(GetSoundData(owner)->DeletePending, 1);
    EXPECT_EQ(g_FakeSound.live.size(), buffers);
    ASSERT_EQ(StartSound(first, SOUND_PLAY_BACK, 1), 0);
    EXPECT_EQ(IsStreamSoundPlaying(first), 1);
    EXPECT_EQ(RingBytes(first, 0, 4 * kAvg), Slice(b, 0, 4 * kAvg));

    // The first sharer goes; the owner still waits for the second, which takes the ring over.
    EXPECT_EQ(DeleteSound(first), 0);
    EXPECT_EQ(GetSoundData(first), nullptr);
    ASSERT_NE(GetSoundData(owner), nullptr);
    EXPECT_EQ(GetSoundData(owner)->RingSharers, 1);
    ASSERT_EQ(StartSound(second, SOUND_PLAY_BACK, 1), 0);
    EXPECT_EQ(RingBytes(second, 0, 4 * kAvg), Slice(c, 0, 4 * kAvg));
    RefillAllStreamSounds();

    // With the last sharer the owner goes too, ring and all.
    EXPECT_EQ(DeleteSound(second), 0);
    EXPECT_EQ(GetSoundData(second), nullptr);
    EXPECT_EQ(GetSoundData(owner), nullptr);
    EXPECT_EQ(g_FakeSound.live.size(), buffers - 1);
    EXPECT_EQ(g_SoundSystem.SoundCount, 0);
    RefillAllStreamSounds();  // the stream list holds none of them any more

    // DeleteAllSounds meets the owner in its lower slot first, and still ends with an empty table.
    const int owner2 = Load(Wave(a));
    Load(Wave(b), owner2);
    Load(Wave(c), owner2);
    EXPECT_EQ(DeleteAllSounds(), 0);
    EXPECT_EQ(g_SoundSystem.SoundCount, 0);
    EXPECT_EQ(g_FakeSound.live.size(), buffers - 1);
}

TEST_F(StreamSoundTest, RefusedPiecesLeaveTheStreamAsItWas) {
    const Bytes wave = Wave(Numbered(1));
    const int h = AddSoundData(-1);
    ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 0, h, 2, -1), 0);
    const Bytes other = Wave(Bytes(800, 1), 8);
    const struct {
        const Bytes* image;
        int source;
        const char* log;
    } cases[] = {
        {&other, 2, "フォーマットの違う音声データは同時に使うことは出来ません"},
        {&wave, 1, "音声データのオープンに失敗しました"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddStreamSoundImage(c.image->data(), static_cast<int>(c.image->size()), 0, h, c.source, -1), -1);
        EXPECT_TRUE(SoundLogged(c.log)) << c.log;
        EXPECT_EQ(GetSoundData(h)->PieceCount, 1);
    }
    EXPECT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 0, h, 0, -1), 0);
    EXPECT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 0, h, 3, -1), 0);
    EXPECT_EQ(GetSoundSampleCount(h), 3 * 8000);
    EXPECT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 0, h, 2, -1), -1);
    EXPECT_TRUE(SoundLogged("ストリーム風サウンドの制御データ領域がいっぱいです\n"));

    // Three pieces play one after another.
    ASSERT_EQ(PrimeStreamSound(h), 0);
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RingBytes(h, i * kAvg, kAvg), Numbered(1)) << i;
}

// Byte rates that are not a whole number of sample blocks (the header's rate disagrees with its
// block): 24-bit mono (block 3) at 24001 and 24002 bytes a second, 16-bit stereo (block 4) at an
// odd rate. Every sample is heard in place over several turns of the ring, looped and one-shot.
TEST_F(StreamSoundTest, ByteRatesThatAreNotWholeBlocksPlayEverySampleInPlace) {
    const struct {
        int bits, channels;
        uint32_t avg;
    } cases[] = {{24, 1, 24001}, {24, 1, 24002}, {16, 2, 32001}, {16, 2, 32003}};
    for (const auto& c : cases) {
        for (int type : {SOUND_PLAY_BACK, SOUND_PLAY_LOOP}) {
            SCOPED_TRACE(std::to_string(c.avg) + " type " + std::to_string(type));
            const uint32_t block = static_cast<uint32_t>(c.bits / 8 * c.channels);
            const Bytes data = Patterned(15 * c.avg / block * block, 5);
            const Bytes wave =
                RiffImage({{"fmt ", FormatBody(1, c.channels, 8000, c.avg, block, c.bits)}, {"data", data}});
            const int h = Load(wave);
            ASSERT_NE(h, -1);
            const SoundData* s = GetSoundData(h);
            EXPECT_EQ(s->RingSize % block, 0u);
            EXPECT_EQ(Ring(h)->Data->size(), static_cast<size_t>(s->RingSize));
            EXPECT_EQ(s->WritePos % block, 0u);
            ASSERT_EQ(StartSound(h, type, 1), 0);
            const uint64_t length = type == SOUND_PLAY_LOOP ? 2 * data.size() : data.size();
            const Bytes heard = Play(h, length, 12 * block * 100, [](uint64_t) {});
            for (size_t i = 0; i < length; ++i) ASSERT_EQ(heard[i], data[i % data.size()]) << i;
            EXPECT_EQ(DeleteSound(h), 0);
        }
    }
}

// Two 16-bit mono pieces whose first fill ends 8 bytes into the second: started again from the
// top before the next refill, the stream plays the second piece from its first byte, though its
// decoder stood closer to it than a decoder bothers to seek.
TEST_F(StreamSoundTest, AStartFromTheTopPlaysEveryPieceFromItsFirstByte) {
    const Bytes a = Patterned(4 * kAvg - 8, 1), b = Patterned(2 * kAvg, 77);
    const int h = LoadPieces({&a, &b});
    ASSERT_EQ(GetSoundData(h)->Pieces[1].PieceDecoder.PcmPos, 8);
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
    Ring(h)->Position = 2000;
    EXPECT_EQ(GetStreamSoundPlayTime(h), 125);
    ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
    Bytes sequence = a;
    sequence.insert(sequence.end(), b.begin(), b.end());
    EXPECT_EQ(RingBytes(h, 0, 4 * kAvg), Slice(sequence, 0, 4 * kAvg));
    EXPECT_EQ(Slice(Play(h, sequence.size(), 2000, [](uint64_t) {}), 0, sequence.size()), sequence);
}

// A 24-bit mono piece of 4 bytes (one whole sample) with repeat count 1 plays its sample twice,
// then ends; looped, it plays its sample over and over.
TEST_F(StreamSoundTest, APieceShorterThanTheSeekToleranceStillPlaysItsRepeats) {
    const Bytes data = {0x11, 0x22, 0x33, 0x44};
    const Bytes wave = RiffImage({{"fmt ", FormatBody(1, 1, 8000, 24000, 3, 24)}, {"data", data}});
    for (int type : {SOUND_PLAY_BACK, SOUND_PLAY_LOOP}) {
        SCOPED_TRACE(type);
        const int h = AddSoundData(-1);
        ASSERT_EQ(AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), 1, h, 2, -1), 0);
        ASSERT_EQ(PrimeStreamSound(h), 0);
        ASSERT_EQ(StartSound(h, type, 1), 0);
        const Bytes sample = {0x11, 0x22, 0x33};
        const uint32_t plays = type == SOUND_PLAY_LOOP ? 4 * 24000 / 3 : 2;
        for (uint32_t i = 0; i < plays; ++i) ASSERT_EQ(RingBytes(h, 3 * i, 3), sample) << i;
        if (type == SOUND_PLAY_BACK) {
            EXPECT_EQ(RingBytes(h, 6, 3), Bytes(3, 0));
        }
        EXPECT_EQ(DeleteSound(h), 0);
    }
}

// Only play type 3 loops: a 1 s stream started as a loop and then from the top with play type 2
// stops after its second, and one started with type 2 and then as a loop keeps playing.
TEST_F(StreamSoundTest, OnlyPlayTypeThreeLoops) {
    const Bytes pcm = Numbered(1);
    for (int first : {static_cast<int>(SOUND_PLAY_LOOP), 2}) {
        SCOPED_TRACE(first);
        const int then = first == SOUND_PLAY_LOOP ? 2 : SOUND_PLAY_LOOP;
        const int h = Load(Wave(pcm));
        ASSERT_EQ(StartSound(h, first, 1), 0);
        ASSERT_EQ(StartSound(h, then, 1), 0);
        uint32_t travel = 0;
        while (IsStreamSoundPlaying(h) == 1 && travel < 10 * kAvg) {
            travel += 1000;
            MoveCursor(h, travel);
        }
        if (then == SOUND_PLAY_LOOP) {
            EXPECT_EQ(IsStreamSoundPlaying(h), 1);
        } else {
            EXPECT_GT(travel, kAvg);
            EXPECT_LE(travel, kAvg + 2000 + 1000);
        }
        EXPECT_EQ(DeleteSound(h), 0);
    }
}

}  // namespace
