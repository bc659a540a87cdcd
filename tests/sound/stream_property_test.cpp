// Stream sounds played with a simulated play cursor (stream_sim.h) over drawn formats, data
// lengths (stray tails and cut-off chunks too), pieces, repeats, cursor granules, steps and
// stalls: a one-shot stream plays every whole block of its data once and in order and stops at the
// first pump pass after its end; a looping stream plays its whole blocks over and over without a
// gap. Also the cases the drawn ones found or that need a fixed set-up: an end just before the
// ring's end with a cursor that moves in blocks, and a stream halted while it drains.
#include <gtest/gtest.h>

#include <random>

#include "sound/sound_handle.h"
#include "sound_fixture.h"
#include "stream_sim.h"

namespace {

class StreamPropertyTest : public StartedSoundTest {
protected:
    void SetUp() override {
        StartedSoundTest::SetUp();
        SetSoundLoadMode(2);
    }
    void TearDown() override {
        SetSoundLoadMode(0);
        StartedSoundTest::TearDown();
    }
};

typedef std::mt19937 Rng;

uint32_t Draw(Rng& rng, uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng); }

Bytes Noise(Rng& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

SimPiece Piece(Bytes data) {
    SimPiece p;
    p.Data = std::move(data);
    return p;
}

// What may follow a piece's whole blocks in its "data" chunk: a stray tail shorter than a block,
// and sometimes a chunk cut off by the end of the file.
void DrawTail(Rng& rng, SimPiece& p, uint32_t block) {
    p.Tail = Noise(rng, Draw(rng, 0, block - 1));
    p.Cut = Draw(rng, 0, 3) == 0 ? Draw(rng, 1, 5) : 0;
}

// 8 to 32 bits, one or two channels; sometimes a header whose byte rate is not a whole number of
// blocks.
SimFormat DrawFormat(Rng& rng) {
    SimFormat f;
    f.Rate = Draw(rng, 0, 7) == 0 ? 44100 : static_cast<int>(Draw(rng, 500, 12000));
    f.Channels = static_cast<int>(Draw(rng, 1, 2));
    f.Bits = 8 * static_cast<int>(Draw(rng, 1, 4));
    const uint32_t block = static_cast<uint32_t>(f.Channels * f.Bits / 8);
    if (block > 1 && Draw(rng, 0, 3) == 0) f.AvgBytes = static_cast<uint32_t>(f.Rate) * block + Draw(rng, 1, block - 1);
    return f;
}

// Whole blocks: none, a few (pieces shorter than a decoder's seek tolerance), or often within a
// few blocks of a multiple of the ring's size, where the end of the data falls just before or
// after the ring's end.
size_t DrawLength(Rng& rng, uint32_t ring, uint32_t block, uint32_t maxRings) {
    int64_t n;
    switch (Draw(rng, 0, 6)) {
        case 0: return 0;
        case 1: return Draw(rng, 1, 20) / block * block;
        case 2:
        case 3: n = static_cast<int64_t>(Draw(rng, 1, maxRings)) * ring + static_cast<int64_t>(block) * (static_cast<int>(Draw(rng, 0, 6)) - 3); break;
        default: n = static_cast<int64_t>(Draw(rng, 0, maxRings * ring / 2 / block)) * block; break;
    }
    return static_cast<size_t>(n < 0 ? 0 : n);
}

// Steps in whole granules: mostly up to an eighth of a second, sometimes a stall of up to two and
// a half seconds (less than the lead a pass leaves), sometimes none.
struct Stepper {
    uint32_t Granule, Eighth, Stall;
    uint32_t operator()(Rng& rng) const {
        const uint32_t kind = Draw(rng, 0, 19);
        if (kind == 0) return 0;
        if (kind == 1) return Draw(rng, 1, Stall / Granule) * Granule;
        return Draw(rng, 1, Eighth / Granule > 0 ? Eighth / Granule : 1) * Granule;
    }
};

Stepper MakeStepper(Rng& rng, const StreamSim& sim) {
    static const uint32_t granules[] = {1, 1, 2, 3, 4, 7, 16};
    const uint32_t granule = sim.Block * granules[Draw(rng, 0, 6)];
    return {granule, sim.Eighth, (5 * sim.Avg / 2) / granule * granule};
}

TEST_F(StreamPropertyTest, OneShotStreamsPlayEachByteOnceAndStopAtTheFirstPassAfterTheirEnd) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(seed);
        const SimFormat format = DrawFormat(rng);
        StreamSim sim;
        const uint32_t block = static_cast<uint32_t>(format.Channels * format.Bits / 8), ring = 6 * format.Rate * block;
        const int oneShotTypes[] = {SOUND_PLAY_BACK, 2, 4, -1};
        std::vector<SimPiece> pieces(Draw(rng, 1, 3));
        for (SimPiece& p : pieces) {
            p.Data = Noise(rng, DrawLength(rng, ring, block, 2));
            DrawTail(rng, p, block);
            p.RepeatCount = Draw(rng, 0, 3) == 0 ? static_cast<int>(Draw(rng, 1, 2)) : 0;
        }
        ASSERT_TRUE(sim.Load(format, pieces));
        Stepper step = MakeStepper(rng, sim);
        if (Draw(rng, 0, 2) == 0) {
            // A steady cursor while StartSound waits.
            const uint32_t most = step.Eighth / step.Granule > 0 ? step.Eighth / step.Granule : 1;
            sim.WaitStep = step.Granule * Draw(rng, (most + 3) / 4, most);
            sim.Start(SOUND_PLAY_NORMAL, 1);
        } else {
            sim.Start(oneShotTypes[Draw(rng, 0, 3)], 1);
            while (!sim.Ended() && sim.Fault.empty() && sim.Travel() <= sim.End() + 2 * ring) sim.Pass(step(rng));
        }
        EXPECT_EQ(sim.Fault, "");
        EXPECT_TRUE(sim.Ended());
        EXPECT_FALSE(sim.Playing());
    }
}

