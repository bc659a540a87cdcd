// Text input and the key-input editor: the input chooses random steps (Shift-JIS characters with
// second bytes of every kind, edit keys, IME results of any length into a ring in any state, reads,
// Shift, clipboard texts, key inputs of any length limit) and every step is checked against the
// model of tests/input/text_model.h; the first difference is printed and aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "text_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TextChoices pick = [&input](int low, int high) { return input.ConsumeIntegralInRange<int>(low, high); };
    TextEditCheck check;
    while (input.remaining_bytes() > 0) {
        if (!check.Step(pick)) {
            std::fprintf(stderr, "text input differs from its model %s\n", check.Failure().c_str());
            std::abort();
        }
    }
    return 0;
}
