// Replay and demo records, the high-score table and their files. Owns g_CurrentRecord and
// g_HiScoreTable. Records are stored field by field at fixed little-endian offsets (gaps written as
// zero), never as memory images. Called by the game loop, the title loop and the rules engine.
#pragma once

#include <cstdint>

#include "base/clock.h"

constexpr int kLogFrames = 7200;  // rules frames of a whole game, one log byte each
constexpr int kReplayRecordSize = 14456;
constexpr int kHiScoreEntrySize = 56;
constexpr int kHiScoreRows = 6;  // row 0 the latest unranked result, rows 1 to 5 the ranking
constexpr int kHiScoreFileSize = kHiScoreRows * kHiScoreEntrySize;

// Offsets in a replay or demo file.
constexpr int kReplaySeedAt = 0;
constexpr int kReplayRightLogAt = 4;
constexpr int kReplayLeftLogAt = 7204;
constexpr int kReplayDateAt = 14404;
constexpr int kReplayScoreAt = 14428;
constexpr int kReplayMaxChainAt = 14432;
constexpr int kReplayFrameRateAt = 14440;
constexpr int kReplayVersionAt = 14448;

// Offsets in one high-score entry.
constexpr int kEntryValidAt = 0;
constexpr int kEntryScoreAt = 4;
constexpr int kEntryDateAt = 8;
constexpr int kEntryMaxChainAt = 32;
constexpr int kEntryFrameRateAt = 40;
constexpr int kEntryVersionAt = 48;

constexpr float kRecordVersion = 1.01f;

struct ReplayRecord {
    int Seed;
    uint8_t RightDropLog[kLogFrames];  // arm 1: byte k is 1 when a ball was dropped in frame k
    uint8_t LeftDropLog[kLogFrames];   // arm 0
    DateRecord Date;                   // the game's start, local time
    int Score;
    int MaxChain;
    double MeanFrameRate;
    float Version;
};
extern ReplayRecord g_CurrentRecord;

struct HiScoreEntry {
    int Valid;
    int Score;
    DateRecord Date;
    int MaxChain;
    double MeanFrameRate;
    float Version;
};
extern HiScoreEntry g_HiScoreTable[kHiScoreRows];

void EncodeReplayRecord(const ReplayRecord* record, uint8_t* out);  // kReplayRecordSize bytes
void DecodeReplayRecord(const uint8_t* bytes, ReplayRecord* record);
void EncodeHiScoreTable(const HiScoreEntry* table, uint8_t* out);  // kHiScoreFileSize bytes
void DecodeHiScoreTable(const uint8_t* bytes, HiScoreEntry* table);

// What "hiscore.his" holds beside the table in memory.
struct HiScoreFile {
    int Unreadable;  // 1: the file was there at start but could not be read; it is never written over
    int Unsaved;     // 1: the table in memory is not what the file holds (a result not written, or
                     // defaults that could not be written or that stand in for an unreadable file)
};
extern HiScoreFile g_HiScoreFile;

// "hiscore.his": filled from the file as far as it goes; a missing file gets the default table,
// written at once. A file that is there but cannot be read (locked, no access) is left alone and the
// default table kept in memory. 0, or -1 (logged, and g_HiScoreFile.Unsaved set) when the file
// could not be read or the default table not written; the table in memory is usable either way.
int LoadHiScoreTable();
// 0; -1 when the file does not exist; -2 when it is there but cannot be opened or read (the table
// is then as it was).
int ReadHiScoreFile(const char* path);
int WriteHiScoreFile(const char* path);  // replaces the file whole; -1 leaves the old one as it was
void MakeDefaultHiScoreTable();
// The notice of the HI-SCORE view, or null for none: the table could not be read at start (it then
// blocks every save of the run), or the table in memory could not be written.
const char* HiScoreNotice();
// Ranks g_CurrentRecord's result, sets g_PlayState.NewEntryRow and writes "hiscore.his";
// 0, or -1 (logged, and g_HiScoreFile.Unsaved set) when the file could not be written or was not
// to be written over (the table in memory is updated either way).
int InsertHiScore();

// Reads the first record of a file. 0; -1 when it cannot be opened; -2 when it is shorter than a
// record (the record then holds what was read).
int ReadRecordFile(const char* path, ReplayRecord* record);
// Saves the record as "replay/r<date><time>s<score>.rpy", making the folder when it is missing;
// the name goes to nameOut when given. 0, or -1 (logged) when the file could not be written whole.
int WriteReplayFile(const ReplayRecord* record, char* nameOut, int nameSize);

// The checks of a file dropped on the window. 0 when accepted (g_CurrentRecord then holds the
// replay); else the number of the refusal, 1 to 4, whose text DroppedFileMessage gives.
int CheckDroppedReplay(const char* path);
const char* DroppedFileMessage(int refusal);
// 1 when the record's date and score are those of one of the shipped demo files (held here, so a
// copy of a demo is known without the demo folder).
int IsShippedDemo(const ReplayRecord* record);

// The window title of an accepted replay.
void FormatReplayDescription(const ReplayRecord* record, char* out, int outSize);
// The version as shown ("1.0.1" for 1.01): its whole part and the tenths after it. A value from a
// damaged file that is no number or lies outside the int range shows as 0 and 0.0.
int RecordVersionWhole(float version);
double RecordVersionTenths(float version);
// A frame rate from a file as it may be formatted: no number and absurd sizes show as 0.0.
double RecordFrameRateShown(double rate);
