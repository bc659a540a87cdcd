// Fuzzes stream sounds on the fake device with a simulated play cursor (tests/sound/stream_sim.h).
// The input (script in stream_sound_fuzz.h) loads up to three streams, each on a ring of its own
// or on another's ring, and chooses their formats and so the rings' sizes, the pieces' lengths
// (stray tails shorter than a block and cut-off "data" chunks too), repeats and loop starts; then
// starts in every play type (from the top, which also goes back to the start while playing, or
// resuming), which take a shared ring from the stream that plays on it, halts, which give a
// sharer's ring back, pump passes with cursor steps and stalls, and deletions with a fresh stream
// loaded. A broken rule of the simulation (a data byte not heard once and in order, a one-shot
// stream still playing after the first pass past its end or stopped before it, a loop with a gap,
// the play time of a stream that does not play moving) is printed and aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "file/stream.h"
#include "sound/sound_handle.h"
#include "sound/sound_system.h"
#include "sound_fakes.h"
#include "stream_sim.h"
#include "stream_sound_fuzz.h"

namespace {

using namespace stream_fuzz;

// STREAM_FUZZ_TRACE set: each step of the script is printed, to turn a found input into a test.
const bool g_trace = std::getenv("STREAM_FUZZ_TRACE") != nullptr;

struct Streams {
    std::array<StreamSim, kSlots> Sims;
    std::vector<StreamSim*> Group;
    int Pumps = 0;
    uint64_t Moved = 0;   // bytes the cursors moved
    uint64_t Loaded = 0;  // bytes of data the streams were loaded with
    bool Spent() const { return Pumps >= kPumpBudget || Moved >= kMoveBudget || Loaded >= kLoadBudget; }
    std::string Fault() const {
        for (const StreamSim& s : Sims)
            if (!s.Fault.empty()) return s.Fault;
        return "";
    }
};

// A step as a time: amount in 1/kStepUnits of an eighth of a second, in granules of blocks.
struct Step {
    uint32_t Granule = 1, Units = 0;
    uint32_t BytesFor(const StreamSim& s) const {
        const uint32_t unit = s.Block * Granule;
        const uint64_t bytes = static_cast<uint64_t>(Units) * s.Avg / (8 * kStepUnits);
        return static_cast<uint32_t>(bytes / unit * unit);
    }
};

Step ReadStep(FuzzedDataProvider& in) {
    Step step;
    step.Granule = in.ConsumeIntegralInRange<uint32_t>(1, kGranuleMax);
    const int kind = in.ConsumeIntegralInRange<int>(0, kStepKinds - 1);
    const uint32_t amount = in.ConsumeIntegral<uint16_t>();
    if (kind == 0) return step;
    const uint32_t bound = (kind == 1 ? kStallEighths : 1) * kStepUnits;
    step.Units = amount % (bound + 1);
    return step;
}

// Data bytes from a xorshift generator, eight from each step and not traced for the fuzzer's
// guidance: loads of a few megabytes stay quick.
__attribute__((no_sanitize("coverage"))) Bytes Noise(uint64_t& state, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (size_t k = 0; k < 8 && i + k < n; ++k) b[i + k] = static_cast<uint8_t>(state >> (8 * k));
    }
    return b;
}

void PassAll(Streams& all, const Step& step) {
    PassStreams(all.Group, [&all, &step](const StreamSim& s) {
        const uint32_t bytes = step.BytesFor(s);
        if (s.Playing()) all.Moved += bytes;
        return bytes;
    });
    ++all.Pumps;
    // A waiting start returns once the budget is spent.
    if (all.Spent()) g_FakeSound.pumpResult = 1;
}

