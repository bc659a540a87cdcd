// Writes seed inputs for the stream sound harness: stream_sound_fuzz_seeds <corpus dir>
// Scripts (stream_sound_fuzz.h) for a one-shot stream whose data ends two bytes before the ring's
// end, played with a waiting start; pieces with repeats played with stalls; a looping stream; a
// piece repeated for ever from a loop start; a stream halted while it drains and resumed, then
// replaced by an 8-bit one; a short 44,100 Hz stereo stream; loops of data with stray tails of one
// to three bytes and pieces of cut-off chunks; an owner and a sharer taking turns on one ring; and
// three streams on one ring beside one on a ring of its own, reloaded in turn.
#include <cstdio>
#include <string>
#include <vector>

#include "provider_script.h"
#include "stream_sound_fuzz.h"

namespace {

using namespace stream_fuzz;

class Script : public ProviderScript {
public:
    // A piece: {length kind, rings or blocks, offset, stray tail, cut, repeat, loop fraction}.
    struct Piece {
        int Kind, Amount, Offset, Tail, Cut, Repeat, LoopFraction;
    };
    // A stream on its own ring (source kSlots) or on the ring of the stream in slot `source`,
    // whose format it takes when `sameFormat` is set.
    void Stream(int rate, bool rate44100, int channels, int bits, const std::vector<Piece>& pieces,
                int source = kSlots, bool sameFormat = false) {
        Put(source, 0, kSlots);
        Put(sameFormat ? 1 : 0, 0, 1);
        Put(rate, kRateLow, kRateHigh);
        Put(rate44100 ? kRate44100Odds - 1 : 0, 0, kRate44100Odds - 1);
        Put(channels, 1, 2);
        Put(bits == 16 ? 1 : 0, 0, 1);
        Put(static_cast<int64_t>(Size()) * 7919, 0, UINT32_MAX);
        Put(static_cast<int64_t>(pieces.size()), 1, 3);
        for (const Piece& p : pieces) {
            Put(p.Kind, 0, kLengthKinds - 1);
            if (p.Kind == kLengthNearRing) {
                Put(p.Amount, 1, 2);
                Put(p.Offset, -kNearRingOffsetMax, kNearRingOffsetMax);
            } else if (p.Kind == kLengthAny) {
                Put(p.Amount, 0, kAnyBlocksMax);
            }
            Put(p.Tail, 0, kTailMax);
            Put(p.Cut, 0, kCutMax);
            Put(p.Repeat, kRepeatLow, kRepeatHigh);
            Put(p.LoopFraction, 0, 255);
        }
    }
    // A step of `units` 1/kStepUnits of an eighth of a second in granules of `granule` blocks;
    // kind 0 none, 1 a stall, 2 paced.
    void Step(int granule, int kind, int units) {
        Put(granule, 1, kGranuleMax);
        Put(kind, 0, kStepKinds - 1);
        Put(units, 0, UINT16_MAX);
    }
    void Pass(int granule, int kind, int units) {
        Put(kOpPass, 0, kOpCount - 1);
        Step(granule, kind, units);
    }
    void Passes(int granule, int kind, int units, int count) {
        Put(kOpPasses, 0, kOpCount - 1);
        Step(granule, kind, units);
        Put(count, 1, kPassesMax);
    }
    void Start(int typeIndex, int fromTop, int slot = 0) {
        Put(kOpStart, 0, kOpCount - 1);
        Put(slot, 0, kSlots - 1);
        Put(typeIndex, 0, 2);
        Put(fromTop, 0, 2);
    }
    void WaitingStart(int fromTop, int waits, int granule, int units, int slot = 0) {
        Start(0, fromTop, slot);
        Put(waits, 1, kWaitMax);
        Step(granule, 2, units);
    }
    void Halt(int slot = 0) {
        Put(kOpHalt, 0, kOpCount - 1);
        Put(slot, 0, kSlots - 1);
    }
    void Reload(int slot = 0) {
        Put(kOpReload, 0, kOpCount - 1);
        Put(slot, 0, kSlots - 1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool saved = true;
    {
        Script s;  // 6000 Hz mono 16-bit, two rings less one block, a cursor of 1/12 s a pass
        s.Stream(6000, false, 1, 16, {{kLengthNearRing, 2, -1, 0, 0, 0, 0}});
        s.WaitingStart(1, 1000, 1, 43);
        saved &= s.Save(dir + "/ring-end.bin");
    }
    {
        Script s;
        s.Stream(3000, false, 2, 8, {{kLengthAny, 9000, 0, 0, 0, 1, 0}, {kLengthEmpty, 0, 0, 0, 0, 0, 0},
                                     {kLengthNearRing, 1, 3, 0, 0, 2, 0}});
        s.Start(1, 1);
        s.Passes(1, 2, 60, 60);
        s.Pass(2, 1, 1000);
        s.Passes(3, 2, 30, 400);
        saved &= s.Save(dir + "/repeats.bin");
    }
    {
        Script s;
        s.Stream(5000, false, 1, 16, {{kLengthAny, 3000, 0, 0, 0, 0, 0}, {kLengthAny, 500, 0, 0, 0, 1, 0}});
        s.Start(2, 1);
        s.Passes(4, 2, 40, 300);
        saved &= s.Save(dir + "/loop.bin");
    }
    {
        Script s;
        s.Stream(2000, false, 2, 16, {{kLengthAny, 4000, 0, 0, 0, 0, 0}, {kLengthAny, 7000, 0, 0, 0, -1, 100}});
        s.Start(1, 0);
        s.Passes(1, 2, 40, 400);
        saved &= s.Save(dir + "/endless.bin");
    }
    {
        Script s;
        s.Stream(6000, false, 1, 16, {{kLengthAny, 30000, 0, 0, 0, 0, 0}});
        s.Start(1, 1);
        s.Passes(1, 2, 40, 20);
        s.Halt();
        s.Pass(1, 2, 40);
        s.Start(1, 0);
        s.Passes(1, 2, 40, 40);
        s.Reload();
        s.Stream(1000, false, 1, 8, {{kLengthNearRing, 1, 0, 0, 0, 0, 0}});
        s.Start(2, 1);
        s.Passes(1, 2, 64, 100);
        s.Start(1, 1);
        s.Passes(5, 2, 64, 100);
        saved &= s.Save(dir + "/halt-resume.bin");
    }
    {
        Script s;
        s.Stream(kRateLow, true, 2, 16, {{kLengthAny, 20000, 0, 0, 0, 0, 0}});
        s.Start(1, 2);
        s.Passes(7, 2, 64, 50);
        saved &= s.Save(dir + "/cd-rate.bin");
    }
    {
        Script s;  // 16-bit mono of 16,001 bytes looped, then 16-bit stereo of 113,594 bytes
        s.Stream(1000, false, 1, 16, {{kLengthAny, 8000, 0, 1, 0, 0, 0}});
        s.Start(2, 1);
        s.Passes(1, 2, 64, 300);
        s.Reload();
        s.Stream(4000, false, 2, 16, {{kLengthAny, 28398, 0, 2, 0, 0, 0}});
        s.Start(2, 1);
        s.Passes(3, 2, 50, 400);
        saved &= s.Save(dir + "/stray-tail.bin");
    }
    {
        Script s;  // pieces of cut-off chunks with stray tails, in one-shot play and repeated
        s.Stream(2500, false, 2, 8, {{kLengthAny, 3001, 0, 1, 3, 1, 0}, {kLengthAny, 777, 0, 0, 5, 0, 0},
                                     {kLengthAny, 4000, 0, 1, 1, -1, 40}});
        s.Start(1, 1);
        s.Passes(2, 2, 64, 200);
        s.Start(2, 1);
        s.Passes(1, 2, 33, 200);
        saved &= s.Save(dir + "/cut-chunks.bin");
    }
    {
        Script s;  // an owner of 10 s and a sharer of 8 s at 2000 Hz 16-bit mono
        s.Stream(2000, false, 1, 16, {{kLengthAny, 20000, 0, 0, 0, 0, 0}});
        s.Reload(1);
        s.Stream(2000, false, 1, 16, {{kLengthAny, 16000, 0, 0, 0, 0, 0}}, 0, true);
        s.Start(1, 1, 0);
        s.Passes(1, 2, 64, 8);
        s.Start(1, 1, 1);
        s.Passes(1, 2, 64, 24);
        s.Halt(1);
        s.Pass(1, 0, 0);
        s.Start(1, 0, 0);
        s.Passes(1, 2, 64, 100);
        saved &= s.Save(dir + "/shared-ring.bin");
    }
    {
        Script s;  // three streams of several pieces on one ring, one on a ring of its own
        s.Stream(3000, false, 2, 16, {{kLengthAny, 9000, 0, 2, 0, 1, 0}, {kLengthAny, 5000, 0, 3, 0, 0, 0}});
        s.Reload(1);
        s.Stream(3000, false, 2, 16, {{kLengthAny, 20000, 0, 1, 0, 0, 0}, {kLengthAny, 3000, 0, 0, 0, -1, 128}}, 0, true);
        s.Reload(2);
        s.Stream(3000, false, 2, 16, {{kLengthNearRing, 1, 2, 0, 2, 0, 0}}, 0, true);
        s.Start(2, 1, 1);
        s.Passes(1, 2, 64, 30);
        s.Start(1, 0, 2);
        s.Passes(2, 2, 48, 30);
        s.Halt(2);
        s.Start(1, 0, 1);
        s.Passes(1, 2, 64, 20);
        s.Start(1, 1, 0);
        s.Passes(1, 1, 900, 3);
        s.Reload(2);
        s.Stream(800, false, 1, 8, {{kLengthAny, 5000, 0, 0, 0, 2, 0}});
        s.Start(1, 1, 2);
        s.Passes(4, 2, 64, 60);
        s.Start(2, 0, 1);
        s.Passes(1, 2, 64, 60);
        saved &= s.Save(dir + "/ring-turns.bin");
    }
    return saved ? 0 : 1;
}
