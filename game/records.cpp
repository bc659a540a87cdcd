// Replay and demo records, the high-score table and their files, read and written with the
// standard runtime. Owns g_CurrentRecord and g_HiScoreTable. Every field goes to and from its own
// offset in little-endian order; the alignment gaps of the layouts are written as zero.
#include "game/records.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "game/file_replace.h"
#include "game/game_state.h"

ReplayRecord g_CurrentRecord = {};
HiScoreEntry g_HiScoreTable[kHiScoreRows] = {};
HiScoreFile g_HiScoreFile = {};

namespace {

constexpr const char* kHiScorePath = "hiscore.his";
constexpr int kPathBufferSize = 512;

// The date and score of each shipped demo file (demo/demo0.dem to demo2.dem, made by the asset
// generator; test_assets checks them against the files). Held here so that a copy of a demo is
// refused even when the demo folder is missing or damaged.
struct ShippedDemo {
    DateRecord Date;
    int Score;
};
constexpr ShippedDemo kShippedDemos[3] = {
    {{2009, 4, 22, 12, 0, 0}, 32},
    {{2009, 4, 23, 18, 30, 0}, 919},
    {{2009, 5, 1, 21, 45, 0}, 1408},
};

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void PutI32(uint8_t* p, int v) { PutU32(p, static_cast<uint32_t>(v)); }
int GetI32(const uint8_t* p) { return static_cast<int>(GetU32(p)); }
void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}
float GetF32(const uint8_t* p) {
    const uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
void PutF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU32(p, static_cast<uint32_t>(bits));
    PutU32(p + 4, static_cast<uint32_t>(bits >> 32));
}
double GetF64(const uint8_t* p) {
    const uint64_t bits = GetU32(p) | static_cast<uint64_t>(GetU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
void PutDate(uint8_t* p, const DateRecord& d) {
    const int fields[6] = {d.Year, d.Mon, d.Day, d.Hour, d.Min, d.Sec};
    for (int i = 0; i < 6; ++i) PutI32(p + 4 * i, fields[i]);
}
DateRecord GetDate(const uint8_t* p) {
    return DateRecord{GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12), GetI32(p + 16), GetI32(p + 20)};
}
bool SameDate(const DateRecord& a, const DateRecord& b) {
    return a.Year == b.Year && a.Mon == b.Mon && a.Day == b.Day && a.Hour == b.Hour && a.Min == b.Min &&
           a.Sec == b.Sec;
}

// Writes the whole file under a new name first and moves it over the old one only when every byte
// reached the disk cache, so a failed write never leaves a damaged or shortened file behind.
int WriteFileReplacing(const char* path, const uint8_t* data, int size) {
    char newPath[kPathBufferSize];
    const int length = std::snprintf(newPath, sizeof newPath, "%s.new", path);
    if (length < 0 || length >= static_cast<int>(sizeof newPath)) return -1;
    FILE* f = std::fopen(newPath, "wb");
    if (!f) return -1;
    bool whole = std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    if (std::fflush(f) != 0) whole = false;
    if (std::fclose(f) != 0) whole = false;
    if (!whole || ReplaceFileWith(newPath, path) != 0) {
        std::remove(newPath);
        return -1;
    }
    return 0;
}

// The last piece of the path split at every "." (empty pieces skipped) must be exactly "rpy".
bool LastPieceIsRpy(const char* path) {
    const char* end = path + std::strlen(path);
    while (end > path && end[-1] == '.') --end;
    const char* start = end;
    while (start > path && start[-1] != '.') --start;
    return end - start == 3 && std::memcmp(start, "rpy", 3) == 0;
}

}  // namespace

void EncodeReplayRecord(const ReplayRecord* record, uint8_t* out) {
    std::memset(out, 0, kReplayRecordSize);
    PutI32(out + kReplaySeedAt, record->Seed);
    std::memcpy(out + kReplayRightLogAt, record->RightDropLog, kLogFrames);
    std::memcpy(out + kReplayLeftLogAt, record->LeftDropLog, kLogFrames);
    PutDate(out + kReplayDateAt, record->Date);
    PutI32(out + kReplayScoreAt, record->Score);
    PutI32(out + kReplayMaxChainAt, record->MaxChain);
    PutF64(out + kReplayFrameRateAt, record->MeanFrameRate);
    PutF32(out + kReplayVersionAt, record->Version);
}

