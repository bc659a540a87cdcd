// The script that the stream sound harness reads from its input (stream_sound_fuzz.cpp) and that
// its seed generator writes (stream_sound_fuzz_seeds.cpp): the values, in the order read, with the
// range each is read in. Integers come from the end of the input as FuzzedDataProvider takes them.
#pragma once

#include <cstdint>

namespace stream_fuzz {

// Up to kSlots streams play together; slot 0 is loaded first.
constexpr int kSlots = 3;

// A stream: its ring source (0..kSlots - 1: the stream in that slot, kSlots: none) and whether it
// takes that stream's format (0..1); the rate (kRateLow..kRateHigh, or 44100 when the next value,
// 0..kRate44100Odds - 1, is the last of its range: such rings are large and slow to play),
// channels 1..2, bits (0..3: 8, 16, 24, 32), the header's byte rate as rate x block plus
// -kSkewMax..kSkewMax bytes (0: a whole number of blocks), all read also when the format is
// taken; whether a single piece without repeat is loaded by LoadSoundImage (0..1); the seed of its
// data, the piece count 1..3, then per piece the length kind (kLengthKinds), its amount, the stray
// tail (0..kTailMax, reduced below the block), the cut of the "data" chunk (0..kCutMax: 0 whole,
// else that many bytes declared beyond the file's end), the repeat count (-1..2), the loop start
// as a fraction of the piece (0..255) and whether the piece is coded for the codec fake (0..1;
// taken only in 16-bit streams of a whole-block byte rate, whose format the codec's output has).
constexpr int kRateLow = 200, kRateHigh = 6000, kRate44100Odds = 16;
constexpr int kBits[] = {8, 16, 24, 32};
constexpr int kSkewMax = 7;
// Tiny: 1..kTinyMax bytes in the "data" chunk, whole blocks and a stray tail (coded: source bytes).
enum LengthKind { kLengthEmpty, kLengthNearRing, kLengthAny, kLengthTiny, kLengthKinds };
constexpr int kNearRingOffsetMax = 8;  // whole blocks either side of one or two rings
constexpr int kAnyBlocksMax = 1 << 20;  // up to two rings, in blocks
constexpr int kTinyMax = 20;
constexpr int kTailMax = 7, kCutMax = 5;
constexpr int kRepeatLow = -1, kRepeatHigh = 2;

// Then operations until the input runs out, the pump passes reach kPumpBudget, the cursors have
// moved kMoveBudget bytes or the streams loaded kLoadBudget bytes of data. Start, halt, reload and
// peek name a slot (0..kSlots - 1) first; a start, halt or peek of an empty slot does nothing, a
// reload of one loads a stream into it. A peek moves the cursor of a playing stream by a step
// without a pump pass (at most an eighth of a second, half a second between two passes) and asks
// its play time.
// A codec fault reads how many conversions of a seek to let through (0..kCodecFaultAfterMax) and
// how many then to fail (1..kCodecFaultsMax); a later fault replaces it. Only conversions of a
// seek fail (those of a piece's decoder still short of where the stream goes on in the piece): a
// failed read ends a piece's data early by rule, which the simulation does not follow.
enum Op { kOpPass, kOpPasses, kOpStart, kOpHalt, kOpReload, kOpPeek, kOpCodecFault, kOpCount };
constexpr int kCodecFaultAfterMax = 15, kCodecFaultsMax = 2;
// A step, the same time for every ring that plays: the granule in blocks (1..16), the kind (0:
// none, 1: a stall up to kStallEighths eighths of a second, otherwise up to an eighth) and the
// amount (0..65535, reduced into that bound in 1/kStepUnits of an eighth, then to whole granules
// of each ring).
constexpr int kGranuleMax = 16, kStepKinds = 8, kStallEighths = 20, kStepUnits = 64;
constexpr int kPassesMax = 400;
// A start: play type index into kPlayTypes, from-top 0..2; for play type 0 the pump passes it
// waits (1..kWaitMax) and the step the cursor moves in each. Every type but 3 plays once.
constexpr int kPlayTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, -3, 259, 0x7FFFFFFF};
constexpr int kPlayTypeCount = static_cast<int>(sizeof(kPlayTypes) / sizeof(kPlayTypes[0]));
constexpr int kWaitMax = 3000;
// Pump passes, cursor bytes and loaded bytes per input, waits included: every input ends in well
// under a second, also with pieces of a few bytes repeated for ever, which are read a few bytes at
// a time, and with reloads of pieces of megabytes.
constexpr int kPumpBudget = 1500;
constexpr uint64_t kMoveBudget = 2u << 20, kLoadBudget = 16u << 20;

}  // namespace stream_fuzz
