// The sound decoder front end (see sound_decoder.h): the opener chain, reads and seeks through the
// method of the open decoder, whole-sound decoding and the memory routines. Stateless.
#include "sound/sound_decoder.h"

#include <climits>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "sound/sound_system.h"

// OpenSoundDecoder tries these in this order and keeps the first that returns 0; each opener that
// fails must release what it took, because the next attempt zeroes the decoder.
static const SoundDecoderOpener kOpeners[] = {OpenWavePcmDecoder, OpenWaveAcmDecoder, OggVorbisOpen,
                                              OpenMp3AcmDecoder};

// Releases what the method holds (the close of each method).
static void CloseDecoderMethod(SoundDecoder* d) {
    // The WAVE PCM method holds nothing beyond OutBuffer, so it has no close of its own here.
    if (d->Method == SOUND_DECODER_ACM) CloseAcmDecoder(d);
    else if (d->Method == SOUND_DECODER_OGG) OggVorbisClose(d);
}

int OpenSoundDecoderWith(const DataStream* stream, SoundDecoder* d, SoundDecoderOpener open) {
    // Zeroing first sets IsOpen, AtEnd, OutBuffer and the union's method state to 0 on every
    // attempt, so no opener sees what an earlier one left. Each attempt also rewinds the stream,
    // so every opener reads the file from its first byte.
    MemFill(d, 0, sizeof *d);
    d->OggBuild = g_SoundSystem.OggDecoderSelect;
    d->Stream = *stream;
    d->Stream.Funcs.Seek(d->Stream.Handle, 0, 0);
    if (open(d) != 0) return -1;
    // The opener has set OutBufferSize (Ogg Vorbis sets 4096); if the buffer cannot be allocated,
    // the method that was just opened is closed again.
    d->OutBuffer = static_cast<BYTE*>(LibraryAlloc(d->OutBufferSize));
    if (d->OutBuffer == nullptr) {
        CloseDecoderMethod(d);
        return -1;
    }
    d->OutValid = 0;
    d->OutReadPos = 0;
    d->PcmPos = 0;
    d->IsOpen = 1;
    return 0;
}

int OpenSoundDecoder(const DataStream* stream, SoundDecoder* d) {
    for (SoundDecoderOpener open : kOpeners)
        if (OpenSoundDecoderWith(stream, d, open) == 0) return 0;
    return -1;
}

int CloseSoundDecoder(SoundDecoder* d) {
    if (d->IsOpen == 0) return -1;
    TrackedFree(d->OutBuffer);
    d->OutBuffer = nullptr;
    CloseDecoderMethod(d);
    d->IsOpen = 0;
    return 0;
}

static int RefillDecoder(SoundDecoder* d) {
    switch (d->Method) {
        case SOUND_DECODER_PCM: return ReadWavePcmChunk(d);
        case SOUND_DECODER_ACM: return ConvertAcmChunk(d);
        // Any other Method value goes to the Ogg Vorbis decoder.
        default: return OggVorbisDecode(d);
    }
}

int ReadSoundDecoder(SoundDecoder* d, void* buffer, int bytes) {
    if (d->IsOpen == 0) return -1;
    if (d->AtEnd == 1) return 0;
    BYTE* out = static_cast<BYTE*>(buffer);
    int copied = 0;
    // Bytes come from OutBuffer until it is empty, and then a refill starts it again from offset
    // 0; a refill that returns -1 ends the data. A request left partly unfilled sets AtEnd, and
    // later reads return 0 until SeekSoundDecoderExactly clears it.
    while (bytes > 0) {
        if (d->OutValid == 0) {
            d->OutReadPos = 0;
            if (RefillDecoder(d) == -1) break;
        }
        const int k = bytes < d->OutValid ? bytes : d->OutValid;
        MemCopy(out + copied, d->OutBuffer + d->OutReadPos, static_cast<size_t>(k));
        d->OutValid -= k;
        d->OutReadPos += k;
        d->PcmPos += k;
        bytes -= k;
        copied += k;
    }
    if (bytes > 0) d->AtEnd = 1;
    return copied;
}

int SeekSoundDecoder(SoundDecoder* d, int sample) {
    const int64_t move = static_cast<int64_t>(sample) * d->OutFormat.nBlockAlign - d->PcmPos;
    // A move of less than 16 bytes either way is not made. With nBlockAlign 4 and PcmPos 4008, a
    // seek to sample 1000 gives a move of -8 and returns 0 at once, leaving the position and AtEnd
    // as they were.
    if (move > -16 && move < 16) return 0;
    return SeekSoundDecoderExactly(d, sample);
}

int SeekSoundDecoderExactly(SoundDecoder* d, int sample) {
    const int64_t target = static_cast<int64_t>(sample) * d->OutFormat.nBlockAlign;
    // The byte position must fit in an int, as PcmPos does. Sample 600,000,000 with nBlockAlign 4
    // is 2,400,000,000 bytes, so it gets -1 before any method is called.
    if (target < 0 || target > INT_MAX) return -1;
    int result;
    switch (d->Method) {
        case SOUND_DECODER_PCM: result = SeekWavePcmDecoder(d, sample); break;
        case SOUND_DECODER_ACM: result = SeekAcmDecoder(d, sample); break;
        default: result = OggVorbisSeek(d, sample); break;
    }
    d->AtEnd = 0;
    return result;
}

