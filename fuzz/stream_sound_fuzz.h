// The script that the stream sound harness reads from its input (stream_sound_fuzz.cpp) and that
// its seed generator writes (stream_sound_fuzz_seeds.cpp): the values, in the order read, with the
// range each is read in. Integers come from the end of the input as FuzzedDataProvider takes them.
#pragma once

#include <cstdint>

namespace stream_fuzz {

// A stream: rate (kRateLow..kRateHigh, or 44100 when the next value, 0..kRate44100Odds - 1, is the
// last of its range: such rings are large and slow to play), channels 1..2, bits
// (0: 8, 1: 16), the seed of its data, the piece count 1..3, then per piece the length kind
// (kLengthKinds), its amount, the repeat count (-1..2) and the loop start as a fraction of the
// piece (0..255).
constexpr int kRateLow = 200, kRateHigh = 6000, kRate44100Odds = 16;
enum LengthKind { kLengthEmpty, kLengthNearRing, kLengthAny, kLengthKinds };
constexpr int kNearRingOffsetMax = 8;  // whole blocks either side of one or two rings
constexpr int kAnyBlocksMax = 1 << 20;  // up to two rings, in blocks
constexpr int kRepeatLow = -1, kRepeatHigh = 2;

// Then operations until the input runs out.
enum Op { kOpPass, kOpPasses, kOpStart, kOpHalt, kOpReload, kOpCount };
// A step: the granule in blocks (1..16), the kind (0: none, 1: a stall up to kStallEighths
// eighths of a second, otherwise up to an eighth) and the count of granules in it (0..65535,
// reduced into that bound).
constexpr int kGranuleMax = 16, kStepKinds = 8, kStallEighths = 20;
constexpr int kPassesMax = 400;
// A start: play type index into kPlayTypes, from-top 0..2; for play type 0 the pump passes it
// waits (1..kWaitMax) and the step the cursor moves in each.
constexpr int kPlayTypes[] = {0, 1, 3};
constexpr int kWaitMax = 3000;

}  // namespace stream_fuzz
