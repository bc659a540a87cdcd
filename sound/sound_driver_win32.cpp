// Windows build: the sound driver table over DirectSound (through COM; "DSOUND.DLL" loaded at run
// time for the device enumeration), the message pump and the system's sleep.
#include <windows.h>

#include "sound/sound_format.h"  // the multimedia types come first

#include <dsound.h>

#include "base/main_window.h"
#include "base/strutil.h"
#include "sound/sound_driver.h"

// SoundDeviceCaps is copied from this 96-byte record. The buffer description's 36 bytes are
// checked only where pointers are 4 bytes, because its format pointer changes the size on other
// builds.
static_assert(sizeof(DSCAPS) == 96, "capability record size");
static_assert(sizeof(void*) != 4 || sizeof(DSBUFFERDESC) == 36, "buffer description size");

namespace {

// These cast the opaque pointers of SoundDriver back to the interfaces they were created as;
// nothing checks the type.
IDirectSound* Device(void* p) { return static_cast<IDirectSound*>(p); }
IDirectSoundBuffer* Buf(void* p) { return static_cast<IDirectSoundBuffer*>(p); }

// The device comes out of COM uninitialised, so InitializeDevice must follow; its null GUID picks
// the default device. The out pointer is cleared first.
long CreateDevice(void** device) {
    *device = nullptr;
    return CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, device);
}

long GetCaps(void* device, SoundDeviceCaps* caps) {
    // DirectSound needs dwSize to be set. The record is zeroed first, so the fields copied out are
    // 0 if GetCaps fails.
    DSCAPS c;
    MemFill(&c, 0, sizeof c);
    c.dwSize = sizeof c;
    const HRESULT hr = Device(device)->GetCaps(&c);
    caps->Flags = c.dwFlags;
    caps->MinSecondarySampleRate = c.dwMinSecondarySampleRate;
    caps->MaxSecondarySampleRate = c.dwMaxSecondarySampleRate;
    caps->TotalHwMemBytes = c.dwTotalHwMemBytes;
    caps->FreeHwMemBytes = c.dwFreeHwMemBytes;
    return hr;
}

// Carries the caller's callback and context through DirectSound's one context pointer.
struct EnumContext {
    SoundDeviceCallback Callback;
    void* Context;
};

// Returning TRUE keeps the enumeration going, so every device is reported whatever the caller's
// callback returns.
BOOL CALLBACK EnumTrampoline(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
    const EnumContext* c = static_cast<const EnumContext*>(context);
    c->Callback(guid, description, module, c->Context);
    return TRUE;
}

long EnumerateDevices(SoundDeviceCallback callback, void* context) {
    // The library is loaded only for this call and freed on every path. A result of 0 means the
    // enumeration function was found and called; the enumeration's own result is not passed back.
    HMODULE library = LoadLibraryA("DSOUND.DLL");
    if (library == nullptr) return kSoundEnumNoLibrary;
    typedef HRESULT(WINAPI * EnumerateFunc)(LPDSENUMCALLBACKA, LPVOID);
    const EnumerateFunc enumerate =
        reinterpret_cast<EnumerateFunc>(reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundEnumerateA")));
    if (enumerate == nullptr) {
        FreeLibrary(library);
        return kSoundEnumNoFunction;
    }
    EnumContext c = {callback, context};
    enumerate(EnumTrampoline, &c);
    FreeLibrary(library);
    return 0;
}

long CreateBuffer(void* device, DWORD flags, DWORD bytes, const WAVEFORMATEX* format, void** buffer) {
    DSBUFFERDESC desc;
    MemFill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    // The description's format field is not const, which is why the cast is needed; for the
    // primary buffer the format is null.
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    IDirectSoundBuffer* b = nullptr;
    const HRESULT hr = Device(device)->CreateSoundBuffer(&desc, &b, nullptr);
    *buffer = SUCCEEDED(hr) ? b : nullptr;
    return hr;
}

long DuplicateBuffer(void* device, void* source, void** buffer) {
    IDirectSoundBuffer* b = nullptr;
    const HRESULT hr = Device(device)->DuplicateSoundBuffer(Buf(source), &b);
    *buffer = SUCCEEDED(hr) ? b : nullptr;
    return hr;
}

long Lock(void* buffer, DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes) {
    // With flags 0, exactly bytes from offset are locked; if that range wraps past the buffer's
    // end, the rest comes back as the second region.
    return Buf(buffer)->Lock(offset, bytes, first, firstBytes, second, secondBytes, 0);
}

long GetVolume(void* buffer, long* volume) {
    LONG v = 0;
    const HRESULT hr = Buf(buffer)->GetVolume(&v);
    *volume = v;
    return hr;
}

int FinishCaptureFile(void* file, const void* header, int bytes) {
    HANDLE h = static_cast<HANDLE>(file);
    // The header overwrites the start of the file, in front of the data already written. The
    // handle is closed whether or not the write succeeded, so the caller must not use it
    // afterwards.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    const BOOL ok = WriteFile(h, header, static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(h);
    return ok ? 0 : -1;
}

}  // namespace

SoundDriver MakePlatformSoundDriver() {
    SoundDriver d{};
    d.CreateDevice = CreateDevice;
    d.InitializeDevice = [](void* device) -> long { return Device(device)->Initialize(nullptr); };
    d.SetCooperativeLevel = [](void* device) -> long {
        // The priority level is set on the desktop window, not on the game's main window.
        return Device(device)->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    };
    d.GetCaps = GetCaps;
    d.ReleaseDevice = [](void* device) { Device(device)->Release(); };
    d.EnumerateDevices = EnumerateDevices;
    d.CreateBuffer = CreateBuffer;
    d.DuplicateBuffer = DuplicateBuffer;
    d.ReleaseBuffer = [](void* buffer) { Buf(buffer)->Release(); };
    d.SetFormat = [](void* buffer, const WAVEFORMATEX* format) -> long { return Buf(buffer)->SetFormat(format); };
    // The first argument is reserved and must be 0; the priority is 0 as well.
    d.Play = [](void* buffer, DWORD flags) -> long { return Buf(buffer)->Play(0, 0, flags); };
    d.Stop = [](void* buffer) -> long { return Buf(buffer)->Stop(); };
    d.GetStatus = [](void* buffer, DWORD* status) -> long { return Buf(buffer)->GetStatus(status); };
    d.Lock = Lock;
    d.Unlock = [](void* buffer, void* first, DWORD firstBytes, void* second, DWORD secondBytes) -> long {
        return Buf(buffer)->Unlock(first, firstBytes, second, secondBytes);
    };
    d.SetFrequency = [](void* buffer, DWORD hz) -> long { return Buf(buffer)->SetFrequency(hz); };
    d.SetPan = [](void* buffer, long pan) -> long { return Buf(buffer)->SetPan(pan); };
    d.SetVolume = [](void* buffer, long volume) -> long { return Buf(buffer)->SetVolume(volume); };
    d.GetVolume = GetVolume;
    d.GetPosition = [](void* buffer, DWORD* play, DWORD* write) -> long {
        return Buf(buffer)->GetCurrentPosition(play, write);
    };
    d.SetPosition = [](void* buffer, DWORD bytes) -> long { return Buf(buffer)->SetCurrentPosition(bytes); };
    d.FinishCaptureFile = FinishCaptureFile;
    d.PumpMessages = g_MainWindowCalls.PumpMessages;
    d.Sleep = [](int ms) { ::Sleep(static_cast<DWORD>(ms)); };
    return d;
}
