// Stands in for the masked drawing and movies until they are built: no graph plays a movie.
#include "graphics/front_calls_pending.h"

void* GetMovieData(int) { return nullptr; }
int IsOverlayMovie(int) { return 0; }
int AdvanceMovieFrame(int, int) { return 0; }
int PlaceMovieOverlay(int, int, int, int, int) { return 0; }
