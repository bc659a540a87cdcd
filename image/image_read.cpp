// Reading pictures through the loader chain. Owns g_ImageLoader (the user loader table, empty in
// this program). Called by graph loading, the toolbar and the window services.
#include "image/image_read.h"

#include <cstring>

#include "base/memory.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "image/convert_blit.h"
#include "image/dib_image.h"
#include "image/image_util.h"

// Starts zeroed, so UserLoaderCount is 0 and RunImageLoaders goes straight to the built-in table.
ImageLoaderState g_ImageLoader = {};

// Tried in this order and the first loader that returns 0 wins, so the TGA loader, which has no
// signature to check, only sees streams that the earlier formats refused.
static const ImageLoader kBuiltInLoaders[] = {LoadBmpImage,  LoadJpegImage, LoadPngImage,
                                              LoadBgraImage, LoadTgaImage,  LoadDdsImage};

// Rewinds to the start and clears the record before each attempt, so a loader that fails part way
// leaves no offset or half-filled fields for the next one.
static int TryLoader(ImageLoader loader, DataStream* stream, GraphImage* image) {
    stream->Funcs.Seek(stream->Handle, 0, 0);
    std::memset(image, 0, sizeof *image);
    return loader(stream, image);
}

int RunImageLoaders(DataStream* stream, GraphImage* image) {
    // Never looks past 10 entries, the size of UserLoaders, whatever UserLoaderCount says; null
    // entries are skipped.
    for (int i = 0; i < g_ImageLoader.UserLoaderCount && i < 10; ++i)
        if (g_ImageLoader.UserLoaders[i] && TryLoader(g_ImageLoader.UserLoaders[i], stream, image) == 0) return 0;
    for (ImageLoader loader : kBuiltInLoaders)
        if (TryLoader(loader, stream, image) == 0) return 0;
    // Every loader refused the stream.
    return -1;
}

int ReadGraphImage(const char* path, const void* fileImage, int fileImageSize, int fromMemory, int toDib, int mirror,
                   GraphImage* image, BITMAPINFO** dibInfo, void** dibBits) {
    DataStream stream;
    if (fromMemory) {
        stream.Funcs = g_MemStreamFuncs;
        stream.Handle = OpenMemStream(fileImage, fileImageSize);
    } else {
        stream.Funcs = g_FileStreamFuncs;
        // A null path leaves the handle 0, which the next check reports as failure.
        stream.Handle = path ? FileOpen(path, 0, 1, 0) : 0;
    }
    if (stream.Handle == 0) return -1;
    // Closing resets Handle to 0, so the later calls on each return path are harmless once the
    // stream is closed.
    const auto closeStream = [&]() {
        if (stream.Handle == 0) return;
        if (fromMemory)
            stream.Funcs.Close(stream.Handle);
        else
            FileClose(stream.Handle);
        stream.Handle = 0;
    };

    GraphImage local = {};
    if (RunImageLoaders(&stream, &local) != 0) {
        closeStream();
        return -1;
    }
    // The decoded picture lives in local now, so a memory stream is closed at once; a file stream
    // stays open until one of the later closeStream calls.
    if (fromMemory) closeStream();

    // Only the value 1 mirrors. The rows are blitted into a new block of Pitch x Height bytes
    // (Pitch 12, Height 5 gives 60), then the old pixels are freed and replaced by the copy.
    if (mirror == 1) {
        int bytes = 0;
        // ImageBlockSize refuses a product that does not fit in an int, and that ends in the same
        // failure path as a failed allocation.
        void* block = ImageBlockSize(local.Pitch, local.Height, &bytes) ? LibraryAlloc(bytes) : nullptr;
        if (block == nullptr) {
            DisposeGraphImage(&local);
            closeStream();
            return -1;
        }
        const RECT rect = {0, 0, local.Width, local.Height};
        ConvertGraphImageBlt(block, local.Pitch, &local.Format, local.Pixels, local.Pitch, &local.Format, nullptr, 0,
                             nullptr, 0, 0, &rect, 1, 0, 0, 0, 0, 0, 0, 0);
        TrackedFree(local.Pixels);
        local.Pixels = block;
    }

    if (toDib) {
        BITMAPINFO* info = static_cast<BITMAPINFO*>(LibraryCalloc(kDibInfoBytes));
        void* bits = nullptr;
        // A null info block counts as a failed conversion.
        const int rc = info ? ConvertGraphImageToDIB(&local, info, &bits, 0, 0) : -1;
        if (rc < 0) {
            if (info) TrackedFree(info);
            DisposeGraphImage(&local);
            closeStream();
            return -1;
        }
        // When the conversion returns 1 the GraphImage is disposed here; with 0 it is not
        // disposed.
        if (rc == 1) DisposeGraphImage(&local);
        *dibInfo = info;
        *dibBits = bits;
    } else {
        *image = local;
    }
    // Closes a file stream; for a memory stream this does nothing, since it was closed earlier.
    closeStream();
    return 0;
}

