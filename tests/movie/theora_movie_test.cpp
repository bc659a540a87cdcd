// The Ogg Theora decoder on movies encoded by the test: open and index, frames shown against the
// source frames, advancing, wrapping and seeking, the conversion tables, and files it must refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "base/memory.h"
#include "file/file_access.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/screen.h"
#include "movie/movie_driver.h"
#include "movie/theora_movie.h"
#include "movie_test_support.h"

namespace {

class TheoraMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFileAccess();
        SelectFileAccessTable(nullptr);
        InitYuvTables();
        liveBlocks_ = g_TrackedMemory.count;
        StartMovieLogCapture();
    }
    void TearDown() override {
        StopMovieLogCapture();
        for (FileHandle f : files_) FileClose(f);
        // Everything the decoder allocated, its thread's stock included, is back.
        EXPECT_EQ(g_TrackedMemory.count, liveBlocks_);
    }
    // The file stays open until the test ends: each movie of a test needs a name of its own (Windows
    // does not let a file that is open be written again).
    TheoraMovie* Open(const std::string& name, const TestMovie& movie) {
        const std::string path = WriteTestMovie(name, movie);
        FileHandle f = FileOpen(path.c_str(), 0, 1, 0);
        EXPECT_NE(f, 0);
        files_.push_back(f);
        return TheoraOpen(&g_FileAccess.Table, f, 10);
    }
    // Converts the display frame to the image and names the source frame it shows.
    int Shown(TheoraMovie* m, const TestMovie& movie) {
        TheoraConvertFrame(m, 1, 0);
        return ShownFrame(*TheoraGetFrameImage(m), movie);
    }
    int liveBlocks_ = 0;
    std::vector<FileHandle> files_;
};

TEST(YuvTables, EntriesAreTheFixedPointCoefficients) {
    InitYuvTables();
    const YuvTables& t = g_YuvTables;
    // Clamp: index - 512 limited to 0..255.
    EXPECT_EQ(t.Clamp[0], 0);
    EXPECT_EQ(t.Clamp[511], 0);
    EXPECT_EQ(t.Clamp[512], 0);
    EXPECT_EQ(t.Clamp[513], 1);
    EXPECT_EQ(t.Clamp[767], 255);
    EXPECT_EQ(t.Clamp[768], 255);
    EXPECT_EQ(t.Clamp[1279], 255);
    // 1.596, 0.391, 0.813, 2.018 and 1.164 in units of 1/16384.
    EXPECT_EQ(t.RFromV[0], -3346944);
    EXPECT_EQ(t.RFromV[255], 3320796);
    EXPECT_EQ(t.GFromU[0], 819968);
    EXPECT_EQ(t.GFromV[255], -1691640);
    EXPECT_EQ(t.BFromU[128], 0);
    EXPECT_EQ(t.BFromU[200], 2380464);
    EXPECT_EQ(t.Y[16], 0);
    EXPECT_EQ(t.Y[235], 4176330);
    EXPECT_EQ(t.Y[0], -305120);
}

TEST_F(TheoraMovieTest, OpensWithItsIndexAndShowsTheFirstFrameAtOnce) {
    MovieRecipe recipe;
    recipe.FpsNumerator = 25;
    recipe.FpsDenominator = 2;
    const TestMovie movie = MakeTestMovie(recipe);
    TheoraMovie* m = Open("open.ogv", movie);
    ASSERT_NE(m, nullptr);
    TheoraMovieInfo info;
    TheoraGetInfo(m, &info);
    EXPECT_DOUBLE_EQ(info.FramesPerSecond, 12.5);
    EXPECT_EQ(info.FrameCount, recipe.Frames);
    EXPECT_EQ(info.Width, recipe.Width);
    EXPECT_EQ(info.Height, recipe.Height);
    EXPECT_EQ(m->Pages[0].Offset, 0);
    // Every frame is in exactly one page entry, in order; keyframes every 8 frames at the most.
    int next = 0;
    for (int i = 0; i < m->PageCount; ++i) {
        EXPECT_EQ(m->Pages[i].FirstFrame, next);
        next += m->Pages[i].FrameCount;
    }
    EXPECT_EQ(next, recipe.Frames);
    EXPECT_EQ(m->KeyFrames[0], 1);
    for (int f = 0; f + 8 <= recipe.Frames; ++f) {
        int keys = 0;
        for (int k = f; k < f + 8; ++k) keys += m->KeyFrames[k];
        EXPECT_GE(keys, 1) << f;
    }
    // Frame 0 is in the image before the open returns.
    EXPECT_EQ(m->ImageConverted, 1);
    EXPECT_EQ(TheoraGetFrameNumber(m), 0);
    EXPECT_TRUE(MatchesFrame(*TheoraGetFrameImage(m), movie.Frames[0]));
    EXPECT_EQ(TheoraConvertFrame(m, 1, 0), 0);  // nothing new to convert
    EXPECT_EQ(TheoraGetYuvSurface(m), nullptr);  // no DirectDraw object
    TheoraClose(m);
}

