// Test support for the sound tests (see sound_test_files.h).
#include "sound_test_files.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/log.h"
#include "base/platform.h"
#include "file/file_access.h"
#include "file/stream.h"
#include "sound/sound_system.h"

#ifdef _WIN32
#include <objbase.h>
#endif

// Helpers for the sound tests: a log capture that gathers debug output into one string, platform
// sound start-up and shut-down, reading generated files from data/, little-endian RIFF WAVE
// images, and a decoder over a memory image. StartPlatformSoundForTest starts the log capture just
// before StartSoundSystem, and EndPlatformSoundForTest ends the sound system before file access
// and the capture. MemDecoder keeps its own copy of the image, and its memory stream reads from
// that copy.
static std::string g_soundLog;

// Each carriage return is dropped, so "ok\r\n" is stored as "ok\n".
static void CaptureLog(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p != '\r') g_soundLog += *p;
}

void StartSoundLogCapture() {
    g_Log.UserWindowFlag = 1;
    g_soundLog.clear();
    SetDebugOutputSink(CaptureLog);
}

void StopSoundLogCapture() {
    SetDebugOutputSink(nullptr);
    g_Log.UserWindowFlag = 0;
}

#ifdef _WIN32
int StartPlatformSoundForTest() {
    CoInitialize(nullptr);
    InitStreamFuncs();
    InitFileAccess();
    SelectFileAccessTable(nullptr);
    StartSoundLogCapture();
    return StartSoundSystem();
}

void EndPlatformSoundForTest() {
    EndSoundSystem();
    TermFileAccess();
    StopSoundLogCapture();
    CoUninitialize();
}
#endif

const std::string& SoundLog() { return g_soundLog; }
bool SoundLogged(const std::string& text) { return g_soundLog.find(text) != std::string::npos; }

std::string SoundFilePath(const std::string& name) { return "data/" + name; }

// A missing file leaves the stream unopened, the two iterators compare equal at once, and the
// result is empty.
Bytes ReadSoundFile(const std::string& name) {
    std::ifstream in(SoundFilePath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends the low n bytes of v, least significant first: Put(b, 0x1234, 2) appends 0x34, 0x12.
static void Put(Bytes* b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes RiffImage(const std::vector<RiffChunk>& chunks) {
    Bytes body;
    for (const RiffChunk& c : chunks) {
        body.insert(body.end(), c.Id.begin(), c.Id.end());
        Put(&body, static_cast<uint32_t>(c.Body.size()), 4);
        body.insert(body.end(), c.Body.begin(), c.Body.end());
        // An odd body gets one zero pad byte, which counts in the RIFF size but not in the chunk's
        // own size.
        if (c.Body.size() & 1) body.push_back(0);
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size covers "WAVE" plus every chunk: one chunk with a 16-byte body gives 4 + 8 + 16
    // = 28.
    Put(&out, static_cast<uint32_t>(body.size() + 4), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Widened(const Bytes& source) {
    Bytes out;
    for (uint8_t b : source) {
        // Byte 0 becomes -32768 (0x00, 0x80), 128 becomes 0 and 255 becomes 32512.
        const int16_t v = static_cast<int16_t>((b - 128) * 256);
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

Bytes FormatBody(int tag, int channels, int rate, int avg, int block, int bits, int bytes, int cbSize) {
    Bytes b;
    Put(&b, static_cast<uint32_t>(tag), 2);
    Put(&b, static_cast<uint32_t>(channels), 2);
    Put(&b, static_cast<uint32_t>(rate), 4);
    Put(&b, static_cast<uint32_t>(avg), 4);
    Put(&b, static_cast<uint32_t>(block), 2);
    Put(&b, static_cast<uint32_t>(bits), 2);
    if (bytes >= 18) Put(&b, static_cast<uint32_t>(cbSize), 2);
    // Pads with zeros up to `bytes`, or cuts the header short when `bytes` is below 16.
    b.resize(static_cast<size_t>(bytes), 0);
    return b;
}

MemDecoder::MemDecoder(const Bytes& image) : Image(image) {
    Stream.Funcs = g_MemStreamFuncs;
    Stream.Handle = OpenMemStream(Image.data(), static_cast<int>(Image.size()));
}

MemDecoder::~MemDecoder() {
    CloseSoundDecoder(&Decoder);
    CloseMemStream(Stream.Handle);
}

int MemDecoder::Open() { return OpenSoundDecoder(&Stream, &Decoder); }

// Stops on a short or non-positive read, so data that is an exact multiple of `piece` needs one
// more read to end the loop.
Bytes MemDecoder::ReadAll(int piece) {
    Bytes out;
    Bytes buf(static_cast<size_t>(piece));
    for (;;) {
        const int n = ReadSoundDecoder(&Decoder, buf.data(), piece);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        if (n < piece) break;
    }
    return out;
}

double SignalToNoise(const Bytes& got, const Bytes& want, int offset) {
    // Counts samples in the shorter buffer; offset moves only the index into `got`, and indices
    // outside `got` are skipped.
    const size_t n = std::min(got.size(), want.size()) / 2;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const int64_t j = static_cast<int64_t>(i) + offset;
        if (j < 0 || static_cast<size_t>(j) * 2 + 1 >= got.size()) continue;
        int16_t g, w;
        std::memcpy(&g, &got[static_cast<size_t>(j) * 2], 2);
        std::memcpy(&w, &want[i * 2], 2);
        signal += static_cast<double>(w) * w;
        noise += static_cast<double>(g - w) * (g - w);
    }
    // Equal samples give zero noise and a fixed 1000; signal 100 against noise 1 gives 20.
    return noise == 0 ? 1000.0 : 10.0 * std::log10(signal / noise);
}

void LeaveArchiveFolder(const std::string& saved, const std::string& root) {
    // Returns to the saved folder before removing root, and restarting file access closes the
    // archives read from it; the error code lets a failed removal pass silently.
    std::filesystem::current_path(saved);
    TermFileAccess();
    InitFileAccess();
    SelectFileAccessTable(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
