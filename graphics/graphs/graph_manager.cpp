// Graph handles and graphics start-up; see graph_manager.h.
#include "graphics/graphs/graph_manager.h"


#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "font/font_handle.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/drawing/mask.h"
#include "graphics/device/matrix.h"
#include "graphics/device/queries.h"
#include "graphics/graphs/record_table.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "movie/movie.h"

// The single graph-manager state block; StartGraphManager zeroes all of it, the surface-data table
// it holds included, before marking it started.
GraphManagerState g_GraphManager;

namespace {

// Graphs kept across a screen-mode change (KeepGraphsForModeChange).
struct KeptGraph {
    // The slot the graph occupied, so RemakeKeptGraphs can put it back there and a handle held by
    // the caller names the remade graph.
    int Slot;
    // A plain copy of the whole record; its piece handles, LostFlag and OwnedBlock belong to the
    // released graph, which is why RemakeKeptGraphs resets them.
    GraphData Record;
};
// One kept set: List holds Count entries, NextCheck is the manager's next check number and
// ImageDepth the screen image depth at the moment of keeping.
struct KeptGraphs {
    KeptGraph* List;
    int Count;
    int NextCheck;
    // RemakeKeptGraphs compares each surface graph's depth with this one to tell graphs that
    // followed the screen from graphs made with a depth of their own.
    int ImageDepth;
} g_Kept;

// Frees the list and zeroes every field, leaving List null and Count 0; it may be called when
// nothing is kept.
void DropKeptGraphs() {
    if (g_Kept.List != nullptr) TrackedFree(g_Kept.List);
    g_Kept = KeptGraphs{};
}

// 0 means no image depth is known yet; 16 is used then.
int ImageDepthOrDefault() { return g_ScreenState.ImageDepth != 0 ? g_ScreenState.ImageDepth : 16; }

// Sizes a graph record and its surfaces can hold (positions and sizes are 16-bit in the pieces).
bool GraphSizeAllowed(int width, int height) { return width >= 1 && height >= 1 && width <= 0xFFFF && height <= 0xFFFF; }

// Builds the graph's pieces according to its TextureFlag: Direct3D texture pieces or one 2D
// surface; 0 on success.
int MakePieces(GraphData* g) { return g->Flags.TextureFlag ? G_D3D_DivideGraph(g) : G_2D_CreateGraphSurface(g); }

// The surface-graph settings of a record (AddGraphData's choice for graphs without a texture).
void SetSurfaceGraphFlags(GraphData* g, int paletteFlag) {
    GraphFlagBytes& f = g->Flags;
    const DrawState& d = g_DrawState;
    f.TextureFlag = 0;
    // An explicit creation depth counts only outside GDI output mode. For example, CreateBitDepth
    // 32 with GdiOutputMode 1 gives the screen image depth, or 16 when that is 0.
    f.ColorBitDepth =
        static_cast<uint8_t>(d.CreateBitDepth != 0 && g_ScreenState.GdiOutputMode == 0 ? d.CreateBitDepth
                                                                                        : ImageDepthOrDefault());
    f.SystemMemFlag = static_cast<uint8_t>(d.CreateSystemMem);
    f.PaletteFlag = static_cast<uint8_t>(paletteFlag);
    f.NoManageFlag = 0;
}

// All three must hold: 3D use asked for, the Direct3D probe succeeded at start-up, and no software
// screen.
bool TextureGraphsPossible() {
    return g_DrawState.Use3D == 1 && g_GraphManager.Direct3DUsable == 1 && g_ScreenState.SoftwareScreen == 0;
}

}  // namespace

// When DirectDraw fails outside software mode, rendering switches to software and DirectDraw is
// tried once more. A failure in software mode, or a second failure, ends the program.
int StartGraphicsDevice(void* window) {
    SetGraphicsWindow(window);
    if (InitDirectDraw() != 0) {
        if (g_ScreenState.SoftwareScreen == 1) FatalErrorExit("DirectDraw の初期化に失敗しました");
        AddLogText("ソフトウエアレンダリングモードに変更します\n");
        SetSoftwareRenderMode(0);
        if (InitDirectDraw() != 0) FatalErrorExit("DirectDraw の初期化に失敗しました");
    }
    g_GraphManager.Started = 1;
    return 0;
}

