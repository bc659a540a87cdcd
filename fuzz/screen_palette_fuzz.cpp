// Fuzzes the palette file reader of the 8-bit screen: the input is written as a file and read
// through the file set the way the screen palette is loaded.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "file/file_access.h"
#include "graphics/device/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qv-fuzz-palette-" + std::to_string(getpid()) + ".bmp";
    static bool ready = false;
    if (!ready) {
        SelectFileAccessTable(nullptr);
        ready = true;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    uint8_t entries[256][4] = {};
    LoadBmpPalette(path.c_str(), entries);
    return 0;
}
