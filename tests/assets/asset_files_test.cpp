// The game's data files as committed: a fresh run of the generator gives the same files, every
// picture loads through the library at the size its pieces need, and the sounds, the music and the
// icon are well-formed files of their kinds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "asset_test_util.h"
#include "asset_writer.h"
#include "file/stream.h"
#include "image/dib_image.h"
#include "image/image_read.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kData = QV_ASSET_DIR;

uint32_t Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
uint32_t Be16(const Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
uint32_t Be32(const Bytes& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

// A picture as the library decodes it.
struct Decoded {
    int ok, width, height;
    Bytes pixels;  // rows without their padding
};

Decoded DecodeWithLibrary(const Bytes& file) {
    InitStreamFuncs();
    GraphImage image = {};
    Decoded d{0, 0, 0, {}};
    if (LoadGraphImageSimple(nullptr, file.data(), static_cast<int>(file.size()), 1, &image, 0) != 0) return d;
    d = Decoded{1, image.Width, image.Height, {}};
    const uint8_t* p = static_cast<const uint8_t*>(image.Pixels);
    for (int y = 0; y < image.Height; ++y) {
        const uint8_t* row = p + static_cast<size_t>(y) * image.Pitch;
        d.pixels.insert(d.pixels.end(), row, row + static_cast<size_t>(image.Width) * image.Format.PixelByte);
    }
    DisposeGraphImage(&image);
    return d;
}

std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), root).generic_string());
    }
    return names;
}

class FreshAssets : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("nolvy_assets_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Every file of the fresh run equals the committed one: PNG files by the pixels the library
    // decodes (the compressed stream may differ between zlib builds), all others byte for byte.
    void ExpectSameAsCommitted(const std::string& folder) {
        const std::set<std::string> fresh = FilesUnder(dir_.string() + "/" + folder);
        const std::set<std::string> kept = FilesUnder(kData + "/" + folder);
        EXPECT_EQ(fresh, kept) << folder;
        for (const std::string& name : fresh) {
            const Bytes a = ReadBytes(dir_.string() + "/" + folder + "/" + name);
            const Bytes b = ReadBytes(kData + "/" + folder + "/" + name);
            if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
                const Decoded da = DecodeWithLibrary(a), db = DecodeWithLibrary(b);
                ASSERT_TRUE(da.ok && db.ok) << name;
                EXPECT_EQ(da.width, db.width) << name;
                EXPECT_EQ(da.height, db.height) << name;
                EXPECT_TRUE(da.pixels == db.pixels) << name << " differs from the committed picture";
            } else {
                EXPECT_TRUE(a == b) << folder << "/" << name << " differs from the committed file";
            }
        }
    }
    fs::path dir_;
};

TEST_F(FreshAssets, PicturesSoundsMusicAndIconAreReproduced) {
    ASSERT_EQ(MakePictures(dir_.string()), 0);
    ASSERT_EQ(MakeSounds(dir_.string()), 0);
    ASSERT_EQ(MakeMusic(dir_.string()), 0);
    ASSERT_EQ(MakeIcon(dir_.string() + "/nolvy.ico"), 0);
    ExpectSameAsCommitted("graphic");
    ExpectSameAsCommitted("se");
    ExpectSameAsCommitted("bgm");
    EXPECT_TRUE(ReadBytes(dir_.string() + "/nolvy.ico") == ReadBytes(kData + "/nolvy.ico"));
}

