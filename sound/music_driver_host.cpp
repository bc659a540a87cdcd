// The music seam of the host build: no temporary file and no sequencer, so music never starts.
#include "sound/music.h"

MusicDriver MakePlatformMusicDriver() {
    MusicDriver d{};
    d.WriteTempFile = [](char*, const void*, int) { return -1; };
    d.DeleteFile = [](const char*) {};
    d.Open = [](const char*, uint32_t*) -> long { return -1; };
    d.QueryPort = [](uint32_t, uint32_t*) -> long { return -1; };
    d.Play = [](uint32_t, int) -> long { return -1; };
    d.Close = [](uint32_t) -> long { return -1; };
    d.DropNotices = [] {};
    return d;
}
