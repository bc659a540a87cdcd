// The movie driver of the Windows build: FourCC surfaces through DirectDraw 7, DirectShow multimedia
// streaming through COM, GDI clip boxes, temporary files, events and the library clocks.
#include <windows.h>
#include <ddraw.h>
#include <mmstream.h>
#include <amstream.h>
#include <ddstream.h>
#include <control.h>
#include <strmif.h>
#include <uuids.h>

#include "base/clock.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/raw_file.h"
#include "graphics/device/display_driver.h"
#include "movie/movie_driver.h"

namespace {

// The record behind every `session` pointer of the driver. Each field is filled by the driver step
// that creates or queries that interface and stays null until then. CreateSession zeroes it, so
// ReleaseSession can take a session that was only partly built.
struct DirectShowSession {
    IGraphBuilder* Graph;
    IAMMultiMediaStream* Stream;
    IMediaStream* Video;
    IAMMediaStream* AMStream;
    IDirectDrawMediaStream* DDStream;
    IDirectDrawStreamSample* Sample;
    IDirectDrawSurface* Surface;
    IDirectDrawSurface7* Surface7;
    IDirectDrawSurface4* Surface4;
    IDirectDraw4* DirectDraw4;
    IMediaControl* Control;
    IMediaSeeking* Seeking;
    IBasicAudio* Audio;
};

// Casts the opaque session pointer back; callers must pass a record made by CreateSession.
DirectShowSession* Ses(void* p) { return static_cast<DirectShowSession*>(p); }

// Releases one interface and nulls the field, so a second release of the same field does nothing.
template <class T>
void ReleaseInterface(T** p) {
    if (*p != nullptr) {
        (*p)->Release();
        *p = nullptr;
    }
}

// `object` must be an IDirectDraw7. On failure *out stays null and the HRESULT is returned. On
// success *out is the new IDirectDrawSurface7 with the caller's reference.
long CreateFourCCSurface(void* object, int width, int height, uint32_t fourCC, void** out) {
    *out = nullptr;
    DDSURFACEDESC2 desc;
    MemFill(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = fourCC;
    IDirectDrawSurface7* surface = nullptr;
    const HRESULT r = static_cast<IDirectDraw7*>(object)->CreateSurface(&desc, &surface, nullptr);
    if (FAILED(r)) return r;
    *out = surface;
    return 0;
}

// The session is not used. The old IDirectDraw interface is queried because the result must be an
// IDirectDrawSurface (the kind CreateSample takes), built from a DDSURFACEDESC rather than a
// DDSURFACEDESC2.
long CreateSampleSurface(void*, void* object, int kind, int width, int height, const PixelFormatDesc* format,
                         uint32_t fourCC, void** out) {
    *out = nullptr;
    IDirectDraw* dd = nullptr;
    HRESULT r = static_cast<IDirectDraw7*>(object)->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&dd));
    if (FAILED(r)) return r;
    DDSURFACEDESC desc;
    MemFill(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    // A kind other than SAMPLE_OVERLAY or SAMPLE_VIDEO_FOURCC falls to the system-memory branch. A
    // non-null format must hold at least sizeof(DDPIXELFORMAT) bytes laid out as DDPIXELFORMAT. A
    // null format leaves the pixel format zero apart from dwSize.
    if (kind == SAMPLE_OVERLAY) {
        desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
        if (format != nullptr) MemCopy(&desc.ddpfPixelFormat, format, sizeof(DDPIXELFORMAT));
    } else if (kind == SAMPLE_VIDEO_FOURCC) {
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = fourCC;
    } else {
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        if (format != nullptr) MemCopy(&desc.ddpfPixelFormat, format, sizeof(DDPIXELFORMAT));
    }
    IDirectDrawSurface* surface = nullptr;
    r = dd->CreateSurface(&desc, &surface, nullptr);
    // The temporary IDirectDraw reference is dropped whether or not CreateSurface succeeded; the
    // surface keeps what it needs.
    dd->Release();
    if (FAILED(r)) return r;
    *out = surface;
    return 0;
}

// Releases dependents before the objects they came from: surface interfaces, then sample, then
// streams, and the graph and multimedia stream last. Null fields are skipped, so any partly built
// session can be released.
void ReleaseSession(void* p) {
    DirectShowSession* s = Ses(p);
    ReleaseInterface(&s->Surface7);
    ReleaseInterface(&s->Surface4);
    ReleaseInterface(&s->Surface);
    ReleaseInterface(&s->Sample);
    ReleaseInterface(&s->DDStream);
    ReleaseInterface(&s->AMStream);
    ReleaseInterface(&s->Video);
    ReleaseInterface(&s->Audio);
    ReleaseInterface(&s->Seeking);
    ReleaseInterface(&s->DirectDraw4);
    ReleaseInterface(&s->Control);
    ReleaseInterface(&s->Graph);
    ReleaseInterface(&s->Stream);
    TrackedFree(s);
}

}  // namespace

