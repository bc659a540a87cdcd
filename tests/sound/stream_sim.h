// A stream sound played on the fake device with a simulated play cursor: the caller moves the
// cursor in steps, the bytes the cursor passes are taken from the ring as they are heard, and after
// every pump pass the heard bytes, the play time and the ring's state are checked against the byte
// sequence that the pieces' data gives (one-shot: the pieces with their repeats, then the end;
// looping: that sequence over and over; a piece repeated for ever continues at its loop start). A
// piece plays its whole sample blocks, every pass from its first byte; a stray tail shorter than a
// block, and the missing part of a cut-off "data" chunk, are never heard. Only play type 3 loops.
// Several streams may be played together (Group), on rings of their own or on one shared ring: a
// start takes a shared ring from the stream that plays on it, and a stream that does not play
// keeps its play time. A stream whose ring another stream filled meanwhile, when it is not
// started afresh, goes on exactly where it was heard.
// Used by the stream property test and by the stream fuzzer; the fakes must be installed and the
// sound system started by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound_fakes.h"
#include "sound_test_files.h"

struct SimPiece {
    Bytes Data;           // whole sample blocks: what is heard
    Bytes Tail;           // fewer bytes than a block behind them, in the "data" chunk
    uint32_t Cut = 0;     // bytes the "data" chunk declares beyond the end of the file
    int RepeatCount = 0;  // -1: the piece continues at LoopStart for ever
    int LoopStart = 0;    // sample
};

struct SimFormat {
    int Rate = 8000;
    int Channels = 1;
    int Bits = 16;
    uint32_t AvgBytes = 0;  // the header's byte rate; 0: Rate whole blocks a second
};

// The RIFF WAVE image of a piece.
Bytes SimPieceImage(const SimFormat& format, const SimPiece& piece);

class StreamSim {
public:
    // Makes the stream as the loaders do (a record, the pieces added from WAVE images, primed),
    // on the ring of `ringSource` (a sound handle, or -1); `shared` is whether that ring must be
    // accepted.
    bool Load(const SimFormat& format, const std::vector<SimPiece>& pieces, int ringSource = -1, bool shared = false);
    void Delete();
    // StartSound; play type 0 waits in the pump, where each pass runs PumpPass (by default a Pass
    // of WaitStep) and a pass after WaitLimit of them reports that the program quits.
    void Start(int playType, int fromTop);
    void Halt();
    // Moves the cursor by `step` bytes when the ring plays this stream, then runs one pump pass and
    // checks. A stream of a Group passes with the others (PassStreams).
    void Pass(uint32_t step);

    bool Loaded() const { return Handle != -1; }
    bool Playing() const;  // the ring plays
    bool Ended() const { return ended_; }
    bool Looping() const { return loop_; }
    uint64_t Travel() const { return travel_; }
    uint64_t End() const { return end_; }  // UINT64_MAX for a sequence without end
    FakeSoundBuffer* RingBuffer() const;

    int Handle = -1;
    SimFormat Format;
    uint32_t Avg = 0, Block = 0, Ring = 0, Eighth = 0;
    uint32_t WaitStep = 0;
    int WaitLimit = 100000;
    std::function<void()> PumpPass;       // what a waiting start runs on each pump pass; none: Pass(WaitStep)
    std::vector<StreamSim*>* Group = nullptr;  // the streams played together, this one included
    int Pumps = 0;      // pump passes so far
    std::string Fault;  // the first rule broken; empty while every rule holds

private:
    friend void PassStreams(const std::vector<StreamSim*>& group, const std::function<uint32_t(const StreamSim&)>& step);
    int ExpectedAt(uint64_t i) const;  // the byte at i of the sequence; -1 past its end
    void Fail(const std::string& what);
    void NewSession(bool loop);
    void MakeSequence();
    bool AtTop() const;  // where the cursor stands, the sequence goes on as from its start
    int ExpectedPlayTime() const;  // the play time of the bytes heard
    void Hear(uint32_t step);
    void Check();
    void Stop();  // no longer plays: its play time holds from now on

    std::vector<SimPiece> pieces_;
    Bytes oneShot_;             // the sequence up to the first piece repeated for ever
    Bytes round_;               // every piece from its start: what a loop plays after its first round
    uint64_t endlessFrom_ = 0;  // loop part of that piece, when there is one
    const SimPiece* endless_ = nullptr;
    uint64_t end_ = 0;
    uint64_t travel_ = 0;
    bool loop_ = false, playing_ = false, ended_ = false;
    int silence_ = 0;
    int durationMs_ = 0;
    int heldMs_ = 0;  // the play time while the stream does not play
};

// One pump pass for streams played together: each ring that plays moves by the step of the stream
// it plays, then every stream is checked.
void PassStreams(const std::vector<StreamSim*>& group, const std::function<uint32_t(const StreamSim&)>& step);
