// Fakes of the sound and codec drivers (see sound_fakes.h).
#include "sound_fakes.h"

#include <algorithm>
#include <cstring>

#include "sound/sound_system.h"

// Settings and records shared by every fake; InstallSoundFakes resets it.
FakeSound g_FakeSound;

// A wrapper's device pointer is the FakeSoundBuffer the fake created, so tests read it back with a
// plain cast.
FakeSoundBuffer* FakeBufferOf(void* buffer) { return static_cast<FakeSoundBuffer*>(buffer); }

namespace {

// Only its address is used, as the device object; RemoveSoundFakes compares against it to tell
// whether the system started on the fake.
int g_device;  // the fake device object's address

// Refuses any flag set listed in refusedFlags and any non-primary buffer of zero bytes. New bytes
// are filled with 0xEE, so tests can tell data the code wrote from untouched memory. Each buffer
// stays in live until it is released.
long CreateBuffer(void*, DWORD flags, DWORD bytes, const WAVEFORMATEX* format, void** out) {
    FakeSound& f = g_FakeSound;
    if (std::find(f.refusedFlags.begin(), f.refusedFlags.end(), flags) != f.refusedFlags.end()) return -1;
    if (!(flags & kSoundBufferPrimary) && bytes == 0) return -1;
    auto* b = new FakeSoundBuffer;
    b->Data = std::make_shared<std::vector<BYTE>>(bytes, 0xEE);
    b->Flags = flags;
    if (format) b->Format = *format;
    f.live.push_back(b);
    *out = b;
    return 0;
}

long DuplicateBuffer(void*, void* source, void** out) {
    FakeSound& f = g_FakeSound;
    // The budget counts down on every call, refused ones too: with 2 allowed, the third call and
    // every later one fail.
    if (f.duplicatesAllowed-- <= 0) return -1;
    // The copy shares Data through the shared pointer, so writes show in both buffers, but play
    // state and cursor start fresh.
    auto* b = new FakeSoundBuffer(*FakeBufferOf(source));
    b->Playing = false;
    b->Position = 0;
    f.live.push_back(b);
    *out = b;
    return 0;
}

void ReleaseBuffer(void* buffer) {
    auto& live = g_FakeSound.live;
    // The buffer is dropped from live before it is freed, so live lists only buffers still held.
    live.erase(std::remove(live.begin(), live.end(), FakeBufferOf(buffer)), live.end());
    delete FakeBufferOf(buffer);
}

long GetStatus(void* buffer, DWORD* status) {
    FakeSoundBuffer* b = FakeBufferOf(buffer);
    // Polls are counted from the last Play, which zeroes them.
    ++b->StatusPolls;
    // A one-shot buffer stops once its polls exceed playPolls: with 5, the sixth poll reports it
    // stopped. Looping buffers never stop here, and neither does any buffer when playPolls is -1.
    if (b->Playing && !b->Looping && g_FakeSound.playPolls >= 0 && b->StatusPolls > g_FakeSound.playPolls)
        b->Playing = false;
    *status = b->Playing ? kSoundStatusPlaying : 0;
    return 0;
}

long Lock(void* buffer, DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes) {
    FakeSoundBuffer* b = FakeBufferOf(buffer);
    std::vector<BYTE>& d = *b->Data;
    ++b->Locks;
    const DWORD block = b->Format.nBlockAlign;
    // Marks, without refusing, a lock whose start or length is not a whole number of Format
    // blocks.
    if (block > 1 && (offset % block != 0 || bytes % block != 0)) b->LockOffBlock = true;
    // The offset and the length may each be at most the buffer size.
    if (offset > d.size() || bytes > d.size()) return -1;
    // A lock that runs past the end wraps: with a size of 100, offset 80 and 40 bytes give 20
    // bytes at 80 and 20 bytes at the start.
    const DWORD head = std::min<DWORD>(bytes, static_cast<DWORD>(d.size()) - offset);
    *first = d.data() + offset;
    *firstBytes = head;
    *second = head < bytes ? d.data() : nullptr;
    *secondBytes = bytes - head;
    return 0;
}

}  // namespace

