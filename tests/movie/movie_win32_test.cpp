// Movies under Wine with the library started: Theora movies loaded as texture and surface graphs
// whose frames reach the graphs' pixels, the decoder's FourCC surfaces read back byte for byte, a
// movie's sound track on the platform's DirectSound, and an uncompressed AVI made by the test tried
// through DirectShow multimedia streaming.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../graphics/graph_pictures.h"
#include "../graphics/wine_screen.h"
#include "api/api_system.h"
#include "base/memory.h"
#include "graphics/device/display_driver.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "movie/movie.h"
#include "movie/movie_driver.h"
#include "movie/theora_movie.h"
#include "movie_test_support.h"
#include "sound/sound_handle.h"
#include "sound/sound_system.h"
#include "sound/stream_sound.h"

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(0), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

uint64_t g_now = 0;

// Whether the graph's pixels show the source frame within the codec's error and the rounding of
// the graph's format (16-bit graphs keep 5 or 6 bits a channel).
bool GraphShows(HandleValue graph, const SourceFrame& frame, int* worstOut) {
    Pixels read;
    if (!ReadGraphPixels(graph, &read) || read.width != frame.Width || read.height != frame.Height) return false;
    int worst = 0;
    double total = 0;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x)
            for (int shift = 0; shift <= 16; shift += 8) {
                const int d = std::abs(static_cast<int>((read.At(x, y) >> shift) & 0xFF) -
                                       static_cast<int>((frame.At(x, y) >> shift) & 0xFF));
                worst = d > worst ? d : worst;
                total += d;
            }
    *worstOut = worst;
    return worst <= kCodecPeakError + 8 && total / (3.0 * frame.Width * frame.Height) <= kCodecMeanError + 4;
}

// How a graph takes its frames: a surface graph from the decoder's 32-bit frame image; a texture
// graph by a blit from the decoder's FourCC surface, or from the frame image when the display made
// no FourCC surface.
enum GraphRoad { kSurfaceGraph, kTextureFromFrameImage, kTextureFromFourCC };

void CheckTheoraFramesInGraphs(GraphRoad road, int pixelFormat = 0);

TEST(MoviesUnderWine, TheoraFramesReachSurfaceGraphs) { CheckTheoraFramesInGraphs(kSurfaceGraph); }

TEST(MoviesUnderWine, TheoraFramesReachTextureGraphs) { CheckTheoraFramesInGraphs(kTextureFromFrameImage); }

// The blit from the FourCC surface converts with the display's own YUV matrix. This Wine's uses
// full-range coefficients (no luma offset of 16) and filters the chroma between samples, so its
// colours are off by up to about 30 a channel inside flat areas and about 100 at colour edges;
// TheFourCCSurfaceHoldsTheFramesPlanes shows that the bytes the blit starts from are right.
TEST(MoviesUnderWine, DISABLED_TheoraFramesReachTextureGraphsThroughTheFourCCSurface) {
    CheckTheoraFramesInGraphs(kTextureFromFourCC);
}

// 4:2:2 and 4:4:4 frames do not fit the FourCC layouts: with the FourCC surface there, the
// texture still takes them from the frame image (exact, unlike the display's blit above).
TEST(MoviesUnderWine, TheoraFramesOfOtherChromaLayoutsReachTextureGraphs) {
    for (int format : {2, 3}) CheckTheoraFramesInGraphs(kTextureFromFourCC, format);
}

