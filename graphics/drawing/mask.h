// The mask screen: a one-byte-per-pixel mask of the screen, its copy buffer (a software image on the
// software screen, else an off-screen surface), switching masked drawing on and off, and the save
// and put-back around every masked drawing. While the mask is active the backends draw into the copy;
// EndMaskedArea then carries the drawn pixels that the mask allows over to the target.
// State: g_MaskScreenState. Called by the draw state (target changes, reset, restore), the window
// code (window moves), the graph manager's end, the front ends and the 2D backend.
#pragma once

#include <cstdint>

#include "softrender/memimg.h"

struct MaskScreenState {
    int MaskReverse;       // 0: drawing shows where the mask byte is not 0; 1: where it is 0
    uint8_t* MaskBuffer;   // MaskPitch x MaskHeight bytes, null when there is no mask
    int MaskPitch;         // smallest multiple of 4 not below the screen width
    int MaskCreated;       // a mask screen is wanted
    int MaskEnabled;       // masked drawing switched on
    int MaskActive;        // MaskEnabled and MaskCreated: what the front ends and backends test
    int MaskImageValid;
    MEMIMG MaskImage;      // copy buffer on the software screen
    void* MaskSurface;     // copy surface otherwise
    uint32_t MaskColorKey;
    int MaskSurfaceInVideo;
    int MaskWidth, MaskHeight;  // the screen size the mask was made for
};
extern MaskScreenState g_MaskScreenState;

int IsMaskScreenEnabled();
// 0, or -1 when there is no mask buffer or the Direct3D viewport could not be set.
int EnableMaskScreen(int flag);
// flag 0 does nothing; a copy that cannot be made ends the program.
int AllocMaskScreen(int flag);
int FreeMaskScreen();
// Releases only the copy and keeps the mask itself: the mask is the program's data, not the device's,
// so a device loss must not wipe it (RecreateMaskScreen makes the copy again).
int ReleaseMaskCopy();
// After a device loss: the buffers again when a mask is wanted, and masked drawing as it was.
int RecreateMaskScreen();
int ReleaseMaskScreen();
// What the 2D backend draws into while masked drawing is active: the copy image on the software
// screen, else the copy surface (in video memory or not).
int IsMaskScreenActive();
void* GetMaskSurface();
MEMIMG* GetMaskImage();
int IsMaskSurfaceInVideo();
// The bracket of one masked drawing over a rectangle of the draw target (the last argument is
// unused).
int BeginMaskedArea(int left, int top, int right, int bottom, int unused);
int EndMaskedArea(int left, int top, int right, int bottom, int unused);
