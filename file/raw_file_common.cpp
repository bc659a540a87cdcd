// The parts of the plain file set that do not touch the system: the element count a read may
// deliver, the seek target, and the set's table. Used by raw_file_win32.cpp and raw_file_host.cpp.
#include "file/raw_file.h"

size_t RawFileReadableElements(size_t size, size_t count, uint32_t position, uint32_t fileSize, int* endFlag) {
    if (size == 0 || count == 0) return 0;
    // At or beyond the end (seeks are not clamped): the end, never a read of a wrapped-around count.
    // Dividing the bytes left keeps size x count from being formed before it is known to fit.
    const size_t fit = position >= fileSize ? 0 : (fileSize - position) / size;
    if (count > fit) count = fit;
    if (count == 0) *endFlag = 1;
    return count;
}

uint32_t RawFileSeekTarget(int offset, int origin, uint32_t position, uint32_t fileSize) {
    uint32_t target = static_cast<uint32_t>(offset);
    if (origin == 1) target += position;
    else if (origin == 2) target += fileSize;
    return target;
}

const FileAccessTable kRawFileAccessTable = {
    RawFileOpen, RawFileClose, RawFileTell, RawFileSeek, RawFileRead, RawFileEof, RawFileIdleCheck,
    RawFileSetDir, RawFileGetDir, RawFileFindFirst, RawFileFindNext, RawFileFindClose,
};
