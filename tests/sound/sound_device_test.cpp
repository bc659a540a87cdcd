// The sound device through the fake driver: start and end, the primary format, the device report,
// the buffers of a sound handle and the buffer wrapper's rules.
#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "base/platform.h"
#include "sound/sound_handle.h"
#include "sound/sound_system.h"
#include "sound_fakes.h"
#include "sound_test_files.h"

namespace {

// Fixture for tests that start the sound system themselves: it installs the fakes and captures the
// log, but starts nothing.
class SoundDeviceTest : public ::testing::Test {
protected:
    // The fakes go in before any start, so every driver call the test makes lands on the fake
    // device.
    void SetUp() override {
        InstallSoundFakes();
        StartSoundLogCapture();
    }
    // RemoveSoundFakes ends a system still started on the fake device, frees any fake buffers
    // left, and puts the platform drivers back before log capture stops.
    void TearDown() override {
        RemoveSoundFakes();
        StopSoundLogCapture();
    }
    bool Logged(const char* text) { return SoundLogged(text); }
};

TEST_F(SoundDeviceTest, StartsOnceEndsOnce) {
    // Ending before any start is refused with -1.
    EXPECT_EQ(EndSoundSystem(), -1);
    ASSERT_EQ(StartSoundSystem(), 0);
    EXPECT_TRUE(Logged("DirectSound の初期化は正常に終了しました\n"));
    // A second start while running is refused; the system is not restarted.
    EXPECT_EQ(StartSoundSystem(), -1);
    ASSERT_NE(g_SoundSystem.SilentBuffer, nullptr);
    const FakeSoundBuffer* silent = FakeBufferOf(g_SoundSystem.SilentBuffer);
    // The silence buffer is 400 bytes, all zero, and is started looping.
    EXPECT_EQ(silent->Data->size(), 400u);
    EXPECT_EQ(*silent->Data, std::vector<BYTE>(400, 0));
    EXPECT_TRUE(silent->Playing && silent->Looping);
    EXPECT_EQ(silent->Flags, 0x8002u);
    EXPECT_EQ(g_FakeSound.live.size(), 2u);  // primary and silence
    // Ending releases both buffers, so no fake buffer is left live.
    EXPECT_EQ(EndSoundSystem(), 0);
    EXPECT_TRUE(g_FakeSound.live.empty());
    EXPECT_TRUE(Logged("DirectSound の終了処理は正常に終了しました\n"));
    EXPECT_EQ(EndSoundSystem(), -1);
    // After a clean end the system can be started again from scratch.
    EXPECT_EQ(StartSoundSystem(), 0);  // afresh
}

TEST_F(SoundDeviceTest, WithoutADeviceEveryOperationRefuses) {
    // CreateDevice now fails, so the start fails at its first driver call.
    g_FakeSound.noDevice = true;
    EXPECT_EQ(StartSoundSystem(), -1);
    EXPECT_TRUE(Logged("DirectSoundインターフェースの作成に失敗しました\n"));
    const uint8_t image[64] = {};
    EXPECT_EQ(LoadSoundImage(image, 64, 1, -1), -1);
    EXPECT_EQ(LoadSoundFile("se/a.wav", 1, -1), -1);
    // A handle of the sound kind is built directly because no load can succeed here; each
    // operation below returns -1 without a started system.
    const int h = MakeHandle(HANDLE_KIND_SOUND, 0, 0);
    EXPECT_EQ(StartSound(h, 1, 1), -1);
    EXPECT_EQ(HaltSound(h), -1);
    EXPECT_EQ(SetSoundVolume(100, h), -1);
    EXPECT_EQ(IsSoundPlaying(h), -1);
    EXPECT_EQ(GetSoundPlayTime(h), -1);
    EXPECT_EQ(DeleteSound(h), -1);
    EXPECT_EQ(DeleteAllSounds(), -1);
    EXPECT_EQ(CreateSoundBuffers(nullptr, 0, 0, 1, h), -1);
    // None of the refused calls created a fake buffer.
    EXPECT_TRUE(g_FakeSound.live.empty());
}

TEST_F(SoundDeviceTest, PrimaryFormatIsTheBestTheDeviceOffersUpTo44100) {
    // Stereo and 16 bits are chosen only when the caps flags offer them, and the rate is the
    // maximum secondary rate capped at 44100: 96000 gives 44100 and 22050 stays 22050. The third
    // case has no 16-bit flag, so the bits fall to 8.
    struct Case {
        DWORD flags, maxRate;
        int channels, rate, bits;
    } cases[] = {{kSoundCapsPrimaryStereo | kSoundCapsPrimary16Bit, 96000, 2, 44100, 16},
                 {kSoundCapsPrimary8Bit | kSoundCapsPrimaryMono, 44100, 1, 44100, 8},
                 {kSoundCapsPrimaryStereo, 22050, 2, 22050, 8}};
    for (const Case& c : cases) {
        // Each case starts from fresh fakes; InstallSoundFakes also ends the system that the
        // previous case started.
        InstallSoundFakes();
        g_FakeSound.caps.Flags = c.flags;
        g_FakeSound.caps.MaxSecondarySampleRate = c.maxRate;
        ASSERT_EQ(StartSoundSystem(), 0);
        const WAVEFORMATEX& f = g_FakeSound.primaryFormat;
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(static_cast<int>(f.nSamplesPerSec), c.rate);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        // The derived fields follow from the chosen ones: stereo 16-bit at 44100 gives a block of
        // 4 and 176400 bytes per second.
        EXPECT_EQ(f.nBlockAlign, c.bits / 8 * c.channels);
        EXPECT_EQ(f.nAvgBytesPerSec, f.nBlockAlign * f.nSamplesPerSec);
    }
}

TEST_F(SoundDeviceTest, DeviceReport) {
    // One module name is enumerated, and the fake reports it with the description "Fake device".
    g_FakeSound.devices = {"dsound.drv"};
    // Caps fields in order: flags, minimum and maximum secondary rate, then total and free sound
    // memory.
    g_FakeSound.caps = {kSoundCapsPrimary16Bit | kSoundCapsSecondaryMono | kSoundCapsSecondaryStereo, 4000, 96000,
                        2048, 512};
    ASSERT_EQ(StartSoundSystem(), 0);
    EXPECT_TRUE(Logged("モジュール名:     dsound.drv  ドライバ記述:Fake device \n"));
    // Rates are reported in kHz with two decimals: 96000 gives 96.00 and 4000 gives 4.00.
    EXPECT_TRUE(Logged("最大サンプリングレート:96.00KHz 最小サンプリングレート:4.00KHz \n"));
    // Memory is reported in KB of 1024 bytes: 2048 gives 2.00 and 512 gives 0.50.
    EXPECT_TRUE(Logged("総サウンドメモリ領域:2.00KB 空きサウンドメモリ領域:0.50KB \n"));
    // Each capability line shows OK only for the flags that are set: here primary 16-bit,
    // secondary mono and secondary stereo.
    EXPECT_TRUE(Logged(" プライマリ １６bit = OK  ８bit = NO \n"));
    EXPECT_TRUE(Logged(" セカンダリ １６bit = NO  ８bit = NO \n"));
    EXPECT_TRUE(Logged(" プライマリ MONO = NO  STEREO = NO \n"));
    EXPECT_TRUE(Logged(" セカンダリ MONO = OK  STEREO = OK \n"));

    // Reinstalling ends the first start, so the second start below runs on fresh fakes.
    InstallSoundFakes();
    StartSoundLogCapture();
    // The enumeration now returns a failure after its callbacks, yet the start must still succeed.
    g_FakeSound.enumResult = kSoundEnumNoFunction;
    ASSERT_EQ(StartSoundSystem(), 0);
    EXPECT_TRUE(Logged("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n"));
    // The later part of the report is not written after the enumeration fails, and the log
    // indentation comes back to zero.
    EXPECT_FALSE(Logged("利用可能チャンネル"));
    EXPECT_EQ(g_Log.LogIndent, 0);
}

// Fixture with a started system and one empty sound record, for driving CreateSoundBuffers and the
// stream helpers directly.
class SoundBuffersTest : public SoundDeviceTest {
protected:
    void SetUp() override {
        SoundDeviceTest::SetUp();
        ASSERT_EQ(StartSoundSystem(), 0);
        // AddSoundData(-1) makes a record with no buffers, and sound_ points at that record in the
        // table.
        handle_ = AddSoundData(-1);
        sound_ = GetSoundData(handle_);
    }
    // 16-bit stereo PCM at 44100 Hz: a block of 4 and 176400 bytes per second.
    WAVEFORMATEX format_ = {kWaveFormatPcm, 2, 44100, 176400, 4, 16, 0};
    int handle_ = -1;
    SoundData* sound_ = nullptr;
};

TEST_F(SoundBuffersTest, StaticCopiesUntilADuplicateIsRefused) {
    g_FakeSound.duplicatesAllowed = 2;  // buffer 3 is refused
    // Ten copies are asked for. The first is created and the next two are duplicated; the refused
    // duplicate then ends the list without failing the call.
    ASSERT_EQ(CreateSoundBuffers(&format_, 4000, SOUND_KIND_STATIC, 10, handle_), 0);
    EXPECT_EQ(sound_->BufferCount, 3);
    EXPECT_EQ(sound_->Buffers[3].Created, 0);
    EXPECT_EQ(FakeBufferOf(sound_->Buffers[0].Buffer)->Flags, 0x80E2u);
    // Duplicates share the first buffer's bytes, because the fake duplicate copies the shared data
    // pointer.
    EXPECT_EQ(FakeBufferOf(sound_->Buffers[2].Buffer)->Data, FakeBufferOf(sound_->Buffers[0].Buffer)->Data);
}

TEST_F(SoundBuffersTest, RefusedFirstTryFallsBackThenFailsTheLoadWithoutEndingTheProgram) {
    // With the first flag set refused, the call retries with the fallback set, which the fake
    // accepts.
    g_FakeSound.refusedFlags = {0x80E2};
    ASSERT_EQ(CreateSoundBuffers(&format_, 4000, SOUND_KIND_STATIC, 2, handle_), 0);
    EXPECT_EQ(FakeBufferOf(sound_->Buffers[0].Buffer)->Flags, 0xC2u);

    const int other = AddSoundData(-1);
    // With the fallback and stream sets refused too, the static load fails, logs, and leaves the
    // record with no buffers.
    g_FakeSound.refusedFlags = {0x80E2, 0xC2, 0x180E2};
    EXPECT_EQ(CreateSoundBuffers(&format_, 4000, SOUND_KIND_STATIC, 2, other), -1);
    EXPECT_TRUE(Logged("DirectSoundBuffer の作成に失敗しました\n"));
    EXPECT_EQ(GetSoundData(other)->BufferCount, 0);
    // A stream request on the same record also fails, because its flag set is refused.
    EXPECT_EQ(CreateSoundBuffers(&format_, 0, SOUND_KIND_STREAM, 1, other), -1);
    EXPECT_TRUE(Logged("ストリーム風サウンドバッファの作成に失敗しました\n"));
}

TEST_F(SoundBuffersTest, StreamRingIsSixSecondsAndJoinsTheStreamList) {
    // For streams the byte count 123 and the count 5 are ignored: there is one ring of six
    // seconds, 6 × 176400 = 1058400 bytes.
    ASSERT_EQ(CreateSoundBuffers(&format_, 123, SOUND_KIND_STREAM, 5, handle_), 0);
    EXPECT_EQ(sound_->BufferCount, 1);
    EXPECT_EQ(sound_->Kind, SOUND_KIND_STREAM);
    const FakeSoundBuffer* ring = FakeBufferOf(sound_->Buffers[0].Buffer);
    EXPECT_EQ(ring->Data->size(), 6u * 176400);
    EXPECT_EQ(ring->Flags, 0x180E2u);
    // The record is linked at the head of the stream list, carrying its own handle.
    EXPECT_EQ(g_SoundSystem.StreamListHead.next, &sound_->StreamNode);
    EXPECT_EQ(sound_->StreamNode.handle, handle_);
}

TEST_F(SoundBuffersTest, RingTakenOnlyByForce) {
    // sound_ is set up by hand as a ring owner (source -1, no user yet), and sharer as a stream
    // that uses sound_'s ring.
    sound_->Kind = SOUND_KIND_STREAM;
    sound_->RingSource = -1;
    sound_->RingUser = -1;
    const int sharer = AddSoundData(-1);
    SoundData* s = GetSoundData(sharer);
    s->Kind = SOUND_KIND_STREAM;
    s->RingSource = handle_;
    SoundBuffer* out = nullptr;
    // The owner asking for its own ring gets buffer 0 and becomes its user.
    EXPECT_EQ(GetStreamSoundBuffer(handle_, sound_, &out, 0), 0);
    EXPECT_EQ(out, &sound_->Buffers[0]);
    // Without force the sharer is refused while the owner holds the ring, and the user stays the
    // same.
    EXPECT_EQ(GetStreamSoundBuffer(sharer, s, &out, 0), -1);
    EXPECT_EQ(sound_->RingUser, handle_);
    // With force the sharer takes the same buffer and becomes the user.
    EXPECT_EQ(GetStreamSoundBuffer(sharer, s, &out, 1), 0);
    EXPECT_EQ(out, &sound_->Buffers[0]);
    EXPECT_EQ(sound_->RingUser, sharer);
    s->RingSource = MakeHandle(HANDLE_KIND_SOUND, 4000, 0);  // an owner that is gone
    // A gone owner is refused even with force.
    EXPECT_EQ(GetStreamSoundBuffer(sharer, s, &out, 1), -1);
    // Both records go back to static kind; they were made stream by hand, without the stream-list
    // entry that CreateSoundBuffers adds.
    s->Kind = sound_->Kind = SOUND_KIND_STATIC;
}

TEST_F(SoundBuffersTest, AlignmentTruncatesTowardZero) {
    sound_->Format = format_;
    // With a block of 4, 1001 gives 1000, and -5 gives -4 rather than -8, because the division
    // truncates toward zero.
    EXPECT_EQ(AlignToSoundBlock(1001, sound_), 1000);
    EXPECT_EQ(AlignToSoundBlock(-5, sound_), -4);
    EXPECT_EQ(AlignToFormatBlock(7, &format_), 4);
}

TEST_F(SoundBuffersTest, WrapperRefusesEmptyAndFullWrappers) {
    SoundBuffer b = {};
    DWORD status;
    // A zeroed wrapper holds no buffer, so each call on it returns -1.
    EXPECT_EQ(SoundBufferPlay(&b, 0), -1);
    EXPECT_EQ(SoundBufferGetStatus(&b, &status), -1);
    EXPECT_EQ(SoundBufferRelease(&b), -1);
    ASSERT_EQ(SoundBufferCreate(&b, 0x80E2, 100, &format_), 0);
    // Creating into a wrapper that already holds a buffer is refused, and so is duplicating into
    // it.
    EXPECT_EQ(SoundBufferCreate(&b, 0x80E2, 100, &format_), -1);
    EXPECT_EQ(SoundBufferDuplicate(&b, &b), -1);
    // Levels, pans and frequencies reach the device as given: hundredths of a decibel and Hz.
    const struct {
        int volume, pan, hz;
    } settings[] = {{0, -10000, 100}, {-804, 0, 22050}, {-10000, 10000, 44100}, {-2406, -1, 200000}};
    for (const auto& c : settings) {
        SoundBufferSetVolume(&b, c.volume);
        SoundBufferSetPan(&b, c.pan);
        SoundBufferSetFrequency(&b, c.hz);
        const FakeSoundBuffer* f = FakeBufferOf(b.Buffer);
        EXPECT_EQ(f->Volume, c.volume);
        EXPECT_EQ(f->Pan, c.pan);
        EXPECT_EQ(static_cast<int>(f->Frequency), c.hz);
        // The level starts at 1, so the check proves that GetVolume wrote it.
        int level = 1;
        EXPECT_EQ(SoundBufferGetVolume(&b, &level), 0);
        EXPECT_EQ(level, c.volume);
    }
    // Release clears the wrapper, after which calls are refused again.
    EXPECT_EQ(SoundBufferRelease(&b), 0);
    EXPECT_EQ(SoundBufferSetPan(&b, 0), -1);
    EXPECT_EQ(b.Created, 0);
    EXPECT_EQ(b.Buffer, nullptr);
}

}  // namespace

// Six seconds of the format's byte rate in whole blocks; a rate whose six seconds pass the int range
// gives no ring (the load then fails) instead of a wrapped size.
TEST(StreamRingBytes, SixSecondsInWholeBlocksOrNoneBeyondTheIntRange) {
    struct Case {
        DWORD rate;
        WORD block;
        int want;
    } cases[] = {{24000, 3, 144000}, {24001, 3, 144006}, {24002, 4, 144012}, {357913941, 1, 2147483646},
                 {357913942, 4, 0}, {0x7FFFFFFF, 4, 0}, {0xFFFFFFFF, 4, 0}};
    // Worked cases: 24001 × 6 = 144006, a multiple of 3. 357913941 × 6 = 2147483646 fits the int
    // range, but 357913942 × 6 = 2147483652 does not and gives 0.
    for (const Case& c : cases) {
        WAVEFORMATEX f{};
        f.nAvgBytesPerSec = c.rate;
        f.nBlockAlign = c.block;
        EXPECT_EQ(StreamRingBytes(&f), c.want) << c.rate << " " << c.block;
    }
}
