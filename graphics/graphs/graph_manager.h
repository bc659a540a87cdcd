// Graph handles and graphics start-up: the graph table (HandleKind 1) with its GraphData records,
// blank and derived graphs, the transfer of decoded images into graphs with the record of the file
// they came from, the release of graphs, the creation settings of new graphs, the graphics device's
// start and end and the graph manager's start and end. The graph manager's state block
// g_GraphManager also holds the surface-data table (surface_data.h).
// Called by library start-up and shut-down, every screen-mode change, graph loading, the backends,
// fonts and movies.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/wintypes.h"
#include "graphics/graphs/surface_data.h"
#include "image/color_data.h"

constexpr int kGraphSlots = 32768;
constexpr int kGraphMaxPieces = 64;
constexpr int kGraphFileNameSize = 64;
constexpr int kGraphFileDirSize = 256;

struct GraphData {
    int CheckId;
    int* LostFlag;  // set to 1 when the graph is released
    HandleValue Handle;
    GraphFlagBytes Flags;  // TextureFlag fixed at creation: texture pieces or one 2D surface
    int MirrorFlag;
    int SingleChannelMode;
    int Pieces[kGraphMaxPieces];  // texture-piece handles, or one 2D-surface handle
    int PieceCount;
    char FileName[kGraphFileNameSize];
    char FileDir[kGraphFileDirSize];
    int SrcX, SrcY;  // top-left of this graph inside the picture of FileName
    int Width, Height;
    int Movie;           // -1 none
    int RestorePending;  // 1 from device loss until the restore has refilled it
    void* OwnedBlock;
};
static_assert(sizeof(void*) != 4 || sizeof(GraphData) == 640, "the graph record is 640 bytes");

struct GraphManagerState {
    int Started;
    GraphData* GraphTable[kGraphSlots];
    int GraphCount;
    int GraphBound;      // one past the highest slot handed out
    int GraphNextCheck;  // 0..2047
    SurfaceData* SurfaceDataTable[kSurfaceDataSlots];
    int SurfaceDataCount;
    int SurfaceDataBound;
    int SurfaceDataNextCheck;
    int Direct3DUsable;  // the Direct3D probe succeeded at the manager's start
};
extern GraphManagerState g_GraphManager;

int StartGraphicsDevice(void* window);
int EndGraphicsDevice();
int StartGraphManager();
int EndGraphManager();

HandleValue AddGraphData(int width, int height, int wantTexture, int ignored, GraphData** out, int alphaFlag,
                         int paletteFlag);
GraphData* GetGraphData(HandleValue handle);
GraphData* LookupGraphData(HandleValue handle);
HandleValue GetGraphDataHandle(const GraphData* graph);
HandleValue CreateBlankGraphEx(int width, int height, int wantTexture, int alphaFlag, int paletteFlag);
HandleValue CreateBlankGraph(int width, int height, int keep2D);
int ReleaseGraph(HandleValue handle, int logFlag);
int ReleaseAllGraphs(int logFlag);
int SetGraphLostFlag(HandleValue handle, int* flag);
HandleValue DeriveGraph(int x, int y, int width, int height, HandleValue source);
int SetGraphFileName(HandleValue handle, const char* name, HandleValue copyFrom);
// bitmapFormat, bitmap, alphaBitmap and fromBitmap go unchanged to the backends, which copy from the
// GDI bitmap instead of the image when fromBitmap is 1.
int TransferImageToGraph(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const char* name,
                         int fromBitmap, const GraphImage* image, const GraphImage* alphaImage, int srcX, int srcY,
                         HandleValue handle, int mirror);
int TransferImageRectToGraph(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const char* name,
                             int fromBitmap, const GraphImage* image, const GraphImage* alphaImage, const RECT* srcRect,
                             int destX, int destY, HandleValue handle, int mirror);

// Graphs across a screen-mode change: the mode change releases every graph with the device; these
// keep each live graph's description first and make the graphs again in their own slots, under
// their own handles, once the manager runs again, then refill them from their files.
int KeepGraphsForModeChange();
int RemakeKeptGraphs();

int MarkAllGraphsRestorePending();
int RebuildAllFonts();

int SetCreateGraphColorBitDepth(int bits);
int GetCreateGraphColorBitDepth();
int SetCreateGraphDrawValid(int flag);
int SetCreateGraphAlphaCh(int flag);
int GetCreateGraphAlphaCh();
int SetCreateGraphAlphaTest(int flag);
int GetCreateGraphAlphaTest();
int SetCreateGraphNoManage(int flag);
int GetCreateGraphNoManage();
int SetCreateGraphSystemMem(int flag);
int GetCreateGraphSystemMem();
int SetCreateGraphVideoMem(int flag);

// Size of a live graph; -1 for a value that names none.
int GetGraphSizeFromTable(int handle, int* width, int* height);
