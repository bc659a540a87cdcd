// Fakes of the sound device and of the codec driver, so that the sound handles and decoders run
// without a device: buffers are memory blocks whose play state and cursor the tests set and read.
// The fake codec converts format kFakeCodecTag (8-bit samples widened to 16 bits, four-byte
// blocks) and accepts MPEG audio, converting nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/acm_driver.h"
#include "sound/sound_driver.h"

struct FakeSoundBuffer {
    std::shared_ptr<std::vector<BYTE>> Data;  // shared by duplicates
    DWORD Flags = 0;
    WAVEFORMATEX Format{};
    bool Playing = false;
    bool Looping = false;
    DWORD Position = 0;
    long Volume = 0;
    long Pan = 0;
    DWORD Frequency = 0;
    int Stops = 0;
    int StatusPolls = 0;  // GetStatus calls since the last play
    int Locks = 0;        // Lock calls so far
    bool LockOffBlock = false;  // a lock began or ended inside a sample block of Format
};

struct FakeSound {
    bool noDevice = false;           // CreateDevice fails
    SoundDeviceCaps caps{kSoundCapsPrimaryStereo | kSoundCapsPrimary16Bit, 100, 48000, 0, 0};
    std::vector<DWORD> refusedFlags;  // CreateBuffer refuses these flag sets
    int duplicatesAllowed = 1000;     // DuplicateBuffer refuses after this many
    long enumResult = 0;
    std::vector<std::string> devices;  // module names the enumeration reports
    WAVEFORMATEX primaryFormat{};
    int pumpResult = 0;
    int playPolls = -1;  // a playing buffer stops after this many status polls (-1 never)
    int pumps = 0;
    std::function<void()> onPump;  // runs on every pump pass (a cursor that moves while StartSound waits)
    std::vector<FakeSoundBuffer*> live;
};
extern FakeSound g_FakeSound;

constexpr WORD kFakeCodecTag = 0x7777;

// Installs both fakes with fresh settings and empties the sound state.
void InstallSoundFakes();
// Ends sound (when started) and puts the platform drivers back.
void RemoveSoundFakes();
// The fake behind a wrapper.
FakeSoundBuffer* FakeBufferOf(void* buffer);
// Only the codec fake (for harnesses that have no device).
AcmDriver MakeFakeAcmDriver();
