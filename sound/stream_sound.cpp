// Stream sounds (see stream_sound.h): adding pieces, priming and starting the ring, the pump's
// refill, the move between pieces and loop restarts, and the played-bytes count that play times
// are read from. Works on the stream fields of SoundData and on g_SoundSystem's StreamSoundList.
#include "sound/stream_sound.h"

#include <climits>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "sound/sound_decoder.h"
#include "sound/sound_driver.h"
#include "sound/sound_handle.h"

static SoundData* StreamRecord(int handle) {
    if (g_SoundSystem.DirectSoundObject == nullptr) return nullptr;
    return GetSoundData(handle);
}

static uint32_t ForwardDistance(uint32_t from, uint32_t to, uint32_t ringSize) {
    return to >= from ? to - from : ringSize - from + to;
}

// Whether the play cursor lies in the written stretch that may not be overwritten yet.
static bool CursorWithin(uint32_t cursor, int boundary, int write) {
    const uint32_t b = static_cast<uint32_t>(boundary), w = static_cast<uint32_t>(write);
    if (b < w) return b <= cursor && cursor <= w;
    if (b > w) return cursor >= b || cursor <= w;
    return true;
}

static void ReleasePieceSlot(StreamSoundPiece* p) {
    if (p->PieceStream.Handle != 0) p->PieceStream.Funcs.Close(p->PieceStream.Handle);
    p->PieceStream.Handle = 0;
    if (p->PieceImage != nullptr) TrackedFree(p->PieceImage);
    p->PieceImage = nullptr;
}

// Source 0: the whole stream decoded to PCM and kept as a WAVE image.
static int MakeWaveImagePiece(DataStream* stream, StreamSoundPiece* p) {
    void* coded = nullptr;
    int codedSize = 0;
    if (LoadStreamToMemory(stream, &coded, &codedSize) != 0) {
        AddLogTextF("音声データの読み込みに失敗しました");
        return -1;
    }
    DataStream temp = {g_MemStreamFuncs, OpenMemStream(coded, codedSize)};
    SoundDecoder decoder;
    MemFill(&decoder, 0, sizeof(decoder));
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    int pcmSize = 0;
    int result = -1;
    if (temp.Handle != 0 && OpenSoundDecoder(&temp, &decoder) == 0) {
        result = DecodeSoundToMemory(&decoder, &format, &pcm, &pcmSize);
        CloseSoundDecoder(&decoder);
    }
    if (temp.Handle != 0) CloseMemStream(temp.Handle);
    TrackedFree(coded);
    if (result != 0) {
        AddLogTextF("音声データの変換に失敗しました");
        return -1;
    }
    void* image = nullptr;
    int imageSize = 0;
    result = BuildWaveImage(&image, &imageSize, &format, kWaveFormatBytes, pcm, pcmSize);
    TrackedFree(pcm);
    if (result != 0) return -1;
    p->PieceImage = image;
    p->PieceImageSize = imageSize;
    p->PieceStream = {g_MemStreamFuncs, OpenMemStream(image, imageSize)};
    if (p->PieceStream.Handle == 0 || OpenSoundDecoder(&p->PieceStream, &p->PieceDecoder) != 0) {
        ReleasePieceSlot(p);
        return -1;
    }
    return 0;
}

static int MakeCopyPiece(DataStream* stream, StreamSoundPiece* p) {
    if (LoadStreamToMemory(stream, &p->PieceImage, &p->PieceImageSize) != 0) {
        p->PieceImage = nullptr;
        AddLogTextF("音声データの読み込みに失敗しました");
        return -1;
    }
    p->PieceStream = {g_MemStreamFuncs, OpenMemStream(p->PieceImage, p->PieceImageSize)};
    if (p->PieceStream.Handle == 0 || OpenSoundDecoder(&p->PieceStream, &p->PieceDecoder) != 0) {
        ReleasePieceSlot(p);
        AddLogTextF("音声データのオープンに失敗しました");
        return -1;
    }
    return 0;
}

// The PCM bytes a piece plays. An Ogg Vorbis decoder's PCM size is a bound for allocating (44100
// samples above its data), which would make the stream about a second longer than it is; its data
// size is exact.
static int PiecePcmBytes(SoundDecoder* decoder) {
    return decoder->Method == SOUND_DECODER_OGG ? decoder->DataSize : GetSoundDecoderPcmSize(decoder);
}

static void CountTotalSamples(SoundData* sound) {
    int total = 0;
    for (int i = 0; i < sound->PieceCount; ++i)
        total += PiecePcmBytes(&sound->Pieces[i].PieceDecoder) / sound->Format.nBlockAlign;
    sound->TotalSamples = total;
}

