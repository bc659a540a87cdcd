// The pictures and operations that the software-kernel measurements share: the Google Benchmark
// comparison with pixman and SDL2 (softrender_bench.cpp) and the plain timing program for builds
// without Google Benchmark (softrender_timing.cpp, run for the 32-bit Windows build under Wine).
#pragma once

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "softrender/blend_tables.h"
#include "softrender/blit_kernel.h"
#include "softrender/kernel_isa.h"
#include "softrender/box_line_kernel.h"
#include "softrender/circle_kernel.h"
#include "softrender/draw_state.h"
#include "softrender/memimg.h"
#include "softrender/memimg_convert.h"
#include "softrender/rotate_blit_kernel.h"
#include "softrender/stretch_blit_kernel.h"

// One measured operation: prepare sets the draw state, run draws `pixels` pixels once.
struct SoftRenderScene {
    std::string name;
    // Pixels drawn by one call of run, used for MP/s. The count is nominal: clipped sprites count
    // in full, and circles get a fractional value from their formula.
    double pixels;
    // Sets the global draw state that the kernels in run read, so it has to run before run
    // whenever another scene may have changed that state.
    std::function<void()> prepare;
    std::function<void()> run;
};


inline constexpr int kW = 640, kH = 480;
// 256 sprites of 32 x 32 pixels make 262144 nominal pixels per sprite scene.
constexpr int kSprite = 32, kSprites = 256;

// Holds every picture the measurements use, made once by Setup. Each [2] index is the format: 0
// for RGB565, 1 for XRGB8888.
struct Images {
    // The alpha pictures hold 32-bit pixels: the RGB565 colour with the alpha in bits 16 to 23, or
    // the 24-bit colour with the alpha in the top byte. graph is format 2, filled with random
    // bytes.
    MEMIMG dest[2], plain[2], keyed[2], alpha[2], alphaRandom[2], graph;
    MEMIMG spritePlain[2], spriteKeyed[2], spriteAlpha[2], spriteGraph;
    // the keyed and alpha pictures again, with their run tables coded
    MEMIMG keyedRuns[2], alphaRuns[2], spriteKeyedRuns[2], spriteAlphaRuns[2];
    // the same pictures for the other libraries: premultiplied ARGB for pixman, straight for SDL
    std::vector<uint32_t> argbPremul, argbStraight, argbRandomPremul, argbRandomStraight;
    // Both formats' MakeSet calls write the same shared vectors, so after Setup they hold the
    // colours drawn for the XRGB8888 pictures.
    std::vector<uint32_t> spriteArgbPremul, spriteArgbStraight;
    // The top-left corners of the 256 sprites, from -16 up to kW + 15 and kH + 15, so some sprites
    // lie partly off the target.
    std::vector<int> spriteX, spriteY;
    // sources of the scaled drawings: half and twice the target's size (index 0 half, 1 twice)
    MEMIMG scaledPlain[2][2], scaledKeyed[2][2], scaledAlpha[2][2];
    std::vector<uint32_t> scaledPremul[2][2], scaledStraight[2][2];  // [size][format]
};

// The scaled drawings: a source of half or twice the target's size stretched over the whole
// 640 x 480 target (2x, 0.5x), or the 640 x 480 picture turned by 30 degrees about the target's
// centre at scale 1.
constexpr int kScaledSize[2][2] = {{kW / 2, kH / 2}, {kW * 2, kH * 2}};
// Indexed like kScaledSize: index 0, the half-size source, is stretched 2x, and index 1, the
// double-size source, is shrunk to half.
inline const char* kScaledName[2] = {"stretch2x", "stretch_half"};
constexpr float kRotateAngle = 0.5235988f;  // 30 degrees
// Stays null until Setup runs, and every scene and benchmark dereferences it.
inline Images* g_Images;

// Sprite-like alpha: 32 x 32 discs, opaque inside, clear outside, with a soft rim; or any alpha
// in every pixel (the worst case for loops that look for opaque and clear runs).
inline uint32_t AlphaOf(std::mt19937& rng, bool sprite, int x, int y) {
    // Random alpha consumes a value from rng, and the disc does not. Discs are centred where x %
    // 32 == 16. For example, r2 = 169 gives 255 * (225 - 169) / 104 = 137, and a corner pixel
    // gives r2 = 512, so alpha 0.
    if (!sprite) return rng() & 0xFF;
    const int dx = x % 32 - 16, dy = y % 32 - 16;
    const int r2 = dx * dx + dy * dy;
    if (r2 < 11 * 11) return 255;
    if (r2 >= 15 * 15) return 0;
    return static_cast<uint32_t>(255 * (225 - r2) / (225 - 121));
}

