// The sound device, its report, the SoundBuffer wrapper and the buffers of sound handles (see
// sound_system.h). Owns g_SoundSystem. Called by library start-up and shut-down and by the
// sound-handle and stream-sound components.
#include "sound/sound_system.h"

#include <climits>
#include <cstdint>

#include "base/log.h"
#include "base/strutil.h"
#include "sound/sound_driver.h"
#include "sound/sound_handle.h"
#include "sound/music.h"

// Zero-initialized, so DirectSoundObject is null until StartSoundSystem and every operation that
// checks it fails before then.
SoundSystemState g_SoundSystem = {};

// Buffer description flags of the buffers made here.
constexpr DWORD kStaticBufferFlags = kSoundBufferGlobalFocus | kSoundBufferCtrlVolume | kSoundBufferCtrlPan |
                                     kSoundBufferCtrlFrequency | kSoundBufferStatic;  // 0x80E2
// Used for buffer 0 of a static sound when the full flags are refused; it keeps only volume, pan
// and static.
constexpr DWORD kStaticBufferFallbackFlags = kSoundBufferCtrlVolume | kSoundBufferCtrlPan | kSoundBufferStatic;
constexpr DWORD kStreamBufferFlags = kStaticBufferFlags | kSoundBufferGetCurrentPosition2;  // 0x180E2
constexpr DWORD kSilentBufferFlags = kSoundBufferGlobalFocus | kSoundBufferStatic;          // 0x8002

// Nulls the pointer so every later device check sees sound as stopped.
static void ReleaseDevice() {
    g_SoundDriver.ReleaseDevice(g_SoundSystem.DirectSoundObject);
    g_SoundSystem.DirectSoundObject = nullptr;
}

// The block size is bytes per sample times channels, and the byte rate is the block size times the
// sample rate. Example: 2 channels, 44100 Hz and 16 bits give 4 and 176400.
static WAVEFORMATEX PcmFormat(int channels, int rate, int bits) {
    WAVEFORMATEX f;
    f.wFormatTag = kWaveFormatPcm;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.cbSize = 0;
    return f;
}

