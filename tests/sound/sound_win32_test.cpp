// The sound subsystem on the platform's own DirectSound and Audio Compression Manager (under Wine:
// a null sound device and Wine's codecs): every generated file loads from a file, from memory and
// from an archive with its length, the codec-converted samples match what the encoder was given,
// and a sound plays with a moving position, stops and is deleted; MIDI music halted and replaced at
// once on the real sequencer, and the sequencer's waiting notices dropped from the queue.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/main_window.h"
#include "base/memory.h"
#include "base/platform.h"
#include "file/file_access.h"
#include "file/stream.h"
#include "qva_writer.h"
#include "sound/music.h"
#include "sound/sound_driver.h"
#include "sound/sound_handle.h"
#include "sound/stream_sound.h"
#include "sound_test_files.h"

namespace fs = std::filesystem;

namespace {

class SoundWin32Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started_ = StartPlatformSoundForTest(); }
    static void TearDownTestSuite() { EndPlatformSoundForTest(); }
    void SetUp() override { ASSERT_EQ(started_, 0) << SoundLog(); }
    static int started_;
};
int SoundWin32Test::started_ = -1;

struct FileCase {
    const char* file;
    int channels, rate;
    int minSamples, maxSamples;
};
// Codec files may round up to whole blocks or frames: IMA ADPCM to blocks of 505 samples, MP3 to
// frames of 1152 with the encoder's delay and padding around the second of sound.
const FileCase kFiles[] = {
    {"pcm16s.wav", 2, 44100, 44100, 44100}, {"pcm8m.wav", 1, 11025, 2756, 2756},
    {"mulaw.wav", 1, 22050, 11025, 11025},  {"ima.wav", 1, 22050, 11025, 11025 + 505},
    {"tone.mp3", 2, 44100, 44100, 44100 + 4 * 1152}, {"tagged.mp3", 2, 44100, 44100, 44100 + 4 * 1152},
    {"tone44s.ogg", 2, 44100, 44100, 44100}, {"tone22m.ogg", 1, 22050, 11025, 11025},
};

TEST_F(SoundWin32Test, DeviceStartedAndReported) {
    EXPECT_TRUE(SoundLogged("DirectSound の初期化は正常に終了しました\n"));
    EXPECT_TRUE(SoundLogged(" セカンダリ MONO = "));
    EXPECT_NE(g_SoundSystem.SilentBuffer, nullptr);
}

TEST_F(SoundWin32Test, GeneratedFilesLoadFromFilesMemoryAndAnArchive) {
    const fs::path saved = fs::current_path();
    const fs::path root = fs::temp_directory_path() / ("qv-sound-w-" + std::to_string(GetTickCount()));
    fs::create_directories(root);
    std::vector<std::string> names;
    for (const FileCase& c : kFiles) names.push_back(c.file);
    const std::vector<QvaWriterItem> items = PackSoundFiles(names, (root / "packed.QVA").string());
    ASSERT_EQ(items.size(), names.size());
    const std::string dataDir = fs::absolute("data").string();
    fs::current_path(root);
    for (size_t i = 0; i < items.size(); ++i) {
        const FileCase& c = kFiles[i];
        SCOPED_TRACE(c.file);
        const int fromFile = LoadSound((dataDir + "\\" + c.file).c_str(), 3, -1);
        const int fromArchive = LoadSound((std::string("packed\\") + c.file).c_str(), 3, -1);
        const int fromMemory = LoadSoundImage(items[i].Data.data(), static_cast<int>(items[i].Data.size()), 3, -1);
        for (int h : {fromFile, fromArchive, fromMemory}) {
            ASSERT_NE(h, -1) << SoundLog();
            const SoundData* s = GetSoundData(h);
            EXPECT_EQ(s->Format.nChannels, c.channels);
            EXPECT_EQ(static_cast<int>(s->Format.nSamplesPerSec), c.rate);
            EXPECT_EQ(s->BufferCount, 3);
            const int samples = GetSoundSampleCount(h);
            EXPECT_GE(samples, c.minSamples);
            EXPECT_LE(samples, c.maxSamples);
            EXPECT_EQ(GetSoundDuration(h), static_cast<int>(samples * 1000.0 / c.rate));
        }
        EXPECT_EQ(GetSoundSampleCount(fromFile), GetSoundSampleCount(fromArchive));
        EXPECT_EQ(GetSoundSampleCount(fromFile), GetSoundSampleCount(fromMemory));
        for (int h : {fromFile, fromArchive, fromMemory}) EXPECT_EQ(DeleteSound(h), 0);
    }
    LeaveArchiveFolder(saved.string(), root.string());
}

