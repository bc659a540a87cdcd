// Movie handles on the Theora road: the table, start and halt, the frame clock against a fake
// clock and against the sound track's play position, pause and resume of all movies; and the
// DirectShow road's calls through a recording movie driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/handle.h"
#include "base/memory.h"
#include "file/file_access.h"
#include "file/stream.h"
#include "graphics/device/screen.h"
#include "movie/movie.h"
#include "movie/movie_driver.h"
#include "movie/theora_movie.h"
#include "movie_test_support.h"
#include "qva_writer.h"
#include "sound/sound_handle.h"
#include "sound/sound_system.h"
#include "sound/stream_sound.h"
#include "sound_fakes.h"

namespace {

// `SetUp` starts it at 1000000. The replaced `MicroCount` reads it, and so does the recording
// driver's `MilliCount` (as g_now / 1000), so tests move time by changing it.
uint64_t g_now = 0;  // the fake microsecond clock

// `Frame` comes from the decoder's frame number and `Shown` from the pixels; they are equal when
// the frame image holds the frame the decoder reports.
struct Delivery {
    int Frame;
    int Shown;  // the source frame the frame image shows
};

// `Movie` must be set before the callback runs, because `RecordFrame` passes it to `ShownFrame`.
struct Recorder {
    const TestMovie* Movie = nullptr;
    std::vector<Delivery> Deliveries;
};

// A frame callback: it converts the decoder's current frame into `FrameImage` first, so
// `ShownFrame` reads the frame just reached, then records it and returns 0.
int RecordFrame(MovieData* m, void* user) {
    Recorder* r = static_cast<Recorder*>(user);
    TheoraConvertFrame(m->Theora, 1, 0);
    r->Deliveries.push_back({TheoraGetFrameNumber(m->Theora), ShownFrame(*m->FrameImage, *r->Movie)});
    return 0;
}

// Each test gets file access, stream functions and YUV tables, plus a driver whose microsecond
// clock is `g_now`. `TearDown` then requires an empty movie table and the tracked-memory count
// seen at `SetUp`, so a leaked handle or block fails the test.
class MovieHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFileAccess();
        SelectFileAccessTable(nullptr);
        InitStreamFuncs();
        InitYuvTables();
        savedDriver_ = g_MovieDriver;
        g_MovieDriver.MicroCount = []() { return g_now; };
        g_now = 1000000;
        liveBlocks_ = g_TrackedMemory.count;
        StartMovieLogCapture();
    }
    void TearDown() override {
        // Movies are released before the saved driver comes back, so movies opened through a
        // replaced driver are released through that same driver.
        ReleaseAllMovies();
        StopMovieLogCapture();
        g_MovieDriver = savedDriver_;
        EXPECT_EQ(g_MovieTable.Count, 0);
        EXPECT_EQ(g_TrackedMemory.count, liveBlocks_);
    }
    // Writes the movie under `name` and opens it there; `w` and `h` are optional outputs.
    int OpenTestMovie(const std::string& name, const TestMovie& movie, int* w = nullptr, int* h = nullptr) {
        int width = 0, height = 0;
        const int handle = OpenMovie(WriteTestMovie(name, movie).c_str(), &width, &height, 0);
        if (w) *w = width;
        if (h) *h = height;
        return handle;
    }
    // Moves the fake clock to the middle of frame f of a movie at fps frames a second.
    static void ClockAtFrame(uint64_t start, double fps, int f) {
        // For example, with 25 fps and f=2 the clock is start + 2.5 × 40000 = start + 100000 µs.
        // Sitting mid-frame keeps rounding away from frame boundaries.
        g_now = start + static_cast<uint64_t>((f + 0.5) * 1000000.0 / fps);
    }
    MovieDriver savedDriver_{};
    int liveBlocks_ = 0;
};

TEST_F(MovieHandleTest, OpenGivesAStoppedKind3HandleAndReleaseFreesIt) {
    MovieRecipe recipe;
    recipe.Width = 80;
    recipe.Height = 32;
    const TestMovie movie = MakeTestMovie(recipe);
    int w = 0, h = 0;
    const int handle = OpenTestMovie("handle.ogv", movie, &w, &h);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(HandleKindOf(handle), HANDLE_KIND_MOVIE);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 32);
    MovieData* m = GetMovieData(handle);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->TheoraFlag, 1);
    EXPECT_EQ(m->Stopped, 1);
    EXPECT_EQ(m->WasPlaying, 0);
    EXPECT_EQ(m->PlayType, 1);
    EXPECT_EQ(m->SoundHandle, -1);  // no sound system started
    EXPECT_EQ(m->FrameImage, TheoraGetFrameImage(m->Theora));
    EXPECT_EQ(g_MovieTable.Count, 1);

    // Built from the live handle's slot and check, so only the kind differs; the next handle
    // differs only in its check number, and slot 100 is one that was never handed out.
    const int wrongKind = MakeHandle(HANDLE_KIND_SOUND, HandleSlot(handle), HandleCheck(handle));
    const int wrongCheck = MakeHandle(HANDLE_KIND_MOVIE, HandleSlot(handle), HandleCheck(handle) + 1);
    for (int bad : {-1, wrongKind, wrongCheck, MakeHandle(HANDLE_KIND_MOVIE, 100, 0)}) {
        EXPECT_EQ(GetMovieData(bad), nullptr);
        EXPECT_EQ(StartMovie(bad, 1, 0), -1);
        EXPECT_EQ(HaltMovie(bad, 0), -1);
        EXPECT_EQ(SetMovieFrameCallback(bad, RecordFrame, nullptr), -1);
        EXPECT_EQ(PlaceMovieOverlay(0, 0, 1, bad, 1), -1);
        // `AdvanceMovieFrame` answers a bad handle with 0, while the other calls answer with -1.
        EXPECT_EQ(AdvanceMovieFrame(bad, 0), 0);
        EXPECT_EQ(ReleaseMovie(bad), -1);
    }
    EXPECT_EQ(ReleaseMovie(handle), 0);
    EXPECT_EQ(GetMovieData(handle), nullptr);
    // A second release of the same handle is refused.
    EXPECT_EQ(ReleaseMovie(handle), -1);
    EXPECT_EQ(g_MovieTable.Count, 0);
}

