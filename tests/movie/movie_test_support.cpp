// Shared pieces of the movie tests (see movie_test_support.h).
#include "movie_test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "base/platform.h"

// Text gathered while the capture runs; CaptureLog appends to it under g_movieLogMutex.
static std::string g_movieLog;
static std::mutex g_movieLogMutex;

static void CaptureLog(const char* text) {
    std::lock_guard<std::mutex> lock(g_movieLogMutex);
    // Every CR is dropped, so a line ending "a\r\n" is stored as "a\n".
    for (const char* p = text; *p; ++p)
        if (*p != '\r') g_movieLog += *p;
}

void StartMovieLogCapture() {
    g_Log.UserWindowFlag = 1;
    // Emptied before the sink is installed, so text from an earlier capture cannot satisfy
    // MovieLogged.
    g_movieLog.clear();
    SetDebugOutputSink(CaptureLog);
}

void StopMovieLogCapture() {
    SetDebugOutputSink(nullptr);
    g_Log.UserWindowFlag = 0;
}

bool MovieLogged(const std::string& text) { return g_movieLog.find(text) != std::string::npos; }
const std::string& MovieLog() { return g_movieLog; }

std::string WriteTestMovie(const std::string& name, const TestMovie& movie) {
    WriteFileBytes(name, movie.File);
    return name;
}

static int PixelChannel(const GraphImage& image, int x, int y, int shift) {
    // Rows lie Pitch bytes apart and pixels 4 bytes wide; memcpy reads the word whatever its
    // alignment, and shift 0, 8 or 16 picks blue, green or red.
    const uint8_t* row = static_cast<const uint8_t*>(image.Pixels) + static_cast<size_t>(y) * image.Pitch;
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    return static_cast<int>((v >> shift) & 0xFF);
}

int ShownFrame(const GraphImage& image, const TestMovie& movie) {
    // The middle of each half of the top band, away from block edges.
    const int low = PixelChannel(image, image.Width / 4, image.Height / 4, 8);
    // The band is grey, so green alone stands for the level.
    const int high = PixelChannel(image, image.Width * 3 / 4, image.Height / 4, 8);
    for (size_t f = 0; f < movie.Frames.size(); ++f) {
        const int frame = static_cast<int>(f);
        // Both halves must lie within 5 of frame f's levels; with levels 14 apart at most one
        // level per half fits, so the low and high four bits name one frame.
        if (std::abs(low - FrameMarkLevel(frame, 0)) < 6 && std::abs(high - FrameMarkLevel(frame, 1)) < 6) return frame;
    }
    return -1;
}

bool MatchesFrame(const GraphImage& image, const SourceFrame& frame) {
    int worst = 0;
    double total = 0;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x) {
            const uint32_t s = frame.At(x, y);
            for (int shift = 0; shift <= 16; shift += 8) {
                const int d = std::abs(PixelChannel(image, x, y, shift) - static_cast<int>((s >> shift) & 0xFF));
                if (d > worst) worst = d;
                total += d;
            }
        }
    // Averaged over three channels of every pixel, e.g. 64 x 48 gives 9216 values.
    const double mean = total / (3.0 * frame.Width * frame.Height);
    return worst <= kCodecPeakError && mean <= kCodecMeanError;
}

double SoundTrackSnr(const uint8_t* pcm, size_t samples, const TestMovie& movie, size_t first) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < samples; ++i) {
        // Two bytes, low first, sign-extended through int16_t.
        const int got = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        const int want = first + i < movie.Sound.size() ? movie.Sound[first + i] : 0;
        signal += static_cast<double>(want) * want;
        noise += static_cast<double>(got - want) * (got - want);
    }
    // Zero error energy would divide by zero, so 1000 marks exact agreement.
    return noise == 0 ? 1000.0 : 10.0 * std::log10(signal / noise);
}
