// What the software kernels read besides their arguments: the draw state (draw area, blend mode and
// parameter, brightness; owned by graphics) and the processor's MMX support, by which they pick
// their packed add and subtract forms. State: g_SoftRenderMmxFlag.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "graphics/draw_state.h"

// Backed by a settable value until the system record's MmxFlag is wired to it.
int SoftRenderMmxFlag();
void SetSoftRenderMmxFlag(int flag);
