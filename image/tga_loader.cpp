// TGA loader: colour-mapped and true-colour pictures, plain or run-length, of 16, 24 or 32 bits.
// TGA has no signature, so the header must look plausible; the chain runs this loader late.
// Stateless; called by the loader chain.
#include <cstring>

#include "base/memory.h"
#include "image/image_loaders.h"
#include "image/image_stream.h"
#include "image/image_util.h"

namespace {

// Every block the loader allocates, so one FailTga call can free whatever exists on any error
// path.
struct TgaBlocks {
    uint8_t* pixels;
    uint8_t* table;
    uint8_t* packed;
    uint8_t* turned;
};

// Returns -1 so that a failure path can end with a single return statement.
int FailTga(TgaBlocks* b) {
    if (b->pixels) TrackedFree(b->pixels);
    if (b->table) TrackedFree(b->table);
    if (b->packed) TrackedFree(b->packed);
    if (b->turned) TrackedFree(b->turned);
    return -1;
}

void SetTgaFormat(ColorData* f, int bits) {
    std::memset(f, 0, sizeof *f);
    if (bits == 16) {
        // 5-5-5 layout: bits 10 to 14 red, 5 to 9 green, 0 to 4 blue.
        SetColorDataFromMasks(f, 16, 0x7C00, 0x3E0, 0x1F, 0);  // the attribute bit stays a none bit
    } else {
        SetColorDataRGB24(f);
        // 32 bits is the 24-bit layout plus alpha in the top byte.
        if (bits == 32) {
            f->ColorBitDepth = 32;
            f->PixelByte = 4;
            f->AW = 8;
            f->AL = 24;
            f->AM = 0xFF000000u;
        }
    }
}

// Decodes run-length packets into `out` (count pixels of `bytes`); false when the data ends first.
bool DecodeTgaRuns(const uint8_t* data, int size, uint8_t* out, int count, int bytes, const uint8_t* table) {
    // In a colour-mapped file each packet value is a one-byte index; otherwise it is a whole
    // pixel.
    const int valueBytes = table ? 1 : bytes;
    int pos = 0;
    int done = 0;
    while (done < count) {
        if (pos >= size) return false;
        const uint8_t h = data[pos++];
        // The low 7 bits hold the count minus one: 0x83 is a run of 4 copies of one value, and
        // 0x02 is 3 literal values.
        int n = (h & 0x7F) + 1;
        // A packet that runs past the last pixel is cut at the image's end.
        if (n > count - done) n = count - done;
        const int values = (h & 0x80) ? 1 : n;
        // Checks that all of the packet's values are present before any of them is copied.
        if (size - pos < values * valueBytes) return false;
        for (int i = 0; i < n; ++i) {
            const uint8_t* v = data + pos + ((h & 0x80) ? 0 : i * valueBytes);
            const uint8_t* src = table ? table + static_cast<size_t>(*v) * bytes : v;
            std::memcpy(out + static_cast<size_t>(done + i) * bytes, src, bytes);
        }
        pos += values * valueBytes;
        done += n;
    }
    return true;
}

}  // namespace

