// Writes seed inputs for the stream sound harness: stream_sound_fuzz_seeds <corpus dir>
// Scripts (stream_sound_fuzz.h) for a one-shot stream whose data ends two bytes before the ring's
// end, played with a waiting start; pieces with repeats played with stalls; a looping stream; a
// piece repeated for ever from a loop start; a stream halted while it drains and resumed, then
// replaced by an 8-bit one; and a short 44,100 Hz stereo stream.
#include <cstdio>
#include <string>
#include <vector>

#include "provider_script.h"
#include "stream_sound_fuzz.h"

namespace {

using namespace stream_fuzz;

class Script : public ProviderScript {
public:
    // A stream with one entry per piece: {length kind, rings or blocks, offset, repeat, loop fraction}.
    struct Piece {
        int Kind, Amount, Offset, Repeat, LoopFraction;
    };
    void Stream(int rate, bool rate44100, int channels, int bits, const std::vector<Piece>& pieces) {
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
            Put(p.Repeat, kRepeatLow, kRepeatHigh);
            Put(p.LoopFraction, 0, 255);
        }
    }
    // A step of `granules` granules of `granule` blocks; kind 0 none, 1 a stall, 2 paced.
    void Step(int granule, int kind, int granules) {
        Put(granule, 1, kGranuleMax);
        Put(kind, 0, kStepKinds - 1);
        Put(granules, 0, UINT16_MAX);
    }
    void Pass(int granule, int kind, int granules) {
        Put(kOpPass, 0, kOpCount - 1);
        Step(granule, kind, granules);
    }
    void Passes(int granule, int kind, int granules, int count) {
        Put(kOpPasses, 0, kOpCount - 1);
        Step(granule, kind, granules);
        Put(count, 1, kPassesMax);
    }
    void Start(int typeIndex, int fromTop) {
        Put(kOpStart, 0, kOpCount - 1);
        Put(typeIndex, 0, 2);
        Put(fromTop, 0, 2);
    }
    void WaitingStart(int fromTop, int waits, int granule, int granules) {
        Start(0, fromTop);
        Put(waits, 1, kWaitMax);
        Step(granule, 2, granules);
    }
    void Halt() { Put(kOpHalt, 0, kOpCount - 1); }
    void Reload() { Put(kOpReload, 0, kOpCount - 1); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    {
        Script s;  // 6000 Hz mono 16-bit, two rings less one block, a cursor of 1000 bytes a pass
        s.Stream(6000, false, 1, 16, {{kLengthNearRing, 2, -1, 0, 0}});
        s.WaitingStart(1, 1000, 1, 500);
        s.Save(dir + "/ring-end.bin");
    }
    {
        Script s;
        s.Stream(3000, false, 2, 8, {{kLengthAny, 9000, 0, 1, 0}, {kLengthEmpty, 0, 0, 0, 0}, {kLengthNearRing, 1, 3, 2, 0}});
        s.Start(1, 1);
        s.Passes(1, 2, 700, 60);
        s.Pass(2, 1, 4000);
        s.Passes(3, 2, 100, 400);
        s.Save(dir + "/repeats.bin");
    }
    {
        Script s;
        s.Stream(5000, false, 1, 16, {{kLengthAny, 3000, 0, 0, 0}, {kLengthAny, 500, 0, 1, 0}});
        s.Start(2, 1);
        s.Passes(4, 2, 150, 300);
        s.Save(dir + "/loop.bin");
    }
    {
        Script s;
        s.Stream(2000, false, 2, 16, {{kLengthAny, 4000, 0, 0, 0}, {kLengthAny, 7000, 0, -1, 100}});
        s.Start(1, 0);
        s.Passes(1, 2, 80, 400);
        s.Save(dir + "/endless.bin");
    }
    {
        Script s;
        s.Stream(6000, false, 1, 16, {{kLengthAny, 30000, 0, 0, 0}});
        s.Start(1, 1);
        s.Passes(1, 2, 1000, 20);
        s.Halt();
        s.Pass(1, 2, 1000);
        s.Start(1, 0);
        s.Passes(1, 2, 1000, 40);
        s.Reload();
        s.Stream(1000, false, 1, 8, {{kLengthNearRing, 1, 0, 0, 0}});
        s.Start(2, 1);
        s.Passes(1, 2, 125, 100);
        s.Start(1, 1);
        s.Passes(5, 2, 25, 100);
        s.Save(dir + "/halt-resume.bin");
    }
    {
        Script s;
        s.Stream(kRateLow, true, 2, 16, {{kLengthAny, 20000, 0, 0, 0}});
        s.Start(1, 2);
        s.Passes(7, 2, 700, 50);
        s.Save(dir + "/cd-rate.bin");
    }
    return 0;
}
