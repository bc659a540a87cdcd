// Random numbers must be bit-exact: replays depend on them. Expected values come from the generator's
// published first outputs and from an independent implementation of the same algorithm.
#include <gtest/gtest.h>

#include "base/random.h"

namespace {

// Clears the seeded flag and moves the index to the end of a block, so the next draw must seed and
// refill first.
void ForceUnseeded() {
    g_Random.seededFlag = 0;
    g_Random.index = kRandomN;
}

TEST(Random, FirstOutputsOfSeed4357AndTheirRanges) {
    SeedRandom(4357);
    const uint32_t expected[] = {2867219139u, 1585203162u, 3113124129u, 2953900839u, 2463794868u};
    for (uint32_t e : expected) EXPECT_EQ(NextRandom(), e);
    SeedRandom(4357);
    // Each range call scales one draw to 0..99. Worked: 2867219139 × 100 >> 32 gives 66, and
    // 1585203162 gives 36.
    for (int e : {66, 36, 72, 68, 57}) EXPECT_EQ(GetRandomRange(99), e);
}

TEST(Random, UnseededDrawSeedsWith4357) {
    ForceUnseeded();
    EXPECT_EQ(NextRandom(), 2867219139u);
}

TEST(Random, RefillAfter624DrawsContinuesTheSequence) {
    SeedRandom(4357);
    for (int i = 0; i < 623; ++i) NextRandom();
    EXPECT_EQ(NextRandom(), 589403970u);   // output 623, the last of the first block
    EXPECT_EQ(NextRandom(), 1044672925u);  // output 624: regenerated, not reseeded
    EXPECT_EQ(NextRandom(), 1965277612u);
    for (int i = 626; i < 1247; ++i) NextRandom();
    EXPECT_EQ(NextRandom(), 330565676u);
    EXPECT_EQ(NextRandom(), 4125320456u);
}

// Each block starts from the same saved state: one run uses plain regeneration with mmxFlag
// cleared, the other uses the pairwise one. Both the state and the outputs must match byte for
// byte, and the pairwise result carries on into the next block.
TEST(Random, PlainAndPairwiseRegenerationAgree) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        SeedRandomState(seed);
        for (int block = 0; block < 3; ++block) {
            RandomState copy = g_Random;
            g_Random.mmxFlag = 0;
            RegenerateRandom();
            RandomState plain = g_Random;
            g_Random = copy;
            RegenerateRandomMmx();
            ASSERT_EQ(0, memcmp(plain.state, g_Random.state, sizeof plain.state)) << seed;
            ASSERT_EQ(0, memcmp(plain.outputs, g_Random.outputs, sizeof plain.outputs)) << seed;
        }
    }
}

TEST(Random, OtherSeedsMatchTheIndependentImplementation) {
    SeedRandom(12345);
    EXPECT_EQ(NextRandom(), 3490534064u);
    for (int i = 1; i < 623; ++i) NextRandom();
    EXPECT_EQ(NextRandom(), 2500937302u);
    EXPECT_EQ(NextRandom(), 2358663961u);
    // A negative int seed is accepted and gives its own sequence.
    SeedRandom(-1);
    EXPECT_EQ(NextRandom(), 1255396560u);
}

TEST(Random, RangeEdges) {
    SeedRandom(4357);
    // With m = 0 the multiplier is 1, and any 32-bit draw shifted right by 32 is 0.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(GetRandomRange(0), 0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(GetRandomRange(-1), 0);  // m wraps to 0
    for (int i = 0; i < 1000; ++i) {
        const int v = GetRandomRange(6);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 6);
    }
}

TEST(Random, EachRangeCallDrawsExactlyOneOutput) {
    SeedRandom(777);
    std::vector<uint32_t> raw;
    for (int i = 0; i < 700; ++i) raw.push_back(NextRandom());
    SeedRandom(777);
    for (int i = 0; i < 700; ++i) {
        const int m = i % 17;
        // Worked: m = 16 multiplies by 17, so a draw of 2^31 maps to 8. Over 700 calls this also
        // crosses the refill at draw 624, and it still takes exactly one output per call.
        EXPECT_EQ(GetRandomRange(m), static_cast<int>((uint64_t{raw[i]} * static_cast<uint64_t>(m + 1)) >> 32));
    }
}

}  // namespace
