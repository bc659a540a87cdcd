// The draw state: target, draw area, blend mode and parameter, blend graph, brightness, Z and filter
// settings, transform matrices, creation settings of new graphs and the presentation settings; its
// setters, its reset, the default 2D camera and the restore sequence after device loss.
// State: g_DrawState, whose record is declared with the software kernels so that they read it without
// knowing graphics. Read directly by the front ends, both backends and the kernels.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "graphics/device/matrix.h"
#include "softrender/draw_state.h"

int ResetDrawState();
int SetDrawTarget(int target);
// Selects the back screen when graph is the draw target, before the graph goes: the backends must
// not keep drawing into its surfaces or image.
int LeaveDrawTargetGraph(int graph);
int SetDrawClipArea(int left, int top, int right, int bottom);
int SetBlendMode(int mode, int parameter);
int SetBlendGraph(int graph, int borderParam, int borderRange);
int SetDrawBrightness(int r, int g, int b);
int SetDrawBrightPacked(uint32_t rgb);
int SetDrawFilterMode(int mode);
int SetUse3D(int flag);
int SetWorldMatrix(const Matrix4* m, int index);
int SetViewMatrix(const Matrix4* m);
int SetProjectionMatrix(const Matrix4* m);
int SetViewportMatrix(const Matrix4* m);
int SetZWrite(int flag);
int SetZFunc(int function);
int SetGraphRestoreCallback(GraphRestoreCallback callback);
int RunGraphRestore();
int RestoreGraphicsSystem();
int BeginZBufferOnlyDraw(int flag);
int EndZBufferOnlyDraw();

// Plain accessors of the record.
int GetDrawTarget();
int GetDrawArea(RECT* out);
int GetDrawFilterMode();
int GetUse3D();
int SetVertexZ2D(float z);
int SetWaitVSync(int flag);
int GetWaitVSync();
int SetFrontScreenOffset(const RECT* rect);
int ResetFlipCount();
int CountScreenFlip();
uint64_t GetFlipCount();
int HasGraphRestoreCallback();
