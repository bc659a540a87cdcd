// The one seam between the movie code and the platform's video services: the FourCC surfaces the
// Theora decoder converts into, and the DirectShow multimedia streaming of other movie formats.
// g_MovieDriver holds the calls; the Windows build fills it with the real ones
// (movie_driver_win32.cpp), the host build with calls that refuse everything (movie_driver_host.cpp),
// and tests install recording fakes. Surfaces and streams are opaque pointers here; surfaces are
// those of the display driver (graphics/device/display_driver.h), so its lock, blit and release apply.
#pragma once

#include <cstdint>

#include "base/wintypes.h"

struct PixelFormatDesc;

// Stream states of a multimedia stream.
constexpr int kStreamStateStop = 0;
constexpr int kStreamStateRun = 1;
// Results of a sample update besides failures.
constexpr long kUpdateDone = 0;              // S_OK: the frame is in the sample
constexpr long kUpdatePending = 0x40001;     // MS_S_PENDING: it completes through the event
constexpr long kUpdateEndOfStream = 0x40003; // MS_S_ENDOFSTREAM

// GetClipBox results.
constexpr int kRegionError = 0;
constexpr int kRegionNull = 1;
constexpr int kRegionSimple = 2;
constexpr int kRegionComplex = 3;

// Sample surfaces a DirectShow movie asks for.
enum MovieSampleKind {
    SAMPLE_OVERLAY = 0,     // overlay surface in video memory, in the display's overlay format
    SAMPLE_SYSTEM = 1,      // off-screen plain surface in system memory of the given format
    SAMPLE_VIDEO_FOURCC = 2 // off-screen plain surface in video memory of a FourCC format
};

struct MovieDriver {
    // An off-screen surface in video memory of width x height in the FourCC format.
    long (*CreateFourCCSurface)(void* object, int width, int height, uint32_t fourCC, void** surface);

    // DirectShow multimedia streaming. `session` is the driver's own record of one movie's
    // interfaces (filter graph, multimedia stream, media stream, DirectDraw media stream, sample,
    // media control, media seeking, basic audio, IDirectDraw4 and the sample's surface interfaces).
    // Each step returns a failure code (negative) or 0, as the interface call it makes.
    long (*CreateSession)(void** session);            // zeroed record; no interface yet
    long (*CreateFilterGraph)(void* session);          // CoCreateInstance of the filter graph
    long (*CreateMultiMediaStream)(void* session);     // CoCreateInstance of the multimedia stream
    long (*InitializeStream)(void* session);           // Initialize(read, no graph thread, graph)
    long (*QueryMediaControl)(void* session);
    long (*QueryDirectDraw4)(void* session, void* object);
    long (*AddVideoStream)(void* session);             // primary video on the IDirectDraw4
    long (*AddAudioStream)(void* session);             // primary audio, default renderer
    long (*OpenFile)(void* session, const char* path); // CP_ACP wide conversion, 260 characters
    long (*QueryMediaSeeking)(void* session, int64_t* stopPosition);
    long (*QueryBasicAudio)(void* session);
    long (*GetVideoStream)(void* session);             // IMediaStream of the primary video
    long (*QueryAMMediaStream)(void* session);
    long (*QueryDirectDrawMediaStream)(void* session);
    // The stream's format: frame width and height.
    long (*GetStreamFormat)(void* session, int* width, int* height);
    // A sample surface of the kind (format for SAMPLE_SYSTEM, fourCC for SAMPLE_VIDEO_FOURCC);
    // the caller keeps it until CreateSample took it or it is released.
    long (*CreateSampleSurface)(void* session, void* object, int kind, int width, int height,
                                const PixelFormatDesc* format, uint32_t fourCC, void** surface);
    void (*ReleaseSampleSurface)(void* surface);  // one made by CreateSampleSurface
    // CreateSample(surface, null, progressive render), or with a null surface CreateSample(null,
    // null, 0): the stream makes its own surface.
    long (*CreateSample)(void* session, void* surface);
    // The sample's surface and rectangle; *systemMemory from its caps.
    long (*GetSampleSurface)(void* session, void** surface, RECT* rect, int* systemMemory);
    // IDirectDrawSurface7 of the sample surface: the surface the display driver's calls take.
    long (*QuerySurface7)(void* session, void** surface7);
    long (*QuerySurface4)(void* session);  // IDirectDrawSurface4 of the sample surface
    long (*GetSurfaceFormat)(void* session, PixelFormatDesc* format);
    long (*GetTimePerFrame)(void* session, int64_t* time);
    long (*GetStreamState)(void* session, int* state);
    long (*SetStreamState)(void* session, int state);
    long (*Seek)(void* session, int64_t time);
    long (*GetTime)(void* session, int64_t* time);
    long (*Pause)(void* session);  // IMediaControl
    // Update(0, event or null, null, 0) of the sample.
    long (*Update)(void* session, void* event);
    long (*LockSurface4)(void* session, void** pixels, int* pitch);  // wait, read-only
    long (*UnlockSurface4)(void* session);
    long (*HideOverlay)(void* session, void* primary);
    long (*ShowOverlay)(void* session, const RECT* source, void* primary, const RECT* destination);
    long (*RestoreSurfaces)(void* session);  // IsLost then Restore on both surface interfaces
    // Releases whatever the session holds, in the order surfaces, sample, streams, basic audio,
    // seeking, IDirectDraw4, media control, graph, multimedia stream; frees the session.
    void (*ReleaseSession)(void* session);

    // The main window's clip box (GetClipBox on its device context): kRegion* result.
    int (*GetWindowClipBox)(void* window, RECT* box);

    // The temporary copy of a movie that DirectShow cannot open where it lies: a new file in the
    // temporary folder (its full path into pathOut, 260 bytes), writes, close and delete.
    void* (*CreateTempFile)(char* pathOut);
    int (*WriteTempFile)(void* file, const void* data, int size);  // bytes written
    void (*CloseTempFile)(void* file);
    void (*DeleteTempFile)(const char* path);

    // The movie clocks: GetMicroCount and GetMilliCount of the library.
    uint64_t (*MicroCount)();
    uint32_t (*MilliCount)();

    // Manual-reset event of a movie's asynchronous updates.
    void* (*CreateUpdateEvent)();
    int (*IsEventSignalled)(void* event);  // wait with time-out 0
    void (*ResetUpdateEvent)(void* event);
    void (*CloseUpdateEvent)(void* event);
};

extern MovieDriver g_MovieDriver;

// The driver of this build.
MovieDriver MakePlatformMovieDriver();
