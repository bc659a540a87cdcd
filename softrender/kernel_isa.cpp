// The choice of the kernels' loop builds; see kernel_isa.h. State: g_KernelLoops.
#include "softrender/kernel_isa.h"

namespace {

// Each table holds the same three row loops in one build: baseline, SSE4.1 and AVX2.
const KernelLoops kBaseline = {BlitRowsBaseline, FillSpansBaseline, BlitRunRowsBaseline};
const KernelLoops kSse41 = {BlitRowsSse41, FillSpansSse41, BlitRunRowsSse41};
const KernelLoops kAvx2 = {BlitRowsAvx2, FillSpansAvx2, BlitRunRowsAvx2};

// Null until the first choice; CurrentKernelLoops then picks the best build itself.
const KernelLoops* g_KernelLoops = nullptr;

// Set 1 (baseline) is always supported; 2 and 3 only on x86 processors reporting SSE4.1 or AVX2.
bool Supports(int set) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (set == 2) return __builtin_cpu_supports("sse4.1");
    if (set == 3) return __builtin_cpu_supports("avx2");
#endif
    return set == 1;
}

}  // namespace

const KernelLoops& CurrentKernelLoops() {
    if (!g_KernelLoops) SetKernelInstructionSet(0);
    return *g_KernelLoops;
}

int SetKernelInstructionSet(int set) {
    // Set 0 picks the highest supported build: 3, else 2, else 1.
    if (set == 0) set = Supports(3) ? 3 : (Supports(2) ? 2 : 1);
    // An out-of-range or unsupported set returns -1 and keeps the current loops.
    if (set < 1 || set > 3 || !Supports(set)) return -1;
    g_KernelLoops = set == 3 ? &kAvx2 : (set == 2 ? &kSse41 : &kBaseline);
    return 0;
}