// Kept graphs are dropped here, because nothing can remake them once the device has ended.
int EndGraphicsDevice() {
    TerminateDirectDraw();
    g_GraphManager.Started = 0;
    DropKeptGraphs();
    return 0;
}

// A second call while started does nothing and returns 0.
int StartGraphManager() {
    if (g_GraphManager.Started) return 0;
    AddLogText("グラフィック管理系の初期化を行います\n");
    PushLogIndent();
    // The 2D surfaces go first: they hold references into the surface-data table cleared below.
    ClearSurface2DTable();
    MemFill(&g_GraphManager, 0, sizeof(g_GraphManager));
    g_GraphManager.Started = 1;
    // Graphs made before the kept ones are back (the fonts' glyph caches) stay off their slots.
    for (int i = 0; i < g_Kept.Count; ++i) {
        // For example, kept graphs in slots 3 and 10 give a bound of 11, so graphs made in the
        // meantime take slot 11 onward.
        if (g_Kept.List[i].Slot >= g_GraphManager.GraphBound) g_GraphManager.GraphBound = g_Kept.List[i].Slot + 1;
    }
    g_GraphManager.Direct3DUsable = ProbeDirect3D() != -1 ? 1 : 0;
    AddLogText(g_GraphManager.Direct3DUsable ? "３Ｄグラフィック描画機能を使用します\n"
                                             : "３Ｄグラフィック描画機能は使用しません\n");
    ResetDrawState();
    InitFontManager();
    PopLogIndent();
    AddLogText("グラフィック管理系の初期化は正常に終了しました\n");
    return 0;
}

// Graphs are released before lights and the font system go, and the manager counts as stopped only
// after all of them.
int EndGraphManager() {
    if (!g_GraphManager.Started) return 0;
    ReleaseMaskScreen();
    ReleaseAllReserved8();
    ReleaseAllGraphs(0);
    RemoveAllLights();
    ShutdownFontSystem();
    g_GraphManager.Started = 0;
    AddLogText("グラフィック管理系の終了処理は正常に終了しました\n");
    return 0;
}

// Null for a handle of another kind, a slot outside the table, an empty slot or a check number
// that no longer matches.
GraphData* GetGraphData(HandleValue handle) {
    return LookupRecord(g_GraphManager.GraphTable, kGraphSlots, HANDLE_KIND_GRAPH, handle, &GraphData::CheckId);
}
GraphData* LookupGraphData(HandleValue handle) { return GetGraphData(handle); }
HandleValue GetGraphDataHandle(const GraphData* graph) { return graph->Handle; }