TEST_F(MovieHandleTest, TheHundredAndFirstMovieFailsWithoutALogLine) {
    MovieRecipe recipe;
    recipe.Width = 16;
    recipe.Height = 16;
    recipe.Frames = 2;
    const std::string path = WriteTestMovie("small.ogv", MakeTestMovie(recipe));
    int w, h;
    std::vector<int> handles;
    // `kMovieSlots` opens fill the table.
    for (int i = 0; i < kMovieSlots; ++i) handles.push_back(OpenMovie(path.c_str(), &w, &h, 0));
    for (int handle : handles) ASSERT_NE(handle, -1);
    // Capture restarts here, so only the refused open's log is checked.
    StartMovieLogCapture();
    EXPECT_EQ(OpenMovie(path.c_str(), &w, &h, 0), -1);
    EXPECT_EQ(MovieLog(), "");
    // A freed slot is used again with the next check number.
    ReleaseMovie(handles[37]);
    const int again = OpenMovie(path.c_str(), &w, &h, 0);
    EXPECT_EQ(HandleSlot(again), 37);
    // The check number follows the one the last-issued handle carried, not the one slot 37 had
    // before.
    EXPECT_EQ(HandleCheck(again), NextHandleCheck(HandleCheck(handles.back())));
}

TEST_F(MovieHandleTest, FramesFollowTheClockAndAMovieThatDoesNotLoopStopsOnItsLastFrame) {
    MovieRecipe recipe;
    recipe.Frames = 20;
    recipe.FpsNumerator = 25;
    const TestMovie movie = MakeTestMovie(recipe);
    const int handle = OpenTestMovie("clock.ogv", movie);
    ASSERT_NE(handle, -1);
    Recorder rec;
    rec.Movie = &movie;
    SetMovieFrameCallback(handle, RecordFrame, &rec);
    const uint64_t start = g_now;
    ASSERT_EQ(StartMovie(handle, 0, 0), 0);
    MovieData* m = GetMovieData(handle);
    EXPECT_EQ(m->PlayType, 1);
    EXPECT_EQ(m->Stopped, 0);
    for (int f : {0, 1, 2, 7, 8, 15}) {
        ClockAtFrame(start, 25, f);
        AdvanceMovieFrame(handle, 0);
        ASSERT_EQ(rec.Deliveries.back().Frame, f);
        EXPECT_EQ(rec.Deliveries.back().Shown, f);
        EXPECT_EQ(m->NewFrame, 1);
    }
    // Past the end: the last frame, then the movie stops there.
    ClockAtFrame(start, 25, 23);
    AdvanceMovieFrame(handle, 0);
    EXPECT_EQ(rec.Deliveries.back().Shown, 19);
    EXPECT_EQ(m->Stopped, 0);
    AdvanceMovieFrame(handle, 0);
    EXPECT_EQ(m->Stopped, 1);
    EXPECT_EQ(m->WasPlaying, 0);
    // Stopped: the callback still runs with the frame on show.
    ClockAtFrame(start, 25, 40);
    AdvanceMovieFrame(handle, 0);
    EXPECT_EQ(rec.Deliveries.back().Frame, 19);
}

TEST_F(MovieHandleTest, ALoopingMovieWrapsAndHaltResumesWhereItStood) {
    MovieRecipe recipe;
    recipe.Frames = 12;
    recipe.FpsNumerator = 10;
    const TestMovie movie = MakeTestMovie(recipe);
    const int handle = OpenTestMovie("loop.ogv", movie);
    Recorder rec;
    rec.Movie = &movie;
    SetMovieFrameCallback(handle, RecordFrame, &rec);
    const uint64_t start = g_now;
    // Play type 3 wraps, as the `f % 12` checks show: for example, 30 gives 6 and 47 gives 11.
    StartMovie(handle, 3, 0);
    for (int f : {5, 11, 12, 13, 30, 47}) {
        ClockAtFrame(start, 10, f);
        AdvanceMovieFrame(handle, 0);
        ASSERT_EQ(rec.Deliveries.back().Frame, f % 12) << f;
        EXPECT_EQ(rec.Deliveries.back().Shown, f % 12) << f;
    }
    MovieData* m = GetMovieData(handle);
    EXPECT_EQ(m->Stopped, 0);
    // Halted on frame 11 (47 % 12) for a while, then started again: it goes on from frame 11.
    EXPECT_EQ(HaltMovie(handle, 0), 0);
    EXPECT_EQ(m->Stopped, 1);
    EXPECT_EQ(m->WasPlaying, 0);
    // Five seconds pass while halted without the frame moving.
    g_now += 5000000;
    AdvanceMovieFrame(handle, 0);
    EXPECT_EQ(rec.Deliveries.back().Frame, 11);
    // A play type of -1 keeps the type set before (3).
    StartMovie(handle, -1, 0);
    EXPECT_EQ(m->PlayType, 3);
    g_now += 150000;  // one and a half frames
    AdvanceMovieFrame(handle, 0);
    // At 10 fps a frame lasts 100000 µs, so 150000 µs carries frame 11 one frame on, to 12, which
    // wraps to 0.
    EXPECT_EQ(rec.Deliveries.back().Frame, 0);
    EXPECT_EQ(rec.Deliveries.back().Shown, 0);
}

