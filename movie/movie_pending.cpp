// Stand-ins for the movie subsystem until it is built: there are no movies, so there is nothing
// to pause, resume, place or release, and no YUV tables to build.
#include "movie/movie_pending.h"

// Stands in until the movie subsystem is built: no tables are needed without a decoder.
int InitYuvTables() { return 0; }
// Stands in until the movie subsystem is built: no movie exists.
int PauseAllMovies() { return 0; }
int ResumeAllMovies() { return 0; }
int UpdateAllMovieOverlays() { return 0; }
int ReleaseDirectShowMovies() { return 0; }
