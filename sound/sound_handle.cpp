// Sound handles (see sound_handle.h). Uses the sound table in g_SoundSystem.
#include "sound/sound_handle.h"

#include <cmath>

#include "base/handle.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/stream.h"
#include "sound/sound_driver.h"
#include "sound/music.h"

// Resolves a handle in three checks: HandleSlotIfValid rejects a wrong kind or an out-of-range
// slot, the slot must hold a record, and that record's CheckNumber must match the handle's. A
// handle kept after its sound was deleted and its slot reused therefore fails, because the new
// record carries another check number.
SoundData* GetSoundData(int handle) {
    SoundSystemState& s = g_SoundSystem;
    // Without a device every handle resolves to null, so every operation built on this lookup
    // fails before start-up and after shut-down.
    if (s.DirectSoundObject == nullptr) return nullptr;
    const int slot = HandleSlotIfValid(handle, HANDLE_KIND_SOUND, kSoundTableSize);
    if (slot < 0) return nullptr;
    SoundData* sound = s.SoundTable[slot];
    return sound != nullptr && sound->CheckNumber == HandleCheck(handle) ? sound : nullptr;
}

// With -1, takes a fresh slot and the current SoundCheckCounter. With a given handle, re-creates
// that exact slot and check number, so the old handle value becomes valid again; it returns -1
// when that slot is out of range or taken.
int AddSoundData(int handle) {
    SoundSystemState& s = g_SoundSystem;
    int slot, check;
    if (handle == -1) {
        if (s.SoundCount >= kSoundTableSize) return AddLogText("サウンドの数が許容量を越えました\n");
        // SoundNextIndex is kept one past the highest occupied slot, so a table that has never
        // filled to the end hands out slots in order without a search.
        slot = s.SoundNextIndex;
        // Once the top slot has been used, the search starts from 0 and takes the first hole; the
        // count check above guarantees one exists. Example: with every slot once used and slot 2
        // freed, SoundNextIndex stays at the table size and the scan returns 2.
        if (slot >= kSoundTableSize)
            for (slot = 0; s.SoundTable[slot] != nullptr; ++slot) {
            }
        check = s.SoundCheckCounter;
    } else {
        // Re-creating a given handle: its slot must be free.
        slot = HandleSlotIfValid(handle, HANDLE_KIND_SOUND, kSoundTableSize);
        if (slot < 0 || s.SoundTable[slot] != nullptr) return -1;
        check = HandleCheck(handle);
    }
    SoundData* sound = static_cast<SoundData*>(LibraryCalloc(sizeof(SoundData)));
    if (sound == nullptr) return AddLogText("メモリ領域の確保に失敗しました in AddSoundData");
    sound->CheckNumber = check;
    // Only fresh handles advance the counter; a re-created handle reuses its own check number.
    if (handle == -1) s.SoundCheckCounter = NextHandleCheck(s.SoundCheckCounter);
    s.SoundTable[slot] = sound;
    ++s.SoundCount;
    // Keeps the one-past-highest rule that DeleteSound relies on when it walks SoundNextIndex
    // back.
    if (slot >= s.SoundNextIndex) s.SoundNextIndex = slot + 1;
    return MakeHandle(HANDLE_KIND_SOUND, slot, check);
}

// With a nonzero load mode the path becomes a stream sound that plays through ringSource's ring.
// Otherwise the whole file is read into memory and decoded by LoadSoundImage into a static sound,
// and ringSource is not used.
int LoadSoundFile(const char* path, int bufferCount, int ringSource) {
    SoundSystemState& s = g_SoundSystem;
    if (s.DirectSoundObject == nullptr) return -1;
    // LoadSoundImage rejects counts above the maximum, so the count is clamped here before it is
    // passed on.
    if (bufferCount > kSoundBufferMax) bufferCount = kSoundBufferMax;
    if (s.SoundLoadMode != 0) {
        const int handle = AddSoundData(-1);
        if (handle == -1) return -1;
        if (AddStreamSoundFile(path, 0, handle, s.SoundLoadMode, ringSource) == -1) {
            // Deleting the half-made handle frees its slot again.
            DeleteSound(handle);
            return -1;
        }
        PrimeStreamSound(handle);
        return handle;
    }
    void* image = nullptr;
    int size = 0;
    if (LoadFileToMemory(path, &image, &size) == -1)
        return AddLogTextF("右記の音声ファイルのロードに失敗しました_1：%s", path);
    // The load mode is 0 on this path, so LoadSoundImage takes its static branch and the record
    // keeps only the decoded PCM, which lets the file image be freed right after.
    const int handle = LoadSoundImage(image, size, bufferCount, -1);
    TrackedFree(image);
    if (handle == -1) return AddLogTextF("右記の音声ファイルのロードに失敗しました_2：%s", path);
    return handle;
}

