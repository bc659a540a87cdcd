// Writes seed inputs for the stream sound harness: stream_sound_fuzz_seeds <corpus dir>
// Scripts (stream_sound_fuzz.h) for a one-shot stream whose data ends two bytes before the ring's
// end, played with a waiting start; pieces with repeats played with stalls; a looping stream; a
// piece repeated for ever from a loop start; a stream halted while it drains and resumed, then
// replaced by an 8-bit one; a short 44,100 Hz stereo stream; loops of data with stray tails of one
// to three bytes and pieces of cut-off chunks; an owner and a sharer taking turns on one ring;
// three streams on one ring beside one on a ring of its own, reloaded in turn; 24-bit stereo with
// the play time asked between passes; 32-bit mono looped and played in types 4 and 2; a coded
// piece between plain ones; pieces of a few bytes; a one-shot heard past its end between passes
// whose ring is taken before it is resumed; a pump stall past a one-shot's end; and a coded
// stream resumed after it lost its ring, with a conversion of that seek failing.
#include <cstdio>
#include <string>
#include <vector>

#include "provider_script.h"
#include "stream_sound_fuzz.h"

namespace {

using namespace stream_fuzz;

class Script : public ProviderScript {
public:
    // A piece: {length kind, rings, blocks or bytes, offset, stray tail, cut, repeat, loop fraction,
    // coded}.
    struct Piece {
        int Kind, Amount, Offset, Tail, Cut, Repeat, LoopFraction, Codec = 0;
    };
    // A stream on its own ring (source kSlots) or on the ring of the stream in slot `source`,
    // whose format it takes when `sameFormat` is set; `skew` bytes a second beyond whole blocks.
    void Stream(int rate, bool rate44100, int channels, int bits, const std::vector<Piece>& pieces,
                int source = kSlots, bool sameFormat = false, int skew = 0, bool loader = false) {
        Put(source, 0, kSlots);
        Put(sameFormat ? 1 : 0, 0, 1);
        Put(rate, kRateLow, kRateHigh);
        Put(rate44100 ? kRate44100Odds - 1 : 0, 0, kRate44100Odds - 1);
        Put(channels, 1, 2);
        Put(bits / 8 - 1, 0, 3);
        Put(skew, -kSkewMax, kSkewMax);
        Put(loader ? 1 : 0, 0, 1);
        Put(static_cast<int64_t>(Size()) * 7919, 0, UINT32_MAX);
        Put(static_cast<int64_t>(pieces.size()), 1, 3);
        for (const Piece& p : pieces) {
            Put(p.Kind, 0, kLengthKinds - 1);
            if (p.Kind == kLengthNearRing) {
                Put(p.Amount, 1, 2);
                Put(p.Offset, -kNearRingOffsetMax, kNearRingOffsetMax);
            } else if (p.Kind == kLengthAny) {
                Put(p.Amount, 0, kAnyBlocksMax);
            } else if (p.Kind == kLengthTiny) {
                Put(p.Amount, 1, kTinyMax);
            }
            Put(p.Tail, 0, kTailMax);
            Put(p.Cut, 0, kCutMax);
            Put(p.Repeat, kRepeatLow, kRepeatHigh);
            Put(p.LoopFraction, 0, 255);
            Put(p.Codec, 0, 1);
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
    void Start(int playType, int fromTop, int slot = 0) {
        int index = 0;
        while (index < kPlayTypeCount - 1 && kPlayTypes[index] != playType) ++index;
        Put(kOpStart, 0, kOpCount - 1);
        Put(slot, 0, kSlots - 1);
        Put(index, 0, kPlayTypeCount - 1);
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
    void Peek(int granule, int units, int slot = 0) {
        Put(kOpPeek, 0, kOpCount - 1);
        Put(slot, 0, kSlots - 1);
        Step(granule, 2, units);
    }
    void CodecFault(int after, int count) {
        Put(kOpCodecFault, 0, kOpCount - 1);
        Put(after, 0, kCodecFaultAfterMax);
        Put(count, 1, kCodecFaultsMax);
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
        s.Start(3, 1);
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
        s.Start(3, 1);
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
        s.Start(3, 1);
        s.Passes(1, 2, 64, 300);
        s.Reload();
        s.Stream(4000, false, 2, 16, {{kLengthAny, 28398, 0, 2, 0, 0, 0}});
        s.Start(3, 1);
        s.Passes(3, 2, 50, 400);
        saved &= s.Save(dir + "/stray-tail.bin");
    }
    {
        Script s;  // pieces of cut-off chunks with stray tails, in one-shot play and repeated
        s.Stream(2500, false, 2, 8, {{kLengthAny, 3001, 0, 1, 3, 1, 0}, {kLengthAny, 777, 0, 0, 5, 0, 0},
                                     {kLengthAny, 4000, 0, 1, 1, -1, 40}});
        s.Start(1, 1);
        s.Passes(2, 2, 64, 200);
        s.Start(3, 1);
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
        s.Start(3, 1, 1);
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
        s.Start(3, 0, 1);
        s.Passes(1, 2, 64, 60);
        saved &= s.Save(dir + "/ring-turns.bin");
    }
    {
        Script s;  // 24-bit stereo of two pieces, heard in steps with the play time asked between
        s.Stream(3000, false, 2, 24, {{kLengthAny, 20000, 0, 5, 0, 0, 0}, {kLengthAny, 9000, 0, 0, 0, 1, 0}});
        s.Start(1, 1);
        for (int i = 0; i < 40; ++i) {
            s.Peek(1, 30);
            s.Pass(2, 2, 40);
        }
        s.Passes(1, 2, 64, 200);
        saved &= s.Save(dir + "/wide-samples.bin");
    }
    {
        Script s;  // 32-bit mono looping, then played once in type 4 and in type 2 after its end
        s.Stream(2000, false, 1, 32, {{kLengthAny, 3000, 0, 3, 0, 0, 0}, {kLengthAny, 2000, 0, 0, 0, 0, 0}});
        s.Start(3, 1);
        s.Passes(3, 2, 64, 150);
        s.Reload();
        s.Stream(2000, false, 1, 32, {{kLengthAny, 3000, 0, 0, 0, 0, 0}});
        s.Start(4, 1);
        s.Passes(3, 2, 64, 80);
        s.Start(2, 0);
        s.Passes(3, 2, 64, 80);
        saved &= s.Save(dir + "/types.bin");
    }
    {
        Script s;  // a coded piece between plain ones in 16-bit mono, repeated, then looped
        s.Stream(4000, false, 1, 16, {{kLengthAny, 9000, 0, 0, 0, 0, 0}, {kLengthAny, 7000, 0, 1, 2, 1, 0, 1},
                                      {kLengthAny, 3000, 0, 0, 0, 0, 0}});
        s.Start(1, 1);
        s.Passes(2, 2, 50, 300);
        s.Start(3, 1);
        s.Passes(1, 2, 64, 200);
        saved &= s.Save(dir + "/coded.bin");
    }
    {
        Script s;  // pieces of a few bytes, 24-bit mono, each played once; a byte rate of 8-bit
                   // mono five bytes above the rate, which is still whole blocks
        s.Stream(1000, false, 1, 24, {{kLengthTiny, 7, 0, 0, 0, 0, 0}, {kLengthTiny, 20, 0, 0, 0, 0, 0},
                                      {kLengthTiny, 3, 0, 0, 0, 0, 0}});
        s.Start(1, 1);
        s.Passes(1, 2, 64, 20);
        s.Reload();
        s.Stream(1500, false, 1, 8, {{kLengthAny, 4000, 0, 0, 0, 0, 0}}, kSlots, false, 5, true);
        s.Start(1, 1);
        s.Passes(1, 2, 64, 100);
        saved &= s.Save(dir + "/tiny.bin");
    }
    {
        Script s;  // an owner of 2 s heard 1/8 s past its end without a pass, a sharer taking the
                   // ring, the owner resumed, then a pass without travel
        s.Stream(2000, false, 1, 16, {{kLengthAny, 4000, 0, 0, 0, 0, 0}});
        s.Reload(1);
        s.Stream(2000, false, 1, 16, {{kLengthAny, 16000, 0, 0, 0, 0, 0}}, 0, true);
        s.Start(1, 1, 0);
        s.Passes(1, 2, 64, 16);
        s.Peek(1, 64);
        s.Start(1, 1, 1);
        s.Pass(1, 0, 0);
        s.Halt(1);
        s.Start(1, 0, 0);
        s.Pass(1, 0, 0);
        s.Pass(1, 1, 1280);
        saved &= s.Save(dir + "/resumed-past-end.bin");
    }
    {
        Script s;  // 8-bit mono of 2 s (a fresh ring's zero bytes are not its silence), a stall
                   // of 2.5 s just after a pass
        s.Stream(2000, false, 1, 8, {{kLengthAny, 4000, 0, 0, 0, 0, 0}});
        s.Start(1, 1);
        s.Pass(1, 2, 64);
        s.Pass(1, 1, 1280);
        s.Passes(1, 2, 64, 8);
        saved &= s.Save(dir + "/stall-after-end.bin");
    }
    {
        Script s;  // a coded piece and a plain one on a ring a sharer takes; the coded stream is
                   // resumed with the second conversion of its seek failing
        s.Stream(4000, false, 1, 16, {{kLengthAny, 24000, 0, 0, 0, 0, 0, 1}, {kLengthAny, 8000, 0, 0, 0, 0, 0}});
        s.Reload(1);
        s.Stream(4000, false, 1, 16, {{kLengthAny, 40000, 0, 0, 0, 0, 0}}, 0, true);
        s.Start(1, 1, 0);
        s.Passes(1, 2, 64, 24);
        s.Start(1, 1, 1);
        s.Passes(1, 2, 64, 4);
        s.Halt(1);
        s.CodecFault(1, 1);
        s.Start(1, 0, 0);
        s.Passes(1, 2, 64, 100);
        saved &= s.Save(dir + "/codec-seek-fault.bin");
    }
    return saved ? 0 : 1;
}
