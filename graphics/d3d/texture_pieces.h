// Texture pieces: a texture graph is held as up to 64 pieces, each a Surface3DData record (HandleKind
// 6) that places a rectangle of a texture (a SurfaceData) in the graph with the four corner vertices
// that draw it. Owns the piece table (in g_Direct3DState), the cut of a graph into sizes the device
// accepts, derived pieces that show part of another graph's texture, and the transfer of decoded
// images into pieces through the conversion blit.
// Called by the graph manager, graph loading, the restore code, the Direct3D drawing backends and
// screen capture.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/wintypes.h"
#include "graphics/graphs/surface_data.h"
#include "image/color_data.h"
#include "softrender/vertex_types.h"

struct GraphData;

struct Surface3DData {
    int CheckNumber;
    int* LostNotify;  // set to 1 when the record is deleted
    uint16_t GraphX, GraphY;    // position in the graph
    uint16_t TexelX, TexelY;    // position of the rectangle in the texture
    uint16_t SourceX, SourceY;  // position in the source picture (movie frames are cut there)
    uint16_t Width, Height;     // visible size
    ImageVertex Corners[4];     // top-left, top-right, bottom-left, bottom-right, in graph pixels
    uint8_t CornerSide[4];      // 1: on or above the graph's bottom-left to top-right diagonal
    HandleValue OwnerGraph;
    HandleValue SurfaceDataHandle;  // the texture, shared by derived pieces
};

// Number of pieces along one axis of `length` pixels; fills sizes (room for 64).
int ComputeTexturePieceSizes(int length, int* sizes, int keepWhole);

HandleValue AddSurface3DData(int textureWidth, int textureHeight, int graphX, int graphY, int width, int height,
                             int sourceX, int sourceY, HandleValue ownerGraph, const Surface3DData* shared, int texelX,
                             int texelY, const GraphFlagBytes* flags);
int DeleteSurface3DData(HandleValue handle);
int DeleteAllSurface3DData();
Surface3DData* GetSurface3DData(HandleValue handle);
int LockSurface3DData(HandleValue handle, int* pitch, uint8_t** address, int writeOnly, const RECT* rect,
                      const ColorData** format);
int UnlockSurface3DData(HandleValue handle, const RECT* rect);
int TransferImageToSurface3DData(const GraphImage* image, const RECT* srcRect, int texelX, int texelY,
                                 HandleValue handle, const GraphImage* alphaImage, int transparentToAlpha);

int G_D3D_DivideGraph(GraphData* graph);
int G_D3D_DeriveGraph(GraphData* graph, int x, int y, int width, int height, const GraphData* source);
int G_D3D_DeleteGraphPieces(GraphData* graph);
int G_D3D_TransferImageToGraph(const GraphImage* image, int srcX, int srcY, GraphData* graph,
                               const GraphImage* alphaImage);
int G_D3D_TransferImageRectToGraph(const GraphImage* image, const RECT* srcRect, int destX, int destY,
                                   GraphData* graph, const GraphImage* alphaImage);
// -1 when a piece's surface had been lost and was restored (or a piece is missing), else 0.
int G_D3D_RestoreGraphPieces(GraphData* graph);
int RestoreAllSurface3DData();
// Release and re-creation of every piece's texture around a device change (the records stay).
int ReleaseAllSurface3DDataSurfaces();
int RecreateAllSurface3DDataSurfaces();
