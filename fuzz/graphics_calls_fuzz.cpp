// Sequences of graphics calls on the recording display and Direct3D fakes: each input starts the
// graphics device on one road (Direct3D, DirectDraw surfaces or the software screen, 16 or 32 bits,
// window or full screen), then plays its bytes as calls: graphs made, derived and released, draw
// targets set (released, derived and texture graphs too), every draw front end, the queries and the
// capture, with coordinates over the whole int and float range; masks switched on and off; device
// losses whose restore has one driver call fail; screen-mode changes with graphs alive. The fakes'
// surfaces and the software images are heap blocks of their exact size, so a write outside an
// image is an address-sanitizer report. A fatal exit is the program's designed end: the input stops
// there and the state is thrown away.
//
// Seeds: graphics_calls_fuzz_seeds <corpus dir>
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/strutil.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/drawing/mask.h"
#include "graphics/drawing/screen_capture.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "softrender/memimg.h"
#include "graphics_calls_fuzz.h"
#include "graphics_fakes.h"

namespace {

struct FatalExit {};

DisplayDriver g_RealDisplay;
D3DDriver g_RealD3D;
int g_FailCountdown;  // the driver call that fails: 1 the next one, 0 none

bool FailNow() { return g_FailCountdown > 0 && --g_FailCountdown == 0; }

// Each driver call that makes, restores or opens something can be the one that fails.
void InstallFailingCalls() {
    g_RealDisplay = g_DisplayDriver;
    g_RealD3D = g_D3DDriver;
    DisplayDriver& d = g_DisplayDriver;
    d.CreateObject = [](void** o) -> long {
        if (FailNow()) return *o = nullptr, -1;
        return g_RealDisplay.CreateObject(o);
    };
    d.InitializeObject = [](void* o, const uint8_t* g) -> long {
        return FailNow() ? -1 : g_RealDisplay.InitializeObject(o, g);
    };
    d.SetCooperativeLevel = [](void* o, void* w, uint32_t f) -> long {
        return FailNow() ? -1 : g_RealDisplay.SetCooperativeLevel(o, w, f);
    };
    d.SetDisplayMode = [](void* o, int w, int h, int b, int r) -> long {
        return FailNow() ? -1 : g_RealDisplay.SetDisplayMode(o, w, h, b, r);
    };
    d.CreateClipper = [](void* o, void* w, void** c) -> long {
        if (FailNow()) return *c = nullptr, -1;
        return g_RealDisplay.CreateClipper(o, w, c);
    };
    d.CreateSurface = [](void* o, int kind, int w, int h, void** s) -> long {
        if (FailNow()) return *s = nullptr, -1;
        return g_RealDisplay.CreateSurface(o, kind, w, h, s);
    };
    d.CreateTextureSurface = [](void* o, int w, int h, const PixelFormatDesc* f, uint32_t flags, void** s) -> long {
        if (FailNow()) return *s = nullptr, -1;
        return g_RealDisplay.CreateTextureSurface(o, w, h, f, flags, s);
    };
    d.GetBackBuffer = [](void* o, void** b) -> long {
        if (FailNow()) return *b = nullptr, -1;
        return g_RealDisplay.GetBackBuffer(o, b);
    };
    d.LockRect = [](void* s, const RECT* r, int f, void** p, int* pitch) -> long {
        return FailNow() ? -1 : g_RealDisplay.LockRect(s, r, f, p, pitch);
    };
    d.Restore = [](void* s) -> long { return FailNow() ? -1 : g_RealDisplay.Restore(s); };
    d.Blt = [](void* dst, const RECT* dr, void* src, const RECT* sr) -> long {
        return FailNow() ? -1 : g_RealDisplay.Blt(dst, dr, src, sr);
    };
    d.BltFast = [](void* dst, int x, int y, void* src, const RECT* sr, int f) -> long {
        return FailNow() ? -1 : g_RealDisplay.BltFast(dst, x, y, src, sr, f);
    };
    d.ChangeDisplaySettings = [](int w, int h, int b, int r, int full) -> long {
        return FailNow() ? -1 : g_RealDisplay.ChangeDisplaySettings(w, h, b, r, full);
    };
    D3DDriver& t = g_D3DDriver;
    t.QueryDirect3D = [](void* o, void** d3d) -> long {
        if (FailNow()) return *d3d = nullptr, -1;
        return g_RealD3D.QueryDirect3D(o, d3d);
    };
    t.CreateDevice = [](void* d3d, const uint8_t* g, void* s, void** o) -> long {
        if (FailNow()) return *o = nullptr, -1;
        return g_RealD3D.CreateDevice(d3d, g, s, o);
    };
    t.SetRenderTarget = [](void* dev, void* s) -> long { return FailNow() ? -1 : g_RealD3D.SetRenderTarget(dev, s); };
    t.BeginScene = [](void* dev) -> long { return FailNow() ? -1 : g_RealD3D.BeginScene(dev); };
    t.SetViewport = [](void* dev, int x, int y, int w, int h, float zn, float zf) -> long {
        return FailNow() ? -1 : g_RealD3D.SetViewport(dev, x, y, w, h, zn, zf);
    };
}

// Values over the whole range, with the ends and the neighbourhood of the screen more often.
int AnyInt(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return in.ConsumeIntegral<int>();
    case 1: return in.PickValueInArray({INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -1, 0, 1 << 30, -(1 << 30)});
    case 2: return in.ConsumeIntegralInRange(-70000, 70000);
    default: return in.ConsumeIntegralInRange(-40, 700);
    }
}

