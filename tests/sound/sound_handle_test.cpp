// Sound handles through the fake device: loads from memory, from files and from an archive, the
// table's limits and check numbers, buffer rotation of repeated plays, waiting plays, the volume
// law, lengths and play times, the load mode, and the path splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"
#include "file/file_access.h"
#include "file/stream.h"
#include "qva_writer.h"
#include "sound/sound_handle.h"
#include "sound_fakes.h"
#include "sound_fixture.h"
#include "sound_test_files.h"

namespace fs = std::filesystem;

namespace {

// A started system with a half-second, mono, 16-bit WAVE image ready to load.
class SoundHandleTest : public StartedSoundTest {
protected:
    void SetUp() override {
        StartedSoundTest::SetUp();
        // A failed assert in the base SetUp leaves no started system, so building the image is
        // skipped.
        if (HasFatalFailure()) return;
        // Half a second of 22050 Hz mono 16-bit.
        pcm_ = Bytes(22050);
        // A byte pattern that varies, so buffer copies can be compared with the source.
        for (size_t i = 0; i < pcm_.size(); ++i) pcm_[i] = static_cast<uint8_t>(i * 13);
        wave_ = RiffImage({{"fmt ", FormatBody(1, 1, 22050, 44100, 2, 16)}, {"data", pcm_}});
    }
    // Loads the in-memory image with the given buffer count.
    int Load(int buffers) { return LoadSoundImage(wave_.data(), static_cast<int>(wave_.size()), buffers, -1); }
    FakeSoundBuffer* Buffer(int handle, int i) { return FakeBufferOf(GetSoundData(handle)->Buffers[i].Buffer); }

    Bytes pcm_, wave_;
};

TEST_F(SoundHandleTest, LoadedSoundHoldsItsPcmInEveryBuffer) {
    const int h = Load(3);
    ASSERT_NE(h, -1);
    EXPECT_EQ(HandleKindOf(h), HANDLE_KIND_SOUND);
    const SoundData* s = GetSoundData(h);
    EXPECT_EQ(s->BufferCount, 3);
    EXPECT_EQ(s->PcmSize, 22050);
    EXPECT_EQ(s->Format.nSamplesPerSec, 22050u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*Buffer(h, i)->Data, pcm_);
    // 22050 bytes of 2-byte mono samples make 11025 samples, which is 500 ms at 22050 Hz.
    EXPECT_EQ(GetSoundSampleCount(h), 11025);
    EXPECT_EQ(GetSoundDuration(h), 500);
    EXPECT_EQ(DeleteSound(h), 0);
    // A handle that has been deleted is refused.
    EXPECT_EQ(DeleteSound(h), -1);
    EXPECT_EQ(g_FakeSound.live.size(), 2u);  // primary and silence only
}

TEST_F(SoundHandleTest, BufferCountLimits) {
    const fs::path file = fs::temp_directory_path() / "qv-sound-count.wav";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wave_.data()), wave_.size());
    const int fromFile = LoadSoundFile(file.string().c_str(), 11, -1);
    fs::remove(file);
    ASSERT_NE(fromFile, -1);
    // From a file, 11 buffers are cut to 10. From memory the same count fails the load, so only
    // the file load is counted.
    EXPECT_EQ(GetSoundData(fromFile)->BufferCount, 10);
    EXPECT_EQ(Load(11), -1);
    EXPECT_EQ(g_SoundSystem.SoundCount, 1);

    // No buffers: nothing to play, however often it is started.
    for (int count : {0, -3}) {
        const int h = Load(count);
        ASSERT_NE(h, -1);
        // With no buffers, repeated starts never move the current buffer.
        for (int i = 0; i < 25; ++i) EXPECT_EQ(StartSound(h, 1, 1), -1);
        EXPECT_EQ(GetSoundData(h)->CurrentBuffer, 0);
        EXPECT_EQ(GetSoundPlayTime(h), -1);
        EXPECT_EQ(DeleteSound(h), 0);
    }
}

TEST_F(SoundHandleTest, RepeatedPlaysTurnThroughTheBuffers) {
    const int h = Load(3);
    // Four quick starts play on buffers 1, 2, 0 and 1 again; the last is cut off and restarted.
    const int expected[] = {1, 2, 0, 1};
    for (int i = 0; i < 4; ++i) {
        // A cursor away from zero shows that restarting the still-playing buffer rewinds it.
        if (i == 3) Buffer(h, 1)->Position = 5000;
        ASSERT_EQ(StartSound(h, 1, 1), 0);
        EXPECT_EQ(GetSoundData(h)->CurrentBuffer, expected[i]);
        EXPECT_TRUE(Buffer(h, expected[i])->Playing);
        EXPECT_FALSE(Buffer(h, expected[i])->Looping);
    }
    // That restart stopped buffer 1 once and put its cursor back to 0.
    EXPECT_EQ(Buffer(h, 1)->Stops, 1);
    EXPECT_EQ(Buffer(h, 1)->Position, 0u);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    EXPECT_EQ(HaltSound(h), 0);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    // After the halt the rotation goes on from buffer 1 to buffer 2, and type 3 plays it looping.
    ASSERT_EQ(StartSound(h, 3, 1), 0);
    EXPECT_TRUE(Buffer(h, 2)->Looping);
}

