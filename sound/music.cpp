// MIDI music and background music (see music.h): the music table, loading, the sequencer's start,
// halt and completion notice, and the background-music pair. Owns g_MusicState.
#include "sound/music.h"

#include "base/handle.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "sound/sound_driver.h"
#include "sound/sound_handle.h"

// Keeps up to 256 music records behind handles that carry a slot and a check number; AddMusicData
// makes records, the two loaders copy MIDI bytes into them, and DeleteMusic frees them. StartMusic
// halts the current music, writes the record's bytes to a temporary file, opens the sequencer on
// it and plays. The completion notice comes through OnMciNotifyMessage into OnMciNotify, which
// replays a looping music or closes the device. All play state lives once in g_MusicState, so only
// one music plays at a time.
MusicState g_MusicState;
// Set at static start-up from the platform factory; tests overwrite it with fakes.
MusicDriver g_MusicDriver = MakePlatformMusicDriver();

static MusicData* MusicRecord(int music) {
    const int slot = HandleSlotIfValid(music, HANDLE_KIND_MUSIC, kMusicTableSize);
    if (slot < 0) return nullptr;
    MusicData* m = g_MusicState.MusicTable[slot];
    // A matching check number refuses a handle whose record was deleted and whose slot was reused.
    return m != nullptr && m->CheckNumber == HandleCheck(music) ? m : nullptr;
}

static MusicData* CheckedMusic(int music) {
    // Every call that takes a handle refuses while the sound system has no DirectSound object.
    return g_SoundSystem.DirectSoundObject != nullptr ? MusicRecord(music) : nullptr;
}

int AddMusicData() {
    MusicState& s = g_MusicState;
    if (g_SoundSystem.DirectSoundObject == nullptr) return -1;
    if (s.MusicCount >= kMusicTableSize) {
        AddLogText("ミュージックデータの数が許容量を越えました終了します");
        return -1;
    }
    int slot = s.MusicHighWater;
    // Slots are handed out at the high-water mark until it reaches the table size, then the first
    // empty slot is searched from 0; the count check above guarantees one exists.
    if (slot >= kMusicTableSize)
        for (slot = 0; s.MusicTable[slot] != nullptr; ++slot) {
        }
    MusicData* m = static_cast<MusicData*>(LibraryAlloc(sizeof(MusicData)));
    if (m == nullptr) {
        AddLogText("メモリ領域の確保に失敗しました in AddMusicData");
        return -1;
    }
    MemFill(m, 0, sizeof(*m));
    m->CheckNumber = s.MusicCheckCounter;
    // Each new record gets the next check number, so a reused slot gives a handle different from
    // the old one.
    s.MusicCheckCounter = NextHandleCheck(s.MusicCheckCounter);
    s.MusicTable[slot] = m;
    ++s.MusicCount;
    if (slot == s.MusicHighWater) ++s.MusicHighWater;
    return MakeHandle(HANDLE_KIND_MUSIC, slot, m->CheckNumber);
}

int DeleteMusic(int music) {
    MusicState& s = g_MusicState;
    MusicData* m = CheckedMusic(music);
    if (m == nullptr) return -1;
    if (IsMusicPlaying(music) == 1) HaltMusic(music);
    if (m->MidiData != nullptr) {
        // The MIDI copy is zeroed before it is freed.
        MemFill(m->MidiData, 0, static_cast<size_t>(m->MidiSize));
        TrackedFree(m->MidiData);
    }
    TrackedFree(m);
    // CheckedMusic succeeded above, so this slot is valid.
    const int slot = HandleSlotIfValid(music, HANDLE_KIND_MUSIC, kMusicTableSize);
    s.MusicTable[slot] = nullptr;
    --s.MusicCount;
    // Freeing the top slot lowers the mark past every empty slot beneath it: with slots 0 and 1
    // used, 2 empty and 3 freed, top steps from 3 to 2 and the mark becomes 2.
    if (slot == s.MusicHighWater - 1) {
        int top = slot;
        while (top > 0 && s.MusicTable[top - 1] == nullptr) --top;
        s.MusicHighWater = s.MusicCount == 0 ? 0 : top;
    }
    return 0;
}

int DeleteAllMusic() {
    if (g_SoundSystem.DirectSoundObject == nullptr) return -1;
    for (int slot = 0; slot < kMusicTableSize; ++slot) {
        MusicData* m = g_MusicState.MusicTable[slot];
        // The handle is rebuilt from the slot and its stored check number so DeleteMusic's checks
        // pass.
        if (m != nullptr) DeleteMusic(MakeHandle(HANDLE_KIND_MUSIC, slot, m->CheckNumber));
    }
    return 0;
}

