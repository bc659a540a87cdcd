// The drawing test driver: one script of draw calls through the entry layer and the draw front ends
// (plain, stretched, mirrored, rotated, pivoted, clipped, four-corner and vertex-list pictures,
// boxes, lines and circles, in every blend mode with and without brightness, clipped at every edge
// of a narrowed draw area) drawn into the back screen. Each step's expected picture is made on a
// copy of the screen before the step: the placement, clipping and state rules of the front end are
// worked out here, and the software kernels are called with the result.
// Built twice: with software rendering, where the screen must equal the expected picture exactly;
// and with Direct3D (DRAW_DRIVER_DIRECT3D), where the screen may differ from it within the stated
// tolerance. A failing step leaves the actual, expected and difference pictures as BMP files in the
// directory the failure message names.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "api/api_graphics.h"
#include "api/api_system.h"
#include "base/strutil.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/display_driver.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "image/color_data.h"
#include "softrender/blit_kernel.h"
#include "softrender/box_line_kernel.h"
#include "softrender/circle_kernel.h"
#include "softrender/clip_rect.h"
#include "softrender/memimg.h"
#include "softrender/memimg_convert.h"
#include "softrender/polygon_kernel.h"
#include "softrender/rotate_blit_kernel.h"
#include "softrender/stretch_blit_kernel.h"
#include "softrender/triangle_kernel.h"
#include "softrender/vertex_types.h"
#include "../../base/app/test_support.h"
#include "wine_screen.h"

#ifndef DRAW_DRIVER_DIRECT3D
#define DRAW_DRIVER_DIRECT3D 0
#endif

namespace {

constexpr bool kDirect3D = DRAW_DRIVER_DIRECT3D != 0;

// Direct3D on Mesa against the kernels. Blending, brightness and the inverting steps of the
// emulated subtraction round differently from the kernels' integer tables: up to two steps of a
// 5-bit channel (16 in 8-bit terms) anywhere. Beyond that only where the rasterisation rules may
// legitimately differ: which texel a scaled or turned picture samples at a texel boundary, and
// which pixel centre an edge of a triangle, a circle made of triangles or a line's end covers.
// Those pixels lie on edges, and a picture with transparent cells has edges all over it, so they are
// held to a fifth of the pixels the step touched.
constexpr int kChannelTolerance = 16;
constexpr double kShareOverTolerance = 0.2;

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(StartGraphicsLibraryForTest(kDirect3D ? 0 : 1), 0); }
    void TearDown() override { Api_EndLibrary(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

constexpr int kW = 640, kH = 480;

// The pixel format of the back screen as a software image format.
int ScreenImageFormat() {
    if (!kDirect3D) return g_ScreenState.BackImage->Body->MemImgFormat;
    return GetScreenColorData()->PixelByte == 2 ? kMemImgRgb565 : kMemImgXrgb8888;
}

// Copies the back screen into image (same format and size) or back.
bool TransferBackScreen(MEMIMG* image, bool toScreen) {
    void* pixels = nullptr;
    int pitch = 0;
    const RECT all{0, 0, kW, kH};
    if (kDirect3D) {
        EndCurrentScene3D();
        if (g_DisplayDriver.LockRect(g_ScreenState.BackSurface, &all, 0, &pixels, &pitch) != 0) return false;
    } else {
        pixels = g_ScreenState.BackImage->Pixels;
        pitch = MemImgPitch(g_ScreenState.BackImage);
    }
    const int bytes = kW * MemImgPixelByte(image);
    for (int y = 0; y < kH; ++y) {
        uint8_t* screen = static_cast<uint8_t*>(pixels) + y * pitch;
        uint8_t* mine = image->Pixels + y * MemImgPitch(image);
        if (toScreen) {
            MemCopy(screen, mine, bytes);
        } else {
            MemCopy(mine, screen, bytes);
        }
    }
    if (kDirect3D) g_DisplayDriver.UnlockRect(g_ScreenState.BackSurface, &all);
    return true;
}

uint32_t PixelAt(const MEMIMG* image, int x, int y) {
    uint32_t v = 0;
    MemCopy(&v, image->Pixels + y * MemImgPitch(image) + x * MemImgPixelByte(image), MemImgPixelByte(image));
    return v;
}

// 0xRRGGBB of a pixel code, each channel widened to 8 bits.
uint32_t Rgb(const ColorData* f, uint32_t v) {
    auto channel = [v](uint32_t mask, int shift, int width) {
        return ((v & mask) >> shift) * 255 / ((1u << width) - 1);
    };
    return channel(f->RM, f->RL, f->RW) << 16 | channel(f->GM, f->GL, f->GW) << 8 | channel(f->BM, f->BL, f->BW);
}

// The pixel code of a colour in a format, worked out from its masks (the spare bits set).
uint32_t Code(const ColorData* f, int r, int g, int b) {
    const uint32_t ur = static_cast<uint32_t>(r), ug = static_cast<uint32_t>(g), ub = static_cast<uint32_t>(b);
    return (ur >> (8 - f->RW)) << f->RL | (ug >> (8 - f->GW)) << f->GL | (ub >> (8 - f->BW)) << f->BL | f->NM;
}

// The pictures of the script, as graphs and as the software images the kernels draw from.
struct Picture {
    HandleValue Graph = -1;
    MEMIMG Image{};
    int W = 0, H = 0;
};

// Colours change smoothly from pixel to pixel, so that taking a neighbouring texel moves a channel
// only a little.
// A 40 x 40 sprite with an alpha channel that runs from opaque in the middle to clear at the rim.
void MakeSprite(GraphImage* g) {
    CreateGraphImageARGB32(40, 40, g);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int d2 = (x - 20) * (x - 20) + (y - 19) * (y - 19);
            const int a = d2 >= 400 ? 0 : (d2 < 100 ? 255 : 255 - (d2 - 100) * 255 / 300);
            SetGraphImagePixel(g, x, y, 40 + x * 5, 250 - y * 5, 120 + (x - y) * 3, a);
        }
    }
}

