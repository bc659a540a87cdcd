// The MMX flag the software kernels follow. State: g_SoftRenderMmxFlag. Set by the system report
// (and by tests), read by every kernel call that has a packed form.
#include "softrender/draw_state.h"

static int g_SoftRenderMmxFlag = 0;

int SoftRenderMmxFlag() { return g_SoftRenderMmxFlag; }

void SetSoftRenderMmxFlag(int flag) { g_SoftRenderMmxFlag = flag; }
