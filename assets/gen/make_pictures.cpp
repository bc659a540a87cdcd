// The game's pictures, drawn from code: balls, explosions, the play-screen frame, gears, chains,
// the title's logo, sand, pendulum, menu shadow, underline and cursor arrows, and the rules window.
// No state. Called by make_assets through MakePictures.
#include <cmath>
#include <string>

#include "asset_writer.h"

namespace {

Rgba Mix(Rgba a, Rgba b, double t) {
    return Rgba{a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t, a.A + (b.A - a.A) * t};
}
Rgba Scale(Rgba c, double k) { return Rgba{c.R * k, c.G * k, c.B * k, c.A}; }
Rgba WithAlpha(Rgba c, double a) { return Rgba{c.R, c.G, c.B, a}; }
Rgba Rgb(int r, int g, int b) { return Rgba{r / 255.0, g / 255.0, b / 255.0, 1.0}; }
constexpr Rgba kClear{0, 0, 0, 0};

double Length(double x, double y) { return std::sqrt(x * x + y * y); }
double Square(double v) { return v * v; }
// A bell of width w around 0: 1 at 0, 0 from |x| >= w on.
double Bell(double x, double w) {
    const double t = Clamp01(1 - Square(x / w));
    return t * t;
}
double Power(double v, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= v;
    return r;
}
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = Clamp01(t);
    return Length(px - (ax + t * dx), py - (ay + t * dy));
}
// The angle of (x, y) in radians, 0 to 2 pi, from +x towards +y; only comparisons and a series.
double Angle(double x, double y) {
    const double r = Length(x, y);
    if (r == 0) return 0;
    // acos by bisection on Cosine: slow but exact enough and the same everywhere.
    double lo = 0, hi = kPi;
    const double c = x / r;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (Cosine(mid) > c) lo = mid;
        else hi = mid;
    }
    const double a = (lo + hi) / 2;
    return y >= 0 ? a : 2 * kPi - a;
}

// A lit sphere of radius r at the origin: base colour, a soft light from the upper left.
Rgba Sphere(double x, double y, double r, Rgba base) {
    const double d = Length(x, y);
    if (d >= r) return kClear;
    const double nx = x / r, ny = y / r, nz = std::sqrt(Clamp01(1 - nx * nx - ny * ny));
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    const double diffuse = Clamp01(nx * lx + ny * ly + nz * lz);
    const double hz = nz * 0.5 + (nx * lx + ny * ly + nz * lz) * 0.5;
    const double specular = Power(Clamp01(hz), 24) * 0.9;
    Rgba c = Scale(base, 0.30 + 0.80 * diffuse);
    c = Mix(c, Rgb(255, 255, 255), specular);
    // A darker rim keeps balls apart when they touch.
    const double rim = SmoothStep(r - 2.5, r, d);
    c = Mix(c, Scale(base, 0.25), rim * 0.8);
    c.A = 1;
    return c;
}

// Balls: 6 pieces of 40 x 40; colours 0, 1 and 2 are red, green and blue as the field plays them.
Picture DrawBalls() {
    Picture p = MakePicture(240, 40, 1);
    const Rgba colours[6] = {Rgb(228, 48, 40), Rgb(52, 200, 64), Rgb(48, 96, 240),
                             Rgb(236, 208, 48), Rgb(176, 72, 220), Rgb(48, 208, 216)};
    for (int k = 0; k < 6; ++k) {
        ShadePicture(&p, 40 * k, 0, 40, 40, [&](double x, double y) { return Sphere(x - 20, y - 20, 19, colours[k]); });
    }
    return p;
}

