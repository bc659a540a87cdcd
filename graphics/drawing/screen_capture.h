// Capture of the draw screen into graphs: GetDrawScreenGraph and the two backends' captures, the 2D
// one for surface graphs and the Direct3D one for texture graphs (a work surface converted into the
// pieces, or a direct copy into them, whichever works on this system; the working way is
// remembered in CaptureMethod / CaptureMethodAlt of g_Direct3DState).
// Called by the entry layer and the inactive picture of the window code.
#pragma once

struct GraphData;

int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph, int relative);
int G_2D_GetDrawScreenGraph(int x1, int y1, int x2, int y2, GraphData* graph);
int G_D3D_GetDrawScreenGraph(int x1, int y1, int x2, int y2, GraphData* graph, int relative);
int G_D3D_GetDrawScreenGraphFunction1(int x1, int y1, int x2, int y2, GraphData* graph, int relative);
int G_D3D_GetDrawScreenGraphFunction2(int x1, int y1, int x2, int y2, GraphData* graph, int relative);
int G_D3D_GetDrawScreenGraphFunction3(int x1, int y1, int x2, int y2, GraphData* graph, int relative);
int G_D3D_GetDrawScreenGraphFunction4(int x1, int y1, int x2, int y2, GraphData* graph, int relative);
int G_D3D_GetDrawScreenGraphFunction5(int x1, int y1, int x2, int y2, GraphData* graph, int relative);
