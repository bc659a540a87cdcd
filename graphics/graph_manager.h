// Graphics start and end (StartGraphicsDevice, EndGraphicsDevice) and the graph manager's start and
// end with its state block g_GraphManager. The graph table itself, 2D surfaces, fonts and the reload
// after device loss come with the graph components; until then the calls this device code makes into
// them are the empty forms below (there are no graphs to release or restore yet).
// Called by library start-up and shut-down and by every screen-mode change.
#pragma once

struct GraphManagerState {
    int Started;
    int Direct3DUsable;
};
extern GraphManagerState g_GraphManager;

int StartGraphicsDevice(void* window);
int EndGraphicsDevice();
int StartGraphManager();
int EndGraphManager();

int ReleaseAllGraphs(int logFlag);
int DeleteAllSurface2D();
int ReleaseAllSurface2DSurfaces();
int RecreateAllSurface2DSurfaces();
int MarkAllGraphsRestorePending();
int ReloadGraphsFromFiles();
int RebuildAllFonts();
int SetCreateGraphVideoMem(int flag);
int SetCreateGraphSystemMem(int flag);
// Size of a live graph; -1 for a value that names none.
int GetGraphSizeFromTable(int handle, int* width, int* height);
