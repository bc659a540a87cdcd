// Image decoding beside a bare libpng / libjpeg decode of the same file, and conversion-blit
// throughput for the common format pairs. Results: bench/results/image.md.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "file/stream.h"
#include "image/convert_blit.h"
#include "image/image_loaders.h"
#include "image_test_files.h"

namespace {

constexpr int kSide = 512;

// Pixels are stored row by row with the components interleaved. Each channel mixes x and y
// differently, plus (x*y)>>5. For example, x=10, y=20, c=0 gives 10 + 60 + 6 = 76.
std::vector<uint8_t> Photo(int components) {
    std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * components);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < components; ++c)
                px[(static_cast<size_t>(y) * kSide + x) * components + c] =
                    static_cast<uint8_t>((x * (c + 1) + y * (3 - c) + ((x * y) >> 5)) & 0xFF);
    return px;
}

// Colour type 6 (RGBA, 4 components) has its own cached file, and any other type shares the RGB
// file with 3 components. The file is encoded when the argument is evaluated, before the timed
// loop starts.
const Bytes& PngFile(int colourType) {
    static Bytes rgb, rgba;
    Bytes& out = colourType == 6 ? rgba : rgb;
    // An empty buffer means the file has not been built yet.
    if (out.empty()) {
        PngRecipe s;
        s.width = s.height = kSide;
        s.colourType = colourType;
        s.rows = Photo(colourType == 6 ? 4 : 3);
        out = EncodePng(s);
    }
    return out;
}

// Baseline and progressive files are cached separately. Both are quality 90 with 3 components.
const Bytes& JpegFile(bool progressive) {
    static Bytes base, prog;
    Bytes& out = progressive ? prog : base;
    if (out.empty()) {
        const std::vector<uint8_t> px = Photo(3);
        out = EncodeJpeg(px.data(), kSide, kSide, 3, 90, progressive);
    }
    return out;
}

// kind indexes the three-entry array directly, so it must be 0 (BMP), 1 (TGA) or 2 (DDS).
const Bytes& OtherFile(int kind) {
    static Bytes files[3];
    Bytes& out = files[kind];
    if (out.empty()) {
        const std::vector<uint8_t> px = Photo(4);
        if (kind == 0) {
            std::vector<uint8_t> rows(static_cast<size_t>(kSide) * kSide * 3);
            // Only the first three bytes of each 4-byte pixel are copied, which drops the fourth
            // component for the 24-bit BMP.
            for (size_t i = 0; i < rows.size() / 3; ++i) std::memcpy(&rows[i * 3], &px[i * 4], 3);
            out = MakeBmp(kSide, kSide, 24, 0, {}, rows);
        } else if (kind == 1) {
            out = MakeTga(2, kSide, kSide, 32, 0x08, {}, 0, px);
        } else {
            // (512/4)² blocks of 16 bytes each make 262,144 bytes. They are filled by cycling
            // through the pixel bytes, so the block content is arbitrary.
            Bytes blocks(static_cast<size_t>(kSide / 4) * (kSide / 4) * 16);
            for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = px[i % px.size()];
            out = MakeDds(kSide, kSide, 5, blocks);
        }
    }
    return out;
}

