// Loading graphs from pictures: a picture file (with its "_a" alpha file) becomes one graph or a grid
// of graphs, a decoded GraphImage becomes a graph, and after the surfaces were lost every graph is
// refilled from the file it came from (the default restore callback). Also restores lost graph
// surfaces before drawing. No state of its own; works on the graph records (graph_manager.h).
// Called by the entry layer, the window code (inactive picture), the restore sequence and the wait
// while inactive.
#pragma once

#include "base/handle.h"
#include "image/color_data.h"

HandleValue LoadGraphFile(const char* fileName, int keep2D);
HandleValue LoadGraphFileEx(const char* fileName, int wantTexture, int mirror, int movieOption);
// Fills handles[0 .. count - 1] row by row (count at most columns x rows); 0 or -1. The handles are
// named after the file only when the whole load succeeded.
int LoadSplitGraphFile(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                       HandleValue* handles, int keep2D);
int LoadSplitGraphFileEx(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                         HandleValue* handles, int wantTexture, int mirror);
int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alphaImage, int count, int columns, int rows,
                                 int pieceWidth, int pieceHeight, HandleValue* handles, int wantTexture, int mirror,
                                 int mirrorHere);
HandleValue MakeGraphFromImage(GraphImage* image, GraphImage* alphaImage, int wantTexture, int mirror, int mirrorHere);
HandleValue MakeGraphFromImageNoAlpha(GraphImage* image, int wantTexture, int mirror, int mirrorHere);
HandleValue MakeGraphFromImageDefault(GraphImage* image);
HandleValue CreateGraphForImage(const GraphImage* image, const GraphImage* alphaImage, int wantTexture);
int RestoreGraphSurfaces(HandleValue handle);
int RestoreAllGraphSurfaces();
int ReloadGraphsFromFiles();
