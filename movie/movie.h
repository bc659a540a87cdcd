// Movie handles (HandleKind 3): the movie table g_MovieTable of MovieData records; opening a movie
// file on the Ogg Theora road (the decoder of theora_movie.h with its Vorbis sound track as a
// stream sound) or the DirectShow road (through g_MovieDriver); start, halt, the frame clock that
// delivers frames to the movie's frame callback, overlay placement, pausing on deactivation and
// the DirectShow side of device loss. Called by the graph loader and the draw front ends (movie
// graphs), the window procedure and message pump, the graphics restore and library start-up.
#pragma once

#include <cstdint>

#include "base/wintypes.h"
#include "image/color_data.h"

struct TheoraMovie;
struct MovieData;

using MovieFrameCallback = int (*)(MovieData* movie, void* userData);

constexpr int kMovieSlots = 100;
constexpr int kMovieStockSize = 10;

// Surface kinds of a DirectShow movie.
enum MovieSurfaceKind { MOVIE_SURFACE_PLAIN = 0, MOVIE_SURFACE_OVERLAY = 1, MOVIE_SURFACE_RGB24 = 2 };

struct MovieOverlayPlacement {
    int X, Y, Scale;
    int Shown;
    RECT Source;
    RECT Destination;
};

struct MovieData {
    int CheckNumber;
    int PlayType;  // bit 1 set: loops
    int TheoraFlag;
    TheoraMovie* Theora;
    uint64_t StartTime;  // microseconds: when frame 0 would have been shown
    intptr_t TheoraFile;  // file-access handle of the Theora file
    int SoundHandle;      // the Theora sound track, -1 without
    RECT SampleRect;
    void* Session;  // the DirectShow interfaces, held by the movie driver
    int64_t TimePerFrame;
    int64_t ReservedStamp;
    uint64_t StreamStartTime;
    uint64_t LastFlipCount;  // flip count of the last fetched frame; all ones: none
    int LastFrameTime;       // milliseconds; -1 none
    int64_t StopPosition;
    int SystemMemoryFlag;
    int Width;
    int Height;
    int AlphaHalfFlag;
    int WasPlaying;
    int Stopped;
    int NewFrame;
    int YuvSampleFlag;
    int SurfaceKind;
    int64_t SavedPosition;
    int TempFileFlag;
    char Path[260];
    void* UpdateEvent;
    int UpdatePending;
    GraphImage CopyImage;
    GraphImage* FrameImage;
    MovieOverlayPlacement Overlay;
    MovieFrameCallback FrameCallback;
    void* UserData;
    void* SampleSurface;  // the sample's surface (display-driver surface), null without
};

struct MovieTable {
    MovieData* Slots[kMovieSlots];
    int Count;
    int NextCheck;
    int MovieAlphaSetting;  // copied into each new movie's alpha-half flag; nothing sets it
    // The YUV sample memory shared by all DirectShow movies: 0 untried, 1 plain surfaces in use,
    // 2 a YUV format works (YuvFormatIndex: 0 YUY2, 1 YV12, 2 UYVY).
    int YuvState;
    int YuvFormatIndex;
};
extern MovieTable g_MovieTable;

int OpenMovie(const char* path, int* widthOut, int* heightOut, int surfaceKind);
int ReleaseMovie(int handle);
int StartMovie(int handle, int playType, int resumeOnly);
int HaltMovie(int handle, int keep);
int AdvanceMovieFrame(int handle, int sync);
int SetMovieFrameCallback(int handle, MovieFrameCallback callback, void* userData);
int PlaceMovieOverlay(int x, int y, int scale, int handle, int show);
int UpdateAllMovieOverlays();
int PauseAllMovies();
int ResumeAllMovies();
int ReleaseDirectShowMovies();
int ReopenDirectShowMovies();
MovieData* GetMovieData(int handle);
// 1 when the movie plays as an overlay (its frames are shown, not drawn), else 0.
int IsOverlayMovie(int handle);
int RestoreMovieSurfaces(int handle);
// Releases every movie (graphics shut-down).
int ReleaseAllMovies();
