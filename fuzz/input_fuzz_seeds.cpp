// Writes the seed corpus of the text-input fuzzer: runs of random steps of the model checker, each
// saved as the bytes from which the fuzzer's input reader gives back the same choices.
// Usage: input_fuzz_seeds CORPUS_DIR
#include <cstdio>
#include <random>
#include <string>

#include "provider_script.h"
#include "text_model.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        ProviderScript taken;
        TextChoices pick = [&](int low, int high) {
            const int value = std::uniform_int_distribution<int>(low, high)(random);
            taken.Put(value, low, high);
            return value;
        };
        TextEditCheck check;
        // Short runs and long ones, all within the input length the fuzzer is run with (8192).
        const size_t limit = seed <= 8 ? 1000 : 4000;
        while (taken.Size() < limit) {
            if (!check.Step(pick)) {
                std::fprintf(stderr, "seed %u: %s\n", seed, check.Failure().c_str());
                return 1;
            }
        }
        if (!taken.Save(std::string(argv[1]) + "/steps" + std::to_string(seed))) return 1;
    }
    return 0;
}
