// The draw state: target, draw area, blend mode and parameter, blend graph, brightness, Z and filter
// settings, transform matrices, creation settings of new graphs and the presentation settings; its
// setters, its reset, the default 2D camera and the restore sequence after device loss.
// State: g_DrawState. Read directly by the front ends, both backends and the software kernels.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "graphics/device/matrix.h"

// <windows.h> (through wintypes.h) names a GDI function DrawState; the record keeps the name.
#ifdef DrawState
#undef DrawState
#endif

typedef int (*GraphRestoreCallback)();

struct DrawState {
    GraphRestoreCallback RestoreCallback;
    int DrawTarget;  // -4 front screen, -2 back screen, else a graph handle
    int TargetInVideoMemory;
    RECT FrontOffset;
    RECT DrawArea;
    float DrawAreaF[4];
    int TargetWidth, TargetHeight;
    int ZEnable;
    int ZWrite;
    int ZFunc;
    int ZBias;
    int CullFlag;
    int TextureAddress;
    int FogFlag;
    float VertexZ2D;
    int FilterMode;
    int BlendMode;
    int BlendParam;
    int BlendGraph;
    int BlendGraphBorderParam;
    int BlendGraphBorderRange;
    uint32_t DrawBright;  // 0x00RRGGBB
    int CreateBitDepth;
    int Use3D;
    int CreateDrawValid;
    int CreateDrawValidAlpha;
    int ParamAlphaInModeNone;
    int CreateAlphaCh;
    int CreateAlphaTest;
    int CreateSystemMem;
    int CreateSingleChannel;
    int CreateNoManage;
    int TransColorFromTopLeft;
    int FrameBox2D;
    int NoVSync;
    int Mode320;
    uint32_t TransColor;
    int TransferFlag;
    int TransColorToAlpha;
    int GraphicsOff;
    int DrawAreaEmpty;
    uint64_t FlipCount;
    Matrix4 WorldMatrix;
    Matrix4 ViewMatrix;
    Matrix4 ProjectionMatrix;
    Matrix4 ViewportMatrix;
};
extern DrawState g_DrawState;

int ResetDrawState();
int SetDrawTarget(int target);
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
