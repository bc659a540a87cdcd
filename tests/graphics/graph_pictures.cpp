/*
 * Writes the test pictures into the current directory and decodes them through the loader into
 * expected ARGB pixels. It also reads a graph's pixels back by locking each of its pieces.
 * ReadGraphPixels walks the pieces, texture pieces or 2D surfaces, and ReadRegion copies each
 * piece's rectangle into its place in one buffer, so a divided graph reads as one picture.
 * LargestDifference and Cut compare such buffers, and CheckSplitCells combines them to check a
 * divided load of kSplitPicture.
 */
#include "graph_pictures.h"

#include <cstdio>

#include "../file/qva_writer.h"
#include "../image/image_test_files.h"
#include "base/strutil.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/graphs/surface2d.h"
#include "image/image_read.h"

const TestPicture kTestPictures[7] = {{"grad.png", false}, {"photo.jpg", false}, {"wide.bmp", false},
                                      {"tile.tga", false}, {"raw.dds", true},    {"glass.png", true},
                                      {"pack\\inner.png", false}};

namespace {

// A file that cannot be opened is skipped without any report.
void Write(const char* name, const Bytes& bytes) {
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Colour channel c of pixel (x, y) of a picture seeded by s; never black.
uint8_t Channel(int x, int y, int c, int s) { return static_cast<uint8_t>(16 + (x * (7 + c) + y * (3 + s) + c * 40 + s * 11) % 230); }

// Fills R, G, B bytes pixel after pixel with no row padding, so 40 x 30 gives 3600 bytes before
// encoding.
Bytes RgbPng(int w, int h, int seed) {
    PngRecipe r;
    r.width = w;
    r.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) r.rows.push_back(Channel(x, y, c, seed));
        }
    }
    return EncodePng(r);
}

// Colour type 0 means one grey byte a pixel; glass_a.png made this way supplies glass.png's alpha.
Bytes GreyPng(int w, int h) {
    PngRecipe r;
    r.width = w;
    r.height = h;
    r.colourType = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) r.rows.push_back(static_cast<uint8_t>((x * 37 + y * 91) % 256));
    }
    return EncodePng(r);
}

}  // namespace

void WriteTestPictures() {
    Write("grad.png", RgbPng(40, 30, 1));
    Write("photo.jpg", SampleJpeg(24, 16, false, nullptr));
    {
        // BMP rows are padded to a multiple of four bytes: 33 * 3 = 99 rounds up to 100, and the
        // padding byte stays 0.
        const int w = 33, h = 20, row = (w * 3 + 3) & ~3;
        Bytes data(static_cast<size_t>(row) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) data[static_cast<size_t>(y) * row + x * 3 + c] = Channel(x, y, c, 2);
            }
        }
        Write("wide.bmp", MakeBmp(w, h, 24, 0, {}, data));
    }
    {
        const int w = 17, h = 9;
        Bytes data;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) data.push_back(Channel(x, y, c, 3));
            }
        }
        Write("tile.tga", MakeTga(2, w, h, 24, 0x20, {}, 0, data));
    }
    {
        const int w = 12, h = 10;
        // The fourth mask takes the top byte as alpha, matching the words built below, where alpha
        // is (x * 20 + y * 5) % 256, e.g. 25 at (1, 1).
        const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        Bytes data;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Put32(&data, static_cast<uint32_t>((x * 20 + y * 5) % 256) << 24 |
                                 static_cast<uint32_t>(Channel(x, y, 0, 4)) << 16 |
                                 static_cast<uint32_t>(Channel(x, y, 1, 4)) << 8 | Channel(x, y, 2, 4));
            }
        }
        Write("raw.dds", MakeDds(w, h, 0, data, 32, masks, w * 4));
    }
    Write("glass.png", RgbPng(20, 10, 5));
    Write("glass_a.png", GreyPng(20, 10));
    Write("pack.QVA", QvaBuildArchive({QvaWriterItem{"inner.png", RgbPng(30, 20, 6)}}));
    Write(kSplitPicture, RgbPng(64, 48, 7));
}

bool DecodeExpected(const char* path, int mirror, Pixels* out) {
    GraphImage image, alpha;
    MemFill(&image, 0, sizeof(image));
    MemFill(&alpha, 0, sizeof(alpha));
    const int r = LoadGraphImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, mirror);
    if (r == -1) return false;
    out->width = image.Width;
    out->height = image.Height;
    out->argb.clear();
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            uint32_t p = GetGraphImagePixel(&image, x, y);
            // When the loader answers 0, the top byte comes from bits 16..23 of the alpha
            // picture's pixel, so a red of 0x80 there gives alpha 0x80.
            if (r == 0) {
                p = (p & 0xFFFFFF) | ((GetGraphImagePixel(&alpha, x, y) >> 16) & 0xFF) << 24;
            } else if (image.Format.AW == 0) {
                p |= 0xFF000000u;
            }
            out->argb.push_back(p);
        }
    }
    DisposeGraphImage(&image);
    DisposeGraphImage(&alpha);
    return true;
}

