// The simulated play of stream sounds (see stream_sim.h).
#include "stream_sim.h"

#include <algorithm>
#include <cstdio>

#include "sound/sound_handle.h"
#include "sound/stream_sound.h"

namespace {

std::string Describe(const char* what, uint64_t travel, uint64_t end) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s (cursor moved %llu bytes, end at %llu)", what,
                  static_cast<unsigned long long>(travel), static_cast<unsigned long long>(end));
    return text;
}

}  // namespace

Bytes SimPieceImage(const SimFormat& format, const SimPiece& piece) {
    const int block = format.Channels * format.Bits / 8;
    Bytes data = piece.Data;
    data.insert(data.end(), piece.Tail.begin(), piece.Tail.end());
    const uint32_t avg = format.AvgBytes != 0 ? format.AvgBytes : static_cast<uint32_t>(format.Rate * block);
    Bytes image = RiffImage({{"fmt ", FormatBody(1, format.Channels, format.Rate, avg, block, format.Bits)},
                             {"data", data}});
    if (piece.Cut > 0) {
        // The file ends inside the chunk: no pad byte, and a size beyond the end.
        if (data.size() & 1) image.pop_back();
        const uint32_t declared = static_cast<uint32_t>(data.size()) + piece.Cut;
        const size_t at = image.size() - data.size() - 4;
        for (int i = 0; i < 4; ++i) image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(declared >> (8 * i));
    }
    return image;
}

bool StreamSim::Load(const SimFormat& format, const std::vector<SimPiece>& pieces, int ringSource, bool shared) {
    Format = format;
    Block = static_cast<uint32_t>(format.Channels * format.Bits / 8);
    Avg = format.AvgBytes != 0 ? format.AvgBytes : static_cast<uint32_t>(format.Rate) * Block;
    Ring = 6 * Avg / Block * Block;
    Eighth = Avg / 8 / Block * Block;
    silence_ = format.Bits == 8 ? 128 : 0;
    pieces_ = pieces;
    uint64_t samples = 0;
    for (const SimPiece& p : pieces_) samples += p.Data.size() / Block;
    durationMs_ = static_cast<int>(static_cast<double>(samples) * 1000.0 / format.Rate);

    Handle = AddSoundData(-1);
    if (Handle == -1) return false;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const Bytes wave = SimPieceImage(format, pieces_[i]);
        if (AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), pieces_[i].RepeatCount, Handle, 2, ringSource) != 0)
            return false;
        GetSoundData(Handle)->Pieces[i].LoopStart = pieces_[i].LoopStart;
    }
    if ((GetSoundData(Handle)->RingSource != -1) != shared)
        Fail(shared ? "a usable ring source was refused" : "an unusable ring source was taken");
    NewSession(false);
    playing_ = false;
    heldMs_ = 0;
    return PrimeStreamSound(Handle) == 0;
}

void StreamSim::Delete() {
    if (Handle != -1 && DeleteSound(Handle) != 0) Fail("DeleteSound failed");
    Handle = -1;
    playing_ = false;
}

FakeSoundBuffer* StreamSim::RingBuffer() const {
    const SoundData* s = GetSoundData(Handle);
    if (s->RingSource != -1) s = GetSoundData(s->RingSource);
    return FakeBufferOf(s->Buffers[0].Buffer);
}

bool StreamSim::Playing() const { return RingBuffer()->Playing; }

void StreamSim::MakeSequence() {
    round_.clear();
    for (const SimPiece& p : pieces_)
        for (int play = 0; play <= (p.RepeatCount > 0 ? p.RepeatCount : 0); ++play)
            round_.insert(round_.end(), p.Data.begin(), p.Data.end());
    oneShot_.clear();
    endless_ = nullptr;
    for (size_t i = 0; i < pieces_.size() && endless_ == nullptr; ++i) {
        const SimPiece& p = pieces_[i];
        for (int play = 0; play <= (p.RepeatCount > 0 ? p.RepeatCount : 0); ++play)
            oneShot_.insert(oneShot_.end(), p.Data.begin(), p.Data.end());
        if (p.RepeatCount == -1) {
            endless_ = &p;
            endlessFrom_ = static_cast<uint64_t>(p.LoopStart) * Block;
        }
    }
}

void StreamSim::NewSession(bool loop) {
    MakeSequence();
    travel_ = 0;
    loop_ = loop;
    ended_ = false;
    end_ = loop_ || endless_ != nullptr ? UINT64_MAX : oneShot_.size();
}

int StreamSim::ExpectedAt(uint64_t i) const {
    if (i < oneShot_.size()) return oneShot_[i];
    if (endless_ != nullptr) {
        const uint64_t span = endless_->Data.size() - endlessFrom_;
        return endless_->Data[endlessFrom_ + (i - oneShot_.size()) % span];
    }
    if (!loop_) return -1;
    return round_.empty() ? silence_ : round_[(i - oneShot_.size()) % round_.size()];
}

bool StreamSim::AtTop() const {
    if (travel_ == 0) return true;
    return loop_ && endless_ == nullptr && !round_.empty() && travel_ % round_.size() == 0;
}

// The played bytes count from the start of the data, or of the latest loop round; in a piece
// repeated for ever that has gone round, from its start; past the end, the silence heard too.
int StreamSim::ExpectedPlayTime() const {
    uint64_t played = travel_;
    if (endless_ != nullptr && travel_ >= oneShot_.size())
        played = endlessFrom_ + (travel_ - oneShot_.size()) % (endless_->Data.size() - endlessFrom_);
    else if (loop_ && !round_.empty())
        played = travel_ % round_.size();
    const int ms = static_cast<int>(static_cast<double>(static_cast<uint32_t>(played)) * 1000.0 / Avg);
    return ms < durationMs_ ? ms : durationMs_;
}