// The first piece fixes the format and gives the stream a ring: a usable ring source's, else its own.
static int SetUpRing(SoundData* sound, int handle, int ringSource) {
    const int ringBytes = StreamRingBytes(&sound->Format);
    SoundData* source = ringSource != -1 ? GetSoundData(ringSource) : nullptr;
    const bool shared = source != nullptr && source != sound && source->Kind == SOUND_KIND_STREAM &&
                        source->RingSource == -1 && MemCompare(&source->Format, &sound->Format, kWaveFormatBytes) == 0;
    if (shared) {
        sound->Kind = SOUND_KIND_STREAM;
        sound->BufferCount = 1;
        InsertHandleListNode(&g_SoundSystem.StreamListHead, &sound->StreamNode, handle, sound);
        sound->RingSource = ringSource;
        ++source->RingSharers;
    } else {
        if (CreateSoundBuffers(&sound->Format, ringBytes, SOUND_KIND_STREAM, 1, handle) != 0) return -1;
        sound->RingSource = -1;
    }
    sound->RingSize = ringBytes;
    sound->RingSharers = 0;
    sound->RingUser = -1;
    sound->RingFiller = -1;
    sound->DeletePending = 0;
    return 0;
}

int AddSreamSound(DataStream* stream, int repeatCount, int handle, int source, int* copied, int ringSource) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    if (sound->PieceCount > 0) {
        if (sound->Kind != SOUND_KIND_STREAM) {
            AddLogText("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
            return -1;
        }
        SoundBuffer* ring = nullptr;
        DWORD status = 0;
        if (GetStreamSoundBuffer(handle, sound, &ring, 0) == 0 && SoundBufferGetStatus(ring, &status) == 0 &&
            (status & kSoundStatusPlaying)) {
            AddLogText("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
            return -1;
        }
        if (sound->PieceCount >= kStreamPieceMax) {
            AddLogText("ストリーム風サウンドの制御データ領域がいっぱいです\n");
            return -1;
        }
    }
    StreamSoundPiece* p = &sound->Pieces[sound->PieceCount];
    MemFill(p, 0, sizeof(*p));
    p->PieceSource = source;
    stream->Funcs.Seek(stream->Handle, 0, 0);
    int made = -1;
    switch (source) {
    case STREAM_SOURCE_WAVE_IMAGE: made = MakeWaveImagePiece(stream, p); break;
    case STREAM_SOURCE_COPY: made = MakeCopyPiece(stream, p); break;
    case STREAM_SOURCE_STREAM:
        made = OpenSoundDecoder(stream, &p->PieceDecoder);
        if (made != 0) AddLogTextF("音声データのオープンに失敗しました");
        break;
    default:
        // No data source: nothing could be played from such a piece.
        AddLogTextF("音声データのオープンに失敗しました");
        break;
    }
    if (made != 0) {
        MemFill(p, 0, sizeof(*p));
        return -1;
    }
    if (copied != nullptr) *copied = source == STREAM_SOURCE_STREAM ? 0 : 1;
    WAVEFORMATEX format{};
    GetSoundDecoderFormat(&p->PieceDecoder, &format);
    if (sound->PieceCount == 0) {
        sound->Format = format;
        if (SetUpRing(sound, handle, ringSource) != 0) {
            CloseSoundDecoder(&p->PieceDecoder);
            ReleasePieceSlot(p);
            MemFill(p, 0, sizeof(*p));
            return -1;
        }
    } else if (MemCompare(&format, &sound->Format, kWaveFormatBytes) != 0) {
        CloseSoundDecoder(&p->PieceDecoder);
        ReleasePieceSlot(p);
        MemFill(p, 0, sizeof(*p));
        AddLogTextF("フォーマットの違う音声データは同時に使うことは出来ません");
        return -1;
    }
    p->RepeatCount = static_cast<int8_t>(repeatCount);
    p->PassBytes = p->PieceDecoder.Method == SOUND_DECODER_ACM ? -1 : AlignToFormatBlock(PiecePcmBytes(&p->PieceDecoder), &format);
    ++sound->PieceCount;
    CountTotalSamples(sound);
    return 0;
}

int AddStreamSoundFile(const char* path, int repeatCount, int handle, int source, int ringSource) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    const FileHandle file = FileOpen(path, 0, 1, 0);
    if (file == 0) {
        AddLogTextF("右記のＷＡＶファイルのロードに失敗しました：%s \n", path);
        return -1;
    }
    DataStream stream = {g_FileStreamFuncs, static_cast<StreamHandle>(file)};
    int copied = 0;
    if (AddSreamSound(&stream, repeatCount, handle, source, &copied, ringSource) != 0) {
        FileClose(file);
        AddLogTextF("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", path);
        return -1;
    }
    if (copied == 1) FileClose(file);
    sound->PieceOwnsStream[sound->PieceCount - 1] = 1;
    return 0;
}

