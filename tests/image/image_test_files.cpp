/*
 * Builds small picture files in memory for the loader tests. PNG goes through libpng's writer with
 * a callback that appends to a vector. JPEG goes through libjpeg's memory destination. BMP, TGA,
 * the BGRA kind and DDS are assembled by appending little-endian header fields with Put16/Put32,
 * followed by the caller's table and pixel bytes. MakeSeedFiles calls these builders to produce
 * one small sample of each kind. Each builder returns a new Bytes and keeps no state between
 * calls.
 */
#include "image_test_files.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

// Appends the low byte first and drops bits above 16, so 0x12345 appends 0x45, 0x23.
void Put16(Bytes* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
// Two Put16 calls with the low half first, so 0x11223344 becomes 44 33 22 11.
void Put32(Bytes* b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// libpng output callback: the io pointer is the Bytes given to png_set_write_fn, and each block
// libpng emits is appended to it.
static void PngWrite(png_structp png, png_bytep data, png_size_t size) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// Everything already lands in the vector, so there is nothing to flush.
static void PngFlush(png_structp) {}

Bytes EncodePng(const PngRecipe& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng longjmps here on an error. Whatever was written so far is dropped, and an empty Bytes
    // is returned as the failure result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // The palette is taken in whole r, g, b triples, and one or two trailing bytes are ignored.
    // For example, 9 bytes give 3 entries and 10 bytes also give 3.
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3) pal.push_back(png_color{s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    if (!s.trns.empty()) {
        // For palette images, trns is passed as is: one alpha byte per entry, starting with entry
        // 0.
        if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
        } else {
            png_color_16 key = {};
            // Reads two bytes as a big-endian value, so {0, 9} gives 9. trns therefore needs at
            // least 2 bytes for grey and 6 for RGB.
            auto be = [&](size_t i) { return static_cast<png_uint_16>(s.trns[i] << 8 | s.trns[i + 1]); };
            if (s.colourType == PNG_COLOR_TYPE_GRAY) {
                key.gray = be(0);
            } else {
                key.red = be(0);
                key.green = be(2);
                key.blue = be(4);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    // libpng computes the row size from IHDR, for example 4 pixels of 8-bit RGB give 12. rows must
    // hold height times this many bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(s.height);
    // libpng's row pointers are non-const, although writing only reads from them.
    for (int y = 0; y < s.height; ++y) rows[y] = const_cast<png_bytep>(s.rows.data() + y * rowBytes);
    // When interlace is set, libpng builds the Adam7 passes itself from these full rows.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Uses libjpeg's standard error manager, whose default error exit ends the process instead of
// returning to the caller.
Bytes EncodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows mem while compressing, and size holds the final length after
    // jpeg_finish_compress. The bytes are copied out and then freed below.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // One component means grey, four means CMYK, and any other count is treated as RGB.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it has to come after the colour space is set.
    // Quality and progression then override the defaults.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Each row starts at next_scanline * width * components bytes. The product is computed in
        // size_t so large pictures do not overflow int.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

// Makes a smooth gradient: red rises from 40 to 200 across the width, green falls from 200 to 50
// down the height, and blue stays at 90. For width 16, x = 15 gives 40 + 15*160/15 = 200. The
// width > 1 and height > 1 guards avoid dividing by zero for one-pixel pictures.
Bytes SampleJpeg(int width, int height, bool progressive, std::vector<uint8_t>* source) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(40 + x * 160 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>(200 - y * 150 / (height > 1 ? height - 1 : 1));
            p[2] = 90;
        }
    // The caller gets the uncompressed pixels so it can compare them with the lossy decode.
    if (source) *source = px;
    return EncodeJpeg(px.data(), width, height, 3, 95, progressive);
}

// The pixel data offset is 14 + headerSize + table size, for example 54 with a 40-byte header and
// no table. The file size field adds the data length to this offset.
Bytes MakeBmp(int width, int height, int bitCount, uint32_t compression, const Bytes& table, const Bytes& data,
              int headerSize) {
    Bytes b = {'B', 'M'};
    const uint32_t offset = 14 + static_cast<uint32_t>(headerSize) + static_cast<uint32_t>(table.size());
    Put32(&b, offset + static_cast<uint32_t>(data.size()));
    Put32(&b, 0);
    Put32(&b, offset);
    Put32(&b, static_cast<uint32_t>(headerSize));
    Put32(&b, static_cast<uint32_t>(width));
    // A negative height is stored as its two's-complement bits, so -2 becomes 0xFFFFFFFE, which
    // BMP readers take as a top-down picture.
    Put32(&b, static_cast<uint32_t>(height));
    Put16(&b, 1);
    Put16(&b, static_cast<uint32_t>(bitCount));
    Put32(&b, compression);
    Put32(&b, static_cast<uint32_t>(data.size()));
    Put32(&b, 2835);
    Put32(&b, 2835);
    Put32(&b, 0);
    Put32(&b, 0);
    // Pads the info header with zeros up to headerSize, or cuts it back if headerSize is below 40.
    // With 40 the size is already 54, so nothing changes.
    b.resize(14 + static_cast<size_t>(headerSize), 0);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Builds an 18-byte header with the colour map starting at index 0 and the origin at 0, 0. The map
// length is map bytes divided by bytes per entry, so 6 bytes of 24-bit entries give 2, and
// mapEntryBits 0 gives 0.
Bytes MakeTga(int type, int width, int height, int depth, int descriptor, const Bytes& colourMap, int mapEntryBits,
              const Bytes& data, int idLength) {
    Bytes b;
    b.push_back(static_cast<uint8_t>(idLength));
    // The colour map type is 1 only when map bytes are supplied.
    b.push_back(colourMap.empty() ? 0 : 1);
    b.push_back(static_cast<uint8_t>(type));
    Put16(&b, 0);
    Put16(&b, mapEntryBits ? static_cast<uint32_t>(colourMap.size() / (mapEntryBits / 8)) : 0);
    b.push_back(static_cast<uint8_t>(mapEntryBits));
    Put16(&b, 0);
    Put16(&b, 0);
    Put16(&b, static_cast<uint32_t>(width));
    Put16(&b, static_cast<uint32_t>(height));
    b.push_back(static_cast<uint8_t>(depth));
    b.push_back(static_cast<uint8_t>(descriptor));
    // The image ID field is filled with idLength bytes 'a', 'b', ... and a reader must skip it.
    for (int i = 0; i < idLength; ++i) b.push_back(static_cast<uint8_t>('a' + i));
    b.insert(b.end(), colourMap.begin(), colourMap.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Writes a 4-byte magic, the channel-width word, width and height as 32-bit values, and then the
// data with no row padding.
Bytes MakeBgra(uint32_t widths, int width, int height, const Bytes& data) {
    Bytes b = {'B', 'G', 'R', 'A'};
    Put32(&b, widths);
    Put32(&b, static_cast<uint32_t>(width));
    Put32(&b, static_cast<uint32_t>(height));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Writes the magic followed by a 124-byte header. The pitch flag bit is set only when pitch is
// nonzero.
Bytes MakeDds(int width, int height, int blockFormat, const Bytes& data, int bitCount, const uint32_t* masks, int pitch) {
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(&b, 124);
    Put32(&b, 0x1007 | (pitch ? 0x8 : 0));
    Put32(&b, static_cast<uint32_t>(height));
    Put32(&b, static_cast<uint32_t>(width));
    Put32(&b, static_cast<uint32_t>(pitch));
    // Zero words fill the header up to the 32-byte pixel format structure, whose size field comes
    // next.
    for (int i = 0; i < 13; ++i) Put32(&b, 0);
    Put32(&b, 32);
    if (blockFormat) {
        Put32(&b, 0x4);
        // blockFormat is added into the most significant byte of the FourCC, which is its fourth
        // character and lands at byte 87 of the file.
        Put32(&b, 0x30545844u + (static_cast<uint32_t>(blockFormat) << 24));
        for (int i = 0; i < 5; ++i) Put32(&b, 0);
    } else {
        Put32(&b, 0x41);
        Put32(&b, 0);
        Put32(&b, static_cast<uint32_t>(bitCount));
        // When blockFormat is 0, masks must point to four values.
        for (int i = 0; i < 4; ++i) Put32(&b, masks[i]);
    }
    // These zero words bring the file header to 128 bytes before the data.
    for (int i = 0; i < 5; ++i) Put32(&b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<SeedFile> MakeSeedFiles() {
    std::vector<SeedFile> seeds;
    {
        PngRecipe s;
        // 36 bytes is 4 x 3 pixels of 8-bit RGB, the recipe's default size.
        for (int i = 0; i < 4 * 3 * 3; ++i) s.rows.push_back(static_cast<uint8_t>(i * 7));
        seeds.push_back({"png-rgb.png", EncodePng(s)});
        s.interlace = true;
        seeds.push_back({"png-interlaced.png", EncodePng(s)});
    }
    {
        PngRecipe s;
        s.colourType = PNG_COLOR_TYPE_PALETTE;
        s.bitDepth = 4;
        s.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
        s.trns = {0, 128};
        // At 4 bits a pixel, a 4-pixel row packs into 2 bytes, and 3 rows make 6.
        s.rows = {0x01, 0x20, 0x12, 0x01, 0x20, 0x12};
        seeds.push_back({"png-palette-trns.png", EncodePng(s)});
    }
    {
        PngRecipe s;
        s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        // 4 x 3 pixels of grey plus alpha make 24 bytes.
        s.rows.assign(4 * 3 * 2, 0x80);
        seeds.push_back({"png-grey-alpha.png", EncodePng(s)});
    }
    seeds.push_back({"jpeg.jpg", SampleJpeg(16, 8, false, nullptr)});
    seeds.push_back({"jpeg-progressive.jpg", SampleJpeg(16, 8, true, nullptr)});
    {
        Bytes table;
        // 256 grey entries of i, i, i, 0 make a 1024-byte table.
        for (int i = 0; i < 256; ++i) Put32(&table, static_cast<uint32_t>(i * 0x010101));
        // RLE8 codes: a run of three 5s, a delta of 2 right and 1 up a row, a run of two 7s, then
        // end of bitmap.
        seeds.push_back({"bmp-rle8.bmp", MakeBmp(8, 2, 8, 1, table, {3, 5, 0, 2, 2, 1, 2, 7, 0, 1})});
        // The first 64 bytes are 16 entries, the table size for 4-bit pictures.
        Bytes t16(table.begin(), table.begin() + 64);
        seeds.push_back({"bmp-rle4.bmp", MakeBmp(6, 2, 4, 2, t16, {5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1})});
        // Each row is 3 pixels of 3 bytes plus 3 bytes of padding to reach a multiple of 4.
        Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
        seeds.push_back({"bmp-24-topdown.bmp", MakeBmp(3, -2, 24, 0, {}, rgb)});
        seeds.push_back({"bmp-8-header124.bmp", MakeBmp(2, 1, 8, 0, table, {7, 200, 0, 0}, 124)});
    }
    // Type 10 is run-length truecolour. Packet 0x83 repeats the pixel 1, 2, 3 four times, filling
    // the 2 x 2 picture.
    seeds.push_back({"tga-rle.tga", MakeTga(10, 2, 2, 24, 0, {}, 0, {0x83, 1, 2, 3})});
    // Descriptor 0x20 stores rows top to bottom. The 24-bit map holds 2 entries, and the indices 0
    // and 1 pick them.
    seeds.push_back({"tga-mapped.tga", MakeTga(1, 2, 1, 8, 0x20, {0, 0, 255, 0, 255, 0}, 24, {0, 1})});
    // Four 8-bit channel widths, so 2 pixels take 8 bytes.
    seeds.push_back({"bgra.bgra", MakeBgra(0x08080808u, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8})});
    // One 8-byte block covers the whole 4 x 4 picture.
    seeds.push_back({"dds-bc1.dds", MakeDds(4, 4, 1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4})});
    // A 6 x 6 picture needs 2 x 2 blocks, each 16 bytes, making 64 bytes.
    seeds.push_back({"dds-bc3.dds", MakeDds(6, 6, 5,
                                            Bytes{255, 0, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,
                                                  255, 0, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,
                                                  255, 0, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,
                                                  255, 0, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4})});
    return seeds;
}