// Explosions: 16 frames of 96 x 96, drawn added to the screen, so black is nothing. Frames 0 to 9
// are the burst; 10 to 15 let the last embers fade.
Picture DrawExplosions() {
    Picture p = MakePicture(768, 192, 0);
    for (int k = 0; k < 16; ++k) {
        const double t = k / 9.0;
        const double fade = Clamp01(1 - t * 0.85) * (k < 10 ? 1.0 : Clamp01(1 - (k - 9) / 7.0) * 0.4);
        const double ringRadius = 10 + 34 * Clamp01(t);
        const double ringWidth = 5 + 4 * Clamp01(t);
        const double flashRadius = 30 * Clamp01(1 - t * 1.6);
        const Rgba hot = Mix(Rgb(255, 255, 220), Rgb(255, 150, 40), Clamp01(t * 1.3));
        const Rgba ember = Mix(Rgb(255, 120, 30), Rgb(160, 30, 10), Clamp01(t));
        ShadePicture(&p, 96 * (k % 8), 96 * (k / 8), 96, 96, [&](double x, double y) {
            const double dx = x - 48, dy = y - 48;
            const double d = Length(dx, dy);
            double ring = Bell(d - ringRadius, ringWidth);
            double flash = flashRadius > 0 ? Clamp01(1 - d / flashRadius) : 0;
            // Twelve sparks fly out ahead of the ring.
            double spark = 0;
            for (int s = 0; s < 12; ++s) {
                const double a = s * kPi / 6 + (s % 2) * 0.2;
                const double reach = ringRadius * (1.05 + 0.12 * (s % 3));
                const double sx = Cosine(a) * reach, sy = Sine(a) * reach;
                spark += Bell(Length(dx - sx, dy - sy), 3.2);
            }
            Rgba c = Scale(ember, ring * 1.3);
            c = Mix(c, hot, Clamp01(flash * 1.2));
            c.R += spark * 0.9;
            c.G += spark * 0.8;
            c.B += spark * 0.5;
            return Rgba{Clamp01(c.R * fade), Clamp01(c.G * fade), Clamp01(c.B * fade), 1.0};
        });
    }
    return p;
}

Rgba Brass(double light) { return Mix(Rgb(92, 64, 24), Rgb(236, 204, 128), Clamp01(light)); }
Rgba Steel(double light) { return Mix(Rgb(40, 48, 64), Rgb(200, 214, 232), Clamp01(light)); }

// The play screen's frame: a 640 x 480 picture drawn over the background and under the balls. The
// ring track around (240, 240), the queue tube from the top of the ring down to the middle, and
// three plates behind the clock, score and chain; everything else is see-through.
Picture DrawFrame() {
    Picture p = MakePicture(640, 480, 1);
    const double cx = 240, cy = 240;
    ShadePicture(&p, 0, 0, 640, 480, [&](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const double r = Length(dx, dy);
        // Light from the upper left: +1 where the surface faces it.
        const double facing = r > 0 ? -(dx + dy) / (r * 1.41421356) : 0;
        Rgba c = kClear;
        // Track groove where the balls run.
        if (r >= 128 && r < 181) {
            const double depth = Bell(r - 154, 27);
            c = Mix(Rgb(6, 10, 34), Rgb(18, 26, 70), depth);
        }
        // The queue tube, from the top of the ring to below the middle.
        const bool inTube = x >= 216 && x < 264 && y >= 60 && y < 356;
        if (inTube) c = Mix(Rgb(8, 12, 38), Rgb(20, 30, 76), Bell(x - 240, 24));
        const bool tubeWall = ((x >= 210 && x < 216) || (x >= 264 && x < 270)) && y >= 60 && y < 362 &&
                              !(r >= 128 && r < 181);
        if (tubeWall) c = Steel(0.5 + 0.4 * (x < 240 ? -(x - 213) / 3 : (x - 267) / 3));
        if (x >= 210 && x < 270 && y >= 356 && y < 362) c = Steel(0.35);
        // Rims of the track, inner one broken where the tube passes.
        if (r >= 181 && r < 190) c = Steel(0.5 + 0.45 * facing * (1 - Square((r - 185.5) / 4.5)) + 0.25 * (r < 185.5));
        if (r >= 120 && r < 128 && !(x >= 210 && x < 270 && y < cy)) c = Steel(0.5 - 0.45 * facing + 0.2 * (r > 124));
        // Sockets: each cell position a shade deeper, the entry at the top left open.
        if (r >= 128 && r < 181) {
            for (int k = 0; k < 24; ++k) {
                if (k == 12) continue;
                const double a = k * 15 * kPi / 180;
                const double sx = cx + 154 * Sine(a), sy = cy + 154 * Cosine(a);
                const double d = Length(x - sx, y - sy);
                if (d < 22) c = Mix(c, Rgb(2, 4, 16), 0.55 * SmoothStep(22, 19, d));
            }
        }
        // Plates behind the clock, the score and the chain.
        for (int plate = 0; plate < 3; ++plate) {
            const double top = 78 + 120 * plate, bottom = top + 86;
            if (x >= 452 && x < 628 && y >= top && y < bottom) {
                const bool border = x < 455 || x >= 625 || y < top + 3 || y >= bottom - 3;
                c = border ? Brass(0.55 + 0.4 * (y < top + 3 || x < 455 ? 1 : -1))
                           : WithAlpha(Mix(Rgb(10, 16, 46), Rgb(30, 40, 90), (y - top) / 86), 0.72);
            }
        }
        return c;
    });
    return p;
}

