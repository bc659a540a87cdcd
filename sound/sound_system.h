// The sound device: the one DirectSound device of the library (StartSoundSystem and
// EndSoundSystem, called by library start-up and shut-down), the SoundBuffer wrapper through which
// every sound buffer is driven, and the buffers of a sound handle (CreateSoundBuffers,
// GetStreamSoundBuffer). Owns g_SoundSystem, the state block of the whole sound subsystem: the
// device is its gate, and every sound operation returns -1 while DirectSoundObject is null.
#pragma once

#include <cstdint>

#include "base/handlelist.h"
#include "sound/sound_format.h"

struct SoundData;

// One DirectSound buffer.
struct SoundBuffer {
    int Created;   // 1 while Buffer holds a buffer
    void* Buffer;  // the driver's buffer
};

constexpr int kSoundTableSize = 4096;
constexpr int kSoundBufferMax = 10;

struct SoundSystemState {
    void* DirectSoundObject;  // null while sound is not started: the gate of the subsystem
    void* PrimaryBuffer;      // kept until the end, never played
    void* SilentBuffer;       // 400 bytes of silence looping from start to end; null when it failed
    HandleListNode StreamListHead, StreamListTail;  // every stream sound handle
    int SoundLoadMode;        // SoundLoadMode of later loads
    int OggBytesPerSample;    // bytes per sample of Ogg Vorbis output (2)
    int OggDecoderSelect;     // 1 while a movie opens its sound track: decoders record it
    int MusicMode;            // setting, stays 0: no DirectMusic path
    int SoftwareSoundMode;    // setting, stays 0: every buffer is a DirectSound buffer

    // The sound handles (sound_handle.cpp).
    SoundData* SoundTable[kSoundTableSize];
    int SoundCount;
    int SoundNextIndex;     // one past the highest slot in use
    int SoundCheckCounter;  // check number of the next record

    // Sound capture (nothing opens one in this program).
    int CaptureOpen;
    int CaptureFrames;
    void* CaptureFile;
};
extern SoundSystemState g_SoundSystem;

// Static sounds hold whole PCM copies; stream sounds play through one ring buffer.
enum SoundDataKind { SOUND_KIND_STATIC = 0, SOUND_KIND_STREAM = 1 };

int StartSoundSystem();
int EndSoundSystem();
// The enumeration callback of the device report: one log line per device.
int LogSoundDevice(void* guid, const char* description, const char* module, void* context);
// Makes the buffers of a sound handle: `count` copies of a static sound (the first made, the rest
// duplicated), or the 6-second ring of a stream sound. -1 for a stopped sound system, a bad handle
// or a buffer DirectSound refuses (logged).
int CreateSoundBuffers(const WAVEFORMATEX* format, int bytes, int kind, int count, int handle);
// The buffer a sound plays through; a stream sound takes the ring it shares (force stops another
// stream holding it). -1 when the ring is held and force is 0, or its owner is gone.
int GetStreamSoundBuffer(int handle, SoundData* sound, SoundBuffer** out, char force);
int AlignToSoundBlock(int bytes, const SoundData* sound);
int AlignToFormatBlock(int bytes, const WAVEFORMATEX* format);
// The bytes of a stream's ring: six seconds, in whole sample blocks (a byte rate need not be one).
int StreamRingBytes(const WAVEFORMATEX* format);

// The wrapper operations: -1 on an empty wrapper (create and duplicate: on a full one). Results of
// play, stop, frequency, pan, volume and positions are not looked at.
int SoundBufferCreate(SoundBuffer* b, DWORD flags, DWORD bytes, const WAVEFORMATEX* format);
int SoundBufferDuplicate(SoundBuffer* b, const SoundBuffer* source);
int SoundBufferRelease(SoundBuffer* b);
int SoundBufferPlay(SoundBuffer* b, int loop);
int SoundBufferStop(SoundBuffer* b);
int SoundBufferGetStatus(SoundBuffer* b, DWORD* status);
int SoundBufferLock(SoundBuffer* b, DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                    DWORD* secondBytes);
int SoundBufferUnlock(SoundBuffer* b, void* first, DWORD firstBytes, void* second, DWORD secondBytes);
int SoundBufferSetFrequency(SoundBuffer* b, int hz);
int SoundBufferSetPan(SoundBuffer* b, int pan);        // hundredths of a dB, -10000..10000
int SoundBufferSetVolume(SoundBuffer* b, int volume);  // hundredths of a dB, -10000..0
int SoundBufferGetVolume(SoundBuffer* b, int* volume);
int SoundBufferGetPosition(SoundBuffer* b, DWORD* play, DWORD* write);
int SoundBufferSetPosition(SoundBuffer* b, DWORD bytes);
// Mixing by the library itself belongs to the software sound mode, which stays off: DirectSound
// mixes every buffer, and this adds nothing to the target. 0.
int MixSoftwareSoundBuffer(SoundBuffer* b, int frames, int16_t* stereoTarget);