TEST_F(StreamPropertyTest, LoopingStreamsRepeatTheirDataWithoutAGap) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(1000 + seed);
        const SimFormat format = DrawFormat(rng);
        StreamSim sim;
        const uint32_t block = static_cast<uint32_t>(format.Channels * format.Bits / 8), ring = 6 * format.Rate * block;
        std::vector<SimPiece> pieces(Draw(rng, 1, 3));
        // Either the whole data looped (play type 3) or a piece that continues at its loop start
        // for ever (in either play type).
        const bool endless = Draw(rng, 0, 1) == 1;
        for (SimPiece& p : pieces) {
            p.Data = Noise(rng, DrawLength(rng, ring, block, 1));
            DrawTail(rng, p, block);
            p.RepeatCount = Draw(rng, 0, 3) == 0 ? 1 : 0;
        }
        if (endless) {
            SimPiece& p = pieces[Draw(rng, 0, static_cast<uint32_t>(pieces.size()) - 1)];
            if (p.Data.empty()) p.Data = Noise(rng, block * Draw(rng, 1, 6));
            p.RepeatCount = -1;
            p.LoopStart = static_cast<int>(Draw(rng, 0, static_cast<uint32_t>(p.Data.size() / block - 1)));
        }
        ASSERT_TRUE(sim.Load(format, pieces));
        Stepper step = MakeStepper(rng, sim);
        sim.Start(endless && Draw(rng, 0, 1) ? static_cast<int>(Draw(rng, 1, 2)) : SOUND_PLAY_LOOP, 1);
        size_t sequence = 0;
        for (const SimPiece& p : pieces) sequence += p.Data.size() * 2;
        const uint64_t until = 2 * sequence + 2 * ring;
        while (sim.Fault.empty() && sim.Travel() < until) sim.Pass(step(rng));
        EXPECT_EQ(sim.Fault, "");
        EXPECT_TRUE(sim.Playing());
    }
}

// 8000 Hz mono 16-bit, a 96,000-byte ring, 191,998 bytes of data and a cursor that moves 1,000
// bytes a pass: the data ends at ring offset 95,998, two bytes before the ring's end, where a
// cursor in whole blocks never stands between the end and the ring's end.
TEST_F(StreamPropertyTest, BlockingStartReturnsWhenTheDataEndsJustBeforeTheRingsEnd) {
    StreamSim sim;
    Rng rng(5);
    ASSERT_TRUE(sim.Load({8000, 1, 16}, {Piece(Noise(rng, 2 * 96000 - 2))}));
    sim.WaitStep = 1000;
    sim.WaitLimit = 1000;
    sim.Start(SOUND_PLAY_NORMAL, 1);
    EXPECT_EQ(sim.Fault, "");
    EXPECT_EQ(sim.Pumps, 192);  // the first pass with the cursor past byte 191,998
    EXPECT_FALSE(sim.Playing());
    EXPECT_EQ(IsSoundPlaying(sim.Handle), 0);
    EXPECT_EQ(GetSoundPlayTime(sim.Handle), 11999);  // 95,999 samples at 8000 Hz
}

