// Megapixels per second of the polygon kernel: scenes of 300 perspective-textured triangles with a
// 16-bit Z buffer on a 640 x 480 target (the Z buffer and target cleared each time), in RGB565 and
// XRGB8888, beside Mesa's llvmpipe through OSMesa drawing the same triangles with the same
// texture, nearest sampling and a 16-bit depth buffer (LP_NUM_THREADS=1 for one thread). Pixels are
// counted as the triangles' screen area; times are wall-clock, as llvmpipe draws on its own thread.
// Names end in /ours or /llvmpipe.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "softrender/blend_tables.h"
#include "softrender/draw_state.h"
#include "softrender/memimg.h"
#include "softrender/polygon_kernel.h"

#ifdef QV_BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int kW = 640, kH = 480, kTex = 256, kTriangles = 300;
const char* const kFormatName[2] = {"rgb565", "xrgb8888"};

struct Scene {
    MEMIMG dest[2], texture[2], zbuffer;
    std::vector<ImageVertex> vertices;  // three per triangle
    std::vector<uint32_t> texels;       // 0x00RRGGBB, kTex x kTex
    double area = 0;
};
Scene* g_Scene;

void Count(benchmark::State& state, double pixels) {
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Share of the target's pixels left non-black by the last draw: both sides should cover alike.
template <class Pixel>
double Covered(const void* pixels, int pitch) {
    int n = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) n += reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(pixels) + y * pitch)[x] != 0;
    return static_cast<double>(n) / (kW * kH);
}

// Quads of a textured floor-and-walls kind: each triangle a piece of a plane seen in perspective,
// at depths that make the pieces cut through each other.
void SetUp() {
    BuildMemImgTables();
    g_Scene = new Scene();
    Scene& s = *g_Scene;
    std::mt19937 rng(12);
    auto real = [&](double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    for (int i = 0; i < kTex * kTex; i++) s.texels.push_back(static_cast<uint32_t>(rng()) & 0xFFFFFF);
    for (int f = 0; f < 2; f++) {
        CreateMemImg(&s.dest[f], kW, kH, -1, 0, f, 0, 0, 0, nullptr);
        CreateMemImg(&s.texture[f], kTex, kTex, -1, 0, f, 0, 0, 0, nullptr);
        for (int y = 0; y < kTex; y++)
            for (int x = 0; x < kTex; x++) {
                const uint32_t c = s.texels[static_cast<size_t>(y * kTex + x)];
                uint8_t* p = s.texture[f].Pixels + y * s.texture[f].Body->Pitch;
                if (f == 1) reinterpret_cast<uint32_t*>(p)[x] = c;
                else reinterpret_cast<uint16_t*>(p)[x] = static_cast<uint16_t>((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x1F));
            }
    }
    CreateZBufferMemImg(&s.zbuffer, kW, kH);
    for (int i = 0; i < kTriangles; i++) {
        const float cx = real(40, kW - 40), cy = real(40, kH - 40), r = real(20, 70);
        ImageVertex v[3];
        for (int k = 0; k < 3; k++) {
            const float a = real(0, 6.2832f);
            v[k].x = cx + r * std::cos(a);
            v[k].y = cy + r * std::sin(a);
            v[k].z = real(0.05f, 0.95f);
            v[k].rhw = real(0.4f, 2.0f);
            v[k].Diffuse = 0xFFFFFFFF;
            v[k].u = real(0, 1);
            v[k].v = real(0, 1);
        }
        s.area += std::abs((v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y)) / 2;
        s.vertices.insert(s.vertices.end(), v, v + 3);
    }
}

void RegisterOurs() {
    for (int f = 0; f < 2; f++)
        benchmark::RegisterBenchmark((std::string("textured_z/") + kFormatName[f] + "/ours").c_str(), [f](benchmark::State& state) {
            Scene& s = *g_Scene;
            g_DrawState.DrawArea = {0, 0, kW, kH};
            g_DrawState.BlendMode = 0;
            g_DrawState.BlendParam = 255;
            g_DrawState.DrawBright = 0xFFFFFF;
            for (auto _ : state) {
                FillMemImg(&s.dest[f], nullptr, 0);
                FillMemImg(&s.zbuffer, nullptr, 0xFFFF);
                for (size_t i = 0; i < s.vertices.size(); i += 3)
                    RasterPolygonMemImg(&s.dest[f], &s.zbuffer, &s.texture[f], &s.vertices[i], 0, nullptr, 1, 1, 0, 1);
                benchmark::DoNotOptimize(s.dest[f].Pixels[0]);
            }
            Count(state, s.area);
            state.counters["covered"] = f ? Covered<uint32_t>(s.dest[f].Pixels, s.dest[f].Body->Pitch)
                                          : Covered<uint16_t>(s.dest[f].Pixels, s.dest[f].Body->Pitch);
        })->UseRealTime();
}

#ifdef QV_BENCH_OSMESA
void RegisterLlvmpipe() {
    for (int f = 0; f < 2; f++)
        benchmark::RegisterBenchmark((std::string("textured_z/") + kFormatName[f] + "/llvmpipe").c_str(), [f](benchmark::State& state) {
            Scene& s = *g_Scene;
            OSMesaContext ctx = OSMesaCreateContextExt(f == 1 ? OSMESA_BGRA : OSMESA_RGB_565, 16, 0, 0, nullptr);
            std::vector<uint32_t> buffer(kW * kH);
            if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), f == 1 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5, kW, kH)) {
                state.SkipWithError("OSMesa context");
                return;
            }
            GLuint tex;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, f == 1 ? GL_RGBA8 : GL_RGB5, kTex, kTex, 0, GL_BGRA, GL_UNSIGNED_BYTE, s.texels.data());
            glEnable(GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glViewport(0, 0, kW, kH);
            // clip coordinates straight from the pre-transformed vertices: (X w, Y w, Z w, w)
            std::vector<float> pos, uv;
            for (const ImageVertex& v : s.vertices) {
                const float w = 1.0f / v.rhw;
                pos.insert(pos.end(), {(2 * v.x / kW - 1) * w, (1 - 2 * v.y / kH) * w, (2 * v.z - 1) * w, w});
                uv.insert(uv.end(), {v.u, v.v});
            }
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glVertexPointer(4, GL_FLOAT, 0, pos.data());
            glTexCoordPointer(2, GL_FLOAT, 0, uv.data());
            for (auto _ : state) {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.vertices.size()));
                glFinish();
            }
            Count(state, s.area);
            state.counters["covered"] = f ? Covered<uint32_t>(buffer.data(), kW * 4) : Covered<uint16_t>(buffer.data(), kW * 2);
            glDeleteTextures(1, &tex);
            OSMesaDestroyContext(ctx);
        })->UseRealTime();
}
#endif

const int g_Registered = [] {
    // llvmpipe reads its thread count when the first context is made; one thread unless told otherwise
    setenv("LP_NUM_THREADS", "1", 0);
    SetUp();
    RegisterOurs();
#ifdef QV_BENCH_OSMESA
    RegisterLlvmpipe();
#endif
    return 0;
}();

}  // namespace