// Each iteration opens a fresh memory stream over the file, decodes it, then closes the stream and
// frees the image, so all of that is timed. InitStreamFuncs runs before g_MemStreamFuncs is used.
void RunLoader(benchmark::State& state, ImageLoader loader, const Bytes& file) {
    InitStreamFuncs();
    for (auto _ : state) {
        DataStream stream{g_MemStreamFuncs, OpenMemStream(file.data(), static_cast<int>(file.size()))};
        GraphImage img = {};
        // A failed decode marks the run, but the stream and image are still released.
        if (loader(&stream, &img) != 0) state.SkipWithError("decode failed");
        CloseMemStream(stream.Handle);
        DisposeGraphImage(&img);
    }
    // With kIsIterationInvariantRate the value is multiplied by the iteration count and divided by
    // the elapsed time, which gives megapixels per second.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// This is the read cursor for libpng's custom read callback. It walks the in-memory file from pos.
struct BarePngReader {
    const Bytes* file;
    size_t pos;
};
// The callback copies the n bytes libpng asks for, starting at pos, then moves pos past them.
void BarePngRead(png_structp png, png_bytep out, png_size_t n) {
    BarePngReader* r = static_cast<BarePngReader*>(png_get_io_ptr(png));
    std::memcpy(out, r->file->data() + r->pos, n);
    r->pos += n;
}

void BarePng(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        BarePngReader reader{&file, 0};
        png_set_read_fn(png, &reader, BarePngRead);
        png_read_info(png, info);
        // BGR order is requested before png_read_update_info, so png_get_rowbytes reports the row
        // size after that transform.
        png_set_bgr(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        // The output buffer is allocated inside the timed loop on every iteration.
        std::vector<uint8_t> pixels(rowBytes * kSide);
        std::vector<png_bytep> rows(kSide);
        for (int y = 0; y < kSide; ++y) rows[y] = &pixels[rowBytes * y];
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// libjpeg decodes from memory with the standard error manager. jpeg_read_scanlines writes one row
// per call straight into the final buffer.
void BareJpeg(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        std::vector<uint8_t> pixels(static_cast<size_t>(c.output_width) * c.output_height * c.output_components);
        while (c.output_scanline < c.output_height) {
            // libjpeg advances output_scanline after each read, so the row pointer moves down the
            // buffer as decoding goes on.
            JSAMPROW row = &pixels[static_cast<size_t>(c.output_scanline) * c.output_width * c.output_components];
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The Load and Bare pairs decode the same cached file. PNG colour type 2 is RGB and type 6 is
// RGBA.
void BM_LoadPngRgb(benchmark::State& s) { RunLoader(s, LoadPngImage, PngFile(2)); }
void BM_BarePngRgb(benchmark::State& s) { BarePng(s, PngFile(2)); }
void BM_LoadPngRgba(benchmark::State& s) { RunLoader(s, LoadPngImage, PngFile(6)); }
void BM_BarePngRgba(benchmark::State& s) { BarePng(s, PngFile(6)); }
void BM_LoadJpeg(benchmark::State& s) { RunLoader(s, LoadJpegImage, JpegFile(false)); }
void BM_BareJpeg(benchmark::State& s) { BareJpeg(s, JpegFile(false)); }
void BM_LoadJpegProgressive(benchmark::State& s) { RunLoader(s, LoadJpegImage, JpegFile(true)); }
void BM_BareJpegProgressive(benchmark::State& s) { BareJpeg(s, JpegFile(true)); }
void BM_LoadBmp24(benchmark::State& s) { RunLoader(s, LoadBmpImage, OtherFile(0)); }
void BM_LoadTga32(benchmark::State& s) { RunLoader(s, LoadTgaImage, OtherFile(1)); }
void BM_LoadDdsBc3(benchmark::State& s) { RunLoader(s, LoadDdsImage, OtherFile(2)); }
BENCHMARK(BM_LoadPngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegProgressive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJpegProgressive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTga32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDdsBc3)->Unit(benchmark::kMillisecond);

ColorData Masks(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorData f = {};
    SetColorDataFromMasks(&f, depth, r, g, b, a);
    return f;
}

// These values are passed as benchmark range arguments, so Format must map each one back to the
// same pixel layout.
enum FormatId { kRgb24, kXrgb32, kArgb32, k565, k555, k1555, k4444, kPal8 };
ColorData Format(int id) {
    ColorData f = {};
    switch (id) {
        case kRgb24: SetColorDataRGB24(&f); break;
        case kXrgb32: SetColorDataXRGB32(&f); break;
        case kArgb32: SetColorDataARGB32(&f); break;
        // This is 16-bit 5-6-5 with no alpha. The 555 case leaves the top bit unused, and the 1555
        // case gives that bit to alpha.
        case k565: f = Masks(16, 0xF800, 0x7E0, 0x1F, 0); break;
        case k555: f = Masks(16, 0x7C00, 0x3E0, 0x1F, 0); break;
        case k1555: f = Masks(16, 0x7C00, 0x3E0, 0x1F, 0x8000); break;
        // This is 4 bits per channel, with alpha in the top nibble.
        case k4444: f = Masks(16, 0xF00, 0xF0, 0xF, 0xF000); break;
        default:
            SetColorDataPalette8(&f);
            // Each palette entry is built from its index, for example i=100 gives 100, 155 and 44
            // (300 truncated to 8 bits).
            for (int i = 0; i < 256; ++i) f.Palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    }
    return f;
}

// range(0) destination, range(1) source, range(2) transparent-to-alpha, range(3) dither.
void BM_Convert(benchmark::State& state) {
    const ColorData dest = Format(static_cast<int>(state.range(0)));
    const ColorData src = Format(static_cast<int>(state.range(1)));
    // Bytes per pixel come from the bit depth: 24 gives 3, 32 gives 4, 16 gives 2 and 8 gives 1.
    const int db = dest.ColorBitDepth / 8, sb = src.ColorBitDepth / 8;
    std::vector<uint8_t> in(static_cast<size_t>(kSide) * kSide * sb), out(static_cast<size_t>(kSide) * kSide * db);
    // The source is filled with bytes that vary across the buffer, so the input is not uniform.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    // The whole 512 by 512 image is converted on every iteration.
    const RECT rect = {0, 0, kSide, kSide};
    for (auto _ : state) {
        // Both pitches are packed rows with no padding. 0xFF00FF is passed as the transparent
        // colour that range(2) turns on, and range(3) selects the dither mode.
        ConvertGraphImageBlt(out.data(), kSide * db, &dest, in.data(), kSide * sb, &src, nullptr, 0, nullptr, 0, 0, &rect,
                             0, static_cast<int>(state.range(2)), 0xFF00FF, static_cast<int>(state.range(3)), 0, 0, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
// Each Args row gives the destination, source, transparent-to-alpha flag and dither mode, matching
// the ArgNames above.
BENCHMARK(BM_Convert)
    ->ArgNames({"dest", "src", "t2a", "dither"})
    ->Args({kXrgb32, kXrgb32, 0, 0})   // same format: row copies
    ->Args({k565, kRgb24, 0, 0})       // fixed path
    ->Args({kArgb32, kRgb24, 0, 0})    // fixed path
    ->Args({kArgb32, kRgb24, 1, 0})    // fixed path with the transparent colour
    ->Args({k565, kXrgb32, 0, 0})      // fixed path
    ->Args({kXrgb32, k565, 0, 0})      // fixed path
    ->Args({k555, k565, 0, 0})         // packed pairs
    ->Args({kArgb32, kXrgb32, 1, 0})   // transparent-to-alpha copy
    ->Args({kXrgb32, kPal8, 0, 0})     // palette source, fixed path
    ->Args({kArgb32, k565, 0, 0})      // general rule, widening
    ->Args({k4444, kArgb32, 0, 0})     // general rule, narrowing
    ->Args({k4444, kArgb32, 0, 1})     // general rule, ordered dither
    ->Args({k1555, kArgb32, 0, 2})     // general rule, carry dither
    ->Unit(benchmark::kMillisecond);

}  // namespace