// Halted in the last seconds, whose data the ring already holds, a stream resumes and plays on to
// its end; halted after it ended, it plays again from the start.
TEST_F(StreamPropertyTest, HaltedWhileDrainingResumesWhereItStood) {
    StreamSim sim;
    Rng rng(6);
    ASSERT_TRUE(sim.Load({8000, 1, 16}, {Piece(Noise(rng, 5 * 16000))}));
    sim.Start(SOUND_PLAY_BACK, 1);
    while (sim.Travel() < 40000) sim.Pass(2000);
    ASSERT_EQ(GetSoundData(sim.Handle)->Draining, 1);
    sim.Halt();
    sim.Pass(0);
    sim.Start(SOUND_PLAY_BACK, 0);
    EXPECT_EQ(sim.Travel(), 40000u);
    while (!sim.Ended() && sim.Travel() < 200000) sim.Pass(2000);
    EXPECT_TRUE(sim.Ended());
    EXPECT_EQ(sim.Travel(), 82000u);

    sim.Start(SOUND_PLAY_BACK, 0);
    EXPECT_EQ(sim.Travel(), 0u);
    while (!sim.Ended() && sim.Travel() < 200000) sim.Pass(3000);
    EXPECT_EQ(sim.Travel(), 81000u);
    EXPECT_EQ(sim.Fault, "");
}

// Started from the top and halted before the cursor moved, a short one-shot stream still has its
// end in the ring; started from the top as a loop, it is filled again and loops.
TEST_F(StreamPropertyTest, LoopStartedFromTheTopAfterAnUnmovedOneShotStartLoops) {
    for (int type : {SOUND_PLAY_NORMAL, SOUND_PLAY_BACK}) {
        SCOPED_TRACE(type);
        StreamSim sim;
        Rng rng(7);
        ASSERT_TRUE(sim.Load({8000, 1, 8}, {Piece(Noise(rng, 4000))}));
        sim.WaitLimit = 3;  // a waiting start returns after three passes without a move
        sim.Start(type, 1);
        sim.Halt();
        sim.Start(SOUND_PLAY_LOOP, 1);
        while (sim.Fault.empty() && sim.Travel() < 3 * 96000) sim.Pass(700);
        EXPECT_EQ(sim.Fault, "");
        EXPECT_TRUE(sim.Playing());
        sim.Delete();
    }
}

// Two streams on one ring take it from each other at drawn moments, in drawn play types, started
// from the top or not, halted now and then: each goes on exactly where it was heard (several
// pieces, repeats, loops, draining), and its play time says what was heard.
TEST_F(StreamPropertyTest, StreamsWhoseRingWasTakenGoOnWhereTheyWereHeard) {
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(3000 + seed);
        const SimFormat format = DrawFormat(rng);
        const uint32_t block = static_cast<uint32_t>(format.Channels * format.Bits / 8), ring = 6 * format.Rate * block;
        StreamSim owner, sharer;
        std::vector<StreamSim*> group = {&owner, &sharer};
        owner.Group = sharer.Group = &group;
        for (StreamSim* sim : group) {
            std::vector<SimPiece> pieces(Draw(rng, 1, 3));
            for (SimPiece& p : pieces) {
                p.Data = Noise(rng, DrawLength(rng, ring, block, 1));
                DrawTail(rng, p, block);
                p.RepeatCount = Draw(rng, 0, 3) == 0 ? static_cast<int>(Draw(rng, 1, 2)) : 0;
            }
            if (Draw(rng, 0, 4) == 0 && !pieces.back().Data.empty()) pieces.back().RepeatCount = -1;
            ASSERT_TRUE(sim == &owner ? sim->Load(format, pieces) : sim->Load(format, pieces, owner.Handle, true));
        }
        const Stepper step = MakeStepper(rng, owner);
        for (int turn = 0; turn < 12 && owner.Fault.empty() && sharer.Fault.empty(); ++turn) {
            StreamSim& sim = Draw(rng, 0, 1) ? owner : sharer;
            const int types[] = {SOUND_PLAY_BACK, SOUND_PLAY_LOOP, 2};
            if (Draw(rng, 0, 5) == 0)
                sim.Halt();
            else
                sim.Start(types[Draw(rng, 0, 2)], Draw(rng, 0, 3) == 0 ? 1 : 0);
            for (uint32_t passes = Draw(rng, 0, 40); passes > 0; --passes) sim.Pass(step(rng));
        }
        EXPECT_EQ(owner.Fault, "");
        EXPECT_EQ(sharer.Fault, "");
        sharer.Delete();
        owner.Delete();
    }
}

}  // namespace
