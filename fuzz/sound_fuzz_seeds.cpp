// Writes seed files for the sound decoder harnesses:
//   sound_fuzz_seeds <wave dir> <mpeg dir> <ogg dir> [generated sound files dir]
// Small WAVE files (PCM, the fake codec's format, chunks before the data), MPEG frames between
// tags, and, from the generated sound files when their folder is given, the real files.
#include <cstdio>
#include <fstream>
#include <string>

#include "sound_fakes.h"
#include "sound_test_files.h"

namespace {

void Write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Tone(int n) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37);
    return b;
}

Bytes Frames(std::initializer_list<uint8_t> header, int bytes, int count) {
    Bytes b;
    for (int i = 0; i < count; ++i) {
        b.insert(b.end(), header);
        b.insert(b.end(), static_cast<size_t>(bytes - 4), static_cast<uint8_t>(i));
    }
    return b;
}

Bytes Copy(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <wave dir> <mpeg dir> <ogg dir> [generated sound files dir]\n", argv[0]);
        return 2;
    }
    const std::string wave = argv[1], mpeg = argv[2], ogg = argv[3];
    Write(wave + "/pcm16.wav", RiffImage({{"fmt ", FormatBody(1, 2, 8000, 32000, 4, 16)}, {"data", Tone(64)}}));
    Write(wave + "/pcm8-list.wav", RiffImage({{"fmt ", FormatBody(1, 1, 8000, 8000, 1, 8, 18)}, {"LIST", Tone(5)},
                                             {"data", Tone(33)}}));
    Write(wave + "/codec.wav", RiffImage({{"fmt ", FormatBody(kFakeCodecTag, 2, 8000, 16000, 4, 8, 20, 2)},
                                          {"fact", Tone(4)}, {"data", Tone(256)}}));
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    tagged.resize(30, 0);
    const Bytes l3 = Frames({0xFF, 0xFB, 0x90, 0x00}, 417, 3);
    tagged.insert(tagged.end(), l3.begin(), l3.end());
    Write(mpeg + "/layer3.mp3", tagged);
    Write(mpeg + "/mpeg2.mp3", Frames({0xFF, 0xF3, 0x80, 0xC0}, 208, 4));
    Write(mpeg + "/layer1.mp2", Frames({0xFF, 0xFF, 0x18, 0x00}, 48, 5));
    if (argc > 4) {
        const std::string data = argv[4];
        Write(ogg + "/tone22m.ogg", Copy(data + "/tone22m.ogg"));
        Write(mpeg + "/tagged.mp3", Copy(data + "/tagged.mp3"));
        Write(wave + "/ima.wav", Copy(data + "/ima.wav"));
    }
    return 0;
}