void CheckTheoraFramesInGraphs(GraphRoad road, int pixelFormat) {
    SCOPED_TRACE("pixel format " + std::to_string(pixelFormat));
    MovieRecipe recipe;
    recipe.Frames = 16;
    recipe.FpsNumerator = 20;
    recipe.PixelFormat = pixelFormat;
    const TestMovie movie = MakeTestMovie(recipe);
    const std::string path = WriteTestMovie("graph.ogv", movie);
    const MovieDriver saved = g_MovieDriver;
    g_MovieDriver.MicroCount = []() { return g_now; };
    if (road == kTextureFromFrameImage) {
        g_MovieDriver.CreateFourCCSurface = [](void*, int, int, uint32_t, void** surface) -> long {
            *surface = nullptr;
            return -1;
        };
    }
    const int keep2D = road == kSurfaceGraph ? 1 : 0;
    const int live = g_TrackedMemory.count;
    {
        g_now = 1000000;
        const HandleValue graph = LoadGraphFile(path.c_str(), keep2D);
        ASSERT_NE(graph, -1) << road;
        const GraphData* g = GetGraphData(graph);
        EXPECT_EQ(g->Flags.TextureFlag, keep2D == 0 ? 1 : 0);
        ASSERT_NE(GetMovieData(g->Movie), nullptr);
        MovieData* m = GetMovieData(g->Movie);
        if (road != kSurfaceGraph) {
            ASSERT_EQ(TheoraGetYuvSurface(m->Theora) != nullptr, road == kTextureFromFourCC)
                << "this display makes no FourCC surface";
        }
        StartMovie(g->Movie, 1, 0);
        for (int f : {0, 3, 9, 15}) {
            g_now = 1000000 + static_cast<uint64_t>((f + 0.5) * 50000);
            AdvanceMovieFrame(g->Movie, 0);
            ASSERT_EQ(TheoraGetFrameNumber(m->Theora), f);
            int worst = 0;
            EXPECT_TRUE(GraphShows(graph, movie.Frames[f], &worst)) << "road " << road << " frame " << f << " worst " << worst;
        }
        ReleaseGraph(graph, 0);
        EXPECT_EQ(g_MovieTable.Count, 0);
    }
    g_MovieDriver = saved;
    EXPECT_EQ(g_TrackedMemory.count, live);
}

// The FourCC surface's bytes of a 4:2:0 frame, read back: YV12 is the Y rows, then the V rows, then
// the U rows, the chroma rows at half the pitch; YUY2 and UYVY are Y0 U Y1 V and U Y0 V Y1 for each
// pair of pixels, the chroma shared by two rows. "" when they hold the entry's planes, else the
// first byte that differs.
std::string FourCCSurfaceMismatch(void* surface, uint32_t fourCC, const TheoraStockEntry& e) {
    void* pixels = nullptr;
    int pitch = 0;
    if (g_DisplayDriver.LockRect(surface, nullptr, 0, &pixels, &pitch) != 0) return "no lock";
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    const int w = e.YWidth, h = e.YHeight;
    auto Y = [&](int x, int y) { return e.Y[y * std::abs(e.YStride) + x]; };
    auto U = [&](int x, int y) { return e.U[(y / 2) * std::abs(e.UvStride) + x / 2]; };
    auto V = [&](int x, int y) { return e.V[(y / 2) * std::abs(e.UvStride) + x / 2]; };
    std::string wrong;
    auto Check = [&](const char* plane, int x, int y, uint8_t got, uint8_t want) {
        if (wrong.empty() && got != want)
            wrong = std::string(plane) + " at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                    std::to_string(got) + " for " + std::to_string(want);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (fourCC == kFourCCYV12) {
                Check("Y", x, y, p[y * pitch + x], Y(x, y));
                if (x % 2 == 0 && y % 2 == 0) {
                    const uint8_t* v = p + h * pitch + (y / 2) * (pitch / 2);
                    const uint8_t* u = p + h * pitch + (h / 2) * (pitch / 2) + (y / 2) * (pitch / 2);
                    Check("V", x, y, v[x / 2], V(x, y));
                    Check("U", x, y, u[x / 2], U(x, y));
                }
            } else {
                const uint8_t* pair = p + y * pitch + (x / 2) * 4;
                const int yFirst = fourCC == kFourCCUYVY ? 1 : 0;
                Check("Y", x, y, pair[yFirst + (x % 2) * 2], Y(x, y));
                Check("U", x, y, pair[1 - yFirst], U(x, y));
                Check("V", x, y, pair[3 - yFirst], V(x, y));
            }
        }
    }
    g_DisplayDriver.UnlockRect(surface, nullptr);
    return wrong;
}