// A gear of 14 teeth, 128 x 128, drawn turning about its centre.
Picture DrawGear() {
    Picture p = MakePicture(128, 128, 1);
    ShadePicture(&p, 0, 0, 128, 128, [](double x, double y) {
        const double dx = x - 64, dy = y - 64;
        const double r = Length(dx, dy);
        const double a = Angle(dx, dy);
        const double tooth = Cosine(a * 14);  // +1 at a tooth's middle
        const double outer = 54 + 8 * SmoothStep(-0.2, 0.3, tooth);
        if (r >= outer || r < 7) return kClear;
        for (int h = 0; h < 6; ++h) {
            const double ha = h * kPi / 3 + kPi / 6;
            if (Length(dx - 32 * Cosine(ha), dy - 32 * Sine(ha)) < 10) return kClear;
        }
        const double facing = r > 0 ? -(dx + dy) / (r * 1.41421356) : 0;
        double light = 0.45 + 0.25 * facing;
        if (r < 16) light = 0.75 - 0.2 * facing;
        else if (r > 46 && r < 50) light = 0.3;
        return Brass(light);
    });
    return p;
}

// Chain links, 28 x 80, seamless when stacked every 80 pixels: one link seen from the front and
// one seen edge-on.
Picture DrawChain() {
    Picture p = MakePicture(28, 80, 1);
    ShadePicture(&p, 0, 0, 28, 80, [](double x, double y) {
        Rgba best = kClear;
        for (int wrap = -1; wrap <= 1; ++wrap) {
            const double yy = y + wrap * 80;
            // Front link: an oval ring around (14, 20).
            const double ex = (x - 14) / 11.5, ey = (yy - 20) / 23.0;
            const double e = Length(ex, ey);
            if (e < 1 && e > 0.52) {
                const double band = (e - 0.52) / 0.48;
                best = Steel(0.3 + 0.6 * (1 - Square(band * 2 - 1)) - 0.2 * ex);
            }
            // Edge-on link: a bar around x 14 from y 40 to 80 with rounded ends.
            const double d = DistanceToSegment(x, yy, 14, 44, 14, 76);
            if (d < 4.2 && best.A == 0) best = Steel(0.35 + 0.5 * (1 - Square((x - 13) / 4.2)));
        }
        return best;
    });
    return p;
}

// Sand: three layers of 64 x 240 falling grains, seamless when stacked every 240 pixels. White
// and grey: the title screen colours each column with its draw brightness.
Picture DrawSand() {
    Picture p = MakePicture(192, 240, 1);
    for (int layer = 0; layer < 3; ++layer) {
        NoiseSource noise{static_cast<uint32_t>(7001 + layer * 131)};
        const int grains = 260 - layer * 70;
        for (int g = 0; g < grains; ++g) {
            // Grains crowd towards the middle of the stream.
            const double spread = (NoiseSigned(&noise) + NoiseSigned(&noise) + NoiseSigned(&noise)) / 3;
            const double gx = 32 + spread * 30;
            const double gy = NoiseUnit(&noise) * 240;
            const double length = 2 + layer * 2 + NoiseUnit(&noise) * (3 + layer * 3);
            const double bright = 0.55 + 0.45 * NoiseUnit(&noise);
            const double radius = 0.7 + 0.35 * layer;
            for (int py = static_cast<int>(gy - length - 2); py <= static_cast<int>(gy + 2); ++py) {
                for (int px = static_cast<int>(gx - 3); px <= static_cast<int>(gx + 3); ++px) {
                    const double d = DistanceToSegment(px + 0.5, py + 0.5, gx, gy - length, gx, gy);
                    const double cover = Clamp01(radius + 0.5 - d);
                    if (cover <= 0) continue;
                    const int wy = ((py % 240) + 240) % 240;
                    const double tail = Clamp01(1 - (gy - (py + 0.5)) / (length + 1));
                    BlendPixel(&p, 64 * layer + px, wy, Rgba{bright, bright, bright * 0.96, cover * (0.35 + 0.65 * tail)});
                }
            }
        }
    }
    return p;
}