TEST_F(SoundHandleTest, OneBufferResumesWhereItStopped) {
    const int h = Load(1);
    ASSERT_EQ(StartSound(h, 1, 1), 0);
    // Moves the cursor as if playback had advanced.
    Buffer(h, 0)->Position = 8000;
    EXPECT_EQ(StartSound(h, 1, 0), 0);  // playing: nothing changes
    EXPECT_EQ(Buffer(h, 0)->Position, 8000u);
    EXPECT_EQ(Buffer(h, 0)->Stops, 0);
    HaltSound(h);
    // With one buffer and a last argument of 0, a stopped sound resumes from its cursor instead of
    // rewinding.
    ASSERT_EQ(StartSound(h, 1, 0), 0);
    EXPECT_TRUE(Buffer(h, 0)->Playing);
    EXPECT_EQ(Buffer(h, 0)->Position, 8000u);
}

TEST_F(SoundHandleTest, NormalPlayWaitsForTheEndOrTheQuittingPump) {
    const int h = Load(2);
    // The playing buffer reports stopped on its sixth poll, so the type-0 start pumps messages
    // until then.
    g_FakeSound.playPolls = 5;
    ASSERT_EQ(StartSound(h, 0, 1), 0);
    // The rotation picked buffer 1, which has stopped by the time the start returns.
    EXPECT_FALSE(Buffer(h, 1)->Playing);
    EXPECT_GE(g_FakeSound.pumps, 3);

    g_FakeSound.playPolls = -1;
    g_FakeSound.pumps = 0;
    // A failing pump ends the wait after one pass, leaving the next buffer, 0, still playing.
    g_FakeSound.pumpResult = -1;
    ASSERT_EQ(StartSound(h, 0, 1), 0);
    EXPECT_TRUE(Buffer(h, 0)->Playing);
    EXPECT_EQ(g_FakeSound.pumps, 1);
}

TEST_F(SoundHandleTest, VolumeLawInHundredthsOfADecibel) {
    const int h = Load(2);
    const struct {
        int volume, level;
    } cases[] = {{300, 0},     {255, 0},     {128, -299},  {40, -804},   {20, -1105},
                 {10, -1406},  {5, -1707},   {1, -2406},   {0, -10000},  {-3, -10000}};
    for (const auto& c : cases) {
        ASSERT_EQ(SetSoundVolume(c.volume, h), 0);
        // Every buffer of the handle gets the same level.
        EXPECT_EQ(Buffer(h, 0)->Volume, c.level) << c.volume;
        EXPECT_EQ(Buffer(h, 1)->Volume, c.level) << c.volume;
    }
}

TEST_F(SoundHandleTest, PlayTimeFromTheCursorOfTheLastStartedBuffer) {
    const int h = Load(2);
    ASSERT_EQ(StartSound(h, 1, 1), 0);  // buffer 1
    Buffer(h, 1)->Position = 44100;     // 22050 Hz mono 16-bit: one second
    // The other buffer's cursor is ignored; only the last started buffer counts.
    Buffer(h, 0)->Position = 100;
    EXPECT_EQ(GetSoundPlayTime(h), 1000);
    Buffer(h, 1)->Position = 44099;
    // 44099 bytes is 999.98 ms, truncated to 999.
    EXPECT_EQ(GetSoundPlayTime(h), 999);
}

TEST_F(SoundHandleTest, TableLimitAndCheckNumbers) {
    std::vector<int> handles;
    // Fills every slot of the table.
    for (int i = 0; i < kSoundTableSize; ++i) {
        const int h = AddSoundData(-1);
        ASSERT_NE(h, -1);
        handles.push_back(h);
    }
    EXPECT_EQ(AddSoundData(-1), -1);
    EXPECT_TRUE(SoundLogged("サウンドの数が許容量を越えました\n"));
    // Freeing slot 17 lets the next record reuse it with a new check number, so the old handle no
    // longer matches.
    const int old = handles[17];
    ASSERT_EQ(DeleteSound(old), 0);
    const int again = AddSoundData(-1);
    ASSERT_NE(again, -1);
    EXPECT_EQ(HandleSlot(again), 17);
    EXPECT_NE(HandleCheck(again), HandleCheck(old));
    EXPECT_EQ(IsSoundPlaying(old), -1);
    EXPECT_EQ(SetSoundVolume(10, old), -1);
    // Deleting everything also resets the count and the next index.
    EXPECT_EQ(DeleteAllSounds(), 0);
    EXPECT_EQ(g_SoundSystem.SoundCount, 0);
    EXPECT_EQ(g_SoundSystem.SoundNextIndex, 0);
    // 4097 records were made: the counter wrapped past 2047.
    EXPECT_EQ(g_SoundSystem.SoundCheckCounter, 4097 % 2048);
}

