// The blit loops built for one instruction set (avx2); see blit_rows.h. Stateless.
#define QV_BLIT_ROWS_IMPL
#include "softrender/blit_rows.h"

void BlitRowsAvx2(const BlitJob& job, const BlitChoice& choice) { RunBlitRows(job, choice); }
