// The game's sound effects, synthesised: short mono 16-bit PCM WAVE files at 22050 samples per
// second, or 11025 where the name ends in "@11". No state. Called by make_assets through
// MakeSounds.
#include <cmath>
#include <string>
#include <vector>

#include "asset_writer.h"

namespace {

struct Voice {
    int Rate;
    std::vector<double> Samples;  // -1 to 1
};

Voice MakeVoice(int rate, double seconds) {
    return Voice{rate, std::vector<double>(static_cast<size_t>(rate * seconds), 0.0)};
}

// Exponential-looking decay without exp: (1 - t / length) raised to a power, 0 after length.
double Decay(double t, double length, int sharpness) {
    double v = 1 - t / length;
    if (v <= 0) return 0;
    double r = 1;
    for (int i = 0; i < sharpness; ++i) r *= v;
    return r;
}
double Attack(double t, double length) { return t >= length ? 1 : t / length; }

// A sine partial whose frequency glides linearly from f0 to f1 over the voice.
void AddTone(Voice* v, double start, double length, double f0, double f1, double level, int sharpness) {
    double phase = 0;
    const int first = static_cast<int>(start * v->Rate);
    const int count = static_cast<int>(length * v->Rate);
    for (int i = 0; i < count && first + i < static_cast<int>(v->Samples.size()); ++i) {
        const double t = static_cast<double>(i) / v->Rate;
        const double f = f0 + (f1 - f0) * (t / length);
        phase += 2 * kPi * f / v->Rate;
        if (phase > 2 * kPi) phase -= 2 * kPi;
        v->Samples[first + i] += level * Sine(phase) * Decay(t, length, sharpness) * Attack(t, 0.002);
    }
}

// Noise through a resonant band-pass whose centre glides from f0 to f1.
void AddNoise(Voice* v, uint32_t seed, double start, double length, double f0, double f1, double q, double level,
              int sharpness) {
    NoiseSource noise{seed};
    double low = 0, band = 0;
    const int first = static_cast<int>(start * v->Rate);
    const int count = static_cast<int>(length * v->Rate);
    for (int i = 0; i < count && first + i < static_cast<int>(v->Samples.size()); ++i) {
        const double t = static_cast<double>(i) / v->Rate;
        // The state-variable filter is stable only well below the sample rate.
        const double f = std::fmin(f0 + (f1 - f0) * (t / length), v->Rate * 0.15);
        const double k = 2 * Sine(kPi * f / v->Rate);
        const double in = NoiseSigned(&noise);
        low += k * band;
        const double high = in - low - band / q;
        band += k * high;
        v->Samples[first + i] += level * band * Decay(t, length, sharpness) * Attack(t, 0.001);
    }
}

std::vector<uint8_t> EncodeWave(const Voice& v) {
    // Scale to the loudest sample, leaving a little headroom.
    double peak = 1e-9;
    for (const double s : v.Samples) peak = std::fmax(peak, std::fabs(s));
    const double gain = 0.89 / peak;
    const uint32_t dataBytes = static_cast<uint32_t>(v.Samples.size() * 2);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLe32(&out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe32(&out, 16);
    PutLe16(&out, 1);  // PCM
    PutLe16(&out, 1);  // mono
    PutLe32(&out, static_cast<uint32_t>(v.Rate));
    PutLe32(&out, static_cast<uint32_t>(v.Rate * 2));
    PutLe16(&out, 2);
    PutLe16(&out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe32(&out, dataBytes);
    for (const double s : v.Samples) {
        const double scaled = std::floor(s * gain * 32767 + 0.5);
        const int sample = static_cast<int>(std::fmax(-32768, std::fmin(32767, scaled)));
        PutLe16(&out, static_cast<uint32_t>(sample) & 0xFFFF);
    }
    return out;
}

// A match: two bright bell notes a fourth apart.
Voice MatchSound() {
    Voice v = MakeVoice(22050, 0.32);
    AddTone(&v, 0.00, 0.20, 1318.5, 1318.5, 0.6, 3);
    AddTone(&v, 0.00, 0.12, 2637.0, 2637.0, 0.15, 4);
    AddTone(&v, 0.07, 0.25, 1760.0, 1760.0, 0.6, 3);
    AddTone(&v, 0.07, 0.15, 3520.0, 3520.0, 0.15, 4);
    return v;
}

// An explosion: a falling thump under a burst of dark noise.
Voice ExplodeSound() {
    Voice v = MakeVoice(22050, 0.45);
    AddNoise(&v, 41, 0.0, 0.45, 1800, 300, 0.8, 1.0, 3);
    AddTone(&v, 0.0, 0.30, 140, 45, 0.8, 2);
    return v;
}

// A landing: a short wooden knock.
Voice LandSound() {
    Voice v = MakeVoice(22050, 0.09);
    AddTone(&v, 0.0, 0.09, 700, 420, 0.8, 4);
    AddTone(&v, 0.0, 0.04, 1900, 1500, 0.25, 4);
    AddNoise(&v, 7, 0.0, 0.02, 3000, 3000, 1.5, 0.3, 2);
    return v;
}

// A chain step: a quick swish that ends on a ringing blade.
Voice SwordSound() {
    Voice v = MakeVoice(22050, 0.38);
    AddNoise(&v, 99, 0.0, 0.16, 1200, 6000, 3.0, 0.7, 1);
    AddTone(&v, 0.10, 0.28, 2960, 2960, 0.35, 3);
    AddTone(&v, 0.10, 0.22, 4437, 4437, 0.15, 3);
    AddTone(&v, 0.10, 0.20, 1480, 1480, 0.2, 3);
    return v;
}

// The bonus: a rising glitter of five notes, at 11025 samples per second.
Voice BonusSound() {
    Voice v = MakeVoice(11025, 0.50);
    const double notes[5] = {1046.5, 1318.5, 1568.0, 2093.0, 2637.0};
    for (int k = 0; k < 5; ++k) {
        AddTone(&v, 0.06 * k, 0.22, notes[k], notes[k], 0.45, 3);
        AddTone(&v, 0.06 * k, 0.10, notes[k] * 1.5, notes[k] * 1.5, 0.1, 3);
    }
    return v;
}

// A full field breaking: a whip crack and a falling rattle.
Voice WhipSound() {
    Voice v = MakeVoice(22050, 0.40);
    AddNoise(&v, 1234, 0.0, 0.05, 5000, 2500, 2.5, 1.0, 2);
    AddNoise(&v, 555, 0.03, 0.37, 2500, 400, 1.2, 0.5, 2);
    AddTone(&v, 0.0, 0.12, 900, 220, 0.35, 2);
    return v;
}

// The clock, the cursor and decisions: a small clack.
Voice ClackSound() {
    Voice v = MakeVoice(22050, 0.10);
    AddTone(&v, 0.0, 0.10, 1250, 1150, 0.7, 4);
    AddTone(&v, 0.0, 0.05, 2710, 2600, 0.3, 4);
    AddNoise(&v, 3, 0.0, 0.015, 4000, 4000, 1.0, 0.3, 2);
    return v;
}

int Save(const std::string& outDir, const char* name, const Voice& v) {
    return WriteWholeFile(outDir + "/se/" + name, EncodeWave(v));
}

}  // namespace

int MakeSounds(const std::string& outDir) {
    int result = 0;
    result |= Save(outDir, "KEB/decide6.WAV", MatchSound());
    result |= Save(outDir, "KEB/se04.WAV", ExplodeSound());
    result |= Save(outDir, "KEB/reflect.WAV", LandSound());
    result |= Save(outDir, "RUZ/swordJ@22.WAV", SwordSound());
    result |= Save(outDir, "RUZ/swordF@11.WAV", BonusSound());
    result |= Save(outDir, "RUZ/WhipD@22.WAV", WhipSound());
    result |= Save(outDir, "RUZ/BashiC@22.WAV", ClackSound());
    return result;
}