TEST_F(SoundHandleTest, LoadModeAndTheModeWithoutALoader) {
    EXPECT_EQ(GetSoundLoadMode(), 0);
    // 4 and -1 are refused and leave the mode as it was.
    EXPECT_EQ(SetSoundLoadMode(4), -1);
    EXPECT_EQ(SetSoundLoadMode(-1), -1);
    EXPECT_EQ(GetSoundLoadMode(), 0);
    EXPECT_EQ(SetSoundLoadMode(1), 0);
    EXPECT_EQ(GetSoundLoadMode(), 1);
    // In mode 1 the image load fails and adds no record.
    EXPECT_EQ(Load(1), -1);
    EXPECT_EQ(g_SoundSystem.SoundCount, 0);
    // Puts mode 0 back.
    SetSoundLoadMode(0);
}

TEST_F(SoundHandleTest, FailedLoadsLeaveNothingBehind) {
    const Bytes garbage(500, 0x11);
    // Number of tracked allocations before the failed loads; it must be the same after all of
    // them.
    const int live = g_TrackedMemory.count;
    EXPECT_EQ(LoadSoundImage(garbage.data(), 500, 1, -1), -1);
    EXPECT_TRUE(SoundLogged("音声ファイルのＰＣＭへの変換に失敗しました"));
    // Both static flag sets are refused, so buffer creation fails after the image has decoded.
    g_FakeSound.refusedFlags = {0x80E2, 0xC2};
    EXPECT_EQ(Load(2), -1);
    EXPECT_EQ(LoadSoundFile("missing.wav", 1, -1), -1);
    EXPECT_TRUE(SoundLogged("右記の音声ファイルのロードに失敗しました_1：missing.wav"));
    EXPECT_EQ(g_SoundSystem.SoundCount, 0);
    EXPECT_EQ(g_TrackedMemory.count, live);
}

// The same sounds load from files, from memory and from a QVA archive.
TEST_F(SoundHandleTest, GeneratedFilesLoadFromFilesMemoryAndAnArchive) {
    const fs::path saved = fs::current_path();
    // A random suffix gives each run its own directory.
    const fs::path root = fs::temp_directory_path() / ("qv-sound-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "loose");
    std::vector<QvaWriterItem> items;
    struct Case {
        const char* file;
        int samples, rate;
    } cases[] = {{"pcm16s.wav", 44100, 44100}, {"pcm8m.wav", 2756, 11025}, {"tone44s.ogg", 44100, 44100},
                 {"tone22m.ogg", 11025, 22050}};
    for (const Case& c : cases) {
        QvaWriterItem it;
        it.Path = c.file;
        it.Data = ReadSoundFile(c.file);
        ASSERT_FALSE(it.Data.empty()) << c.file;
        std::ofstream(root / "loose" / c.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(it.Data.data()), it.Data.size());
        items.push_back(it);
    }
    const Bytes archive = QvaBuildArchive(items);
    std::ofstream(root / "packed.QVA", std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());
    // Paths below resolve from root: "loose\\" is a real folder, and "packed\\" names the
    // packed.QVA archive.
    fs::current_path(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int fromFile = LoadSound((std::string("loose\\") + c.file).c_str(), 2, -1);
        const int fromArchive = LoadSound((std::string("packed\\") + c.file).c_str(), 2, -1);
        // Index of the case, taken from its address in the array.
        const Bytes image = items[static_cast<size_t>(&c - cases)].Data;
        const int fromMemory = LoadSoundImage(image.data(), static_cast<int>(image.size()), 2, -1);
        for (int h : {fromFile, fromArchive, fromMemory}) {
            ASSERT_NE(h, -1);
            EXPECT_EQ(GetSoundSampleCount(h), c.samples);
            // Durations truncate: 2756 samples at 11025 Hz is 249.98 ms, so 249.
            EXPECT_EQ(GetSoundDuration(h), static_cast<int>(c.samples * 1000.0 / c.rate));
            // Buffer 1 of each load holds the same PCM as buffer 0 of the memory load.
            EXPECT_EQ(*Buffer(h, 1)->Data, *Buffer(fromMemory, 0)->Data);
        }
    }
    DeleteAllSounds();
    LeaveArchiveFolder(saved.string(), root.string());
}

TEST(SoundPath, SplitAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* name;
        const char* dir;
    } cases[] = {{"se\\KEB\\a.wav", "a.wav", "se\\KEB"}, {"C:x.wav", "x.wav", "C"},  {"a/b", "b", "a"},
                 {"plain", "plain", ""},                 {"dir\\", "", "dir"},
                 // 0x95 0x5C is one double-byte character whose second byte is a backslash.
                 {"a\\\x95\x5C.wav", "\x95\x5C.wav", "a"}};
    // The split falls at the last backslash, slash or colon; a trailing separator leaves an empty
    // name, and a path without one is all name.
    for (const Case& c : cases) {
        char name[64], dir[64];
        EXPECT_EQ(SplitFilePath(c.path, name, dir), 0);
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
    }
    // Either output may be null.
    EXPECT_EQ(SplitFilePath("a\\b", nullptr, nullptr), 0);
}

// Closing when no capture is open returns -1.
TEST(SoundCapture, NoCaptureIsOpen) { EXPECT_EQ(CloseSoundCapture(), -1); }

}  // namespace