TEST_F(TheoraMovieTest, AdvancingShowsEveryFrameAndWrapsToTheStart) {
    MovieRecipe recipe;
    recipe.Frames = 30;
    const TestMovie movie = MakeTestMovie(recipe);
    TheoraMovie* m = Open("advance.ogv", movie);
    ASSERT_NE(m, nullptr);
    // Two passes one frame at a time: the second pass starts from frames stocked during the first.
    for (int step = 1; step < 2 * recipe.Frames + 3; ++step) {
        TheoraAdvanceFrame(m, 1);
        const int expected = step % recipe.Frames;
        ASSERT_EQ(TheoraGetFrameNumber(m), expected);
        ASSERT_EQ(Shown(m, movie), expected) << "step " << step;
        ASSERT_TRUE(MatchesFrame(*TheoraGetFrameImage(m), movie.Frames[expected])) << step;
    }
    // Jumps over several frames, across the end too.
    const int jumps[] = {5, 11, 17, 29, 1, 7};
    int frame = TheoraGetFrameNumber(m);
    for (int n : jumps) {
        TheoraAdvanceFrame(m, n);
        frame = (frame + n) % recipe.Frames;
        ASSERT_EQ(Shown(m, movie), frame) << n;
    }
    TheoraAdvanceFrame(m, 0);
    TheoraAdvanceFrame(m, -3);
    EXPECT_EQ(TheoraGetFrameNumber(m), frame);
    TheoraClose(m);
}

TEST_F(TheoraMovieTest, SeeksLandOnTheFrameAskedFor) {
    // Large frames in pages of about 4 KB: packets continue across pages, and the seek starts
    // from pages whose first packet began on the page before.
    MovieRecipe recipe;
    recipe.Width = 160;
    recipe.Height = 128;
    recipe.Frames = 40;
    recipe.KeyframeInterval = 16;
    recipe.PagePerFrame = false;
    recipe.Noise = 6;
    const TestMovie movie = MakeTestMovie(recipe);
    int continued = 0;
    for (size_t i = 0; i + 5 < movie.File.size(); ++i)
        if (std::memcmp(&movie.File[i], "OggS", 4) == 0 && (movie.File[i + 5] & 1) != 0) ++continued;
    ASSERT_GT(continued, 3);
    // The same movie with bytes that are no page after the first page and between pages: the index
    // must count them, or its offsets fall short of the pages.
    TestMovie junkCopy = movie;
    junkCopy.File = WithJunkBeforePages(movie.File, 1, 3, 333);
    const TestMovie& junk = junkCopy;
    ASSERT_GT(junk.File.size(), movie.File.size() + 3000);
    struct Case {
        int Asked, Shown;
    };
    // Before and after keyframes, the last frame, and targets outside the movie.
    const Case cases[] = {{17, 17}, {3, 3}, {15, 15}, {16, 16}, {39, 39}, {0, 0}, {31, 31}, {-5, 0}, {400, 39}};
    for (const TestMovie* file : {&movie, &junk}) {
        SCOPED_TRACE(file == &junk ? "with junk between pages" : "whole");
        TheoraMovie* m = Open(file == &junk ? "seek-junk.ogv" : "seek.ogv", *file);
        ASSERT_NE(m, nullptr);
        for (int i = 1; i < m->PageCount; ++i) {
            ASSERT_LT(static_cast<size_t>(m->Pages[i].Offset) + 4, file->File.size());
            EXPECT_EQ(std::memcmp(&file->File[static_cast<size_t>(m->Pages[i].Offset)], "OggS", 4), 0) << "entry " << i;
        }
        for (const Case& c : cases) {
            TheoraSeekFrame(m, c.Asked);
            EXPECT_EQ(TheoraGetFrameNumber(m), c.Shown);
            EXPECT_EQ(Shown(m, movie), c.Shown) << c.Asked;
            EXPECT_TRUE(MatchesFrame(*TheoraGetFrameImage(m), movie.Frames[c.Shown])) << c.Asked;
        }
        TheoraClose(m);
    }
}

