// Mersenne Twister MT19937. Owns g_Random (a static record outside the system state).
// Regeneration renews all 624 words and tempers them at once, so a draw is a table read.
#include "base/random.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__i386__)
#include <mmintrin.h>
#define QV_RANDOM_MMX 1
#endif

RandomState g_Random = {{}, {}, kRandomN, 0, 0};

namespace {
constexpr int kM = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

inline uint32_t Twist(uint32_t k, uint32_t k1, uint32_t km) {
    const uint32_t y = (k & kUpper) | (k1 & kLower);
    return km ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}

void TemperAll() {
    for (int k = 0; k < kRandomN; ++k) {
        uint32_t y = g_Random.state[k];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        g_Random.outputs[k] = y;
    }
    g_Random.index = 0;
}
}  // namespace

int HasMmxInstructions() {
#if defined(__i386__) || defined(__x86_64__)
    // __get_cpuid checks that CPUID exists (the EFLAGS ID bit toggles) and that leaf 1 is reported.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return (d & (1u << 23)) ? 1 : 0;
#else
    return 0;
#endif
}

void SeedRandomState(uint32_t s) {
    for (int i = 0; i < kRandomN; ++i) {
        g_Random.state[i] = s & 0xFFFF0000u;
        s = 69069u * s + 1u;
        g_Random.state[i] |= s >> 16;
        s = 69069u * s + 1u;
    }
    g_Random.mmxFlag = HasMmxInstructions();
    g_Random.seededFlag = 1;
    RegenerateRandom();
}

void RegenerateRandom() {
    if (g_Random.mmxFlag) {
        RegenerateRandomMmx();
        return;
    }
    uint32_t* mt = g_Random.state;
    for (int k = 0; k < kRandomN - kM; ++k) mt[k] = Twist(mt[k], mt[k + 1], mt[k + kM]);
    mt[kRandomN] = mt[0];
    for (int k = kRandomN - kM; k < kRandomN; ++k) mt[k] = Twist(mt[k], mt[k + 1], mt[k - (kRandomN - kM)]);
    TemperAll();
}

// Two words per step. 227 = 113 pairs + 1 and 397 = 198 pairs + 1, so each half ends with a single
// word. Within a pair, word k+1 reads word k+2, which is still old in the first half, and in the
// second half reads words renewed at least 227 steps earlier; the result is identical to the plain
// form word for word.
#ifdef QV_RANDOM_MMX
// Renews words k and k+1 from their sources at src and src+1.
__attribute__((target("mmx"))) static void TwistPairMmx(uint32_t* mt, int k, int src) {
    const __m64 upper = _mm_set1_pi32(static_cast<int>(kUpper));
    const __m64 lower = _mm_set1_pi32(static_cast<int>(kLower));
    const __m64 one = _mm_set1_pi32(1);
    const __m64 matrix = _mm_set1_pi32(static_cast<int>(kMatrix));
    const __m64 a = *reinterpret_cast<const __m64*>(mt + k);
    const __m64 b = *reinterpret_cast<const __m64*>(mt + k + 1);
    const __m64 y = _mm_or_si64(_mm_and_si64(a, upper), _mm_and_si64(b, lower));
    const __m64 odd = _mm_cmpeq_pi32(_mm_and_si64(y, one), one);
    __m64 r = _mm_xor_si64(*reinterpret_cast<const __m64*>(mt + src), _mm_srli_pi32(y, 1));
    *reinterpret_cast<__m64*>(mt + k) = _mm_xor_si64(r, _mm_and_si64(odd, matrix));
}
__attribute__((target("mmx"))) static void EndMmx() { _mm_empty(); }
#else
static void TwistPairMmx(uint32_t* mt, int k, int src) {
    const uint32_t a = Twist(mt[k], mt[k + 1], mt[src]);
    const uint32_t b = Twist(mt[k + 1], mt[k + 2], mt[src + 1]);
    mt[k] = a;
    mt[k + 1] = b;
}
static void EndMmx() {}
#endif

// Two words per step. 227 = 113 pairs + 1 and 397 = 198 pairs + 1, so each half ends with a single
// word. Within a pair, word k+1 reads word k+2, which is still old, and its source word, which is old
// in the first half and was renewed long before in the second; so the result is identical to the
// plain form word for word.
void RegenerateRandomMmx() {
    uint32_t* mt = g_Random.state;
    int k = 0;
    for (; k + 1 < kRandomN - kM; k += 2) TwistPairMmx(mt, k, k + kM);
    mt[k] = Twist(mt[k], mt[k + 1], mt[k + kM]);
    mt[kRandomN] = mt[0];
    for (++k; k + 1 < kRandomN; k += 2) TwistPairMmx(mt, k, k - (kRandomN - kM));
    mt[k] = Twist(mt[k], mt[k + 1], mt[k - (kRandomN - kM)]);
    EndMmx();
    TemperAll();
}

uint32_t NextRandom() {
    if (g_Random.index >= kRandomN) {
        if (!g_Random.seededFlag)
            SeedRandomState(4357u);
        else
            RegenerateRandom();
    }
    return g_Random.outputs[g_Random.index++];
}

int SeedRandom(int seed) {
    SeedRandomState(static_cast<uint32_t>(seed));
    return 0;
}

int GetRandomRange(int max) {
    const uint64_t r = NextRandom();
    const int64_t m = static_cast<int32_t>(static_cast<uint32_t>(max) + 1u);  // wraps like 32-bit int
    return static_cast<int>(static_cast<uint32_t>((r * static_cast<uint64_t>(m)) >> 32));
}