namespace {

// Copies the w x h rectangle at (texelX, texelY) of a surface into out at (graphX, graphY). out
// must already be sized. Locking just the rectangle makes base point at its top-left corner.
bool ReadRegion(HandleValue data, int texelX, int texelY, int graphX, int graphY, int w, int h, Pixels* out) {
    const SurfaceData* d = GetSurfaceData(data);
    if (d == nullptr) return false;
    const RECT rect{texelX, texelY, texelX + w, texelY + h};
    int pitch = 0;
    uint8_t* base = nullptr;
    const ColorData* format = nullptr;
    if (LockSurfaceData(data, &pitch, &base, 0, &rect, &format) != 0) return false;
    const MemImgBody* body = d->MemImgFlag == 1 ? d->Image.Body : nullptr;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * format->PixelByte;
            uint32_t code = 0;
            // Bytes are joined little-endian, so a 16-bit pixel stored as 0x1F, 0x00 gives code
            // 0x001F.
            for (int i = 0; i < format->PixelByte; ++i) code |= static_cast<uint32_t>(p[i]) << (8 * i);
            if (body != nullptr && body->PaletteFlag) {
                // Only a memory image can carry a palette. Its entries are 16-bit when
                // MemImgFormat is 0 and 32-bit otherwise, and the entry is decoded with the
                // surface's format.
                code = body->MemImgFormat == 0 ? static_cast<const uint16_t*>(body->Palette)[code & 0xFF]
                                               : static_cast<const uint32_t*>(body->Palette)[code & 0xFF];
            }
            int r = 0, g = 0, b = 0, a = 255;
            GetColorRGBAFromCode(format, code, &r, &g, &b, format->AW != 0 ? &a : nullptr);
            out->argb[static_cast<size_t>(graphY + y) * out->width + graphX + x] =
                static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                static_cast<uint32_t>(b);
        }
    }
    UnlockSurfaceData(data, &rect);
    return true;
}

}  // namespace

// TextureFlag decides whether Pieces holds texture-piece or 2D-surface handles. The first piece
// that is missing or cannot be locked ends the read with false, leaving out partly filled.
bool ReadGraphPixels(HandleValue graph, Pixels* out) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr) return false;
    out->width = g->Width;
    out->height = g->Height;
    // Starts zeroed, so any place no piece covers reads 0x00000000.
    out->argb.assign(static_cast<size_t>(g->Width) * g->Height, 0);
    for (int i = 0; i < g->PieceCount; ++i) {
        if (g->Flags.TextureFlag) {
            const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
            if (p == nullptr || !ReadRegion(p->SurfaceDataHandle, p->TexelX, p->TexelY, p->GraphX, p->GraphY, p->Width,
                                            p->Height, out)) {
                return false;
            }
        } else {
            const Surface2D* s = GetSurface2D(g->Pieces[i]);
            if (s == nullptr ||
                !ReadRegion(s->SurfaceDataHandle, s->SurfaceX, s->SurfaceY, s->GraphX, s->GraphY, s->Width, s->Height,
                            out)) {
                return false;
            }
        }
    }
    return true;
}

int LargestDifference(const Pixels& a, const Pixels& b, bool withAlpha) {
    if (a.width != b.width || a.height != b.height || a.argb.size() != b.argb.size()) return -1;
    int largest = 0;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        // Shifts 0, 8 and 16 cover blue, green and red, and 24 adds alpha. For example, 0xFF102030
        // against 0x00102035 gives 5 without alpha and 255 with it.
        for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8) {
            const int d = static_cast<int>((a.argb[i] >> shift) & 0xFF) - static_cast<int>((b.argb[i] >> shift) & 0xFF);
            if (d > largest) largest = d;
            if (-d > largest) largest = -d;
        }
    }
    return largest;
}

// The rectangle must lie inside p, since At indexes unchecked. Mirroring reads each row right to
// left: with x 0 and w 4, output column 0 takes source column 3.
Pixels Cut(const Pixels& p, int x, int y, int w, int h, bool mirror) {
    Pixels c;
    c.width = w;
    c.height = h;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) c.argb.push_back(p.At(mirror ? x + w - 1 - i : x + i, y + j));
    }
    return c;
}

// Cell i is at column i % columns and row i / columns; with 8 columns of 8 x 6 cells, cell 10 is
// cut from (16, 6). Each wrong index is followed by a space.
std::string CheckSplitCells(const HandleValue* handles, int count, int columns, int w, int h) {
    Pixels expected;
    if (!DecodeExpected(kSplitPicture, 0, &expected)) return "the picture is not decoded";
    std::string wrong;
    for (int i = 0; i < count; ++i) {
        Pixels read;
        if (!ReadGraphPixels(handles[i], &read) ||
            LargestDifference(read, Cut(expected, i % columns * w, i / columns * h, w, h, false), false) != 0) {
            wrong += std::to_string(i) + " ";
        }
    }
    return wrong;
}