float AnyFloat(FuzzedDataProvider& in) {
    const float inf = std::numeric_limits<float>::infinity();
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float f;
        static_assert(sizeof f == sizeof bits);
        __builtin_memcpy(&f, &bits, sizeof f);
        return f;
    }
    case 1:
        return in.PickValueInArray({std::numeric_limits<float>::quiet_NaN(), inf, -inf, FLT_MAX, -FLT_MAX, FLT_MIN,
                                    2147483648.0f, -2147483904.0f, 1e20f, -0.0f});
    case 2: return static_cast<float>(AnyInt(in));
    default: return in.ConsumeFloatingPointInRange(-50.0f, 700.0f);
    }
}

double AnyDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1:
        return in.PickValueInArray({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), DBL_MAX, 1e300, 0.0, -1.0, 1e-300});
    case 2: return AnyFloat(in);
    default: return in.ConsumeFloatingPointInRange(-8.0, 8.0);
    }
}

// Graph handles made so far (released ones stay listed), and the screens.
std::vector<int> g_Handles;

int AnyGraph(FuzzedDataProvider& in) {
    const int pick = in.ConsumeIntegralInRange(0, 9);
    if (pick == 0) return AnyInt(in);
    if (pick == 1) return in.PickValueInArray({-4, -2, -1, kNoTextureGraph});
    if (g_Handles.empty()) return -1;
    return g_Handles[in.ConsumeIntegralInRange<size_t>(0, g_Handles.size() - 1)];
}

// Graph sizes: small, past a texture's 256, or refused; never two large ones that would take
// gigabytes.
int SmallSize(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return in.PickValueInArray({0, -1, INT_MIN, INT_MAX, 0x10000, 70000, -70000, 1 << 30});
    case 1: return in.ConsumeIntegralInRange(257, 1100);
    default: return in.ConsumeIntegralInRange(0, 130);
    }
}

void Remember(int handle) {
    if (handle != -1 && g_Handles.size() < 64) g_Handles.push_back(handle);
}

uint32_t AnyColour(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? GetColorValue(in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(),
                                            in.ConsumeIntegral<uint8_t>())
                            : in.ConsumeIntegral<uint32_t>();
}

