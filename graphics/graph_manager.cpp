// Graphics start and end and the graph manager; see graph_manager.h.
#include "graphics/graph_manager.h"

#include "base/log.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/draw_state.h"
#include "graphics/gfx_system.h"
#include "graphics/matrix.h"
#include "graphics/queries.h"
#include "graphics/screen.h"

GraphManagerState g_GraphManager;

// Tries DirectDraw once. If that fails while the software screen flag is already 1, it is a fatal
// exit. Otherwise it logs the change, calls SetSoftwareRenderMode(0) and retries once, and a
// second failure is also fatal. So a return of 0 always means DirectDraw started.
int StartGraphicsDevice(void* window) {
    SetGraphicsWindow(window);
    if (InitDirectDraw() != 0) {
        if (g_ScreenState.SoftwareScreen == 1) FatalErrorExit("DirectDraw の初期化に失敗しました");
        AddLogText("ソフトウエアレンダリングモードに変更します\n");
        SetSoftwareRenderMode(0);
        if (InitDirectDraw() != 0) FatalErrorExit("DirectDraw の初期化に失敗しました");
    }
    // StartGraphManager returns at once while Started is 1, so after this call it skips its reset
    // and Direct3D probe until EndGraphicsDevice or EndGraphManager clears the flag.
    g_GraphManager.Started = 1;
    return 0;
}

int EndGraphicsDevice() {
    TerminateDirectDraw();
    g_GraphManager.Started = 0;
    return 0;
}

int StartGraphManager() {
    if (g_GraphManager.Started) return 0;
    AddLogText("グラフィック管理系の初期化を行います\n");
    PushLogIndent();
    // The whole block is zeroed before Started is set, so no value from an earlier run, such as
    // Direct3DUsable, carries over.
    g_GraphManager = GraphManagerState{};
    g_GraphManager.Started = 1;
    // Only a probe result of -1 marks Direct3D as unusable; any other value counts as usable.
    g_GraphManager.Direct3DUsable = ProbeDirect3D() != -1 ? 1 : 0;
    AddLogText(g_GraphManager.Direct3DUsable ? "３Ｄグラフィック描画機能を使用します\n"
                                             : "３Ｄグラフィック描画機能は使用しません\n");
    ResetDrawState();
    PopLogIndent();
    AddLogText("グラフィック管理系の初期化は正常に終了しました\n");
    return 0;
}

int EndGraphManager() {
    // The releases run only while started, so a second call does nothing. Reserved entries, graphs
    // and lights are released before Started is cleared.
    if (!g_GraphManager.Started) return 0;
    ReleaseAllReserved8();
    ReleaseAllGraphs(0);
    RemoveAllLights();
    g_GraphManager.Started = 0;
    AddLogText("グラフィック管理系の終了処理は正常に終了しました\n");
    return 0;
}

int ReleaseAllGraphs(int) { return 0; }
int DeleteAllSurface2D() { return 0; }
int ReleaseAllSurface2DSurfaces() { return 0; }
int RecreateAllSurface2DSurfaces() { return 0; }
int MarkAllGraphsRestorePending() { return 0; }
int ReloadGraphsFromFiles() { return 0; }
int RebuildAllFonts() { return 0; }

int SetCreateGraphSystemMem(int flag) {
    // GDI output mode forces graphs into system memory whatever flag is passed.
    g_DrawState.CreateSystemMem = g_ScreenState.GdiOutputMode ? 1 : flag;
    return 0;
}
// The flag is inverted. 1 (video memory) passes 0 on, and any other value passes 1, so
// SetCreateGraphVideoMem(0) creates graphs in system memory.
int SetCreateGraphVideoMem(int flag) { return SetCreateGraphSystemMem(flag != 1 ? 1 : 0); }

int GetGraphSizeFromTable(int, int*, int*) { return -1; }