TEST_F(MovieHandleTest, PauseAllAndResumeAllRestartOnlyTheMoviesThatRan) {
    MovieRecipe recipe;
    recipe.Frames = 4;
    const std::string path = WriteTestMovie("pause.ogv", MakeTestMovie(recipe));
    int w, h;
    const int running = OpenMovie(path.c_str(), &w, &h, 0);
    const int idle = OpenMovie(path.c_str(), &w, &h, 0);
    // Halted before the pause, so `ResumeAllMovies` must not restart it.
    const int haltedForGood = OpenMovie(path.c_str(), &w, &h, 0);
    StartMovie(running, 3, 0);
    StartMovie(haltedForGood, 3, 0);
    HaltMovie(haltedForGood, 0);
    PauseAllMovies();
    EXPECT_EQ(GetMovieData(running)->Stopped, 1);
    EXPECT_EQ(GetMovieData(running)->WasPlaying, 1);
    ResumeAllMovies();
    EXPECT_EQ(GetMovieData(running)->Stopped, 0);
    EXPECT_EQ(GetMovieData(idle)->Stopped, 1);
    EXPECT_EQ(GetMovieData(haltedForGood)->Stopped, 1);
}

class MovieSoundTest : public MovieHandleTest {
protected:
    // The sound system's own blocks go into `liveBlocks_`, so movie leaks are counted apart from
    // them. `baseBlocks_` keeps the base count, which `TearDown` hands back before the base check.
    void SetUp() override {
        MovieHandleTest::SetUp();
        InstallSoundFakes();
        ASSERT_EQ(StartSoundSystem(), 0);
        baseBlocks_ = liveBlocks_;
        liveBlocks_ = g_TrackedMemory.count;
    }
    void TearDown() override {
        // Movies, and with them their sound handles, are released while the sound fakes still
        // exist.
        ReleaseAllMovies();
        EXPECT_EQ(g_TrackedMemory.count, liveBlocks_);
        RemoveSoundFakes();
        liveBlocks_ = baseBlocks_;
        MovieHandleTest::TearDown();
    }
    void CheckSoundTrack(bool vorbisFirst);
    int baseBlocks_ = 0;
};

TEST_F(MovieSoundTest, TheSoundTrackPlaysAndTheFramesFollowItsPosition) {
    // Whichever stream's pages come first in the file, the track plays from its first sample.
    for (bool vorbisFirst : {false, true}) {
        SCOPED_TRACE(vorbisFirst ? "Vorbis stream first" : "Theora stream first");
        CheckSoundTrack(vorbisFirst);
        // Empties the table between the two passes.
        ReleaseAllMovies();
    }
}

void MovieSoundTest::CheckSoundTrack(bool vorbisFirst) {
    MovieRecipe recipe;
    recipe.Frames = 20;
    recipe.FpsNumerator = 10;
    recipe.SoundSeconds10 = 20;
    recipe.VorbisFirst = vorbisFirst;
    const TestMovie movie = MakeTestMovie(recipe);
    // `SetSoundLoadMode` is set to 0 before the open, and the checks below then find it at 0 again
    // after the open.
    SetSoundLoadMode(0);
    const int handle = OpenTestMovie("sound.ogv", movie);
    ASSERT_NE(handle, -1) << MovieLog();
    MovieData* m = GetMovieData(handle);
    ASSERT_NE(m->SoundHandle, -1);
    // The track is a stream sound of the second Vorbis decoder build; the settings are back.
    EXPECT_EQ(g_SoundSystem.OggDecoderSelect, 0);
    EXPECT_EQ(GetSoundLoadMode(), 0);
    SoundData* sound = GetSoundData(m->SoundHandle);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Kind, SOUND_KIND_STREAM);
    EXPECT_EQ(sound->Pieces[0].PieceDecoder.OggBuild, 1);

    Recorder rec;
    rec.Movie = &movie;
    SetMovieFrameCallback(handle, RecordFrame, &rec);
    StartMovie(handle, 1, 0);
    FakeSoundBuffer* ring = FakeBufferOf(sound->Buffers[0].Buffer);
    ASSERT_TRUE(ring->Playing);
    // The ring holds the whole track from its first sample on, as it was encoded.
    ASSERT_GE(ring->Data->size(), movie.Sound.size() * 2);
    EXPECT_GT(SoundTrackSnr(ring->Data->data(), movie.Sound.size(), movie, 0), kTrackMinSnr);
    // 22050 Hz mono 16-bit: 44100 bytes a second, 4410 bytes a frame at 10 frames a second. The
    // movie clock is not used while there is sound.
    const int bytesPerSecond = static_cast<int>(sound->Format.nAvgBytesPerSec);
    ASSERT_EQ(bytesPerSecond, 44100);
    for (int f : {0, 3, 9, 14}) {
        // For example, f=3 gives 4410 × 3 + 2000 = 15230 bytes, inside frame 3's span of
        // 13230..17640.
        ring->Position = static_cast<DWORD>(bytesPerSecond / 10 * f + 2000);
        // The clock jumps 7 s each time, so a frame taken from the clock would be far off.
        g_now += 7000000;
        AdvanceMovieFrame(handle, 0);
        ASSERT_EQ(rec.Deliveries.back().Frame, f);
        EXPECT_EQ(rec.Deliveries.back().Shown, f);
    }
    HaltMovie(handle, 0);
    // Halting the movie stops its sound buffer.
    EXPECT_FALSE(ring->Playing);
}

