// MIDI music through a recording seam in front of the sequencer: the command order of a looping
// play, its notices and its halt; each failure of the start with its log line and what is left
// behind; the notice filter, also for late notices of a closed device whose id is given again; a
// play that fails or is cut short after it started, and a loop whose replay fails; the background
// music falling back to a stream sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "file/file_access.h"
#include "file/stream.h"
#include "sound/music.h"
#include "sound/sound_handle.h"
#include "sound_fakes.h"
#include "sound_fixture.h"
#include "sound_test_files.h"

namespace {

struct FakeSequencer {
    std::vector<std::string> calls;
    long openResult = 0, portResult = 0, playResult = 0;
    uint32_t port = kMidiMapperPort;
    bool refuseTemp = false;
    // Notices posted to the main window and not yet delivered, as {flags, device}. Closing a device
    // whose play is under way posts its abort notice, as the system does.
    std::vector<std::pair<uint32_t, uint32_t>> queue;
    bool playing = false;
};
FakeSequencer g_Seq;

MusicDriver FakeMusicDriver() {
    MusicDriver d{};
    d.WriteTempFile = [](char* path, const void*, int size) {
        if (g_Seq.refuseTemp) return -1;
        std::snprintf(path, kMusicPathSize, "tmp%d.mid", size);
        g_Seq.calls.push_back(std::string("temp ") + path);
        return 0;
    };
    d.DeleteFile = [](const char* path) { g_Seq.calls.push_back(std::string("delete ") + path); };
    d.Open = [](const char* path, uint32_t* id) -> long {
        g_Seq.calls.push_back(std::string("open ") + path);
        *id = 7;
        return g_Seq.openResult;
    };
    d.QueryPort = [](uint32_t id, uint32_t* port) -> long {
        g_Seq.calls.push_back("port " + std::to_string(id));
        *port = g_Seq.port;
        return g_Seq.portResult;
    };
    d.Play = [](uint32_t id, int fromStart) -> long {
        g_Seq.calls.push_back((fromStart ? "replay " : "play ") + std::to_string(id));
        g_Seq.playing = g_Seq.playResult == 0;
        return g_Seq.playResult;
    };
    d.Close = [](uint32_t id) -> long {
        g_Seq.calls.push_back("close " + std::to_string(id));
        if (g_Seq.playing) g_Seq.queue.push_back({kMciNotifyAborted, id});
        g_Seq.playing = false;
        return 0;
    };
    d.DropNotices = [] { g_Seq.queue.clear(); };
    return d;
}

class MusicTest : public StartedSoundTest {
protected:
    void SetUp() override {
        StartedSoundTest::SetUp();
        if (HasFatalFailure()) return;
        g_Seq = FakeSequencer();
        g_MusicDriver = FakeMusicDriver();
    }
    void TearDown() override {
        HaltBgmFile();
        DeleteAllMusic();
        StartedSoundTest::TearDown();
        g_MusicDriver = saved_;
        g_MusicState = MusicState();
    }
    int Load() { return LoadMusicImage("MThd-fake", 9); }
    MusicDriver saved_ = g_MusicDriver;
};

TEST_F(MusicTest, LoopingPlayRestartsOnItsNoticeAndHaltClosesAndDeletes) {
    const int m = Load();
    ASSERT_NE(m, -1);
    ASSERT_EQ(StartMusic(m, SOUND_PLAY_LOOP), 0);
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"temp tmp9.mid", "open tmp9.mid", "port 7", "play 7"}));
    EXPECT_EQ(IsMusicPlaying(m), 1);

    g_Seq.calls.clear();
    OnMciNotifyMessage(kMciNotifySuccessful, 7);
    OnMciNotifyMessage(kMciNotifySuperseded, 7);  // not an end
    OnMciNotifyMessage(kMciNotifySuccessful, 3);  // another device
    OnMciNotifyMessage(kMciNotifyFailure, 3);
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"replay 7"}));

    g_Seq.calls.clear();
    g_FakeSound.pumps = 0;
    ASSERT_EQ(HaltMusic(m), 0);
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"close 7", "delete tmp9.mid"}));
    EXPECT_EQ(g_FakeSound.pumps, 5);
    EXPECT_EQ(IsMusicPlaying(m), 0);
    // The close's own notice arrives later and starts nothing.
    g_Seq.calls.clear();
    OnMciNotifyMessage(kMciNotifyAborted, 7);
    OnMciNotifyMessage(kMciNotifySuccessful, 7);
    EXPECT_TRUE(g_Seq.calls.empty());
}