// Fills a plain, a keyed and an alpha picture (and optionally a random-alpha one) from one random
// colour per pixel, along with packed ARGB vectors. Callers pass alphaRandom, premulR and
// straightR all together or all null, because the loop uses alphaRandom whenever premulR is set.
inline void MakeSet(MEMIMG* plain, MEMIMG* keyed, MEMIMG* alpha, MEMIMG* alphaRandom, int w, int h, int format,
             std::vector<uint32_t>* premul, std::vector<uint32_t>* straight, std::vector<uint32_t>* premulR,
             std::vector<uint32_t>* straightR, std::mt19937& rng) {
    CreateMemImg(plain, w, h, -1, 0, format, 0, 0, 0, nullptr);
    // The slot after -1 is the transparent colour, the field MakeRunCopy reads back as TransColor.
    // Here it is magenta in each format: 0xF81F in RGB565 and 0xFF00FF in XRGB8888.
    CreateMemImg(keyed, w, h, -1, format == 0 ? 0xF81F : 0xFF00FF, format, 0, 0, 0, nullptr);
    CreateMemImg(alpha, w, h, -1, 0, format, 0, 1, 0, nullptr);
    if (alphaRandom) CreateMemImg(alphaRandom, w, h, -1, 0, format, 0, 1, 0, nullptr);
    premul->resize(w * h), straight->resize(w * h);
    if (premulR) premulR->resize(w * h), straightR->resize(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t c = rng() & 0xFFFFFF;
            // Keeps the top 5, 6 and 5 bits of red, green and blue. For example, 0xFF8040 becomes
            // 0xF800 | 0x0400 | 0x0008 = 0xFC08.
            const uint32_t c565 = ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
            // Keys 4 x 4 cells where the sum of the cell column and row is a multiple of 3, about
            // a third of all pixels. Cell (0,0) is keyed and cell (1,0) is not.
            const bool key = (x / 4 + y / 4) % 3 == 0;
            if (format == 0) {
                reinterpret_cast<uint16_t*>(plain->Pixels + y * plain->Body->Pitch)[x] = static_cast<uint16_t>(c565);
                reinterpret_cast<uint16_t*>(keyed->Pixels + y * keyed->Body->Pitch)[x] = key ? 0xF81F : static_cast<uint16_t>(c565);
            } else {
                reinterpret_cast<uint32_t*>(plain->Pixels + y * plain->Body->Pitch)[x] = c;
                reinterpret_cast<uint32_t*>(keyed->Pixels + y * keyed->Body->Pitch)[x] = key ? 0xFF00FF : c;
            }
            // Pass 0 writes the disc-alpha picture and vectors; pass 1, run only when premulR is
            // given, writes the random-alpha ones.
            for (int r = 0; r < (premulR ? 2 : 1); r++) {
                const uint32_t a = AlphaOf(rng, r == 0, x, y);
                MEMIMG* img = r == 0 ? alpha : alphaRandom;
                uint32_t* ps = reinterpret_cast<uint32_t*>(img->Pixels + y * img->Body->Pitch);
                ps[x] = format == 0 ? (c565 | a << 16) : (c | a << 24);
                uint32_t pm = a << 24;
                // Premultiplies each channel with truncating division. For example, a channel of
                // 255 at alpha 128 gives 255 * 128 / 255 = 128.
                for (int ch = 0; ch < 24; ch += 8) pm |= ((((c >> ch) & 0xFF) * a) / 255) << ch;
                (r == 0 ? *premul : *premulR)[y * w + x] = pm;
                (r == 0 ? *straight : *straightR)[y * w + x] = c | a << 24;
            }
        }
}

// A copy of a picture with its run table, coded by filling the copy whole from a decoded image of
// the picture's own format.
inline void MakeRunCopy(MEMIMG* copy, const MEMIMG& from) {
    const MemImgBody* b = from.Body;
    // Copies every property of the source but passes 1 in the last flag slot. The copy is then
    // filled whole by converting the source's own pixels, so it can only be made after those
    // pixels are written.
    CreateMemImg(copy, from.Width, from.Height, -1, b->TransColor, b->MemImgFormat, b->PaletteFlag, b->AlphaFlag, 1, nullptr);
    GraphImage g{};
    g.Format = *b->Format;
    g.Width = from.Width, g.Height = from.Height, g.Pitch = b->Pitch, g.Pixels = from.Pixels;
    ConvertImageToMemImg(&g, nullptr, copy, 0, 0, from.Width, from.Height, 0, 0, 0);
}

