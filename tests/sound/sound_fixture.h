// The set-up of the sound tests that run a started sound system: streams and plain file access,
// the device and codec fakes, the log captured, and the sound system started through the fakes.
// Fixtures that need more derive from it and call its SetUp and TearDown. OggDecoderTest is the
// lighter set-up of the decoder tests: streams and the fakes, with Ogg samples of 16 bits.
#pragma once

#include <gtest/gtest.h>

#include "file/file_access.h"
#include "file/stream.h"
#include "sound/sound_system.h"
#include "sound_fakes.h"
#include "sound_test_files.h"

class StartedSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitStreamFuncs();
        InitFileAccess();
        SelectFileAccessTable(nullptr);
        InstallSoundFakes();
        StartSoundLogCapture();
        ASSERT_EQ(StartSoundSystem(), 0);
    }
    void TearDown() override {
        RemoveSoundFakes();
        TermFileAccess();
        StopSoundLogCapture();
    }
};

class OggDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitStreamFuncs();
        InstallSoundFakes();
        g_SoundSystem.OggBytesPerSample = 2;
    }
    void TearDown() override { RemoveSoundFakes(); }
};