// The pendulum, 116 x 360, turned about (58, -60) above its top: a rod and the ring of its bob.
Picture DrawPendulum() {
    Picture p = MakePicture(116, 360, 1);
    ShadePicture(&p, 0, 0, 116, 360, [](double x, double y) {
        const double d = Length(x - 58, y - 300);
        if (d < 47 && d >= 35) {
            const double facing = -((x - 58) + (y - 300)) / (d * 1.41421356);
            return Brass(0.5 + 0.35 * facing * (d > 41 ? 1 : -1));
        }
        if (d < 35) return kClear;
        if (std::fabs(x - 58) < 3.5 && y < 256) return Brass(0.75 - 0.5 * std::fabs(x - 57) / 3.5);
        // Two collars on the rod.
        for (const double cy : {40.0, 250.0}) {
            if (std::fabs(x - 58) < 7 && std::fabs(y - cy) < 4) return Brass(0.8 - 0.3 * (y - cy + 4) / 8);
        }
        return kClear;
    });
    return p;
}

// The stone set in the pendulum's bob, same size and placement, drawn half see-through.
Picture DrawPendulumStone() {
    Picture p = MakePicture(116, 360, 1);
    ShadePicture(&p, 0, 0, 116, 360, [](double x, double y) {
        const double dx = x - 58, dy = y - 300;
        const double d = Length(dx, dy);
        if (d >= 36) return kClear;
        // Eight facets around a flat table in the middle.
        const double facet = std::floor(Angle(dx, dy) / (kPi / 4));
        double light = d < 16 ? 0.85 : 0.35 + 0.07 * facet;
        light += 0.25 * Power(Clamp01(1 - Length(dx + 12, dy + 12) / 10), 2);
        return Mix(Rgb(40, 20, 120), Rgb(170, 150, 255), Clamp01(light));
    });
    return p;
}

// Shadow under the menu row at the cursor, subtracted from the screen: grey, black transparent.
Picture DrawMenuShadow() {
    Picture p = MakePicture(320, 64, 0);
    ShadePicture(&p, 0, 0, 320, 64, [](double x, double y) {
        const double v = 0.55 * Bell(y - 32, 24) * SmoothStep(0, 36, x) * SmoothStep(320, 220, x);
        return Rgba{v, v, v, 1};
    });
    return p;
}

// An underline, 256 x 4, fading out to the right; stretched where a longer line is needed.
Picture DrawUnderline() {
    Picture p = MakePicture(256, 4, 1);
    ShadePicture(&p, 0, 0, 256, 4, [](double x, double y) {
        const double across = 1 - Square((y - 2) / 2.2);
        const double along = SmoothStep(0, 8, x) * SmoothStep(256, 150, x);
        return Rgba{1.0, 0.86, 0.62, Clamp01(across * along)};
    });
    return p;
}

// The cursor arrow: 8 pieces of 10 x 20, an arrow pointing right that nudges forward and back.
Picture DrawCursorArrows() {
    Picture p = MakePicture(80, 20, 1);
    const int nudge[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int k = 0; k < 8; ++k) {
        const double left = 0.5 + nudge[k];
        ShadePicture(&p, 10 * k, 0, 10, 20, [&](double x, double y) {
            // Inside the triangle (left, 3), (left + 6.5, 10), (left, 17).
            const double u = x - left;
            const double half = 7 * (1 - u / 6.5);
            if (u < 0 || std::fabs(y - 10) > half) return kClear;
            const double light = 1 - 0.35 * (y - 3) / 14;
            return Rgba{light, light, light, 1};
        });
    }
    return p;
}

// The rules window, 180 x 240, drawn opaque over the right of the field.
Picture DrawRulesWindow() {
    Picture p = MakePicture(180, 240, 0);
    ShadePicture(&p, 0, 0, 180, 240, [](double x, double y) {
        const double edge = std::fmin(std::fmin(x, 180 - x), std::fmin(y, 240 - y));
        if (edge < 2) return Brass(0.8);
        if (edge < 4) return Brass(0.45);
        if (edge < 6) return Rgb(12, 14, 30);
        return Mix(Rgb(30, 44, 96), Rgb(12, 18, 48), y / 240);
    });
    return p;
}

