// Which build of the kernels' vectorised loops (blit rows and runs, filled spans) runs: one build per
// instruction set, the fastest the processor runs chosen at the first draw. State: g_KernelLoops.
// Called by the blit and box kernels; tests and measurements pick a build themselves.
#pragma once

#include "softrender/blit_rows.h"
#include "softrender/span_rows.h"

struct KernelLoops {
    BlitRowsFunc BlitRows;
    FillSpansFunc FillSpans;
    BlitRunRowsFunc BlitRunRows;
};

const KernelLoops& CurrentKernelLoops();
// 0 the fastest this processor runs (the default), 1 the baseline, 2 SSE4.1, 3 AVX2. -1 when the
// processor cannot run it (nothing changes then).
int SetKernelInstructionSet(int set);