inline void Setup() {
    // Runs only once; a second call returns at once, keeping the pictures already built.
    if (g_Images) return;
    BuildMemImgTables();
    BuildBlendGraphBorderTable(128, 255);
    g_Images = new Images();
    Images& im = *g_Images;
    // A fixed seed and one shared stream in a fixed call order make every run draw the same
    // pictures and sprite positions.
    std::mt19937 rng(1);
    for (int f = 0; f < 2; f++) {
        CreateMemImg(&im.dest[f], kW, kH, -1, 0, f, 0, 0, 0, nullptr);
        // The target is filled with one colour once and never cleared, so each scene draws over
        // whatever the previous scenes left.
        FillMemImg(&im.dest[f], nullptr, 0x336699);
        MakeSet(&im.plain[f], &im.keyed[f], &im.alpha[f], &im.alphaRandom[f], kW, kH, f, &im.argbPremul, &im.argbStraight,
                &im.argbRandomPremul, &im.argbRandomStraight, rng);
        MakeSet(&im.spritePlain[f], &im.spriteKeyed[f], &im.spriteAlpha[f], nullptr, kSprite, kSprite, f, &im.spriteArgbPremul,
                &im.spriteArgbStraight, nullptr, nullptr, rng);
    }
    // Run copies are made after both formats' pictures are filled, because MakeRunCopy reads the
    // source pixels.
    for (int f = 0; f < 2; f++) {
        MakeRunCopy(&im.keyedRuns[f], im.keyed[f]);
        MakeRunCopy(&im.alphaRuns[f], im.alpha[f]);
        MakeRunCopy(&im.spriteKeyedRuns[f], im.spriteKeyed[f]);
        MakeRunCopy(&im.spriteAlphaRuns[f], im.spriteAlpha[f]);
    }
    for (int f = 0; f < 2; f++)
        for (int i = 0; i < 2; i++) {
            // Temporary vectors, copied into their own [size][format] slot, so each stretch source
            // keeps its own ARGB copy.
            std::vector<uint32_t> premul, straight;
            MakeSet(&im.scaledPlain[i][f], &im.scaledKeyed[i][f], &im.scaledAlpha[i][f], nullptr, kScaledSize[i][0],
                    kScaledSize[i][1], f, &premul, &straight, nullptr, nullptr, rng);
            im.scaledPremul[i][f] = premul, im.scaledStraight[i][f] = straight;
        }
    CreateMemImg(&im.graph, kW, kH, -1, 0, 2, 0, 0, 0, nullptr);
    // Fills every byte of Pitch * kH, including any row padding, with random values.
    for (int i = 0; i < im.graph.Body->Pitch * kH; i++) im.graph.Body->Pixels[i] = static_cast<uint8_t>(rng());
    CreateMemImg(&im.spriteGraph, kSprite, kSprite, -1, 0, 2, 0, 0, 0, nullptr);
    for (int i = 0; i < im.spriteGraph.Body->Pitch * kSprite; i++) im.spriteGraph.Body->Pixels[i] = static_cast<uint8_t>(rng());
    for (int i = 0; i < kSprites; i++) {
        // rng() % 672 gives 0 to 671; subtracting 16 centres the range on the target so sprites
        // can overhang every edge.
        im.spriteX.push_back(static_cast<int>(rng() % (kW + kSprite)) - kSprite / 2);
        im.spriteY.push_back(static_cast<int>(rng() % (kH + kSprite)) - kSprite / 2);
    }
}

// Sets the clip area to the whole target along with the blend mode, parameter and brightness that
// the kernels read from g_DrawState.
inline void SetState(int mode, int param, uint32_t bright) {
    g_DrawState.DrawArea = {0, 0, kW, kH};
    g_DrawState.BlendMode = mode;
    g_DrawState.BlendParam = param;
    g_DrawState.DrawBright = bright;
}

inline const char* kFormatName[2] = {"rgb565", "xrgb8888"};

enum Src { kPlain, kKeyed, kAlpha, kAlphaRandom, kKeyedRuns, kAlphaRuns };

