// Movie graphs: opening a file that no picture loader reads as a movie graph, and the two frame
// callbacks that copy each new movie frame into the graph's 2D surface or texture pieces. No state
// of its own. Called by the graph loader; the callbacks by the movie handles' frame clock.
#pragma once

#include "base/handle.h"

struct MovieData;

// Steps after the picture loaders refused the file: the movie, a blank graph of its size and the
// frame callback. The graph handle, or -1 (logged).
HandleValue LoadMovieGraph(const char* fileName, int wantTexture, int movieOption);
// Frame callbacks; user data is the graph record.
int TransferMovieFrameToSurface2D(MovieData* movie, void* graph);
int TransferMovieFrameToGraph3D(MovieData* movie, void* graph);
