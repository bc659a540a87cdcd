// Movie entry points the system services call. They stand in until the movie subsystem is built.
#pragma once

int InitYuvTables();
int PauseAllMovies();
int ResumeAllMovies();
int UpdateAllMovieOverlays();
int ReleaseDirectShowMovies();
