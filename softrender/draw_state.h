// What the software kernels read besides their arguments: the draw state (draw area, blend mode and
// parameter, brightness; owned and set by graphics' draw state, whose record is declared here) and
// the processor's MMX support, by which they pick their packed add and subtract forms.
// State: g_SoftRenderMmxFlag.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "softrender/matrix4.h"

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
// Defined and filled by graphics' draw state; the kernels only read it.
extern DrawState g_DrawState;

// The library start-up copies the system record's MmxFlag here; tests set it to reach either form.
int SoftRenderMmxFlag();
void SetSoftRenderMmxFlag(int flag);