int DeleteMidiTempFile() {
    if (g_MusicState.MidiTempPath[0] != '\0') g_MusicDriver.DeleteFile(g_MusicState.MidiTempPath);
    g_MusicState.MidiTempFileMade = 0;
    return 0;
}

int LoadMusicImage(const void* data, int size) {
    const int music = AddMusicData();
    if (music == -1) return -1;
    MusicData* m = MusicRecord(music);
    // A zero size leaves the record with no data and size 0.
    m->MidiData = size > 0 ? LibraryAlloc(size) : nullptr;
    if (m->MidiData == nullptr && size > 0) {
        AddLogText("ミュージックデータを一時的に保存しておくメモリ領域の確保に失敗しました\n");
        // Removes the record just added, so a failed load leaves no slot taken.
        DeleteMusic(music);
        return -1;
    }
    if (size > 0) MemCopy(m->MidiData, data, static_cast<size_t>(size));
    m->MidiSize = size;
    m->Playing = 0;
    return music;
}

int LoadMusicMem(const char* path) {
    const FileHandle file = FileOpen(path, 0, 1, 0);
    if (file == 0) {
        AddLogTextF("ミュージックファイル %s の読み込みに失敗しました in LoadMusicMem", path);
        return -1;
    }
    FileSeek(file, 0, 2);
    const int size = FileTell(file);
    FileSeek(file, 0, 0);
    // At least one byte is asked for, so an empty file does not look like a failed allocation.
    void* block = LibraryAlloc(size > 0 ? size : 1);
    if (block == nullptr) {
        AddLogTextF("ミュージックファイル %s を読み込むメモリ領域の確保に失敗しました in LoadMusicMem", path);
        FileClose(file);
        return -1;
    }
    if (size > 0) FileRead(block, static_cast<size_t>(size), 1, file);
    FileClose(file);
    const int music = LoadMusicImage(block, size);
    // LoadMusicImage keeps its own copy, so the read buffer goes.
    TrackedFree(block);
    return music;
}

// Closes the sequencer. The notices then waiting in the queue were all posted before the close, so
// none of them is about a device still open; a device opened later may get the same id, and an
// old notice would act on its music.
static void CloseSequencer(uint32_t device) {
    g_MusicDriver.Close(device);
    g_MusicDriver.DropNotices();
}

int StartMusic(int music, int playType) {
    MusicState& s = g_MusicState;
    MusicData* m = CheckedMusic(music);
    if (m == nullptr) return -1;
    // When no valid music is current this returns -1 and the start goes on.
    HaltMusic(s.CurrentMusic);
    if (s.MidiTempPath[0] != '\0') g_MusicDriver.DeleteFile(s.MidiTempPath);
    if (g_MusicDriver.WriteTempFile(s.MidiTempPath, m->MidiData, m->MidiSize) != 0) return -1;
    uint32_t device = 0;
    if (g_MusicDriver.Open(s.MidiTempPath, &device) != 0) {
        g_MusicDriver.DeleteFile(s.MidiTempPath);
        return -1;
    }
    // Stored at once so notices for this device are recognised.
    s.MciDeviceId = device;
    uint32_t port = 0;
    if (g_MusicDriver.QueryPort(device, &port) != 0) {
        CloseSequencer(device);
        AddLogText("ＭＩＤＩ演奏開始処理でエラーが起きました１\n");
        g_MusicDriver.DeleteFile(s.MidiTempPath);
        return -1;
    }
    if ((port & 0xFFFF) != kMidiMapperPort) {
        CloseSequencer(device);
        AddLogText("ＭＩＤＩ演奏開始処理でエラーが起きました２\n");
        return -1;
    }
    if (g_MusicDriver.Play(device, 0) != 0) {
        CloseSequencer(device);
        AddLogText("ＭＩＤＩ演奏に失敗しました\n");
        return -1;
    }
    // The play state is set only once the sequencer has started.
    s.MidiTempFileMade = 1;
    s.MciPlaying = 1;
    s.CurrentMusic = music;
    s.MciLoop = playType == SOUND_PLAY_LOOP ? 1 : 0;
    m->Playing = 1;
    m->SeenPlaying = 0;
    if (playType == SOUND_PLAY_NORMAL) {
        // A normal play blocks here until the pump reports non-zero or the completion notice
        // clears the playing flag, then removes the temporary file.
        while (g_SoundDriver.PumpMessages() == 0 && IsMusicPlaying(music) == 1) {
        }
        if (s.MidiTempFileMade == 1) g_MusicDriver.DeleteFile(s.MidiTempPath);
        s.MidiTempFileMade = 0;
    }
    return 0;
}