void LoseDevice(FuzzedDataProvider& in) {
    const ScreenState& s = g_ScreenState;
    g_Fake.lostSurfaces.clear();
    for (void* surface : {s.PrimarySurface, s.BackSurface, s.ZBufferSurface, s.WorkSurface1, s.WorkSurface2}) {
        if (surface != nullptr && in.ConsumeBool()) g_Fake.lostSurfaces.push_back(surface);
    }
    g_FailCountdown = in.ConsumeIntegralInRange(0, 60);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: RestoreGraphicsSystem(); break;
    case 1: RestoreLostSurfaces(); break;
    default:
        ReleaseDirect3DObject();
        ReacquireDirect3DObject();
        RestoreGraphicsSystem();
        break;
    }
    g_FailCountdown = 0;
}

void ChangeMode(FuzzedDataProvider& in) {
    // A mode change restarts the graph manager and the fonts, by far the dearest call: one code in
    // four makes one.
    if (in.ConsumeIntegralInRange(0, 3) != 0) return;
    static const int kSizes[][2] = {{320, 240}, {160, 120}, {400, 300}, {640, 480}, {-1, -1}};
    const auto& size = kSizes[in.ConsumeIntegralInRange(0, 4)];
    const int depth = in.PickValueInArray({16, 32, -1, 16, 32, 8});
    g_FailCountdown = in.ConsumeIntegralInRange(0, 40) * in.ConsumeIntegralInRange(0, 1);
    if (in.ConsumeIntegralInRange(0, 5) == 0) {
        SetSoftwareRenderMode(in.ConsumeBool() ? 1 : 0);
    } else {
        ChangeScreenMode(size[0], size[1], depth, in.ConsumeBool() ? 1 : 0, -1);
    }
    g_FailCountdown = 0;
}

// The image or surface a graph draw target shares with its source and siblings, and the target's
// rectangle in it: a drawing into the target must leave every pixel around that rectangle as it was.
struct Surround {
    const uint8_t* Base = nullptr;
    int Pitch = 0, Bytes = 0, Width = 0, Height = 0;
    RECT Inside{};
    std::vector<uint8_t> Before;
};

bool FindSurround(Surround* out) {
    const GraphData* g = GetGraphData(g_DrawState.DrawTarget);
    if (g == nullptr || g->PieceCount < 1) return false;
    const SurfaceData* d = nullptr;
    if (g->Flags.TextureFlag) {
        // A texture target of one piece (the 2D backend draws into one the device cannot render
        // into); the pieces of a larger graph lie in textures of their own.
        const Surface3DData* piece = g->PieceCount == 1 ? GetSurface3DData(g->Pieces[0]) : nullptr;
        d = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
        if (d == nullptr) return false;
        out->Inside = RECT{piece->TexelX, piece->TexelY, piece->TexelX + piece->Width, piece->TexelY + piece->Height};
    } else {
        const Surface2D* piece = GetSurface2D(g->Pieces[0]);
        d = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
        if (d == nullptr) return false;
        out->Inside =
            RECT{piece->SurfaceX, piece->SurfaceY, piece->SurfaceX + piece->Width, piece->SurfaceY + piece->Height};
    }
    if (d->Image.Magic != 0 && d->Image.Body != nullptr) {
        out->Base = d->Image.Pixels;
        out->Pitch = d->Image.Body->Pitch;
        out->Bytes = d->Image.Body->Format->PixelByte;
        out->Width = d->Image.Width;
        out->Height = d->Image.Height;
    } else {
        const FakeSurfaceMemory* m = d->Surface != nullptr ? FakeSurfacePixels(d->Surface) : nullptr;
        if (m == nullptr || m->pixels.size() == 0) return false;
        out->Base = m->pixels.data();
        out->Pitch = m->width * m->bytes;
        out->Bytes = m->bytes;
        out->Width = m->width;
        out->Height = m->height;
    }
    return true;
}

void TakeSurround(Surround* s) {
    s->Before.clear();
    for (int y = 0; y < s->Height; ++y) {
        const uint8_t* row = s->Base + static_cast<size_t>(y) * s->Pitch;
        s->Before.insert(s->Before.end(), row, row + static_cast<size_t>(s->Width) * s->Bytes);
    }
}