// A 48 x 32 picture without alpha: bands of colour with black (the transparent colour) cells.
void MakePlain(GraphImage* g) {
    CreateGraphImageRGB24(48, 32, g);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            const bool hole = (x / 6 + y / 6) % 3 == 0;
            SetGraphImagePixel(g, x, y, hole ? 0 : 255 - x * 4, hole ? 0 : 60 + y * 6, hole ? 0 : 20 + x * 5, 255);
        }
    }
}

// A 32 x 32 tile with an alpha channel. Vertex lists take their texture coordinates over the whole
// texture in Direct3D and over the picture in the kernels; the two agree only for a picture whose
// sides are powers of two.
void MakeTile(GraphImage* g) {
    CreateGraphImageARGB32(32, 32, g);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool hole = (x / 8 + y / 8) % 4 == 3;
            SetGraphImagePixel(g, x, y, 60 + x * 6, 30 + y * 7, 200 - x * 3, hole ? 0 : 255 - y * 3);
        }
    }
}

Picture LoadPicture(void (*make)(GraphImage*), int format) {
    GraphImage g{};
    make(&g);
    Picture p;
    p.W = g.Width;
    p.H = g.Height;
    p.Graph = MakeGraphFromImage(&g, nullptr, 1, 0, 0);
    const int alpha = g.Format.AW != 0 ? 1 : 0;
    // The graphs' transparent colour is black (the draw state's default).
    const uint32_t key = GetColorCode(GetMemImgColorData(format, alpha, 0), 0, 0, 0, 255);
    CreateMemImg(&p.Image, p.W, p.H, -1, key, format, 0, alpha, 0, nullptr);
    ConvertImageToMemImg(&g, nullptr, &p.Image, 0, 0, p.W, p.H, 0, 0, 0);
    DisposeGraphImage(&g);
    return p;
}

struct Step {
    std::string Name;
    int Mode = 0, Param = 0;
    uint32_t Bright = 0xFFFFFF;
    RECT Area{0, 0, kW, kH};
    bool Picture = false;                  // a picture is drawn (not a shape)
    std::function<int()> Draw;             // through the entry layer or a front end
    std::function<void(MEMIMG*)> Expect;   // the kernels on the expected picture
};

// The kernels under a narrowed draw area, as the clipped front ends narrow it.
void UnderArea(RECT area, const std::function<void()>& kernels) {
    const RECT saved = g_DrawState.DrawArea;
    ClipRectToRect(&area, &saved);
    g_DrawState.DrawArea = area;
    kernels();
    g_DrawState.DrawArea = saved;
}

uint32_t Mul(uint32_t k, uint32_t c) { return k * c / 255; }