TEST_F(TheoraMovieTest, OtherChromaLayoutsUseThePerPixelFormula) {
    for (int format : {2, 3}) {
        MovieRecipe recipe;
        recipe.PixelFormat = format;
        recipe.Frames = 6;
        const TestMovie movie = MakeTestMovie(recipe);
        TheoraMovie* m = Open("chroma" + std::to_string(format) + ".ogv", movie);
        ASSERT_NE(m, nullptr) << format;
        for (int f = 0; f < recipe.Frames; ++f) {
            if (f > 0) TheoraAdvanceFrame(m, 1);
            ASSERT_EQ(Shown(m, movie), f);
            EXPECT_TRUE(MatchesFrame(*TheoraGetFrameImage(m), movie.Frames[f])) << format;
        }
        TheoraClose(m);
    }
}

// The image of the frame on show (alpha aside) against the decoded planes converted here: 4:2:0
// through the 14-bit coefficients (sums divided by 16384, truncated), other layouts by the decimal
// formula.
uint32_t ExpectedPixel(const TheoraStockEntry& e, int x, int y) {
    const int yPitch = std::abs(e.YStride), uvPitch = std::abs(e.UvStride);
    const int cx = x * e.UvWidth / e.YWidth, cy = y * e.UvHeight / e.YHeight;
    const int Y = e.Y[y * yPitch + x], U = e.U[cy * uvPitch + cx], V = e.V[cy * uvPitch + cx];
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    int r, g, b;
    if (e.UvWidth * 2 == e.YWidth && e.UvHeight * 2 == e.YHeight) {
        const int yy = 19070 * (Y - 16);
        r = clamp((yy + 26148 * (V - 128)) / 16384);
        g = clamp((yy - 6406 * (U - 128) - 13320 * (V - 128)) / 16384);
        b = clamp((yy + 33062 * (U - 128)) / 16384);
    } else {
        r = clamp(static_cast<int>(1.164 * (Y - 16) + 1.596 * (V - 128)));
        g = clamp(static_cast<int>(1.164 * (Y - 16) - 0.391 * (U - 128) - 0.813 * (V - 128)));
        b = clamp(static_cast<int>(1.164 * (Y - 16) + 2.018 * (U - 128)));
    }
    return 0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
}

TEST_F(TheoraMovieTest, ConversionIsExactToTheFormulas) {
    for (int format : {0, 2, 3}) {
        MovieRecipe recipe;
        recipe.PixelFormat = format;
        recipe.Frames = 3;
        recipe.Noise = 40;  // every Y, U and V value range in play
        const TestMovie movie = MakeTestMovie(recipe);
        TheoraMovie* m = Open("exact" + std::to_string(format) + ".ogv", movie);
        ASSERT_NE(m, nullptr);
        TheoraAdvanceFrame(m, 2);
        ASSERT_EQ(TheoraConvertFrame(m, 1, 0), 1);
        const TheoraStockEntry* e = nullptr;
        for (int i = 0; i < m->StockSize; ++i)
            if (m->Stock[i].Valid.load() && m->Stock[i].FrameNumber == 2) e = &m->Stock[i];
        ASSERT_NE(e, nullptr);
        const GraphImage& image = *TheoraGetFrameImage(m);
        int wrong = 0;
        for (int y = 0; y < image.Height; ++y)
            for (int x = 0; x < image.Width; ++x)
                wrong += (GetGraphImagePixel(&image, x, y) & 0xFFFFFFu) != (ExpectedPixel(*e, x, y) & 0xFFFFFFu);
        EXPECT_EQ(wrong, 0) << format;
        TheoraClose(m);
    }
}

// A YUY2 surface in memory, standing in for the display's video memory.
struct MemoryYuvSurface {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Bytes;
    int Pitch() const { return Width * 2; }
};

