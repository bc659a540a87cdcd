// Host form of the movie driver: there is no video memory and no DirectShow, so every call
// refuses (tests install fakes in g_MovieDriver).
#include "movie/movie_driver.h"

#include <time.h>

#include "base/clock.h"

namespace {
constexpr long kRefused = -1;
}

MovieDriver MakePlatformMovieDriver() {
    MovieDriver d{};
    d.CreateFourCCSurface = [](void*, int, int, uint32_t, void** surface) -> long {
        *surface = nullptr;
        return kRefused;
    };
    d.CreateSession = [](void** session) -> long {
        *session = nullptr;
        return kRefused;
    };
    d.ReleaseSession = [](void*) {};
    d.MicroCount = []() -> uint64_t {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    };
    d.MilliCount = []() -> uint32_t { return GetMilliCount(); };
    d.CreateUpdateEvent = []() -> void* { return nullptr; };
    d.CloseUpdateEvent = [](void*) {};
    return d;
}

MovieDriver g_MovieDriver = MakePlatformMovieDriver();
