// The sound track of a movie file read as an Ogg Vorbis sound: a seek lands on the exact sample,
// whatever pages of the video stream lie around it, so that reading on from a seek gives the same
// samples as a straight decode from the start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file/stream.h"
#include "movie_maker.h"
#include "sound/sound_system.h"
#include "sound_fixture.h"
#include "sound_test_files.h"

namespace {

using SoundTrackSeekTest = OggDecoderTest;

// The granule positions of the pages of the Vorbis stream (the one whose first page opens with its
// identification header), read from the page headers.
std::vector<int64_t> VorbisPageGranules(const Bytes& file) {
    std::vector<int64_t> granules;
    uint32_t serial = 0;
    bool found = false;
    for (size_t at = 0; at + 27 <= file.size();) {
        const size_t segments = file[at + 26];
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s) body += file[at + 27 + s];
        const uint8_t* head = &file[at + 27 + segments];
        uint32_t pageSerial;
        int64_t granule;
        std::memcpy(&pageSerial, &file[at + 14], 4);
        std::memcpy(&granule, &file[at + 6], 8);
        if (!found && body >= 7 && std::memcmp(head, "\x01vorbis", 7) == 0) {
            serial = pageSerial;
            found = true;
        } else if (found && pageSerial == serial && granule > 0) {
            granules.push_back(granule);
        }
        at += 27 + segments + body;
    }
    return granules;
}

std::string FirstDifference(const Bytes& got, const Bytes& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return std::to_string(got.size()) + " bytes against " + std::to_string(want.size()) + ", first difference at byte " +
           std::to_string(i);
}

TEST_F(SoundTrackSeekTest, ASeekLandsOnTheExactSampleOfAStraightDecode) {
    struct Layout {
        const char* name;
        bool vorbisFirst, pagePerFrame;
        int tenths;  // of a second of sound
    } layouts[] = {{"Theora first, a page a frame, 3 s", false, true, 30},
                   {"Theora first, a page a frame, 10 s", false, true, 100},
                   {"Vorbis first, pages of 4 KB, 10 s", true, false, 100}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        MovieRecipe recipe;
        recipe.Frames = l.tenths;
        recipe.FpsNumerator = 10;
        recipe.SoundSeconds10 = l.tenths;
        recipe.VorbisFirst = l.vorbisFirst;
        recipe.PagePerFrame = l.pagePerFrame;
        const TestMovie movie = MakeTestMovie(recipe);

        MemDecoder straight(movie.File);
        ASSERT_EQ(straight.Open(), 0);
        ASSERT_EQ(straight.Decoder.Method, SOUND_DECODER_OGG);
        ASSERT_EQ(straight.Decoder.OutFormat.nBlockAlign, 2);
        const Bytes all = straight.ReadAll(4096);
        const int total = static_cast<int>(all.size() / 2);
        ASSERT_EQ(total, static_cast<int>(movie.Sound.size()));

        // Where a page of the track ends and the next one begins (with one page of sound, its end).
        const std::vector<int64_t> granules = VorbisPageGranules(movie.File);
        ASSERT_FALSE(granules.empty());
        const int boundary = static_cast<int>(granules[granules.size() / 2]);
        ASSERT_GT(boundary, 0);
        ASSERT_LE(boundary, total);

        for (int target : {0, 1, 5512, boundary, boundary - 1, boundary + 1, total - 1, total, total + 3000}) {
            SCOPED_TRACE("sample " + std::to_string(target));
            // Every seek starts far from its target, so that none is a move too small to be made.
            MemDecoder m(movie.File);
            ASSERT_EQ(m.Open(), 0);
            const int from = target < total / 2 ? total * 3 / 4 : total / 4;
            Bytes skipped(static_cast<size_t>(from) * 2);
            ASSERT_EQ(ReadSoundDecoder(&m.Decoder, skipped.data(), static_cast<int>(skipped.size())), from * 2);
            ASSERT_EQ(SeekSoundDecoder(&m.Decoder, target), 0);
            const Bytes rest = m.ReadAll(1000);
            const Bytes want(all.begin() + std::min(target, total) * 2, all.end());
            EXPECT_TRUE(rest == want) << FirstDifference(rest, want);
        }
    }
}

}  // namespace
