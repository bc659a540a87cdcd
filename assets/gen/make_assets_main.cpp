// make_assets OUTDIR [pictures|sounds|music|icon|demos]...: writes the game's data files under
// OUTDIR with the names the game reads (graphic/, se/KEB/, se/RUZ/, bgm/, demo/) and the program
// icon as OUTDIR/nolvy.ico. Without a kind it writes all of them. Exit status 0 or 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "asset_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_assets OUTDIR [pictures|sounds|music|icon|demos]...\n");
        return 1;
    }
    const std::string out = argv[1];
    auto wanted = [&](const char* kind) {
        if (argc == 2) return true;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], kind) == 0) return true;
        }
        return false;
    };
    int result = 0;
    if (wanted("pictures")) result |= MakePictures(out);
    if (wanted("sounds")) result |= MakeSounds(out);
    if (wanted("music")) result |= MakeMusic(out);
    if (wanted("icon")) result |= MakeIcon(out + "/nolvy.ico");
    if (wanted("demos")) result |= MakeDemos(out);
    return result == 0 ? 0 : 1;
}