// The vertices a front end's vertex list becomes: colours scaled by the brightness, alpha by the
// blend parameter except in mode 0, strips and fans spread into single triangles.
std::vector<ImageVertex> Triangles(const std::vector<DrawVertex>& in, int kind, int mode, int param, uint32_t bright) {
    std::vector<ImageVertex> v;
    for (const DrawVertex& d : in) {
        const uint32_t r = Mul((bright >> 16) & 0xFF, d.r), g = Mul((bright >> 8) & 0xFF, d.g),
                       b = Mul(bright & 0xFF, d.b), a = mode == 0 ? d.a : Mul(static_cast<uint32_t>(param), d.a);
        v.push_back(ImageVertex{d.x, d.y, 0.0f, 1.0f, a << 24 | r << 16 | g << 8 | b, d.u, d.v});
    }
    if (kind == VERTEX_LIST) return v;
    std::vector<ImageVertex> out = {v[0], v[1], v[2]};
    for (size_t j = 3; j < v.size(); ++j) {
        if (kind == VERTEX_FAN) {
            out.insert(out.end(), {v[j], v[0], v[j - 1]});
        } else if ((j - 3) % 2 == 0) {
            out.insert(out.end(), {v[j], v[j - 1], v[j - 2]});
        } else {
            out.insert(out.end(), {v[j], v[j - 2], v[j - 1]});
        }
    }
    return out;
}

void RasterTriangles(MEMIMG* e, const MEMIMG* texture, const std::vector<ImageVertex>& t, int transparent) {
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        RasterPolygonMemImg(e, nullptr, texture, &t[i], transparent, nullptr, g_DrawState.ZWrite, 1, 1, 0);
    }
}

// Differences between two pictures of the screen.
struct Difference {
    int Differing = 0;       // pixels whose colour differs at all
    int OverTolerance = 0;   // pixels with a channel further off than kChannelTolerance
    int Touched = 0;         // pixels the step changed in either picture
    int FirstX = -1, FirstY = -1;
    uint32_t FirstGot = 0, FirstWant = 0;
};

Difference Compare(const MEMIMG* before, const MEMIMG* got, const MEMIMG* want) {
    const ColorData* f = got->Body->Format;
    const uint32_t channels = f->RM | f->GM | f->BM;
    Difference d;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint32_t b = PixelAt(before, x, y) & channels, g = PixelAt(got, x, y) & channels,
                           w = PixelAt(want, x, y) & channels;
            if (g != b || w != b) ++d.Touched;
            if (g == w) continue;
            if (d.Differing++ == 0) {
                d.FirstX = x;
                d.FirstY = y;
                d.FirstGot = Rgb(f, g);
                d.FirstWant = Rgb(f, w);
            }
            const uint32_t gr = Rgb(f, g), wr = Rgb(f, w);
            for (int shift = 0; shift <= 16; shift += 8) {
                if (std::abs(static_cast<int>((gr >> shift) & 0xFF) - static_cast<int>((wr >> shift) & 0xFF)) >
                    kChannelTolerance) {
                    ++d.OverTolerance;
                    break;
                }
            }
        }
    }
    return d;
}

// The picture WriteBmp24 is writing (its pixel source takes no context).
const MEMIMG* g_ShotA = nullptr;
const MEMIMG* g_ShotB = nullptr;

unsigned ShotPixel(int x, int y) { return Rgb(g_ShotA->Body->Format, PixelAt(g_ShotA, x, y)); }
unsigned DiffPixel(int x, int y) {
    const ColorData* f = g_ShotA->Body->Format;
    const uint32_t a = Rgb(f, PixelAt(g_ShotA, x, y)), b = Rgb(f, PixelAt(g_ShotB, x, y));
    if (a == b) return (a >> 2) & 0x3F3F3F;  // dimmed where equal
    unsigned out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        out |= static_cast<unsigned>(d < 32 ? 64 + d * 4 : 255) << shift;
    }
    return out;
}

// Writes actual, expected and difference pictures of a failed step; returns the directory.
std::string WriteFailurePictures(int index, const MEMIMG* got, const MEMIMG* want) {
    const char* dir = kDirect3D ? "draw_driver_failures_direct3d" : "draw_driver_failures_software";
    CreateDirectoryA(dir, nullptr);
    char path[MAX_PATH];
    g_ShotA = got;
    FormatString(path, sizeof(path), "%s\\step%02d_actual.bmp", dir, index);
    WriteBmp24(path, kW, kH, ShotPixel);
    g_ShotA = want;
    FormatString(path, sizeof(path), "%s\\step%02d_expected.bmp", dir, index);
    WriteBmp24(path, kW, kH, ShotPixel);
    g_ShotA = got;
    g_ShotB = want;
    FormatString(path, sizeof(path), "%s\\step%02d_diff.bmp", dir, index);
    WriteBmp24(path, kW, kH, DiffPixel);
    char full[MAX_PATH];
    GetFullPathNameA(dir, sizeof(full), full, nullptr);
    return full;
}