int AddStreamSoundImage(const void* image, int size, int repeatCount, int handle, int source, int ringSource) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    // A caller's image is always copied.
    if (source == STREAM_SOURCE_STREAM) source = STREAM_SOURCE_COPY;
    DataStream stream = {g_MemStreamFuncs, OpenMemStream(image, size)};
    if (stream.Handle == 0) {
        AddLogTextF("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
        return -1;
    }
    int copied = 0;
    if (AddSreamSound(&stream, repeatCount, handle, source, &copied, ringSource) != 0) {
        CloseMemStream(stream.Handle);
        AddLogTextF("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
        return -1;
    }
    if (copied == 1) CloseMemStream(stream.Handle);
    sound->PieceOwnsStream[sound->PieceCount - 1] = 1;
    return 0;
}

static SoundData* RingOwner(SoundData* sound) {
    return sound->RingSource == -1 ? sound : GetSoundData(sound->RingSource);
}

// A stream whose ring has since held another stream's data must fill it afresh.
static bool HoldsOwnData(int handle, SoundData* sound) {
    SoundData* owner = RingOwner(sound);
    return sound->Primed == 1 && owner != nullptr && owner->RingFiller == handle;
}

// A piece that starts again, or a stream that goes on from a byte, must hear the data from exactly
// there: the decoder's tolerance for short seeks would leave it a few bytes on. 0, or -1 when the
// decoder cannot get there (it then delivers nothing).
static int SeekPieceTo(SoundData* sound, int piece, int byte) {
    return SeekSoundDecoderExactly(&sound->Pieces[piece].PieceDecoder, byte / sound->Format.nBlockAlign);
}

// A pass over every piece without one byte of PCM: more ends of pieces in a row than the pieces
// have plays. Looping play would go round such data for ever.
static int EmptyAdvanceLimit(const SoundData* sound) {
    int plays = 1;
    for (int i = 0; i < sound->PieceCount; ++i)
        plays += sound->Pieces[i].RepeatCount < 0 ? 1 : sound->Pieces[i].RepeatCount + 1;
    return plays;
}

// Where the data goes on at the end of a piece's data, as the refill writes it and as the
// listener hears it: the piece again (a repeat, or its loop start for a piece repeated for ever),
// the next piece, the first piece again in looping play, or the end.
enum PieceEndStep { STEP_REPEAT, STEP_NEXT_PIECE, STEP_PIECE_LOOP, STEP_DATA_LOOP, STEP_END };

static PieceEndStep StepPastPieceEnd(const SoundData* sound, int* piece, int* plays, int* pos) {
    ++*plays;
    if (*piece < sound->PieceCount) {
        const StreamSoundPiece& p = sound->Pieces[*piece];
        if (p.RepeatCount == -1) {
            *pos = p.LoopStart * sound->Format.nBlockAlign;
            return STEP_PIECE_LOOP;
        }
        if (p.RepeatCount >= *plays) {
            *pos = 0;
            return STEP_REPEAT;
        }
        ++*piece;
        *plays = 0;
        *pos = 0;
        if (*piece < sound->PieceCount) return STEP_NEXT_PIECE;
    }
    *plays = 0;
    *pos = 0;
    if (SoundPlayTypeLoops(sound->PlayType)) {
        *piece = 0;
        return STEP_DATA_LOOP;
    }
    *piece = sound->PieceCount;
    return STEP_END;
}

// Moves the listener on by the bytes the cursor passed; one that reaches the end of a piece's data
// stands where the data goes on. Pieces that play nothing in a whole pass over the data leave it
// where it is: only silence follows there.
static void HearStreamBytes(SoundData* sound, uint32_t bytes) {
    int emptyEnds = 0;
    while (sound->HeardPiece < sound->PieceCount) {
        const int size = sound->Pieces[sound->HeardPiece].PassBytes;
        // A codec's piece whose end the refill has not met yet: the listener is still inside it.
        if (size < 0) break;
        const uint32_t left = size > sound->HeardPos ? static_cast<uint32_t>(size - sound->HeardPos) : 0;
        if (bytes < left) {
            sound->HeardPos += static_cast<int>(bytes);
            return;
        }
        bytes -= left;
        emptyEnds = left > 0 ? 0 : emptyEnds + 1;
        if (emptyEnds > EmptyAdvanceLimit(sound)) return;
        const PieceEndStep step = StepPastPieceEnd(sound, &sound->HeardPiece, &sound->HeardPlays, &sound->HeardPos);
        if (step == STEP_PIECE_LOOP || step == STEP_DATA_LOOP) sound->HeardShift = 0;
    }
    const uint32_t room = static_cast<uint32_t>(INT_MAX - sound->HeardPos);
    sound->HeardPos += static_cast<int>(bytes < room ? bytes : room);
}

// The played bytes of the listener's place: from the start of the data, or of the latest loop
// round; for a piece repeated for ever that has gone round, its data position; after the end, the
// data and the silence heard since.
static uint32_t HeardBytes(const SoundData* sound) {
    const int piece = sound->HeardPiece;
    if (piece < sound->PieceCount && sound->Pieces[piece].RepeatCount == -1 && sound->HeardPlays > 0)
        return static_cast<uint32_t>(sound->HeardPos) + sound->HeardShift;
    uint32_t bytes = 0;
    for (int i = 0; i < piece && i < sound->PieceCount; ++i) {
        const StreamSoundPiece& p = sound->Pieces[i];
        const uint32_t passes = p.RepeatCount > 0 ? static_cast<uint32_t>(p.RepeatCount) + 1 : 1;
        bytes += static_cast<uint32_t>(p.PassBytes > 0 ? p.PassBytes : 0) * passes;
    }
    if (piece < sound->PieceCount) {
        const int size = sound->Pieces[piece].PassBytes;
        bytes += static_cast<uint32_t>(sound->HeardPlays) * static_cast<uint32_t>(size > 0 ? size : 0);
    }
    return bytes + static_cast<uint32_t>(sound->HeardPos) + sound->HeardShift;
}

// Brings the current piece's decoder to where the refill goes on. A piece whose decoder cannot get
// there (a codec that fails on the way) has nothing more to give in this pass: the refill and the
// listener, who stand at the same byte here, both go on where the data goes on at the piece's end,
// so that the part that cannot be had is neither played from elsewhere nor counted as heard.
static void SeekToTheRefillPlace(SoundData* sound) {
    for (int tries = EmptyAdvanceLimit(sound); sound->CurPiece < sound->PieceCount && tries > 0; --tries) {
        if (SeekPieceTo(sound, sound->CurPiece, sound->PiecePos) == 0) return;
        const uint32_t heard = HeardBytes(sound);
        const PieceEndStep step = StepPastPieceEnd(sound, &sound->CurPiece, &sound->PiecePlays, &sound->PiecePos);
        if (step == STEP_DATA_LOOP || step == STEP_END) sound->EndReached = 1;
        sound->HeardPiece = sound->CurPiece;
        sound->HeardPlays = sound->PiecePlays;
        sound->HeardPos = sound->PiecePos;
        // What was heard stays counted and what was given up is not: the count goes on from there,
        // unless the step starts a new round of a loop, whose count starts afresh.
        sound->HeardShift = 0;
        if (step != STEP_PIECE_LOOP && step != STEP_DATA_LOOP) sound->HeardShift = heard - HeardBytes(sound);
        sound->PlayedBytes = HeardBytes(sound);
    }
}

int PrimeStreamSound(int handle) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    SoundBuffer* ring = nullptr;
    if (sound->Kind != SOUND_KIND_STREAM || IsStreamSoundPlaying(handle) == 1 ||
        GetStreamSoundBuffer(handle, sound, &ring, 0) != 0 || HoldsOwnData(handle, sound))
        return 0;
    SoundBufferSetPosition(ring, 0);
    sound->WritePos = kRingUnwritten;
    sound->Boundary = -1;
    sound->LastCursor = 0;
    sound->Draining = 0;
    // The ring is filled from where the listener is: the start of the data after a reset, or, for a
    // stream whose ring another stream took, the byte it was last heard at (the lead it had written
    // was never heard). Restarts written in a lost lead are gone with it.
    sound->RestartPending = 0;
    if (sound->HeardPiece < sound->PieceCount) {
        sound->CurPiece = sound->HeardPiece;
        sound->PiecePlays = sound->HeardPlays;
        sound->PiecePos = sound->HeardPos;
        SeekToTheRefillPlace(sound);
    } else {
        sound->CurPiece = sound->PieceCount;
        sound->PiecePlays = 0;
        sound->PiecePos = 0;
    }
    sound->Primed = 1;
    RingOwner(sound)->RingFiller = handle;
    RefillStreamSound(handle);
    return 0;
}

