// Host build: there is no sound device and no codec; every call fails, the pump reports quitting.
#include <chrono>
#include <thread>

#include "sound/acm_driver.h"
#include "sound/sound_driver.h"

// Every device and buffer call returns -1, so no device or buffer is ever created, and the
// releases do nothing because there is nothing to release.
SoundDriver MakePlatformSoundDriver() {
    SoundDriver d{};
    d.CreateDevice = [](void**) -> long { return -1; };
    d.InitializeDevice = [](void*) -> long { return -1; };
    d.SetCooperativeLevel = [](void*) -> long { return -1; };
    d.GetCaps = [](void*, SoundDeviceCaps*) -> long { return -1; };
    d.ReleaseDevice = [](void*) {};
    // The enumeration reports that the DirectSound library could not be loaded.
    d.EnumerateDevices = [](SoundDeviceCallback, void*) -> long { return kSoundEnumNoLibrary; };
    d.CreateBuffer = [](void*, DWORD, DWORD, const WAVEFORMATEX*, void**) -> long { return -1; };
    d.DuplicateBuffer = [](void*, void*, void**) -> long { return -1; };
    d.ReleaseBuffer = [](void*) {};
    d.SetFormat = [](void*, const WAVEFORMATEX*) -> long { return -1; };
    d.Play = [](void*, DWORD) -> long { return -1; };
    d.Stop = [](void*) -> long { return -1; };
    d.GetStatus = [](void*, DWORD*) -> long { return -1; };
    d.Lock = [](void*, DWORD, DWORD, void**, DWORD*, void**, DWORD*) -> long { return -1; };
    d.Unlock = [](void*, void*, DWORD, void*, DWORD) -> long { return -1; };
    d.SetFrequency = [](void*, DWORD) -> long { return -1; };
    d.SetPan = [](void*, long) -> long { return -1; };
    d.SetVolume = [](void*, long) -> long { return -1; };
    d.GetVolume = [](void*, long*) -> long { return -1; };
    d.GetPosition = [](void*, DWORD*, DWORD*) -> long { return -1; };
    d.SetPosition = [](void*, DWORD) -> long { return -1; };
    d.FinishCaptureFile = [](void*, const void*, int) { return -1; };
    // -1 is non-zero, so a play that waits for its end sees the program as quitting. Sleep still
    // waits for real time.
    d.PumpMessages = []() { return -1; };
    d.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return d;
}

// Every codec call fails and StreamClose does nothing, so any decoder method that relies on the
// Audio Compression Manager gets only failures on the host.
AcmDriver MakePlatformAcmDriver() {
    AcmDriver d{};
    d.FormatSuggest = [](const WAVEFORMATEX*, WAVEFORMATEX*, DWORD) -> long { return -1; };
    d.StreamOpen = [](void**, const WAVEFORMATEX*, const WAVEFORMATEX*) -> long { return -1; };
    d.StreamClose = [](void*) {};
    d.StreamSize = [](void*, DWORD, DWORD*) -> long { return -1; };
    d.Convert = [](void*, AcmChunk*) -> long { return -1; };
    d.MaxFormatSize = [](DWORD*) -> long { return -1; };
    return d;
}
