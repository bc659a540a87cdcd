// Writes the seed corpus of the text-input fuzzer: runs of random steps of the model checker, each
// saved as the bytes from which the fuzzer's input reader gives back the same choices (it takes
// the bytes of a number from the end of the input, the most significant first).
// Usage: input_fuzz_seeds CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text_model.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> taken;  // in the order the reader takes them
        TextChoices pick = [&](int low, int high) {
            const int value = std::uniform_int_distribution<int>(low, high)(random);
            const uint32_t range = static_cast<uint32_t>(high - low), offset = static_cast<uint32_t>(value - low);
            int bytes = 0;
            while (bytes < 4 && (range >> (8 * bytes)) > 0) ++bytes;
            for (int i = bytes - 1; i >= 0; --i) taken.push_back(static_cast<uint8_t>(offset >> (8 * i)));
            return value;
        };
        TextEditCheck check;
        // Short runs and long ones, all within the input length the fuzzer is run with (8192).
        const size_t limit = seed <= 8 ? 1000 : 4000;
        while (taken.size() < limit) {
            if (!check.Step(pick)) {
                std::fprintf(stderr, "seed %u: %s\n", seed, check.Failure().c_str());
                return 1;
            }
        }
        const std::vector<uint8_t> file(taken.rbegin(), taken.rend());
        const std::string path = std::string(argv[1]) + "/steps" + std::to_string(seed);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    return 0;
}
