// Writes the image fuzz seeds: one small valid file of each kind, made by the test builders.
// Usage: image_fuzz_seeds <directory>
#include <cstdio>
#include <string>

#include "image_test_files.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    for (const SeedFile& seed : MakeSeedFiles()) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