int LoadSound(const char* path, int bufferCount, int ringSource) { return LoadSoundFile(path, bufferCount, ringSource); }

// Copies the PCM into every buffer of the sound. 0 or -1 (logged).
static int FillSoundBuffers(SoundData* sound) {
    // Every buffer, buffer 0 and each duplicate, is locked over the whole PCM from offset 0 and
    // gets the same data.
    for (int i = 0; i < sound->BufferCount; ++i) {
        void *first = nullptr, *second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        const DWORD size = static_cast<DWORD>(sound->PcmSize);
        if (SoundBufferLock(&sound->Buffers[i], 0, size, &first, &firstBytes, &second, &secondBytes) != 0)
            return AddLogText("サウンドデータの転送に失敗しました_1");
        // The lock never hands out more than was asked for, whatever the device reports.
        const DWORD head = firstBytes < size ? firstBytes : size;
        MemCopy(first, sound->PcmData, head);
        // The second part is written only when the lock wrapped and the first part fell short, and
        // never past secondBytes. Example: size 1000 with firstBytes 600 and secondBytes 400
        // copies 600 bytes, then the remaining 400.
        if (second != nullptr && head < size) {
            const DWORD rest = size - head < secondBytes ? size - head : secondBytes;
            MemCopy(second, static_cast<const BYTE*>(sound->PcmData) + head, rest);
        }
        // Unlock takes the sizes the lock reported, not the sizes copied.
        if (SoundBufferUnlock(&sound->Buffers[i], first, firstBytes, second, secondBytes) != 0)
            return AddLogText("サウンドデータの転送に失敗しました_2");
    }
    return 0;
}

// With a nonzero load mode the image becomes a stream sound and is primed. Otherwise it is decoded
// to PCM through a memory stream, and buffers are made for that format and filled. Any failure
// deletes the new handle and returns -1. A bufferCount of 0 or less gives a handle with no
// buffers, which StartSound refuses to play.
int LoadSoundImage(const void* image, int size, int bufferCount, int ringSource) {
    SoundSystemState& s = g_SoundSystem;
    if (s.DirectSoundObject == nullptr || bufferCount > kSoundBufferMax) return -1;
    const int handle = AddSoundData(-1);
    if (handle == -1) return -1;
    if (s.SoundLoadMode != 0) {
        if (AddStreamSoundImage(image, size, 0, handle, s.SoundLoadMode, ringSource) == 0 &&
            PrimeStreamSound(handle) == 0)
            return handle;
        DeleteSound(handle);
        return -1;
    }
    // Cannot be null: the handle was made just above while the device exists.
    SoundData* sound = GetSoundData(handle);
    DataStream stream = {g_MemStreamFuncs, OpenMemStream(image, size)};
    SoundDecoder decoder;
    // Marked unopened before any path can reach the cleanup at the end, which closes the decoder
    // whether or not it was opened.
    decoder.IsOpen = 0;
    void* pcm = nullptr;
    int pcmSize = 0;
    WAVEFORMATEX format;
    bool ok = false;
    if (stream.Handle == 0 || OpenSoundDecoder(&stream, &decoder) == -1) {
        AddLogTextF("音声ファイルのＰＣＭへの変換に失敗しました");
    } else if (DecodeSoundToMemory(&decoder, &format, &pcm, &pcmSize) == -1) {
        AddLogTextF("音声ファイルを格納するメモリ領域の確保に失敗しました");
    } else {
        // The decoder and the memory stream are done once the PCM is out, so they are closed
        // before the buffers are made.
        CloseSoundDecoder(&decoder);
        CloseMemStream(stream.Handle);
        // Zeroed so the cleanup does not close the stream a second time.
        stream.Handle = 0;
        if (CreateSoundBuffers(&format, pcmSize, SOUND_KIND_STATIC, bufferCount, handle) == 0) {
            MemCopy(&sound->Format, &format, kWaveFormatBytes);
            sound->PcmData = pcm;
            sound->PcmSize = pcmSize;
            // The record owns the PCM from here. pcm is cleared so the failure path's free skips
            // it, and DeleteSound frees PcmData instead.
            pcm = nullptr;
            ok = FillSoundBuffers(sound) == 0;
        }
    }
    if (ok) return handle;
    // Here pcm is either null or a block that no record owns. DeleteSound then releases any
    // buffers that were made.
    TrackedFree(pcm);
    DeleteSound(handle);
    if (stream.Handle != 0) CloseMemStream(stream.Handle);
    CloseSoundDecoder(&decoder);
    return -1;
}

