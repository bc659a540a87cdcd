// The seam between the sound code and the platform: every DirectSound call that the device, buffer
// and handle components make, and the two system services a waiting play needs (message pump and
// sleep), go through the function table g_SoundDriver. The Windows build fills it with the real
// calls (sound_driver_win32.cpp); the host build has no device, so every call there fails, and
// tests install fakes. The device and its buffers are opaque pointers here.
#pragma once

#include <cstdint>

#include "sound/sound_format.h"

// Device capability record, the fields of the 96-byte DirectSound capability record that are read.
struct SoundDeviceCaps {
    DWORD Flags;
    DWORD MinSecondarySampleRate;
    DWORD MaxSecondarySampleRate;
    DWORD TotalHwMemBytes;
    DWORD FreeHwMemBytes;
};

// Capability flags.
constexpr DWORD kSoundCapsPrimaryMono = 0x1;
constexpr DWORD kSoundCapsPrimaryStereo = 0x2;
constexpr DWORD kSoundCapsPrimary8Bit = 0x4;
constexpr DWORD kSoundCapsPrimary16Bit = 0x8;
constexpr DWORD kSoundCapsSecondaryMono = 0x100;
constexpr DWORD kSoundCapsSecondaryStereo = 0x200;
constexpr DWORD kSoundCapsSecondary8Bit = 0x400;
constexpr DWORD kSoundCapsSecondary16Bit = 0x800;

// Buffer description flags.
constexpr DWORD kSoundBufferPrimary = 0x1;
constexpr DWORD kSoundBufferStatic = 0x2;
constexpr DWORD kSoundBufferCtrlFrequency = 0x20;
constexpr DWORD kSoundBufferCtrlPan = 0x40;
constexpr DWORD kSoundBufferCtrlVolume = 0x80;
constexpr DWORD kSoundBufferGlobalFocus = 0x8000;
constexpr DWORD kSoundBufferGetCurrentPosition2 = 0x10000;

constexpr DWORD kSoundPlayLooping = 0x1;  // play flag
constexpr DWORD kSoundStatusPlaying = 0x1;  // status bit

// One device as the enumeration reports it; the callback's result is ignored.
typedef int (*SoundDeviceCallback)(void* guid, const char* description, const char* module, void* context);
// Results of EnumerateDevices besides 0.
constexpr long kSoundEnumNoLibrary = -1;   // the DirectSound library could not be loaded
constexpr long kSoundEnumNoFunction = -2;  // it has no enumeration function

struct SoundDriver {
    // The device: made through COM, initialised on the default device, its cooperative level set
    // on the desktop window at priority level.
    long (*CreateDevice)(void** device);
    long (*InitializeDevice)(void* device);
    long (*SetCooperativeLevel)(void* device);
    long (*GetCaps)(void* device, SoundDeviceCaps* caps);
    void (*ReleaseDevice)(void* device);
    // Lists every output device (the library is loaded for the call and freed after it).
    long (*EnumerateDevices)(SoundDeviceCallback callback, void* context);

    // Buffers. A null format with kSoundBufferPrimary asks for the primary buffer.
    long (*CreateBuffer)(void* device, DWORD flags, DWORD bytes, const WAVEFORMATEX* format, void** buffer);
    long (*DuplicateBuffer)(void* device, void* source, void** buffer);
    void (*ReleaseBuffer)(void* buffer);
    long (*SetFormat)(void* buffer, const WAVEFORMATEX* format);
    long (*Play)(void* buffer, DWORD flags);
    long (*Stop)(void* buffer);
    long (*GetStatus)(void* buffer, DWORD* status);
    long (*Lock)(void* buffer, DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                 DWORD* secondBytes);
    long (*Unlock)(void* buffer, void* first, DWORD firstBytes, void* second, DWORD secondBytes);
    long (*SetFrequency)(void* buffer, DWORD hz);
    long (*SetPan)(void* buffer, long pan);
    long (*SetVolume)(void* buffer, long volume);
    long (*GetVolume)(void* buffer, long* volume);
    long (*GetPosition)(void* buffer, DWORD* play, DWORD* write);
    long (*SetPosition)(void* buffer, DWORD bytes);

    // A capture file: writes the header at its start and closes it.
    int (*FinishCaptureFile)(void* file, const void* header, int bytes);

    // System services of a play that waits for its end.
    int (*PumpMessages)();  // non-zero once the program is quitting
    void (*Sleep)(int milliseconds);
};

extern SoundDriver g_SoundDriver;
// The driver of this build (real calls on Windows, refusing stubs on the host).
SoundDriver MakePlatformSoundDriver();