void CheckSurround(const Surround& s, int kind) {
    const uint8_t* before = s.Before.data();
    for (int y = 0; y < s.Height; ++y) {
        const uint8_t* row = s.Base + static_cast<size_t>(y) * s.Pitch;
        for (int x = 0; x < s.Width; ++x, before += s.Bytes) {
            const bool inside = x >= s.Inside.left && x < s.Inside.right && y >= s.Inside.top && y < s.Inside.bottom;
            if (!inside && std::memcmp(row + x * s.Bytes, before, s.Bytes) != 0) {
                std::fprintf(stderr, "draw kind %d changed (%d, %d) outside its target (%d, %d)-(%d, %d)\n", kind, x, y,
                             static_cast<int>(s.Inside.left), static_cast<int>(s.Inside.top),
                             static_cast<int>(s.Inside.right), static_cast<int>(s.Inside.bottom));
                std::abort();
            }
        }
    }
}

void DrawKind(FuzzedDataProvider& in, int kind, int graph, int trans) {
    switch (kind) {
    case 0: DrawImage(AnyInt(in), AnyInt(in), graph, trans); break;
    case 1: DrawImageStretched(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), graph, trans); break;
    case 2: DrawImageStretchedF(AnyFloat(in), AnyFloat(in), AnyFloat(in), AnyFloat(in), graph, trans); break;
    case 3: DrawImageRotated(AnyInt(in), AnyInt(in), AnyDouble(in), AnyDouble(in), graph, trans, in.ConsumeBool()); break;
    case 4:
        DrawImageRotatedF(AnyFloat(in), AnyFloat(in), AnyDouble(in), AnyDouble(in), graph, trans, in.ConsumeBool());
        break;
    case 5:
        DrawImageRotatedPivot(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyDouble(in), AnyDouble(in), graph, trans,
                              in.ConsumeBool());
        break;
    case 6: DrawImageMirrored(AnyInt(in), AnyInt(in), graph, trans); break;
    case 7: {
        float c[8];
        for (float& v : c) v = AnyFloat(in);
        DrawImageQuad(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], graph, trans);
        break;
    }
    case 8:
        DrawImageClipped(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), graph, trans,
                         in.ConsumeBool());
        break;
    case 9:
        DrawImageRegionStretched(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in),
                                 AnyInt(in), graph, trans);
        break;
    case 10: {
        std::vector<DrawVertex> v(in.ConsumeIntegralInRange(0, 9));
        for (DrawVertex& p : v) {
            p = DrawVertex{AnyFloat(in), AnyFloat(in), AnyFloat(in), AnyFloat(in), in.ConsumeIntegral<uint8_t>(),
                           in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()};
        }
        const int count = in.ConsumeIntegralInRange(0, 3) == 0 ? AnyInt(in) : static_cast<int>(v.size());
        const int use = count < static_cast<int>(v.size()) ? count : static_cast<int>(v.size());
        DrawVertexList(v.data(), use, in.PickValueInArray<int>({VERTEX_LIST, VERTEX_STRIP, VERTEX_FAN, 0, 7}),
                       in.ConsumeBool() ? kNoTextureGraph : graph, trans);
        break;
    }
    case 11:
        DrawThickLine(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in), AnyInt(in));
        break;
    case kDrawFillGraph:
        FillGraphColor(graph, AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in));
        break;
    case 13: DrawRectangle(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in), in.ConsumeBool()); break;
    case 14: FillBox(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in)); break;
    case 15: FrameBox(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in)); break;
    case 16: DrawCircleShape(AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in), in.ConsumeBool()); break;
    default: ClearDrawTarget(); break;
    }
}

