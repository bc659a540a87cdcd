// Fuzzes one sound decoder opener with the input as a file image in memory: the WAVE openers, the
// MPEG opener or the Ogg Vorbis opener (chosen at build time). An opened decoder is decoded whole,
// then read in pieces around seeks forwards and backwards, and closed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "file/stream.h"
#include "sound/sound_decoder.h"
#include "sound/sound_system.h"
#include "sound_fakes.h"

namespace {

void Exercise(const uint8_t* data, size_t size, SoundDecoderOpener opener) {
    DataStream stream = {g_MemStreamFuncs, OpenMemStream(data, static_cast<int>(size))};
    SoundDecoder d;
    if (OpenSoundDecoderWith(&stream, &d, opener) == 0) {
        WAVEFORMATEX format;
        void* block = nullptr;
        int bytes = 0;
        if (DecodeSoundToMemory(&d, &format, &block, &bytes) == 0) TrackedFree(block);
        std::vector<uint8_t> buffer(1000 + 3 * 65536);  // reads grow by whole blocks
        const int align = d.OutFormat.nBlockAlign;
        const int seeks[] = {0, 7, 100000, 3, 0, 1 << 30, 50};
        for (int sample : seeks) {
            SeekSoundDecoder(&d, sample);
            for (int i = 0; i < 4 && ReadSoundDecoder(&d, buffer.data(), 1000 + i * align) > 0; ++i) {
            }
        }
        GetSoundDecoderPcmSize(&d);
        CloseSoundDecoder(&d);
    }
    CloseMemStream(stream.Handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        InitStreamFuncs();
        g_AcmDriver = MakeFakeAcmDriver();
        g_SoundSystem.OggBytesPerSample = 2;
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) return 0;
#if defined(QV_FUZZ_SOUND_WAVE)
    Exercise(data, size, OpenWavePcmDecoder);
    Exercise(data, size, OpenWaveAcmDecoder);
#elif defined(QV_FUZZ_SOUND_MPEG)
    Exercise(data, size, OpenMp3AcmDecoder);
#else
    Exercise(data, size, OggVorbisOpen);
#endif
    return 0;
}