TEST_F(MusicTest, OneShotClosesAtItsEnd) {
    const int m = Load();
    ASSERT_EQ(StartMusic(m, SOUND_PLAY_BACK), 0);
    g_Seq.calls.clear();
    OnMciNotifyMessage(kMciNotifySuccessful, 7);
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"close 7"}));
    EXPECT_EQ(IsMusicPlaying(m), 0);
}

TEST_F(MusicTest, ALoopWhoseReplayFailsIsNoLongerPlaying) {
    const int m = Load();
    ASSERT_EQ(StartMusic(m, SOUND_PLAY_LOOP), 0);
    g_Seq.calls.clear();
    g_Seq.playResult = -1;
    OnMciNotifyMessage(kMciNotifySuccessful, 7);
    // The device that did not play again is closed, and the music reads as ended.
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"replay 7", "close 7"}));
    EXPECT_EQ(IsMusicPlaying(m), 0);
    EXPECT_TRUE(SoundLogged("ＭＩＤＩ演奏のループ再生に失敗しました\n"));
    // Later notices start nothing; the halt only deletes the file.
    g_Seq.calls.clear();
    OnMciNotifyMessage(kMciNotifySuccessful, 7);
    ASSERT_EQ(HaltMusic(m), 0);
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"delete tmp9.mid"}));
    // A replay that plays keeps the music going.
    g_Seq.playResult = 0;
    ASSERT_EQ(StartMusic(m, SOUND_PLAY_LOOP), 0);
    g_Seq.calls.clear();
    OnMciNotifyMessage(kMciNotifySuccessful, 7);
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"replay 7"}));
    EXPECT_EQ(IsMusicPlaying(m), 1);
}

// The pump of a play of type 0: delivers a notice of the sequencer on its first pass while the
// music plays, and reports the end of the program after many passes, so that a wait that would
// never end still comes back.
uint32_t g_NoticeFlags = 0;
int g_WaitPumps = 0;
int PumpDeliveringANotice() {
    if (g_MusicState.MciPlaying == 1 && ++g_WaitPumps == 1) OnMciNotifyMessage(g_NoticeFlags, 7);
    return g_WaitPumps >= 1000 ? 1 : 0;
}

TEST_F(MusicTest, APlayThatFailsOrIsCutShortEndsEvenWhenLooping) {
    const int m = Load();
    for (uint32_t flags : {kMciNotifyFailure, kMciNotifyAborted}) {
        SCOPED_TRACE(flags);
        for (int type : {SOUND_PLAY_BACK, SOUND_PLAY_LOOP}) {
            SCOPED_TRACE(type);
            ASSERT_EQ(StartMusic(m, type), 0);
            g_Seq.calls.clear();
            OnMciNotifyMessage(flags, 7);
            // Closed, not played again: the sequencer would only fail again.
            EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"close 7"}));
            EXPECT_EQ(IsMusicPlaying(m), 0);
        }
        // A play of type 0 waits for its end, and a failure is its end.
        const auto pump = g_SoundDriver.PumpMessages;
        g_SoundDriver.PumpMessages = PumpDeliveringANotice;
        g_NoticeFlags = flags;
        g_WaitPumps = 0;
        EXPECT_EQ(StartMusic(m, SOUND_PLAY_NORMAL), 0);
        g_SoundDriver.PumpMessages = pump;
        EXPECT_EQ(g_WaitPumps, 1);
        EXPECT_EQ(IsMusicPlaying(m), 0);
        EXPECT_EQ(g_MusicState.MidiTempFileMade, 0);
    }
}

TEST_F(MusicTest, LateNoticesOfAClosedDeviceLeaveTheMusicOpenedUnderItsIdAlone) {
    // The sequencer opens every music as device 7. Whatever notice of the first play still waits in
    // the queue when it is closed (its end, its failure, or the abort of the close itself), and
    // however late it is delivered, the music started next under the same id plays on.
    const int first = Load();
    const int second = LoadMusicImage("MThd-other", 10);
    for (uint32_t flags : {kMciNotifySuccessful, kMciNotifyFailure, kMciNotifyAborted}) {
        SCOPED_TRACE(flags);
        for (bool halt : {true, false}) {
            SCOPED_TRACE(halt ? "halted, then the next started" : "replaced by the next start");
            ASSERT_EQ(StartMusic(first, SOUND_PLAY_LOOP), 0);
            g_Seq.queue.push_back({flags, 7});  // posted before the close, not delivered yet
            if (halt) { ASSERT_EQ(HaltMusic(first), 0); }
            ASSERT_EQ(StartMusic(second, SOUND_PLAY_LOOP), 0);
            g_Seq.calls.clear();
            const auto late = g_Seq.queue;
            g_Seq.queue.clear();
            for (const auto& [f, id] : late) OnMciNotifyMessage(f, id);
            EXPECT_EQ(g_Seq.calls, std::vector<std::string>{});
            EXPECT_EQ(IsMusicPlaying(second), 1);
            ASSERT_EQ(HaltMusic(second), 0);
        }
    }
    // The notices of the music now playing still act on it.
    ASSERT_EQ(StartMusic(second, SOUND_PLAY_BACK), 0);
    g_Seq.calls.clear();
    OnMciNotifyMessage(kMciNotifyFailure, 7);
    EXPECT_EQ(g_Seq.calls, (std::vector<std::string>{"close 7"}));
    EXPECT_EQ(IsMusicPlaying(second), 0);
}