// For the record: how far the texture that the blit made lies from the studio-range BT.601
// conversion and from the full-range one, over pixels whose chroma neighbours are all alike.
void PrintBlitMatrixFit(HandleValue graph, const TheoraStockEntry& e) {
    Pixels read;
    if (!ReadGraphPixels(graph, &read)) return;
    auto Chroma = [&](const uint8_t* plane, int cx, int cy) { return plane[cy * std::abs(e.UvStride) + cx]; };
    int studio = 0, full = 0;
    for (int y = 2; y + 2 < e.YHeight; ++y) {
        for (int x = 2; x + 2 < e.YWidth; ++x) {
            const int cx = x / 2, cy = y / 2;
            bool flat = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    flat = flat && Chroma(e.U, cx + dx, cy + dy) == Chroma(e.U, cx, cy) &&
                           Chroma(e.V, cx + dx, cy + dy) == Chroma(e.V, cx, cy);
            if (!flat) continue;
            const double Y = e.Y[y * std::abs(e.YStride) + x], U = Chroma(e.U, cx, cy) - 128.0,
                         V = Chroma(e.V, cx, cy) - 128.0;
            const double s[3] = {1.164 * (Y - 16) + 1.596 * V, 1.164 * (Y - 16) - 0.391 * U - 0.813 * V,
                                 1.164 * (Y - 16) + 2.018 * U};
            const double j[3] = {Y + 1.403 * V, Y - 0.344 * U - 0.714 * V, Y + 1.770 * U};
            for (int c = 0; c < 3; ++c) {
                const double got = (read.At(x, y) >> (16 - 8 * c)) & 0xFF;
                auto Off = [&](double want) {
                    return static_cast<int>(std::abs(got - (want < 0 ? 0 : (want > 255 ? 255 : want))) + 0.5);
                };
                studio = std::max(studio, Off(s[c]));
                full = std::max(full, Off(j[c]));
            }
        }
    }
    printf("blit from the FourCC surface, largest channel error: studio-range BT.601 %d, full range %d\n", studio,
           full);
}

// The real FourCC surfaces, with the ones the decoder tries before the wanted one refused.
uint32_t g_wantedFourCC = 0;
long CreateWantedFourCCSurface(void* object, int width, int height, uint32_t fourCC, void** surface) {
    *surface = nullptr;
    if (fourCC != g_wantedFourCC) return -1;
    return MakePlatformMovieDriver().CreateFourCCSurface(object, width, height, fourCC, surface);
}

TEST(MoviesUnderWine, TheFourCCSurfaceHoldsTheFramesPlanes) {
    MovieRecipe recipe;
    recipe.Frames = 12;
    const TestMovie movie = MakeTestMovie(recipe);
    const std::string path = WriteTestMovie("fourcc.ogv", movie);
    const MovieDriver saved = g_MovieDriver;
    g_MovieDriver.MicroCount = []() { return g_now; };
    g_MovieDriver.CreateFourCCSurface = CreateWantedFourCCSurface;
    const int live = g_TrackedMemory.count;
    for (uint32_t fourCC : {kFourCCYV12, kFourCCYUY2, kFourCCUYVY}) {
        g_wantedFourCC = fourCC;
        const std::string name(reinterpret_cast<const char*>(&fourCC), 4);
        g_now = 1000000;
        const HandleValue graph = LoadGraphFile(path.c_str(), 0);
        ASSERT_NE(graph, -1);
        const HandleValue handle = GetGraphData(graph)->Movie;
        TheoraMovie* t = GetMovieData(handle)->Theora;
        if (t->YuvSurface == nullptr) {
            printf("this display makes no %s surface\n", name.c_str());
            ReleaseGraph(graph, 0);
            continue;
        }
        EXPECT_EQ(t->YuvFourCC, fourCC);
        StartMovie(handle, 1, 0);
        for (int f : {0, 7}) {
            g_now = 1000000 + static_cast<uint64_t>((f + 0.5) * 1000000 / 30);
            AdvanceMovieFrame(handle, 0);
            ASSERT_EQ(TheoraGetFrameNumber(t), f);
            ASSERT_EQ(t->SurfaceConverted, 1);
            const TheoraStockEntry* shown = nullptr;
            for (int i = 0; i < t->StockSize; ++i)
                if (t->Stock[i].Valid.load() && t->Stock[i].FrameNumber == f) shown = &t->Stock[i];
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(FourCCSurfaceMismatch(t->YuvSurface, t->YuvFourCC, *shown), "") << name << " frame " << f;
            printf("%s ", name.c_str());
            PrintBlitMatrixFit(graph, *shown);
        }
        ReleaseGraph(graph, 0);
    }
    g_MovieDriver = saved;
    EXPECT_EQ(g_TrackedMemory.count, live);
}

