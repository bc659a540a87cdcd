// Fuzzes stream sounds on the fake device with a simulated play cursor (tests/sound/stream_sim.h).
// The input (script in stream_sound_fuzz.h) chooses the format and so the ring's size, the pieces'
// lengths, repeats and loop starts, then starts in every play type (from the top, which also goes
// back to the start while playing, or resuming), halts, pump passes with cursor steps and stalls,
// and deletions with a fresh stream loaded. A broken rule of the simulation (a data byte not heard
// once and in order, a one-shot stream still playing after the first pass past its end or stopped
// before it, a loop with a gap) is printed and aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <random>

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

bool LoadStream(FuzzedDataProvider& in, StreamSim& sim) {
    SimFormat f;
    f.Rate = in.ConsumeIntegralInRange<int>(kRateLow, kRateHigh);
    if (in.ConsumeIntegralInRange<int>(0, kRate44100Odds - 1) == kRate44100Odds - 1) f.Rate = 44100;
    f.Channels = in.ConsumeIntegralInRange<int>(1, 2);
    f.Bits = in.ConsumeIntegralInRange<int>(0, 1) ? 16 : 8;
    std::mt19937 noise(in.ConsumeIntegral<uint32_t>());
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
        p.RepeatCount = in.ConsumeIntegralInRange<int>(kRepeatLow, kRepeatHigh);
        const int loopFraction = in.ConsumeIntegralInRange<int>(0, 255);
        if ((n > 0 || p.RepeatCount == -1) && n < least) n = least;
        p.Data.resize(n);
        for (uint8_t& b : p.Data) b = static_cast<uint8_t>(noise());
        if (p.RepeatCount == -1)
            p.LoopStart = static_cast<int>((n - least) / block * static_cast<size_t>(loopFraction) / 255);
        if (g_trace) std::fprintf(stderr, "piece: %zu bytes, repeat %d, loop start %d\n", n, p.RepeatCount, p.LoopStart);
    }
    if (g_trace) std::fprintf(stderr, "load: %d Hz, %d channels, %d bits\n", f.Rate, f.Channels, f.Bits);
    return sim.Load(f, pieces);
}

uint32_t Step(FuzzedDataProvider& in, const StreamSim& sim) {
    const uint32_t granule = sim.Block * in.ConsumeIntegralInRange<uint32_t>(1, kGranuleMax);
    const int kind = in.ConsumeIntegralInRange<int>(0, kStepKinds - 1);
    const uint32_t count = in.ConsumeIntegral<uint16_t>();
    if (kind == 0) return 0;
    const uint32_t bound = kind == 1 ? kStallEighths * sim.Eighth : sim.Eighth;
    return count % (bound / granule + 1) * granule;
}

void Start(FuzzedDataProvider& in, StreamSim& sim) {
    const int type = kPlayTypes[in.ConsumeIntegralInRange<int>(0, 2)];
    const int fromTop = in.ConsumeIntegralInRange<int>(0, 2);
    if (type == 0) {
        sim.WaitLimit = in.ConsumeIntegralInRange<int>(1, kWaitMax);
        sim.WaitStep = Step(in, sim);
    }
    if (g_trace) std::fprintf(stderr, "start: type %d, from-top %d, wait %d x %u\n", type, fromTop, sim.WaitLimit, sim.WaitStep);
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
    StreamSim sim;
    if (!LoadStream(in, sim)) std::abort();
    while (in.remaining_bytes() > 0 && sim.Fault.empty()) {
        switch (in.ConsumeIntegralInRange<int>(0, kOpCount - 1)) {
            case kOpPass: {
                const uint32_t step = Step(in, sim);
                if (g_trace) std::fprintf(stderr, "pass: %u\n", step);
                sim.Pass(step);
                break;
            }
            case kOpPasses: {
                const uint32_t step = Step(in, sim);
                int n = in.ConsumeIntegralInRange<int>(1, kPassesMax);
                if (step > sim.Eighth && n > 4) n = 4;  // stalls one after another: a few are enough
                if (g_trace) std::fprintf(stderr, "passes: %d x %u\n", n, step);
                for (; n > 0 && sim.Fault.empty(); --n) sim.Pass(step);
                break;
            }
            case kOpStart: Start(in, sim); break;
            case kOpHalt:
                if (g_trace) std::fprintf(stderr, "halt\n");
                sim.Halt();
                break;
            default:
                if (g_trace) std::fprintf(stderr, "reload\n");
                sim.Delete();
                if (!LoadStream(in, sim)) std::abort();
                break;
        }
    }
    if (!sim.Fault.empty()) {
        std::fprintf(stderr, "stream sound rule broken: %s\n", sim.Fault.c_str());
        std::abort();
    }
    sim.Delete();
    SetSoundLoadMode(0);
    RemoveSoundFakes();
    return 0;
}
