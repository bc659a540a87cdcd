// Random typing, edit keys, IME results and pastes with fixed seeds, checked step by step against
// the model of text_model.h: the ring and the key input only ever hold whole characters.
#include <gtest/gtest.h>

#include <random>

#include "text_model.h"

namespace {

TEST(TextModel, RandomEditsMatchTheModel) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        TextChoices pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        TextEditCheck check;
        for (int step = 0; step < 3000; ++step) {
            if (!check.Step(pick)) {
                ADD_FAILURE() << "seed " << seed << ", step " << step << ": " << check.Failure();
                break;
            }
        }
    }
}

}  // namespace
