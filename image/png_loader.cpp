// PNG loader over libpng: stream glue, the transformations asked of libpng and the choice of
// format per kind of file. libpng reports errors by long jump back into LoadPngImage, so nothing
// with a destructor lives in that function and what it allocated is kept in volatile locals.
// Stateless; third in the loader chain.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "base/memory.h"
#include "image/image_loaders.h"
#include "image/image_stream.h"
#include "image/image_util.h"

namespace {

struct PngReadState {
    DataStream* stream;
    int length;  // bytes from the attach position to the end
    int start;
};

void ReadPngFromStream(png_structp png, png_bytep buffer, png_size_t size) {
    PngReadState* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    const int position = ImageStreamTell(state->stream) - state->start;
    if (size > static_cast<png_size_t>(state->length - position) ||
        !ImageStreamRead(state->stream, buffer, static_cast<int>(size)))
        png_error(png, "Read Error");
}

int SetPngStreamSource(png_structp png, PngReadState* state, DataStream* stream) {
    state->stream = stream;
    state->start = ImageStreamTell(stream);
    state->length = ImageStreamRemaining(stream);
    png_set_read_fn(png, state, ReadPngFromStream);
    // Only IHDR, PLTE, tRNS, IDAT and IEND make the pixels (no gamma or background is asked for).
    // Every other chunk is skipped unread: libpng would allocate and clear whatever length a text,
    // palette-suggestion or profile chunk claims, gigabytes from a few hundred bytes of file.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    return 0;
}

// Errors end the decode silently; the chain just moves on to the next loader.
void PngSilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngSilentWarning(png_structp, png_const_charp) {}

}  // namespace

int LoadPngImage(DataStream* stream, GraphImage* image) {
    PngReadState state = {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError, PngSilentWarning);
    if (png == nullptr) return -1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        if (rows) TrackedFree(rows);
        if (pixels) TrackedFree(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    SetPngStreamSource(png, &state, stream);
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_packswap(png);
    // Also asked for grey files without tRNS: it expands grey below 8 bits to whole bytes.
    if ((colourType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    const int channels = png_get_channels(png, info);
    int bytes = 0;
    if (rowBytes > INT32_MAX || !ImageBlockSize(static_cast<int64_t>(rowBytes), height, &bytes) || width == 0 ||
        height == 0)
        png_error(png, "Size Error");
    int rowTable = 0;
    if (!ImageBlockSize(height, sizeof(png_bytep), &rowTable)) png_error(png, "Size Error");
    rows = static_cast<png_bytep*>(LibraryAlloc(rowTable));
    pixels = static_cast<uint8_t*>(LibraryAlloc(bytes));
    if (rows == nullptr || pixels == nullptr) png_error(png, "Memory Error");
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels + static_cast<size_t>(i) * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    TrackedFree(rows);
    rows = nullptr;

    ColorData* f = &image->Format;
    std::memset(f, 0, sizeof *f);
    const bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (colourType == PNG_COLOR_TYPE_PALETTE && channels != 4) {
        SetColorDataPalette8(f);
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) == 0) entries = 0;
        for (int i = 0; i < entries && i < 256; ++i)
            f->Palette[i] = ColorPaletteEntry{palette[i].blue, palette[i].green, palette[i].red, 0};
    } else if (!grey && channels == 4) {
        SetColorDataARGB32(f);
    } else if (!grey) {
        SetColorDataRGB24(f);
    } else if (rowBytes / 2 < width) {
        SetColorDataGray8(f);
    } else {
        // Grey with alpha: two bytes, grey then alpha; the alpha byte is kept as none bits only.
        f->ColorBitDepth = 16;
        f->PixelByte = 2;
        f->RW = f->GW = f->BW = 8;
        f->RM = f->GM = f->BM = 0xFF;
        f->NM = 0xFF00;
    }
    image->Width = static_cast<int>(width);
    image->Height = static_cast<int>(height);
    image->Pitch = static_cast<int>(rowBytes);
    image->Pixels = pixels;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}
