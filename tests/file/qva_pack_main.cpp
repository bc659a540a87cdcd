// qva_pack FOLDER ARCHIVE: packs a folder into a QVA archive with the test writer (every file
// packed, version 2). A developer's tool for trying archives by hand; not part of the library.
#include <cstdio>

#include "qva_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER ARCHIVE\n", argv[0]);
        return 2;
    }
    const std::vector<QvaWriterItem> items = QvaItemsFromFolder(argv[1]);
    const std::vector<uint8_t> archive = QvaBuildArchive(items);
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(archive.data(), 1, archive.size(), f) != archive.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::fclose(f);
    std::printf("%zu entries, %zu bytes\n", items.size(), archive.size());
    return 0;
}
