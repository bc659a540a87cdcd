// Fuzzes the QVA decoder with arbitrary packed blocks, and checks that the test writer's packer and
// the decoder agree on arbitrary data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "file/qva_format.h"
#include "qva_writer.h"

// A plain byte-at-a-time reading of the code, to hold the library's block copies against.
static int64_t ReferenceDecode(const uint8_t* in, size_t size, std::vector<uint8_t>* out, size_t room) {
    if (size < 9) return -1;
    const uint32_t decoded = QvaGetU32(in);
    const uint32_t packed = QvaGetU32(in + 4);
    const uint8_t escape = in[8];
    if (packed < 9 || packed > size || decoded > room) return -1;
    size_t i = 9, last = 0;
    out->clear();
    while (i < packed) {
        const uint8_t b = in[i++];
        if (b != escape || (i < packed && in[i] == escape)) {
            if (b == escape) ++i;
            out->push_back(b);
        } else {
            if (i >= packed) return -1;
            unsigned c = in[i++];
            if (c > escape) --c;
            size_t length = c >> 3;
            if (c & 4) {
                if (i >= packed) return -1;
                length |= static_cast<size_t>(in[i++]) << 5;
            }
            length += 4;
            size_t distance = 0;
            if ((c & 3) == 3) {
                if (last == 0) return -1;
                distance = last + 1;
            } else {
                for (unsigned k = 0; k <= (c & 3); ++k) {
                    if (i >= packed) return -1;
                    distance |= static_cast<size_t>(in[i++]) << (8 * k);
                }
                distance += 1;
            }
            if (distance > out->size()) return -1;
            for (size_t k = 0; k < length; ++k) out->push_back((*out)[out->size() - distance]);
            last = distance;
        }
        if (out->size() > decoded) return -1;
    }
    return out->size() == decoded ? static_cast<int64_t>(decoded) : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As a packed block; the output is capped so that a large claimed size cannot exhaust memory.
    const int64_t claimed = QvaDecode(data, size, nullptr, 0);
    if (claimed >= 0) {
        const size_t room = static_cast<size_t>(claimed < (1 << 20) ? claimed : (1 << 20));
        std::vector<uint8_t> out(room + 1);  // never a null output, which asks for the size only
        const int64_t r = QvaDecode(data, size, out.data(), room);
        out.resize(room);
        if (r != -1 && r != claimed) __builtin_trap();
        std::vector<uint8_t> expected;
        if (ReferenceDecode(data, size, &expected, room) != r) __builtin_trap();
        if (r >= 0 && expected != out) __builtin_trap();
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
