// What the software kernels read besides their arguments: the draw state (draw area, blend mode and
// parameter, brightness; owned by graphics) and the processor's MMX support, by which they pick
// their packed add and subtract forms. State: g_SoftRenderMmxFlag.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "graphics/device/draw_state.h"

// The library start-up copies the system record's MmxFlag here; tests set it to reach either form.
int SoftRenderMmxFlag();
void SetSoftRenderMmxFlag(int flag);