int LoadGraphImageSimple(const char* path, const void* fileImage, int fileImageSize, int fromMemory, GraphImage* image,
                         int mirror) {
    // toDib 0, so the DIB outputs are never written and can be null.
    return ReadGraphImage(path, fileImage, fileImageSize, fromMemory, 0, mirror, image, nullptr, nullptr);
}

int LoadGraphImageWithAlpha(const char* path, const void* fileImage, int fileImageSize, int fromMemory,
                            const void* alphaImage, int alphaImageSize, int alphaFromMemory, GraphImage* image,
                            GraphImage* alpha, int mirror) {
    if (LoadGraphImageSimple(path, fileImage, fileImageSize, fromMemory, image, mirror) == -1) return -1;
    // Returns 1 without trying when there is nowhere to put the alpha picture, when
    // alphaFromMemory is neither 0 nor 1, or when it is 1 with no data.
    if (alpha == nullptr || (alphaFromMemory != 0 && (alphaFromMemory != 1 || alphaImage == nullptr))) return 1;
    char name[264];
    const char* alphaPath = nullptr;
    if (path) {
        // The last '.' wherever it stands: "dir.x/pic" becomes "dir_a.x/pic".
        const size_t length = StrLength(path);
        const char* dot = StrFindLastChar(path, '.');
        const size_t stem = dot ? static_cast<size_t>(dot - path) : length;
        // A name that does not fit has no alpha picture.
        if (length + 3 > sizeof name) return 1;
        std::memcpy(name, path, stem);
        std::memcpy(name + stem, "_a", 2);
        // Copies the extension and the terminator: "pic.bmp" has stem 3 and becomes "pic_a.bmp".
        std::memcpy(name + stem + 2, path + stem, length - stem + 1);
        alphaPath = name;
    }
    // With a null path, alphaPath stays null and a file read fails on its zero handle; any failure
    // here still reports 1, because the main picture is already loaded.
    if (LoadGraphImageSimple(alphaPath, alphaImage, alphaImageSize, alphaFromMemory, alpha, mirror) == -1) return 1;
    return 0;
}

int MirrorGraphImage(GraphImage* image) {
    // An empty picture is refused; a pixel size outside 1 to 4 bytes returns 0 with nothing
    // changed.
    if (image->Width == 0 || image->Height == 0) return -1;
    const int bytes = image->Format.PixelByte;
    if (bytes < 1 || bytes > 4) return 0;
    for (int y = 0; y < image->Height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(image->Pixels) + static_cast<size_t>(y) * image->Pitch;
        // Width / 2 swaps per row leave a middle pixel in place: for width 5, 0 swaps with 4, 1
        // with 3, and 2 stays.
        for (int i = 0; i < image->Width / 2; ++i) {
            uint8_t t[4];
            uint8_t* a = row + i * bytes;
            uint8_t* b = row + (image->Width - 1 - i) * bytes;
            std::memcpy(t, a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, t, bytes);
        }
    }
    return 0;
}