static void ResetStream(SoundData* sound) {
    sound->CurPiece = 0;
    sound->PiecePlays = 0;
    sound->PiecePos = 0;
    sound->PlayedBytes = 0;
    sound->RestartPending = 0;
    sound->Primed = 0;
    sound->HeardPiece = 0;
    sound->HeardPlays = 0;
    sound->HeardPos = 0;
    sound->HeardShift = 0;
}

// Whether a start goes back to the start of the data instead of on from where the listener is.
static bool StartsFromTheTop(SoundData* sound, int playType, int fromTop) {
    // The ring holds the end of the data as the other loop class writes it.
    if (sound->EndReached == 1 && SoundPlayTypeLoops(playType) != SoundPlayTypeLoops(sound->PlayType)) return true;
    const bool atTop = sound->HeardPiece == 0 && sound->HeardPlays == 0 && sound->HeardPos == 0;
    if (fromTop == 1 && !atTop) return true;
    // A stream that has stopped after its end has nothing left to go on with. One that still
    // drains goes on where it was heard: from its ring, or, when another stream has filled the
    // ring since, from the listener's place, which after the end gives only the silence.
    const bool ended = sound->HeardPiece >= sound->PieceCount || sound->CurPiece >= sound->PieceCount;
    return ended && sound->Draining == 0;
}