// The ring bytes from `at` on, `bytes` of them, going round the ring's end.
std::vector<uint8_t> RingBytes(const std::vector<BYTE>& ring, size_t at, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = ring[(at + i) % ring.size()];
    return out;
}

// A movie stored in a QVA archive, with its sound track. Its decode thread reads the archive
// file while the game's thread reads the same archive for the sound track and for another file:
// all three must get their own bytes.
TEST_F(MovieSoundTest, AMovieInAnArchivePlaysWhileTheGameReadsTheArchive) {
    MovieRecipe recipe;
    recipe.Width = 160;
    recipe.Height = 128;
    recipe.Noise = 6;  // frames of several kilobytes, so that the thread reads a lot
    recipe.Frames = 48;
    recipe.FpsNumerator = 12;
    recipe.SoundSeconds10 = 50;  // longer than the ring's first fill: refills read the archive too
    const TestMovie movie = MakeTestMovie(recipe);
    std::vector<uint8_t> data(200000);
    uint32_t seed = 12345;
    // A 32-bit xorshift (13, 17, 5): the data and, later, the read offsets come from one seed, so
    // every run reads the same places.
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (uint8_t& b : data) b = static_cast<uint8_t>(next());
    QvaWriterItem clip, other;
    clip.Path = "clip.ogv";
    clip.Data = movie.File;
    clip.Packed = false;  // stored: read from the archive file piece by piece
    other.Path = "data.bin";
    other.Data = data;
    other.Packed = false;
    ASSERT_TRUE(WriteFileBytes("movarc.qva", QvaBuildArchive({clip, other})));

    SetSoundLoadMode(0);
    int w = 0, h = 0;
    // Opened through the archive written above, under the archive's name.
    const int handle = OpenMovie("movarc/clip.ogv", &w, &h, 0);
    ASSERT_NE(handle, -1) << MovieLog();
    MovieData* m = GetMovieData(handle);
    ASSERT_NE(m->SoundHandle, -1) << MovieLog();
    SoundData* sound = GetSoundData(m->SoundHandle);
    // A second file of the same archive, read on this thread; 0 means the open failed.
    const FileHandle file = FileOpen("movarc/data.bin", 0, 1, 0);
    ASSERT_NE(file, 0);
    Recorder rec;
    rec.Movie = &movie;
    SetMovieFrameCallback(handle, RecordFrame, &rec);
    StartMovie(handle, 1, 0);

    FakeSoundBuffer* ring = FakeBufferOf(sound->Buffers[0].Buffer);
    const size_t ringSize = ring->Data->size();
    const uint32_t bytesPerSecond = sound->Format.nAvgBytesPerSec;
    // Everything written into the ring in order: the first fill, then each refill's bytes.
    size_t writePos = static_cast<size_t>(sound->WritePos);
    // The first fill is taken to start at ring offset 0.
    std::vector<uint8_t> written = RingBytes(*ring->Data, 0, writePos);
    std::vector<uint8_t> piece(4096);
    int wrongData = 0, wrongFrames = 0;
    for (int step = 1; step <= 90; ++step) {
        // 50 ms of sound played; the refill reads the track on, the frame follows the sound.
        ring->Position = static_cast<DWORD>((static_cast<size_t>(step) * bytesPerSecond / 20) % ringSize);
        RefillAllStreamSounds();
        // Bytes written by this refill, counted across the wrap: with a 10000-byte ring, from 9000
        // to 1000 gives 2000.
        const size_t fresh = (static_cast<size_t>(sound->WritePos) + ringSize - writePos) % ringSize;
        const std::vector<uint8_t> bytes = RingBytes(*ring->Data, writePos, fresh);
        written.insert(written.end(), bytes.begin(), bytes.end());
        writePos = static_cast<size_t>(sound->WritePos);
        AdvanceMovieFrame(handle, 0);
        if (rec.Deliveries.back().Shown != rec.Deliveries.back().Frame) ++wrongFrames;
        // Meanwhile the game reads another file of the archive here and there.
        for (int k = 0; k < 12; ++k) {
            // `at` stays below size − 4096 and `length` is 1..4096, so every read ends inside
            // `data`.
            const uint32_t at = next() % static_cast<uint32_t>(data.size() - piece.size());
            const int length = 1 + static_cast<int>(next() % piece.size());
            FileSeek(file, static_cast<int>(at), 0);
            if (FileRead(piece.data(), 1, static_cast<size_t>(length), file) != length ||
                std::memcmp(piece.data(), &data[at], static_cast<size_t>(length)) != 0)
                ++wrongData;
        }
    }
    EXPECT_EQ(wrongData, 0);
    EXPECT_EQ(wrongFrames, 0);
    // The frames went on with the sound to the last one; the ring got the whole track, then silence.
    EXPECT_EQ(rec.Deliveries.back().Frame, recipe.Frames - 1);
    const size_t trackBytes = movie.Sound.size() * 2;
    ASSERT_GT(written.size(), trackBytes);
    EXPECT_GT(SoundTrackSnr(written.data(), movie.Sound.size(), movie, 0), kTrackMinSnr);
    // Every byte past the track must be zero.
    EXPECT_EQ(std::count(written.begin() + static_cast<long>(trackBytes), written.end(), 0),
              static_cast<long>(written.size() - trackBytes));
    FileClose(file);
    ReleaseMovie(handle);
    TermFileAccess();  // the archive, which nothing holds now
}

