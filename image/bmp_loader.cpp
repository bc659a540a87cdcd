// BMP loader: decodes 8- and 4-bit run-length and 4-, 8- and 24-bit uncompressed bitmaps itself and
// hands every other kind (1-, 16- and 32-bit, bit fields, other compressions) to GDI. Every result
// runs top to bottom. Every size, offset and run is checked against the data actually read.
// Stateless; first in the loader chain.
#include <climits>
#include <cstring>

#include "base/memory.h"
#include "image/bmp_gdi.h"
#include "image/image_loaders.h"
#include "image/image_stream.h"
#include "image/image_util.h"

namespace {

struct BmpLoad {
    uint8_t* info;  // info header + colour table or masks (BITMAPINFO layout)
    uint8_t* data;  // pixel data, offset to end of stream
    int dataSize;
    uint8_t* out;
};

int FailBmp(BmpLoad* b) {
    if (b->info) TrackedFree(b->info);
    if (b->data) TrackedFree(b->data);
    if (b->out) TrackedFree(b->out);
    return -1;
}

void SetPaletteFromTable(ColorData* f, const uint8_t* table, int entries) {
    std::memset(f, 0, sizeof *f);
    SetColorDataPalette8(f);
    for (int i = 0; i < entries; ++i) f->Palette[i] = ColorPaletteEntry{table[i * 4], table[i * 4 + 1], table[i * 4 + 2], 0};
}

// Run-length decoding (8 bits, or 4 bits two indices per byte) into a cleared block of one byte
// per pixel. Codes are followed in stored row order; writes outside the picture are dropped and
// decoding ends where the data ends.
void DecodeBmpRuns(const uint8_t* data, int size, uint8_t* out, int pitch, int width, int rows, bool bottomUp, bool four) {
    int x = 0, r = 0;
    int pos = 0;
    auto put = [&](int value) {
        if (x >= 0 && x < width && r >= 0 && r < rows) out[static_cast<size_t>(bottomUp ? rows - 1 - r : r) * pitch + x] = static_cast<uint8_t>(value);
        ++x;
    };
    while (size - pos >= 2 && r < rows) {
        const int n = data[pos], c = data[pos + 1];
        pos += 2;
        if (n > 0) {
            for (int i = 0; i < n && x < width; ++i) put(four ? ((i & 1) ? c & 0xF : c >> 4) : c);
            continue;
        }
        if (c == 0) {
            x = 0;
            ++r;
        } else if (c == 1) {
            break;
        } else if (c == 2) {
            if (size - pos < 2) break;
            // Past the right edge nothing more is drawn on this row; keeps x from growing without end.
            x = x + data[pos] > width ? width : x + data[pos];
            r += data[pos + 1];
            pos += 2;
        } else {
            const int literalBytes = four ? (c + 1) / 2 : c;
            if (size - pos < literalBytes) break;
            for (int i = 0; i < c && x < width; ++i) {
                const int b = data[pos + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? b & 0xF : b >> 4) : b);
            }
            pos += literalBytes;
            pos += pos & 1;  // the next pair starts on a 2-byte boundary of the data
        }
    }
}

// The DIB pitch and block size of the stored rows; false when they do not fit in an int or the
// data holds fewer bytes.
bool StoredRowsFit(int width, int bitCount, int rows, int dataSize, int* pitch, int* bytes) {
    return ImageRowPitch(width, bitCount, pitch) && ImageBlockSize(*pitch, rows, bytes) && dataSize >= *bytes;
}

}  // namespace