void StreamSim::Fail(const std::string& what) {
    if (Fault.empty()) Fault = what;
}

void StreamSim::Stop() {
    playing_ = false;
    heldMs_ = GetSoundPlayTime(Handle);
}

void StreamSim::Start(int playType, int fromTop) {
    const SoundData* s = GetSoundData(Handle);
    if (!(playing_ && fromTop == 0)) {
        // Back to the start of the data, or on from where the listener stands, also when another
        // stream filled the ring meanwhile; a new loop class applies to the end when it is written
        // next.
        const bool loops = playType == SOUND_PLAY_LOOP, looped = s->PlayType == SOUND_PLAY_LOOP;
        const bool reset = ended_ || (s->EndReached && loops != looped) || (fromTop == 1 && !AtTop());
        if (reset)
            NewSession(loops);
        else
            loop_ = loops, end_ = loop_ || endless_ != nullptr ? UINT64_MAX : oneShot_.size();
        playing_ = true;
    }
    // The start takes a shared ring from the stream that plays on it.
    std::vector<StreamSim*> halted;
    if (Group != nullptr)
        for (StreamSim* other : *Group)
            if (other != this && other->playing_ && other->RingBuffer() == RingBuffer()) halted.push_back(other);
    int waits = 0;
    if (playType == SOUND_PLAY_NORMAL) {
        g_FakeSound.onPump = [this, &waits, &halted] {
            for (StreamSim* other : halted) other->Stop();
            halted.clear();
            if (PumpPass)
                PumpPass();
            else
                Pass(WaitStep);
            if (++waits >= WaitLimit) g_FakeSound.pumpResult = 1;
        };
    }
    if (StartSound(Handle, playType, fromTop) != 0) Fail("StartSound failed");
    g_FakeSound.onPump = nullptr;
    g_FakeSound.pumpResult = 0;
    for (StreamSim* other : halted) other->Stop();
    if (playing_ && !ended_ && !Playing()) Fail(Describe("the ring does not play after a start", travel_, end_));
}

void StreamSim::Halt() {
    if (HaltSound(Handle) != 0) Fail("HaltSound failed");
    if (playing_) Stop();
}

void StreamSim::Hear(uint32_t step) {
    FakeSoundBuffer* ring = RingBuffer();
    if (!playing_ || !ring->Playing) return;
    // Past the end only silence is written; a cursor that jumps further than an eighth of a
    // second may run beyond what the drain has written so far.
    const bool paced = step <= Eighth;
    const Bytes& data = *ring->Data;
    for (uint32_t k = 0; k < step && Fault.empty(); ++k) {
        const int heard = data[(ring->Position + k) % Ring];
        const int want = ExpectedAt(travel_ + k);
        if (want >= 0 ? heard != want : paced && heard != silence_) {
            char what[120];
            std::snprintf(what, sizeof(what), "byte %llu of the sequence heard as %d, expected %d",
                          static_cast<unsigned long long>(travel_ + k), heard, want >= 0 ? want : silence_);
            Fail(Describe(what, travel_ + k, end_));
        }
    }
    ring->Position = static_cast<DWORD>((ring->Position + step) % Ring);
    travel_ += step;
}

void StreamSim::Check() {
    ++Pumps;
    FakeSoundBuffer* ring = RingBuffer();
    if (!playing_) {
        if (IsSoundPlaying(Handle) == 1) Fail(Describe("a halted stream plays", travel_, end_));
        const int ms = GetSoundPlayTime(Handle);
        if (ms != heldMs_)
            Fail(Describe(("the play time of a stream that does not play moved from " + std::to_string(heldMs_) +
                           " ms to " + std::to_string(ms) + " ms").c_str(),
                          travel_, end_));
        return;
    }
    if (travel_ > end_) {
        if (ring->Playing) Fail(Describe("the cursor has passed the end and the stream still plays", travel_, end_));
    } else if (travel_ < end_ && !ring->Playing) {
        Fail(Describe("the stream stopped before its end", travel_, end_));
    }
    if (ring->Playing) {
        const int ms = GetSoundPlayTime(Handle);
        if (ms != ExpectedPlayTime())
            Fail(Describe(("play time " + std::to_string(ms) + " ms, expected " + std::to_string(ExpectedPlayTime()) +
                           " ms").c_str(),
                          travel_, end_));
    }
    if (!ring->Playing) {
        // The play time counts what the cursor passed, silence after the end too, up to the
        // length.
        ended_ = true;
        Stop();
        const int want = ExpectedPlayTime();
        if (heldMs_ != want)
            Fail(Describe(("play time " + std::to_string(heldMs_) + " ms at the end, expected " + std::to_string(want) +
                           " ms, length " + std::to_string(durationMs_) + " ms").c_str(),
                          travel_, end_));
    }
}

void StreamSim::Pass(uint32_t step) {
    if (Group != nullptr) {
        PassStreams(*Group, [this, step](const StreamSim& s) { return &s == this ? step : 0; });
        return;
    }
    Hear(step);
    RefillAllStreamSounds();
    Check();
}

void PassStreams(const std::vector<StreamSim*>& group, const std::function<uint32_t(const StreamSim&)>& step) {
    for (StreamSim* s : group)
        if (s->Loaded()) s->Hear(step(*s));
    RefillAllStreamSounds();
    for (StreamSim* s : group)
        if (s->Loaded()) s->Check();
}