// --- DirectShow road through a recording driver -------------------------------------------------

std::vector<std::string> g_calls;
// The one driver step to fail; `Step` returns -1 for that name and 0 for others. `g_updateResult`
// is what `Update` returns.
std::string g_failAt;
int g_updateResult = 0;

// Records each call by name in order, so tests compare the exact call sequence.
long Step(const char* name) {
    g_calls.push_back(name);
    return g_failAt == name ? -1 : 0;
}

// The temporary copy: paths that OpenFile refuses, the paths it was given, and what was written.
std::vector<std::string> g_refusedPaths;
std::vector<std::string> g_openedPaths;
std::vector<uint8_t> g_tempBytes;
std::vector<int> g_tempWrites;
std::vector<std::string> g_deletedTemps;
// `CreateTempFile` writes this name out as the copy's path.
constexpr char kTempPath[] = "tmp1234.tmp";

// These variables' addresses serve as the session, the event and the surfaces; only their identity
// matters.
int g_session = 0;
int g_sampleSurface = 0, g_createdSurface = 0, g_surface7 = 0;
// 8 rows at a 64-byte pitch (16 pixels of 4 bytes), the size that `LockSurface4` and
// `GetStreamFormat` report.
uint8_t g_samplePixels[16 * 4 * 8];

// Copies the base driver, keeping its clock, and routes the DirectShow-side calls through `Step`
// with fixed outputs: a 16×8 stream, 32-bit RGB, 400000 time units a frame, a stop of 1000 and a
// time of 5. `WriteTempFile`, `GetStreamState`, `IsEventSignalled` and `MilliCount` do not call
// `Step`, so they never show in `g_calls`.
MovieDriver MakeRecordingDriver(const MovieDriver& base) {
    MovieDriver d = base;
    d.CreateSession = [](void** s) {
        *s = &g_session;
        return Step("CreateSession");
    };
    d.CreateFilterGraph = [](void*) { return Step("CreateFilterGraph"); };
    d.CreateMultiMediaStream = [](void*) { return Step("CreateMultiMediaStream"); };
    d.InitializeStream = [](void*) { return Step("InitializeStream"); };
    d.QueryMediaControl = [](void*) { return Step("QueryMediaControl"); };
    d.QueryDirectDraw4 = [](void*, void*) { return Step("QueryDirectDraw4"); };
    d.AddVideoStream = [](void*) { return Step("AddVideoStream"); };
    d.AddAudioStream = [](void*) { return Step("AddAudioStream"); };
    d.OpenFile = [](void*, const char* path) {
        g_openedPaths.push_back(path);
        const long r = Step("OpenFile");
        // A refused path fails even when `Step` would succeed, and it is still recorded in
        // `g_openedPaths`.
        return std::find(g_refusedPaths.begin(), g_refusedPaths.end(), path) != g_refusedPaths.end() ? -1L : r;
    };
    d.CreateTempFile = [](char* pathOut) -> void* {
        Step("CreateTempFile");
        std::strcpy(pathOut, kTempPath);
        g_tempBytes.clear();
        // The vector itself stands as the file handle, so `WriteTempFile` appends straight into
        // `g_tempBytes`.
        return &g_tempBytes;
    };
    d.WriteTempFile = [](void* file, const void* data, int size) {
        std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(file);
        out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        g_tempWrites.push_back(size);
        return size;
    };
    d.CloseTempFile = [](void*) { Step("CloseTempFile"); };
    d.DeleteTempFile = [](const char* path) {
        Step("DeleteTempFile");
        g_deletedTemps.push_back(path);
    };
    d.QueryMediaSeeking = [](void*, int64_t* stop) {
        *stop = 1000;
        return Step("QueryMediaSeeking");
    };
    d.QueryBasicAudio = [](void*) { return Step("QueryBasicAudio"); };
    d.GetVideoStream = [](void*) { return Step("GetVideoStream"); };
    d.QueryAMMediaStream = [](void*) { return Step("QueryAMMediaStream"); };
    d.QueryDirectDrawMediaStream = [](void*) { return Step("QueryDirectDrawMediaStream"); };
    d.GetStreamFormat = [](void*, int* w, int* h) {
        *w = 16;
        *h = 8;
        return Step("GetStreamFormat");
    };
    d.CreateSampleSurface = [](void*, void*, int kind, int, int, const PixelFormatDesc*, uint32_t, void** s) {
        *s = &g_createdSurface;
        return Step(kind == SAMPLE_SYSTEM ? "CreateSampleSurface(system)" : "CreateSampleSurface(other)");
    };
    d.ReleaseSampleSurface = [](void*) { Step("ReleaseSampleSurface"); };
    // A null surface marks the fallback in which the stream makes its own sample surface.
    d.CreateSample = [](void*, void* surface) { return Step(surface ? "CreateSample" : "CreateSample(own)"); };
    d.GetSampleSurface = [](void*, void** s, RECT* r, int* system) {
        *s = &g_sampleSurface;
        *r = RECT{0, 0, 16, 8};
        *system = 1;
        return Step("GetSampleSurface");
    };
    d.QuerySurface4 = [](void*) { return Step("QuerySurface4"); };
    d.QuerySurface7 = [](void*, void** s) {
        *s = &g_surface7;
        return Step("QuerySurface7");
    };
    d.GetSurfaceFormat = [](void*, PixelFormatDesc* f) {
        *f = PixelFormatDesc{32, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        return Step("GetSurfaceFormat");
    };
    d.GetTimePerFrame = [](void*, int64_t* t) {
        *t = 400000;
        return Step("GetTimePerFrame");
    };
    d.GetStreamState = [](void*, int* state) {
        *state = kStreamStateRun;
        return 0L;
    };
    d.SetStreamState = [](void*, int state) { return Step(state == kStreamStateRun ? "Run" : "Stop"); };
    d.Seek = [](void*, int64_t) { return Step("Seek"); };
    d.GetTime = [](void*, int64_t* t) {
        *t = 5;
        return Step("GetTime");
    };
    d.Pause = [](void*) { return Step("Pause"); };
    d.Update = [](void*, void*) {
        Step("Update");
        // `Update` is logged, but its result comes from `g_updateResult`, not from `g_failAt`.
        return static_cast<long>(g_updateResult);
    };
    d.LockSurface4 = [](void*, void** pixels, int* pitch) {
        *pixels = g_samplePixels;
        *pitch = 64;
        return Step("Lock");
    };
    d.UnlockSurface4 = [](void*) { return Step("Unlock"); };
    d.ReleaseSession = [](void*) { Step("ReleaseSession"); };
    d.CreateUpdateEvent = []() -> void* {
        Step("CreateEvent");
        return &g_session;
    };
    // The event is never signalled, so a pending update completes only as the test arranges.
    d.IsEventSignalled = [](void*) { return 0; };
    d.ResetUpdateEvent = [](void*) { Step("ResetEvent"); };
    d.CloseUpdateEvent = [](void*) { Step("CloseEvent"); };
    d.MilliCount = []() -> uint32_t { return static_cast<uint32_t>(g_now / 1000); };
    return d;
}

// The exact order that a successful open must produce.
const std::vector<std::string> kOpenSequence = {
    "CreateSession", "CreateFilterGraph", "CreateMultiMediaStream", "InitializeStream", "QueryMediaControl",
    "QueryDirectDraw4", "AddVideoStream", "AddAudioStream", "OpenFile", "QueryMediaSeeking", "QueryBasicAudio",
    "GetVideoStream", "QueryAMMediaStream", "QueryDirectDrawMediaStream", "GetStreamFormat",
    "CreateSampleSurface(system)", "CreateSample", "GetSampleSurface", "QuerySurface4", "QuerySurface7",
    "GetSurfaceFormat", "CreateEvent", "GetTimePerFrame"};

class DirectShowRoadTest : public MovieHandleTest {
protected:
    void SetUp() override {
        MovieHandleTest::SetUp();
        // Wraps the driver that `MovieHandleTest::SetUp` left, so the fake microsecond clock
        // stays.
        g_MovieDriver = MakeRecordingDriver(g_MovieDriver);
        // The recording globals live at file scope and outlive a test, so each test clears them.
        g_calls.clear();
        g_failAt.clear();
        g_updateResult = 0;
        g_refusedPaths.clear();
        g_openedPaths.clear();
        g_tempBytes.clear();
        g_tempWrites.clear();
        g_deletedTemps.clear();
        // A 12-byte RIFF header with an "AVI " form is enough for `OpenMovie` to take the
        // DirectShow road here, as the `TheoraFlag` check of 0 shows.
        WriteFileBytes("clip.avi", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
    }
};

TEST_F(DirectShowRoadTest, OpenMakesTheCallsInOrderAndReleaseUndoesThem) {
    int w = 0, h = 0;
    const int handle = OpenMovie("clip.avi", &w, &h, 0);
    ASSERT_NE(handle, -1) << MovieLog();
    EXPECT_EQ(g_calls, kOpenSequence);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    MovieData* m = GetMovieData(handle);
    EXPECT_EQ(m->TheoraFlag, 0);
    EXPECT_EQ(m->FrameImage, &m->CopyImage);
    EXPECT_EQ(m->CopyImage.Pitch, 64);
    EXPECT_EQ(m->SampleSurface, &g_surface7);
    g_calls.clear();
    ReleaseMovie(handle);
    // Release makes only two driver calls.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ReleaseSession", "CloseEvent"}));
}

TEST_F(DirectShowRoadTest, EveryFailingStepLogsReleasesAllAndFailsTheOpen) {
    // Each step of the open that can fail, with the line it logs.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"CreateFilterGraph", "CLSID_FilterGraph の作成に失敗しました"},
        {"CreateMultiMediaStream", "IAMMultimediaインターフェイスを取得できませんでした！"},
        {"InitializeStream", "ストリームを読み取り用にセットアップできませんでした！"},
        {"QueryMediaControl", "IID_IMediaControlインターフェイスの取得に失敗しました"},
        {"QueryDirectDraw4", "DirectDraw4オブジェクトを取得できませんでした"},
        {"AddVideoStream", "プライマリビデオストリームを追加できませんでした！"},
        {"AddAudioStream", "デフォルトサウンドレンダラを追加できませんでした！"},
        // Neither the file nor its temporary copy opens.
        {"OpenFile", "ファイル:clip.avi が開けませんでした"},
        {"QueryMediaSeeking", "メディアシーキングインターフェースの取得に失敗しました"},
        {"QueryBasicAudio", "BasicAudio インターフェースの取得に失敗しました"},
        {"GetVideoStream", "プライマリビデオストリームインターフェイスを取得できませんでした！"},
        {"QueryAMMediaStream", "AMMediaStreamインターフェイスの取得に失敗しました"},
        {"QueryDirectDrawMediaStream", "DirectDrawメディアストリームインターフェイスを取得できませんでした！"},
        {"GetStreamFormat", "動画ファイルではない可能性があります！"},
        {"CreateSampleSurface(system)", "DirectDrawSurface オブジェクトの作成に失敗しました"},
        {"GetSampleSurface", "ストリームサンプルからIDirectDrawSurfaceインターフェイスを取得できませんでした！"},
        {"QuerySurface4", "IDirectDrawSurface4インターフェイスを取得できませんでした！"},
        {"QuerySurface7", "IDirectDrawSurface7インターフェイスを取得できませんでした！"},
    };
    // Capture and the call list restart for each step, so each check sees only that step's open.
    for (const auto& [step, line] : steps) {
        StartMovieLogCapture();
        g_calls.clear();
        g_failAt = step;
        int w, h;
        EXPECT_EQ(OpenMovie("clip.avi", &w, &h, 0), -1) << step;
        EXPECT_TRUE(MovieLogged(line)) << step << "\n" << MovieLog();
        EXPECT_TRUE(MovieLogged("ムービーファイルオープン処理時にエラーが発生しました")) << step;
        // `ReleaseSession` comes last even when the failure is early in the open.
        EXPECT_EQ(g_calls.back(), "ReleaseSession") << step;
        EXPECT_EQ(g_MovieTable.Count, 0);
    }
    // A refused sample surface: the stream makes its own.
    g_failAt = "CreateSample";
    g_calls.clear();
    int w, h;
    const int handle = OpenMovie("clip.avi", &w, &h, 0);
    ASSERT_NE(handle, -1);
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "ReleaseSampleSurface"), g_calls.end());
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "CreateSample(own)"), g_calls.end());
}

