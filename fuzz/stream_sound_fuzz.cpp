// Fuzzes stream sounds on the fake device with a simulated play cursor (tests/sound/stream_sim.h).
// The input (script in stream_sound_fuzz.h) loads up to three streams, each on a ring of its own
// or on another's ring, and chooses their formats (8, 16, 24 and 32 bits, byte rates in the header
// that are not a whole number of blocks) and so the rings' sizes, the pieces' lengths (pieces of a
// few bytes, stray tails shorter than a block and cut-off "data" chunks too), pieces coded for the
// codec fake, repeats and loop starts; then starts in every play type and others (from the top,
// which also goes back to the start while playing, or resuming), which take a shared ring from the
// stream that plays on it, halts, which give a sharer's ring back, pump passes with cursor steps
// and stalls, cursor moves between passes with the play time asked, and deletions with a fresh
// stream loaded, and codec conversions that fail during seeks. A broken rule of the simulation (a data byte not heard once and in order, also
// after a resume on a ring another stream filled meanwhile; a one-shot stream still playing after
// the first pass past its end or stopped before it; a loop with a gap; a play time other than the
// bytes heard, or that moves while the stream does not play or at a start that goes on; a ring or
// a locked range not in whole sample blocks; silence after a one-shot's end not kept as far ahead
// as data; bytes from elsewhere after a codec failed) is printed and aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "file/stream.h"
#include "sound/acm_driver.h"
#include "sound/sound_decoder.h"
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

bool SameFormat(const SimFormat& a, const SimFormat& b) {
    return a.Rate == b.Rate && a.Channels == b.Channels && a.Bits == b.Bits && a.AvgBytes == b.AvgBytes;
}

bool LoadStream(FuzzedDataProvider& in, Streams& all, int slot) {
    const int source = in.ConsumeIntegralInRange<int>(0, kSlots);
    const bool sameFormat = in.ConsumeIntegralInRange<int>(0, 1) == 1;
    SimFormat f;
    f.Rate = in.ConsumeIntegralInRange<int>(kRateLow, kRateHigh);
    if (in.ConsumeIntegralInRange<int>(0, kRate44100Odds - 1) == kRate44100Odds - 1) f.Rate = 44100;
    f.Channels = in.ConsumeIntegralInRange<int>(1, 2);
    f.Bits = kBits[in.ConsumeIntegralInRange<int>(0, 3)];
    f.AvgBytes = static_cast<uint32_t>(f.Rate * f.Channels * f.Bits / 8 + in.ConsumeIntegralInRange<int>(-kSkewMax, kSkewMax));
    const bool viaLoader = in.ConsumeIntegralInRange<int>(0, 1) == 1;
    int ringSource = -1;
    bool shared = false;
    if (source < kSlots && source != slot && all.Sims[static_cast<size_t>(source)].Loaded()) {
        const StreamSim& owner = all.Sims[static_cast<size_t>(source)];
        if (sameFormat) f = owner.Format;
        ringSource = owner.Handle;
        shared = GetSoundData(ringSource)->RingSource == -1 && SameFormat(f, owner.Format);
    }
    uint64_t noise = 0x9E3779B97F4A7C15u ^ in.ConsumeIntegral<uint32_t>();
    const size_t block = static_cast<size_t>(f.Channels * f.Bits / 8), ring = 6 * static_cast<size_t>(f.AvgBytes) / block * block;
    // The codec's output is 16-bit PCM of a whole-block rate: only such a stream takes its pieces.
    const bool codecFits = f.Bits == 16 && f.AvgBytes == static_cast<uint32_t>(f.Rate) * block;
    std::vector<SimPiece> pieces(static_cast<size_t>(in.ConsumeIntegralInRange<int>(1, 3)));
    for (SimPiece& p : pieces) {
        size_t n = 0, tail = 0;
        bool tiny = false;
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
            case kLengthTiny:
                n = static_cast<size_t>(in.ConsumeIntegralInRange<int>(1, kTinyMax));
                tiny = true;
                break;
            default: break;
        }
        const size_t drawnTail = static_cast<size_t>(in.ConsumeIntegralInRange<int>(0, kTailMax));
        p.Cut = static_cast<uint32_t>(in.ConsumeIntegralInRange<int>(0, kCutMax));
        p.RepeatCount = in.ConsumeIntegralInRange<int>(kRepeatLow, kRepeatHigh);
        const int loopFraction = in.ConsumeIntegralInRange<int>(0, 255);
        p.Codec = in.ConsumeIntegralInRange<int>(0, 1) == 1 && codecFits;
        // Coded data has blocks of one byte a channel and is heard at twice its size.
        const size_t unit = p.Codec ? static_cast<size_t>(f.Channels) : block;
        if (tiny) {
            tail = n % unit;
            n -= tail;
        } else {
            if (p.Codec) n /= 2;
            tail = drawnTail % unit;
        }
        p.Data = Noise(noise, n);
        p.Tail = Noise(noise, tail);
        all.Loaded += n;
        const size_t samples = n / unit;
        if (p.RepeatCount == -1 && samples > 0)
            p.LoopStart = static_cast<int>((samples - 1) * static_cast<size_t>(loopFraction) / 255);
        if (g_trace)
            std::fprintf(stderr, "piece: %zu bytes%s, tail %zu, cut %u, repeat %d, loop start %d\n", n,
                         p.Codec ? " coded" : "", tail, p.Cut, p.RepeatCount, p.LoopStart);
    }
    if (g_trace)
        std::fprintf(stderr, "load slot %d: %d Hz, %d channels, %d bits, %u bytes a second, ring source %d (%s)%s\n",
                     slot, f.Rate, f.Channels, f.Bits, f.AvgBytes, source, shared ? "shared" : "own ring",
                     viaLoader ? ", loader" : "");
    StreamSim& sim = all.Sims[static_cast<size_t>(slot)];
    sim.Group = &all.Group;
    sim.ViaLoader = viaLoader;
    return sim.Load(f, pieces, ringSource, shared);
}