inline const MEMIMG* BlitSource(Src src, int f, bool sprites) {
    Images& im = *g_Images;
    switch (src) {
        case kPlain: return sprites ? &im.spritePlain[f] : &im.plain[f];
        case kKeyed: return sprites ? &im.spriteKeyed[f] : &im.keyed[f];
        case kAlpha: return sprites ? &im.spriteAlpha[f] : &im.alpha[f];
        // There is only a full-size random-alpha picture, so this case returns it whatever sprites
        // is; OurScenes never asks for it with sprites.
        case kAlphaRandom: return &im.alphaRandom[f];
        case kKeyedRuns: return sprites ? &im.spriteKeyedRuns[f] : &im.keyedRuns[f];
        case kAlphaRuns: return sprites ? &im.spriteAlphaRuns[f] : &im.alphaRuns[f];
    }
    return nullptr;
}

struct BlitCase {
    std::string name;
    Src src;
    // mode and param go to the draw state; trans is passed on to BlitMemImg.
    int mode, param, trans;
    bool graph;
    // Goes to DrawBright: 0xFFFFFF in most cases and 0xC08040 in the _bright ones.
    uint32_t bright;
};

// Builds 90 blit scenes (23 cases x 2 formats x 2 sizes, minus the 2 sprite alpha_random ones), 12
// scaled ones and 38 value-kernel ones. The lambdas read g_Images only when they run, so Setup
// must have run by then.
inline std::vector<SoftRenderScene> OurScenes() {
    std::vector<SoftRenderScene> scenes;
    const BlitCase cases[] = {
        {"copy", kPlain, 0, 0, 0, false, 0xFFFFFF},
        {"key", kKeyed, 0, 0, 1, false, 0xFFFFFF},
        {"alpha", kAlpha, 0, 0, 1, false, 0xFFFFFF},
        {"alpha_random", kAlphaRandom, 0, 0, 1, false, 0xFFFFFF},
        {"blend128", kPlain, 1, 128, 0, false, 0xFFFFFF},
        {"blend200", kPlain, 1, 200, 0, false, 0xFFFFFF},
        {"add255", kPlain, 2, 255, 0, false, 0xFFFFFF},
        {"add200", kPlain, 2, 200, 0, false, 0xFFFFFF},
        {"sub255", kPlain, 3, 255, 0, false, 0xFFFFFF},
        {"sub200", kPlain, 3, 200, 0, false, 0xFFFFFF},
        {"mul", kPlain, 4, 255, 0, false, 0xFFFFFF},
        {"invert200", kPlain, 10, 200, 0, false, 0xFFFFFF},
        {"mulblend200", kPlain, 11, 200, 0, false, 0xFFFFFF},
        {"copy_graph", kPlain, 0, 0, 0, true, 0xFFFFFF},
        {"blend200_graph", kPlain, 1, 200, 0, true, 0xFFFFFF},
        {"add200_graph", kPlain, 2, 200, 0, true, 0xFFFFFF},
        {"copy_bright", kPlain, 0, 0, 0, false, 0xC08040},
        {"blend200_bright", kPlain, 1, 200, 0, false, 0xC08040},
        {"add255_bright", kPlain, 2, 255, 0, false, 0xC08040},
        {"alpha_graph_bright", kAlpha, 1, 200, 1, true, 0xC08040},
        // the same pictures drawn through their run tables
        {"key_runs", kKeyedRuns, 0, 0, 1, false, 0xFFFFFF},
        {"alpha_runs", kAlphaRuns, 0, 0, 1, false, 0xFFFFFF},
        {"alpha_graph_bright_runs", kAlphaRuns, 1, 200, 1, true, 0xC08040},
    };
    for (int f = 0; f < 2; f++)
        for (const BlitCase& s : cases) {
            for (int sprites = 0; sprites < 2; sprites++) {
                if (sprites && s.src == kAlphaRandom) continue;
                const std::string name = std::string(sprites ? "sprites32/" : "blit640/") + kFormatName[f] + "/" + s.name;
                // Only the blit scenes set the kernel flag; scaled and value scenes keep whatever
                // it was last set to.
                auto prepare = [s] { SetState(s.mode, s.param, s.bright), SetSoftRenderMmxFlag(1); };
                if (!sprites) {
                    scenes.push_back({name, kW * kH, prepare, [f, s] {
                                          Images& im = *g_Images;
                                          BlitMemImg(&im.dest[f], BlitSource(s.src, f, false), 0, 0, s.trans,
                                                     s.graph ? &im.graph : nullptr);
                                      }});
                } else {
                    // The source is looked up once before the 256 blits, so the loop times only
                    // the drawing.
                    scenes.push_back({name, kSprites * kSprite * kSprite, prepare, [f, s] {
                                          Images& im = *g_Images;
                                          const MEMIMG* src = BlitSource(s.src, f, true);
                                          for (int i = 0; i < kSprites; i++)
                                              BlitMemImg(&im.dest[f], src, im.spriteX[i], im.spriteY[i], s.trans,
                                                         s.graph ? &im.spriteGraph : nullptr);
                                      }});
                }
            }
        }
    // scaled drawings: plain copy, and sprite-like alpha with transparency (the partners' OVER)
    for (int f = 0; f < 2; f++)
        for (int alpha = 0; alpha < 2; alpha++) {
            const std::string op = std::string("/") + kFormatName[f] + (alpha ? "/alpha" : "/copy");
            auto prepare = [] { SetState(0, 0, 0xFFFFFF); };
            for (int i = 0; i < 2; i++)
                scenes.push_back({kScaledName[i] + op, kW * kH, prepare, [f, i, alpha] {
                                      Images& im = *g_Images;
                                      const RECT r = {0, 0, kW, kH};
                                      // The alpha flag picks the alpha picture and also switches
                                      // on transparency in the stretch.
                                      StretchBlitMemImg(&im.dest[f], alpha ? &im.scaledAlpha[i][f] : &im.scaledPlain[i][f], &r,
                                                        alpha, nullptr);
                                  }});
            scenes.push_back({"rotate30" + op, kW * kH, prepare, [f, alpha] {
                                  Images& im = *g_Images;
                                  // Turns the full-size picture about the target centre (320, 240)
                                  // at scale 1.0.
                                  RotateBlitMemImg(&im.dest[f], alpha ? &im.alpha[f] : &im.plain[f], kW / 2, kH / 2, kRotateAngle,
                                                   1.0f, alpha, 0, nullptr);
                              }});
        }
    // value kernels
    for (int f = 0; f < 2; f++) {
        const std::string fmt = kFormatName[f];
        // Each pair is {mode, param}: a plain fill, then two blended fills at 200.
        const int fillModes[][2] = {{0, 0}, {1, 200}, {2, 200}};
        for (const auto& mp : fillModes) {
            const int mode = mp[0], param = mp[1];
            scenes.push_back({"fill640/" + fmt + "/mode" + std::to_string(mode), kW * kH,
                              [mode, param] { SetState(mode, param, 0xFFFFFF); },
                              [f] { FillRectMemImg(&g_Images->dest[f], nullptr, 0x123456); }});
        }
        for (int mode : {0, 1}) {
            const std::string m = "/mode" + std::to_string(mode);
            auto prepare = [mode] { SetState(mode, 200, 0xFFFFFF); };
            // Both lines start and end off the target, so they have to be clipped. They are
            // counted at a nominal 640 + 480 pixels.
            scenes.push_back({"line_long/" + fmt + m, 480 + 640, prepare, [f] {
                                  RasterLineMemImg(&g_Images->dest[f], -300, -100, 900, 700, 0x123456);
                                  RasterLineMemImg(&g_Images->dest[f], 700, -20, -40, 470, 0x123456);
                              }});
            // Each short line moves 12 across and 5 down, so it is counted as 12 pixels: 256 x 12
            // = 3072.
            scenes.push_back({"line_short/" + fmt + m, kSprites * 12.0, prepare, [f] {
                                  Images& im = *g_Images;
                                  for (int i = 0; i < kSprites; i++)
                                      RasterLineMemImg(&im.dest[f], im.spriteX[i], im.spriteY[i], im.spriteX[i] + 12,
                                                       im.spriteY[i] + 5, 0x123456);
                              }});
            for (int radius : {4, 32, 200})
                for (int fill = 0; fill < 2; fill++) {
                    // pixels of the shape: the area for filled circles, the perimeter for outlines
                    scenes.push_back({"circle_r" + std::to_string(radius) + (fill ? "_filled/" : "_outline/") + fmt + m,
                                      fill ? 3.14159 * radius * radius : 2 * 3.14159 * radius, prepare,
                                      [f, radius, fill] { RasterCircleMemImg(&g_Images->dest[f], 320, 240, radius, 0x123456, fill); }});
                }
        }
    }
    return scenes;
}
