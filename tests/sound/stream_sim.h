// A stream sound played on the fake device with a simulated play cursor: the caller moves the
// cursor in steps, the bytes the cursor passes are taken from the ring as they are heard, and after
// every pump pass the heard bytes and the ring's state are checked against the byte sequence that
// the pieces' data gives (one-shot: the pieces with their repeats, then the end; looping: that
// sequence over and over; a piece repeated for ever continues at its loop start). A decoder skips
// a seek of fewer than 16 bytes, so a piece whose decoder stands that close after its start when
// the stream goes back to the start plays its first pass from there. Used by the
// stream property test and by the stream fuzzer; the fakes must be installed and the sound system
// started by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound_fakes.h"
#include "sound_test_files.h"

struct SimPiece {
    Bytes Data;
    int RepeatCount = 0;  // -1: the piece continues at LoopStart for ever
    int LoopStart = 0;    // sample
};

struct SimFormat {
    int Rate = 8000;
    int Channels = 1;
    int Bits = 16;
};

class StreamSim {
public:
    // Makes the stream as the loaders do (a record, the pieces added from WAVE images, primed).
    bool Load(const SimFormat& format, const std::vector<SimPiece>& pieces);
    void Delete();
    // StartSound; play type 0 waits in the pump, where each pass moves the cursor by WaitStep and
    // a pass after WaitLimit of them reports that the program quits.
    void Start(int playType, int fromTop);
    void Halt();
    // Moves the cursor by `step` bytes when the ring plays, then runs one pump pass and checks.
    void Pass(uint32_t step);

    bool Playing() const;         // the ring plays
    bool Ended() const { return ended_; }
    bool Looping() const { return loop_; }
    uint64_t Travel() const { return travel_; }
    uint64_t End() const { return end_; }  // UINT64_MAX for a sequence without end

    int Handle = -1;
    uint32_t Avg = 0, Block = 0, Ring = 0, Eighth = 0;
    uint32_t WaitStep = 0;
    int WaitLimit = 100000;
    int Pumps = 0;      // pump passes so far
    std::string Fault;  // the first rule broken; empty while every rule holds

private:
    int ExpectedAt(uint64_t i) const;  // the byte at i of the sequence; -1 past its end
    void Fail(const std::string& what);
    void NewSession(bool loop);
    void MakeSequence();
    FakeSoundBuffer* RingBuffer() const;

    std::vector<SimPiece> pieces_;
    std::vector<size_t> firstFrom_;  // where each piece's first pass begins
    Bytes oneShot_;             // the sequence up to the first piece repeated for ever
    Bytes round_;               // every piece from its start: what a loop plays after its first round
    uint64_t endlessFrom_ = 0;  // loop part of that piece, when there is one
    const SimPiece* endless_ = nullptr;
    uint64_t end_ = 0;
    uint64_t travel_ = 0;
    bool loop_ = false, playing_ = false, ended_ = false;
    int silence_ = 0;
    int durationMs_ = 0;
};
