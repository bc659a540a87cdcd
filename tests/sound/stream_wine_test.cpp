// Long stream sounds read from a QVA archive, played on the platform's DirectSound under Wine: a
// nine-second WAVE and an eight-second Ogg Vorbis, longer than the six-second ring, copied into
// memory and streamed from the archive. Played once they end where their data ends, with the play
// time following the cursor; looping they continue at their start without a gap.
//
// Under Wine's null sound device every buffer's play cursor, static ones as well as rings, runs
// about 3.6 times faster than the real clock, however often it is read. So play times here are
// checked against the cursor's own movement, followed independently by the test, never against
// the clock; the measured rate is recorded as the property "cursor_per_real".
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file/file_access.h"
#include "file/stream.h"
#include "qva_writer.h"
#include "sound/sound_handle.h"
#include "sound/sound_system.h"
#include "sound/stream_sound.h"
#include "sound_test_files.h"

namespace fs = std::filesystem;

namespace {

struct LongFile {
    const char* name;
    int dataMs;  // length of the sound
};
const LongFile kLongFiles[] = {{"long22m.wav", 9000}, {"long44s.ogg", 8000}};

double NowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// The decoded PCM of a generated file.
Bytes DecodedPcm(const char* name) {
    MemDecoder m(ReadSoundFile(name));
    return m.Open() == 0 ? m.ReadAll(65536) : Bytes();
}

// Follows a ring's play cursor from 0, where a start from the top puts it.
struct CursorWatch {
    SoundBuffer* ring;
    uint32_t size;
    DWORD last = 0;
    uint64_t moved = 0;
    uint64_t Step() {
        DWORD p = 0;
        SoundBufferGetPosition(ring, &p, nullptr);
        moved += p >= last ? p - last : size - last + p;
        last = p;
        return moved;
    }
};

int BytesToMs(uint64_t bytes, const SoundData* s) {
    return static_cast<int>(static_cast<double>(bytes) * 1000.0 / s->Format.nAvgBytesPerSec);
}

// The ring's bytes from offset on, wrapping at its end.
Bytes RingBytes(SoundBuffer* ring, uint32_t ringSize, uint32_t offset, uint32_t count) {
    void *a = nullptr, *b = nullptr;
    DWORD na = 0, nb = 0;
    Bytes out;
    if (SoundBufferLock(ring, offset % ringSize, count, &a, &na, &b, &nb) != 0) return out;
    out.assign(static_cast<uint8_t*>(a), static_cast<uint8_t*>(a) + na);
    if (b) out.insert(out.end(), static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + nb);
    SoundBufferUnlock(ring, a, na, b, nb);
    return out;
}

class StreamWineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started_ = StartPlatformSoundForTest(); }
    static void TearDownTestSuite() { EndPlatformSoundForTest(); }
    // The long files packed into "streams.QVA" in a scratch folder, which becomes the working folder.
    void SetUp() override {
        ASSERT_EQ(started_, 0) << SoundLog();
        saved_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("qv-stream-w-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(root_);
        ASSERT_EQ(PackSoundFiles({kLongFiles[0].name, kLongFiles[1].name}, (root_ / "streams.QVA").string()).size(), 2u);
        fs::current_path(root_);
    }
    void TearDown() override { LeaveArchiveFolder(saved_.string(), root_.string()); }

    // A stream of the archived file: mode 2 copies it into memory, mode 3 reads the archive as it plays.
    static int LoadArchived(const char* name, int mode) {
        SetSoundLoadMode(mode);
        const int h = LoadSound((std::string("streams\\") + name).c_str(), 1, -1);
        SetSoundLoadMode(0);
        return h;
    }
    Bytes Pcm(const char* name) {
        const fs::path here = fs::current_path();
        fs::current_path(saved_);
        Bytes pcm = DecodedPcm(name);
        fs::current_path(here);
        return pcm;
    }

    static int started_;
    fs::path saved_, root_;
};
int StreamWineTest::started_ = -1;