void DecodeReplayRecord(const uint8_t* bytes, ReplayRecord* record) {
    record->Seed = GetI32(bytes + kReplaySeedAt);
    std::memcpy(record->RightDropLog, bytes + kReplayRightLogAt, kLogFrames);
    std::memcpy(record->LeftDropLog, bytes + kReplayLeftLogAt, kLogFrames);
    record->Date = GetDate(bytes + kReplayDateAt);
    record->Score = GetI32(bytes + kReplayScoreAt);
    record->MaxChain = GetI32(bytes + kReplayMaxChainAt);
    record->MeanFrameRate = GetF64(bytes + kReplayFrameRateAt);
    record->Version = GetF32(bytes + kReplayVersionAt);
}

void EncodeHiScoreTable(const HiScoreEntry* table, uint8_t* out) {
    std::memset(out, 0, kHiScoreFileSize);
    for (int r = 0; r < kHiScoreRows; ++r) {
        uint8_t* p = out + r * kHiScoreEntrySize;
        PutI32(p + kEntryValidAt, table[r].Valid);
        PutI32(p + kEntryScoreAt, table[r].Score);
        PutDate(p + kEntryDateAt, table[r].Date);
        PutI32(p + kEntryMaxChainAt, table[r].MaxChain);
        PutF64(p + kEntryFrameRateAt, table[r].MeanFrameRate);
        PutF32(p + kEntryVersionAt, table[r].Version);
    }
}

void DecodeHiScoreTable(const uint8_t* bytes, HiScoreEntry* table) {
    for (int r = 0; r < kHiScoreRows; ++r) {
        const uint8_t* p = bytes + r * kHiScoreEntrySize;
        table[r].Valid = GetI32(p + kEntryValidAt);
        table[r].Score = GetI32(p + kEntryScoreAt);
        table[r].Date = GetDate(p + kEntryDateAt);
        table[r].MaxChain = GetI32(p + kEntryMaxChainAt);
        table[r].MeanFrameRate = GetF64(p + kEntryFrameRateAt);
        table[r].Version = GetF32(p + kEntryVersionAt);
    }
}

int ReadHiScoreFile(const char* path) {
    errno = 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return errno == ENOENT ? -1 : -2;
    // A short file leaves the rest of the table as it was; bytes beyond the table are not read.
    uint8_t bytes[kHiScoreFileSize];
    EncodeHiScoreTable(g_HiScoreTable, bytes);
    std::fread(bytes, 1, sizeof bytes, f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return -2;
    DecodeHiScoreTable(bytes, g_HiScoreTable);
    return 0;
}

int WriteHiScoreFile(const char* path) {
    uint8_t bytes[kHiScoreFileSize];
    EncodeHiScoreTable(g_HiScoreTable, bytes);
    return WriteFileReplacing(path, bytes, kHiScoreFileSize);
}

void MakeDefaultHiScoreTable() {
    g_HiScoreTable[0] = HiScoreEntry{};
    for (int r = 1; r < kHiScoreRows; ++r) {
        HiScoreEntry& e = g_HiScoreTable[r];
        e.Valid = 1;
        e.Score = 1200 - 200 * r;
        e.Date = DateRecord{2009, 4, 22, 0, 0, 0};
        e.MaxChain = 12 - 2 * r;
        e.MeanFrameRate = 60.0;
        e.Version = kRecordVersion;
    }
}

int LoadHiScoreTable() {
    g_HiScoreFile = HiScoreFile{};
    const int read = ReadHiScoreFile(kHiScorePath);
    if (read == 0) return 0;
    MakeDefaultHiScoreTable();
    // Only a file that is not there gets the defaults written: one that is there but cannot be read
    // now (held open by another program, no access) may hold the player's table.
    // Either way the table shown is not the file's, and the HI-SCORE view says so.
    if (read == -2) {
        g_HiScoreFile.Unreadable = 1;
        g_HiScoreFile.Unsaved = 1;
        return AddLogTextF("ハイスコアファイルを読み込めませんでした %s", kHiScorePath);
    }
    if (WriteHiScoreFile(kHiScorePath) != 0) {
        g_HiScoreFile.Unsaved = 1;
        return AddLogTextF("ハイスコアファイルを書き込めませんでした %s", kHiScorePath);
    }
    return 0;
}

const char* HiScoreNotice() {
    // An unreadable table is the reason nothing of this run is saved: that is what the player is told.
    if (g_HiScoreFile.Unreadable == 1) return "ハイスコアを読み込めませんでした";
    if (g_HiScoreFile.Unsaved == 1) return "ハイスコアを保存できませんでした";
    return nullptr;
}

int InsertHiScore() {
    const ReplayRecord& record = g_CurrentRecord;
    // The smallest row whose score the result reaches: an equal score ranks above the stored one.
    int row = 0;
    for (int r = kHiScoreRows - 1; r >= 1; --r) {
        if (g_HiScoreTable[r].Score <= record.Score) row = r;
    }
    if (row > 0) {
        for (int r = kHiScoreRows - 2; r >= row; --r) g_HiScoreTable[r + 1] = g_HiScoreTable[r];
    }
    g_HiScoreTable[row] = HiScoreEntry{1, record.Score, record.Date, record.MaxChain, record.MeanFrameRate,
                                       record.Version};
    g_PlayState.NewEntryRow = row;
    if (g_HiScoreFile.Unreadable == 1 || WriteHiScoreFile(kHiScorePath) != 0) {
        g_HiScoreFile.Unsaved = 1;
        return AddLogTextF("ハイスコアファイルを書き込めませんでした %s", kHiScorePath);
    }
    g_HiScoreFile.Unsaved = 0;
    return 0;
}

int ReadRecordFile(const char* path, ReplayRecord* record) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    // What a short file does not hold keeps the record's old value.
    static uint8_t bytes[kReplayRecordSize];
    EncodeReplayRecord(record, bytes);
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    DecodeReplayRecord(bytes, record);
    return got < sizeof bytes ? -2 : 0;
}