MovieDriver MakePlatformMovieDriver() {
    MovieDriver d{};
    d.CreateFourCCSurface = CreateFourCCSurface;
    // Allocates a zeroed DirectShowSession; E_OUTOFMEMORY when allocation fails, with *out null.
    d.CreateSession = [](void** out) -> long {
        *out = LibraryCalloc(sizeof(DirectShowSession));
        return *out != nullptr ? 0 : E_OUTOFMEMORY;
    };
    d.CreateFilterGraph = [](void* p) -> long {
        return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&Ses(p)->Graph));
    };
    d.CreateMultiMediaStream = [](void* p) -> long {
        return CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                reinterpret_cast<void**>(&Ses(p)->Stream));
    };
    // Needs both CoCreateInstance steps first, because it dereferences Stream and Graph.
    // AMMSF_NOGRAPHTHREAD means frames come only through explicit sample updates.
    d.InitializeStream = [](void* p) -> long {
        return Ses(p)->Stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, Ses(p)->Graph);
    };
    d.QueryMediaControl = [](void* p) -> long {
        return Ses(p)->Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&Ses(p)->Control));
    };
    // A null DirectDraw object gives E_POINTER before any call.
    d.QueryDirectDraw4 = [](void* p, void* object) -> long {
        if (object == nullptr) return E_POINTER;
        return static_cast<IDirectDraw7*>(object)->QueryInterface(IID_IDirectDraw4,
                                                                  reinterpret_cast<void**>(&Ses(p)->DirectDraw4));
    };
    // Needs QueryDirectDraw4 first; the video stream renders onto that IDirectDraw4.
    d.AddVideoStream = [](void* p) -> long {
        return Ses(p)->Stream->AddMediaStream(Ses(p)->DirectDraw4, &MSPID_PrimaryVideo, 0, nullptr);
    };
    d.AddAudioStream = [](void* p) -> long {
        return Ses(p)->Stream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr);
    };
    // A conversion failure, such as a path too long for 260 wide characters, yields E_INVALIDARG
    // without calling OpenFile.
    d.OpenFile = [](void* p, const char* path) -> long {
        WCHAR wide[260];
        if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 260) == 0) return E_INVALIDARG;
        return Ses(p)->Stream->OpenFile(wide, 0);
    };
    // The IMediaSeeking stays in the session. The result of GetStopPosition is ignored, so if it
    // fails *stop reads 0.
    d.QueryMediaSeeking = [](void* p, int64_t* stop) -> long {
        DirectShowSession* s = Ses(p);
        const HRESULT r = s->Graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&s->Seeking));
        if (FAILED(r)) return r;
        LONGLONG position = 0;
        s->Seeking->GetStopPosition(&position);
        *stop = position;
        return 0;
    };
    d.QueryBasicAudio = [](void* p) -> long {
        return Ses(p)->Graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&Ses(p)->Audio));
    };
    // GetVideoStream must come before the two queries below, which dereference Video.
    d.GetVideoStream = [](void* p) -> long { return Ses(p)->Stream->GetMediaStream(MSPID_PrimaryVideo, &Ses(p)->Video); };
    d.QueryAMMediaStream = [](void* p) -> long {
        return Ses(p)->Video->QueryInterface(IID_IAMMediaStream, reinterpret_cast<void**>(&Ses(p)->AMStream));
    };
    d.QueryDirectDrawMediaStream = [](void* p) -> long {
        return Ses(p)->Video->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&Ses(p)->DDStream));
    };
    // Only width and height are passed out; on failure both outputs are left untouched.
    d.GetStreamFormat = [](void* p, int* width, int* height) -> long {
        DDSURFACEDESC desc;
        MemFill(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        const HRESULT r = Ses(p)->DDStream->GetFormat(&desc, nullptr, nullptr, nullptr);
        if (FAILED(r)) return r;
        *width = static_cast<int>(desc.dwWidth);
        *height = static_cast<int>(desc.dwHeight);
        return 0;
    };
    d.CreateSampleSurface = CreateSampleSurface;
    d.ReleaseSampleSurface = [](void* surface) { static_cast<IDirectDrawSurface*>(surface)->Release(); };
    // A non-null surface is used with progressive rendering. A null one asks the stream for its
    // own surface with flags 0.
    d.CreateSample = [](void* p, void* surface) -> long {
        DirectShowSession* s = Ses(p);
        const HRESULT r = s->DDStream->CreateSample(static_cast<IDirectDrawSurface*>(surface), nullptr,
                                                    surface != nullptr ? DDSFF_PROGRESSIVERENDER : 0, &s->Sample);
        // A sample holds its own reference to the surface it was given; a refused one is released by
        // the caller.
        if (SUCCEEDED(r) && surface != nullptr) static_cast<IDirectDrawSurface*>(surface)->Release();
        return r;
    };
    // The surface stays in the session and is released by ReleaseSession. Caps are zeroed first,
    // so a failed GetCaps reports system memory as 0.
    d.GetSampleSurface = [](void* p, void** surface, RECT* rect, int* systemMemory) -> long {
        DirectShowSession* s = Ses(p);
        const HRESULT r = s->Sample->GetSurface(&s->Surface, rect);
        if (FAILED(r)) return r;
        DDSCAPS caps;
        MemFill(&caps, 0, sizeof(caps));
        s->Surface->GetCaps(&caps);
        *systemMemory = (caps.dwCaps & DDSCAPS_SYSTEMMEMORY) != 0 ? 1 : 0;
        *surface = s->Surface;
        return 0;
    };
    // *surface7 is the session's own pointer, written even on failure, and gives the caller no
    // extra reference.
    d.QuerySurface7 = [](void* p, void** surface7) -> long {
        DirectShowSession* s = Ses(p);
        const HRESULT r = s->Surface->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void**>(&s->Surface7));
        *surface7 = s->Surface7;
        return r;
    };
    d.QuerySurface4 = [](void* p) -> long {
        return Ses(p)->Surface->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&Ses(p)->Surface4));
    };
    // The format is copied out even when GetPixelFormat fails, so it holds the zeroed description
    // then. The caller's buffer must hold sizeof(DDPIXELFORMAT) bytes.
    d.GetSurfaceFormat = [](void* p, PixelFormatDesc* format) -> long {
        DDPIXELFORMAT f;
        MemFill(&f, 0, sizeof(f));
        f.dwSize = sizeof(f);
        const HRESULT r = Ses(p)->Surface7->GetPixelFormat(&f);
        MemCopy(format, &f, sizeof(f));
        return r;
    };
    // The time is in DirectShow STREAM_TIME units of 100 nanoseconds.
    d.GetTimePerFrame = [](void* p, int64_t* time) -> long {
        STREAM_TIME t = 0;
        const HRESULT r = Ses(p)->DDStream->GetTimePerFrame(&t);
        *time = t;
        return r;
    };
    // Any state other than STREAMSTATE_RUN reads as kStreamStateStop.
    d.GetStreamState = [](void* p, int* state) -> long {
        STREAM_STATE st = STREAMSTATE_STOP;
        const HRESULT r = Ses(p)->Stream->GetState(&st);
        *state = st == STREAMSTATE_RUN ? kStreamStateRun : kStreamStateStop;
        return r;
    };
    d.SetStreamState = [](void* p, int state) -> long {
        return Ses(p)->Stream->SetState(state == kStreamStateRun ? STREAMSTATE_RUN : STREAMSTATE_STOP);
    };
    d.Seek = [](void* p, int64_t time) -> long { return Ses(p)->Stream->Seek(time); };
    d.GetTime = [](void* p, int64_t* time) -> long {
        STREAM_TIME t = 0;
        const HRESULT r = Ses(p)->Stream->GetTime(&t);
        *time = t;
        return r;
    };
    d.Pause = [](void* p) -> long { return Ses(p)->Control->Pause(); };
    // With a non-null event the update may return kUpdatePending and signal the event when the
    // frame is in. With a null event the update runs to completion in the call.
    d.Update = [](void* p, void* event) -> long {
        return Ses(p)->Sample->Update(0, static_cast<HANDLE>(event), nullptr, 0);
    };
    // Locks the whole Surface4 read-only, waiting while it is busy. Each successful lock must be
    // matched by UnlockSurface4.
    d.LockSurface4 = [](void* p, void** pixels, int* pitch) -> long {
        DDSURFACEDESC2 desc;
        MemFill(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        const HRESULT r = Ses(p)->Surface4->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
        if (FAILED(r)) return r;
        *pixels = desc.lpSurface;
        *pitch = static_cast<int>(desc.lPitch);
        return 0;
    };
    d.UnlockSurface4 = [](void* p) -> long { return Ses(p)->Surface4->Unlock(nullptr); };
    // Guards a null session or a missing Surface7 with E_POINTER, so it can be called before the
    // surface query ever succeeded.
    d.HideOverlay = [](void* p, void* primary) -> long {
        if (p == nullptr || Ses(p)->Surface7 == nullptr) return E_POINTER;
        return Ses(p)->Surface7->UpdateOverlay(nullptr, static_cast<IDirectDrawSurface7*>(primary), nullptr, DDOVER_HIDE,
                                               nullptr);
    };
    // The rectangles are copied because UpdateOverlay takes non-const pointers. There is no null
    // guard: Surface7 and both rectangles must exist.
    d.ShowOverlay = [](void* p, const RECT* source, void* primary, const RECT* destination) -> long {
        RECT src = *source, dst = *destination;
        return Ses(p)->Surface7->UpdateOverlay(&src, static_cast<IDirectDrawSurface7*>(primary), &dst, DDOVER_SHOW,
                                               nullptr);
    };
    // Restores only surfaces that report lost. Restore results are ignored and the call always
    // returns 0.
    d.RestoreSurfaces = [](void* p) -> long {
        DirectShowSession* s = Ses(p);
        if (s->Surface4 != nullptr && s->Surface4->IsLost() != DD_OK) s->Surface4->Restore();
        if (s->Surface7 != nullptr && s->Surface7->IsLost() != DD_OK) s->Surface7->Restore();
        return 0;
    };
    d.ReleaseSession = ReleaseSession;
    // Maps GDI's region codes to kRegion* values. ERROR, an unknown code, or no device context
    // gives kRegionError.
    d.GetWindowClipBox = [](void* window, RECT* box) -> int {
        HDC dc = GetDC(static_cast<HWND>(window));
        if (dc == nullptr) return kRegionError;
        const int r = GetClipBox(dc, box);
        ReleaseDC(static_cast<HWND>(window), dc);
        return r == SIMPLEREGION ? kRegionSimple : (r == COMPLEXREGION ? kRegionComplex : (r == NULLREGION ? kRegionNull : kRegionError));
    };
    // Delegates to the library's temporary-file creation; pathOut must have room for 260 bytes.
    d.CreateTempFile = [](char* pathOut) -> void* { return CreateTempFile(pathOut); };
    // A failed write returns 0; a short write returns the smaller count, so callers compare it
    // with size.
    d.WriteTempFile = [](void* file, const void* data, int size) -> int {
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(file), data, static_cast<DWORD>(size), &written, nullptr)) return 0;
        return static_cast<int>(written);
    };
    d.CloseTempFile = [](void* file) { CloseHandle(static_cast<HANDLE>(file)); };
    d.DeleteTempFile = [](const char* path) { DeleteFileA(path); };
    d.MicroCount = []() -> uint64_t { return GetMicroCount(); };
    d.MilliCount = []() -> uint32_t { return GetMilliCount(); };
    // Unnamed, manual-reset and initially unsignalled, so a signal stays until ResetUpdateEvent.
    // Null when creation fails.
    d.CreateUpdateEvent = []() -> void* { return CreateEventA(nullptr, TRUE, FALSE, nullptr); };
    // A zero time-out makes this a poll that never blocks.
    d.IsEventSignalled = [](void* event) -> int {
        return WaitForSingleObject(static_cast<HANDLE>(event), 0) == WAIT_OBJECT_0 ? 1 : 0;
    };
    d.ResetUpdateEvent = [](void* event) { ResetEvent(static_cast<HANDLE>(event)); };
    d.CloseUpdateEvent = [](void* event) { CloseHandle(static_cast<HANDLE>(event)); };
    return d;
}

// Built once at static initialisation; tests may overwrite its members with fakes.
MovieDriver g_MovieDriver = MakePlatformMovieDriver();