// With graphics off it returns 0 and leaves *out untouched; callers that get 0 with a null record
// hand the 0 on.
HandleValue AddGraphData(int width, int height, int wantTexture, int, GraphData** out, int alphaFlag,
                         int paletteFlag) {
    if (g_DrawState.GraphicsOff) return 0;
    GraphManagerState& m = g_GraphManager;
    // Running out of slots or memory ends the program rather than returning an error.
    if (m.GraphCount >= kGraphSlots) FatalErrorExit("グラフィックの数が許容量を越えました終了します");
    const int slot = PickRecordSlot(m.GraphTable, kGraphSlots, m.GraphBound);
    auto* g = static_cast<GraphData*>(LibraryCalloc(sizeof(GraphData)));
    if (g == nullptr || slot < 0) FatalErrorExit("メモリの確保に失敗しました");
    const DrawState& d = g_DrawState;
    // The check number comes from the manager's counter, which then advances, so a reused slot
    // yields a different handle and stale handles stop matching.
    g->CheckId = m.GraphNextCheck;
    m.GraphNextCheck = NextHandleCheck(m.GraphNextCheck);
    g->Handle = MakeHandle(HANDLE_KIND_GRAPH, slot, g->CheckId);
    g->Width = width;
    g->Height = height;
    g->Movie = -1;
    g->SingleChannelMode = d.CreateSingleChannel;
    m.GraphTable[slot] = g;
    m.GraphCount++;
    if (slot == m.GraphBound) m.GraphBound++;

    GraphFlagBytes& f = g->Flags;
    // A texture graph only when one is asked for and TextureGraphsPossible holds; otherwise a
    // surface graph.
    f.TextureFlag = wantTexture != 0 && TextureGraphsPossible() ? 1 : 0;
    f.PaletteFlag = 0;
    f.NoManageFlag = static_cast<uint8_t>(d.CreateNoManage);
    // A draw-target graph takes its alpha only from CreateDrawValidAlpha and never uses alpha test
    // or single channel; otherwise the caller's alpha flag and the draw state decide.
    if (d.CreateDrawValid == 1) {
        f.DrawValid = 1;
        f.AlphaChFlag = d.CreateDrawValidAlpha == 1 ? 1 : 0;
        f.AlphaTestFlag = 0;
        f.SingleChannelFlag = 0;
    } else {
        f.DrawValid = 0;
        f.AlphaChFlag = static_cast<uint8_t>(alphaFlag);
        f.AlphaTestFlag = static_cast<uint8_t>(d.CreateAlphaTest);
        f.SingleChannelFlag = static_cast<uint8_t>(g->SingleChannelMode);
    }
    if (f.TextureFlag) {
        // Texture depth is CreateBitDepth when set, else 32 for an alpha graph, else the screen
        // image depth; for example, no setting with alphaFlag 1 gives 32.
        f.ColorBitDepth = static_cast<uint8_t>(d.CreateBitDepth != 0 ? d.CreateBitDepth
                                                                     : (alphaFlag == 1 ? 32 : ImageDepthOrDefault()));
        f.SystemMemFlag = 0;
        // A single-channel texture is forced to 32 bits with alpha, no alpha test and no draw
        // target, overriding the choices above.
        if (g->SingleChannelMode == 1) {
            f.ColorBitDepth = 32;
            f.AlphaTestFlag = 0;
            f.AlphaChFlag = 1;
            f.DrawValid = 0;
        }
    } else {
        SetSurfaceGraphFlags(g, paletteFlag);
    }
    // *out is filled only when a record was made.
    if (out != nullptr) *out = g;
    return g->Handle;
}

HandleValue CreateBlankGraphEx(int width, int height, int wantTexture, int alphaFlag, int paletteFlag) {
    // Sizes outside 1 to 65535 on either side are refused before any record exists.
    if (!GraphSizeAllowed(width, height)) {
        return AddLogTextF("グラフィックのサイズが不正です %d x %d\n", width, height);
    }
    GraphData* g = nullptr;
    const HandleValue handle = AddGraphData(width, height, wantTexture, 0, &g, alphaFlag, paletteFlag);
    // With graphics off, AddGraphData gives 0 and a null record, and that 0 is returned as is.
    if (handle == -1 || g == nullptr) return handle;
    if (MakePieces(g) != 0) {
        // A record without its pieces is of no use to anyone: it goes at once.
        ReleaseGraph(handle, 0);
        return AddLogText("グラフィックの作成に失敗しました\n");
    }
    return handle;
}

HandleValue CreateBlankGraph(int width, int height, int keep2D) {
    return CreateBlankGraphEx(width, height, keep2D == 0 ? 1 : 0, g_DrawState.CreateAlphaCh, 0);
}

