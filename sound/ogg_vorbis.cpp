// Ogg Vorbis decoding: the glue between vorbisfile and the decoder's DataStream (four stream
// callbacks) and the method operations of the Ogg Vorbis decoder. Stateless; both values of
// OggBuild are served by the one vorbisfile library linked in.
#include <climits>

#include "base/strutil.h"
#include "image/image_stream.h"
#include "sound/sound_decoder.h"
#include "sound/sound_system.h"

static size_t OggReadCallback(void* buffer, size_t size, size_t count, void* source) {
    if (source == nullptr) return static_cast<size_t>(-1);
    const DataStream* s = static_cast<const DataStream*>(source);
    const int n = s->Funcs.Read(buffer, size, count, s->Handle);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Stream positions are 32-bit: the offset keeps its low 32 bits.
static int OggSeekCallback(void* source, ogg_int64_t offset, int origin) {
    if (source == nullptr) return -1;
    const DataStream* s = static_cast<const DataStream*>(source);
    return s->Funcs.Seek(s->Handle, static_cast<int>(static_cast<uint32_t>(offset)), origin);
}

// The stream belongs to the decoder's caller and stays open.
static int OggCloseCallback(void*) { return 0; }

static long OggTellCallback(void* source) {
    if (source == nullptr) return -1;
    const DataStream* s = static_cast<const DataStream*>(source);
    return s->Funcs.Tell(s->Handle);
}

static const ov_callbacks kOggCallbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback, OggTellCallback};

// A Vorbis packet takes at least one byte of the stream and yields at most 4096 samples per
// channel, so a length claimed beyond that is not the stream's own.
constexpr int64_t kMaxSamplesPerStreamByte = 4096;

int OggVorbisOpen(SoundDecoder* d) {
    OggDecoderState& o = d->Ogg;
    o.VorbisOpen = 0;
    const int streamBytes = ImageStreamRemaining(&d->Stream);
    if (ov_open_callbacks(&d->Stream, &o.VorbisFile, nullptr, 0, kOggCallbacks) != 0) return -1;
    o.VorbisOpen = 1;
    const vorbis_info* info = ov_info(&o.VorbisFile, -1);
    const int bytesPerSample = g_SoundSystem.OggBytesPerSample;
    const ogg_int64_t total = ov_pcm_total(&o.VorbisFile, -1);
    const int64_t blockAlign = info ? static_cast<int64_t>(info->channels) * bytesPerSample : 0;
    if (info == nullptr || blockAlign <= 0 || blockAlign > 0xFFFF || info->rate <= 0 ||
        blockAlign * info->rate > INT_MAX || total < 0 || total > kMaxSamplesPerStreamByte * streamBytes ||
        (total + 44100) * blockAlign > INT_MAX) {
        OggVorbisClose(d);
        return -1;
    }
    WAVEFORMATEX& f = d->OutFormat;
    f.wFormatTag = kWaveFormatPcm;
    f.nChannels = static_cast<WORD>(info->channels);
    f.nSamplesPerSec = static_cast<DWORD>(info->rate);
    f.wBitsPerSample = static_cast<WORD>(bytesPerSample * 8);
    f.nBlockAlign = static_cast<WORD>(blockAlign);
    f.nAvgBytesPerSec = static_cast<DWORD>(blockAlign * info->rate);
    f.cbSize = 0;
    o.VorbisBytesPerSample = bytesPerSample;
    d->OutBufferSize = 4096;
    d->DataSize = OggVorbisPcmSize(d);
    d->Method = SOUND_DECODER_OGG;
    // In a file that holds another stream besides (a movie's video), vorbisfile can come out of
    // opening with its position at the end of the sound, and would deliver nothing; a seek puts it
    // at the first sample whatever the layout.
    ov_pcm_seek(&o.VorbisFile, 0);
    return 0;
}

// Decoded samples in the decoder's output format; holes in the data are skipped.
static long ReadVorbis(OggDecoderState& o, void* buffer, int size) {
    const int bytes = o.VorbisBytesPerSample;
    for (;;) {
        int section = 0;
        const long n =
            ov_read(&o.VorbisFile, static_cast<char*>(buffer), size, 0, bytes, bytes != 1 ? 1 : 0, &section);
        if (n != OV_HOLE) return n;
    }
}

// Any decoder error but a hole ends the data, so an error is never counted as bytes.
int OggVorbisDecode(SoundDecoder* d) {
    const long n = ReadVorbis(d->Ogg, d->OutBuffer, d->OutBufferSize);
    if (n <= 0) return -1;
    d->OutValid = static_cast<int>(n);
    return 0;
}

// Puts vorbisfile on the target sample by decoding from the first one. Its own seek looks for the
// sound's page before the target by bisection, which in a file that holds another stream besides
// can miss it (the sound's first pages among the video's): the seek then fails and leaves the
// position unknown. A fresh opening starts at the first sample; the samples before the target are
// decoded and dropped.
static void DecodeForwardTo(SoundDecoder* d, ogg_int64_t target) {
    OggDecoderState& o = d->Ogg;
    OggVorbisClose(d);
    d->Stream.Funcs.Seek(d->Stream.Handle, 0, 0);
    if (OggVorbisOpen(d) != 0) return;
    const int blockAlign = d->OutFormat.nBlockAlign;
    char scrap[4096];
    for (ogg_int64_t left = target; left > 0;) {
        const ogg_int64_t room = static_cast<int>(sizeof scrap) / blockAlign;
        const long n = ReadVorbis(o, scrap, static_cast<int>(left < room ? left : room) * blockAlign);
        if (n <= 0) return;
        left -= n / blockAlign;
    }
}

// A sample past the end puts the decoder at the end: nothing is left to read.
int OggVorbisSeek(SoundDecoder* d, int sample) {
    const ogg_int64_t total = ov_pcm_total(&d->Ogg.VorbisFile, -1);
    const ogg_int64_t target = sample < total ? sample : total;
    if (ov_pcm_seek(&d->Ogg.VorbisFile, target) != 0) DecodeForwardTo(d, target);
    d->OutValid = 0;
    d->OutReadPos = 0;
    d->PcmPos = sample * d->OutFormat.nBlockAlign;
    return 0;
}

int OggVorbisClose(SoundDecoder* d) {
    OggDecoderState& o = d->Ogg;
    if (o.VorbisOpen == 1) {
        ov_clear(&o.VorbisFile);
        o.VorbisOpen = 0;
    }
    return 0;
}

// The opener has checked that both sizes fit an int.
int OggVorbisPcmSize(SoundDecoder* d) {
    const ogg_int64_t total = ov_pcm_total(&d->Ogg.VorbisFile, -1);
    return static_cast<int>(total * d->OutFormat.nChannels * d->Ogg.VorbisBytesPerSample);
}

int OggVorbisPcmSizeBound(SoundDecoder* d) {
    const ogg_int64_t total = ov_pcm_total(&d->Ogg.VorbisFile, -1);
    return static_cast<int>((total + 44100) * d->OutFormat.nChannels * d->Ogg.VorbisBytesPerSample);
}