// The title logo, 480 x 170: the name in thick strokes, gold with a dark edge and a shadow.
struct Stroke {
    double X0, Y0, X1, Y1;
};

double LogoDistance(double x, double y) {
    // Letters in units: cap top 0, baseline 100, descender to 140.
    static const Stroke kStrokes[] = {
        // N
        {0, 100, 0, 0}, {0, 0, 62, 100}, {62, 100, 62, 0},
        // l
        {176, -8, 176, 100},
        // v
        {206, 34, 236, 100}, {236, 100, 266, 34},
        // y
        {292, 34, 322, 100}, {352, 34, 312, 140}, {312, 140, 296, 140},
    };
    double best = 1e9;
    for (const Stroke& s : kStrokes) best = std::fmin(best, DistanceToSegment(x, y, s.X0, s.Y0, s.X1, s.Y1));
    // o: a ring.
    const double ring = std::fabs(Length((x - 118) / 1.0, (y - 67) / 1.0) - 31);
    return std::fmin(best, ring);
}

Picture DrawTitleLogo() {
    Picture p = MakePicture(480, 170, 1);
    const double scale = 1.0, left = 64, top = 16;
    ShadePicture(&p, 0, 0, 480, 170, [&](double x, double y) {
        const double u = (x - left) / scale, v = (y - top) / scale;
        const double d = LogoDistance(u, v);
        const double shadow = LogoDistance(u - 5, v - 6);
        const double half = 10;
        if (d < half) {
            const double light = 0.9 - 0.55 * Clamp01(v / 110) + 0.3 * Clamp01(1 - d / half) * 0.5;
            return Mix(Rgb(200, 90, 20), Rgb(255, 236, 150), Clamp01(light));
        }
        if (d < half + 3) return Rgb(60, 24, 8);
        if (shadow < half + 3) return Rgba{0, 0, 0, 0.5};
        return kClear;
    });
    // Three balls sit in the ring of the "o".
    const Rgba ballColours[3] = {Rgb(228, 48, 40), Rgb(52, 200, 64), Rgb(48, 96, 240)};
    for (int b = 0; b < 3; ++b) {
        const double a = kPi / 2 + (b - 1) * 0.75;
        const double bx = left + scale * (118 + 31 * Cosine(a)), by = top + scale * (67 + 31 * Sine(a));
        for (int py = static_cast<int>(by) - 14; py <= static_cast<int>(by) + 14; ++py) {
            for (int px = static_cast<int>(bx) - 14; px <= static_cast<int>(bx) + 14; ++px) {
                const Rgba c = Sphere(px + 0.5 - bx, py + 0.5 - by, 12.5, ballColours[b]);
                const double cover = Clamp01(12.5 + 0.5 - Length(px + 0.5 - bx, py + 0.5 - by));
                if (cover > 0) BlendPixel(&p, px, py, WithAlpha(c, cover));
            }
        }
    }
    return p;
}

int Save(const std::string& outDir, const char* name, const Picture& picture) {
    return WriteWholeFile(outDir + "/graphic/" + name, EncodePng(picture));
}

}  // namespace

int MakePictures(const std::string& outDir) {
    int result = 0;
    result |= Save(outDir, "yazirusikaasoru.png", DrawCursorArrows());
    result |= Save(outDir, "taitorurogo.png", DrawTitleLogo());
    result |= Save(outDir, "taitoruhaikei_suna.png", DrawSand());
    result |= Save(outDir, "taitoruhaikei_huriko.png", DrawPendulum());
    result |= Save(outDir, "taitoruhaikei_hurikoisi.png", DrawPendulumStone());
    result |= Save(outDir, "menyuukage.png", DrawMenuShadow());
    result |= Save(outDir, "andaarain.png", DrawUnderline());
    result |= Save(outDir, "kihonhureemu.png", DrawFrame());
    result |= Save(outDir, "haguruma.png", DrawGear());
    result |= Save(outDir, "kusari.png", DrawChain());
    result |= Save(outDir, "tama.png", DrawBalls());
    result |= Save(outDir, "bakuhatu.png", DrawExplosions());
    result |= Save(outDir, "ruurusetumeiuindou.png", DrawRulesWindow());
    return result;
}