int ReleaseGraph(HandleValue handle, int logFlag) {
    if (g_DrawState.GraphicsOff) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    GraphManagerState& m = g_GraphManager;
    LeaveDrawTargetGraph(handle);
    // Graphs derived from a movie graph show the same movie; only the graph that opened it, the one
    // its frames are delivered to, closes it.
    const MovieData* movie = GetMovieData(g->Movie);
    if (movie != nullptr && movie->UserData == g) ReleaseMovie(g->Movie);
    if (g->Flags.TextureFlag) {
        G_D3D_DeleteGraphPieces(g);
    } else {
        G_2D_ReleaseGraphSurfaces(g);
    }
    if (logFlag) AddLogTextF("グラフィック %s の削除", g->FileName);
    if (g->OwnedBlock != nullptr) TrackedFree(g->OwnedBlock);
    // The slot comes from the handle, which GetGraphData has just matched to this record.
    const int slot = HandleSlot(handle);
    m.GraphTable[slot] = nullptr;
    m.GraphCount--;
    // The bound drops only when the highest slot was emptied, down to one past the highest slot
    // still in use.
    m.GraphBound = LowerRecordBound(m.GraphTable, slot, m.GraphBound);
    // The owner's flag is set only after the record has left the table.
    if (g->LostFlag != nullptr) *g->LostFlag = 1;
    TrackedFree(g);
    return 0;
}

int ReleaseAllGraphs(int logFlag) {
    const GraphManagerState& m = g_GraphManager;
    if (!m.Started || g_DrawState.GraphicsOff) return 0;
    // Walking down from the top slot means each release that lowers the bound touches only slots
    // this loop has already passed.
    for (int i = m.GraphBound - 1; i >= 0; --i) {
        if (m.GraphTable[i] != nullptr) ReleaseGraph(m.GraphTable[i]->Handle, logFlag);
    }
    return 0;
}

int SetGraphLostFlag(HandleValue handle, int* flag) {
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    g->LostFlag = flag;
    // The flag starts at 0 and turns 1 when ReleaseGraph runs; a null flag stops the notice.
    if (flag != nullptr) *flag = 0;
    return 0;
}

HandleValue DeriveGraph(int x, int y, int width, int height, HandleValue source) {
    if (g_DrawState.GraphicsOff) return 0;
    const GraphData* src = GetGraphData(source);
    if (src == nullptr) return -1;
    // x and y must lie inside the source, and width and height must be at least 1.
    if (x < 0 || y < 0 || x >= src->Width || y >= src->Height || width < 1 || height < 1) {
        return AddLogTextF("派生元グラフィックの範囲外です x:%d y:%d w:%d h:%d\n", x, y, width, height);
    }
    // The size is cut at the source's right and bottom edges; for example, a source 100 wide with
    // x 90 and width 30 gives width 10.
    if (width > src->Width - x) width = src->Width - x;
    if (height > src->Height - y) height = src->Height - y;
    GraphData* g = nullptr;
    const HandleValue handle =
        AddGraphData(width, height, src->Flags.TextureFlag, 1, &g, src->Flags.AlphaChFlag, src->Flags.PaletteFlag);
    if (handle == -1 || g == nullptr) return handle;
    // Both graphs show one movie, but ReleaseGraph closes it only for the graph set as the movie's
    // UserData.
    g->Movie = src->Movie;
    MemCopy(g->FileName, src->FileName, sizeof(g->FileName));
    MemCopy(g->FileDir, src->FileDir, sizeof(g->FileDir));
    // Offsets add up, so a graph derived from a derived graph still knows its place in the file's
    // picture; for example, a source at SrcX 16 with x 8 gives 24.
    g->SrcX = src->SrcX + x;
    g->SrcY = src->SrcY + y;
    // The source's flags replace those AddGraphData chose from the current draw state.
    g->Flags = src->Flags;
    g->MirrorFlag = src->MirrorFlag;
    const int r = g->Flags.TextureFlag ? G_D3D_DeriveGraph(g, x, y, width, height, src)
                                       : G_2D_DeriveGraphSurface(g, x, y, width, height, src);
    if (r != 0) {
        ReleaseGraph(handle, 0);
        return AddLogText("グラフィックの派生に失敗しました終了します");
    }
    return handle;
}

