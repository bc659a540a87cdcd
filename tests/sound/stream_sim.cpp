// The simulated play of a stream sound (see stream_sim.h).
#include "stream_sim.h"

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

bool StreamSim::Load(const SimFormat& format, const std::vector<SimPiece>& pieces) {
    Block = static_cast<uint32_t>(format.Channels * format.Bits / 8);
    Avg = static_cast<uint32_t>(format.Rate) * Block;
    Ring = 6 * Avg;
    Eighth = Avg / 8 / Block * Block;
    silence_ = format.Bits == 8 ? 128 : 0;
    pieces_ = pieces;
    firstFrom_.assign(pieces_.size(), 0);
    uint64_t samples = 0;
    for (const SimPiece& p : pieces_) samples += p.Data.size() / Block;
    durationMs_ = static_cast<int>(static_cast<double>(samples) * 1000.0 / format.Rate);

    Handle = AddSoundData(-1);
    if (Handle == -1) return false;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const SimPiece& p = pieces_[i];
        const Bytes wave = RiffImage({{"fmt ", FormatBody(1, format.Channels, format.Rate, static_cast<int>(Avg),
                                                          static_cast<int>(Block), format.Bits)},
                                      {"data", p.Data}});
        if (AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), p.RepeatCount, Handle, 2, -1) != 0) return false;
        GetSoundData(Handle)->Pieces[i].LoopStart = p.LoopStart;
    }
    NewSession(false);
    playing_ = false;
    return PrimeStreamSound(Handle) == 0;
}

void StreamSim::Delete() {
    if (Handle != -1 && DeleteSound(Handle) != 0) Fail("DeleteSound failed");
    Handle = -1;
}

FakeSoundBuffer* StreamSim::RingBuffer() const { return FakeBufferOf(GetSoundData(Handle)->Buffers[0].Buffer); }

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
            oneShot_.insert(oneShot_.end(), p.Data.begin() + static_cast<long>(play == 0 ? firstFrom_[i] : 0), p.Data.end());
        if (p.RepeatCount == -1) {
            endless_ = &p;
            endlessFrom_ = static_cast<uint64_t>(p.LoopStart) * Block;
        }
    }
}

void StreamSim::NewSession(bool loop) {
    // Each piece goes back to its start when it is reached; a decoder that stands fewer than 16
    // bytes after it stays where it is.
    const SoundData* s = GetSoundData(Handle);
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const int at = s->Primed ? s->Pieces[i].PieceDecoder.PcmPos : 0;
        firstFrom_[i] = at > 0 && at < 16 ? static_cast<size_t>(at) : 0;
    }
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

void StreamSim::Fail(const std::string& what) {
    if (Fault.empty()) Fault = what;
}

void StreamSim::Start(int playType, int fromTop) {
    const SoundData* s = GetSoundData(Handle);
    if (!(Playing() && fromTop == 0)) {
        // Back to the start of the data, or on from where the cursor stands; a new loop class
        // applies to the end when it is written next.
        const bool newClass = ((playType ^ s->PlayType) & 2) != 0;
        const bool reset = ended_ || (s->EndReached && newClass) || (fromTop == 1 && s->PlayedBytes != 0);
        if (reset)
            NewSession(playType == SOUND_PLAY_LOOP);
        else
            loop_ = playType == SOUND_PLAY_LOOP, end_ = loop_ || endless_ != nullptr ? UINT64_MAX : oneShot_.size();
        playing_ = true;
    }
    int waits = 0;
    if (playType == SOUND_PLAY_NORMAL) {
        g_FakeSound.onPump = [this, &waits] {
            Pass(WaitStep);
            if (++waits >= WaitLimit) g_FakeSound.pumpResult = 1;
        };
    }
    if (StartSound(Handle, playType, fromTop) != 0) Fail("StartSound failed");
    g_FakeSound.onPump = nullptr;
    g_FakeSound.pumpResult = 0;
    if (playing_ && !ended_ && !Playing()) Fail(Describe("the ring does not play after a start", travel_, end_));
}

void StreamSim::Halt() {
    if (HaltSound(Handle) != 0) Fail("HaltSound failed");
    playing_ = false;
}

void StreamSim::Pass(uint32_t step) {
    FakeSoundBuffer* ring = RingBuffer();
    if (ring->Playing) {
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
    ++Pumps;
    RefillAllStreamSounds();
    if (!playing_) {
        if (ring->Playing) Fail(Describe("a halted stream plays", travel_, end_));
        return;
    }
    if (travel_ > end_) {
        if (ring->Playing) Fail(Describe("the cursor has passed the end and the stream still plays", travel_, end_));
    } else if (travel_ < end_ && !ring->Playing) {
        Fail(Describe("the stream stopped before its end", travel_, end_));
    }
    if (!ring->Playing) {
        ended_ = true;
        playing_ = false;
        const int ms = GetSoundPlayTime(Handle);
        if (ms != durationMs_) Fail(Describe(("play time " + std::to_string(ms) + " ms at the end, length " +
                                              std::to_string(durationMs_) + " ms").c_str(),
                                             travel_, end_));
    }
}
