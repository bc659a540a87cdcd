// Fuzzes the QVA decoder with arbitrary packed blocks, and checks that the test writer's packer and
// the decoder agree on arbitrary data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "file/qva_format.h"
#include "qva_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As a packed block; the output is capped so that a large claimed size cannot exhaust memory.
    const int64_t claimed = QvaDecode(data, size, nullptr, 0);
    if (claimed >= 0) {
        const size_t room = static_cast<size_t>(claimed < (1 << 20) ? claimed : (1 << 20));
        std::vector<uint8_t> out(room);
        const int64_t r = QvaDecode(data, size, out.data(), out.size());
        if (r != -1 && r != claimed) __builtin_trap();
    }
    // Round trip of the input as plain data.
    const std::vector<uint8_t> packed = QvaPack(data, size);
    std::vector<uint8_t> back(size);
    if (QvaDecode(packed.data(), packed.size(), back.data(), back.size()) != static_cast<int64_t>(size)) __builtin_trap();
    for (size_t i = 0; i < size; ++i) {
        if (back[i] != data[i]) __builtin_trap();
    }
    return 0;
}