// Lambdas without captures convert to the driver's plain function pointers; each entry works only
// on g_FakeSound or on the FakeSoundBuffer behind the pointer.
static SoundDriver MakeFakeSoundDriver() {
    SoundDriver d{};
    d.CreateDevice = [](void** device) -> long {
        if (g_FakeSound.noDevice) return -1;
        *device = &g_device;
        return 0;
    };
    d.InitializeDevice = [](void*) -> long { return 0; };
    d.SetCooperativeLevel = [](void*) -> long { return 0; };
    d.GetCaps = [](void*, SoundDeviceCaps* caps) -> long {
        *caps = g_FakeSound.caps;
        return 0;
    };
    d.ReleaseDevice = [](void*) {};
    // Calls back once for each listed module name, then returns enumResult whether or not the list
    // was empty.
    d.EnumerateDevices = [](SoundDeviceCallback callback, void* context) -> long {
        for (const std::string& m : g_FakeSound.devices) callback(nullptr, "Fake device", m.c_str(), context);
        return g_FakeSound.enumResult;
    };
    d.CreateBuffer = CreateBuffer;
    d.DuplicateBuffer = DuplicateBuffer;
    d.ReleaseBuffer = ReleaseBuffer;
    // Keeps the primary format so tests can check what the start chose.
    d.SetFormat = [](void*, const WAVEFORMATEX* format) -> long {
        g_FakeSound.primaryFormat = *format;
        return 0;
    };
    // Play clears the poll count, so playPolls counts from this start.
    d.Play = [](void* buffer, DWORD flags) -> long {
        FakeSoundBuffer* b = FakeBufferOf(buffer);
        b->Playing = true;
        b->Looping = (flags & kSoundPlayLooping) != 0;
        b->StatusPolls = 0;
        return 0;
    };
    d.Stop = [](void* buffer) -> long {
        FakeBufferOf(buffer)->Playing = false;
        ++FakeBufferOf(buffer)->Stops;
        return 0;
    };
    d.GetStatus = GetStatus;
    d.Lock = Lock;
    d.Unlock = [](void*, void*, DWORD, void*, DWORD) -> long { return 0; };
    d.SetFrequency = [](void* buffer, DWORD hz) -> long {
        FakeBufferOf(buffer)->Frequency = hz;
        return 0;
    };
    d.SetPan = [](void* buffer, long pan) -> long {
        FakeBufferOf(buffer)->Pan = pan;
        return 0;
    };
    d.SetVolume = [](void* buffer, long volume) -> long {
        FakeBufferOf(buffer)->Volume = volume;
        return 0;
    };
    d.GetVolume = [](void* buffer, long* volume) -> long {
        *volume = FakeBufferOf(buffer)->Volume;
        return 0;
    };
    d.GetPosition = [](void* buffer, DWORD* play, DWORD* write) -> long {
        if (play) *play = FakeBufferOf(buffer)->Position;
        if (write) *write = FakeBufferOf(buffer)->Position;
        return 0;
    };
    d.SetPosition = [](void* buffer, DWORD bytes) -> long {
        FakeBufferOf(buffer)->Position = bytes;
        return 0;
    };
    d.FinishCaptureFile = [](void*, const void*, int) { return 0; };
    // Each pass is counted, runs the test's hook and returns pumpResult; the waiting-play test
    // expects a nonzero result to end the wait after one pass.
    d.PumpMessages = []() {
        ++g_FakeSound.pumps;
        if (g_FakeSound.onPump) g_FakeSound.onPump();
        return g_FakeSound.pumpResult;
    };
    // Waits take no real time.
    d.Sleep = [](int) {};
    return d;
}