TEST_F(StreamWineTest, LongStreamsFromAnArchivePlayOnceAndEndWithTheirData) {
    for (const LongFile& f : kLongFiles) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(std::string(f.name) + " mode " + std::to_string(mode));
            const int h = LoadArchived(f.name, mode);
            ASSERT_NE(h, -1) << SoundLog();
            SoundData* s = GetSoundData(h);
            ASSERT_EQ(s->Kind, SOUND_KIND_STREAM);
            CursorWatch watch{&s->Buffers[0], static_cast<uint32_t>(s->RingSize)};
            ASSERT_EQ(StartSound(h, SOUND_PLAY_BACK, 1), 0);
            const double start = NowMs();
            int outside = 0, passes = 0;
            // Real-time devices take the sound's length; Wine's null device less.
            while (IsSoundPlaying(h) == 1 && NowMs() - start < f.dataMs + 5000) {
                RefillAllStreamSounds();
                // The cursor is read between two readings of the play time: it must lie between them.
                const int before = GetSoundPlayTime(h);
                const int cursorMs = BytesToMs(watch.Step(), s);
                const int after = GetSoundPlayTime(h);
                if (cursorMs < f.dataMs - 100) {
                    ++passes;
                    outside += cursorMs < before || cursorMs > after;
                }
                Sleep(2);
            }
            const double realMs = NowMs() - start;
            EXPECT_EQ(IsSoundPlaying(h), 0) << "still playing after " << realMs << " ms";
            EXPECT_GT(passes, 20);
            EXPECT_EQ(outside, 0) << "of " << passes;
            const int cursorMs = BytesToMs(watch.Step(), s);
            RecordProperty("cursor_per_real", std::to_string(cursorMs / realMs));
            // The ring stops once the cursor has passed the end of the data: no loop, no long
            // silence. The play time is the sound's length (the Ogg's length as its decoder
            // reckons it is a second longer: that is the most it may show).
            EXPECT_GE(cursorMs, f.dataMs);
            EXPECT_LE(cursorMs, f.dataMs + 250);
            const int played = GetSoundPlayTime(h);
            EXPECT_GE(played, f.dataMs);
            EXPECT_LE(played, std::min(cursorMs, GetSoundDuration(h)));
            EXPECT_EQ(s->EndReached, 1);
            EXPECT_EQ(s->CurPiece, s->PieceCount);
            EXPECT_EQ(DeleteSound(h), 0);
        }
    }
}

TEST_F(StreamWineTest, LongStreamsFromAnArchiveLoopWithoutAGap) {
    for (const LongFile& f : kLongFiles) {
        SCOPED_TRACE(f.name);
        const Bytes pcm = Pcm(f.name);
        ASSERT_FALSE(pcm.empty());
        const int h = LoadArchived(f.name, 3);
        ASSERT_NE(h, -1) << SoundLog();
        SoundData* s = GetSoundData(h);
        const uint32_t ringSize = static_cast<uint32_t>(s->RingSize);
        const int dataMs = BytesToMs(pcm.size(), s);
        CursorWatch watch{&s->Buffers[0], ringSize};
        ASSERT_EQ(StartSound(h, SOUND_PLAY_LOOP, 1), 0);
        const double start = NowMs();
        bool seamChecked = false;
        int outside = 0, drops = 0, last = 0;
        int cursorMs = 0;
        while (cursorMs < dataMs + 1500 && NowMs() - start < dataMs + 10000) {
            RefillAllStreamSounds();
            if (s->RestartPending == 1 && !seamChecked) {
                // Written, not yet played: the end of the data runs straight into its start.
                const uint32_t seam = s->RestartRingPos;
                const Bytes around = RingBytes(&s->Buffers[0], ringSize, seam + ringSize - 64, 128);
                Bytes want(pcm.end() - 64, pcm.end());
                want.insert(want.end(), pcm.begin(), pcm.begin() + 64);
                EXPECT_TRUE(around == want) << "seam at " << seam;
                seamChecked = true;
            }
            const int before = GetSoundPlayTime(h);
            cursorMs = BytesToMs(watch.Step(), s);
            const int after = GetSoundPlayTime(h);
            drops += (before < last) + (after < before);
            last = after;
            // Once past the restart the play time counts from the start of the data again.
            const int expected = cursorMs < dataMs ? cursorMs : BytesToMs(watch.moved - pcm.size(), s);
            if (before <= after && std::abs(cursorMs - dataMs) > 50) outside += expected < before || expected > after;
            Sleep(2);
        }
        EXPECT_TRUE(seamChecked);
        EXPECT_GE(cursorMs, dataMs + 1500) << "the cursor did not get round";
        EXPECT_EQ(IsSoundPlaying(h), 1);
        EXPECT_EQ(s->EndReached, 1);
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(DeleteSound(h), 0);
    }
}

}  // namespace
