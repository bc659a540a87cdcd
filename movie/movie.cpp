// Movie handles (see movie.h): the table, both roads' open and release, start, halt, the frame
// clocks, overlay placement, pausing and the DirectShow side of device loss.
#include "movie/movie.h"

#include <new>

#include "base/handle.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "movie/movie_driver.h"
#include "movie/theora_movie.h"
#include "sound/sound_handle.h"
#include "sound/sound_system.h"

// Up to kMovieSlots open movies, each a heap record or null for a free slot, plus state kept
// across opens: the next check number, the open count, the alpha setting copied into each new
// record, and the remembered YUV sample format.
MovieTable g_MovieTable;

namespace {

// Stored in LastFlipCount after an open or a loop restart so the first throttle test in
// AdvanceDirectShowFrame does not match the current flip count and the next advance is not
// skipped.
constexpr uint64_t kNoFlip = ~0ull;
// Without sync, a DirectShow advance is skipped while no flip has happened since the last frame
// and fewer than this many milliseconds have passed.
constexpr int kFrameIntervalMs = 18;
// One buffer of this size is allocated per temp-file copy. For example, a 2.5 MiB movie is copied
// as 1048576, 1048576 and 524288 bytes.
constexpr int kCopyChunk = 1048576;
// Overlay alignment capabilities and where their values lie in the driver capability record.
constexpr uint32_t kDdCapsAlignBoundaryDest = 0x2;
constexpr uint32_t kDdCapsAlignSizeDest = 0x4;
constexpr uint32_t kDdCapsAlignBoundarySrc = 0x8;
constexpr uint32_t kDdCapsAlignSizeSrc = 0x10;
// Byte offsets into the buffer filled by GetDirectDrawCaps; CapsWord reads a 32-bit word at each
// offset.
constexpr int kCapsFlagsOffset = 4;
constexpr int kCapsAlignBoundarySrcOffset = 80;
constexpr int kCapsAlignSizeSrcOffset = 84;
constexpr int kCapsAlignBoundaryDestOffset = 88;
constexpr int kCapsAlignSizeDestOffset = 92;

// Slot of a live movie handle, or -1 when the kind or range is wrong, the slot is empty, or the
// check number differs, as for a handle whose movie was released and whose slot was reused.
int MovieSlot(int handle) {
    const int slot = HandleSlotIfValid(handle, HANDLE_KIND_MOVIE, kMovieSlots);
    if (slot < 0) return -1;
    const MovieData* m = g_MovieTable.Slots[slot];
    if (m == nullptr || m->CheckNumber != HandleCheck(handle)) return -1;
    return slot;
}

// Bit value 2 of the play type makes both roads loop: DirectShow seeks back to the start, and
// Theora wraps its frame number.
int IsLooping(const MovieData* m) { return (m->PlayType & 2) != 0 ? 1 : 0; }

// --- DirectShow road -------------------------------------------------------------------------

void ReleaseDirectShowParts(MovieData* m) {
    // Each part is nulled after release, so this may run again: after a failed open step, from
    // ReleaseMovie on Theora records whose Session is null, and on device loss. The overlay is
    // hidden before the session that owns it goes.
    if (m->Session != nullptr) {
        if (m->SurfaceKind == MOVIE_SURFACE_OVERLAY && g_MovieDriver.HideOverlay)
            g_MovieDriver.HideOverlay(m->Session, GetFrontSurface());
        g_MovieDriver.ReleaseSession(m->Session);
        m->Session = nullptr;
    }
    // A null SampleSurface makes StartMovie, HaltMovie and AdvanceDirectShowFrame treat the movie
    // as having no usable stream.
    m->SampleSurface = nullptr;
    DisposeGraphImage(&m->CopyImage);
    if (m->UpdateEvent != nullptr) {
        g_MovieDriver.CloseUpdateEvent(m->UpdateEvent);
        m->UpdateEvent = nullptr;
    }
}

// Undoes everything built so far, then logs; OpenDirectShowMovie returns this result, and its
// callers treat any nonzero value as failure.
int FailDirectShow(MovieData* m, const char* message) {
    ReleaseDirectShowParts(m);
    return AddLogText(message);
}

// Copies the file out of the file-access table (a QVA archive, say) into a temporary file whose
// name replaces the record's path. 0, or -1 when no copy could be made.
int CopyMovieToTempFile(MovieData* m) {
    // The size is taken by seeking to the end (origin 2) and reading the position, then the file
    // is rewound (origin 0) for the copy.
    const FileHandle in = FileOpen(m->Path, 0, 1, 0);
    if (in == 0) return -1;
    FileSeek(in, 0, 2);
    int remaining = FileTell(in);
    FileSeek(in, 0, 0);
    void* buffer = LibraryAlloc(kCopyChunk);
    // The temp file is created only when the buffer was allocated, so one cleanup path serves both
    // failures.
    void* out = buffer != nullptr ? g_MovieDriver.CreateTempFile(m->Path) : nullptr;
    if (out == nullptr) {
        if (buffer) TrackedFree(buffer);
        FileClose(in);
        return -1;
    }
    // The flag is set before copying so that ReleaseMovie, or a failed retry in
    // OpenDirectShowMovie, deletes the file even after a partial copy.
    m->TempFileFlag = 1;
    // A short read or write ends the loop but still returns 0; the second OpenFile call then
    // decides whether the copy is usable.
    while (remaining > 0) {
        const int chunk = remaining < kCopyChunk ? remaining : kCopyChunk;
        const int got = FileRead(buffer, 1, chunk, in);
        if (got <= 0 || g_MovieDriver.WriteTempFile(out, buffer, got) != got) break;
        remaining -= got;
    }
    g_MovieDriver.CloseTempFile(out);
    FileClose(in);
    TrackedFree(buffer);
    return 0;
}

// The sample surface and sample of step 5 and 6; 0 or -1 (logged).
int CreateDirectShowSample(MovieData* m, void* object, int width, int height) {
    static const uint32_t kYuvFormats[3] = {kFourCCYUY2, kFourCCYV12, kFourCCUYVY};
    MovieTable& t = g_MovieTable;
    // YuvState 2 means YuvFormatIndex worked on an earlier open, so the search starts there.
    // States 0 and 1 start at the first format.
    int formatIndex = t.YuvState == 2 ? t.YuvFormatIndex : 0;
    for (;;) {
        void* surface = nullptr;
        long r = 0;
        m->YuvSampleFlag = 0;
        if (m->SurfaceKind == MOVIE_SURFACE_OVERLAY) {
            r = g_MovieDriver.CreateSampleSurface(m->Session, object, SAMPLE_OVERLAY, width, height,
                                                  GetOverlayPixelFormat(), 0, &surface);
        } else if (m->SurfaceKind == MOVIE_SURFACE_RGB24) {
            PixelFormatDesc rgb24{sizeof(PixelFormatDesc), kPfRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
            r = g_MovieDriver.CreateSampleSurface(m->Session, object, SAMPLE_SYSTEM, width, height, &rgb24, 0, &surface);
        } else if (g_ScreenState.SoftwareScreen == 0 && GetUse3D() == 1 && m->AlphaHalfFlag == 0 &&
                   (t.YuvState == 0 || t.YuvState == 2) && formatIndex < 3) {
            m->YuvSampleFlag = 1;
            r = g_MovieDriver.CreateSampleSurface(m->Session, object, SAMPLE_VIDEO_FOURCC, width, height, nullptr,
                                                  kYuvFormats[formatIndex], &surface);
            // A failed YUV surface moves to the next format. A failed remembered format first
            // restarts the list from index 0. After all three fail, formatIndex is 3 and the next
            // pass takes the system-memory branch.
            if (r != 0 || surface == nullptr) {
                if (t.YuvState == 2) {
                    // The remembered format no longer works: forget it and try the list again.
                    t.YuvState = 0;
                    formatIndex = 0;
                } else {
                    ++formatIndex;
                }
                continue;
            }
        } else {
            // Setting YuvState to 1 keeps later opens out of the YUV branch. On a hardware screen,
            // reaching this branch at all has the same effect.
            if (formatIndex >= 3) t.YuvState = 1;
            if (g_ScreenState.SoftwareScreen == 0) t.YuvState = 1;
            r = g_MovieDriver.CreateSampleSurface(m->Session, object, SAMPLE_SYSTEM, width, height,
                                                  &g_ScreenState.ScreenPixelFormat, 0, &surface);
        }
        // A surface that cannot be created ends the open with a log entry; no other surface kind
        // is tried.
        if (r != 0 || surface == nullptr) return AddLogText("DirectDrawSurface オブジェクトの作成に失敗しました");
        // On success a YUV format is remembered for later opens, through YuvState 2 and its index.
        if (g_MovieDriver.CreateSample(m->Session, surface) == 0) {
            if (m->YuvSampleFlag) {
                t.YuvState = 2;
                t.YuvFormatIndex = formatIndex;
            }
            return 0;
        }
        // The sample was refused: the surface is released and the remembered state is dropped. A
        // YUV attempt moves on to another format. Any other kind falls back to a plain sample
        // created with a null surface.
        g_MovieDriver.ReleaseSampleSurface(surface);
        if (t.YuvState != 0) {
            t.YuvState = 0;
            formatIndex = 0;
        }
        if (m->YuvSampleFlag) {
            ++formatIndex;
            continue;
        }
        m->SurfaceKind = MOVIE_SURFACE_PLAIN;
        m->YuvSampleFlag = 0;
        if (g_MovieDriver.CreateSample(m->Session, nullptr) != 0)
            return AddLogText("ストリームサンプルを作成できませんでした！");
        return 0;
    }
}

// Builds the stream in a fixed order; any failed step releases what exists and fails the open.
// Overlay without an overlay pixel format becomes RGB24, and RGB24 on a 32-bit screen becomes
// plain, so an overlay request on such a screen ends plain.
int OpenDirectShowMovie(void* object, MovieData* m, const char* path, int* widthOut, int* heightOut,
                        int surfaceKind) {
    MemFill(&m->Overlay, 0, sizeof m->Overlay);
    m->YuvSampleFlag = 0;
    m->CopyImage.Pixels = nullptr;
    if (surfaceKind == MOVIE_SURFACE_OVERLAY && GetOverlayPixelFormat() == nullptr) surfaceKind = MOVIE_SURFACE_RGB24;
    if (surfaceKind == MOVIE_SURFACE_RGB24 && g_ScreenState.ScreenDepth == 32) surfaceKind = MOVIE_SURFACE_PLAIN;
    m->SurfaceKind = surfaceKind;

    MovieDriver& d = g_MovieDriver;
    if (d.CreateSession(&m->Session) != 0 || m->Session == nullptr) {
        m->Session = nullptr;
        return AddLogText("CLSID_FilterGraph の作成に失敗しました");
    }
    void* s = m->Session;
    if (d.CreateFilterGraph(s) != 0) return FailDirectShow(m, "CLSID_FilterGraph の作成に失敗しました");
    if (d.CreateMultiMediaStream(s) != 0)
        return FailDirectShow(m, "IAMMultimediaインターフェイスを取得できませんでした！");
    if (d.InitializeStream(s) != 0) return FailDirectShow(m, "ストリームを読み取り用にセットアップできませんでした！");
    if (d.QueryMediaControl(s) != 0) return FailDirectShow(m, "IID_IMediaControlインターフェイスの取得に失敗しました");
    if (d.QueryDirectDraw4(s, object) != 0) return FailDirectShow(m, "DirectDraw4オブジェクトを取得できませんでした");
    if (d.AddVideoStream(s) != 0) return FailDirectShow(m, "プライマリビデオストリームを追加できませんでした！");
    if (d.AddAudioStream(s) != 0) return FailDirectShow(m, "デフォルトサウンドレンダラを追加できませんでした！\n");

    // ReopenDirectShowMovies passes m->Path itself, and copying a string onto itself is skipped.
    if (path != m->Path) StrCopy(m->Path, path);
    // On a first failure the file is copied to a temp file and opened again. A record that already
    // uses a temp file, as on reopen, gets no second copy. On final failure the temp file is
    // deleted.
    if (d.OpenFile(s, m->Path) != 0) {
        AddLogTextF("ファイル:%s が開けませんでした", m->Path);
        if (m->TempFileFlag || CopyMovieToTempFile(m) != 0 || d.OpenFile(s, m->Path) != 0) {
            if (m->TempFileFlag) {
                d.DeleteTempFile(m->Path);
                m->TempFileFlag = 0;
            }
            ReleaseDirectShowParts(m);
            return -1;
        }
    }
    if (d.QueryMediaSeeking(s, &m->StopPosition) != 0)
        return FailDirectShow(m, "メディアシーキングインターフェースの取得に失敗しました");
    if (d.QueryBasicAudio(s) != 0) return FailDirectShow(m, "BasicAudio インターフェースの取得に失敗しました");
    if (d.GetVideoStream(s) != 0)
        return FailDirectShow(m, "プライマリビデオストリームインターフェイスを取得できませんでした！");
    if (d.QueryAMMediaStream(s) != 0) return FailDirectShow(m, "AMMediaStreamインターフェイスの取得に失敗しました");
    if (d.QueryDirectDrawMediaStream(s) != 0)
        return FailDirectShow(m, "DirectDrawメディアストリームインターフェイスを取得できませんでした！");

    int width = 0, height = 0;
    // A stream format with zero width or height is rejected as not being video.
    if (d.GetStreamFormat(s, &width, &height) != 0 || width == 0 || height == 0)
        return FailDirectShow(m, "動画ファイルではない可能性があります！");
    if (CreateDirectShowSample(m, object, width, height) != 0) {
        ReleaseDirectShowParts(m);
        return -1;
    }
    RECT rect{};
    int systemMemory = 0;
    void* sampleSurface = nullptr;
    if (d.GetSampleSurface(s, &sampleSurface, &rect, &systemMemory) != 0 || sampleSurface == nullptr)
        return FailDirectShow(m, "ストリームサンプルからIDirectDrawSurfaceインターフェイスを取得できませんでした！");
    // The size comes from the sample rectangle. m->Width stays full even when alpha halving halves
    // the reported width.
    m->SampleRect = rect;
    m->Width = rect.right - rect.left;
    m->Height = rect.bottom - rect.top;
    *widthOut = m->AlphaHalfFlag ? m->Width / 2 : m->Width;
    *heightOut = m->Height;
    m->SystemMemoryFlag = systemMemory;

    PixelFormatDesc format{};
    void* surface7 = nullptr;
    // Overlay movies get no copy buffer: CopyImage.Pixels stays null, so CompleteDirectShowFrame
    // copies nothing for them.
    if (m->SurfaceKind == MOVIE_SURFACE_OVERLAY) {
        if (d.QuerySurface7(s, &surface7) != 0)
            return FailDirectShow(m, "IDirectDrawSurface7インターフェイスを取得できませんでした！");
        d.GetSurfaceFormat(s, &format);
        BuildColorDataFromPixelFormat(&format, &m->CopyImage.Format);
    } else {
        if (d.QuerySurface4(s) != 0) return FailDirectShow(m, "IDirectDrawSurface4インターフェイスを取得できませんでした！");
        if (d.QuerySurface7(s, &surface7) != 0)
            return FailDirectShow(m, "IDirectDrawSurface7インターフェイスを取得できませんでした！");
        d.GetSurfaceFormat(s, &format);
        BuildColorDataFromPixelFormat(&format, &m->CopyImage.Format);
        const int bytes = m->CopyImage.Format.PixelByte;
        m->CopyImage.Width = m->Width;
        m->CopyImage.Height = m->Height;
        // Rows are padded to a multiple of 4 bytes. For example, width 321 at 3 bytes per pixel is
        // 963 bytes, padded to a pitch of 964.
        m->CopyImage.Pitch = (m->Width * bytes + 3) / 4 * 4;
        m->CopyImage.Pixels = LibraryCalloc(m->CopyImage.Pitch * m->Height);
        if (m->CopyImage.Pixels == nullptr) return FailDirectShow(m, "メモリの確保に失敗しました in OpenMovie");
    }
    // From here the record counts as fully open, since the callers test SampleSurface.
    m->SampleSurface = surface7;
    m->UpdateEvent = d.CreateUpdateEvent();
    m->UpdatePending = 0;
    // These stamps are cleared so the first advance is not throttled.
    m->LastFlipCount = kNoFlip;
    m->LastFrameTime = -1;
    m->ReservedStamp = -1;
    m->StreamStartTime = g_MovieDriver.MicroCount();
    d.GetTimePerFrame(s, &m->TimePerFrame);
    return 0;
}

// Step 4 of a DirectShow frame: the frame is in the sample.
void CompleteDirectShowFrame(MovieData* m) {
    // Copies row by row because the sample pitch and the copy pitch differ; only Width times
    // PixelByte bytes per row are copied. YUV samples are not copied.
    GraphImage& copy = m->CopyImage;
    if (copy.Pixels != nullptr && m->YuvSampleFlag == 0) {
        void* pixels = nullptr;
        int pitch = 0;
        if (g_MovieDriver.LockSurface4(m->Session, &pixels, &pitch) == 0) {
            const int rowBytes = m->Width * copy.Format.PixelByte;
            for (int y = 0; y < m->Height; ++y)
                MemCopy(static_cast<uint8_t*>(copy.Pixels) + y * copy.Pitch, static_cast<uint8_t*>(pixels) + y * pitch,
                        rowBytes);
            g_MovieDriver.UnlockSurface4(m->Session);
        }
    }
    // The callback sees the new frame, except on overlays. The flip count and time stamps feed the
    // throttle, and NewFrame lets PlaceMovieOverlay start showing the overlay.
    if (m->FrameCallback != nullptr && m->SurfaceKind != MOVIE_SURFACE_OVERLAY) m->FrameCallback(m, m->UserData);
    m->LastFlipCount = GetFlipCount();
    m->LastFrameTime = static_cast<int>(g_MovieDriver.MilliCount());
    if (m->UpdateEvent) g_MovieDriver.ResetUpdateEvent(m->UpdateEvent);
    m->UpdatePending = 0;
    m->NewFrame = 1;
}

// Without sync, updates run with the update event and may stay pending. With sync, each update
// waits and at most one frame completes. An asynchronous call completes at most two frames,
// counting a pending one.
void AdvanceDirectShowFrame(MovieData* m, int sync) {
    if (m->SampleSurface == nullptr) return;
    MovieDriver& d = g_MovieDriver;
    int state = kStreamStateStop;
    d.GetStreamState(m->Session, &state);
    if (!sync) {
        if (m->WasPlaying == 0 || m->Stopped || state != kStreamStateRun) return;
        if (m->LastFlipCount == GetFlipCount() &&
            static_cast<int>(g_MovieDriver.MilliCount()) - m->LastFrameTime < kFrameIntervalMs)
            return;
    }
    int completed = 0;
    if (m->UpdatePending && !sync) {
        // A pending update is finished only once its event is signalled; until then each call
        // returns here.
        if (!d.IsEventSignalled(m->UpdateEvent)) return;
        CompleteDirectShowFrame(m);
        completed = 1;
    }
    for (;;) {
        const long r = d.Update(m->Session, sync ? nullptr : m->UpdateEvent);
        if (r == kUpdateDone) {
            CompleteDirectShowFrame(m);
            if (sync || ++completed >= 2) return;
            continue;
        }
        if (r == kUpdatePending) {
            m->UpdatePending = 1;
            return;
        }
        // Any result other than done or pending ends the stream. A looping movie restarts from
        // position 0 with cleared stamps; otherwise the movie stops and is not resumable.
        if (IsLooping(m)) {
            d.Seek(m->Session, 0);
            d.SetStreamState(m->Session, kStreamStateRun);
            m->ReservedStamp = -1;
            m->LastFlipCount = kNoFlip;
            m->LastFrameTime = -1;
        } else {
            m->WasPlaying = 0;
            m->Stopped = 1;
        }
        return;
    }
}

// --- Theora road -----------------------------------------------------------------------------

void AdvanceTheoraFrame(MovieData* m) {
    TheoraMovieInfo info;
    TheoraGetInfo(m->Theora, &info);
    if (!m->Stopped) {
        int frame;
        // Without sound, the frame follows the microsecond clock. For example, 2.5 s elapsed at 30
        // fps gives frame 75. Past the end, a looping movie wraps by modulo and any other movie
        // holds its last frame.
        if (m->SoundHandle == -1) {
            const uint64_t elapsed = g_MovieDriver.MicroCount() - m->StartTime;
            frame = DoubleToInt(static_cast<double>(elapsed) * info.FramesPerSecond * 0.000001);
            if (frame < 0 || frame >= info.FrameCount)
                frame = IsLooping(m) ? (frame < 0 ? 0 : frame % info.FrameCount) : info.FrameCount - 1;
        } else {
            // With sound, the frame is the play time × 1000 × fps ÷ 1000000. For example, a play
            // time of 2000 at 30 fps gives frame 60. It is clamped to the frame range and never
            // wraps.
            frame = DoubleToInt(static_cast<double>(GetSoundPlayTime(m->SoundHandle)) * 1000.0 * info.FramesPerSecond *
                                0.000001);
            if (frame >= info.FrameCount) frame = info.FrameCount - 1;
            if (frame < 0) frame = 0;
        }
        const int display = TheoraGetFrameNumber(m->Theora);
        if (frame != display) {
            // Advances only forward, wrapping past the end. For example, showing frame 95 of 100
            // with target 3 advances 100 − 95 + 3 = 8 frames.
            TheoraAdvanceFrame(m->Theora, frame > display ? frame - display : info.FrameCount - display + frame);
        } else if (display == info.FrameCount - 1 && !IsLooping(m) && m->SoundHandle == -1) {
            m->WasPlaying = 0;
            m->Stopped = 1;
        }
    }
    // The callback runs on every call, even when stopped, which is how HaltMovie delivers the
    // final frame.
    if (m->FrameCallback != nullptr) {
        m->FrameCallback(m, m->UserData);
        m->NewFrame = 1;
    }
}

// Every open tries this road first; failure sends the path to DirectShow. The file stays open for
// the decoder until ReleaseMovie.
int OpenTheoraRoad(MovieData* m, const char* path, int* widthOut, int* heightOut) {
    const FileHandle file = FileOpen(path, 0, 1, 0);
    if (file == 0) return -1;
    m->Theora = TheoraOpen(&g_FileAccess.Table, file, kMovieStockSize);
    if (m->Theora == nullptr) {
        FileClose(file);
        return -1;
    }
    m->TheoraFile = file;
    const int loadMode = GetSoundLoadMode();
    // The soundtrack is loaded from the same path with the Ogg decoder select and load mode 3,
    // then both settings are restored. A SoundHandle of -1 puts AdvanceTheoraFrame on its own
    // clock.
    g_SoundSystem.OggDecoderSelect = 1;
    SetSoundLoadMode(3);
    m->SoundHandle = LoadSound(path, 1, -1);
    g_SoundSystem.OggDecoderSelect = 0;
    SetSoundLoadMode(loadMode);
    TheoraMovieInfo info;
    TheoraGetInfo(m->Theora, &info);
    // Here alpha halving narrows m->Width itself, unlike the DirectShow road, where only the
    // reported width is halved.
    m->Width = m->AlphaHalfFlag ? info.Width / 2 : info.Width;
    m->Height = info.Height;
    *widthOut = m->Width;
    *heightOut = m->Height;
    m->TheoraFlag = 1;
    m->FrameImage = TheoraGetFrameImage(m->Theora);
    m->SurfaceKind = MOVIE_SURFACE_PLAIN;
    return 0;
}

void FreeMovieRecord(int slot) {
    // Frees the record and empties the slot; the open count is managed by the callers.
    MovieData* m = g_MovieTable.Slots[slot];
    TrackedFree(m);
    g_MovieTable.Slots[slot] = nullptr;
}

// 1 when the rectangle has no area.
int IsEmptyRect(const RECT& r) { return (r.right <= r.left || r.bottom <= r.top) ? 1 : 0; }

// Moves a rectangle by dx, dy; used to turn client coordinates into screen coordinates.
void OffsetRectBy(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

// Besides hiding, zeroes the remembered rectangles that PlaceMovieOverlay compares against.
int HideMovieOverlay(MovieData* m) {
    if (g_MovieDriver.HideOverlay) g_MovieDriver.HideOverlay(m->Session, GetFrontSurface());
    MemFill(&m->Overlay.Source, 0, sizeof(RECT));
    MemFill(&m->Overlay.Destination, 0, sizeof(RECT));
    return 0;
}

// The caps buffer is bytes, so the word is read by copying rather than through a cast pointer.
uint32_t CapsWord(const uint8_t* caps, int offset) {
    uint32_t v = 0;
    MemCopy(&v, caps + offset, sizeof v);
    return v;
}

}  // namespace

// Takes the first free slot and builds the record in zeroed memory. The alpha setting is fixed at
// open time. A DirectShow movie shows its CopyImage. Every movie opens stopped with PlayType 1.
int OpenMovie(const char* path, int* widthOut, int* heightOut, int surfaceKind) {
    MovieTable& t = g_MovieTable;
    int slot = 0;
    while (slot < kMovieSlots && t.Slots[slot] != nullptr) ++slot;
    if (slot == kMovieSlots) return -1;
    void* block = LibraryCalloc(sizeof(MovieData));
    if (block == nullptr) return AddLogText("メモリの確保に失敗しました in OpenMovie");
    MovieData* m = new (block) MovieData();
    m->SoundHandle = -1;
    m->AlphaHalfFlag = t.MovieAlphaSetting;
    // The record is placed in its slot before either road runs, and FreeMovieRecord empties the
    // slot again on failure.
    t.Slots[slot] = m;
    if (OpenTheoraRoad(m, path, widthOut, heightOut) != 0) {
        // A failed Theora attempt may leave the flag set; clearing it lets OpenDirectShowMovie
        // make a temp copy.
        m->TempFileFlag = 0;
        if (OpenDirectShowMovie(GetDirectDrawObject(), m, path, widthOut, heightOut, surfaceKind) != 0) {
            FreeMovieRecord(slot);
            return AddLogText("ムービーファイルオープン処理時にエラーが発生しました");
        }
        m->FrameImage = &m->CopyImage;
    }
    m->Stopped = 1;
    m->WasPlaying = 0;
    m->PlayType = 1;
    m->CheckNumber = t.NextCheck;
    // The count grows and the check number advances only for successful opens.
    t.NextCheck = NextHandleCheck(t.NextCheck);
    ++t.Count;
    return MakeHandle(HANDLE_KIND_MOVIE, slot, m->CheckNumber);
}

int ReleaseMovie(int handle) {
    const int slot = MovieSlot(handle);
    if (slot < 0) return -1;
    MovieData* m = g_MovieTable.Slots[slot];
    // The soundtrack is deleted after the decoder and the file.
    if (m->TheoraFlag) {
        // The decode thread reads the file until it has ended: the file closes after it.
        TheoraClose(m->Theora);
        FileClose(m->TheoraFile);
        if (m->SoundHandle != -1) DeleteSound(m->SoundHandle);
    }
    // Also runs for Theora records, where it finds nothing to release; a temp copy made by
    // DirectShow is deleted with the record.
    ReleaseDirectShowParts(m);
    if (m->TempFileFlag) g_MovieDriver.DeleteTempFile(m->Path);
    FreeMovieRecord(slot);
    --g_MovieTable.Count;
    return 0;
}

int ReleaseAllMovies() {
    for (int i = 0; i < kMovieSlots; ++i) {
        const MovieData* m = g_MovieTable.Slots[i];
        // Each handle is rebuilt from slot and check number, so ReleaseMovie accepts it.
        if (m != nullptr) ReleaseMovie(MakeHandle(HANDLE_KIND_MOVIE, i, m->CheckNumber));
    }
    return 0;
}

int StartMovie(int handle, int playType, int resumeOnly) {
    const int slot = MovieSlot(handle);
    if (slot < 0) return -1;
    MovieData* m = g_MovieTable.Slots[slot];
    // -1 keeps the last play type and 0 becomes 1. A running movie is left alone, and resumeOnly
    // skips movies that were not paused with keep.
    if (playType == -1) playType = m->PlayType;
    if (playType == 0) playType = 1;
    if (m->Stopped == 0) return 0;
    if (resumeOnly == 1 && m->WasPlaying == 0) return 0;
    if (m->TheoraFlag) {
        TheoraMovieInfo info;
        TheoraGetInfo(m->Theora, &info);
        // The start time is set back by the time of the current frame so the clock continues from
        // it. For example, frame 60 at 30 fps sets it 2000000 µs back.
        m->StartTime = g_MovieDriver.MicroCount() -
                       static_cast<uint64_t>(DoubleToInt(1000000.0 / info.FramesPerSecond * TheoraGetFrameNumber(m->Theora)));
        if (m->SoundHandle != -1) StartSound(m->SoundHandle, playType, 0);
    } else {
        // A DirectShow movie whose stream was released on device loss does not start.
        if (m->SampleSurface == nullptr) return 0;
        g_MovieDriver.SetStreamState(m->Session, kStreamStateRun);
    }
    m->Stopped = 0;
    m->PlayType = playType;
    m->WasPlaying = 1;
    return 0;
}

int HaltMovie(int handle, int keep) {
    const int slot = MovieSlot(handle);
    if (slot < 0) return -1;
    MovieData* m = g_MovieTable.Slots[slot];
    // Halting a stopped movie does nothing, so WasPlaying survives repeated pauses.
    if (m->Stopped) return 0;
    if (m->TheoraFlag) {
        if (m->SoundHandle != -1) HaltSound(m->SoundHandle);
        // The advance runs before Stopped is set, so the frame catches up to the halt point and
        // reaches the callback.
        AdvanceMovieFrame(handle, 0);
    } else {
        if (m->SampleSurface == nullptr) return 0;
        g_MovieDriver.Pause(m->Session);
    }
    m->Stopped = 1;
    // keep 1 leaves WasPlaying set so a resume-only start can restart the movie.
    if (keep == 0) m->WasPlaying = 0;
    return 0;
}

int AdvanceMovieFrame(int handle, int sync) {
    const int slot = MovieSlot(handle);
    // An invalid handle gives 0 here, where the other calls give -1.
    if (slot < 0) return 0;
    MovieData* m = g_MovieTable.Slots[slot];
    if (m->TheoraFlag)
        AdvanceTheoraFrame(m);
    else
        AdvanceDirectShowFrame(m, sync);
    return 0;
}

int SetMovieFrameCallback(int handle, MovieFrameCallback callback, void* userData) {
    const int slot = MovieSlot(handle);
    if (slot < 0) return -1;
    MovieData* m = g_MovieTable.Slots[slot];
    m->FrameCallback = callback;
    m->UserData = userData;
    // The frame on show was converted when the movie opened, before anyone received it: the new
    // receiver gets it at the next delivery.
    if (m->TheoraFlag) m->Theora->ImageConverted = m->Theora->SurfaceConverted = 0;
    return 0;
}

int PlaceMovieOverlay(int x, int y, int scale, int handle, int show) {
    const int slot = MovieSlot(handle);
    if (slot < 0) return -1;
    MovieData* m = g_MovieTable.Slots[slot];
    // Does nothing until CompleteDirectShowFrame has produced the first frame of an overlay movie.
    if (m->SurfaceKind != MOVIE_SURFACE_OVERLAY || m->NewFrame == 0) return 0;
    RECT src{0, 0, m->Width, m->Height};
    RECT dst{x, y, x + scale * m->Width, y + scale * m->Height};
    const RECT unclipped = dst;
    // In window mode a clip box that is not a simple rectangle hides the overlay; otherwise the
    // destination is clipped to it.
    int hide = show ? 0 : 1;
    if (!hide && g_GraphicsSystemLink.WindowMode()) {
        RECT clip{};
        const int region = g_MovieDriver.GetWindowClipBox(g_GraphicsSystemLink.MainWindow(), &clip);
        if (region != kRegionSimple) {
            hide = 1;
        } else {
            if (dst.left < clip.left) dst.left = clip.left;
            if (dst.top < clip.top) dst.top = clip.top;
            if (dst.right > clip.right) dst.right = clip.right;
            if (dst.bottom > clip.bottom) dst.bottom = clip.bottom;
        }
    }
    if (!hide) {
        RECT client{};
        g_GraphicsSystemLink.ClientScreenRect(&client);
        const int ox = client.left, oy = client.top;
        // Moves the rectangle to screen coordinates and clamps it to the client area. The
        // unclipped copy keeps the full extent to measure the trimming.
        OffsetRectBy(&dst, ox, oy);
        RECT whole = unclipped;
        OffsetRectBy(&whole, ox, oy);
        if (dst.left < client.left) dst.left = client.left;
        if (dst.top < client.top) dst.top = client.top;
        if (dst.right > client.right) dst.right = client.right;
        if (dst.bottom > client.bottom) dst.bottom = client.bottom;
        if (IsEmptyRect(dst) || scale <= 0) {
            hide = 1;
        } else {
            // Trims the source by the clipped amount divided by scale. For example, at scale 2, 10
            // pixels cut from the destination's left move src.left by 5.
            src.left += (dst.left - whole.left) / scale;
            src.top += (dst.top - whole.top) / scale;
            src.right -= (whole.right - dst.right) / scale;
            src.bottom -= (whole.bottom - dst.bottom) / scale;
            uint8_t caps[kDriverCapsSize] = {};
            GetDirectDrawCaps(caps);
            const uint32_t flags = CapsWord(caps, kCapsFlagsOffset);
            const uint32_t bs = CapsWord(caps, kCapsAlignBoundarySrcOffset);
            const uint32_t ss = CapsWord(caps, kCapsAlignSizeSrcOffset);
            const uint32_t bd = CapsWord(caps, kCapsAlignBoundaryDestOffset);
            const uint32_t sd = CapsWord(caps, kCapsAlignSizeDestOffset);
            // Rounds down to the driver's alignment when it demands one. For example, boundary 4
            // takes src.left 5 to 4, and size alignment 8 takes a width of 13 down to 8.
            if ((flags & kDdCapsAlignBoundarySrc) && bs > 0) src.left = src.left / static_cast<int>(bs) * static_cast<int>(bs);
            if ((flags & kDdCapsAlignSizeSrc) && ss > 0)
                src.right = src.left + (src.right - src.left) / static_cast<int>(ss) * static_cast<int>(ss);
            if ((flags & kDdCapsAlignBoundaryDest) && bd > 0)
                dst.left = dst.left / static_cast<int>(bd) * static_cast<int>(bd);
            if ((flags & kDdCapsAlignSizeDest) && sd > 0)
                dst.right = dst.left + (dst.right - dst.left) / static_cast<int>(sd) * static_cast<int>(sd);
            // Alignment can shrink the destination to nothing, and then the overlay is hidden.
            if (dst.right - dst.left < 1) hide = 1;
        }
    }
    if (hide) {
        HideMovieOverlay(m);
    } else if (!m->Overlay.Shown || MemCompare(&src, &m->Overlay.Source, sizeof src) != 0 ||
               MemCompare(&dst, &m->Overlay.Destination, sizeof dst) != 0) {
        g_MovieDriver.ShowOverlay(m->Session, &src, GetFrontSurface(), &dst);
        m->Overlay.Source = src;
        m->Overlay.Destination = dst;
    }
    // The placement is kept even when hidden, but UpdateAllMovieOverlays re-places only overlays
    // still shown.
    m->Overlay.X = x;
    m->Overlay.Y = y;
    m->Overlay.Scale = scale;
    m->Overlay.Shown = hide ? 0 : 1;
    return 0;
}

int UpdateAllMovieOverlays() {
    for (int i = 0; i < kMovieSlots; ++i) {
        const MovieData* m = g_MovieTable.Slots[i];
        if (m == nullptr || m->SurfaceKind != MOVIE_SURFACE_OVERLAY || m->Overlay.Shown == 0) continue;
        // Repeats each shown overlay's last placement, so the clipping and screen offset follow
        // the current window.
        PlaceMovieOverlay(m->Overlay.X, m->Overlay.Y, m->Overlay.Scale, MakeHandle(HANDLE_KIND_MOVIE, i, m->CheckNumber), 1);
    }
    return 0;
}

int PauseAllMovies() {
    for (int i = 0; i < kMovieSlots; ++i) {
        const MovieData* m = g_MovieTable.Slots[i];
        // keep 1 marks each halted movie for ResumeAllMovies.
        if (m != nullptr && m->Stopped == 0) HaltMovie(MakeHandle(HANDLE_KIND_MOVIE, i, m->CheckNumber), 1);
    }
    return 0;
}

int ResumeAllMovies() {
    for (int i = 0; i < kMovieSlots; ++i) {
        const MovieData* m = g_MovieTable.Slots[i];
        // resumeOnly 1 leaves movies stopped by the program stopped.
        if (m != nullptr) StartMovie(MakeHandle(HANDLE_KIND_MOVIE, i, m->CheckNumber), -1, 1);
    }
    return 0;
}

int ReleaseDirectShowMovies() {
    for (int i = 0; i < kMovieSlots; ++i) {
        MovieData* m = g_MovieTable.Slots[i];
        // Saves the position and drops the stream but keeps the record. A null Session then marks
        // it for ReopenDirectShowMovies.
        if (m == nullptr || m->TheoraFlag || m->Session == nullptr) continue;
        g_MovieDriver.GetTime(m->Session, &m->SavedPosition);
        ReleaseDirectShowParts(m);
    }
    return 0;
}

int ReopenDirectShowMovies() {
    int result = 0;
    for (int i = 0; i < kMovieSlots; ++i) {
        MovieData* m = g_MovieTable.Slots[i];
        if (m == nullptr || m->TheoraFlag || m->Session != nullptr) continue;
        int width = 0, height = 0;
        // Reopens with the stored path, which may be the temp copy, and the stored surface kind,
        // which may already be downgraded. A failed movie stays without a session, and the loop
        // goes on and returns -1.
        if (OpenDirectShowMovie(GetDirectDrawObject(), m, m->Path, &width, &height, m->SurfaceKind) != 0) {
            result = -1;
            continue;
        }
        m->FrameImage = &m->CopyImage;
        g_MovieDriver.Seek(m->Session, m->SavedPosition);
        // The stream runs again only for movies that were playing.
        if (!m->Stopped) g_MovieDriver.SetStreamState(m->Session, kStreamStateRun);
    }
    return result;
}

MovieData* GetMovieData(int handle) {
    const int slot = MovieSlot(handle);
    // Null for any handle MovieSlot rejects.
    return slot < 0 ? nullptr : g_MovieTable.Slots[slot];
}

int IsOverlayMovie(int handle) {
    const MovieData* m = GetMovieData(handle);
    return m != nullptr && m->SurfaceKind == MOVIE_SURFACE_OVERLAY ? 1 : 0;
}

int RestoreMovieSurfaces(int handle) {
    MovieData* m = GetMovieData(handle);
    if (m == nullptr) return -1;
    // Theora records and records without a session need no restore.
    if (m->Session != nullptr) g_MovieDriver.RestoreSurfaces(m->Session);
    return 0;
}