// Only 4:2:0 frames fit the FourCC layouts. A frame of another layout leaves the surface as it
// was and is not reported converted into it, so that a texture takes it from the 32-bit image.
TEST_F(TheoraMovieTest, OnlyFourTwoZeroFramesAreConvertedIntoTheYuvSurface) {
    const MovieDriver savedMovie = g_MovieDriver;
    const DisplayDriver savedDisplay = g_DisplayDriver;
    void* savedObject = g_ScreenState.DirectDrawObject;
    int object = 0;
    g_ScreenState.DirectDrawObject = &object;
    g_MovieDriver.CreateFourCCSurface = [](void*, int width, int height, uint32_t fourCC, void** surface) -> long {
        *surface = nullptr;
        if (fourCC != kFourCCYUY2) return -1;
        MemoryYuvSurface* s = new MemoryYuvSurface;
        s->Width = width;
        s->Height = height;
        s->Bytes.assign(static_cast<size_t>(width) * 2 * height, 0xEE);
        *surface = s;
        return 0;
    };
    g_DisplayDriver.LockRect = [](void* surface, const RECT*, int, void** pixels, int* pitch) -> long {
        MemoryYuvSurface* s = static_cast<MemoryYuvSurface*>(surface);
        *pixels = s->Bytes.data();
        *pitch = s->Pitch();
        return 0;
    };
    g_DisplayDriver.UnlockRect = [](void*, const RECT*) -> long { return 0; };
    g_DisplayDriver.ReleaseSurface = [](void* surface) { delete static_cast<MemoryYuvSurface*>(surface); };
    for (int format : {0, 2, 3}) {
        SCOPED_TRACE(format);
        MovieRecipe recipe;
        recipe.PixelFormat = format;
        recipe.Frames = 4;
        const TestMovie movie = MakeTestMovie(recipe);
        TheoraMovie* m = Open("yuv" + std::to_string(format) + ".ogv", movie);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->YuvFourCC, kFourCCYUY2);
        const MemoryYuvSurface* surface = static_cast<const MemoryYuvSurface*>(TheoraGetYuvSurface(m));
        TheoraAdvanceFrame(m, 1);
        const int converted = TheoraConvertFrame(m, 0, 1);
        const TheoraStockEntry* e = nullptr;
        for (int i = 0; i < m->StockSize; ++i)
            if (m->Stock[i].Valid.load() && m->Stock[i].FrameNumber == 1) e = &m->Stock[i];
        ASSERT_NE(e, nullptr);
        int differ = 0, untouched = 0;
        for (int y = 0; y < surface->Height; ++y)
            for (int x = 0; x < surface->Width; ++x) {
                const uint8_t luma = surface->Bytes[static_cast<size_t>(y) * surface->Pitch() + 2 * x];
                differ += luma != e->Y[y * std::abs(e->YStride) + x];
                untouched += luma == 0xEE;
            }
        if (format == 0) {
            EXPECT_EQ(converted, 1);
            EXPECT_EQ(m->SurfaceConverted, 1);
            EXPECT_EQ(differ, 0);
        } else {
            EXPECT_EQ(converted, 0);
            EXPECT_EQ(m->SurfaceConverted, 0);
            EXPECT_EQ(untouched, surface->Width * surface->Height);
            ASSERT_EQ(TheoraConvertFrame(m, 1, 0), 1);
            EXPECT_TRUE(MatchesFrame(*TheoraGetFrameImage(m), movie.Frames[1]));
        }
        TheoraClose(m);
    }
    g_ScreenState.DirectDrawObject = savedObject;
    g_DisplayDriver = savedDisplay;
    g_MovieDriver = savedMovie;
}

TEST_F(TheoraMovieTest, ClosingWhileTheThreadDecodesWaitsForIt) {
    MovieRecipe recipe;
    recipe.Frames = 60;
    const TestMovie movie = MakeTestMovie(recipe);
    for (int i = 0; i < 5; ++i) {
        TheoraMovie* m = Open("close.ogv", movie);
        ASSERT_NE(m, nullptr);
        TheoraAdvanceFrame(m, 20 + i);
        TheoraClose(m);
    }
}

void SleepMs(int ms) {
#ifdef _WIN32
    Sleep(static_cast<DWORD>(ms));
#else
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
#endif
}

// Processor time of the whole process so far, in milliseconds.
double ProcessCpuMs() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto Ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return Ms(kernel) + Ms(user);
#else
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1000000.0;
#endif
}

TEST_F(TheoraMovieTest, ThreadsWithAFullStockWaitWithoutUsingTheProcessor) {
    MovieRecipe recipe;
    recipe.Frames = 30;
    const TestMovie movie = MakeTestMovie(recipe);
    std::vector<TheoraMovie*> movies;
    // A file each: writing one file again would cut it short under the movies reading it.
    for (int i = 0; i < 8; ++i) {
        movies.push_back(Open("idle" + std::to_string(i) + ".ogv", movie));
        ASSERT_NE(movies.back(), nullptr);
    }
    for (TheoraMovie* m : movies)
        for (int waited = 0; m->ThreadState.load() != THEORA_STOCK_FULL && waited < 10000; ++waited)
            SleepMs(1);
    for (TheoraMovie* m : movies) ASSERT_EQ(m->ThreadState.load(), THEORA_STOCK_FULL);
    // Eight threads that yielded in a loop would take a core each for the whole time.
    const double before = ProcessCpuMs();
    SleepMs(400);
    const double used = ProcessCpuMs() - before;
    EXPECT_LT(used, 100.0) << "processor time used in 400 ms";
    // Woken by the display frame moving, each thread stocks the frames that came into its window.
    for (TheoraMovie* m : movies) {
        TheoraAdvanceFrame(m, 12);
        EXPECT_EQ(Shown(m, movie), 12);
    }
    for (TheoraMovie* m : movies) TheoraClose(m);
}

