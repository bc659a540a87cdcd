// Stands in for the mask screen and movies until they are built: no mask is active and no graph plays a movie.
#include "graphics/front_calls_pending.h"

int BeginMaskedArea(int, int, int, int, int) { return 0; }
int EndMaskedArea(int, int, int, int, int) { return 0; }
void* GetMovieData(int) { return nullptr; }
int IsOverlayMovie(int) { return 0; }
int AdvanceMovieFrame(int, int) { return 0; }
int PlaceMovieOverlay(int, int, int, int, int) { return 0; }