// The best primary format the device offers up to 44,100 Hz 16-bit stereo.
static void SetPrimaryFormat() {
    SoundSystemState& s = g_SoundSystem;
    SoundDeviceCaps caps = {};
    g_SoundDriver.GetCaps(s.DirectSoundObject, &caps);
    // Example: a device whose highest rate is 22050 gets 22050, and a faster one gets 44100. A
    // refused format is only logged, and start-up goes on.
    const DWORD rate = caps.MaxSecondarySampleRate < 44100 ? caps.MaxSecondarySampleRate : 44100;
    const WAVEFORMATEX f = PcmFormat((caps.Flags & kSoundCapsPrimaryStereo) ? 2 : 1, static_cast<int>(rate),
                                     (caps.Flags & kSoundCapsPrimary16Bit) ? 16 : 8);
    if (g_SoundDriver.SetFormat(s.PrimaryBuffer, &f) < 0)
        AddLogText("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
}

// A short buffer of silence that loops from start-up to shut-down.
static void StartSilentBuffer() {
    SoundSystemState& s = g_SoundSystem;
    const WAVEFORMATEX f = PcmFormat(2, 44100, 16);
    // 100 frames of 4 bytes: 400 bytes.
    const DWORD bytes = f.nBlockAlign * 100u;
    void* buffer = nullptr;
    // On any failure here only a log line is written and SilentBuffer stays null, which
    // StopAndRelease skips at shut-down.
    if (g_SoundDriver.CreateBuffer(s.DirectSoundObject, kSilentBufferFlags, bytes, &f, &buffer) < 0) {
        AddLogText("無音バッファの作成に失敗しました");
        return;
    }
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (g_SoundDriver.Lock(buffer, 0, bytes, &first, &firstBytes, &second, &secondBytes) < 0) {
        AddLogText("無音バッファのロックに失敗しました");
        g_SoundDriver.ReleaseBuffer(buffer);
        return;
    }
    // Each part is filled to an even byte count, so 401 bytes would fill 400.
    MemFill(first, 0, firstBytes / 2 * 2);
    if (second != nullptr) MemFill(second, 0, secondBytes / 2 * 2);
    g_SoundDriver.Unlock(buffer, first, firstBytes, second, secondBytes);
    g_SoundDriver.Play(buffer, kSoundPlayLooping);
    s.SilentBuffer = buffer;
}

// Enumeration callback that logs one device's module and description; the two untyped arguments
// are ignored.
int LogSoundDevice(void*, const char* description, const char* module, void*) {
    AddLogTextF("モジュール名:%15s  ドライバ記述:%s ", module, description);
    return 1;
}

static const char* OkNo(DWORD flags, DWORD flag) { return (flags & flag) ? "OK" : "NO"; }

// Reads the caps first, then lists the devices, then logs rates, memory, sample precisions and
// channels. Every PushLogIndent has its PopLogIndent, including the two on the early return taken
// when the device library or its enumeration function is missing.
static void LogSoundDeviceReport() {
    PushLogIndent();
    SoundDeviceCaps caps = {};
    g_SoundDriver.GetCaps(g_SoundSystem.DirectSoundObject, &caps);
    AddLogText("DirectSound デバイスを列挙します\n");
    PushLogIndent();
    const long listed = g_SoundDriver.EnumerateDevices(LogSoundDevice, nullptr);
    if (listed == kSoundEnumNoLibrary || listed == kSoundEnumNoFunction) {
        AddLogText(listed == kSoundEnumNoLibrary ? "DSOUND.DLL のロードに失敗しました\n"
                                                 : "DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        PopLogIndent();
        PopLogIndent();
        return;
    }
    PopLogIndent();
    const DWORD f = caps.Flags;
    AddLogTextF("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ", caps.MaxSecondarySampleRate / 1000.0,
                caps.MinSecondarySampleRate / 1000.0);
    AddLogTextF("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.TotalHwMemBytes / 1024.0,
                caps.FreeHwMemBytes / 1024.0);
    AddLogText("利用可能サンプリング精度\n");
    AddLogTextF(" プライマリ １６bit = %s  ８bit = %s ", OkNo(f, kSoundCapsPrimary16Bit), OkNo(f, kSoundCapsPrimary8Bit));
    AddLogTextF(" セカンダリ １６bit = %s  ８bit = %s \n", OkNo(f, kSoundCapsSecondary16Bit),
                OkNo(f, kSoundCapsSecondary8Bit));
    AddLogText("利用可能チャンネル\n");
    AddLogTextF(" プライマリ MONO = %s  STEREO = %s ", OkNo(f, kSoundCapsPrimaryMono), OkNo(f, kSoundCapsPrimaryStereo));
    AddLogTextF(" セカンダリ MONO = %s  STEREO = %s \n", OkNo(f, kSoundCapsSecondaryMono),
                OkNo(f, kSoundCapsSecondaryStereo));
    PopLogIndent();
}

// Creates the device, initializes it, sets its cooperative level and makes the primary buffer, in
// that order. Any failure there releases the device and leaves it null, so the system stays
// stopped and a later call can try again. Failures of the format and the silent buffer are only
// logged.
int StartSoundSystem() {
    SoundSystemState& s = g_SoundSystem;
    // A second start while running returns -1.
    if (s.DirectSoundObject != nullptr) return -1;
    AddLogText("DirectSound の初期化を行います\n");
    AddLogText("DirectSound インターフェースの取得を行います....  ");
    if (g_SoundDriver.CreateDevice(&s.DirectSoundObject) < 0) {
        s.DirectSoundObject = nullptr;
        return AddLogText("DirectSoundインターフェースの作成に失敗しました\n");
    }
    AddLogText("成功\n");
    AddLogText("引き続きインターフェースの初期化処理...  ");
    if (g_SoundDriver.InitializeDevice(s.DirectSoundObject) < 0) {
        ReleaseDevice();
        return AddLogText("初期化に失敗しました\n");
    }
    AddLogText("成功\n");
    if (g_SoundDriver.SetCooperativeLevel(s.DirectSoundObject) < 0) {
        ReleaseDevice();
        return AddLogText("DirectSoundの協調レベルの設定に失敗しました\n");
    }
    if (g_SoundDriver.CreateBuffer(s.DirectSoundObject, kSoundBufferPrimary, 0, nullptr, &s.PrimaryBuffer) < 0) {
        s.PrimaryBuffer = nullptr;
        ReleaseDevice();
        return AddLogText("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    }
    SetPrimaryFormat();
    StartSilentBuffer();
    s.SoundLoadMode = 0;
    s.OggBytesPerSample = 2;
    // Reset on every start; the list must be ready before any stream sound joins it in
    // CreateSoundBuffers.
    InitHandleList(&s.StreamListHead, &s.StreamListTail);
    LogSoundDeviceReport();
    AddLogText("DirectSound の初期化は正常に終了しました\n");
    // Comes last because DeleteAllSounds and GetSoundData do nothing without a device; it clears
    // any records left in the table.
    DeleteAllSounds();
    return 0;
}

// Stops and releases a driver buffer, then nulls it; a null buffer is left alone.
static void StopAndRelease(void** buffer) {
    if (*buffer == nullptr) return;
    g_SoundDriver.Stop(*buffer);
    g_SoundDriver.ReleaseBuffer(*buffer);
    *buffer = nullptr;
}

// Deletes the sounds while the device is still set, since GetSoundData needs it. Then it deletes
// the music and the primary and silent buffers, and releases the device last.
int EndSoundSystem() {
    SoundSystemState& s = g_SoundSystem;
    if (s.DirectSoundObject == nullptr) return -1;
    CloseSoundCapture();
    DeleteAllSounds();
    DeleteAllMusic();
    DeleteMidiTempFile();
    StopAndRelease(&s.PrimaryBuffer);
    StopAndRelease(&s.SilentBuffer);
    ReleaseDevice();
    AddLogText("DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

// For a static sound, buffer 0 is made with the full flags and retried with the fallback flags.
// The other buffers duplicate it, and the first failed duplicate ends the loop, keeping the
// buffers made so far. Example: a count of 4 whose third buffer fails gives BufferCount 2. A
// stream sound gets one ring of StreamRingBytes and joins the stream list. If buffer 0 cannot be
// made, Kind and BufferCount stay as they were.
int CreateSoundBuffers(const WAVEFORMATEX* format, int bytes, int kind, int count, int handle) {
    SoundData* sound = g_SoundSystem.DirectSoundObject ? GetSoundData(handle) : nullptr;
    if (sound == nullptr) return -1;
    if (kind == SOUND_KIND_STATIC) {
        int made = 0;
        // Counts above kSoundBufferMax are cut to it; a count of 0 or less makes no buffer and
        // still succeeds.
        for (int i = 0; i < count && i < kSoundBufferMax; ++i) {
            if (i == 0) {
                if (SoundBufferCreate(&sound->Buffers[0], kStaticBufferFlags, static_cast<DWORD>(bytes), format) != 0 &&
                    SoundBufferCreate(&sound->Buffers[0], kStaticBufferFallbackFlags, static_cast<DWORD>(bytes),
                                      format) != 0)
                    return AddLogText("DirectSoundBuffer の作成に失敗しました\n");
            } else if (SoundBufferDuplicate(&sound->Buffers[i], &sound->Buffers[0]) != 0) {
                break;
            }
            made = i + 1;
        }
        sound->BufferCount = made;
    } else {
        if (SoundBufferCreate(&sound->Buffers[0], kStreamBufferFlags, static_cast<DWORD>(StreamRingBytes(format)), format) != 0)
            return AddLogText("ストリーム風サウンドバッファの作成に失敗しました\n");
        sound->BufferCount = 1;
    }
    sound->Kind = kind;
    if (kind == SOUND_KIND_STREAM)
        InsertHandleListNode(&g_SoundSystem.StreamListHead, &sound->StreamNode, handle, sound);
    return 0;
}

// Lends a stream the ring it plays through: its own buffer 0, or that of its RingSource. A ring
// held by another stream is refused unless force is nonzero, in which case the holder is halted
// first; the caller then becomes RingUser. A static sound just gets its buffer 0 and leaves
// RingUser alone. out may be null.
int GetStreamSoundBuffer(int handle, SoundData* sound, SoundBuffer** out, char force) {
    SoundBuffer* unused = nullptr;
    if (out == nullptr) out = &unused;
    if (sound->Kind == SOUND_KIND_STATIC) {
        *out = &sound->Buffers[0];
        return 0;
    }
    SoundData* owner = sound;
    if (sound->RingSource != -1) {
        owner = GetSoundData(sound->RingSource);
        // A ring owner that no longer exists fails with out untouched.
        if (owner == nullptr) return -1;
    }
    *out = &owner->Buffers[0];
    if (owner->RingUser != -1 && owner->RingUser != handle) {
        if (force == 0) return -1;
        HaltStreamSound(owner->RingUser);
    }
    owner->RingUser = handle;
    return 0;
}

int AlignToFormatBlock(int bytes, const WAVEFORMATEX* format) {
    const int block = format->nBlockAlign;
    // Rounds down to whole blocks: 1003 bytes with block 4 give 1000. A zero block size leaves the
    // bytes as they are.
    return block != 0 ? bytes / block * block : bytes;
}

int AlignToSoundBlock(int bytes, const SoundData* sound) { return AlignToFormatBlock(bytes, &sound->Format); }

int StreamRingBytes(const WAVEFORMATEX* format) {
    // A decoder may report up to INT_MAX bytes a second; six seconds of that is no buffer at all.
    const int64_t bytes = int64_t{format->nAvgBytesPerSec} * 6;
    // Example: 176400 bytes a second give 1058400, already whole blocks of 4.
    return bytes > INT_MAX ? 0 : AlignToFormatBlock(static_cast<int>(bytes), format);
}

// The wrapper.

int SoundBufferCreate(SoundBuffer* b, DWORD flags, DWORD bytes, const WAVEFORMATEX* format) {
    // The Created flag guards every wrapper. Making refuses a buffer already made, and each other
    // call refuses a buffer not made with -1.
    if (b->Created == 1) return -1;
    if (g_SoundDriver.CreateBuffer(g_SoundSystem.DirectSoundObject, flags, bytes, format, &b->Buffer) < 0) {
        b->Buffer = nullptr;
        return -1;
    }
    b->Created = 1;
    return 0;
}

int SoundBufferDuplicate(SoundBuffer* b, const SoundBuffer* source) {
    // A duplicate needs a source that was made and a target that was not.
    if (b->Created == 1 || source->Created == 0) return -1;
    if (g_SoundDriver.DuplicateBuffer(g_SoundSystem.DirectSoundObject, source->Buffer, &b->Buffer) < 0) {
        b->Buffer = nullptr;
        return -1;
    }
    b->Created = 1;
    return 0;
}

int SoundBufferRelease(SoundBuffer* b) {
    if (b->Created == 0) return -1;
    g_SoundDriver.ReleaseBuffer(b->Buffer);
    b->Buffer = nullptr;
    // Cleared so the same record can make a buffer again.
    b->Created = 0;
    return 0;
}

int SoundBufferPlay(SoundBuffer* b, int loop) {
    if (b->Created == 0) return -1;
    // Any nonzero loop plays looping.
    g_SoundDriver.Play(b->Buffer, loop ? kSoundPlayLooping : 0);
    return 0;
}

int SoundBufferStop(SoundBuffer* b) {
    if (b->Created == 0) return -1;
    g_SoundDriver.Stop(b->Buffer);
    return 0;
}

int SoundBufferGetStatus(SoundBuffer* b, DWORD* status) {
    if (b->Created == 0) return -1;
    // A negative driver result becomes -1; otherwise the status comes from the driver.
    return g_SoundDriver.GetStatus(b->Buffer, status) < 0 ? -1 : 0;
}

int SoundBufferLock(SoundBuffer* b, DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                    DWORD* secondBytes) {
    if (b->Created == 0) return -1;
    return g_SoundDriver.Lock(b->Buffer, offset, bytes, first, firstBytes, second, secondBytes) < 0 ? -1 : 0;
}

int SoundBufferUnlock(SoundBuffer* b, void* first, DWORD firstBytes, void* second, DWORD secondBytes) {
    if (b->Created == 0) return -1;
    return g_SoundDriver.Unlock(b->Buffer, first, firstBytes, second, secondBytes) < 0 ? -1 : 0;
}

int SoundBufferSetFrequency(SoundBuffer* b, int hz) {
    if (b->Created == 0) return -1;
    g_SoundDriver.SetFrequency(b->Buffer, static_cast<DWORD>(hz));
    return 0;
}

int SoundBufferSetPan(SoundBuffer* b, int pan) {
    if (b->Created == 0) return -1;
    g_SoundDriver.SetPan(b->Buffer, pan);
    return 0;
}

int SoundBufferSetVolume(SoundBuffer* b, int volume) {
    if (b->Created == 0) return -1;
    g_SoundDriver.SetVolume(b->Buffer, volume);
    return 0;
}

int SoundBufferGetVolume(SoundBuffer* b, int* volume) {
    if (b->Created == 0) return -1;
    long v = 0;
    // The driver's result is not checked, and v starts at 0.
    g_SoundDriver.GetVolume(b->Buffer, &v);
    *volume = static_cast<int>(v);
    return 0;
}

int SoundBufferGetPosition(SoundBuffer* b, DWORD* play, DWORD* write) {
    if (b->Created == 0) return -1;
    g_SoundDriver.GetPosition(b->Buffer, play, write);
    return 0;
}

int SoundBufferSetPosition(SoundBuffer* b, DWORD bytes) {
    if (b->Created == 0) return -1;
    g_SoundDriver.SetPosition(b->Buffer, bytes);
    return 0;
}

// Returns 0 without touching its arguments.
int MixSoftwareSoundBuffer(SoundBuffer*, int, int16_t*) { return 0; }