int SetGraphFileName(HandleValue handle, const char* name, HandleValue copyFrom) {
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    // With FileDir cleared first, the current directory is taken unless a directory was copied
    // from another graph.
    g->FileDir[0] = '\0';
    if (name == nullptr) {
        name = "";
        if (copyFrom != -1) {
            const GraphData* from = GetGraphData(copyFrom);
            if (from == nullptr) return -1;
            // When copyFrom is the graph itself, its name stays but its directory becomes the
            // current one, because FileDir was cleared above.
            if (from != g) MemCopy(g->FileDir, from->FileDir, sizeof(g->FileDir));
            name = from->FileName;
        }
    }
    if (g->FileDir[0] == '\0') {
        char dir[260];
        dir[0] = '\0';
        FileGetDir(dir);
        // A directory that does not fit cannot be gone back to: the graph is not reloaded then.
        if (StrLength(dir) >= sizeof(g->FileDir)) {
            AddLogTextF("ディレクトリ名が長すぎるためグラフィックを復帰できません %s\n", dir);
            g->FileName[0] = '\0';
            return 0;
        }
        StrCopy(g->FileDir, dir);
    }
    // Copying is skipped when the name is the graph's own buffer.
    if (name != g->FileName) {
        if (StrLength(name) >= sizeof(g->FileName)) {
            // A cut name would reload another file.
            AddLogTextF("ファイル名が長すぎるためグラフィックを復帰できません %s\n", name);
            g->FileName[0] = '\0';
            return 0;
        }
        StrCopy(g->FileName, name);
    }
    return 0;
}

int TransferImageToGraph(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const char* name,
                         int fromBitmap, const GraphImage* image, const GraphImage* alphaImage, int srcX, int srcY,
                         HandleValue handle, int mirror) {
    if (g_DrawState.GraphicsOff) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    // The name and source position are recorded before the copy, so the graph can be refilled from
    // the same place in its file later.
    SetGraphFileName(handle, name, -1);
    g->SrcX = srcX;
    g->SrcY = srcY;
    g->MirrorFlag = mirror;
    if (g->Flags.TextureFlag) return G_D3D_TransferImageToGraph(image, srcX, srcY, g, alphaImage);
    return G_2D_TransferImage(bitmapFormat, bitmap, alphaBitmap, srcX, srcY, g, fromBitmap, image, alphaImage);
}

int TransferImageRectToGraph(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const char* name,
                             int fromBitmap, const GraphImage* image, const GraphImage* alphaImage, const RECT* srcRect,
                             int destX, int destY, HandleValue handle, int mirror) {
    if (g_DrawState.GraphicsOff) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    SetGraphFileName(handle, name, -1);
    // SrcX and SrcY become the rectangle's top-left, whatever destX and destY are.
    g->SrcX = srcRect->left;
    g->SrcY = srcRect->top;
    g->MirrorFlag = mirror;
    if (g->Flags.TextureFlag) return G_D3D_TransferImageRectToGraph(image, srcRect, destX, destY, g, alphaImage);
    return G_2D_TransferImageRect(bitmapFormat, bitmap, alphaBitmap, srcRect, destX, destY, g, fromBitmap, image,
                                  alphaImage);
}

int KeepGraphsForModeChange() {
    const GraphManagerState& m = g_GraphManager;
    if (!m.Started || m.GraphCount == 0) return 0;  // what an earlier call kept stays
    DropKeptGraphs();
    g_Kept.List = static_cast<KeptGraph*>(
        LibraryAlloc(static_cast<int>(sizeof(KeptGraph)) * m.GraphCount));
    if (g_Kept.List == nullptr) return AddLogText("メモリの確保に失敗しました in KeepGraphsForModeChange\n");
    for (int i = 0; i < m.GraphBound; ++i) {
        // Glyph caches are made again by their fonts, which the mode change restarts.
        if (m.GraphTable[i] == nullptr || IsGlyphCacheGraph(m.GraphTable[i]->Handle)) continue;
        // Count grows only for graphs actually kept, so skipped glyph caches leave no gaps in the
        // list.
        KeptGraph& k = g_Kept.List[g_Kept.Count++];
        k.Slot = i;
        k.Record = *m.GraphTable[i];
    }
    // The counter is restored in RemakeKeptGraphs, so later handles continue after the kept ones.
    g_Kept.NextCheck = m.GraphNextCheck;
    g_Kept.ImageDepth = ImageDepthOrDefault();
    return 0;
}

