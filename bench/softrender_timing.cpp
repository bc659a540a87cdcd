// Megapixels per second of the software kernels, timed with the clock alone, for builds without
// Google Benchmark: the 32-bit Windows build, run under Wine. Prints one Markdown table row per
// operation. Built by hand (see bench/results/softrender.md).
#include <cstdio>
#include <cstdlib>

#include "softrender_scenes.h"

#ifdef QV_WIN32
// <chrono> does not build with the Shift-JIS execution character set; the library's microsecond
// clock does (millisecond steps before start-up: enough over 0.2 s).
#include "base/clock.h"
static double NowSeconds() { return static_cast<double>(GetMicroCount()) / 1e6; }
#else
#include <chrono>
static double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#endif

int main(int argc, char** argv) {
    // arguments: seconds per operation; the kernels' instruction set (0 the fastest, 1 baseline,
    // 2 SSE4.1, 3 AVX2)
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.2;
    if (argc > 2 && SetKernelInstructionSet(std::atoi(argv[2])) != 0) {
        std::printf("this processor cannot run instruction set %s\n", argv[2]);
        return 1;
    }
    Setup();
    std::printf("| operation | MP/s |\n|---|---:|\n");
    auto time = [&](const std::string& name, double pixels, const std::function<void()>& run) {
        run();
        long count = 0;
        const double start = NowSeconds();
        double elapsed = 0;
        while (elapsed < seconds) {
            run();
            count++;
            elapsed = NowSeconds() - start;
        }
        std::printf("| %s | %.0f |\n", name.c_str(), pixels * count / elapsed / 1e6);
    };
    for (const SoftRenderScene& scene : OurScenes()) {
        scene.prepare();
        time(scene.name, scene.pixels, scene.run);
    }
    for (int f = 0; f < 2; f++) {
        MEMIMG& d = g_Images->dest[f];
        MEMIMG& s = g_Images->plain[f];
        time(std::string("blit640/") + kFormatName[f] + "/copy (memcpy)", kW * kH, [&] {
            for (int y = 0; y < kH; y++)
                std::memcpy(d.Pixels + y * d.Body->Pitch, s.Pixels + y * s.Body->Pitch, static_cast<size_t>(kW) * (f == 0 ? 2 : 4));
        });
    }
    return 0;
}