// The script. Pictures: s is the alpha sprite, p the plain picture with transparent cells.
std::vector<Step> Script(const Picture& s, const Picture& p, const Picture& t, const ColorData* f) {
    std::vector<Step> script;
    const HandleValue sg = s.Graph, pg = p.Graph;
    const MEMIMG* si = &s.Image;
    const MEMIMG* pi = &p.Image;
    const HandleValue tg = t.Graph;
    const MEMIMG* ti = &t.Image;
    auto add = [&](std::string name, std::function<int()> draw, std::function<void(MEMIMG*)> expect) {
        Step st;
        st.Name = std::move(name);
        st.Draw = std::move(draw);
        st.Expect = std::move(expect);
        script.push_back(st);
        return &script.back();
    };
    auto stretch = [](MEMIMG* e, const MEMIMG* src, RECT r, int t) { StretchBlitMemImg(e, src, &r, t, nullptr); };

    // Unscaled pictures and transparency.
    add("picture, opaque", [=] { return Api_DrawImage(20, 20, pg, 0); }, [=](MEMIMG* e) { BlitMemImg(e, pi, 20, 20, 0, nullptr); });
    add("picture, transparent cells", [=] { return Api_DrawImage(80, 20, pg, 1); },
        [=](MEMIMG* e) { BlitMemImg(e, pi, 80, 20, 1, nullptr); });
    add("sprite with alpha", [=] { return Api_DrawImage(140, 20, sg, 1); },
        [=](MEMIMG* e) { BlitMemImg(e, si, 140, 20, 1, nullptr); });

    // Every blend mode, with and without brightness, on pictures and shapes.
    const int modes[][2] = {{0, 0}, {1, 160}, {2, 200}, {3, 180}, {4, 255}};
    const uint32_t brights[] = {0xFFFFFF, 0xC08040};
    int column = 0;
    for (const auto& m : modes) {
        for (const uint32_t bright : brights) {
            const int x = 200 + column * 42;
            const uint32_t colour = Api_GetColorValue(230, 120, 40);
            const uint32_t expectedColour = Code(f, 230, 120, 40);
            char name[64];
            auto blend = [&](Step* st) {
                st->Mode = m[0];
                st->Param = m[1];
                st->Bright = bright;
            };
            auto picture = [&](Step* st) {
                blend(st);
                st->Picture = true;
            };
            FormatString(name, sizeof(name), "mode %d/%d bright %06X: sprite", m[0], m[1], bright);
            picture(add(name, [=] { return Api_DrawImage(x, 60, sg, 1); }, [=](MEMIMG* e) { BlitMemImg(e, si, x, 60, 1, nullptr); }));
            FormatString(name, sizeof(name), "mode %d/%d bright %06X: stretched picture", m[0], m[1], bright);
            picture(add(name, [=] { return Api_DrawImageStretched(x, 104, x + 40, 164, pg, 1); },
                      [=](MEMIMG* e) { stretch(e, pi, RECT{x, 104, x + 40, 164}, 1); }));
            FormatString(name, sizeof(name), "mode %d/%d bright %06X: box", m[0], m[1], bright);
            blend(add(name, [=] { return Api_DrawRectangle(x, 168, x + 36, 190, colour, 1); },
                      [=](MEMIMG* e) {
                          const RECT r{x, 168, x + 36, 190};
                          FillRectMemImg(e, &r, expectedColour);
                      }));
            FormatString(name, sizeof(name), "mode %d/%d bright %06X: circle", m[0], m[1], bright);
            blend(add(name, [=] { return Api_DrawCircleShape(x + 18, 208, 15, colour, 1); },
                      [=](MEMIMG* e) { RasterCircleMemImg(e, x + 18, 208, 15, expectedColour, 1); }));
            ++column;
        }
    }

    // Scaled, mirrored, turned and pivoted pictures.
    add("stretched", [=] { return Api_DrawImageStretched(20, 240, 92, 288, pg, 1); },
        [=](MEMIMG* e) { stretch(e, pi, RECT{20, 240, 92, 288}, 1); });
    add("stretched, mirrored both ways", [=] { return Api_DrawImageStretched(172, 288, 100, 240, pg, 1); },
        [=](MEMIMG* e) { stretch(e, pi, RECT{172, 288, 100, 240}, 1); });
    add("stretched at fractions", [=] { return DrawImageStretchedF(180.7f, 240.2f, 212.9f, 301.5f, sg, 1); },
        [=](MEMIMG* e) { stretch(e, si, RECT{180, 240, 212, 301}, 1); });
    add("mirrored", [=] { return Api_DrawImageMirrored(220, 240, pg, 1); },
        [=](MEMIMG* e) { stretch(e, pi, RECT{268, 240, 220, 272}, 1); });
    add("rotated", [=] { return Api_DrawImageRotated(310, 270, 1.3, 0.5, sg, 1, 0); },
        [=](MEMIMG* e) { RotateBlitMemImg(e, si, 310, 270, 0.5f, 1.3f, 1, 0, nullptr); });
    add("rotated and turned", [=] { return Api_DrawImageRotated(380, 270, 0.8, -2.2, pg, 1, 1); },
        [=](MEMIMG* e) { RotateBlitMemImg(e, pi, 380, 270, -2.2f, 0.8f, 1, 1, nullptr); });
    add("rotated at a fractional centre", [=] { return DrawImageRotatedF(440.8f, 269.6f, 1.0, 2.0, sg, 1, 0); },
        [=](MEMIMG* e) { RotateBlitMemImg(e, si, 440, 269, 2.0f, 1.0f, 1, 0, nullptr); });
    {
        // Pivot (5, 10) of the 48 x 32 picture at (520, 270), scale 1.5, angle 1.1: the centre moves by
        // the pivot's offset from the middle, scaled and turned.
        const double ox = 1.5 * (24 - 5), oy = 1.5 * (16 - 10), a = 1.1;
        const int cx = static_cast<int>(static_cast<float>(520 + ox * std::cos(a) - oy * std::sin(a)));
        const int cy = static_cast<int>(static_cast<float>(270 + ox * std::sin(a) + oy * std::cos(a)));
        add("pivoted", [=] { return Api_DrawImageRotatedPivot(520, 270, 5, 10, 1.5, a, pg, 1, 0); },
            [=](MEMIMG* e) { RotateBlitMemImg(e, pi, cx, cy, 1.1f, 1.5f, 1, 0, nullptr); });
    }
    add("pivoted, no turn, scale 1", [=] { return Api_DrawImageRotatedPivot(600, 260, 7, 3, 1.0, 0.0, sg, 1, 0); },
        [=](MEMIMG* e) { BlitMemImg(e, si, 593, 257, 1, nullptr); });
    add("pivoted, no turn, scale 1, mirrored", [=] { return Api_DrawImageRotatedPivot(600, 310, 7, 3, 1.0, 0.0, sg, 1, 1); },
        [=](MEMIMG* e) { stretch(e, si, RECT{633, 307, 593, 347}, 1); });
    add("pivoted, no turn, scale 2, mirrored", [=] { return Api_DrawImageRotatedPivot(30, 380, 3, 4, 2.0, 0.0, pg, 1, 1); },
        [=](MEMIMG* e) { stretch(e, pi, RECT{120, 372, 24, 436}, 1); });

    // Clipped and region forms: the draw area narrowed to the cut, the picture placed around it.
    add("clipped", [=] { return DrawImageClipped(140, 330, 10, 6, 20, 14, pg, 1, 0); },
        [=](MEMIMG* e) { UnderArea(RECT{140, 330, 160, 344}, [&] { BlitMemImg(e, pi, 130, 324, 1, nullptr); }); });
    add("clipped, mirrored", [=] { return DrawImageClipped(170, 330, 10, 6, 20, 14, pg, 1, 1); },
        [=](MEMIMG* e) {
            // Mirrored at (x + source x + width - graph width, y - source y).
            UnderArea(RECT{170, 330, 190, 344}, [&] { stretch(e, pi, RECT{200, 324, 152, 356}, 1); });
        });
    add("region stretched", [=] { return DrawImageRegionStretched(200, 330, 260, 370, 8, 4, 24, 16, pg, 1); },
        [=](MEMIMG* e) {
            // 2.5 times in both directions: the whole picture spans (200 - 20, 330 - 10) to (200 + 100, 330 + 70).
            UnderArea(RECT{200, 330, 260, 370}, [&] { stretch(e, pi, RECT{180, 320, 300, 400}, 1); });
        });
    add("region stretched, corners swapped", [=] { return DrawImageRegionStretched(330, 330, 270, 370, 8, 4, 24, 16, pg, 1); },
        [=](MEMIMG* e) { UnderArea(RECT{270, 330, 330, 370}, [&] { stretch(e, pi, RECT{350, 320, 230, 400}, 1); }); });

    // Four corners: the picture's top-left, top-right, bottom-right and bottom-left, truncated.
    add("four corners", [=] { return DrawImageQuad(350.5f, 330.2f, 410.7f, 320.1f, 420.3f, 380.9f, 340.2f, 375.6f, sg, 1); },
        [=](MEMIMG* e) {
            const QuadCorners q = {{{350, 330}, {410, 320}, {340, 375}, {420, 380}}};
            RasterQuadMemImg(e, si, &q, 1, nullptr);
        });

    // Vertex lists: a textured list, an untextured strip with shaded corners, a textured fan.
    const std::vector<DrawVertex> list = {{440, 330, 0, 0, 255, 255, 255, 255}, {490, 330, 1, 0, 255, 255, 255, 255},
                                          {440, 380, 0, 1, 255, 255, 255, 255}, {490, 330, 1, 0, 255, 255, 255, 255},
                                          {490, 380, 1, 1, 200, 255, 255, 255}, {440, 380, 0, 1, 255, 255, 255, 255}};
    const std::vector<DrawVertex> strip = {{500, 330, 0, 0, 255, 0, 0, 255},   {530, 335, 0, 0, 0, 255, 0, 255},
                                           {505, 370, 0, 0, 0, 0, 255, 255},   {535, 372, 0, 0, 255, 255, 0, 200},
                                           {515, 400, 0, 0, 255, 255, 255, 128}};
    const std::vector<DrawVertex> fan = {{580, 360, 0.5f, 0.5f, 255, 255, 255, 255}, {560, 330, 0, 0, 255, 255, 255, 255},
                                         {610, 335, 1, 0, 255, 255, 255, 255},       {615, 390, 1, 1, 255, 255, 255, 255},
                                         {555, 395, 0, 1, 255, 255, 255, 255}};
    Step* st = add("vertex list, textured, blended", [=] { return DrawVertexList(list.data(), 6, VERTEX_LIST, tg, 1); },
                   [=](MEMIMG* e) { RasterTriangles(e, ti, Triangles(list, VERTEX_LIST, 1, 200, 0xE0E0FF), 1); });
    st->Mode = 1;
    st->Param = 200;
    st->Bright = 0xE0E0FF;
    add("vertex strip, untextured", [=] { return DrawVertexList(strip.data(), 5, VERTEX_STRIP, kNoTextureGraph, 0); },
        [=](MEMIMG* e) { RasterTriangles(e, nullptr, Triangles(strip, VERTEX_STRIP, 0, 0, 0xFFFFFF), 0); });
    add("vertex fan, textured", [=] { return DrawVertexList(fan.data(), 5, VERTEX_FAN, tg, 1); },
        [=](MEMIMG* e) { RasterTriangles(e, ti, Triangles(fan, VERTEX_FAN, 0, 0, 0xFFFFFF), 1); });

    // Lines and outlines.
    const uint32_t lineColour = Api_GetColorValue(40, 220, 160);
    add("thick line", [=] { return DrawThickLine(30, 400, 60, 440, lineColour, 10); },
        [=](MEMIMG* e) {
            // Normal (40, -30) / 50 times half the thickness: (4, -3). The colour comes back from its
            // pixel code, so with the precision of the screen format.
            const uint32_t rgb = Rgb(f, Code(f, 40, 220, 160));
            const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
                          b = static_cast<uint8_t>(rgb);
            const std::vector<DrawVertex> q = {{34, 397, 0, 0, b, g, r, 255}, {64, 437, 0, 0, b, g, r, 255},
                                               {26, 403, 0, 0, b, g, r, 255}, {56, 443, 0, 0, b, g, r, 255}};
            RasterTriangles(e, nullptr, Triangles(q, VERTEX_STRIP, 0, 0, 0xFFFFFF), 0);
        });
    st = add("outline box, blended", [=] { return Api_DrawRectangle(80, 400, 130, 440, lineColour, 0); },
             [=](MEMIMG* e) {
                 const uint32_t c = Code(f, 40, 220, 160);
                 const LineSegment sides[4] = {
                     {80, 400, 129, 400, c, 150}, {129, 400, 129, 439, c, 150}, {129, 439, 80, 439, c, 150}, {80, 439, 80, 400, c, 150}};
                 DrawLinesMemImg(e, sides, 4);
             });
    st->Mode = 1;
    st->Param = 150;
    add("circle outline", [=] { return Api_DrawCircleShape(170, 420, 22, lineColour, 0); },
        [=](MEMIMG* e) { RasterCircleMemImg(e, 170, 420, 22, Code(f, 40, 220, 160), 0); });

    // Clipping at every edge of a narrowed draw area.
    const RECT area{20, 15, 620, 465};
    const uint32_t clipColour = Api_GetColorValue(250, 250, 60);
    std::vector<DrawVertex> lowFan = fan;
    for (DrawVertex& v : lowFan) v.y += 90;
    const std::vector<Step> clipped = {
        {"clip left: sprite", 2, 220, 0xFFFFFF, area, false, [=] { return Api_DrawImage(5, 100, sg, 1); },
         [=](MEMIMG* e) { BlitMemImg(e, si, 5, 100, 1, nullptr); }},
        {"clip top: picture", 0, 0, 0xFFFFFF, area, false, [=] { return Api_DrawImage(300, -5, pg, 1); },
         [=](MEMIMG* e) { BlitMemImg(e, pi, 300, -5, 1, nullptr); }},
        {"clip right: stretched, mirrored", 1, 128, 0x80FF80, area, false,
         [=] { return Api_DrawImageStretched(650, 120, 590, 170, pg, 1); },
         [=](MEMIMG* e) { stretch(e, pi, RECT{650, 120, 590, 170}, 1); }},
        {"clip bottom: rotated", 0, 0, 0xFFFFFF, area, false, [=] { return Api_DrawImageRotated(250, 462, 1.5, 0.8, sg, 1, 0); },
         [=](MEMIMG* e) { RotateBlitMemImg(e, si, 250, 462, 0.8f, 1.5f, 1, 0, nullptr); }},
        {"clip corner: rotated, turned", 3, 200, 0xFFFFFF, area, false,
         [=] { return Api_DrawImageRotated(622, 463, 1.0, 2.5, pg, 1, 1); },
         [=](MEMIMG* e) { RotateBlitMemImg(e, pi, 622, 463, 2.5f, 1.0f, 1, 1, nullptr); }},
        {"clip all edges: box", 4, 255, 0xFFFFFF, area, false, [=] { return Api_DrawRectangle(-10, -10, 700, 500, clipColour, 1); },
         [=](MEMIMG* e) {
             const RECT r{-10, -10, 700, 500};
             FillRectMemImg(e, &r, Code(f, 250, 250, 60));
         }},
        {"clip left and top: circle", 0, 0, 0xFFFFFF, area, false, [=] { return Api_DrawCircleShape(25, 20, 30, clipColour, 1); },
         [=](MEMIMG* e) { RasterCircleMemImg(e, 25, 20, 30, Code(f, 250, 250, 60), 1); }},
        {"clip bottom: fan", 0, 0, 0xFFFFFF, area, false, [=] { return DrawVertexList(lowFan.data(), 5, VERTEX_FAN, tg, 1); },
         [=](MEMIMG* e) { RasterTriangles(e, ti, Triangles(lowFan, VERTEX_FAN, 0, 0, 0xFFFFFF), 1); }},
    };
    script.insert(script.end(), clipped.begin(), clipped.end());
    return script;
}