// A file that DirectShow cannot open where it lies (inside an archive) is copied out through the
// file access into a temporary file in 1 MB pieces, played from there, reopened from there after a
// device loss, and deleted when the movie is released.
TEST_F(DirectShowRoadTest, AFileDirectShowCannotOpenIsPlayedFromATemporaryCopy) {
    // 2 MB + 4321 bytes gives pieces of 1048576, 1048576 and 4321. The `i >> 11` term makes pieces
    // differ, so a misordered copy would not compare equal.
    std::vector<uint8_t> content(2 * 1048576 + 4321);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
    QvaWriterItem item;
    item.Path = "clip.avi";
    item.Data = content;
    item.Packed = false;
    ASSERT_TRUE(WriteFileBytes("dsarc.qva", QvaBuildArchive({item})));
    // Only the archive path is refused, so the temporary copy opens.
    g_refusedPaths = {"dsarc/clip.avi"};
    int w = 0, h = 0;
    const int handle = OpenMovie("dsarc/clip.avi", &w, &h, 0);
    ASSERT_NE(handle, -1) << MovieLog();
    EXPECT_TRUE(MovieLogged("ファイル:dsarc/clip.avi が開けませんでした"));
    EXPECT_EQ(g_openedPaths, (std::vector<std::string>{"dsarc/clip.avi", kTempPath}));
    EXPECT_TRUE(g_tempBytes == content);
    EXPECT_EQ(g_tempWrites, (std::vector<int>{1048576, 1048576, 4321}));
    MovieData* m = GetMovieData(handle);
    EXPECT_EQ(m->TempFileFlag, 1);
    EXPECT_STREQ(m->Path, kTempPath);

    // After a device loss the copy is opened again, not made again.
    ReleaseDirectShowMovies();
    g_calls.clear();
    g_openedPaths.clear();
    EXPECT_EQ(ReopenDirectShowMovies(), 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "CreateTempFile"), 0);
    EXPECT_EQ(g_openedPaths, (std::vector<std::string>{kTempPath}));
    EXPECT_TRUE(g_deletedTemps.empty());

    ReleaseMovie(handle);
    EXPECT_EQ(g_deletedTemps, (std::vector<std::string>{kTempPath}));

    // A copy that does not open either is deleted at once, and so is one that fails to reopen.
    g_deletedTemps.clear();
    // With both paths refused, the open fails and the copy is deleted straight away.
    g_refusedPaths = {"dsarc/clip.avi", kTempPath};
    EXPECT_EQ(OpenMovie("dsarc/clip.avi", &w, &h, 0), -1);
    EXPECT_EQ(g_deletedTemps, (std::vector<std::string>{kTempPath}));
    g_deletedTemps.clear();
    g_refusedPaths = {"dsarc/clip.avi"};
    const int again = OpenMovie("dsarc/clip.avi", &w, &h, 0);
    ASSERT_NE(again, -1);
    ReleaseDirectShowMovies();
    // Reopening refuses the copy: -1, with no new copy made, and the copy is deleted then; the
    // later `ReleaseMovie` deletes nothing more.
    g_refusedPaths = {kTempPath};
    g_calls.clear();
    EXPECT_EQ(ReopenDirectShowMovies(), -1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "CreateTempFile"), 0);
    EXPECT_EQ(g_deletedTemps, (std::vector<std::string>{kTempPath}));
    ReleaseMovie(again);
    EXPECT_EQ(g_deletedTemps.size(), 1u);
    TermFileAccess();  // the archive, which nothing holds now
}