TEST_F(TheoraMovieTest, FilesThatAreNoTheoraMovieAreRefused) {
    MovieRecipe soundOnly;
    soundOnly.NoTheora = true;
    soundOnly.SoundSeconds10 = 5;
    const TestMovie noTheora = MakeTestMovie(soundOnly);
    EXPECT_EQ(Open("sound.ogg", noTheora), nullptr);
    EXPECT_TRUE(MovieLogged("End of file while searching for codec headers.")) << MovieLog();

    StartMovieLogCapture();
    TestMovie notOgg;
    notOgg.File = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    EXPECT_EQ(Open("notogg.avi", notOgg), nullptr);
    TestMovie empty;
    EXPECT_EQ(Open("empty.ogv", empty), nullptr);
    EXPECT_EQ(MovieLog(), "");

    // Cut inside the headers: the search runs into the end of the file.
    const TestMovie whole = MakeTestMovie(MovieRecipe{});
    TestMovie cut = whole;
    cut.File.resize(200);
    EXPECT_EQ(Open("cut.ogv", cut), nullptr);
    EXPECT_TRUE(MovieLogged("End of file while searching for codec headers."));
}

// The frame width and height of the identification header (16-bit counts of 16-pixel blocks at
// bytes 10..13 of the first packet) set to the largest the format allows.
TEST_F(TheoraMovieTest, HeadersClaimingHugeFramesAreRefused) {
    TestMovie movie = MakeTestMovie(MovieRecipe{});
    // The first page holds only the identification header: its packet starts after the segment table.
    const int segments = movie.File[26];
    const size_t packet = 27 + segments;
    ASSERT_EQ(std::memcmp(&movie.File[packet], "\x80theora", 7), 0);
    movie.File[packet + 10] = 0xFF;
    movie.File[packet + 11] = 0xFF;
    movie.File[packet + 12] = 0xFF;
    movie.File[packet + 13] = 0xFF;
    // The page checksum is not what a reader checks first, but keep the page whole: recompute it.
    ogg_page page;
    page.header = &movie.File[0];
    page.header_len = static_cast<long>(packet);
    page.body = &movie.File[packet];
    page.body_len = 42;
    ogg_page_checksum_set(&page);
    EXPECT_EQ(Open("huge.ogv", movie), nullptr);
    EXPECT_NE(MovieLog(), "");
}

TEST_F(TheoraMovieTest, DamagedOrTruncatedDataStillPlaysToTheEnd) {
    MovieRecipe recipe;
    recipe.Frames = 40;
    const TestMovie whole = MakeTestMovie(recipe);
    // Cut in the middle of the data: the frames of the whole packets that remain play.
    TestMovie cut = whole;
    cut.File.resize(whole.File.size() * 2 / 3);
    TheoraMovie* m = Open("cut-data.ogv", cut);
    ASSERT_NE(m, nullptr);
    TheoraMovieInfo info;
    TheoraGetInfo(m, &info);
    EXPECT_GT(info.FrameCount, 0);
    EXPECT_LT(info.FrameCount, recipe.Frames);
    for (int f = 1; f < info.FrameCount; ++f) {
        TheoraAdvanceFrame(m, 1);
        ASSERT_EQ(Shown(m, cut), f);
    }
    TheoraClose(m);

    // Bytes overwritten in the middle: pages fail their checksum and are stepped over; showing
    // frames neither hangs nor reads outside the planes.
    TestMovie damaged = whole;
    for (size_t i = damaged.File.size() / 2; i < damaged.File.size() / 2 + 300; ++i) damaged.File[i] ^= 0x5A;
    m = Open("damaged.ogv", damaged);
    ASSERT_NE(m, nullptr) << MovieLog();
    TheoraGetInfo(m, &info);
    for (int f = 1; f < 2 * info.FrameCount; ++f) {
        TheoraAdvanceFrame(m, 1);
        TheoraConvertFrame(m, 1, 0);
    }
    TheoraSeekFrame(m, info.FrameCount - 1);
    TheoraConvertFrame(m, 1, 0);
    TheoraClose(m);
}

}  // namespace