int GetSoundDecoderFormat(const SoundDecoder* d, WAVEFORMATEX* out) {
    MemCopy(out, &d->OutFormat, kWaveFormatBytes);
    return 0;
}

int GetSoundDecoderPcmSize(SoundDecoder* d) {
    switch (d->Method) {
        case SOUND_DECODER_PCM: return d->DataSize;
        case SOUND_DECODER_ACM: return GetAcmPcmSize(d);
        // Ogg Vorbis counts 44100 samples per channel beyond its total, and that is the room
        // DecodeSoundToMemory allocates. For 100000 samples, 2 channels and 2 bytes, this gives
        // 576400 bytes instead of 400000.
        default: return OggVorbisPcmSizeBound(d);
    }
}

int DecodeSoundToMemory(SoundDecoder* d, WAVEFORMATEX* outFormat, void** outBlock, int* outSize) {
    const int size = GetSoundDecoderPcmSize(d);
    if (size < 0) return -1;
    void* block = LibraryAlloc(size);
    if (block == nullptr) return -1;
    SeekSoundDecoder(d, 0);
    int result;
    // WAVE PCM fills the block straight from the stream and skips OutBuffer. The other methods go
    // through ReadSoundDecoder, and outSize is the count of bytes it delivered, which can be less
    // than the allocation.
    if (d->Method == SOUND_DECODER_PCM) {
        // The data size is bounded by the stream when the file is opened, so the read is whole.
        d->Stream.Funcs.Read(block, 1, static_cast<size_t>(size), d->Stream.Handle);
        result = size;
    } else {
        result = ReadSoundDecoder(d, block, size);
    }
    MemCopy(outFormat, &d->OutFormat, kWaveFormatBytes);
    *outBlock = block;
    *outSize = result;
    return 0;
}

// Far above any real format (192 kHz, 8 channels of 32 bits is 6 MB a second); keeps the output
// buffers, one or 4/3 of a second, well inside an int.
constexpr DWORD kMaxPcmBytesPerSec = 1u << 26;

bool IsUsablePcmFormat(const WAVEFORMATEX* f) {
    return f->nChannels != 0 && f->nBlockAlign != 0 && f->nAvgBytesPerSec != 0 && f->nAvgBytesPerSec <= kMaxPcmBytesPerSec;
}

int LoadFileToMemory(const char* path, void** outBlock, int* outSize) {
    const FileHandle h = FileOpen(path, 0, 1, 0);
    if (h == 0) return AddLogTextF("右記のファイルのオープンに失敗しました：%s", path);
    // Seeking to the end and telling gives the size, and the file is rewound for the single read.
    // On failure the path is logged and AddLogTextF's result is returned.
    FileSeek(h, 0, 2);
    const int size = FileTell(h);
    FileSeek(h, 0, 0);
    void* block = size >= 0 ? LibraryAlloc(size) : nullptr;
    if (block == nullptr) {
        FileClose(h);
        return AddLogTextF("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", path);
    }
    FileRead(block, static_cast<size_t>(size), 1, h);
    FileClose(h);
    *outBlock = block;
    *outSize = size;
    return 0;
}

int LoadStreamToMemory(const DataStream* stream, void** outBlock, int* outSize) {
    const StreamFuncs& f = stream->Funcs;
    // The size is measured as for a file, from the stream's end; the stream is not closed here.
    f.Seek(stream->Handle, 0, 2);
    const int size = f.Tell(stream->Handle);
    f.Seek(stream->Handle, 0, 0);
    void* block = size >= 0 ? LibraryAlloc(size) : nullptr;
    if (block == nullptr) return AddLogTextF("ストリームの読み込みに必要なメモリの確保に失敗しました");
    f.Read(block, 1, static_cast<size_t>(size), stream->Handle);
    *outBlock = block;
    *outSize = size;
    return 0;
}

// Stores the value little-endian, as RIFF sizes are stored: 0x12345678 becomes the bytes 78 56 34
// 12.
static void PutU32(BYTE* p, uint32_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

int BuildWaveImage(void** outImage, int* outSize, const void* format, int formatSize, const void* data, int dataSize) {
    // The header takes 28 bytes: the RIFF tag and size, the WAVEfmt tag, the format size, the data
    // tag and the data size. A 16-byte format with 1000 data bytes gives a 1044-byte image, a RIFF
    // size of 1036 and data at offset 44; this check keeps the total within an int.
    if (formatSize < 0 || dataSize < 0 || static_cast<int64_t>(formatSize) + dataSize > INT_MAX - 28) return -1;
    const int total = 28 + formatSize + dataSize;
    BYTE* p = static_cast<BYTE*>(LibraryAlloc(total));
    if (p == nullptr) return -1;
    MemCopy(p, "RIFF", 4);
    PutU32(p + 4, static_cast<uint32_t>(total - 8));
    MemCopy(p + 8, "WAVEfmt ", 8);
    PutU32(p + 16, static_cast<uint32_t>(formatSize));
    MemCopy(p + 20, format, static_cast<size_t>(formatSize));
    MemCopy(p + 20 + formatSize, "data", 4);
    PutU32(p + 24 + formatSize, static_cast<uint32_t>(dataSize));
    MemCopy(p + 28 + formatSize, data, static_cast<size_t>(dataSize));
    *outImage = p;
    *outSize = total;
    return 0;
}