Bytes Decode(const char* file) {
    MemDecoder m(ReadSoundFile(file));
    if (m.Open() != 0) return {};
    WAVEFORMATEX f;
    void* block = nullptr;
    int size = 0;
    if (DecodeSoundToMemory(&m.Decoder, &f, &block, &size) != 0) return {};
    Bytes pcm(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    TrackedFree(block);
    return pcm;
}

TEST_F(SoundWin32Test, CodecsDeliverWhatTheEncoderWasGiven) {
    const Bytes mono = ReadSoundFile("tone22m.raw");
    // mu-law keeps about 38 dB; IMA ADPCM of a sweep well above 20.
    EXPECT_GT(SignalToNoise(Decode("mulaw.wav"), mono), 30);
    EXPECT_GT(SignalToNoise(Decode("ima.wav"), mono), 20);
    // MP3 adds the encoder's and the decoder's delay: the best alignment within 3000 frames.
    const Bytes stereo = ReadSoundFile("tone44s.raw");
    const Bytes mp3 = Decode("tone.mp3");
    ASSERT_FALSE(mp3.empty());
    double best = -100;
    for (int frames = 0; frames < 3000; ++frames) best = std::max(best, SignalToNoise(mp3, stereo, 2 * frames));
    EXPECT_GT(best, 15);
}

TEST_F(SoundWin32Test, PlaysWithAMovingPositionStopsAndIsDeleted) {
    const int h = LoadSound(SoundFilePath("pcm16s.wav").c_str(), 3, -1);
    ASSERT_NE(h, -1);
    ASSERT_EQ(SetSoundVolume(40, h), 0);
    int level = 0;
    EXPECT_EQ(SoundBufferGetVolume(&GetSoundData(h)->Buffers[2], &level), 0);
    EXPECT_EQ(level, -804);
    ASSERT_EQ(StartSound(h, 1, 1), 0);
    EXPECT_EQ(GetSoundData(h)->CurrentBuffer, 1);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    int last = GetSoundPlayTime(h);
    bool moved = false;
    for (int i = 0; i < 40 && !moved; ++i) {
        Sleep(25);
        const int now = GetSoundPlayTime(h);
        EXPECT_GE(now, last);
        EXPECT_LE(now, 1000);
        moved = now > last;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(HaltSound(h), 0);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    ASSERT_EQ(StartSound(h, 3, 1), 0);  // looping on buffer 2
    EXPECT_EQ(IsSoundPlaying(h), 1);
    EXPECT_EQ(DeleteSound(h), 0);
    EXPECT_EQ(IsSoundPlaying(h), -1);
    EXPECT_EQ(StartSound(h, 1, 1), -1);
}

// A Standard MIDI File of one track with one note.
const uint8_t kOneNoteMidi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};

TEST_F(SoundWin32Test, MusicHaltedAndAnotherStartedAtOnceOnTheRealSequencer) {
    // Whether the sequencer plays here depends on the MIDI output the system has (none under Wine
    // on this machine, where its calls fail): a start that fails leaves nothing playing, one that
    // succeeds plays on through the notices of the play it replaced.
    const int first = LoadMusicImage(kOneNoteMidi, sizeof kOneNoteMidi);
    const int second = LoadMusicImage(kOneNoteMidi, sizeof kOneNoteMidi);
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    const int started = StartMusic(first, SOUND_PLAY_LOOP);
    EXPECT_EQ(IsMusicPlaying(first), started == 0 ? 1 : 0);
    EXPECT_EQ(HaltMusic(first), 0);
    EXPECT_EQ(IsMusicPlaying(first), 0);
    const int restarted = StartMusic(second, SOUND_PLAY_LOOP);
    for (int i = 0; i < 20; ++i) {
        g_SoundDriver.PumpMessages();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
    }
    EXPECT_EQ(IsMusicPlaying(second), restarted == 0 ? 1 : 0);
    EXPECT_EQ(DeleteMusic(first), 0);
    EXPECT_EQ(DeleteMusic(second), 0);
    EXPECT_EQ(g_MusicState.MciPlaying, 0);
}

TEST_F(SoundWin32Test, TheSequencersWaitingNoticesAreDroppedAndOtherMessagesStay) {
    // Without a main window the notices come as the thread's own messages.
    ASSERT_EQ(g_MainWindowCalls.MainWindow(), nullptr);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    const DWORD thread = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessageA(thread, MM_MCINOTIFY, MCI_NOTIFY_ABORTED, 7));
    ASSERT_TRUE(PostThreadMessageA(thread, WM_APP, 1, 2));
    ASSERT_TRUE(PostThreadMessageA(thread, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 7));
    // A notice for another window of the thread is that window's own.
    const HWND other = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(PostMessageA(other, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 9));
    g_MusicDriver.DropNotices();
    EXPECT_FALSE(PeekMessageA(&message, reinterpret_cast<HWND>(-1), MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&message, other, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
    EXPECT_EQ(message.lParam, 9);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_APP));
    EXPECT_EQ(message.wParam, 1u);
    DestroyWindow(other);
}

TEST_F(SoundWin32Test, StreamTopsUpARealRingWhileItsPositionMoves) {
    // Ten seconds, numbered samples, streamed from a copy in memory through a looping ring.
    std::vector<uint8_t> pcm(10 * 16000);
    for (size_t i = 0; i < pcm.size(); i += 2) pcm[i] = static_cast<uint8_t>(i / 2), pcm[i + 1] = static_cast<uint8_t>(i / 512);
    const Bytes wave = RiffImage({{"fmt ", FormatBody(1, 1, 8000, 16000, 2, 16)}, {"data", pcm}});
    SetSoundLoadMode(2);
    const int h = LoadSoundImage(wave.data(), static_cast<int>(wave.size()), 1, -1);
    SetSoundLoadMode(0);
    ASSERT_NE(h, -1) << SoundLog();
    ASSERT_EQ(StartSound(h, 3, 1), 0);
    const DWORD start = GetTickCount();
    int last = 0;
    while (GetTickCount() - start < 1500) {
        RefillAllStreamSounds();
        const int now = GetSoundPlayTime(h);
        EXPECT_GE(now, last);
        last = now;
        Sleep(20);
    }
    EXPECT_EQ(IsSoundPlaying(h), 1);
    EXPECT_GT(last, 500);
    EXPECT_EQ(DeleteSound(h), 0);
}

}  // namespace
