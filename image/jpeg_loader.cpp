// JPEG loader over libjpeg (62 interface): a source manager with a 4096-byte buffer over the
// stream, an error exit that long-jumps back into LoadJpegImage, and the copy of the decoded lines
// into a grey or blue-green-red block. A file cut short still decodes at full size: the source
// manager ends it with a fake end-of-image marker. Nothing with a destructor lives across the
// jump. Stateless; second in the loader chain.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "base/memory.h"
#include "image/image_loaders.h"
#include "image/image_stream.h"
#include "image/image_util.h"

namespace {

constexpr int kJpegBufferSize = 4096;

struct JpegSource {
    jpeg_source_mgr pub;
    JOCTET* buffer;
    int startOfFile;
    DataStream* stream;
    int length;
    int start;
};

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JpegInitSource(j_decompress_ptr cinfo) { reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = 1; }

boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    int n = src->length - (ImageStreamTell(src->stream) - src->start);
    if (n > kJpegBufferSize) n = kJpegBufferSize;
    if (n > 0) n = src->stream->Funcs.Read(src->buffer, 1, static_cast<size_t>(n), src->stream->Handle);
    if (n <= 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    src->startOfFile = 0;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        JpegFillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

void JpegSetStreamSource(j_decompress_ptr cinfo, DataStream* stream) {
    if (cinfo->src == nullptr) {
        cinfo->src = static_cast<jpeg_source_mgr*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
        JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
        src->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBufferSize));
    }
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    src->pub.init_source = JpegInitSource;
    src->pub.fill_input_buffer = JpegFillInputBuffer;
    src->pub.skip_input_data = JpegSkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegTermSource;
    src->stream = stream;
    src->start = ImageStreamTell(stream);
    src->length = ImageStreamRemaining(stream);
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// The library's messages would go to the standard error stream, which a window program lacks.
void JpegSilentMessage(j_common_ptr) {}

}  // namespace

int LoadJpegImage(DataStream* stream, GraphImage* image) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegSilentMessage;
    uint8_t* volatile pixels = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (pixels) TrackedFree(pixels);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    JpegSetStreamSource(&cinfo, stream);
    jpeg_read_header(&cinfo, TRUE);
    // Four-channel files (CMYK, YCCK) have no place in a grey or RGB block.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
#ifdef JCS_EXTENSIONS
    // The library can write blue, green, red itself: the same bytes as swapping its RGB output,
    // without the extra line buffer and copy.
    if (cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_BGR;
#endif
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    int stride = 0, bytes = 0;
    if ((components != 1 && components != 3) || !ImageBlockSize(cinfo.output_width, components, &stride) ||
        !ImageBlockSize(stride, cinfo.output_height, &bytes)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    const bool direct = components == 1 || cinfo.out_color_space != JCS_RGB;
    JSAMPARRAY line = direct ? nullptr
                             : (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                          static_cast<JDIMENSION>(stride), 1);
    pixels = static_cast<uint8_t*>(LibraryAlloc(bytes));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* row = pixels + static_cast<size_t>(cinfo.output_scanline) * stride;
        JSAMPROW target = direct ? row : line[0];
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) break;
        if (direct) continue;
        const uint8_t* s = line[0];
        for (int x = 0; x < stride; x += 3) {
            row[x] = s[x + 2];
            row[x + 1] = s[x + 1];
            row[x + 2] = s[x];
        }
    }
    jpeg_finish_decompress(&cinfo);
    std::memset(&image->Format, 0, sizeof image->Format);
    if (components == 1)
        SetColorDataGray8(&image->Format);
    else
        SetColorDataRGB24(&image->Format);
    image->Width = static_cast<int>(cinfo.output_width);
    image->Height = static_cast<int>(cinfo.output_height);
    image->Pitch = stride;
    image->Pixels = pixels;
    jpeg_destroy_decompress(&cinfo);
    return 0;
}
