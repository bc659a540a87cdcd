// Stream sounds: sound handles of kind 1 whose PCM is decoded a little at a time into a looping
// six-second ring that the message pump tops up on every pass (RefillAllStreamSounds). A stream
// plays up to three pieces one after another; several streams of one format may share one ring.
// The state lives in each stream's SoundData (sound_handle.h) and in the StreamSoundList of
// g_SoundSystem. Called by the sound-handle loaders and operations, and by the message pump.
#pragma once

#include <cstdint>

#include "file/stream.h"
#include "sound/sound_format.h"

struct SoundData;
struct SoundDecoder;

// Where a piece's data comes from.
enum StreamPieceSource {
    STREAM_SOURCE_WAVE_IMAGE = 0,  // the stream decoded whole into a WAVE image
    STREAM_SOURCE_NONE = 1,        // no data source: refused
    STREAM_SOURCE_COPY = 2,        // a copy of the whole stream
    STREAM_SOURCE_STREAM = 3,      // the caller's stream itself, kept open
};

constexpr int kRingUnwritten = -800;  // WritePos until the first fill after a prime
constexpr int kStreamPieceMax = 3;

// One locked range of a ring: the first part runs from Start towards the ring's end, the second,
// present when the range wraps, starts at offset 0.
struct RingLock {
    uint32_t Start;
    BYTE* First;
    BYTE* Second;
    uint32_t FirstBytes, SecondBytes;
    uint32_t FirstWritten, SecondWritten;
    uint32_t FirstLeft, SecondLeft;
};

int AddSreamSound(DataStream* stream, int repeatCount, int handle, int source, int* copied, int ringSource);
int AddStreamSoundFile(const char* path, int repeatCount, int handle, int source, int ringSource);
int AddStreamSoundImage(const void* image, int size, int repeatCount, int handle, int source, int ringSource);
int PrimeStreamSound(int handle);
int StartStreamSound(int handle, int playType, int fromTop);
int IsStreamSoundPlaying(int handle);
int HaltStreamSound(int handle);
int GetStreamSoundPlayTime(int handle);
// cursor 0xFFFFFFFF reads the ring's play cursor.
int UpdateStreamPlayedBytes(int handle, uint32_t cursor);
int RefillStreamSound(int handle);
int RefillAllStreamSounds();
void FillStreamSilence(SoundData* sound, RingLock* lock, uint32_t bytes);
uint32_t ReadStreamPieceData(RingLock* lock, SoundDecoder* decoder, uint32_t bytes);
// 0; -1 when the data has ended; 1 when the decoder cannot be brought to where the data goes on.
int AdvanceStreamPiece(SoundData* sound, RingLock* lock, uint32_t cursor);
