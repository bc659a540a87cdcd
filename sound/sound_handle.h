// Sound handles: SoundData, the record of one loaded sound, kept in the sound table of
// g_SoundSystem; the loaders, the play, stop, volume and length operations, the load mode, the
// path splitter and the end of a sound capture. Called by the public entry layer (the game), by
// the sound device (start-up and shut-down delete every handle) and by stream sounds.
#pragma once

#include <cstdint>

#include "base/handlelist.h"
#include "sound/sound_decoder.h"
#include "sound/sound_system.h"

// One piece of sound data of a stream sound.
struct StreamSoundPiece {
    int8_t RepeatCount;  // plays after the first before the next piece; -1 forever from LoopStart
    int PieceSource;     // StreamPieceSource: 0 decoded WAVE image, 2 copy of the file, 3 the caller's stream
    void* PieceImage;    // owned block the piece streams from (sources 0 and 2)
    int PieceImageSize;
    DataStream PieceStream;  // memory stream over PieceImage (sources 0 and 2)
    int LoopStart;           // sample where a -1 repeat continues
    SoundDecoder PieceDecoder;
    int PassBytes;  // whole-block bytes a pass plays; -1 until a codec's piece has been read to its end
};

constexpr int kStreamPieceSlots = 4;

struct SoundData {
    int CheckNumber;
    SoundBuffer Buffers[kSoundBufferMax];  // static: 0..BufferCount-1; stream: 0 is its own ring
    WAVEFORMATEX Format;  // the PCM format of the sound
    int Kind;             // SoundDataKind

    // Stream sounds.
    int PlayType;       // SoundPlayType of the last start
    int RingSource;     // handle whose ring this stream plays through; -1 for its own
    int RingSharers;    // streams that play through this one's ring
    int RingUser;       // the stream that holds this ring now; -1 none
    int DeletePending;  // deleted while sharers remain: freed with the last of them
    int RingSize;       // bytes of the ring: 6 seconds
    StreamSoundPiece Pieces[kStreamPieceSlots];
    uint8_t PieceOwnsStream[kStreamPieceSlots];  // deleting the sound closes the piece's stream
    int PieceCount;
    int WritePos;     // ring offset of the next write; kRingUnwritten after a prime
    int Boundary;     // WritePos less 4 seconds, wrapped; -1 after a prime
    int CurPiece;     // piece being decoded
    int PiecePlays;   // ends of the current piece's data since it became current
    int PiecePos;     // PCM bytes read from the current piece
    int TotalSamples;  // length of all pieces in samples
    uint32_t PlayedBytes;  // data bytes the play cursor has passed
    uint32_t LastCursor;   // play cursor at the last update of PlayedBytes
    uint8_t Primed;          // the first fill is in the ring
    uint8_t Draining;        // the end of the data is in the ring: only silence follows
    uint8_t RestartPending;  // a loop restart lies ahead of the play cursor at RestartRingPos
    uint8_t EndReached;      // the last piece ran out since the last reset
    int RestartBase;         // data position the latest restart continues from
    uint32_t EndRingPos;     // ring offset just after the last data byte
    uint32_t EndCursor;      // play cursor when the end was written, then as it was last seen short of it
    uint32_t RestartRingPos;
    int RingFiller;  // owner only: the stream whose data the ring holds; -1 none
    // Where the listener is: the place in the data of the byte under the play cursor, moved on by
    // the bytes the cursor passes. Starts, resumes and play times work from it. HeardPiece is
    // PieceCount once the data has ended, and HeardPos then counts the silence heard after it.
    int HeardPiece, HeardPlays, HeardPos;
    // Added (modulo 2^32) to the played bytes that the listener's place gives: a resume that gave
    // up the rest of a piece (a codec that failed on the way there) moves the place on without
    // changing what was heard. Cleared when the count starts again (a reset, a loop round).
    uint32_t HeardShift;
    HandleListNode StreamNode;  // in the StreamSoundList while Kind is 1

    // Static sounds.
    int PcmSize;
    void* PcmData;  // the decoded PCM, owned
    int BufferCount;    // buffers made (stream: 1)
    int CurrentBuffer;  // buffer started last
};

// How a start call plays and returns: 0 waits for the end (pumping messages), 1 returns at once,
// 3 loops; any other value plays once and returns at once.
enum SoundPlayType { SOUND_PLAY_NORMAL = 0, SOUND_PLAY_BACK = 1, SOUND_PLAY_LOOP = 3 };

// Whether a play type repeats the sound until it is stopped: only SOUND_PLAY_LOOP does.
bool SoundPlayTypeLoops(int playType);

// The record of a valid sound handle while sound runs; null otherwise.
SoundData* GetSoundData(int handle);

int AddSoundData(int handle);
int LoadSoundFile(const char* path, int bufferCount, int ringSource);
int LoadSound(const char* path, int bufferCount, int ringSource);
int LoadSoundImage(const void* image, int size, int bufferCount, int ringSource);
int DeleteSound(int handle);
int DeleteAllSounds();
int StartSound(int handle, int playType, int fromTop);
int HaltSound(int handle);
int IsSoundPlaying(int handle);
int SetSoundVolume(int volume, int handle);
int GetSoundSampleCount(int handle);
int GetSoundDuration(int handle);
int GetSoundPlayTime(int handle);
int SetSoundLoadMode(int mode);
int GetSoundLoadMode();
int SplitFilePath(const char* path, char* nameOut, char* directoryOut);
int CloseSoundCapture();

// The buffer level of a volume 0..255 (clamped), in hundredths of a decibel.
int SoundVolumeToLevel(int volume);