int LoadTgaImage(DataStream* stream, GraphImage* image) {
    TgaBlocks b = {};
    const int length = ImageStreamRemaining(stream);
    const int start = ImageStreamTell(stream);
    if (length < 18) return -1;
    bool footer = false;
    // A footer is recognised only in the last 26 bytes, and only when the first 4 of them are
    // zero; the run-length path then leaves those bytes out of its data.
    if (length >= 18 + 26) {
        uint8_t tail[26];
        ImageStreamSeek(stream, start + length - 26, 0);
        if (ImageStreamRead(stream, tail, 26))
            footer = std::memcmp(tail + 8, "TRUEVISION-XFILE", 16) == 0 && LoadLE32(tail) == 0;
    }
    ImageStreamSeek(stream, start, 0);
    uint8_t h[18];
    if (!ImageStreamRead(stream, h, 18)) return -1;
    const int idLength = h[0];
    const int mapType = h[1];
    const int type = h[2];
    const int mapFirst = LoadLE16(h + 3);
    const int mapLength = LoadLE16(h + 5);
    const int mapEntryBits = h[7];
    const int width = LoadLE16(h + 12);
    const int height = LoadLE16(h + 14);
    const int depth = h[16];
    const int descriptor = h[17];
    if (type != 1 && type != 2 && type != 9 && type != 10) return -1;
    // With no signature, the header must look plausible: both origin fields zero and no side over
    // 8192.
    if (LoadLE16(h + 8) != 0 || LoadLE16(h + 10) != 0 || width > 8192 || height > 8192) return -1;
    const bool mapped = type == 1 || type == 9;
    const int bits = mapped ? mapEntryBits : depth;
    if (bits != 16 && bits != 24 && bits != 32) return -1;
    if (width == 0 || height == 0) return -1;
    // Indices are read one byte each; wider indices cannot be held.
    if (mapped && depth != 8) return -1;

    const int bytes = bits / 8;
    const int rowBytes = bytes * width;
    const int imageBytes = rowBytes * height;  // at most 4 x 8192 x 8192, fits
    const int count = width * height;
    b.pixels = static_cast<uint8_t*>(LibraryAlloc(imageBytes));
    if (b.pixels == nullptr) return -1;
    // Skips the image ID field.
    ImageStreamSeek(stream, ImageStreamTell(stream) + idLength, 0);
    const int mapEntryBytes = (mapEntryBits + 7) / 8;
    if (mapped) {
        // The table always has 256 zeroed entries, so indices with no map entry read as zero, and
        // map entries above index 255 are dropped.
        b.table = static_cast<uint8_t*>(LibraryCalloc(256 * bytes));
        if (b.table == nullptr) return FailTga(&b);
        if (mapType != 0) {
            for (int i = 0; i < mapLength; ++i) {
                uint8_t entry[4];
                if (!ImageStreamRead(stream, entry, bytes)) return FailTga(&b);
                const int index = mapFirst + i;
                if (index <= 255) std::memcpy(b.table + index * bytes, entry, bytes);
            }
        }
    } else if (mapType != 0) {
        // A colour map in a true-colour file is skipped unread.
        ImageStreamSeek(stream, ImageStreamTell(stream) + mapLength * mapEntryBytes, 0);
    }

    if (type == 2) {
        if (!ImageStreamRead(stream, b.pixels, imageBytes)) return FailTga(&b);
    } else if (type == 1) {
        b.packed = static_cast<uint8_t*>(LibraryAlloc(count));
        if (b.packed == nullptr || !ImageStreamRead(stream, b.packed, count)) return FailTga(&b);
        // One index byte per pixel, looked up in the table.
        for (int i = 0; i < count; ++i) std::memcpy(b.pixels + static_cast<size_t>(i) * bytes, b.table + b.packed[i] * bytes, bytes);
    } else {
        int rest = ImageStreamRemaining(stream);
        // With 1000 bytes left and a footer, 974 are taken as run-length data.
        if (footer) rest = rest > 26 ? rest - 26 : 0;
        // Asks for at least one byte, so an empty remainder still gets a block.
        b.packed = static_cast<uint8_t*>(LibraryAlloc(rest > 0 ? rest : 1));
        if (b.packed == nullptr || !ImageStreamRead(stream, b.packed, rest)) return FailTga(&b);
        if (!DecodeTgaRuns(b.packed, rest, b.pixels, count, bytes, type == 9 ? b.table : nullptr)) return FailTga(&b);
    }
    if (b.packed) TrackedFree(b.packed);
    b.packed = nullptr;
    if (b.table) TrackedFree(b.table);
    b.table = nullptr;

    // Bit 0x20 clear means the first row stored is the bottom one; bit 0x10 means each row is
    // stored right to left.
    const bool bottomUp = !(descriptor & 0x20);
    const bool rightToLeft = (descriptor & 0x10) != 0;
    if (bottomUp || rightToLeft) {
        b.turned = static_cast<uint8_t*>(LibraryAlloc(imageBytes));
        if (b.turned == nullptr) return FailTga(&b);
        for (int r = 0; r < height; ++r) {
            const uint8_t* s = b.pixels + static_cast<size_t>(r) * rowBytes;
            // Row r lands at height - 1 - r when the file is bottom-up: with height 3, rows 0, 1
            // and 2 go to 2, 1 and 0.
            uint8_t* d = b.turned + static_cast<size_t>(bottomUp ? height - 1 - r : r) * rowBytes;
            if (!rightToLeft) {
                std::memcpy(d, s, rowBytes);
                continue;
            }
            for (int c = 0; c < width; ++c) std::memcpy(d + (width - 1 - c) * bytes, s + c * bytes, bytes);
        }
        TrackedFree(b.pixels);
        b.pixels = b.turned;
    }
    SetTgaFormat(&image->Format, bits);
    image->Width = width;
    image->Height = height;
    // Rows are stored without padding, so the pitch is width x bytes.
    image->Pitch = rowBytes;
    image->Pixels = b.pixels;
    return 0;
}
