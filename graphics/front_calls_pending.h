// What the draw front ends ask of the mask screen and of movies: whether masked drawing is active and
// the save and restore around one drawing, and a graph's movie (its record, the frame update and the
// overlay placement).
#pragma once

int IsMaskScreenActive();
int BeginMaskedArea(int left, int top, int right, int bottom, int ignored);
int EndMaskedArea(int left, int top, int right, int bottom, int ignored);

void* GetMovieData(int handle);
int IsOverlayMovie(int handle);
int AdvanceMovieFrame(int handle, int sync);
int PlaceMovieOverlay(int x, int y, int scale, int handle, int show);
