// The simulated play of stream sounds (see stream_sim.h).
#include "stream_sim.h"

#include <algorithm>
#include <cstdio>

#include "sound/sound_handle.h"
#include "sound/stream_sound.h"

namespace {

std::string Describe(const std::string& what, uint64_t travel, uint64_t end) {
    char text[80];
    std::snprintf(text, sizeof(text), " (cursor moved %llu bytes, end at %llu)", static_cast<unsigned long long>(travel),
                  static_cast<unsigned long long>(end));
    return what + text;
}

// The play time of `bytes` as the stream reckons it: whole milliseconds at the header's byte rate.
int Milliseconds(uint64_t bytes, uint32_t avg) { return static_cast<int>(static_cast<double>(bytes) * 1000.0 / avg); }

}  // namespace

Bytes SimCodecOutput(const Bytes& coded) {
    Bytes out;
    out.reserve(2 * coded.size());
    for (uint8_t b : coded) {
        const int16_t v = static_cast<int16_t>((b - 128) * 256);
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

Bytes SimPieceImage(const SimFormat& format, const SimPiece& piece) {
    const int block = format.Channels * format.Bits / 8;
    Bytes data = piece.Data;
    data.insert(data.end(), piece.Tail.begin(), piece.Tail.end());
    // The codec's blocks are one byte a channel; it reads the 18-byte format with its cbSize.
    const Bytes fmt = piece.Codec ? FormatBody(kFakeCodecTag, format.Channels, format.Rate, format.Rate * format.Channels,
                                               format.Channels, 8, 18)
                                  : FormatBody(1, format.Channels, format.Rate,
                                               format.AvgBytes != 0 ? static_cast<int>(format.AvgBytes) : format.Rate * block, block,
                                               format.Bits);
    Bytes image = RiffImage({{"fmt ", fmt}, {"data", data}});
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
    Eighth = Avg / 8 / Block * Block;
    silence_ = format.Bits == 8 ? 128 : 0;
    pieces_ = pieces;
    uint64_t samples = 0;
    for (SimPiece& p : pieces_) {
        if (p.Codec) p.Data = SimCodecOutput(p.Data);
        samples += p.Data.size() / Block;
    }
    durationMs_ = static_cast<int>(static_cast<double>(samples) * 1000.0 / format.Rate);

    const bool loader = ViaLoader && pieces.size() == 1 && pieces[0].RepeatCount == 0 && pieces[0].LoopStart == 0;
    if (loader) {
        const Bytes wave = SimPieceImage(format, pieces[0]);
        Handle = LoadSoundImage(wave.data(), static_cast<int>(wave.size()), 1, ringSource);
        if (Handle == -1) return false;
    } else {
        Handle = AddSoundData(-1);
        if (Handle == -1) return false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Bytes wave = SimPieceImage(format, pieces[i]);
            if (AddStreamSoundImage(wave.data(), static_cast<int>(wave.size()), pieces[i].RepeatCount, Handle, 2, ringSource) != 0)
                return false;
            GetSoundData(Handle)->Pieces[i].LoopStart = pieces[i].LoopStart;
        }
    }
    if ((GetSoundData(Handle)->RingSource != -1) != shared)
        Fail(shared ? "a usable ring source was refused" : "an unusable ring source was taken");
    Ring = static_cast<uint32_t>(RingBuffer()->Data->size());
    disturbed_ = false;
    if (Ring % Block != 0) Fail("a ring of " + std::to_string(Ring) + " bytes, not a whole number of blocks");
    NewSession(false);
    playing_ = false;
    heldMs_ = 0;
    lastType_ = SOUND_PLAY_NORMAL;
    if (!loader && PrimeStreamSound(Handle) != 0) return false;
    CheckRing();
    return true;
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

void StreamSim::NewSession(bool loop) {
    round_.clear();
    oneShot_.clear();
    passStarts_.clear();
    endless_ = nullptr;
    for (const SimPiece& p : pieces_) {
        const int plays = p.RepeatCount > 0 ? p.RepeatCount + 1 : 1;
        for (int play = 0; play < plays; ++play) {
            passStarts_.push_back(round_.size());
            round_.insert(round_.end(), p.Data.begin(), p.Data.end());
            if (endless_ == nullptr) oneShot_.insert(oneShot_.end(), p.Data.begin(), p.Data.end());
        }
        if (p.RepeatCount == -1 && endless_ == nullptr) {
            endless_ = &p;
            endlessFrom_ = static_cast<uint64_t>(p.LoopStart) * Block;
        }
    }
    travel_ = 0;
    loop_ = loop;
    ended_ = false;
    end_ = loop_ || endless_ != nullptr ? UINT64_MAX : oneShot_.size();
}

int StreamSim::ExpectedAt(uint64_t i) const {
    if (i < oneShot_.size()) return oneShot_[i];
    if (endless_ != nullptr) {
        // A piece without a whole block from its loop start has nothing to go round: silence.
        if (endlessFrom_ >= endless_->Data.size()) return silence_;
        const uint64_t span = endless_->Data.size() - endlessFrom_;
        return endless_->Data[endlessFrom_ + (i - oneShot_.size()) % span];
    }
    if (!loop_) return -1;
    return round_.empty() ? silence_ : round_[(i - oneShot_.size()) % round_.size()];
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
        // From the top, after the end, or in the other loop class once the end of the data was
        // written (the ring holds the end or the restart of the old class): the sequence begins
        // again. Otherwise it goes on at the byte after the last one heard, and the new loop class
        // applies to the end when that is reached.
        const bool loop = playType == SOUND_PLAY_LOOP;
        const bool otherClass = loop != (lastType_ == SOUND_PLAY_LOOP);
        const bool reset = fromTop == 1 || ended_ || (s->EndReached == 1 && otherClass);
        if (reset) {
            NewSession(loop);
        } else {
            loop_ = loop;
            end_ = loop_ || endless_ != nullptr ? UINT64_MAX : oneShot_.size();
        }
        lastType_ = playType;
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
            if (waits == 0) CheckPlayTime("after a start");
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
    if (playType != SOUND_PLAY_NORMAL) CheckPlayTime("after a start");
    CheckRing();
    if (playing_ && !ended_ && !Playing()) Fail(Describe("the ring does not play after a start", travel_, end_));
}

void StreamSim::Halt() {
    if (HaltSound(Handle) != 0) Fail("HaltSound failed");
    if (playing_) Stop();
}

uint32_t StreamSim::PeekRoom() const {
    const uint64_t most = 4 * static_cast<uint64_t>(Eighth);
    return peeked_ < most ? static_cast<uint32_t>(most - peeked_) : 0;
}

void StreamSim::Peek(uint32_t step) {
    if (!playing_ || !Playing()) return;
    step = std::min({step, Eighth, PeekRoom()}) / Block * Block;
    peeked_ += step;
    Hear(step);
    CheckPlayTime("between pump passes");
}

// A disturbed stream that does not play the byte expected may have gone on at the start of a later
// pass (the first few of them are tried) or after the end. Passes are whole sample blocks, so the
// skip lies at the start of a block: that of the byte, or one of the few before it heard in this
// step (`heard` bytes), which may have matched by chance. The bytes heard from there, up to 32 of
// them, must be that pass's or the silence. Then the sequence goes on from there.
bool StreamSim::Skip(const Bytes& ring, uint32_t at, uint32_t count, uint32_t heard) {
    if (!disturbed_) return false;
    for (uint32_t back = static_cast<uint32_t>(travel_ % Block); back <= heard && back <= 16 * Block; back += Block)
        if (SkipFrom(ring, (at + Ring - back) % Ring, count + back, back)) return true;
    return false;
}

bool StreamSim::SkipFrom(const Bytes& ring, uint32_t at, uint32_t count, uint32_t back) {
    const uint64_t from = travel_ - back;
    std::vector<uint64_t> starts;
    if (from < oneShot_.size()) {
        for (uint64_t s : passStarts_)
            if (s > from && s < oneShot_.size()) starts.push_back(s);
        starts.push_back(oneShot_.size());
    }
    const uint64_t base = std::max<uint64_t>(from, oneShot_.size());
    if (endless_ != nullptr) {
        const uint64_t span = endless_->Data.size() > endlessFrom_ ? endless_->Data.size() - endlessFrom_ : 0;
        if (span > 0)
            for (uint64_t s = oneShot_.size() + ((base - oneShot_.size()) / span + 1) * span; starts.size() < 8; s += span)
                starts.push_back(s);
    } else if (loop_ && !round_.empty()) {
        for (uint64_t r = (base - oneShot_.size()) / round_.size(); starts.size() < 8; ++r)
            for (uint64_t s : passStarts_) {
                const uint64_t pos = oneShot_.size() + r * round_.size() + s;
                if (pos > from) starts.push_back(pos);
            }
    }
    const uint32_t n = std::min<uint32_t>(count, 32);
    for (uint64_t s : starts) {
        bool same = true;
        for (uint32_t j = 0; j < n && same; ++j) {
            const int want = ExpectedAt(s + j);
            same = ring[(at + j) % Ring] == (want >= 0 ? want : silence_);
        }
        if (same) {
            travel_ = s + back;
            return true;
        }
    }
    return false;
}

void StreamSim::Hear(uint32_t step) {
    FakeSoundBuffer* ring = RingBuffer();
    if (!playing_ || !ring->Playing) return;
    // Past the end only silence is heard: it is written as far ahead as data would be.
    const Bytes& data = *ring->Data;
    uint64_t moved = 0;  // the cursor's travel, which a skip does not change
    for (uint32_t k = 0; k < step && Fault.empty(); ++k, ++travel_, ++moved) {
        const uint32_t at = (ring->Position + k) % Ring;
        const int heard = data[at];
        int want = ExpectedAt(travel_);
        if ((want >= 0 ? heard != want : heard != silence_) && Skip(data, at, step - k, k)) want = ExpectedAt(travel_);
        if (want >= 0 ? heard != want : heard != silence_) {
            char what[120];
            std::snprintf(what, sizeof(what), "byte %llu of the sequence heard as %d, expected %d",
                          static_cast<unsigned long long>(travel_), heard, want >= 0 ? want : silence_);
            Fail(Describe(what, travel_, end_));
        }
    }
    ring->Position = static_cast<DWORD>((ring->Position + step) % Ring);
    travel_ += step - moved;
}

// The data bytes before the place heard: from the start of the data, or of the latest loop round;
// in a piece repeated for ever that has gone round, its data position; after the end, the data
// and the silence heard since.
uint64_t StreamSim::PlayedBytes() const {
    if (endless_ != nullptr && travel_ >= oneShot_.size()) {
        if (endlessFrom_ >= endless_->Data.size()) return endlessFrom_;
        return endlessFrom_ + (travel_ - oneShot_.size()) % (endless_->Data.size() - endlessFrom_);
    }
    if (loop_ && !round_.empty()) return travel_ % round_.size();
    return travel_;
}

// The play time says what was heard, up to the sound's length.
void StreamSim::CheckPlayTime(const char* when) {
    if (disturbed_) return;
    const int passed = Milliseconds(static_cast<uint32_t>(PlayedBytes()), Avg);
    const int want = passed < durationMs_ ? passed : durationMs_;
    const int ms = GetSoundPlayTime(Handle);
    if (ms != want)
        Fail(Describe("play time " + std::to_string(ms) + " ms " + when + ", expected " + std::to_string(want) +
                          " ms, length " + std::to_string(durationMs_) + " ms",
                      travel_, end_));
}

void StreamSim::CheckRing() {
    FakeSoundBuffer* ring = RingBuffer();
    if (ring->LockOffBlock) Fail(Describe("a range of the ring locked inside a sample block", travel_, end_));
}

void StreamSim::Check() {
    ++Pumps;
    CheckRing();
    FakeSoundBuffer* ring = RingBuffer();
    if (!playing_) {
        if (IsSoundPlaying(Handle) == 1) Fail(Describe("a halted stream plays", travel_, end_));
        const int ms = GetSoundPlayTime(Handle);
        if (ms != heldMs_ && !disturbed_)
            Fail(Describe("the play time of a stream that does not play moved from " + std::to_string(heldMs_) +
                              " ms to " + std::to_string(ms) + " ms",
                          travel_, end_));
        return;
    }
    if (travel_ > end_) {
        if (ring->Playing) Fail(Describe("the cursor has passed the end and the stream still plays", travel_, end_));
    } else if (travel_ < end_ && !ring->Playing && !disturbed_) {
        Fail(Describe("the stream stopped before its end", travel_, end_));
    }
    CheckPlayTime(ring->Playing ? "while playing" : "at the end");
    // The pass topped the ring up: the lead is three seconds or more again.
    peeked_ = 0;
    if (!ring->Playing) {
        ended_ = true;
        Stop();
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
        if (s->Loaded()) {
            const uint32_t bytes = step(*s);
            s->Hear(bytes);
        }
    RefillAllStreamSounds();
    for (StreamSim* s : group)
        if (s->Loaded()) s->Check();
}