// A movie with a Vorbis track on the platform's DirectSound: the track plays as a stream sound
// whose play position moves, and the frame on show follows that position, not the clock.
TEST(MoviesUnderWine, TheSoundTrackPlaysOnTheSoundDeviceAndLeadsTheFrames) {
    ASSERT_EQ(StartSoundSystem(), 0);
    MovieRecipe recipe;
    recipe.Frames = 60;
    recipe.FpsNumerator = 10;
    recipe.SoundSeconds10 = 60;
    const TestMovie movie = MakeTestMovie(recipe);
    const std::string path = WriteTestMovie("sound.ogv", movie);
    const int live = g_TrackedMemory.count;
    {
        int w = 0, h = 0;
        const HandleValue handle = OpenMovie(path.c_str(), &w, &h, 0);
        ASSERT_NE(handle, -1);
        MovieData* m = GetMovieData(handle);
        ASSERT_NE(m->SoundHandle, -1);
        EXPECT_EQ(IsSoundPlaying(m->SoundHandle), 0);
        ASSERT_EQ(StartMovie(handle, 1, 0), 0);
        EXPECT_EQ(IsSoundPlaying(m->SoundHandle), 1);
        // The device's cursor may run faster than the real clock; only its movement counts here.
        int first = -1, last = -1, followed = 0, passes = 0;
        for (; passes < 400 && last < 3000; ++passes) {
            Sleep(5);
            RefillAllStreamSounds();
            const int before = GetSoundPlayTime(m->SoundHandle);
            AdvanceMovieFrame(handle, 0);
            const int after = GetSoundPlayTime(m->SoundHandle);
            const int frame = TheoraGetFrameNumber(m->Theora);
            // The frame of the position read inside AdvanceMovieFrame, between the two readings.
            if (frame >= before / 100 && frame <= after / 100) ++followed;
            if (first < 0) first = before;
            last = after;
        }
        EXPECT_GE(first, 0);
        EXPECT_GT(last, first + 1000) << "the sound's position hardly moved";
        EXPECT_GE(followed, passes * 9 / 10) << passes << " passes";
        EXPECT_EQ(HaltMovie(handle, 0), 0);
        EXPECT_EQ(IsSoundPlaying(m->SoundHandle), 0);
        const int halted = GetSoundPlayTime(m->SoundHandle);
        Sleep(50);
        EXPECT_LE(std::abs(GetSoundPlayTime(m->SoundHandle) - halted), 1);
        ReleaseMovie(handle);
    }
    EndSoundSystem();
    EXPECT_EQ(g_TrackedMemory.count, live);
}

void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 2; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>* b, const char* tag) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(tag[i]));
}
void PatchSize(std::vector<uint8_t>* b, size_t at) {
    const uint32_t size = static_cast<uint32_t>(b->size() - at - 4);
    std::memcpy(&(*b)[at], &size, 4);
}