int StartStreamSound(int handle, int playType, int fromTop) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    SoundBuffer* ring = nullptr;
    if (GetStreamSoundBuffer(handle, sound, &ring, 1) != 0) return -1;
    if (fromTop == 0 && IsStreamSoundPlaying(handle) == 1) return 0;
    HaltStreamSound(handle);
    if (StartsFromTheTop(sound, playType, fromTop)) {
        sound->EndReached = 0;
        ResetStream(sound);
    }
    // Without a reset the ring still holds what was written, the end of the data too where it was
    // reached, so the flag stays for a later start in the other loop class.
    sound->PlayType = playType;
    PrimeStreamSound(handle);
    SoundBufferPlay(ring, 1);
    if (playType == SOUND_PLAY_NORMAL) {
        while (g_SoundDriver.PumpMessages() == 0 && IsSoundPlaying(handle) == 1) {
        }
    }
    return 0;
}

int IsStreamSoundPlaying(int handle) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    SoundBuffer* ring = nullptr;
    if (GetStreamSoundBuffer(handle, sound, &ring, 0) != 0) return 0;
    DWORD status = 0;
    SoundBufferGetStatus(ring, &status);
    return (status & kSoundStatusPlaying) ? 1 : 0;
}

int HaltStreamSound(int handle) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    UpdateStreamPlayedBytes(handle, 0xFFFFFFFFu);
    SoundBuffer* ring = nullptr;
    if (GetStreamSoundBuffer(handle, sound, &ring, 0) != 0) return 0;
    if (sound->RingSource != -1) {
        SoundData* owner = GetSoundData(sound->RingSource);
        if (owner != nullptr) owner->RingUser = -1;
    }
    DWORD status = 0;
    if (SoundBufferGetStatus(ring, &status) != 0) return -1;
    if (status & kSoundStatusPlaying) SoundBufferStop(ring);
    return 0;
}

int UpdateStreamPlayedBytes(int handle, uint32_t cursor) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    SoundBuffer* ring = nullptr;
    if (sound->Kind != SOUND_KIND_STREAM || GetStreamSoundBuffer(handle, sound, &ring, 0) != 0 || sound->Primed == 0)
        return 0;
    // The cursor on a ring that another stream has filled since is that stream's play, not ours:
    // counting it would move the play time and the point a resume starts from.
    if (!HoldsOwnData(handle, sound)) return 0;
    uint32_t p = cursor;
    if (cursor == 0xFFFFFFFFu) {
        DWORD play = 0;
        SoundBufferGetPosition(ring, &play, nullptr);
        p = play;
    }
    if (p == sound->LastCursor) return 0;
    const uint32_t last = sound->LastCursor, l = sound->RestartRingPos, r = static_cast<uint32_t>(sound->RingSize);
    const bool passedRestart = last < p ? (last < l && l <= p) : (l > last || l <= p);
    if (sound->RestartPending == 1 && passedRestart) sound->RestartPending = 0;
    HearStreamBytes(sound, ForwardDistance(last, p, r));
    sound->PlayedBytes = HeardBytes(sound);
    sound->LastCursor = p;
    return 0;
}

