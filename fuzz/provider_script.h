// Seed inputs for the harnesses that read their input with FuzzedDataProvider. Put writes a value
// of the range [low, high] as ConsumeIntegralInRange takes it: from the end of the input, the most
// significant byte first, as many bytes as the range needs. The file holds the bytes in reverse,
// so that the harness reads the values back in the order they were put.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ProviderScript {
public:
    void Put(int64_t value, int64_t low, int64_t high) {
        const uint64_t range = static_cast<uint64_t>(high - low), v = static_cast<uint64_t>(value - low);
        int bytes = 0;
        while (bytes < 8 && (range >> (8 * bytes)) > 0) ++bytes;
        for (int i = bytes - 1; i >= 0; --i) read_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Bytes put so far.
    size_t Size() const { return read_.size(); }
    // Writes the input file; false when it cannot be written.
    bool Save(const std::string& path) const {
        const std::vector<uint8_t> file(read_.rbegin(), read_.rend());
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
        return std::fclose(f) == 0 && written;
    }

private:
    std::vector<uint8_t> read_;  // in the order the harness reads them
};
