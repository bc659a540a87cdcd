// Megapixels per second of the triangle kernel: 64 x 64 pictures drawn as textured quads (upright
// and turned) and flat-coloured triangles, onto a 640 x 480 target in RGB565 and XRGB8888, beside
// SDL2's software renderer (SDL_RenderGeometry) and pixman's triangle compositing. Names end in
// /ours, /sdl or /pixman; the part before names the operation they share.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <SDL.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "softrender/blend_tables.h"
#include "softrender/draw_state.h"
#include "softrender/memimg.h"
#include "softrender/triangle_kernel.h"

namespace {

// Each quad iteration draws kQuads pictures of kTex by kTex, so it is counted as 200 * 64 * 64 =
// 819200 pixels. A flat-triangle iteration draws kTriangles triangles and is counted by their
// summed area.
constexpr int kW = 640, kH = 480, kTex = 64, kQuads = 200, kTriangles = 256;
// Indexed by the format number f, which is also passed to CreateMemImg. The loops below take f 0
// as 2 bytes per pixel and f 1 as 4.
const char* const kFormatName[2] = {"rgb565", "xrgb8888"};

// Built once by SetUp before any benchmark is registered and reached through g_Scene. Every
// renderer therefore draws the same quads and triangles into the same targets.
struct Scene {
    MEMIMG dest[2], texture[2];
    std::vector<QuadCorners> upright, turned;
    std::vector<TriangleVertex> triangles;  // three per triangle
    // Sum of the triangles' areas in pixels, reported as the pixel count of one flat-triangle
    // iteration for ours, SDL and pixman alike.
    double triangleArea = 0;
};
Scene* g_Scene;

// kIsIterationInvariantRate multiplies the value by the iteration count and divides by the elapsed
// time. The caller therefore passes pixels per iteration, and the counter reads megapixels per
// second.
void Count(benchmark::State& state, double pixels) {
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void SetUp() {
    BuildMemImgTables();
    g_Scene = new Scene();
    Scene& s = *g_Scene;
    // The fixed seed makes texture bytes, positions and angles the same on every run, so runs and
    // renderers can be compared.
    std::mt19937 rng(7);
    for (int f = 0; f < 2; f++) {
        CreateMemImg(&s.dest[f], kW, kH, -1, 0, f, 0, 0, 0, nullptr);
        CreateMemImg(&s.texture[f], kTex, kTex, -1, 0, f, 0, 0, 0, nullptr);
        // Row y of the texture starts at y * Pitch and gets kTex * 2 or kTex * 4 random bytes,
        // depending on the format.
        for (int y = 0; y < kTex; y++)
            for (int x = 0; x < kTex * (f == 0 ? 2 : 4); x++)
                s.texture[f].Pixels[y * s.texture[f].Body->Pitch + x] = static_cast<uint8_t>(rng());
    }
    for (int i = 0; i < kQuads; i++) {
        // The remainder by kW - kTex keeps x in 0..575 and y in 0..415, so an upright 64-wide quad
        // never leaves the 640 x 480 target.
        const int x = static_cast<int>(rng() % (kW - kTex)), y = static_cast<int>(rng() % (kH - kTex));
        // Corner order is top-left, top-right, bottom-left, bottom-right, the order the u and v
        // tables and the SDL texture coordinates also use.
        s.upright.push_back({{{x, y}, {x + kTex, y}, {x, y + kTex}, {x + kTex, y + kTex}}});
        // turned about the centre by an angle of 10 to 80 degrees, kept inside the target
        const double a = (10 + static_cast<int>(rng() % 70)) * 3.14159265 / 180, c = std::cos(a), sn = std::sin(a);
        // Corners lie 32 from the centre along both axes, so a turned corner is at most 32 *
        // sqrt(2), about 45.3, away. A centre of 48..591 by 48..431 keeps every corner inside.
        const double cx = 48 + static_cast<double>(rng() % (kW - 96)), cy = 48 + static_cast<double>(rng() % (kH - 96));
        QuadCorners q;
        // Corner offsets from the centre, each rotated by the angle a and rounded to the nearest
        // pixel.
        const double u[4] = {-32, 32, -32, 32}, v[4] = {-32, -32, 32, 32};
        for (int k = 0; k < 4; k++)
            q.Point[k] = {static_cast<int32_t>(std::lround(cx + u[k] * c - v[k] * sn)),
                          static_cast<int32_t>(std::lround(cy + u[k] * sn + v[k] * c))};
        s.turned.push_back(q);
    }
    for (int i = 0; i < kTriangles; i++) {
        const int x = static_cast<int>(rng() % (kW - kTex)), y = static_cast<int>(rng() % (kH - kTex));
        TriangleVertex v[3];
        for (auto& p : v) p = {x + static_cast<int32_t>(rng() % kTex), y + static_cast<int32_t>(rng() % kTex), 0, 0};
        // Half the absolute cross product of two edges gives the area. For example, (0,0), (4,0),
        // (0,3) give |4*3 - 0*0| / 2 = 6. Triangles whose vertices fall on one line add 0.
        s.triangleArea += std::abs(static_cast<double>((v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y))) / 2;
        // Flattened so that triangle i occupies entries 3i to 3i+2, which the kernels reach as
        // &triangles[3 * i].
        s.triangles.insert(s.triangles.end(), v, v + 3);
    }
}

// g_DrawState is global, so each of our benchmarks sets it before its loop. The clip is the whole
// target and the brightness is 0xFFFFFF.
void SetDrawState(int mode, int param) {
    g_DrawState.DrawArea = {0, 0, kW, kH};
    g_DrawState.BlendMode = mode;
    g_DrawState.BlendParam = param;
    g_DrawState.DrawBright = 0xFFFFFF;
}

const std::vector<QuadCorners>& Quads(bool turned) { return turned ? g_Scene->turned : g_Scene->upright; }

// The SDL benchmarks share these names. For example, f 1, turned, param 128 gives
// quad64_turned/xrgb8888/alpha128, and the caller appends /ours or /sdl.
std::string QuadName(int f, bool turned, int param) {
    return std::string(turned ? "quad64_turned/" : "quad64/") + kFormatName[f] + (param == 255 ? "/copy" : "/alpha128");
}

// Registers 2 formats times (2 orientations times 2 parameters, plus 1 flat run), that is 10
// benchmarks.
void RegisterOurs() {
    for (int f = 0; f < 2; f++) {
        for (bool turned : {false, true})
            for (int param : {255, 128})
                benchmark::RegisterBenchmark((QuadName(f, turned, param) + "/ours").c_str(), [f, turned, param](benchmark::State& state) {
                    // Blend mode 1 with parameter 255 is the run named copy, and with 128 the run
                    // named alpha128.
                    SetDrawState(1, param);
                    for (auto _ : state)
                        for (const QuadCorners& q : Quads(turned))
                            RasterQuadMemImg(&g_Scene->dest[f], &g_Scene->texture[f], &q, 0, nullptr);
                    Count(state, kQuads * kTex * kTex);
                });
        benchmark::RegisterBenchmark((std::string("flat_triangles/") + kFormatName[f] + "/ours").c_str(), [f](benchmark::State& state) {
            // Blend mode 0 at parameter 255, with no texture, for the flat-triangle runs.
            SetDrawState(0, 255);
            for (auto _ : state)
                for (int i = 0; i < kTriangles; i++)
                    RasterTriangleMemImg(&g_Scene->dest[f], nullptr, &g_Scene->triangles[3 * i], 0, nullptr, 0x1234);
            Count(state, g_Scene->triangleArea);
        });
    }
}

// --- SDL2's software renderer, drawing into the same pixels ---
SDL_Surface* SdlSurface(MEMIMG& image, int f) {
    // SDL wraps the existing pixels without copying them. SDL_PIXELFORMAT_RGB888 is SDL2's 32-bit
    // layout with an unused top byte.
    return SDL_CreateRGBSurfaceWithFormatFrom(image.Pixels, image.Width, image.Height, f == 0 ? 16 : 32, image.Body->Pitch,
                                              f == 0 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
}

// A white vertex colour leaves the texture colours unchanged, and alpha carries the blend
// parameter.
SDL_Vertex SdlVertex(int x, int y, float u, float v, Uint8 alpha) {
    SDL_Vertex s;
    s.position = {static_cast<float>(x), static_cast<float>(y)};
    s.color = {255, 255, 255, alpha};
    s.tex_coord = {u, v};
    return s;
}

void RegisterSdl() {
    for (int f = 0; f < 2; f++) {
        for (bool turned : {false, true})
            for (int param : {255, 128})
                benchmark::RegisterBenchmark((QuadName(f, turned, param) + "/sdl").c_str(), [f, turned, param](benchmark::State& state) {
                    // Surfaces, renderer, texture and vertex lists are built before the timed
                    // loop, so only drawing and flushing are measured.
                    SDL_Surface* dst = SdlSurface(g_Scene->dest[f], f);
                    SDL_Surface* src = SdlSurface(g_Scene->texture[f], f);
                    SDL_Renderer* r = SDL_CreateSoftwareRenderer(dst);
                    // The texture is created from the source surface, so SDL reads its own texture
                    // rather than the MEMIMG while drawing.
                    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, src);
                    SDL_SetTextureBlendMode(tex, param == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                    std::vector<SDL_Vertex> verts;
                    std::vector<int> indices;
                    for (const QuadCorners& q : Quads(turned)) {
                        const int base = static_cast<int>(verts.size());
                        // SDL texture coordinates run from 0 to 1, so each quad maps the whole 64
                        // x 64 picture in the corner order above.
                        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                        for (int k = 0; k < 4; k++)
                            verts.push_back(SdlVertex(q.Point[k].x, q.Point[k].y, uv[k][0], uv[k][1], static_cast<Uint8>(param)));
                        // Two triangles per quad, corners 0-1-2 and 1-2-3, share the diagonal from
                        // top-right to bottom-left.
                        for (int k : {0, 1, 2, 1, 2, 3}) indices.push_back(base + k);
                    }
                    for (auto _ : state) {
                        SDL_RenderGeometry(r, tex, verts.data(), static_cast<int>(verts.size()), indices.data(),
                                           static_cast<int>(indices.size()));
                        // The flush makes SDL draw its queued geometry inside the timed iteration.
                        SDL_RenderFlush(r);
                    }
                    Count(state, kQuads * kTex * kTex);
                    // The texture and renderer are destroyed before the surfaces they were made
                    // from.
                    SDL_DestroyTexture(tex);
                    SDL_DestroyRenderer(r);
                    SDL_FreeSurface(src);
                    SDL_FreeSurface(dst);
                });
        benchmark::RegisterBenchmark((std::string("flat_triangles/") + kFormatName[f] + "/sdl").c_str(), [f](benchmark::State& state) {
            SDL_Surface* dst = SdlSurface(g_Scene->dest[f], f);
            SDL_Renderer* r = SDL_CreateSoftwareRenderer(dst);
            std::vector<SDL_Vertex> verts;
            // Without an index list, each three consecutive vertices form one triangle, matching
            // the flattened layout.
            for (const TriangleVertex& v : g_Scene->triangles) verts.push_back(SdlVertex(v.x, v.y, 0, 0, 255));
            for (auto _ : state) {
                SDL_RenderGeometry(r, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
                SDL_RenderFlush(r);
            }
            Count(state, g_Scene->triangleArea);
            SDL_DestroyRenderer(r);
            SDL_FreeSurface(dst);
        });
    }
}

// --- pixman: a solid colour composited through the triangles, with an antialiased (a8) or a
// one-bit (a1) coverage mask; one call per triangle (each masks only its own box) or one call for
// all (one mask over the box of them all) ---
void RegisterPixman() {
    // Registers 2 formats times 2 mask kinds times batched or not, that is 8 benchmarks.
    for (int f = 0; f < 2; f++)
        for (pixman_format_code_t mask : {PIXMAN_a8, PIXMAN_a1})
            for (bool batched : {false, true}) {
            const std::string name = std::string("flat_triangles/") + kFormatName[f] + (mask == PIXMAN_a8 ? "/pixman_a8" : "/pixman_a1") +
                                     (batched ? "_batched" : "");
            benchmark::RegisterBenchmark(name.c_str(), [f, mask, batched](benchmark::State& state) {
                MEMIMG& d = g_Scene->dest[f];
                // pixman wraps the target's pixels with the same pitch in bytes, so it draws into
                // the same buffer as the others.
                pixman_image_t* dst = pixman_image_create_bits(f == 0 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kW, kH,
                                                               reinterpret_cast<uint32_t*>(d.Pixels), d.Body->Pitch);
                // pixman channels are 16 bits and 0xFFFF alpha is opaque. OVER then only blends
                // where the mask's coverage is partial.
                const pixman_color_t colour = {0x1200, 0x3400, 0x5600, 0xFFFF};
                pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
                std::vector<pixman_triangle_t> tris;
                for (int i = 0; i < kTriangles; i++) {
                    const TriangleVertex* v = &g_Scene->triangles[3 * i];
                    auto p = [](const TriangleVertex& t) {
                        // pixman_int_to_fixed gives 16.16 fixed point; for example, 5 becomes
                        // 0x50000.
                        return pixman_point_fixed_t{pixman_int_to_fixed(t.x), pixman_int_to_fixed(t.y)};
                    };
                    tris.push_back({p(v[0]), p(v[1]), p(v[2])});
                }
                for (auto _ : state) {
                    if (batched) {
                        // The four zeros are the source and destination offsets. One call with all
                        // 256 triangles masks their joint bounding box.
                        pixman_composite_triangles(PIXMAN_OP_OVER, solid, dst, mask, 0, 0, 0, 0, kTriangles, tris.data());
                    } else {
                        for (const pixman_triangle_t& t : tris)
                            pixman_composite_triangles(PIXMAN_OP_OVER, solid, dst, mask, 0, 0, 0, 0, 1, &t);
                    }
                }
                Count(state, g_Scene->triangleArea);
                pixman_image_unref(solid);
                pixman_image_unref(dst);
            });
        }
}

// Static initialisation runs this lambda before main, so the scene exists and all benchmarks are
// registered when the benchmark runner starts.
const int g_Registered = [] {
    SetUp();
    RegisterOurs();
    RegisterSdl();
    RegisterPixman();
    return 0;
}();

}  // namespace