// Releases what a stream sound holds once no other stream plays through its ring.
static void ReleaseStreamSound(SoundData* sound) {
    // Takes the record off the stream list it joined in CreateSoundBuffers.
    UnlinkHandleListNode(&sound->StreamNode);
    for (int i = 0; i < sound->PieceCount && i < kStreamPieceSlots; ++i) {
        StreamSoundPiece& p = sound->Pieces[i];
        // The decoder's copy of the stream outlives its close.
        const DataStream callerStream = p.PieceDecoder.Stream;
        CloseSoundDecoder(&p.PieceDecoder);
        TrackedFree(p.PieceImage);
        p.PieceImage = nullptr;
        // Only a caller's stream (source 3) that the piece was given to own is closed here. It is
        // closed through the copy saved before the decoder was closed.
        if (sound->PieceOwnsStream[i] == 1 && p.PieceSource == 3) callerStream.Funcs.Close(callerStream.Handle);
        // Sources 0 and 2 read through a memory stream of their own, which is closed here and
        // zeroed.
        if (p.PieceStream.Handle != 0) p.PieceStream.Funcs.Close(p.PieceStream.Handle);
        p.PieceStream.Handle = 0;
    }
    // A stream sound has only buffer 0, its ring.
    SoundBufferRelease(&sound->Buffers[0]);
}

// Halts the sound, then frees what its kind holds and the record. A stream whose ring is still
// shared is only marked DeletePending and stays in the table until its last sharer goes. Example:
// B plays through A's ring, so A->RingSharers is 1. Deleting A marks it pending and returns 0.
// Deleting B then drops that count to 0 and, seeing A pending, deletes A for real.
int DeleteSound(int handle) {
    SoundSystemState& s = g_SoundSystem;
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->Kind == SOUND_KIND_STREAM) HaltStreamSound(handle);
    else if (sound->Buffers[0].Created == 1) HaltSound(handle);

    if (sound->Kind == SOUND_KIND_STATIC) {
        for (int i = 0; i < sound->BufferCount; ++i)
            if (sound->Buffers[i].Created == 1) SoundBufferRelease(&sound->Buffers[i]);
        TrackedFree(sound->PcmData);
        sound->PcmData = nullptr;
    } else {
        SoundData* owner = GetSoundData(sound->RingSource);
        if (owner != nullptr) {
            --owner->RingSharers;
            if (owner != sound && owner->DeletePending == 1) DeleteSound(sound->RingSource);
        }
        // While other streams still play through this ring, the record and its buffer must stay;
        // returning here leaves the slot occupied and the count unchanged.
        if (sound->RingSharers != 0) {
            sound->DeletePending = 1;
            return 0;
        }
        ReleaseStreamSound(sound);
    }

    const int slot = HandleSlot(handle);
    TrackedFree(sound);
    s.SoundTable[slot] = nullptr;
    --s.SoundCount;
    // Freeing the top slot walks SoundNextIndex down past every empty slot below it. Example:
    // slots 0, 1 and 4 in use give 5; deleting 4 leaves 2.
    if (slot == s.SoundNextIndex - 1) {
        while (s.SoundNextIndex > 0 && s.SoundTable[s.SoundNextIndex - 1] == nullptr) --s.SoundNextIndex;
    }
    return 0;
}

// Rebuilds each occupied slot's handle from its stored check number. Slots are read afresh at each
// step, so a record already freed by a recursive delete of a ring owner is skipped.
int DeleteAllSounds() {
    SoundSystemState& s = g_SoundSystem;
    if (s.DirectSoundObject == nullptr) return -1;
    for (int slot = 0; slot < kSoundTableSize; ++slot) {
        SoundData* sound = s.SoundTable[slot];
        if (sound != nullptr) DeleteSound(MakeHandle(HANDLE_KIND_SOUND, slot, sound->CheckNumber));
    }
    return 0;
}