int GetStreamSoundPlayTime(int handle) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    UpdateStreamPlayedBytes(handle, 0xFFFFFFFFu);
    const double ms = static_cast<double>(sound->PlayedBytes) * 1000.0 / sound->Format.nAvgBytesPerSec;
    const int played = static_cast<int>(ms);
    const int duration = GetSoundDuration(handle);
    return played < duration ? played : duration;
}

static uint32_t LockNextWrite(const RingLock* lock, uint32_t ringSize) {
    if (lock->FirstLeft > 0 || lock->SecondBytes == 0) {
        const uint32_t at = lock->Start + lock->FirstBytes - lock->FirstLeft;
        return at >= ringSize ? at - ringSize : at;
    }
    return lock->SecondBytes - lock->SecondLeft;
}

void FillStreamSilence(SoundData* sound, RingLock* lock, uint32_t bytes) {
    const int value = sound->Format.wBitsPerSample == 8 ? 128 : 0;
    uint32_t n = lock->FirstLeft < bytes ? lock->FirstLeft : bytes;
    MemFill(lock->First + lock->FirstWritten, value, n);
    lock->FirstWritten += n;
    lock->FirstLeft -= n;
    bytes -= n;
    n = lock->SecondLeft < bytes ? lock->SecondLeft : bytes;
    if (n > 0) MemFill(lock->Second + lock->SecondWritten, value, n);
    lock->SecondWritten += n;
    lock->SecondLeft -= n;
}

// Takes the last `bytes` written back out of the lock (the second part holds the latest).
static void UnwriteLock(RingLock* lock, uint32_t bytes) {
    const uint32_t second = bytes < lock->SecondWritten ? bytes : lock->SecondWritten;
    lock->SecondWritten -= second;
    lock->SecondLeft += second;
    lock->FirstWritten -= bytes - second;
    lock->FirstLeft += bytes - second;
}

// A piece plays its whole sample blocks only. A stray tail shorter than a block, as a cut-off or
// odd-sized "data" chunk leaves, would shift every later sample: a loop restart or the next piece
// would start inside a block (bytes of two neighbouring samples, left and right swapped). Where
// the PCM size is exact (plain PCM, Ogg Vorbis) the read stops at its last whole block, measured
// from the decoder's own position, as a seek of a few bytes may leave it standing where it was. A
// codec's size is its own estimate and may fall short of what it delivers: such a piece plays all
// its output, and only the part block at its end is taken back.
uint32_t ReadStreamPieceData(RingLock* lock, SoundDecoder* decoder, uint32_t bytes) {
    const bool exact = decoder->Method != SOUND_DECODER_ACM;
    if (exact) {
        const int left = AlignToFormatBlock(PiecePcmBytes(decoder), &decoder->OutFormat) - decoder->PcmPos;
        if (left <= 0) return 0;
        if (bytes > static_cast<uint32_t>(left)) bytes = static_cast<uint32_t>(left);
    }
    uint32_t total = 0;
    while (total < bytes) {
        const bool first = lock->FirstLeft > 0;
        uint32_t& left = first ? lock->FirstLeft : lock->SecondLeft;
        uint32_t& written = first ? lock->FirstWritten : lock->SecondWritten;
        if (left == 0) break;
        BYTE* at = (first ? lock->First : lock->Second) + written;
        const uint32_t want = bytes - total < left ? bytes - total : left;
        const int got = ReadSoundDecoder(decoder, at, static_cast<int>(want));
        if (got <= 0) break;
        written += static_cast<uint32_t>(got);
        left -= static_cast<uint32_t>(got);
        total += static_cast<uint32_t>(got);
    }
    const int block = decoder->OutFormat.nBlockAlign;
    if (!exact && decoder->AtEnd == 1 && block > 1) {
        const uint32_t tail = static_cast<uint32_t>(decoder->PcmPos % block);
        const uint32_t drop = tail < total ? tail : total;
        UnwriteLock(lock, drop);
        total -= drop;
    }
    return total;
}

