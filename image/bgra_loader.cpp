// Loader of the library's own raw "BGRA" pictures: 16-byte header, then blue, green, red, alpha
// pixels of 8 or 16 bits per channel, rows top to bottom. Stateless; called by the loader chain.
#include "image/image_loaders.h"

#include <cstring>

#include "base/memory.h"
#include "image/image_stream.h"
#include "image/image_util.h"

int LoadBgraImage(DataStream* stream, GraphImage* image) {
    uint8_t header[16];
    if (!ImageStreamRead(stream, header, 16) || std::memcmp(header, "BGRA", 4) != 0) return -1;
    const uint32_t widths = LoadLE32(header + 4);
    if (widths != 0x08080808u && widths != 0x10101010u) return -1;
    const int channelBytes = widths == 0x08080808u ? 1 : 2;
    const int32_t width = static_cast<int32_t>(LoadLE32(header + 8));
    const int32_t height = static_cast<int32_t>(LoadLE32(header + 12));
    int pitch = 0, bytes = 0, fileRow = 0, fileBytes = 0;
    if (width <= 0 || height <= 0 || !ImageBlockSize(width, 4, &pitch) || !ImageBlockSize(pitch, height, &bytes) ||
        !ImageBlockSize(pitch, channelBytes, &fileRow) || !ImageBlockSize(fileRow, height, &fileBytes))
        return -1;
    if (ImageStreamRemaining(stream) < fileBytes) return -1;
    uint8_t* pixels = static_cast<uint8_t*>(LibraryAlloc(bytes));
    if (pixels == nullptr) return -1;
    if (channelBytes == 1) {
        if (!ImageStreamRead(stream, pixels, bytes)) {
            TrackedFree(pixels);
            return -1;
        }
    } else {
        uint8_t* row = static_cast<uint8_t*>(LibraryAlloc(fileRow));
        bool ok = row != nullptr;
        for (int y = 0; ok && y < height; ++y) {
            ok = ImageStreamRead(stream, row, fileRow);
            // Only the high byte of each little-endian 16-bit channel is kept.
            for (int i = 0; ok && i < pitch; ++i) pixels[static_cast<size_t>(y) * pitch + i] = row[i * 2 + 1];
        }
        if (row) TrackedFree(row);
        if (!ok) {
            TrackedFree(pixels);
            return -1;
        }
    }
    SetColorDataARGB32(&image->Format);
    image->Width = width;
    image->Height = height;
    image->Pitch = pitch;
    image->Pixels = pixels;
    return 0;
}