bool SoundPlayTypeLoops(int playType) { return playType == SOUND_PLAY_LOOP; }

// Successive starts rotate through the sound's buffers, so a start can overlap the previous one.
// The play cursor of the buffer started last is read first; unless fromTop is 1, the next buffer
// starts from that cursor. If the next buffer is still playing, fromTop 0 leaves it alone and
// returns 0, while any other value stops and restarts it.
int StartSound(int handle, int playType, int fromTop) {
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->Kind == SOUND_KIND_STREAM) return StartStreamSound(handle, playType, fromTop);
    // A sound without buffers has nothing to play (and no buffer to turn to).
    if (sound->BufferCount <= 0) return -1;
    DWORD cursor = 0;
    SoundBufferGetPosition(&sound->Buffers[sound->CurrentBuffer], &cursor, nullptr);
    // Example: BufferCount 3 with CurrentBuffer 2 moves to 0.
    sound->CurrentBuffer = sound->CurrentBuffer + 1 >= sound->BufferCount ? 0 : sound->CurrentBuffer + 1;
    SoundBuffer* next = &sound->Buffers[sound->CurrentBuffer];
    DWORD status = 0;
    if (SoundBufferGetStatus(next, &status) != 0) return -1;
    if (status & kSoundStatusPlaying) {
        if (fromTop == 0) return 0;
        SoundBufferStop(next);
    }
    SoundBufferSetPosition(next, fromTop == 1 ? 0 : cursor);
    SoundBufferPlay(next, SoundPlayTypeLoops(playType));
    // The normal play type blocks, sleeping between message pumps, until no buffer of the sound
    // plays or the pump returns nonzero. A buffer still playing an earlier start keeps it waiting
    // too.
    if (playType == SOUND_PLAY_NORMAL) {
        while (g_SoundDriver.PumpMessages() == 0 && IsSoundPlaying(handle) == 1) g_SoundDriver.Sleep(1);
    }
    return 0;
}

int HaltSound(int handle) {
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->Kind == SOUND_KIND_STREAM) return HaltStreamSound(handle);
    // Stops at the first buffer whose status cannot be read and returns -1.
    for (int i = 0; i < sound->BufferCount; ++i) {
        DWORD status = 0;
        if (SoundBufferGetStatus(&sound->Buffers[i], &status) != 0) return -1;
        if (status & kSoundStatusPlaying) SoundBufferStop(&sound->Buffers[i]);
    }
    return 0;
}

int IsSoundPlaying(int handle) {
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->Kind == SOUND_KIND_STREAM) return IsStreamSoundPlaying(handle);
    // Returns 1 if any buffer plays; a buffer whose status cannot be read counts as not playing.
    for (int i = 0; i < sound->BufferCount; ++i) {
        DWORD status = 0;
        if (SoundBufferGetStatus(&sound->Buffers[i], &status) == 0 && (status & kSoundStatusPlaying)) return 1;
    }
    return 0;
}

// The level is 1000·log10(volume/255), truncated toward zero. Examples: 255 gives 0, 128 gives
// -299 and 1 gives -2406; 0 or less gives -10000.
int SoundVolumeToLevel(int volume) {
    if (volume > 255) volume = 255;
    if (volume <= 0) return -10000;
    const int level = static_cast<int>(1000.0 * std::log10(volume / 255.0));
    return level < -10000 ? -10000 : level;
}

int SetSoundVolume(int volume, int handle) {
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr) return -1;
    const int level = SoundVolumeToLevel(volume);
    // A stream that plays through another sound's ring has no buffer of its own to set.
    if (sound->Kind == SOUND_KIND_STREAM && sound->RingSource != -1) return 0;
    // Every buffer gets the level, so all overlapping starts change together.
    for (int i = 0; i < sound->BufferCount; ++i) SoundBufferSetVolume(&sound->Buffers[i], level);
    return 0;
}

int GetSoundSampleCount(int handle) {
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->Kind == SOUND_KIND_STREAM) return sound->TotalSamples;
    // PCM bytes over the block size. Example: 176400 bytes of 16-bit stereo (block 4) give 44100
    // samples; a zero block size gives 0.
    return sound->Format.nBlockAlign != 0 ? sound->PcmSize / sound->Format.nBlockAlign : 0;
}

