// Writes the seed corpus of the movie harness: small Theora movies of each chroma layout, one with
// a sound track before the video, one cut short, one with junk between its pages.
// Usage: movie_fuzz_seeds <dir>
#include <string>

#include "movie_maker.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    MovieRecipe small;
    small.Width = 32;
    small.Height = 32;
    small.Frames = 6;
    small.KeyframeInterval = 3;
    int n = 0;
    for (int format : {0, 2, 3}) {
        MovieRecipe s = small;
        s.PixelFormat = format;
        WriteFileBytes(dir + "/seed" + std::to_string(n++) + ".ogv", MakeTestMovie(s).File);
    }
    MovieRecipe withSound = small;
    withSound.SoundSeconds10 = 2;
    withSound.VorbisFirst = true;
    WriteFileBytes(dir + "/seed" + std::to_string(n++) + ".ogv", MakeTestMovie(withSound).File);
    TestMovie cut = MakeTestMovie(small);
    cut.File.resize(cut.File.size() / 2);
    WriteFileBytes(dir + "/seed" + std::to_string(n++) + ".ogv", cut.File);
    WriteFileBytes(dir + "/seed" + std::to_string(n++) + ".ogv", WithJunkBeforePages(MakeTestMovie(small).File, 1, 2, 57));
    return 0;
}