namespace {

// Keeps the source tag and block size from the open, which StreamSize and Convert need.
struct FakeAcmStream {
    WORD Tag;
    WORD SourceBlock;
};

bool IsPcm(const WAVEFORMATEX* f) { return f->wFormatTag == kWaveFormatPcm; }

}  // namespace

AcmDriver MakeFakeAcmDriver() {
    AcmDriver d{};
    // Suggests 16-bit PCM with the source's channels and rate, only for the fake tag or tag 85,
    // and only when the destination asked for is PCM.
    d.FormatSuggest = [](const WAVEFORMATEX* source, WAVEFORMATEX* out, DWORD) -> long {
        if ((source->wFormatTag != kFakeCodecTag && source->wFormatTag != 85) || !IsPcm(out)) return -1;
        out->nChannels = source->nChannels;
        out->nSamplesPerSec = source->nSamplesPerSec;
        out->wBitsPerSample = 16;
        out->nBlockAlign = static_cast<WORD>(2 * source->nChannels);
        out->nAvgBytesPerSec = out->nBlockAlign * out->nSamplesPerSec;
        out->cbSize = 0;
        return 0;
    };
    d.StreamOpen = [](void** stream, const WAVEFORMATEX* source, const WAVEFORMATEX*) -> long {
        *stream = new FakeAcmStream{source->wFormatTag, source->nBlockAlign};
        return 0;
    };
    d.StreamClose = [](void* stream) { delete static_cast<FakeAcmStream*>(stream); };
    d.StreamSize = [](void* stream, DWORD sourceBytes, DWORD* outBytes) -> long {
        const FakeAcmStream* s = static_cast<FakeAcmStream*>(stream);
        *outBytes = sourceBytes / s->SourceBlock * s->SourceBlock * 2;
        return 0;
    };
    d.Convert = [](void* stream, AcmChunk* c) -> long {
        const FakeAcmStream* s = static_cast<FakeAcmStream*>(stream);
        // Other accepted tags are consumed whole and yield no samples.
        if (s->Tag != kFakeCodecTag) {
            c->SourceUsed = c->SourceBytes;
            c->DestinationUsed = 0;
            return 0;
        }
        // Whole source blocks that fit the destination, each byte a 16-bit sample.
        const DWORD blocks = std::min(c->SourceBytes / s->SourceBlock, c->DestinationBytes / 2 / s->SourceBlock);
        // Example: 10 source bytes, 12 destination bytes and a block of 4 give min(2, 1) = 1
        // block, so 4 bytes in and 8 bytes out.
        const DWORD n = blocks * s->SourceBlock;
        for (DWORD i = 0; i < n; ++i) {
            // Centres the unsigned byte and scales it: 0 gives -32768, 128 gives 0 and 255 gives
            // 32512.
            const int16_t v = static_cast<int16_t>((c->Source[i] - 128) * 256);
            std::memcpy(c->Destination + 2 * i, &v, 2);
        }
        c->SourceUsed = n;
        c->DestinationUsed = 2 * n;
        return 0;
    };
    d.MaxFormatSize = [](DWORD* bytes) -> long {
        *bytes = 50;
        return 0;
    };
    return d;
}

void InstallSoundFakes() {
    // Removing first ends a system started on earlier fakes and frees their buffers; after that
    // come fresh settings, both fakes and an empty sound state.
    RemoveSoundFakes();
    g_FakeSound = FakeSound{};
    g_SoundDriver = MakeFakeSoundDriver();
    g_AcmDriver = MakeFakeAcmDriver();
    g_SoundSystem = SoundSystemState{};
}

void RemoveSoundFakes() {
    // Ends the system only when it was started on the fake device.
    if (g_SoundSystem.DirectSoundObject == &g_device) EndSoundSystem();
    // Frees buffers still live after the end, so a buffer one test leaks is not passed on to the
    // next.
    for (FakeSoundBuffer* b : g_FakeSound.live) delete b;
    g_FakeSound.live.clear();
    g_SoundDriver = MakePlatformSoundDriver();
    g_AcmDriver = MakePlatformAcmDriver();
}