// A background to blend onto: smooth colour ramps with a fine checker.
void FillBackground(MEMIMG* image, const ColorData* f) {
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int check = ((x / 4 + y / 4) & 1) * 24;
            const uint32_t v = Code(f, (x * 255 / kW + check) & 0xFF, (y * 255 / kH) & 0xFF, (128 + check + x / 8) & 0xFF);
            MemCopy(image->Pixels + y * MemImgPitch(image) + x * MemImgPixelByte(image), &v, MemImgPixelByte(image));
        }
    }
}

// Runs first, on the screens as start-up left them: its black draw is fully transparent or subtracts
// black, so both screens still hold the background colour and nothing else, and the front screen is
// the draw target. (Under Direct3D the window shows nothing of the screens until a present, so only
// the back screen can be looked at there.)
TEST(StartupDraw, LeavesTheScreensAsTheyWereCleared) {
    EXPECT_EQ(GetDrawTarget(), -4);
    const int format = ScreenImageFormat();
    const ColorData* f = GetMemImgColorData(format, 0, 0);
    const uint32_t channels = f->RM | f->GM | f->BM, background = Code(f, kRed, kGreen, kBlue) & channels;
    MEMIMG back{};
    ASSERT_EQ(CreateMemImg(&back, kW, kH, -1, 0, format, 0, 0, 0, nullptr), 0);
    ASSERT_TRUE(TransferBackScreen(&back, false));
    std::vector<const MEMIMG*> screens = {&back};
    if (!kDirect3D) screens.push_back(g_ScreenState.FrontImage);
    for (const MEMIMG* screen : screens) {
        int wrong = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) wrong += (PixelAt(screen, x, y) & channels) != background ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << (screen == &back ? "back screen" : "front screen");
    }
    ReleaseMemImg(&back);
    if (!kDirect3D) ExpectClientAreaShowsClearColour("after start-up", ClearRoute::AlreadyShown);
}

