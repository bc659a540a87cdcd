// The kernels' vectorised loops built for the baseline processor; see blit_rows.h and span_rows.h. Stateless.
#define QV_KERNEL_ROWS_IMPL
#include "softrender/blit_rows.h"
#include "softrender/span_rows.h"

void BlitRowsBaseline(const BlitJob& job, const BlitChoice& choice) { RunBlitRows(job, choice); }

void BlitRunRowsBaseline(const BlitJob& job, const BlitChoice& choice, const uint8_t* runs, const uint8_t* runsEnd) {
    RunBlitRunRows(job, choice, runs, runsEnd);
}

void FillSpansBaseline(const SpanJob& job, int format, int mode, const ValueContext& vc) {
    RunFillSpans(job, format, mode, vc);
}