// The codec fault armed: conversions of seeks to let through, then to fail.
int g_faultAfter = 0, g_faultCount = 0;
Streams* g_streams = nullptr;
long (*g_convert)(void*, AcmChunk*) = nullptr;

// A conversion of a seek: the conversion stream of the current piece of a stream, whose decoder
// stands short of where the stream goes on in that piece. Returns that stream's simulation.
StreamSim* SeekingStream(void* conversion) {
    for (StreamSim& sim : g_streams->Sims) {
        if (!sim.Loaded()) continue;
        const SoundData* s = GetSoundData(sim.Handle);
        if (s->CurPiece >= s->PieceCount) continue;
        const SoundDecoder& d = s->Pieces[s->CurPiece].PieceDecoder;
        if (d.Method == SOUND_DECODER_ACM && d.Acm.MainStream == conversion && d.PcmPos < s->PiecePos) return &sim;
    }
    return nullptr;
}

long FaultyConvert(void* conversion, AcmChunk* chunk) {
    if (g_faultCount > 0) {
        StreamSim* sim = SeekingStream(conversion);
        if (sim != nullptr) {
            if (g_faultAfter > 0) {
                --g_faultAfter;
            } else {
                --g_faultCount;
                sim->Disturb();
                if (g_trace) {
                    const SoundData* s = GetSoundData(sim->Handle);
                    std::fprintf(stderr, "a seek's conversion fails: piece %d, play %d, at byte %d, decoder at %d\n",
                                 s->CurPiece, s->PiecePlays, s->PiecePos, s->Pieces[s->CurPiece].PieceDecoder.PcmPos);
                }
                return -1;
            }
        }
    }
    return g_convert(conversion, chunk);
}

[[noreturn]] void LoadFailed(const Streams& all) {
    std::fprintf(stderr, "stream sound rule broken: a stream did not load%s%s\n", all.Fault().empty() ? "" : ": ",
                 all.Fault().c_str());
    std::abort();
}

void Start(FuzzedDataProvider& in, Streams& all) {
    const int slot = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
    const int type = kPlayTypes[in.ConsumeIntegralInRange<int>(0, kPlayTypeCount - 1)];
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
    g_convert = g_AcmDriver.Convert;
    g_AcmDriver.Convert = FaultyConvert;
    g_faultAfter = g_faultCount = 0;
    if (StartSoundSystem() != 0) std::abort();
    SetSoundLoadMode(2);
    Streams all;
    g_streams = &all;
    for (StreamSim& s : all.Sims) all.Group.push_back(&s);
    if (!LoadStream(in, all, 0)) LoadFailed(all);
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
            case kOpPeek: {
                const int slot = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
                const Step step = ReadStep(in);
                StreamSim& sim = all.Sims[static_cast<size_t>(slot)];
                if (!sim.Loaded()) break;
                const uint32_t bytes = step.BytesFor(sim);
                if (g_trace) std::fprintf(stderr, "peek slot %d: %u/%d\n", slot, step.Units, kStepUnits);
                if (sim.Playing()) all.Moved += bytes;
                sim.Peek(bytes);
                break;
            }
            case kOpHalt: {
                const int slot = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
                if (!all.Sims[static_cast<size_t>(slot)].Loaded()) break;
                if (g_trace) std::fprintf(stderr, "halt slot %d\n", slot);
                all.Sims[static_cast<size_t>(slot)].Halt();
                break;
            }
            case kOpReload: {
                const int slot = in.ConsumeIntegralInRange<int>(0, kSlots - 1);
                if (g_trace) std::fprintf(stderr, "reload slot %d\n", slot);
                all.Sims[static_cast<size_t>(slot)].Delete();
                if (!LoadStream(in, all, slot)) LoadFailed(all);
                break;
            }
            case kOpCodecFault:
                g_faultAfter = in.ConsumeIntegralInRange<int>(0, kCodecFaultAfterMax);
                g_faultCount = in.ConsumeIntegralInRange<int>(1, kCodecFaultsMax);
                if (g_trace) std::fprintf(stderr, "codec fault: %d seek conversions, then %d fail\n", g_faultAfter, g_faultCount);
                break;
            default: break;
        }
    }
    if (!all.Fault().empty()) {
        std::fprintf(stderr, "stream sound rule broken: %s\n", all.Fault().c_str());
        std::abort();
    }
    for (StreamSim& s : all.Sims) s.Delete();
    g_streams = nullptr;
    SetSoundLoadMode(0);
    RemoveSoundFakes();
    return 0;
}