// The pictures the game loads, and the whole size the pieces it cuts from each need.
TEST(AssetPictures, EachLoadsAtTheSizeItsPiecesNeed) {
    struct Case {
        const char* file;
        int across, down, pieceWidth, pieceHeight;  // 0: one picture of any size
    };
    const Case cases[] = {
        {"yazirusikaasoru.png", 8, 1, 10, 20},   {"taitorurogo.png", 0, 0, 0, 0},
        {"taitoruhaikei_suna.png", 3, 1, 64, 240}, {"taitoruhaikei_huriko.png", 0, 0, 0, 0},
        {"taitoruhaikei_hurikoisi.png", 0, 0, 0, 0}, {"menyuukage.png", 0, 0, 0, 0},
        {"andaarain.png", 0, 0, 0, 0},           {"kihonhureemu.png", 1, 1, 640, 480},
        {"haguruma.png", 0, 0, 0, 0},            {"kusari.png", 0, 0, 0, 0},
        {"tama.png", 6, 1, 40, 40},              {"bakuhatu.png", 8, 2, 96, 96},
        {"ruurusetumeiuindou.png", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Decoded d = DecodeWithLibrary(ReadBytes(kData + "/graphic/" + c.file));
        ASSERT_TRUE(d.ok) << c.file;
        if (c.across == 0) {
            EXPECT_GT(d.width * d.height, 0) << c.file;
        } else {
            EXPECT_EQ(d.width, c.across * c.pieceWidth) << c.file;
            EXPECT_EQ(d.height, c.down * c.pieceHeight) << c.file;
        }
    }
    // The rules window covers the right of the screen from x 460 and holds ten lines of text
    // from 14 pixels below its top, 22 apart.
    const Decoded window = DecodeWithLibrary(ReadBytes(kData + "/graphic/ruurusetumeiuindou.png"));
    EXPECT_EQ(window.width, 640 - 460);
    EXPECT_GE(window.height, 14 + 22 * 9 + 14);
}

TEST(AssetSounds, EachIsMonoPcmAtTheRateItsNameSays) {
    const char* files[] = {"KEB/decide6.WAV", "KEB/se04.WAV", "KEB/reflect.WAV", "RUZ/swordJ@22.WAV",
                           "RUZ/swordF@11.WAV", "RUZ/WhipD@22.WAV", "RUZ/BashiC@22.WAV"};
    for (const char* file : files) {
        const Bytes w = ReadBytes(kData + "/se/" + file);
        ASSERT_GE(w.size(), 44u) << file;
        EXPECT_EQ(std::memcmp(w.data(), "RIFF", 4), 0) << file;
        EXPECT_EQ(Le32(w, 4), w.size() - 8) << file;
        EXPECT_EQ(std::memcmp(w.data() + 8, "WAVEfmt ", 8), 0) << file;
        EXPECT_EQ(Le16(w, 20), 1u) << file;  // PCM
        EXPECT_EQ(Le16(w, 22), 1u) << file;  // mono
        const uint32_t rate = Le32(w, 24), bits = Le16(w, 34), align = Le16(w, 32);
        EXPECT_EQ(rate, std::strstr(file, "@11") ? 11025u : 22050u) << file;
        EXPECT_TRUE(bits == 8 || bits == 16) << file;
        EXPECT_EQ(align, bits / 8) << file;
        EXPECT_EQ(Le32(w, 28), rate * align) << file;
        EXPECT_EQ(std::memcmp(w.data() + 36, "data", 4), 0) << file;
        const uint32_t dataBytes = Le32(w, 40);
        EXPECT_EQ(dataBytes + 44, w.size()) << file;
        // Short effects: well under a second.
        EXPECT_GT(dataBytes, 0u) << file;
        EXPECT_LT(dataBytes, rate * align) << file;
    }
}

// Walks every event of every track; the number of notes started, or -1 when the file is not a
// well-formed standard MIDI file.
int CountMidiNotes(const Bytes& m) {
    if (m.size() < 14 || std::memcmp(m.data(), "MThd", 4) != 0 || Be32(m, 4) != 6) return -1;
    const uint32_t type = Be16(m, 8), tracks = Be16(m, 10);
    if (type > 1 || tracks == 0 || (type == 0 && tracks != 1) || (Be16(m, 12) & 0x8000)) return -1;
    size_t at = 14;
    int notes = 0;
    for (uint32_t t = 0; t < tracks; ++t) {
        if (at + 8 > m.size() || std::memcmp(&m[at], "MTrk", 4) != 0) return -1;
        const size_t end = at + 8 + Be32(m, at + 4);
        if (end > m.size()) return -1;
        at += 8;
        uint8_t status = 0;
        bool ended = false;
        while (at < end && !ended) {
            for (int k = 0; k < 4 && (m[at++] & 0x80); ++k) {
                if (at >= end) return -1;
            }
            if (at >= end) return -1;
            if (m[at] & 0x80) status = m[at++];
            if (status == 0xFF) {
                if (at + 2 > end) return -1;
                const uint8_t kind = m[at];
                const uint8_t length = m[at + 1];  // every meta event here is shorter than 128 bytes
                ended = kind == 0x2F;
                at += 2 + length;
            } else if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
                at += 1;
            } else if (status >= 0x80 && status < 0xF0) {
                if ((status & 0xF0) == 0x90 && at + 1 < end && m[at + 1] > 0) ++notes;
                at += 2;
            } else {
                return -1;
            }
        }
        if (!ended || at != end) return -1;
    }
    return at == m.size() ? notes : -1;
}

TEST(AssetMusic, EachIsAStandardMidiFileWithNotes) {
    for (const char* file : {"scene02.MID", "scene12.MID", "tower01.MID"}) {
        EXPECT_GT(CountMidiNotes(ReadBytes(kData + "/bgm/" + file)), 50) << file;
    }
}

TEST(AssetIcon, HoldsThreeSizesOf32BitImages) {
    const Bytes ico = ReadBytes(kData + "/nolvy.ico");
    ASSERT_GE(ico.size(), 6u + 3 * 16);
    EXPECT_EQ(Le16(ico, 0), 0u);
    EXPECT_EQ(Le16(ico, 2), 1u);
    ASSERT_EQ(Le16(ico, 4), 3u);
    for (int i = 0; i < 3; ++i) {
        const size_t entry = 6 + 16 * i;
        const uint32_t size = ico[entry], bytes = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
        ASSERT_LE(offset + bytes, ico.size());
        // The image: its header, colour rows and a mask of 1 bit per pixel in rows of 4 bytes.
        EXPECT_EQ(Le32(ico, offset), 40u);
        EXPECT_EQ(Le32(ico, offset + 4), size);
        EXPECT_EQ(Le32(ico, offset + 8), 2 * size);
        EXPECT_EQ(Le16(ico, offset + 14), 32u);
        EXPECT_EQ(bytes, 40 + size * size * 4 + size * ((size + 31) / 32 * 4));
    }
}

}  // namespace