void DrawCall(FuzzedDataProvider& in) {
    const int graph = AnyGraph(in), trans = in.ConsumeBool() ? 1 : 0;
    const int kind = in.ConsumeIntegralInRange(0, kDrawKinds - 1);
    // Filling a graph writes into that graph, which may share the target's image.
    Surround around;
    const bool watched = kind != kDrawFillGraph && FindSurround(&around);
    if (watched) TakeSurround(&around);
    DrawKind(in, kind, graph, trans);
    if (watched) CheckSurround(around, kind);
}

void QueryCall(FuzzedDataProvider& in) {
    int w = 0, h = 0, depth = 0, r = 0, g = 0, b = 0;
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: GetColorValue(AnyInt(in), AnyInt(in), AnyInt(in)); break;
    case 1: GetColorRGB(in.ConsumeIntegral<uint32_t>(), &r, &g, &b); break;
    case 2: QueryGraphSize(AnyGraph(in), in.ConsumeBool() ? &w : nullptr, in.ConsumeBool() ? &h : nullptr); break;
    case 3: GetScreenSizeDepth(&w, &h, &depth); break;
    case 4: IsValidGraphHandle(AnyGraph(in)); break;
    default: {
        RECT area;
        GetDrawArea(&area);
        GetDrawTarget();
        GetUse3D();
        break;
    }
    }
}

void StateCall(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0: SetDrawClipArea(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in)); break;
    case 1: SetBlendMode(in.ConsumeIntegralInRange(-1, 13), in.ConsumeIntegralInRange(-10, 300)); break;
    case 2: SetBlendGraph(in.ConsumeBool() ? -1 : AnyGraph(in), AnyInt(in), AnyInt(in)); break;
    case 3: SetDrawBrightness(AnyInt(in), AnyInt(in), AnyInt(in)); break;
    case 4: SetDrawFilterMode(in.ConsumeIntegralInRange(-1, 3)); break;
    case 5: SetUse3D(in.ConsumeBool()); break;
    case 6: SetCreateGraphColorBitDepth(in.PickValueInArray({0, 16, 32, 8, 24})); break;
    case 7: SetCreateGraphDrawValid(in.ConsumeBool()); break;
    case 8: SetCreateGraphAlphaCh(in.ConsumeBool()); break;
    case 9: SetCreateGraphAlphaTest(in.ConsumeBool()); break;
    case 10: SetCreateGraphSystemMem(in.ConsumeBool()); break;
    default: {
        RECT offset{AnyInt(in) % 2000, AnyInt(in) % 2000, 0, 0};
        offset.right = offset.left + 640;
        offset.bottom = offset.top + 480;
        SetFrontScreenOffset(&offset);
        break;
    }
    }
}

void MaskCall(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: AllocMaskScreen(in.ConsumeBool() ? 1 : 0); break;
    case 1: EnableMaskScreen(in.ConsumeBool() ? 1 : 0); break;
    case 2: FreeMaskScreen(); break;
    case 3: {
        // the mask's own bytes, as the game fills them
        const MaskScreenState& m = g_MaskScreenState;
        if (m.MaskBuffer != nullptr) {
            const int fill = in.ConsumeIntegral<uint8_t>();
            for (int i = 0; i < m.MaskPitch * m.MaskHeight; i += 7) m.MaskBuffer[i] = static_cast<uint8_t>(fill + i);
        }
        break;
    }
    default: g_MaskScreenState.MaskReverse = in.ConsumeBool() ? 1 : 0; break;
    }
}