TEST_F(MusicTest, FailedStartsLogCloseAndLeaveTheFileAsTheyShould) {
    const struct {
        long open, port, play;
        uint32_t portValue;
        std::vector<std::string> tail;  // calls after the open
        const char* log;
    } cases[] = {
        {-1, 0, 0, kMidiMapperPort, {"delete tmp9.mid"}, nullptr},
        {0, -1, 0, kMidiMapperPort, {"port 7", "close 7", "delete tmp9.mid"}, "ＭＩＤＩ演奏開始処理でエラーが起きました１\n"},
        {0, 0, 0, 2, {"port 7", "close 7"}, "ＭＩＤＩ演奏開始処理でエラーが起きました２\n"},
        {0, 0, -1, kMidiMapperPort, {"port 7", "play 7", "close 7"}, "ＭＩＤＩ演奏に失敗しました\n"},
    };
    const int m = Load();
    for (const auto& c : cases) {
        g_Seq.openResult = c.open;
        g_Seq.portResult = c.port;
        g_Seq.playResult = c.play;
        g_Seq.port = c.portValue;
        g_MusicState.MidiTempPath[0] = '\0';
        g_Seq.calls.clear();
        EXPECT_EQ(StartMusic(m, SOUND_PLAY_LOOP), -1);
        std::vector<std::string> want = {"temp tmp9.mid", "open tmp9.mid"};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(g_Seq.calls, want);
        if (c.log != nullptr) {
            EXPECT_TRUE(SoundLogged(c.log)) << c.log;
        }
        EXPECT_EQ(IsMusicPlaying(m), 0);
    }
    g_Seq.refuseTemp = true;
    EXPECT_EQ(StartMusic(m, SOUND_PLAY_LOOP), -1);
}

TEST_F(MusicTest, TableRefusesThe257thMusicAndReusesFreedSlots) {
    std::vector<int> handles;
    for (int i = 0; i < kMusicTableSize; ++i) handles.push_back(Load());
    EXPECT_EQ(Load(), -1);
    EXPECT_TRUE(SoundLogged("ミュージックデータの数が許容量を越えました終了します"));
    ASSERT_EQ(DeleteMusic(handles[10]), 0);
    EXPECT_EQ(DeleteMusic(handles[10]), -1);
    const int again = Load();
    EXPECT_EQ(again & 0xFFFF, 10);
    EXPECT_NE(again, handles[10]);
}

TEST_F(MusicTest, BackgroundMusicThatIsNotMidiPlaysAsAStreamSound) {
    Bytes pcm(16000, 0x20);
    const Bytes wave = RiffImage({{"fmt ", FormatBody(1, 1, 8000, 16000, 2, 16)}, {"data", pcm}});
    const char* path = "music_test_bgm.wav";
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(wave.data(), 1, wave.size(), f);
    std::fclose(f);
    g_Seq.openResult = -1;  // the sequencer refuses it
    ASSERT_EQ(StartBgmFile(path, SOUND_PLAY_LOOP), 0);
    EXPECT_EQ(g_MusicState.BgmIsSound, 1);
    const int sound = g_MusicState.BgmHandle;
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    EXPECT_EQ(GetSoundLoadMode(), 0);
    EXPECT_EQ(g_MusicState.MusicCount, 0);
    EXPECT_EQ(HaltBgmFile(), 0);
    EXPECT_EQ(GetSoundData(sound), nullptr);

    EXPECT_EQ(StartBgmFile("no_such_file.mid", SOUND_PLAY_LOOP), -1);
    EXPECT_EQ(g_MusicState.BgmHandle, 0);
    std::remove(path);
}

}  // namespace
