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
    Bytes image = RiffImage({{"fmt ", FormatBody(1, format.Channels, format.Rate, format.Rate * block, block, format.Bits)},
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

bool StreamSim::RingLost() const {
    const SoundData* s = GetSoundData(Handle);
    const SoundData* owner = s->RingSource != -1 ? GetSoundData(s->RingSource) : s;
    return s->Primed == 1 && owner->RingFiller != Handle;
}

// A single piece that the cursor has not yet played through once goes back to where it was heard.
bool StreamSim::ResumesWherePlayed() const {
    const SoundData* s = GetSoundData(Handle);
    return s->PieceCount == 1 && s->CurPiece == 0 && s->PlayedBytes < 0x7FFFFFFFu &&
           s->PlayedBytes / Block * Block < pieces_[0].Data.size();
}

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
    counted_ = 0;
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

uint64_t StreamSim::IndexOf(int piece, int play, uint64_t offset, uint64_t from) const {
    // The first round: each piece's plays in turn, up to the piece repeated for ever.
    uint64_t at = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const SimPiece& p = pieces_[i];
        const uint64_t size = p.Data.size();
        for (int k = 0; k <= (p.RepeatCount > 0 ? p.RepeatCount : 0); ++k) {
            const uint64_t begin = k == 0 ? firstFrom_[i] : 0;
            if (static_cast<int>(i) == piece && k == play && offset >= begin && offset <= size && at + offset - begin >= from)
                return at + offset - begin;
            at += size - begin;
        }
        if (p.RepeatCount == -1) {
            // Its later passes run from the loop start, one after another.
            if (static_cast<int>(i) != piece || play < 1 || offset < endlessFrom_ || offset > size) return UINT64_MAX;
            const uint64_t span = size - endlessFrom_;
            uint64_t index = at + offset - endlessFrom_;
            if (index < from) index += (from - index + span - 1) / span * span;
            return index;
        }
    }
    if (!loop_ || round_.empty()) return UINT64_MAX;
    // The later rounds: every piece from its start.
    uint64_t inRound = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const SimPiece& p = pieces_[i];
        if (static_cast<int>(i) == piece) {
            if (play > (p.RepeatCount > 0 ? p.RepeatCount : 0) || offset > p.Data.size()) return UINT64_MAX;
            inRound += static_cast<uint64_t>(play) * p.Data.size() + offset;
            break;
        }
        inRound += p.Data.size() * static_cast<uint64_t>((p.RepeatCount > 0 ? p.RepeatCount : 0) + 1);
    }
    uint64_t index = oneShot_.size() + inRound;
    if (index < from) index += (from - index + round_.size() - 1) / round_.size() * round_.size();
    return index;
}

// Where a stream whose ring another stream filled goes on, from its state before the start that
// fills the ring again: where it was heard, when it plays a single piece that it has not yet
// played through once; otherwise from where its decoder stands, which may lie ahead of what was
// heard by what its ring held, but not further.
void StreamSim::PlaceResume() {
    const SoundData* s = GetSoundData(Handle);
    // The decoder does not move for a seek of fewer than 16 bytes.
    const auto sought = [](int target, int at) { return target - at < 16 && at - target < 16 ? at : target; };
    if (ResumesWherePlayed()) {
        const int played = static_cast<int>(s->PlayedBytes / Block * Block);
        const uint64_t offset = static_cast<uint64_t>(sought(played, s->Pieces[0].PieceDecoder.PcmPos));
        const uint64_t firstPass = pieces_[0].Data.size() - firstFrom_[0];
        if (offset == static_cast<uint64_t>(played) && firstFrom_[0] == 0) {
            // A piece repeated for ever is past its first pass once the cursor is.
            const int play = pieces_[0].RepeatCount == -1 && travel_ >= firstPass ? 1 : 0;
            if (IndexOf(0, play, offset, travel_) != travel_)
                Fail(Describe(("a single piece resumed at byte " + std::to_string(played) + " of its data").c_str(),
                              travel_, end_));
            return;
        }
        // Its first pass began a few bytes into the data, which the played bytes do not count (nor
        // lose while a loop shorter than the lead passes no restart they remember), or the decoder
        // stood too close to the byte they give to move: it goes on from where the decoder then
        // stands, as a first pass.
        counted_ += static_cast<int64_t>(travel_);
        firstFrom_[0] = offset;
        MakeSequence();
        travel_ = 0;
        end_ = loop_ || endless_ != nullptr ? UINT64_MAX : oneShot_.size();
        return;
    }
    if (oneShot_.empty() && round_.empty()) return;  // nothing but silence to place
    const SoundDecoder& d = s->Pieces[s->CurPiece].PieceDecoder;
    const uint64_t offset = static_cast<uint64_t>(sought(s->PiecePos, d.PcmPos));
    const uint64_t index = IndexOf(s->CurPiece, s->PiecePlays, offset, travel_);
    if (index == UINT64_MAX || index - travel_ > Ring) {
        Fail(Describe("a stream whose ring was taken resumes outside what its ring held", travel_, end_));
        return;
    }
    travel_ = index;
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
        // Back to the start of the data, or on from where the cursor stands; a new loop class
        // applies to the end when it is written next.
        const bool lost = RingLost();
        const bool newClass = ((playType ^ s->PlayType) & 2) != 0;
        const bool reset = ended_ || (s->EndReached && newClass) || (fromTop == 1 && s->PlayedBytes != 0) ||
                           (lost && s->Draining);
        if (reset)
            NewSession(playType == SOUND_PLAY_LOOP);
        else
            loop_ = playType == SOUND_PLAY_LOOP, end_ = loop_ || endless_ != nullptr ? UINT64_MAX : oneShot_.size();
        // A stream that has played nothing plays its data from the start; one heard right up to a
        // restart of its piece repeated for ever (its played bytes back at 0) goes on in that loop.
        const bool inEndless = endless_ != nullptr && travel_ > 0 && travel_ >= oneShot_.size();
        const bool fresh = !reset && lost && s->PlayedBytes == 0 && !inEndless;
        if (fresh) NewSession(playType == SOUND_PLAY_LOOP);
        if (!reset && lost && !fresh) PlaceResume();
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
    if (!ring->Playing) {
        // The play time counts what the cursor passed, silence after the end too, up to the
        // length; a part skipped at a resume was not passed.
        ended_ = true;
        Stop();
        const int passed = static_cast<int>(static_cast<double>(static_cast<int64_t>(travel_) + counted_) * 1000.0 / Avg);
        const int want = passed < durationMs_ ? passed : durationMs_;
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
