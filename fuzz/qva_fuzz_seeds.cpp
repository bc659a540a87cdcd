// Writes the seed corpora of the QVA fuzzers: small valid archives of every version and key, and
// packed blocks. Usage: qva_fuzz_seeds ARCHIVE_DIR DECODE_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "qva_writer.h"

// Writes the bytes to the path; a file that cannot be opened is skipped without an error, and the
// write's result is not checked.
static void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Copies the string's bytes without its terminating zero, so an empty string gives an empty
// vector.
static std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::string(s).size()); }

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE_DIR DECODE_DIR\n", argv[0]);
        return 2;
    }
    // One item set covers packed and stored data (item 2 sets Packed false), nested folders, an
    // empty folder entry and a name with bytes above 0x7F.
    std::vector<QvaWriterItem> items(5);
    items[0].Path = "a.txt";
    items[0].Data = Text("abcabcabcabcabcabc hello hello hello");
    items[1].Path = "sub/b.bin";
    items[1].Data = std::vector<uint8_t>(300, 0x41);
    items[2].Path = "sub/deep/c.txt";
    items[2].Data = Text("stored");
    items[2].Packed = false;
    items[3].Path = "sub/empty";
    items[3].Folder = true;
    items[4].Path = "\x83\x65.txt";
    items[4].Data = Text("x");
    int n = 0;
    // Four versions times two keys give eight archives, seed0.qva to seed7.qva.
    for (int version : {0, 1, 2, 3}) {
        for (bool second : {false, true}) {
            QvaWriterOptions o;
            o.Version = version;
            o.SecondKey = second;
            Save(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".qva", QvaBuildArchive(items, o));
        }
    }
    std::vector<QvaWriterItem> single(1);
    single[0].Path = "A.TXT";
    single[0].Data = Text("one file");
    Save(std::string(argv[1]) + "/single.qva", QvaBuildArchive(single));

    // The empty text and the repetitive ones give packed blocks with no data and with
    // back-references; n restarts so these are seed0.bin to seed4.bin.
    const char* texts[] = {"", "a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "abcabcabcabcabcabcabcabc", "the quick brown fox the quick brown"};
    n = 0;
    for (const char* t : texts) {
        const std::vector<uint8_t> d = Text(t);
        Save(std::string(argv[2]) + "/seed" + std::to_string(n++) + ".bin", QvaPack(d.data(), d.size()));
    }
    return 0;
}
