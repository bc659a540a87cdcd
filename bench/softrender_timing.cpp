// Megapixels per second of the software kernels, timed with the clock alone, for builds without
// Google Benchmark: the 32-bit Windows build, run under Wine. Prints one Markdown table row per
// operation. Built by hand (see bench/results/softrender.md).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "softrender_scenes.h"

int main(int argc, char** argv) {
    // arguments: seconds per operation; the blit loops' instruction set (0 the fastest, 1 baseline,
    // 2 SSE4.1, 3 AVX2)
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.2;
    if (argc > 2 && SetBlitInstructionSet(std::atoi(argv[2])) != 0) {
        std::printf("this processor cannot run instruction set %s\n", argv[2]);
        return 1;
    }
    Setup();
    std::printf("| operation | MP/s |\n|---|---:|\n");
    auto time = [&](const std::string& name, double pixels, const std::function<void()>& run) {
        using Clock = std::chrono::steady_clock;
        run();
        long count = 0;
        const Clock::time_point start = Clock::now();
        double elapsed = 0;
        while (elapsed < seconds) {
            run();
            count++;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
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