TEST(DrawDriver, ScriptMatchesTheKernelsStepByStep) {
    ASSERT_EQ(IsSoftwareScreenInEffect(), kDirect3D ? 0 : 1);
    if (kDirect3D) {
        ASSERT_EQ(g_GraphManager.Direct3DUsable, 1);
    }
    ASSERT_EQ(Api_SetDrawTarget(-2), 0);
    const int format = ScreenImageFormat();
    const ColorData* f = GetMemImgColorData(format, 0, 0);
    if (kDirect3D) {
        const ColorData* screen = GetScreenColorData();
        ASSERT_TRUE(screen->RM == f->RM && screen->GM == f->GM && screen->BM == f->BM) << "screen format";
    }
    // Shape colours are pixel codes of the screen the kernels draw into.
    ASSERT_EQ(Api_GetColorValue(255, 0, 0), Code(f, 255, 0, 0));
    ASSERT_EQ(Api_GetColorValue(8, 200, 96), Code(f, 8, 200, 96));

    Picture sprite = LoadPicture(MakeSprite, format), plain = LoadPicture(MakePlain, format),
            tile = LoadPicture(MakeTile, format);
    ASSERT_NE(sprite.Graph, -1);
    ASSERT_NE(plain.Graph, -1);
    ASSERT_NE(tile.Graph, -1);
    MEMIMG before{}, got{}, want{};
    for (MEMIMG* m : {&before, &got, &want}) ASSERT_EQ(CreateMemImg(m, kW, kH, -1, 0, format, 0, 0, 0, nullptr), 0);
    FillBackground(&before, f);
    ASSERT_TRUE(TransferBackScreen(&before, true));

    const std::vector<Step> script = Script(sprite, plain, tile, f);
    for (size_t i = 0; i < script.size(); ++i) {
        const Step& st = script[i];
        SCOPED_TRACE(st.Name);
        // Direct3D multiplies by a picture's colour without weighing it by alpha or leaving out its
        // transparent pixels; the kernels do both. The two paths differ there by design.
        if (kDirect3D && st.Mode == 4 && st.Picture) continue;
        ASSERT_TRUE(TransferBackScreen(&before, false));
        ASSERT_EQ(SetDrawClipArea(st.Area.left, st.Area.top, st.Area.right, st.Area.bottom), 0);
        ASSERT_EQ(Api_SetBlendMode(st.Mode, st.Param), 0);
        ASSERT_EQ(Api_SetDrawBrightness(static_cast<int>(st.Bright >> 16), static_cast<int>((st.Bright >> 8) & 0xFF),
                                        static_cast<int>(st.Bright & 0xFF)),
                  0);
        EXPECT_EQ(st.Draw(), 0);
        ASSERT_TRUE(TransferBackScreen(&got, false));
        ConvertMemImgBlt(&want, &before, nullptr, 0, 0);
        st.Expect(&want);
        Api_SetBlendMode(0, 0);
        Api_SetDrawBrightness(255, 255, 255);
        SetDrawClipArea(0, 0, kW, kH);

        const Difference d = Compare(&before, &got, &want);
        const bool failed = kDirect3D ? d.OverTolerance > kShareOverTolerance * d.Touched : d.Differing != 0;
        if (failed) {
            ADD_FAILURE() << "step " << i << ": " << d.Differing << " pixels differ, " << d.OverTolerance
                          << " beyond tolerance, of " << d.Touched << " touched; first at " << d.FirstX << ","
                          << d.FirstY << ": " << std::hex << d.FirstGot << " drawn, " << d.FirstWant
                          << " expected; pictures in " << WriteFailurePictures(static_cast<int>(i), &got, &want);
        }
        if (kDirect3D) {
            printf("%-48s touched %6d differing %6d beyond %5d\n", st.Name.c_str(), d.Touched, d.Differing,
                   d.OverTolerance);
        }
        EXPECT_GT(d.Touched, 0) << "the step drew something";
    }
    for (MEMIMG* m : {&before, &got, &want, &sprite.Image, &plain.Image, &tile.Image}) ReleaseMemImg(m);
    for (HandleValue g : {sprite.Graph, plain.Graph, tile.Graph}) ReleaseGraph(g, 0);
}

}  // namespace
