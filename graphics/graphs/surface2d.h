// 2D surfaces: a surface graph keeps its pixels in one 2D surface, a rectangle of a SurfaceData (a
// DirectDraw surface or a MEMIMG); derived graphs and glyph caches share one SurfaceData at different
// positions. Owns the 2D-surface table (HandleKind 5), the transfer of decoded images into 2D
// surfaces, and the 2D backend's graph-level operations (make, derive, release, fill from an image,
// restore). State: g_Surface2DTable. Called by the graph manager, graph loading, the screen and
// restore code, fonts and the 2D drawing backend.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/wintypes.h"
#include "graphics/graphs/surface_data.h"
#include "image/color_data.h"

struct GraphData;
struct MEMIMG;

constexpr int kSurface2DSlots = 32768;

struct Surface2D {
    int CheckId;
    int* LostFlag;  // set to 1 when the record is deleted
    uint16_t GraphX, GraphY;      // position inside its graph
    uint16_t SurfaceX, SurfaceY;  // position inside its SurfaceData
    uint16_t Width, Height;
    int Owner;  // the graph handle
    HandleValue SurfaceDataHandle;
};

struct Surface2DTableState {
    Surface2D* Records[kSurface2DSlots];
    int Count;
    int Bound;      // one past the highest slot handed out
    int NextCheck;  // 0..2047
};
extern Surface2DTableState g_Surface2DTable;

HandleValue AddSurface2D(int width, int height, int graphX, int graphY, int owner, const Surface2D* shareFrom,
                         int surfaceX, int surfaceY, const GraphFlagBytes* flagBytes);
int DeleteSurface2D(HandleValue handle);
Surface2D* GetSurface2D(HandleValue handle);
int EndSurface2DAccess();
int SetSurface2DLostFlag(HandleValue handle, int* flag);
int DeleteAllSurface2D();
int ClearSurface2DTable();
int ReleaseAllSurface2DSurfaces();
int RecreateAllSurface2DSurfaces();
// OR of the restore of every live 2D surface's SurfaceData (-1: one was lost).
int RestoreAllSurface2DData();

// bitmapFormat/bitmap/alphaBitmap are used when fromBitmap is 1 (a GDI bitmap), else colourImage and
// alphaImage. singleChannel takes the red channel into a single-channel surface.
int TransferImageToSurface2DAt(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, int x, int y,
                               HandleValue handle, int fromBitmap, const GraphImage* colourImage,
                               const GraphImage* alphaImage, int singleChannel);
int TransferImageToSurface2D(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const RECT* srcRect,
                             int dstX, int dstY, HandleValue handle, int fromBitmap, const GraphImage* colourImage,
                             const GraphImage* alphaImage, int singleChannel);
// Draws the whole 2D surface at (x, y) of the draw target: a BltFast where nothing but a plain copy
// is asked for, else the unscaled blit kernel. 0 also when nothing is visible; -1 without graphics,
// for an invalid handle, when the bracket fails or when the driver refuses the BltFast.
int DrawSurface2D(int x, int y, HandleValue handle, int transparent);
// The software image of the current blend graph, for the kernels: the whole image, or for a blend
// graph that is a part of its image a view of that part made in view (release it afterwards). Null
// when there is none.
MEMIMG* GetBlendGraphMemImg(MEMIMG* view);

// The 2D backend's graph-level operations.
int G_2D_CreateGraphSurface(GraphData* graph);
int G_2D_DeriveGraphSurface(GraphData* graph, int x, int y, int width, int height, const GraphData* source);
int G_2D_ReleaseGraphSurfaces(GraphData* graph);
int G_2D_TransferImage(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, int x, int y, GraphData* graph,
                       int fromBitmap, const GraphImage* colourImage, const GraphImage* alphaImage);
int G_2D_TransferImageRect(const ColorData* bitmapFormat, void* bitmap, void* alphaBitmap, const RECT* srcRect, int x,
                           int y, GraphData* graph, int fromBitmap, const GraphImage* colourImage,
                           const GraphImage* alphaImage);
int G_2D_RestoreGraphSurfaces(GraphData* graph);

// The part of a rectangle transfer (srcRect to destX, destY of a graph) that falls on a piece at
// (pieceX, pieceY) of the given size: the cut source rectangle and the destination inside the piece;
// false when the transfer misses the piece.
bool ClipRectToPiece(const RECT* srcRect, int destX, int destY, int pieceX, int pieceY, int pieceWidth,
                     int pieceHeight, RECT* src, int* dx, int* dy);
// A transfer's source rectangle cut to the part that both pictures hold, the destination moved
// along; false when nothing is left. Pictures decoded again after a loss may be smaller than before.
bool ClipTransferRect(const GraphImage* image, const GraphImage* alphaImage, RECT* srcRect, int* dstX, int* dstY);