int AdvanceStreamPiece(SoundData* sound, RingLock* lock, uint32_t cursor) {
    const uint32_t ringSize = static_cast<uint32_t>(sound->RingSize);
    // A codec's piece is as long as what it delivered, known once it has been read to its end.
    if (sound->CurPiece < sound->PieceCount && sound->Pieces[sound->CurPiece].PassBytes < 0)
        sound->Pieces[sound->CurPiece].PassBytes = sound->PiecePos;
    const PieceEndStep step = StepPastPieceEnd(sound, &sound->CurPiece, &sound->PiecePlays, &sound->PiecePos);
    if (step == STEP_DATA_LOOP || step == STEP_END) sound->EndReached = 1;
    if (step == STEP_END) {
        sound->Draining = 1;
        sound->EndRingPos = LockNextWrite(lock, ringSize);
        sound->EndCursor = cursor;
        // The rest of the lock is what data would have filled: silence there, so that a pump that
        // stalls after the end plays silence for as long as it would have played data.
        FillStreamSilence(sound, lock, lock->FirstLeft + lock->SecondLeft);
        return -1;
    }
    if (step == STEP_PIECE_LOOP || step == STEP_DATA_LOOP) {
        sound->RestartBase = sound->PiecePos;
        sound->RestartPending = 1;
        sound->RestartRingPos = LockNextWrite(lock, ringSize);
    }
    return SeekPieceTo(sound, sound->CurPiece, sound->PiecePos) == 0 ? 0 : 1;
}

static bool LockRing(SoundBuffer* ring, uint32_t at, uint32_t bytes, RingLock* lock) {
    MemFill(lock, 0, sizeof(*lock));
    lock->Start = at;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (SoundBufferLock(ring, at, bytes, &first, &firstBytes, &second, &secondBytes) != 0) return false;
    lock->First = static_cast<BYTE*>(first);
    lock->Second = static_cast<BYTE*>(second);
    lock->FirstBytes = lock->FirstLeft = firstBytes;
    lock->SecondBytes = lock->SecondLeft = second != nullptr ? secondBytes : 0;
    return true;
}

static void UnlockRing(SoundBuffer* ring, const RingLock* lock) {
    SoundBufferUnlock(ring, lock->First, lock->FirstBytes, lock->Second, lock->SecondBytes);
}

// The lead of the first fill, four seconds in whole sample blocks: every write position lies on a
// block, so that the ring's wrap and each top-up keep the samples in place whatever the byte rate.
static int FirstFillBytes(const SoundData* sound) {
    return AlignToSoundBlock(static_cast<int>(4 * sound->Format.nAvgBytesPerSec), sound);
}

// What a top-up writes with the cursor at `play` within [B, W]: an eighth of a second while the lead
// is three seconds or more, else what brings it back to three seconds. In 64 bits: a damaged header
// may claim a byte rate whose products with 128 and with 384 pass 32 bits.
static uint32_t TopUpBytes(const SoundData* sound, uint32_t play) {
    const uint64_t avg = sound->Format.nAvgBytesPerSec;
    const uint64_t lead = ForwardDistance(play, static_cast<uint32_t>(sound->WritePos), static_cast<uint32_t>(sound->RingSize));
    const uint64_t ahead = lead * 128 / avg;
    const uint64_t bytes = ahead >= 384 ? avg / 8 : (384 - ahead) * avg / 128;
    return static_cast<uint32_t>(AlignToSoundBlock(static_cast<int>(bytes), sound));
}

static void AdvanceWritePos(SoundData* sound, uint32_t bytes) {
    int w = sound->WritePos + static_cast<int>(bytes);
    if (w >= sound->RingSize) w -= sound->RingSize;
    sound->WritePos = w;
    const int b = w - FirstFillBytes(sound);
    sound->Boundary = b < 0 ? b + sound->RingSize : b;
}

// Whether the play cursor has gone past the end of the data: it has moved further from the end
// cursor than the end lies, whatever the steps it moved in (a cursor that moves in blocks may never
// show the one offset between the end and the ring's end). Short of that, the end cursor follows
// the cursor, so that what is left to cover shrinks with every pass. Data that ended where the
// cursor stood has nothing left to play: the next pass stops it, moved or not (a stream resumed
// after it was heard to its end writes its end at the cursor).
static bool CursorPassedEnd(SoundData* sound, uint32_t p) {
    const uint32_t ringSize = static_cast<uint32_t>(sound->RingSize);
    if (sound->EndRingPos == sound->EndCursor) return true;
    if (p == sound->EndCursor) return false;
    if (ForwardDistance(sound->EndCursor, p, ringSize) > ForwardDistance(sound->EndCursor, sound->EndRingPos, ringSize))
        return true;
    sound->EndCursor = p;
    return false;
}

