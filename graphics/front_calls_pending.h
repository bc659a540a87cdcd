// What the draw front ends ask of the mask screen and of movies: the save and restore around one
// masked drawing, and a graph's movie (its record, the frame update and the overlay placement).
#pragma once


void* GetMovieData(int handle);
int IsOverlayMovie(int handle);
int AdvanceMovieFrame(int handle, int sync);
int PlaceMovieOverlay(int x, int y, int scale, int handle, int show);