TEST_F(DirectShowRoadTest, FramesAreFetchedAtMostOnceAFlipOr18Milliseconds) {
    int w, h;
    const int handle = OpenMovie("clip.avi", &w, &h, 0);
    ASSERT_NE(handle, -1);
    int callbacks = 0;
    // Counts callbacks through the pointer.
    SetMovieFrameCallback(handle, [](MovieData*, void* n) { return ++*static_cast<int*>(n); }, &callbacks);
    // Fills all 512 bytes so `CopyImage` can be compared with the sample.
    for (int i = 0; i < 64 * 8; ++i) g_samplePixels[i] = static_cast<uint8_t>(i);
    AdvanceMovieFrame(handle, 0);  // stopped: nothing
    EXPECT_EQ(callbacks, 0);
    StartMovie(handle, 1, 0);
    g_calls.clear();
    AdvanceMovieFrame(handle, 0);
    // Two completions in one call: the frame and the next one started at once.
    EXPECT_EQ(callbacks, 2);
    MovieData* m = GetMovieData(handle);
    EXPECT_EQ(std::memcmp(m->CopyImage.Pixels, g_samplePixels, 64 * 8), 0);
    AdvanceMovieFrame(handle, 0);  // same flip, no time passed
    EXPECT_EQ(callbacks, 2);
    // 18 ms on the fake clock lets the next fetch through, for two more callbacks.
    g_now += 18000;
    AdvanceMovieFrame(handle, 0);
    EXPECT_EQ(callbacks, 4);
    // A pending update completes through the event; the end of a movie that does not loop stops it.
    g_updateResult = kUpdatePending;
    g_now += 18000;
    AdvanceMovieFrame(handle, 0);
    EXPECT_EQ(m->UpdatePending, 1);
    g_updateResult = kUpdateEndOfStream;
    // Cleared by hand so that the next advance calls `Update` again; end of stream then stops this
    // movie, which was started with play type 1.
    m->UpdatePending = 0;
    g_now += 18000;
    AdvanceMovieFrame(handle, 0);
    EXPECT_EQ(m->Stopped, 1);
    EXPECT_EQ(m->WasPlaying, 0);
}