int LoadBmpImage(DataStream* stream, GraphImage* image) {
    BmpLoad b = {};
    const int length = ImageStreamRemaining(stream);
    const int start = ImageStreamTell(stream);
    uint8_t fileHeader[14];
    if (!ImageStreamRead(stream, fileHeader, 14) || fileHeader[0] != 'B' || fileHeader[1] != 'M') return -1;
    uint8_t head[44];
    if (!ImageStreamRead(stream, head, 44)) return -1;
    const uint32_t headerSize = LoadLE32(head);
    const int32_t width = static_cast<int32_t>(LoadLE32(head + 4));
    const int32_t height = static_cast<int32_t>(LoadLE32(head + 8));
    const int bitCount = LoadLE16(head + 14);
    const uint32_t compression = LoadLE32(head + 16);
    if (headerSize < 40 || headerSize > static_cast<uint32_t>(length) - 14) return -1;
    if (width <= 0 || height == 0 || height == INT32_MIN) return -1;
    const int rows = height < 0 ? -height : height;
    const bool bottomUp = height > 0;
    const bool runLength = compression == 1 || compression == 2;

    // The working copy: header, then the colour table (room for 256 entries whenever a palette is
    // taken from it) or the three masks.
    const bool masks = bitCount > 8 && (bitCount == 16 || bitCount == 32 || compression == 3);
    const int infoSize = bitCount <= 8 || runLength ? 1068 : masks ? 52 : 44;
    b.info = static_cast<uint8_t*>(LibraryCalloc(infoSize));
    if (b.info == nullptr) return -1;
    std::memcpy(b.info, head, 44);
    if (bitCount <= 8) {
        // The table follows the header, whatever kind of header the file has.
        ImageStreamSeek(stream, start + 14 + static_cast<int>(headerSize), 0);
        if (!ImageStreamRead(stream, b.info + 40, (1 << bitCount) * 4)) return FailBmp(&b);
    } else if (masks && !ImageStreamRead(stream, b.info + 44, 8)) {
        return FailBmp(&b);
    }

    const uint32_t offset = LoadLE32(fileHeader + 10);
    if (offset > static_cast<uint32_t>(length)) return FailBmp(&b);
    ImageStreamSeek(stream, start + static_cast<int>(offset), 0);
    b.dataSize = ImageStreamRemaining(stream);
    b.data = static_cast<uint8_t*>(LibraryAlloc(b.dataSize > 0 ? b.dataSize : 1));
    if (b.data == nullptr || !ImageStreamRead(stream, b.data, b.dataSize)) return FailBmp(&b);

    const uint8_t* table = b.info + 40;
    GraphImage result = {};
    result.Width = width;
    result.Height = rows;

    if (compression == 1 || compression == 2) {
        const bool four = compression == 2;
        int pitch = 0, bytes = 0;
        if (!ImageRowPitch(width, 8, &pitch) || !ImageBlockSize(pitch, rows, &bytes)) return FailBmp(&b);
        b.out = static_cast<uint8_t*>(LibraryCalloc(bytes));
        if (b.out == nullptr) return FailBmp(&b);
        DecodeBmpRuns(b.data, b.dataSize, b.out, pitch, width, rows, bottomUp, four);
        SetPaletteFromTable(&result.Format, table, four ? 16 : 256);
        result.Pitch = pitch;
    } else if (compression == 0 && (bitCount == 4 || bitCount == 8 || bitCount == 24)) {
        int srcPitch = 0, srcBytes = 0;
        if (!StoredRowsFit(width, bitCount, rows, b.dataSize, &srcPitch, &srcBytes)) return FailBmp(&b);
        if (bitCount == 4) {
            int pitch = 0, bytes = 0;
            if (!ImageRowPitch(width, 8, &pitch) || !ImageBlockSize(pitch, rows, &bytes)) return FailBmp(&b);
            b.out = static_cast<uint8_t*>(LibraryAlloc(bytes));
            if (b.out == nullptr) return FailBmp(&b);
            for (int r = 0; r < rows; ++r) {
                const uint8_t* s = b.data + static_cast<size_t>(r) * srcPitch;
                uint8_t* d = b.out + static_cast<size_t>(bottomUp ? rows - 1 - r : r) * pitch;
                for (int x = 0; x < width; ++x) d[x] = (x & 1) ? s[x / 2] & 0xF : s[x / 2] >> 4;
            }
            SetPaletteFromTable(&result.Format, table, 16);
            result.Pitch = pitch;
        } else {
            if (bitCount == 8)
                SetPaletteFromTable(&result.Format, table, 256);
            else
                SetColorDataRGB24(&result.Format);
            result.Pitch = srcPitch;
            if (bottomUp) {
                b.out = static_cast<uint8_t*>(LibraryAlloc(srcBytes));
                if (b.out == nullptr) return FailBmp(&b);
                for (int r = 0; r < rows; ++r)
                    std::memcpy(b.out + static_cast<size_t>(rows - 1 - r) * srcPitch, b.data + static_cast<size_t>(r) * srcPitch, srcPitch);
            } else {
                // Top-down rows are already in place: the data block becomes the pixel block.
                b.out = b.data;
                b.data = nullptr;
            }
        }
    } else {
        // GDI reads as many rows as the header describes (uncompressed and bit-field rows), and
        // as many bytes as the image size claims for the kinds it decompresses itself.
        if (compression == 0 || compression == 3) {
            int srcPitch = 0, srcBytes = 0;
            if (!StoredRowsFit(width, bitCount, rows, b.dataSize, &srcPitch, &srcBytes)) return FailBmp(&b);
        } else if (LoadLE32(b.info + 20) > static_cast<uint32_t>(b.dataSize)) {
            StoreLE32(b.info + 20, static_cast<uint32_t>(b.dataSize));
        }
        // GDI reads as much header and colour table as these two fields claim; the working copy
        // holds a 40-byte header and at most the full table, so it must say exactly that.
        StoreLE32(b.info, 40);
        const uint32_t colours = LoadLE32(b.info + 32);
        if (bitCount > 8 || colours > (1u << bitCount)) StoreLE32(b.info + 32, 0);
        const int rc = ConvertBmpThroughGdi(b.info, b.data, width, height, &result);
        TrackedFree(b.data);
        b.data = nullptr;
        if (rc != 0) return FailBmp(&b);
        b.out = static_cast<uint8_t*>(result.Pixels);
    }
    if (b.data) TrackedFree(b.data);
    TrackedFree(b.info);
    result.Pixels = b.out;
    *image = result;
    return 0;
}
