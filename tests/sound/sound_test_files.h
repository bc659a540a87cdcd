// Test support for the sound tests: the generated sound files (made at build time in data/ by
// make_test_sounds.sh), RIFF images built chunk by chunk, and comparisons of 16-bit PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound_decoder.h"

struct QvaWriterItem;

typedef std::vector<uint8_t> Bytes;

// While the capture runs, log lines go to it only (their CR LF ends back to LF).
void StartSoundLogCapture();
void StopSoundLogCapture();
const std::string& SoundLog();
bool SoundLogged(const std::string& text);

#ifdef _WIN32
// The platform's sound for a test suite: COM, the file access on plain files, the log capture and
// the sound system (StartSoundSystem's result); and its end.
int StartPlatformSoundForTest();
void EndPlatformSoundForTest();
#endif

// Packs the generated files, each under its own name, into an archive written to archivePath; the
// packed items, or none when a file is missing or the archive cannot be written. (In
// sound_archive.cpp, with the archive writer.)
std::vector<QvaWriterItem> PackSoundFiles(const std::vector<std::string>& names, const std::string& archivePath);

// Leaves a scratch folder that archives were read from: back to `saved`, the archives closed (the
// file access restarted) and the folder removed.
void LeaveArchiveFolder(const std::string& saved, const std::string& root);

// A generated file, e.g. "pcm16s.wav"; empty when missing.
Bytes ReadSoundFile(const std::string& name);
std::string SoundFilePath(const std::string& name);

struct RiffChunk {
    std::string Id;
    Bytes Body;
};
// "RIFF", size, "WAVE", then each chunk with its size and a pad byte after an odd body.
Bytes RiffImage(const std::vector<RiffChunk>& chunks);
// A format body: the 16 bytes of a PCM format, with cbSize when `bytes` is 18 or more (and zeros
// behind up to `bytes`).
Bytes FormatBody(int tag, int channels, int rate, int avg, int block, int bits, int bytes = 16, int cbSize = 0);

// The fake codec's output for `source`: each byte widened to a 16-bit sample, (byte - 128) x 256.
Bytes Widened(const Bytes& source);

// A decoder over a memory image; the stream is closed by the destructor.
struct MemDecoder {
    explicit MemDecoder(const Bytes& image);
    ~MemDecoder();
    int Open();
    Bytes ReadAll(int piece);  // reads until a short read
    DataStream Stream;
    SoundDecoder Decoder{};
    Bytes Image;
};

// 10 log10(signal energy / error energy) of `got` against `want`, 16-bit samples, over the
// shorter of the two with `got` shifted by `offset` samples.
double SignalToNoise(const Bytes& got, const Bytes& want, int offset = 0);
