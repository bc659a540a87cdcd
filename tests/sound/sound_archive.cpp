// Test support for the sound tests: generated sound files packed into a QVA archive (see
// sound_test_files.h).
#include <fstream>

#include "qva_writer.h"
#include "sound_test_files.h"

std::vector<QvaWriterItem> PackSoundFiles(const std::vector<std::string>& names, const std::string& archivePath) {
    std::vector<QvaWriterItem> items;
    for (const std::string& name : names) {
        QvaWriterItem it;
        it.Path = name;
        it.Data = ReadSoundFile(name);
        if (it.Data.empty()) return {};
        items.push_back(it);
    }
    const Bytes archive = QvaBuildArchive(items);
    std::ofstream out(archivePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    return out ? items : std::vector<QvaWriterItem>();
}