int RemakeKeptGraphs() {
    GraphManagerState& m = g_GraphManager;
    if (g_Kept.List == nullptr || !m.Started) return 0;
    for (int i = 0; i < g_Kept.Count; ++i) {
        const KeptGraph& k = g_Kept.List[i];
        // A slot filled since the keep, by a glyph cache for instance, loses its kept graph.
        if (m.GraphTable[k.Slot] != nullptr) continue;
        auto* g = static_cast<GraphData*>(LibraryAlloc(sizeof(GraphData)));
        // Out of memory stops the remake; the remaining entries are dropped with the list below.
        if (g == nullptr) break;
        *g = k.Record;
        g->LostFlag = nullptr;  // its owner has been told that the old graph went
        g->OwnedBlock = nullptr;
        g->PieceCount = 0;
        // Marked so that RunGraphRestore, called at the end, refills the graph from its file.
        g->RestorePending = 1;
        // The new mode decides again what a graph can be: a texture graph needs Direct3D, and a
        // surface graph follows the screen depth unless it was made with a depth of its own.
        if (g->Flags.TextureFlag && !TextureGraphsPossible()) {
            SetSurfaceGraphFlags(g, g->Flags.PaletteFlag);
        } else if (!g->Flags.TextureFlag && g->Flags.ColorBitDepth == g_Kept.ImageDepth) {
            g->Flags.ColorBitDepth = static_cast<uint8_t>(ImageDepthOrDefault());
        }
        m.GraphTable[k.Slot] = g;
        m.GraphCount++;
        if (k.Slot >= m.GraphBound) m.GraphBound = k.Slot + 1;
        // A graph whose pieces cannot be made is released, freeing its slot and handle.
        if (MakePieces(g) != 0) {
            AddLogText("グラフィックの作成に失敗しました\n");
            ReleaseGraph(g->Handle, 0);
        }
    }
    m.GraphNextCheck = g_Kept.NextCheck;
    DropKeptGraphs();
    return RunGraphRestore();
}

// Only the marks are set here; no surface is touched.
int MarkAllGraphsRestorePending() {
    const GraphManagerState& m = g_GraphManager;
    for (int i = 0; i < m.GraphBound; ++i) {
        if (m.GraphTable[i] != nullptr) m.GraphTable[i]->RestorePending = 1;
    }
    return 0;
}

int SetCreateGraphColorBitDepth(int bits) {
    g_DrawState.CreateBitDepth = bits;
    return 0;
}
int GetCreateGraphColorBitDepth() { return g_DrawState.CreateBitDepth; }
int SetCreateGraphDrawValid(int flag) {
    g_DrawState.CreateDrawValid = flag;
    return 0;
}
int SetCreateGraphAlphaCh(int flag) {
    g_DrawState.CreateAlphaCh = flag;
    return 0;
}
int GetCreateGraphAlphaCh() { return g_DrawState.CreateAlphaCh; }
int SetCreateGraphAlphaTest(int flag) {
    g_DrawState.CreateAlphaTest = flag;
    return 0;
}
int GetCreateGraphAlphaTest() { return g_DrawState.CreateAlphaTest; }
int SetCreateGraphNoManage(int flag) {
    g_DrawState.CreateNoManage = flag;
    return 0;
}
int GetCreateGraphNoManage() { return g_DrawState.CreateNoManage; }
int SetCreateGraphSystemMem(int flag) {
    // GDI output mode forces system memory whatever flag is given.
    g_DrawState.CreateSystemMem = g_ScreenState.GdiOutputMode ? 1 : flag;
    return 0;
}
int GetCreateGraphSystemMem() { return g_DrawState.CreateSystemMem; }
// The inverse of the system-memory setting: flag 1 clears it, and any other value sets it.
int SetCreateGraphVideoMem(int flag) { return SetCreateGraphSystemMem(flag != 1 ? 1 : 0); }

int GetGraphSizeFromTable(int handle, int* width, int* height) {
    const GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    // A null pointer skips that value.
    if (width != nullptr) *width = g->Width;
    if (height != nullptr) *height = g->Height;
    return 0;
}
