// Stands in for the mask screen until it is built: no mask exists, so none is ever active.
#include "graphics/mask_calls_pending.h"

int IsMaskScreenActive() { return 0; }
MEMIMG* GetMaskImage() { return nullptr; }
void* GetMaskSurface() { return nullptr; }
int IsMaskSurfaceInVideo() { return 0; }
