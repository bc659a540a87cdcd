// The three pieces of background music, written note by note into standard MIDI files of type 1
// (a tempo track and one track per part) that loop cleanly. No state. Called by make_assets
// through MakeMusic.
#include <string>
#include <vector>

#include "asset_writer.h"

namespace {

constexpr int kTicksPerBeat = 480;

struct NoteEvent {
    int Tick;
    int Order;  // note-offs before note-ons at the same tick
    uint8_t Status, Data1, Data2;
};

struct Track {
    std::vector<NoteEvent> Events;
    std::vector<uint8_t> Head;  // name, program: events at tick 0 before the notes
};

void PutVarLength(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while (v >>= 7) bytes[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
    while (n > 0) out->push_back(bytes[--n]);
}

void AddNote(Track* t, int channel, int tick, int length, int key, int velocity) {
    t->Events.push_back({tick, 1, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                         static_cast<uint8_t>(velocity)});
    t->Events.push_back({tick + length, 0, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
}

Track MakeTrack(const char* name, int channel, int program, int volume) {
    Track t;
    t.Head.push_back(0);
    t.Head.insert(t.Head.end(), {0xFF, 0x03});
    PutVarLength(&t.Head, static_cast<uint32_t>(std::string(name).size()));
    t.Head.insert(t.Head.end(), name, name + std::string(name).size());
    if (channel != 9) t.Head.insert(t.Head.end(), {0, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)});
    t.Head.insert(t.Head.end(), {0, static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(volume)});
    return t;
}

std::vector<uint8_t> EncodeTrack(Track t, int endTick) {
    // Stable insertion sort by tick and order keeps the written order of equal events.
    std::vector<NoteEvent>& e = t.Events;
    for (size_t i = 1; i < e.size(); ++i) {
        for (size_t j = i; j > 0 && (e[j - 1].Tick > e[j].Tick || (e[j - 1].Tick == e[j].Tick && e[j - 1].Order > e[j].Order)); --j) {
            const NoteEvent swap = e[j - 1];
            e[j - 1] = e[j];
            e[j] = swap;
        }
    }
    std::vector<uint8_t> body = t.Head;
    int now = 0;
    for (const NoteEvent& n : e) {
        PutVarLength(&body, static_cast<uint32_t>(n.Tick - now));
        body.insert(body.end(), {n.Status, n.Data1, n.Data2});
        now = n.Tick;
    }
    PutVarLength(&body, static_cast<uint32_t>(endTick > now ? endTick - now : 0));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out = {'M', 'T', 'r', 'k'};
    PutBe32(&out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> EncodeSong(int beatsPerMinute, const std::vector<Track>& parts, int endTick) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    PutBe32(&out, 6);
    PutBe16(&out, 1);
    PutBe16(&out, static_cast<uint32_t>(parts.size() + 1));
    PutBe16(&out, kTicksPerBeat);
    Track tempo;
    const uint32_t microseconds = 60000000u / static_cast<uint32_t>(beatsPerMinute);
    tempo.Head = {0, 0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16), static_cast<uint8_t>(microseconds >> 8),
                  static_cast<uint8_t>(microseconds), 0, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
    const std::vector<uint8_t> tempoTrack = EncodeTrack(tempo, endTick);
    out.insert(out.end(), tempoTrack.begin(), tempoTrack.end());
    for (const Track& t : parts) {
        const std::vector<uint8_t> bytes = EncodeTrack(t, endTick);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// A chord: root key and the three keys of its triad (or seventh) above.
struct Chord {
    int Root;
    int Tones[4];
};

// scene02: a calm theme for the title, 96 beats per minute, C major, piano over strings and bass.
std::vector<uint8_t> ComposeCalmTheme() {
    const Chord chords[8] = {{48, {60, 64, 67, 72}}, {45, {57, 60, 64, 69}}, {41, {57, 60, 65, 69}},
                             {43, {55, 59, 62, 67}}, {48, {60, 64, 67, 71}}, {40, {59, 64, 67, 71}},
                             {41, {57, 60, 65, 69}}, {43, {55, 59, 62, 65}}};
    // The melody, one bar per chord: (beat offset in eighths, length in eighths, key).
    struct Note {
        int At, Length, Key;
    };
    const std::vector<Note> melody[8] = {
        {{0, 3, 76}, {3, 1, 74}, {4, 2, 72}, {6, 2, 74}},
        {{0, 4, 76}, {4, 2, 79}, {6, 2, 76}},
        {{0, 3, 77}, {3, 1, 76}, {4, 2, 74}, {6, 2, 72}},
        {{0, 6, 74}, {6, 2, 71}},
        {{0, 3, 72}, {3, 1, 74}, {4, 2, 76}, {6, 2, 79}},
        {{0, 4, 83}, {4, 2, 79}, {6, 2, 76}},
        {{0, 3, 77}, {3, 1, 79}, {4, 2, 81}, {6, 2, 77}},
        {{0, 4, 74}, {4, 4, 71}},
    };
    Track piano = MakeTrack("Piano", 0, 0, 100);
    Track strings = MakeTrack("Strings", 1, 48, 70);
    Track bass = MakeTrack("Bass", 2, 32, 96);
    const int bar = 4 * kTicksPerBeat, eighth = kTicksPerBeat / 2;
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 8; ++b) {
            const int start = (round * 8 + b) * bar;
            for (const Note& n : melody[b]) AddNote(&piano, 0, start + n.At * eighth, n.Length * eighth - 20, n.Key, 84 + 8 * (n.At == 0));
            for (int k = 0; k < 3; ++k) AddNote(&strings, 1, start, bar - 10, chords[b].Tones[k], 58);
            AddNote(&bass, 2, start, 3 * kTicksPerBeat - 20, chords[b].Root, 90);
            AddNote(&bass, 2, start + 3 * kTicksPerBeat, kTicksPerBeat - 20, chords[b].Root + 7, 80);
            // The second time round the piano adds broken chords under the tune.
            if (round == 1) {
                for (int e = 0; e < 8; ++e) AddNote(&piano, 0, start + e * eighth, eighth - 20, chords[b].Tones[e % 4] - 12, 52);
            }
        }
    }
    return EncodeSong(96, {piano, strings, bass}, 16 * bar);
}

// scene12: a lively piece, 138 beats per minute, A minor, lead, bass and drums.
std::vector<uint8_t> ComposeLivelyTheme() {
    const Chord chords[4] = {{45, {69, 72, 76, 81}}, {41, {69, 72, 77, 81}}, {48, {67, 72, 76, 79}}, {43, {67, 71, 74, 79}}};
    Track lead = MakeTrack("Lead", 0, 81, 92);
    Track bass = MakeTrack("Bass", 1, 38, 100);
    Track drums = MakeTrack("Drums", 9, 0, 100);
    const int bar = 4 * kTicksPerBeat, sixteenth = kTicksPerBeat / 4;
    // Lead rhythm in sixteenths (start, length) and which chord tone each note takes.
    const int rhythm[][2] = {{0, 3}, {3, 1}, {4, 2}, {6, 2}, {8, 3}, {11, 1}, {12, 4}};
    const int pick[4][7] = {{2, 1, 0, 1, 2, 3, 2}, {3, 2, 1, 2, 0, 1, 2}, {1, 2, 3, 2, 1, 0, 1}, {0, 1, 2, 3, 3, 2, 1}};
    for (int b = 0; b < 16; ++b) {
        const Chord& c = chords[b % 4];
        const int start = b * bar;
        const int variation = b / 4;
        for (int n = 0; n < 7; ++n) {
            const int tone = pick[(b + variation) % 4][n];
            const int key = c.Tones[tone] + (variation == 2 ? 12 : 0) - (variation == 3 && n == 6 ? 12 : 0);
            if (variation == 0 && n >= 5) continue;  // the first lines leave room to answer
            AddNote(&lead, 0, start + rhythm[n][0] * sixteenth, rhythm[n][1] * sixteenth - 15, key, 90 + 10 * (n == 0));
        }
        for (int e = 0; e < 8; ++e) {
            const int key = c.Root - 12 + (e % 4 == 3 ? 12 : 0);
            AddNote(&bass, 1, start + e * 2 * sixteenth, 2 * sixteenth - 20, key, e % 2 == 0 ? 100 : 80);
        }
        for (int s = 0; s < 16; ++s) {
            const int tick = start + s * sixteenth;
            if (s % 8 == 0 || (s == 10 && b % 2 == 1)) AddNote(&drums, 9, tick, sixteenth, 36, 110);  // kick
            if (s % 8 == 4) AddNote(&drums, 9, tick, sixteenth, 38, 100);                            // snare
            if (s % 2 == 0) AddNote(&drums, 9, tick, sixteenth, 42, s % 4 == 0 ? 80 : 60);           // hat
        }
        if (b % 4 == 3) AddNote(&drums, 9, start + 14 * sixteenth, sixteenth, 38, 90);
    }
    AddNote(&drums, 9, 0, kTicksPerBeat, 49, 100);  // a crash at the top of each loop
    return EncodeSong(138, {lead, bass, drums}, 16 * bar);
}

// tower01: a slow, dark piece, 76 beats per minute, D minor arpeggios on organ over a low choir.
std::vector<uint8_t> ComposeTowerTheme() {
    const Chord chords[8] = {{38, {62, 65, 69, 74}}, {46, {62, 65, 70, 74}}, {43, {62, 67, 70, 74}}, {45, {61, 64, 69, 73}},
                             {38, {62, 65, 69, 72}}, {43, {62, 67, 70, 74}}, {41, {60, 65, 69, 72}}, {45, {61, 64, 67, 69}}};
    Track organ = MakeTrack("Harpsichord", 0, 6, 86);
    Track choir = MakeTrack("Choir", 1, 52, 72);
    Track bell = MakeTrack("Bell", 2, 14, 70);
    const int bar = 4 * kTicksPerBeat, eighth = kTicksPerBeat / 2;
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 8; ++b) {
            const Chord& c = chords[b];
            const int start = (round * 8 + b) * bar;
            for (int e = 0; e < 8; ++e) AddNote(&organ, 0, start + e * eighth, eighth - 10, c.Tones[pattern[e]] - 12, 70 + 10 * (e == 0));
            AddNote(&choir, 1, start, bar - 10, c.Root + 12, 64);
            AddNote(&choir, 1, start, bar - 10, c.Tones[1], 56);
            if (round == 1 && b % 2 == 0) AddNote(&bell, 2, start, 2 * kTicksPerBeat, c.Tones[3] + 12, 66);
            if (round == 1 && b % 2 == 1) AddNote(&bell, 2, start + kTicksPerBeat, 2 * kTicksPerBeat, c.Tones[2] + 12, 58);
        }
    }
    return EncodeSong(76, {organ, choir, bell}, 16 * bar);
}

}  // namespace

int MakeMusic(const std::string& outDir) {
    int result = 0;
    result |= WriteWholeFile(outDir + "/bgm/scene02.MID", ComposeCalmTheme());
    result |= WriteWholeFile(outDir + "/bgm/scene12.MID", ComposeLivelyTheme());
    result |= WriteWholeFile(outDir + "/bgm/tower01.MID", ComposeTowerTheme());
    return result;
}
