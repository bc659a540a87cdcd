// MIDI music and the background music: music handles (kind 11) holding a private copy of a MIDI
// file, played one at a time through the MCI sequencer from a temporary file, with looping done
// on the completion notice; and StartBgmFile / HaltBgmFile, which fall back to a stream sound for
// files the sequencer refuses. Owns g_MusicState. Every MCI and temporary-file call goes through
// the seam g_MusicDriver (real calls on Windows, refusals on the host, fakes in tests). Called by
// the public entry layer, the sound device's shut-down, the pump and the window procedure.
#pragma once

#include <cstdint>

#include "sound/stream_sound.h"

struct MusicData {
    int CheckNumber;
    int Playing;      // from StartMusic until HaltMusic
    int SeenPlaying;  // unused without the DirectMusic path
    void* MidiData;   // owned copy of the file
    int MidiSize;
    void* Segment;  // unused without the DirectMusic path
    int StartTime;
};

constexpr int kMusicTableSize = 256;
constexpr int kMusicPathSize = 260;

struct MusicState {
    MusicData* MusicTable[kMusicTableSize];
    int MusicCount;
    int MusicHighWater;     // one past the highest slot used
    int MusicCheckCounter;  // 0..2047
    int MciPlaying;
    int CurrentMusic;
    char MidiTempPath[kMusicPathSize];
    uint32_t MciDeviceId;
    int MciLoop;
    int MidiTempFileMade;
    int BgmHandle;  // 0 when none
    int BgmIsSound;
};
extern MusicState g_MusicState;

// The sequencer and the temporary file. MCI calls return 0 on success.
struct MusicDriver {
    // A new temporary file holding the bytes, its full path in pathOut; -1 when none can be made.
    int (*WriteTempFile)(char* pathOut, const void* data, int size);
    void (*DeleteFile)(const char* path);
    long (*Open)(const char* path, uint32_t* deviceId);       // the sequencer on the file
    long (*QueryPort)(uint32_t deviceId, uint32_t* port);     // output port, 0xFFFF the mapper
    long (*Play)(uint32_t deviceId, int fromStart);           // notice to the main window
    long (*Close)(uint32_t deviceId);
    // Takes the sequencer's notices already waiting for the main window out of its queue.
    void (*DropNotices)();
};
extern MusicDriver g_MusicDriver;
MusicDriver MakePlatformMusicDriver();
constexpr uint32_t kMidiMapperPort = 0xFFFF;

int AddMusicData();
int LoadMusicMem(const char* path);
int LoadMusicImage(const void* data, int size);
int StartMusic(int music, int playType);
int HaltMusic(int music);
int IsMusicPlaying(int music);
int DeleteMusic(int music);
int DeleteAllMusic();
int DeleteMidiTempFile();
int UpdateMusicPlayState();
int OnMciNotify();
// A sequencer's notice, acted on only while the device it names is open and playing (an old
// device's notice, or the abort notice of the close that ended a play, would otherwise act on the
// music started since; every close also drops the notices then waiting, since the system gives a
// device opened later the same id): a successful end goes to OnMciNotify; a failure or an abort
// ends the play without a restart; a superseded play's notice is no end.
int OnMciNotifyMessage(uint32_t flags, uint32_t deviceId);
constexpr uint32_t kMciNotifySuccessful = 1;
constexpr uint32_t kMciNotifySuperseded = 2;
constexpr uint32_t kMciNotifyAborted = 4;
constexpr uint32_t kMciNotifyFailure = 8;
int StartBgmFile(const char* path, int playType);
int HaltBgmFile();
