// The kernels' vectorised loops built for AVX2; see blit_rows.h and span_rows.h. Stateless.
#define QV_KERNEL_ROWS_IMPL
#include "softrender/blit_rows.h"
#include "softrender/span_rows.h"

void BlitRowsAvx2(const BlitJob& job, const BlitChoice& choice) { RunBlitRows(job, choice); }

void BlitRunRowsAvx2(const BlitJob& job, const BlitChoice& choice, const uint8_t* runs, const uint8_t* runsEnd) {
    RunBlitRunRows(job, choice, runs, runsEnd);
}

void FillSpansAvx2(const SpanJob& job, int format, int mode, const ValueContext& vc) {
    RunFillSpans(job, format, mode, vc);
}