int GetSoundDuration(int handle) {
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr || sound->Format.nSamplesPerSec == 0) return -1;
    const int samples = GetSoundSampleCount(handle);
    // Milliseconds, worked in double so that samples × 1000 cannot overflow int. Example: 44100
    // samples at 44100 Hz give 1000.
    return static_cast<int>(static_cast<double>(samples) * 1000.0 / sound->Format.nSamplesPerSec);
}

int GetSoundPlayTime(int handle) {
    SoundData* sound = GetSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->Kind == SOUND_KIND_STREAM) return GetStreamSoundPlayTime(handle);
    DWORD cursor = 0;
    if (SoundBufferGetPosition(&sound->Buffers[sound->CurrentBuffer], &cursor, nullptr) != 0) return -1;
    const double bytesPerSec = static_cast<double>(sound->Format.nBlockAlign) * sound->Format.nSamplesPerSec;
    if (bytesPerSec == 0) return -1;
    // The byte cursor of the buffer started last, turned into milliseconds. Example: cursor 88200
    // with block 4 at 44100 Hz gives 500 ms.
    return static_cast<int>(cursor * 1000.0 / bytesPerSec);
}

int SetSoundLoadMode(int mode) {
    // A nonzero mode makes later loads into stream sounds; StartSoundSystem resets the mode to 0.
    if (mode < 0 || mode > 3) return -1;
    g_SoundSystem.SoundLoadMode = mode;
    return 0;
}

int GetSoundLoadMode() { return g_SoundSystem.SoundLoadMode; }

// Splits at the last backslash, slash or colon, and the separator goes to neither output. Example:
// "dir", a backslash, then "a.wav" gives name "a.wav" and directory "dir". A path without a
// separator gives the whole path as the name and an empty directory. Either output may be null.
int SplitFilePath(const char* path, char* nameOut, char* directoryOut) {
    const char* cut = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        // A Shift_JIS lead byte takes the byte after it along, so a trail byte equal to a
        // backslash is not taken for a separator. A lead byte right before the end is read alone.
        if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':') cut = p;
    }
    if (nameOut != nullptr) {
        const char* name = cut != nullptr ? cut + 1 : path;
        MemCopy(nameOut, name, StrLength(name) + 1);
    }
    if (directoryOut != nullptr) {
        const size_t n = cut != nullptr ? static_cast<size_t>(cut - path) : 0;
        MemCopy(directoryOut, path, n);
        directoryOut[n] = '\0';
    }
    return 0;
}

// Writes the low bytes of v, least significant first.
static void PutLe(BYTE* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Builds the 46-byte RIFF WAVE header for the captured 16-bit stereo 44,100 Hz PCM and hands it to
// the driver to finish the file. It then clears the capture state, so a second call returns -1.
int CloseSoundCapture() {
    SoundSystemState& s = g_SoundSystem;
    if (s.CaptureOpen == 0) return -1;
    BYTE h[46];
    // Each frame is two 16-bit samples, 4 bytes.
    const uint32_t data = 4u * static_cast<uint32_t>(s.CaptureFrames);
    MemCopy(h, "RIFF", 4);
    // The RIFF size counts everything after its own field: the 38 header bytes that follow plus
    // the data. Example: 44100 frames give 176400 data bytes and a RIFF size of 176438.
    PutLe(h + 4, 38 + data, 4);
    MemCopy(h + 8, "WAVEfmt ", 8);
    // The fmt chunk is 18 bytes, so the cbSize field at offset 36 belongs to it.
    PutLe(h + 16, 18, 4);
    PutLe(h + 20, kWaveFormatPcm, 2);
    PutLe(h + 22, 2, 2);
    PutLe(h + 24, 44100, 4);
    PutLe(h + 28, 176400, 4);
    PutLe(h + 32, 4, 2);
    PutLe(h + 34, 16, 2);
    PutLe(h + 36, 0, 2);
    MemCopy(h + 38, "data", 4);
    PutLe(h + 42, data, 4);
    g_SoundDriver.FinishCaptureFile(s.CaptureFile, h, sizeof h);
    s.CaptureFile = nullptr;
    s.CaptureOpen = 0;
    return 0;
}