bool LoadStream(FuzzedDataProvider& in, Streams& all, int slot) {
    const int source = in.ConsumeIntegralInRange<int>(0, kSlots);
    const bool sameFormat = in.ConsumeIntegralInRange<int>(0, 1) == 1;
    SimFormat f;
    f.Rate = in.ConsumeIntegralInRange<int>(kRateLow, kRateHigh);
    if (in.ConsumeIntegralInRange<int>(0, kRate44100Odds - 1) == kRate44100Odds - 1) f.Rate = 44100;
    f.Channels = in.ConsumeIntegralInRange<int>(1, 2);
    f.Bits = in.ConsumeIntegralInRange<int>(0, 1) ? 16 : 8;
    int ringSource = -1;
    bool shared = false;
    if (source < kSlots && source != slot && all.Sims[static_cast<size_t>(source)].Loaded()) {
        const StreamSim& owner = all.Sims[static_cast<size_t>(source)];
        if (sameFormat) f = owner.Format;
        ringSource = owner.Handle;
        shared = GetSoundData(ringSource)->RingSource == -1 && f.Rate == owner.Format.Rate &&
                 f.Channels == owner.Format.Channels && f.Bits == owner.Format.Bits;
    }
    uint64_t noise = 0x9E3779B97F4A7C15u ^ in.ConsumeIntegral<uint32_t>();
    const size_t block = static_cast<size_t>(f.Channels * f.Bits / 8), ring = 6 * static_cast<size_t>(f.Rate) * block;
    const size_t least = (16 + block - 1) / block * block;  // a decoder does not seek back over less
    std::vector<SimPiece> pieces(static_cast<size_t>(in.ConsumeIntegralInRange<int>(1, 3)));
    for (SimPiece& p : pieces) {
        size_t n = 0;
        switch (in.ConsumeIntegralInRange<int>(0, kLengthKinds - 1)) {
            case kLengthNearRing: {
                const size_t rings = static_cast<size_t>(in.ConsumeIntegralInRange<int>(1, 2));
                const int offset = in.ConsumeIntegralInRange<int>(-kNearRingOffsetMax, kNearRingOffsetMax);
                n = static_cast<size_t>(static_cast<int64_t>(rings * ring) + offset * static_cast<int64_t>(block));
                break;
            }
            case kLengthAny:
                n = static_cast<size_t>(in.ConsumeIntegralInRange<int>(0, kAnyBlocksMax)) % (2 * ring / block + 1) * block;
                break;
            default: break;
        }
        const size_t tail = static_cast<size_t>(in.ConsumeIntegralInRange<int>(0, kTailMax)) % block;
        p.Cut = static_cast<uint32_t>(in.ConsumeIntegralInRange<int>(0, kCutMax));
        p.RepeatCount = in.ConsumeIntegralInRange<int>(kRepeatLow, kRepeatHigh);
        const int loopFraction = in.ConsumeIntegralInRange<int>(0, 255);
        if ((n > 0 || p.RepeatCount == -1) && n < least) n = least;
        p.Data = Noise(noise, n);
        p.Tail = Noise(noise, tail);
        all.Loaded += n;
        if (p.RepeatCount == -1)
            p.LoopStart = static_cast<int>((n - least) / block * static_cast<size_t>(loopFraction) / 255);
        if (g_trace)
            std::fprintf(stderr, "piece: %zu bytes, tail %zu, cut %u, repeat %d, loop start %d\n", n, tail, p.Cut,
                         p.RepeatCount, p.LoopStart);
    }
    if (g_trace)
        std::fprintf(stderr, "load slot %d: %d Hz, %d channels, %d bits, ring source %d (%s)\n", slot, f.Rate,
                     f.Channels, f.Bits, source, shared ? "shared" : "own ring");
    StreamSim& sim = all.Sims[static_cast<size_t>(slot)];
    sim.Group = &all.Group;
    return sim.Load(f, pieces, ringSource, shared);
}

void Start(FuzzedDataProvider& in, Streams& all) {
    const int slot = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
    const int type = kPlayTypes[in.ConsumeIntegralInRange<int>(0, 2)];
    const int fromTop = in.ConsumeIntegralInRange<int>(0, 2);
    int waits = 0;
    Step step;
    if (type == 0) {
        waits = in.ConsumeIntegralInRange<int>(1, kWaitMax);
        step = ReadStep(in);
    }
    StreamSim& sim = all.Sims[static_cast<size_t>(slot)];
    if (!sim.Loaded()) return;
    if (g_trace)
        std::fprintf(stderr, "start slot %d: type %d, from-top %d, wait %d x %u/%d\n", slot, type, fromTop, waits,
                     step.Units, kStepUnits);
    const int left = kPumpBudget - all.Pumps;
    sim.WaitLimit = waits < left ? waits : (left > 0 ? left : 1);
    sim.PumpPass = [&all, step] { PassAll(all, step); };
    sim.Start(type, fromTop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        InitStreamFuncs();
        return true;
    }();
    (void)ready;
    FuzzedDataProvider in(data, size);
    InstallSoundFakes();
    if (StartSoundSystem() != 0) std::abort();
    SetSoundLoadMode(2);
    Streams all;
    for (StreamSim& s : all.Sims) all.Group.push_back(&s);
    if (!LoadStream(in, all, 0)) std::abort();
    while (in.remaining_bytes() > 0 && all.Fault().empty() && !all.Spent()) {
        switch (in.ConsumeIntegralInRange<int>(0, kOpCount - 1)) {
            case kOpPass: {
                const Step step = ReadStep(in);
                if (g_trace) std::fprintf(stderr, "pass: %u/%d\n", step.Units, kStepUnits);
                PassAll(all, step);
                break;
            }
            case kOpPasses: {
                const Step step = ReadStep(in);
                int n = in.ConsumeIntegralInRange<int>(1, kPassesMax);
                if (step.Units > kStepUnits && n > 4) n = 4;  // stalls one after another: a few are enough
                if (g_trace) std::fprintf(stderr, "passes: %d x %u/%d\n", n, step.Units, kStepUnits);
                for (; n > 0 && all.Fault().empty() && !all.Spent(); --n) PassAll(all, step);
                break;
            }
            case kOpStart: Start(in, all); break;
            case kOpHalt: {
                const int slot = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
                if (!all.Sims[static_cast<size_t>(slot)].Loaded()) break;
                if (g_trace) std::fprintf(stderr, "halt slot %d\n", slot);
                all.Sims[static_cast<size_t>(slot)].Halt();
                break;
            }
            default: {
                const int slot = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
                if (g_trace) std::fprintf(stderr, "reload slot %d\n", slot);
                all.Sims[static_cast<size_t>(slot)].Delete();
                if (!LoadStream(in, all, slot)) std::abort();
                break;
            }
        }
    }
    if (!all.Fault().empty()) {
        std::fprintf(stderr, "stream sound rule broken: %s\n", all.Fault().c_str());
        std::abort();
    }
    for (StreamSim& s : all.Sims) s.Delete();
    SetSoundLoadMode(0);
    RemoveSoundFakes();
    return 0;
}