void GraphCall(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, kGraphKinds - 1)) {
    case kGraphBlank: {
        const int w = SmallSize(in), h = SmallSize(in);
        Remember(CreateBlankGraph(w, h, in.ConsumeBool()));
        break;
    }
    case kGraphBlankEx: {
        const int w = SmallSize(in), h = SmallSize(in), texture = in.ConsumeBool(), alpha = in.ConsumeBool();
        Remember(CreateBlankGraphEx(w, h, texture, alpha, in.ConsumeBool()));
        break;
    }
    case kGraphDerive: {
        const int source = AnyGraph(in);
        const int x = in.ConsumeBool() ? AnyInt(in) : in.ConsumeIntegralInRange(-2, 70);
        const int y = in.ConsumeBool() ? AnyInt(in) : in.ConsumeIntegralInRange(-2, 70);
        const int w = SmallSize(in), h = SmallSize(in);
        Remember(DeriveGraph(x, y, w, h, source));
        break;
    }
    case kGraphRelease: ReleaseGraph(AnyGraph(in), 0); break;
    case kGraphCapture: {
        int c[4];
        for (int& v : c) v = AnyInt(in);
        const int graph = AnyGraph(in);
        GetDrawScreenGraph(c[0], c[1], c[2], c[3], graph, in.ConsumeBool());
        break;
    }
    default: SetDrawTarget(AnyGraph(in)); break;
    }
}

void PlayCalls(FuzzedDataProvider& in) {
    int steps = 0;
    while (in.remaining_bytes() > 0 && steps++ < 80) {
        const int op = in.ConsumeIntegralInRange(0, kOpCodes - 1);
        if (op < kOpDraw) {
            GraphCall(in);
        } else if (op < kOpState) {
            DrawCall(in);
        } else if (op < kOpQuery) {
            StateCall(in);
        } else if (op < kOpMask) {
            QueryCall(in);
        } else if (op < kOpLoseDevice) {
            MaskCall(in);
        } else if (op == kOpLoseDevice) {
            LoseDevice(in);
        } else if (op == kOpChangeMode) {
            ChangeMode(in);
        } else {
            SetDrawTarget(in.PickValueInArray({-2, -4}));
        }
    }
}

// Frees what a fatal exit left behind: the records are cleared and every tracked block goes.
void DropEverything() {
    MemFill(&g_MaskScreenState, 0, sizeof(g_MaskScreenState));
    MemFill(&g_Surface2DTable, 0, sizeof(g_Surface2DTable));
    MemFill(&g_GraphManager, 0, sizeof(g_GraphManager));
    MemFill(&g_Direct3DState, 0, sizeof(g_Direct3DState));
    MemFill(g_Device3D, 0, sizeof(g_Device3D));
    MemFill(&g_ScreenState, 0, sizeof(g_ScreenState));
    EndGraphicsDevice();  // with no object left it only drops the graphs kept for a mode change
    while (g_TrackedMemory.newest != nullptr && g_TrackedMemory.newest != &g_TrackedMemory.sentinel) {
        TrackedFree(reinterpret_cast<uint8_t*>(g_TrackedMemory.newest) + kTrackedHeaderSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static const bool once = [] {
        SetFatalExitShutdown([]() -> int { throw FatalExit{}; });
        return true;
    }();
    (void)once;
    InstallGraphicsFakes();
    InstallFailingCalls();
    g_Log.UserWindowFlag = 1;
    SetDebugOutputSink([](const char*) {});
    g_Handles.clear();
    g_FailCountdown = 0;

    ScreenState& s = g_ScreenState;
    const int road = in.ConsumeIntegralInRange(0, kRoads - 1);
    g_Fake.windowMode = in.ConsumeBool() ? 1 : 0;
    s.ScreenDepth = in.ConsumeBool() ? 32 : 16;
    // small screens keep each input quick
    s.ScreenWidth = 320;
    s.ScreenHeight = 240;
    if (s.ScreenDepth == 32) g_Fake.displayFormat = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (road == kRoadDirect3D) OfferFakeHalDevice();
    s.SoftwareRenderRequested = road == kRoadSurfaces ? 1 : 0;
    if (road == kRoadSoftware) s.GdiOutputMode = 1;
    try {
        if (StartGraphicsDevice(nullptr) == 0) {
            SetDrawTarget(-2);
            PlayCalls(in);
        }
        EndGraphicsDevice();
    } catch (const FatalExit&) {
    }
    DropEverything();
    SetDebugOutputSink(nullptr);
    return 0;
}
