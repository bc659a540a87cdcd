// Sound decoders: a caller-provided SoundDecoder delivers the PCM of a sound file read through a
// DataStream, whole (DecodeSoundToMemory) or piece by piece with seeking by sample. Openers are
// tried in order: WAVE PCM, WAVE through the Audio Compression Manager, Ogg Vorbis, MPEG audio.
// Also the memory routines the loaders share. No state block of its own (the decoders read
// OggDecoderSelect and OggBytesPerSample of g_SoundSystem). Called by the sound-handle loaders
// and by stream sounds; used on the game's thread only.
#pragma once

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "file/stream.h"
#include "sound/sound_format.h"

enum SoundDecoderMethod {
    SOUND_DECODER_PCM = 0,  // WAVE PCM read straight from the stream
    SOUND_DECODER_ACM = 1,  // converted by the Audio Compression Manager (WAVE codecs, MPEG audio)
    SOUND_DECODER_OGG = 2,  // Ogg Vorbis through vorbisfile
};

// Method state of the ACM method.
struct AcmDecoderState {
    WAVEFORMATEX* SourceFormat;  // the codec's format record and its extra bytes; owned
    void* MainStream;            // conversion stream that fills OutBuffer
    BYTE* SourceData;            // the whole coded sound, DataSize bytes; owned
    int SourceSize;
    int MainSourcePos;  // bytes of SourceData consumed
    int SampleCount;    // samples per channel where the opener counted them (MPEG), else -1
    int Failed;  // 1 once a conversion failed or the stream could not be opened again, until a restart
};

// Method state of the Ogg Vorbis method.
struct OggDecoderState {
    int VorbisOpen;
    OggVorbis_File VorbisFile;
    int VorbisBytesPerSample;
};

struct SoundDecoder {
    int IsOpen;
    int AtEnd;   // a read came up short; cleared by a seek that moves
    int Method;  // SoundDecoderMethod
    DataStream Stream;  // the caller's stream; never closed here
    int FormatChunkPos;
    int FormatChunkSize;
    int DataPos;   // first byte of coded sound
    int DataSize;  // bytes of coded sound (Ogg Vorbis: exact PCM bytes)
    WAVEFORMATEX OutFormat;
    union {
        AcmDecoderState Acm;
        OggDecoderState Ogg;
    };
    BYTE* OutBuffer;  // owned
    int OutBufferSize;
    int OutValid;    // bytes of OutBuffer not yet delivered
    int OutReadPos;  // offset in OutBuffer of the next byte to deliver
    int PcmPos;      // PCM byte position of the next byte to deliver
    int OggBuild;    // OggDecoderSelect when opened
};

// Tries the openers in order on the stream (each from position 0); 0 once one takes it.
int OpenSoundDecoder(const DataStream* stream, SoundDecoder* decoder);
// Opens with one opener only.
typedef int (*SoundDecoderOpener)(SoundDecoder* decoder);
int OpenSoundDecoderWith(const DataStream* stream, SoundDecoder* decoder, SoundDecoderOpener opener);
int CloseSoundDecoder(SoundDecoder* decoder);
int ReadSoundDecoder(SoundDecoder* decoder, void* buffer, int bytes);
// 0; -1 when the sample cannot be reached (a codec that fails on the way there): the decoder then
// stands at its end, and the next read delivers nothing.
int SeekSoundDecoder(SoundDecoder* decoder, int sample);
// A seek that always lands on the sample, however short the move (clears AtEnd too): for a caller
// that must hear the data again from a given byte, as a piece that starts again does.
int SeekSoundDecoderExactly(SoundDecoder* decoder, int sample);
int GetSoundDecoderFormat(const SoundDecoder* decoder, WAVEFORMATEX* out);
// PCM bytes of the whole sound as the method reckons them; -1 when it cannot tell.
int GetSoundDecoderPcmSize(SoundDecoder* decoder);
int DecodeSoundToMemory(SoundDecoder* decoder, WAVEFORMATEX* outFormat, void** outBlock, int* outSize);

int LoadFileToMemory(const char* path, void** outBlock, int* outSize);
int LoadStreamToMemory(const DataStream* stream, void** outBlock, int* outSize);
int BuildWaveImage(void** outImage, int* outSize, const void* format, int formatSize, const void* data, int dataSize);

// The methods (wave_decoder.cpp, mpeg_audio.cpp, ogg_vorbis.cpp). Openers return 0 when they take
// the stream, else -1 with all they took released; refills fill OutBuffer from its start.
int OpenWavePcmDecoder(SoundDecoder* decoder);
int ReadWavePcmChunk(SoundDecoder* decoder);
int SeekWavePcmDecoder(SoundDecoder* decoder, int sample);
int OpenWaveAcmDecoder(SoundDecoder* decoder);
int ConvertAcmChunk(SoundDecoder* decoder);
int SeekAcmDecoder(SoundDecoder* decoder, int sample);
int CloseAcmDecoder(SoundDecoder* decoder);
int GetAcmPcmSize(SoundDecoder* decoder);
// The ACM openers' common end, once SourceFormat, DataPos and DataSize are set and the stream stands
// at DataPos: the suggested PCM format, the coded sound read whole, the conversion stream, and an
// output buffer of numerator / denominator seconds. 0, or -1 with the method state released.
int StartAcmConversion(SoundDecoder* decoder, int bufferNumerator, int bufferDenominator);
int OpenMp3AcmDecoder(SoundDecoder* decoder);
int OggVorbisOpen(SoundDecoder* decoder);
int OggVorbisDecode(SoundDecoder* decoder);
int OggVorbisSeek(SoundDecoder* decoder, int sample);
int OggVorbisClose(SoundDecoder* decoder);
int OggVorbisPcmSize(SoundDecoder* decoder);
int OggVorbisPcmSizeBound(SoundDecoder* decoder);

// The checks every PCM format a decoder delivers passes: channels, block and byte rate non-zero,
// and a byte rate whose buffers fit an int.
bool IsUsablePcmFormat(const WAVEFORMATEX* format);