TEST_F(DirectShowRoadTest, DeviceLossReleasesAndReopensAtTheSavedTime) {
    int w, h;
    const int handle = OpenMovie("clip.avi", &w, &h, 0);
    StartMovie(handle, 3, 0);
    g_calls.clear();
    ReleaseDirectShowMovies();
    // Release asks for the time first, which the reopen seeks back to.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"GetTime", "ReleaseSession", "CloseEvent"}));
    EXPECT_EQ(GetMovieData(handle)->Session, nullptr);
    g_calls.clear();
    EXPECT_EQ(ReopenDirectShowMovies(), 0);
    std::vector<std::string> expected = kOpenSequence;
    expected.push_back("Seek");
    expected.push_back("Run");
    // A playing movie is reopened with the full open sequence, then `Seek`, then `Run`.
    EXPECT_EQ(g_calls, expected);
}

TEST_F(MovieHandleTest, AFileOfNoKnownKindFailsOnBothRoads) {
    WriteFileBytes("plain.txt", {'h', 'e', 'l', 'l', 'o'});
    int w, h;
    EXPECT_EQ(OpenMovie("plain.txt", &w, &h, 0), -1);
    EXPECT_TRUE(MovieLogged("ムービーファイルオープン処理時にエラーが発生しました"));
    // A missing file is refused as well.
    EXPECT_EQ(OpenMovie("missing.ogv", &w, &h, 0), -1);
}

}  // namespace
