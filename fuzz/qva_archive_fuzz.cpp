// Fuzzes the archive reader: the input is written as an archive file and read through the
// archive-aware file set the way loaders do: finds over every folder, opens, reads in pieces
// (also asynchronously), seeks; once reading the archive in place and twice as a whole image.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "file/file_access.h"
#include "file/qva_archive.h"
#include "file/raw_file.h"

namespace {

int g_budget;

void ReadFile(const std::string& path, int async) {
    const FileHandle h = FileOpen(path.c_str(), 0, 1, async);
    if (!h) return;
    uint8_t buf[4096];
    FileRead(buf, 3, 5, h);
    FileSeek(h, -7, 2);
    FileRead(buf, 1, 100, h);
    FileSeek(h, 1, 0);
    while (FileRead(buf, 1, sizeof buf, h) > 0 && --g_budget > 0) {
        while (!FileIdleCheck(h)) RawFileYield(0);
    }
    FileEof(h);
    FileClose(h);
}

void Walk(const std::string& folder, int depth) {
    FindFileInfo info;
    const FindHandle f = FileFindFirst((folder + "\\*").c_str(), &info);
    if (f == -1) return;
    do {
        if (--g_budget <= 0) break;
        const std::string name = info.Name;
        if (name == "." || name == "..") continue;
        if (info.DirFlag) {
            if (depth < 6) Walk(folder + "\\" + name, depth + 1);
        } else {
            ReadFile(folder + "\\" + name, depth & 1);
        }
    } while (FileFindNext(f, &info) == 0);
    FileFindClose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A folder of its own, named by absolute paths: libFuzzer's corpus paths may be relative.
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/qv-fuzz-qva-XXXXXX";
        if (!mkdtemp(name)) abort();
        dir = name;
        g_Log.UserWindowFlag = 1;  // log lines to the debugger output only, no log file
    }
    FILE* f = std::fopen((dir + "/F.QVA").c_str(), "wb");
    if (!f) abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // Read in place, then with the whole archive read into memory (at once, and at first use).
    for (int mode = 0; mode < 3; ++mode) {
        InitFileAccess();
        SelectFileAccessTable(nullptr);
        SetQvaWholeImageMode(mode);
        g_budget = 5000;
        Walk(dir + "/f", 0);
        ReadFile(dir + "/F\\A.TXT", 0);
        ReadFile(dir + "\\f\\sub\\b.bin", 1);
        TermFileAccess();
    }
    return 0;
}