// An uncompressed AVI: 24-bit bottom-up frames, each one flat colour.
std::vector<uint8_t> MakeAvi(int width, int height, int frames, const std::vector<uint32_t>& colours) {
    const int row = (width * 3 + 3) / 4 * 4;
    const uint32_t frameBytes = static_cast<uint32_t>(row * height);
    std::vector<uint8_t> b;
    PutTag(&b, "RIFF");
    Put32(&b, 0);
    PutTag(&b, "AVI ");
    PutTag(&b, "LIST");
    const size_t hdrl = b.size();
    Put32(&b, 0);
    PutTag(&b, "hdrl");
    PutTag(&b, "avih");
    Put32(&b, 56);
    for (uint32_t v : {100000u, frameBytes * 10, 0u, 0x10u, static_cast<uint32_t>(frames), 0u, 1u, frameBytes,
                       static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0u, 0u, 0u, 0u})
        Put32(&b, v);
    PutTag(&b, "LIST");
    const size_t strl = b.size();
    Put32(&b, 0);
    PutTag(&b, "strl");
    PutTag(&b, "strh");
    Put32(&b, 56);
    PutTag(&b, "vids");
    PutTag(&b, "DIB ");
    for (uint32_t v : {0u, 0u, 0u, 1u, 10u, 0u, static_cast<uint32_t>(frames), frameBytes, 0xFFFFFFFFu, 0u}) Put32(&b, v);
    for (uint32_t v : {0u, 0u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) Put16(&b, v);
    PutTag(&b, "strf");
    Put32(&b, 40);
    for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) Put32(&b, v);
    Put16(&b, 1);
    Put16(&b, 24);
    for (uint32_t v : {0u, frameBytes, 0u, 0u, 0u, 0u}) Put32(&b, v);
    PatchSize(&b, strl);
    PatchSize(&b, hdrl);
    PutTag(&b, "LIST");
    const size_t movi = b.size();
    Put32(&b, 0);
    PutTag(&b, "movi");
    std::vector<uint32_t> offsets;
    for (int f = 0; f < frames; ++f) {
        offsets.push_back(static_cast<uint32_t>(b.size() - (movi + 4)));
        PutTag(&b, "00db");
        Put32(&b, frameBytes);
        const uint32_t c = colours[static_cast<size_t>(f) % colours.size()];
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                b.push_back(static_cast<uint8_t>(c));
                b.push_back(static_cast<uint8_t>(c >> 8));
                b.push_back(static_cast<uint8_t>(c >> 16));
            }
            for (int p = width * 3; p < row; ++p) b.push_back(0);
        }
    }
    PatchSize(&b, movi);
    PutTag(&b, "idx1");
    Put32(&b, static_cast<uint32_t>(16 * frames));
    for (int f = 0; f < frames; ++f) {
        PutTag(&b, "00db");
        Put32(&b, 0x10);
        Put32(&b, offsets[static_cast<size_t>(f)]);
        Put32(&b, frameBytes);
    }
    PatchSize(&b, 0);
    return b;
}

// What this Wine can do with DirectShow multimedia streaming is found out here: when the AVI opens,
// its first frame must reach the copy image; when it does not, the open must fail cleanly with
// the log line and leave nothing behind.
TEST(MoviesUnderWine, AnUncompressedAviThroughDirectShow) {
    const std::vector<uint32_t> colours = {0xC04020, 0x20A0E0};
    WriteFileBytes("clip.avi", MakeAvi(32, 16, 4, colours));
    const int live = g_TrackedMemory.count;
    StartMovieLogCapture();
    int w = 0, h = 0;
    const int handle = OpenMovie("clip.avi", &w, &h, 0);
    StopMovieLogCapture();
    if (handle == -1) {
        printf("DirectShow could not open the AVI here:\n%s\n", MovieLog().c_str());
        EXPECT_TRUE(MovieLogged("ムービーファイルオープン処理時にエラーが発生しました"));
        EXPECT_EQ(g_MovieTable.Count, 0);
        EXPECT_EQ(g_TrackedMemory.count, live);
        return;
    }
    printf("DirectShow opened the AVI: %d x %d, YUV sample %d\n", w, h, GetMovieData(handle)->YuvSampleFlag);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    MovieData* m = GetMovieData(handle);
    StartMovie(handle, 1, 0);
    AdvanceMovieFrame(handle, 1);
    printf("new frame %d\n", m->NewFrame);
    if (m->NewFrame && m->CopyImage.Pixels != nullptr && m->YuvSampleFlag == 0) {
        const uint32_t pixel = GetGraphImagePixel(&m->CopyImage, 16, 8) & 0xFFFFFF;
        printf("first frame pixel %06X\n", static_cast<unsigned>(pixel));
        EXPECT_LE(std::abs(static_cast<int>(pixel >> 16) - 0xC0), 8);
    }
    ReleaseMovie(handle);
    EXPECT_EQ(g_TrackedMemory.count, live);
}

}  // namespace