int WriteReplayFile(const ReplayRecord* record, char* nameOut, int nameSize) {
    char name[kPathBufferSize];
    const DateRecord& d = record->Date;
    std::snprintf(name, sizeof name, "replay/r%d%02d%02d%02d%02d%02ds%d.rpy", d.Year, d.Mon, d.Day, d.Hour, d.Min,
                  d.Sec, record->Score);
    if (nameOut && nameSize > 0) std::snprintf(nameOut, static_cast<size_t>(nameSize), "%s", name);
    static uint8_t bytes[kReplayRecordSize];
    EncodeReplayRecord(record, bytes);
    if (MakeFolder("replay") != 0 || WriteFileReplacing(name, bytes, kReplayRecordSize) != 0) {
        return AddLogTextF("リプレイファイルを書き込めませんでした %s", name);
    }
    return 0;
}

int IsShippedDemo(const ReplayRecord* record) {
    for (const ShippedDemo& demo : kShippedDemos) {
        if (SameDate(demo.Date, record->Date) && demo.Score == record->Score) return 1;
    }
    return 0;
}

int CheckDroppedReplay(const char* path) {
    const int read = ReadRecordFile(path, &g_CurrentRecord);
    if (read == -1) return 1;
    if (read == -2) return 2;
    if (!LastPieceIsRpy(path)) return 3;
    if (IsShippedDemo(&g_CurrentRecord)) return 4;
    return 0;
}

const char* DroppedFileMessage(int refusal) {
    switch (refusal) {
        case 1: return "ファイルオープンエラー01";
        case 2: return "ファイルオープンエラー02";
        case 3: return "ファイルオープンエラー03";
        case 4: return "ファイルオープンエラー04";
        default: return "";
    }
}

int RecordVersionWhole(float version) {
    if (!(version > -2147483648.0f && version < 2147483648.0f)) return 0;
    return static_cast<int>(version);
}

double RecordVersionTenths(float version) {
    if (!(version > -2147483648.0f && version < 2147483648.0f)) return 0.0;
    return (static_cast<double>(version) - RecordVersionWhole(version)) * 10.0;
}

double RecordFrameRateShown(double rate) { return (rate > -1e9 && rate < 1e9) ? rate : 0.0; }

void FormatReplayDescription(const ReplayRecord* record, char* out, int outSize) {
    const DateRecord& d = record->Date;
    std::snprintf(out, static_cast<size_t>(outSize),
                  "%d/%d/%d %d:%d:%d  スコア %d  最大連鎖 %d  平均FPS %.1f  記録バージョン %d.%.1f", d.Year, d.Mon,
                  d.Day, d.Hour, d.Min, d.Sec, record->Score, record->MaxChain,
                  RecordFrameRateShown(record->MeanFrameRate), RecordVersionWhole(record->Version),
                  RecordVersionTenths(record->Version));
}