// Reads the pieces into the lock until it is full or the data ends; data that yields nothing in a
// whole pass gets silence for the rest of the lock instead.
static void FillFromPieces(SoundData* sound, RingLock* lock, uint32_t bytes, uint32_t cursor) {
    uint32_t written = 0;
    int emptyAdvances = 0;
    while (written < bytes && sound->Draining == 0) {
        uint32_t got = 0;
        if (sound->CurPiece < sound->PieceCount)
            got = ReadStreamPieceData(lock, &sound->Pieces[sound->CurPiece].PieceDecoder, bytes - written);
        if (got > 0) {
            sound->PiecePos += static_cast<int>(got);
            written += got;
            emptyAdvances = 0;
            continue;
        }
        int moved = AdvanceStreamPiece(sound, lock, cursor);
        // A seek that failed (a codec that fails on the way) is no end of a piece's data: it is
        // tried again, a few times, before that place is given up for silence.
        for (int tries = EmptyAdvanceLimit(sound); moved > 0 && tries > 0; --tries)
            moved = SeekPieceTo(sound, sound->CurPiece, sound->PiecePos) == 0 ? 0 : 1;
        if (moved < 0) break;
        if (moved > 0 || ++emptyAdvances > EmptyAdvanceLimit(sound)) {
            FillStreamSilence(sound, lock, bytes - written);
            break;
        }
    }
}

int RefillStreamSound(int handle) {
    SoundData* sound = StreamRecord(handle);
    if (sound == nullptr) return -1;
    SoundBuffer* ring = nullptr;
    if (sound->Kind != SOUND_KIND_STREAM || GetStreamSoundBuffer(handle, sound, &ring, 0) != 0 || sound->Primed == 0)
        return 0;
    // The ring holds another stream's data since this one lost it: nothing of ours to top up.
    if (!HoldsOwnData(handle, sound)) return 0;
    UpdateStreamPlayedBytes(handle, 0xFFFFFFFFu);
    DWORD play = 0;
    RingLock lock;
    if (sound->Draining == 1) {
        SoundBufferGetPosition(ring, &play, nullptr);
        DWORD status = 0;
        SoundBufferGetStatus(ring, &status);
        // Only a ring that plays ends here. A stream halted after its end was heard keeps draining:
        // resumed, it goes on with its silence and stops at its next pass, whether or not passes
        // came while it was halted (as one resumed after another stream had its ring does).
        if ((status & kSoundStatusPlaying) && CursorPassedEnd(sound, play)) {
            SoundBufferStop(ring);
            sound->Draining = 0;
            return 0;
        }
        SoundBufferGetPosition(ring, &play, nullptr);
        if (!CursorWithin(play, sound->Boundary, sound->WritePos)) return -1;
        // Silence is kept as far ahead as data would be while playing.
        const uint32_t bytes = TopUpBytes(sound, play);
        if (!LockRing(ring, static_cast<uint32_t>(sound->WritePos), bytes, &lock)) return 0;
        FillStreamSilence(sound, &lock, bytes);
        UnlockRing(ring, &lock);
        AdvanceWritePos(sound, bytes);
        return 0;
    }
    DWORD status = 0;
    SoundBufferGetStatus(ring, &status);
    const bool first = sound->WritePos == kRingUnwritten;
    uint32_t bytes = 0, at = 0, cursor = 0;
    if (first) {
        // Also when the ring already plays (a first fill whose lock failed): the cursor stood at 0.
        bytes = static_cast<uint32_t>(FirstFillBytes(sound));
    } else if (!(status & kSoundStatusPlaying)) {
        return 0;
    } else {
        SoundBufferGetPosition(ring, &play, nullptr);
        if (!CursorWithin(play, sound->Boundary, sound->WritePos)) return -1;
        bytes = TopUpBytes(sound, play);
        at = static_cast<uint32_t>(sound->WritePos);
        cursor = play;
    }
    if (!LockRing(ring, at, bytes, &lock)) return 0;
    FillFromPieces(sound, &lock, bytes, cursor);
    UnlockRing(ring, &lock);
    if (first) {
        sound->WritePos = static_cast<int>(bytes);
        sound->Boundary = 0;
    } else {
        AdvanceWritePos(sound, bytes);
    }
    return 0;
}

int RefillAllStreamSounds() {
    if (g_SoundSystem.DirectSoundObject == nullptr) return -1;
    for (HandleListNode* n = g_SoundSystem.StreamListHead.next; n != nullptr && n != &g_SoundSystem.StreamListTail;) {
        HandleListNode* next = n->next;
        RefillStreamSound(n->handle);
        n = next;
    }
    return 0;
}
