// A stream sound played on the fake device with a simulated play cursor: the caller moves the
// cursor in steps, the bytes the cursor passes are taken from the ring as they are heard, and after
// every pump pass the heard bytes and the ring's state are checked against the byte sequence that
// the pieces' data gives (one-shot: the pieces with their repeats, then the end; looping: that
// sequence over and over; a piece repeated for ever continues at its loop start). A piece plays
// its whole sample blocks, each from its first byte however short it is; a stray tail shorter than
// a block, and the missing part of a cut-off "data" chunk, are never heard. A piece through the
// codec fake is heard as the codec's output. Only play type 3 loops.
// Where the stream stands is the simulation's own count of the bytes heard, never the stream's
// state: a start from the top begins the sequence again (also for an ended stream, and for a start
// in the other loop class once the end of the data was written); any other start goes on at the
// byte after the last one heard, also when another stream has filled the ring meanwhile, and keeps
// the play time. The play time says what was heard (the data bytes before that place, from the
// start of the data or of the latest loop round, and the silence after the end), up to the sound's
// length, and holds while the stream does not play.
// Several streams may be played together (Group), on rings of their own or on one shared ring: a
// start takes a shared ring from the stream that plays on it.
// The ring's size and every range the stream locks in it are whole sample blocks. After the end of
// a one-shot only silence is heard, as far ahead as data would be.
// A stream whose codec failed (Disturb) may leave out the rest of a piece's pass, where the data
// cannot be had: it goes on with the data of a later pass, or with the silence after the end, but
// never plays bytes from elsewhere; its play time, which cannot count a coded piece it never read
// to its end, is not checked, nor that it plays up to its end.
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
    Bytes Data;           // whole sample blocks: what is heard (codec: the coded bytes, one a sample and channel)
    Bytes Tail;           // fewer bytes than a block behind them, in the "data" chunk
    uint32_t Cut = 0;     // bytes the "data" chunk declares beyond the end of the file
    int RepeatCount = 0;  // -1: the piece continues at LoopStart for ever
    int LoopStart = 0;    // sample
    bool Codec = false;   // coded for the codec fake (8-bit samples it widens to 16 bits)
};

struct SimFormat {
    int Rate = 8000;
    int Channels = 1;
    int Bits = 16;
    uint32_t AvgBytes = 0;  // the header's byte rate; 0: Rate whole blocks a second
};

// The RIFF WAVE image of a piece.
Bytes SimPieceImage(const SimFormat& format, const SimPiece& piece);
// What the codec fake makes of coded bytes: each a 16-bit sample.
Bytes SimCodecOutput(const Bytes& coded);

class StreamSim {
public:
    // Makes the stream as the loaders do (a record, the pieces added from WAVE images, primed),
    // on the ring of `ringSource` (a sound handle, or -1); `shared` is whether that ring must be
    // accepted. With ViaLoader set, a stream of one piece without repeat or loop start is made by
    // LoadSoundImage itself.
    bool Load(const SimFormat& format, const std::vector<SimPiece>& pieces, int ringSource = -1, bool shared = false);
    void Delete();
    // StartSound; play type 0 waits in the pump, where each pass runs PumpPass (by default a Pass
    // of WaitStep) and a pass after WaitLimit of them reports that the program quits.
    void Start(int playType, int fromTop);
    void Halt();
    // Moves the cursor by `step` bytes when the ring plays this stream, then runs one pump pass and
    // checks. A stream of a Group passes with the others (PassStreams).
    void Pass(uint32_t step);
    // Moves the cursor by `step` bytes (at most an eighth of a second, and half a second in all
    // between two pump passes) without a pump pass, and asks the play time.
    void Peek(uint32_t step);

    bool Loaded() const { return Handle != -1; }
    bool Playing() const;  // the ring plays
    bool Ended() const { return ended_; }
    bool Looping() const { return loop_; }
    uint64_t Travel() const { return travel_; }
    uint64_t End() const { return end_; }  // UINT64_MAX for a sequence without end
    uint32_t PeekRoom() const;             // bytes a Peek may still move before the next pump pass
    FakeSoundBuffer* RingBuffer() const;
    void Disturb() { disturbed_ = true; }
    bool Disturbed() const { return disturbed_; }

    int Handle = -1;
    SimFormat Format;
    uint32_t Avg = 0, Block = 0, Ring = 0, Eighth = 0;
    uint32_t WaitStep = 0;
    int WaitLimit = 100000;
    bool ViaLoader = false;
    std::function<void()> PumpPass;       // what a waiting start runs on each pump pass; none: Pass(WaitStep)
    std::vector<StreamSim*>* Group = nullptr;  // the streams played together, this one included
    int Pumps = 0;      // pump passes so far
    std::string Fault;  // the first rule broken; empty while every rule holds

private:
    friend void PassStreams(const std::vector<StreamSim*>& group, const std::function<uint32_t(const StreamSim&)>& step);
    int ExpectedAt(uint64_t i) const;  // the byte at i of the sequence; -1 past its end
    void Fail(const std::string& what);
    void NewSession(bool loop);
    void Hear(uint32_t step);
    bool Skip(const Bytes& ring, uint32_t at, uint32_t count, uint32_t heard);
    bool SkipFrom(const Bytes& ring, uint32_t at, uint32_t count, uint32_t back);
    void Check();
    uint64_t PlayedBytes() const;  // what the play time counts of the bytes heard
    void CheckPlayTime(const char* when);
    void CheckRing();
    void Stop();  // no longer plays: its play time holds from now on

    std::vector<SimPiece> pieces_;  // Data as heard
    Bytes oneShot_;             // the sequence up to the first piece repeated for ever
    Bytes round_;               // every piece from its start: what a loop plays after its first round
    std::vector<uint64_t> passStarts_;  // where each pass of a piece starts in round_
    uint64_t endlessFrom_ = 0;  // loop part of that piece, when there is one
    const SimPiece* endless_ = nullptr;
    uint64_t end_ = 0;
    uint64_t travel_ = 0;
    uint64_t peeked_ = 0;  // bytes moved by Peek since the last pump pass
    bool loop_ = false, playing_ = false, ended_ = false;
    bool disturbed_ = false;
    int lastType_ = 0;  // the play type of the last start that took effect
    int silence_ = 0;
    int durationMs_ = 0;
    int heldMs_ = 0;  // the play time while the stream does not play
};

// One pump pass for streams played together: each ring that plays moves by the step of the stream
// it plays, then every stream is checked.
void PassStreams(const std::vector<StreamSim*>& group, const std::function<uint32_t(const StreamSim&)>& step);