int OnMciNotify() {
    MusicState& s = g_MusicState;
    if (s.MciLoop == 1) {
        // Restarts from the beginning and stays playing; the next completion notice loops again.
        if (g_MusicDriver.Play(s.MciDeviceId, 1) == 0) {
            s.MciPlaying = 1;
            return 0;
        }
        // No notice follows a play that did not start: the music has ended here, and its device
        // is closed as at the end of a play that does not loop.
        AddLogText("ＭＩＤＩ演奏のループ再生に失敗しました\n");
        s.MciLoop = 0;
        CloseSequencer(s.MciDeviceId);
        s.MciPlaying = 0;
    } else if (s.MciPlaying == 1) {
        CloseSequencer(s.MciDeviceId);
        s.MciPlaying = 0;
    }
    return 0;
}

int OnMciNotifyMessage(uint32_t flags, uint32_t deviceId) {
    MusicState& s = g_MusicState;
    // Notices for any other device, or arriving while nothing plays, are ignored, as are
    // superseded and unknown flags below.
    if (deviceId != s.MciDeviceId || s.MciPlaying == 0) return 0;
    if (flags == kMciNotifySuccessful) return OnMciNotify();
    if (flags != kMciNotifyFailure && flags != kMciNotifyAborted) return 0;
    // A play that failed or was cut short has ended: the device closes and a looping music does
    // not start again, which would only fail again.
    s.MciLoop = 0;
    return OnMciNotify();
}

int HaltMusic(int music) {
    MusicState& s = g_MusicState;
    MusicData* m = CheckedMusic(music);
    if (m == nullptr) return -1;
    // With the loop flag clear, OnMciNotify closes the device instead of replaying.
    s.MciLoop = 0;
    OnMciNotify();
    // The notice the close causes is handled while the loop flag is clear.
    for (int i = 0; i < 5; ++i) g_SoundDriver.PumpMessages();
    if (s.MidiTempFileMade == 1) DeleteMidiTempFile();
    m->Playing = 0;
    m->SeenPlaying = 0;
    return 0;
}

int IsMusicPlaying(int music) {
    if (CheckedMusic(music) == nullptr) return -1;
    // The flag is global: every valid handle reports whether the sequencer is playing.
    return g_MusicState.MciPlaying;
}

// Only reports whether the sound device exists; nothing is polled.
int UpdateMusicPlayState() { return g_SoundSystem.DirectSoundObject != nullptr ? 0 : -1; }

int StartBgmFile(const char* path, int playType) {
    MusicState& s = g_MusicState;
    if (s.BgmHandle != 0) {
        if (s.BgmIsSound == 1) DeleteSound(s.BgmHandle);
        else DeleteMusic(s.BgmHandle);
        s.BgmHandle = 0;
    }
    s.BgmHandle = LoadMusicMem(path);
    if (s.BgmHandle == -1) {
        s.BgmHandle = 0;
        return -1;
    }
    s.BgmIsSound = 0;
    // When the sequencer refuses the file, the music record is dropped and the file is loaded
    // again as a sound under load mode 2, with the caller's mode restored afterwards.
    if (StartMusic(s.BgmHandle, playType) == 0) return 0;
    DeleteMusic(s.BgmHandle);
    const int mode = GetSoundLoadMode();
    SetSoundLoadMode(2);
    s.BgmHandle = LoadSound(path, 1, -1);
    SetSoundLoadMode(mode);
    if (s.BgmHandle == -1) {
        s.BgmHandle = 0;
        return -1;
    }
    StartSound(s.BgmHandle, playType, 1);
    s.BgmIsSound = 1;
    return 0;
}

int HaltBgmFile() {
    MusicState& s = g_MusicState;
    if (s.BgmHandle == 0) return 0;
    if (s.BgmIsSound == 1) {
        HaltSound(s.BgmHandle);
        DeleteSound(s.BgmHandle);
    } else {
        HaltMusic(s.BgmHandle);
        DeleteMusic(s.BgmHandle);
    }
    s.BgmHandle = 0;
    return 0;
}
