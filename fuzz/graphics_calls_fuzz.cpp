// Sequences of graphics calls on the recording display and Direct3D fakes: each input starts the
// graphics device on one road (Direct3D, DirectDraw surfaces or the software screen, in window or
// full screen) with a display format of its choice (RGB565, RGB555, XRGB8888, another 32-bit order,
// 8 or 24 bits), then plays its bytes as calls: graphs made, derived, loaded from pictures and
// released, draw targets set (released, derived, texture graphs and graphs of several pieces too),
// every draw front end and a vertex list with depth through the backends, text in made fonts, the
// queries and the capture, with coordinates over the whole int and float range; a mask made, filled
// and switched on and off; presentation with and without the GDI flip; device losses whose restore
// has one driver call fail and runs the game's restore callback; screen-mode and window-mode changes
// with graphs alive; the intermediate front screen and its timer; texture targets the device refuses.
// A lock or copy can also fail in the middle of a drawing or a capture, and a capture can run with
// every copy, lock, device context and window read failing, when it must not answer 0 if it met
// such a failure (it would report pixels it never got). The fakes' surfaces and
// the software images are heap blocks of their exact size, so a write outside an image is an
// address-sanitizer report; a drawing into a graph must leave every pixel around the graph's pieces
// as it was. A fatal exit is the program's designed end: the input stops there and the state is
// thrown away.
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
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "file/stream.h"
#include "font/font_handle.h"
#include "font/string_draw.h"
#include "graphics/d3d/device3d.h"
#include "graphics/d3d/direct3d.h"
#include "graphics/d3d/draw3d_image.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/d3d/vertex_batch.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"
#include "graphics/drawing/draw2d.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/drawing/mask.h"
#include "graphics/drawing/screen_capture.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "image/color_data.h"
#include "softrender/memimg.h"
#include "softrender/vertex_types.h"
#include "fake_gdi.h"
#include "graph_pictures.h"
#include "graphics_calls_fuzz.h"
#include "graphics_fakes.h"

namespace {

struct FatalExit {};

DisplayDriver g_RealDisplay;
D3DDriver g_RealD3D;
int g_FailCountdown;       // the driver call that fails: 1 the next one, 0 none
bool g_Plain3DWithPixels;  // off-screen surfaces a 3D device can use hold pixels (this input's choice)
bool g_PixelCallsFail;     // every call that brings pixels fails (the fakes' failing calls, and GetSurfaceDC)
bool g_PixelCallFailed;    // one of them failed since g_PixelCallsFail was set

bool FailNow() { return g_FailCountdown > 0 && --g_FailCountdown == 0; }

// The result of a call that brings pixels, noted while they all fail.
long Noted(long result) {
    if (g_PixelCallsFail && result != 0) g_PixelCallFailed = true;
    return result;
}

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
        // The fake gives pixels to plain surfaces only; with them the mask's copy and the window's
        // back screen of the Direct3D road can be locked and copied like any other.
        if (g_Plain3DWithPixels && kind == SURFACE_PLAIN_3D) kind = SURFACE_PLAIN_VIDEO;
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
        return Noted(FailNow() ? -1 : g_RealDisplay.LockRect(s, r, f, p, pitch));
    };
    d.Lock = [](void* s, void** p, int* pitch) -> long { return Noted(g_RealDisplay.Lock(s, p, pitch)); };
    d.CaptureWindowDib = [](void* w, int width, int height, uint32_t* pixels) -> int {
        return static_cast<int>(Noted(g_RealDisplay.CaptureWindowDib(w, width, height, pixels)));
    };
    d.Restore = [](void* s) -> long { return FailNow() ? -1 : g_RealDisplay.Restore(s); };
    d.Blt = [](void* dst, const RECT* dr, void* src, const RECT* sr) -> long {
        return Noted(FailNow() ? -1 : g_RealDisplay.Blt(dst, dr, src, sr));
    };
    d.BltFast = [](void* dst, int x, int y, void* src, const RECT* sr, int f) -> long {
        return Noted(FailNow() ? -1 : g_RealDisplay.BltFast(dst, x, y, src, sr, f));
    };
    // The fake display has no device contexts of its own: a surface's stands for it, so that the
    // captures through GDI get as far as their copies (which the fake only records).
    d.GetSurfaceDC = [](void* s, void** dc) -> long {
        if (FailNow() || g_PixelCallsFail) return *dc = nullptr, Noted(kErrSurfaceLost);
        *dc = s;
        return 0;
    };
    d.ReleaseSurfaceDC = [](void*, void*) -> long { return FailNow() ? -1 : 0; };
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

std::vector<int> g_Fonts;  // font handles made so far (released ones stay listed)
// Full paths of the test pictures, the divided picture and a missing file (WritePictures).
std::string g_PicturePaths[std::size(kTestPictures) + 2];
bool g_ZOnly;              // a depth-only drawing begun and not yet ended
// Device losses and mode changes make the screens again and fill them: a few to an input keep the
// slowest inputs well under a second.
int g_DearCallsLeft;

PixelFormatDesc FormatOf(int format) {
    switch (format) {
    case kFormat555: return RgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0);
    case kFormat8888: return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    case kFormatBgr32: return RgbFormat(32, 0xFF, 0xFF00, 0xFF0000, 0);
    case kFormat8: return RgbFormat(8, 0, 0, 0, 0);
    case kFormat24: return RgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
    default: return RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    }
}

// The display (and the desktop a window shares it with) in one of the formats.
void UseDisplayFormat(int format) {
    g_Fake.displayFormat = FormatOf(format);
    g_Fake.desktopDepth = static_cast<int>(g_Fake.displayFormat.BitCount);
}

// What a game's restore callback does after a device loss: draws its pictures again into its graphs,
// loads them again from their files, makes and drops a graph, or fails.
int RestoreByDrawing() {
    const int target = GetDrawTarget();
    for (int h : g_Handles) FillGraphColor(h, 40, 200, 90, 255);
    if (g_Handles.size() >= 2) {
        SetDrawTarget(g_Handles[0]);
        DrawImage(3, 2, g_Handles[1], 1);
    }
    SetDrawTarget(target);
    return 0;
}
int RestoreByLoading() { return ReloadGraphsFromFiles(); }
int RestoreByRemaking() {
    const int h = CreateBlankGraph(24, 20, 0);
    DrawImageStretched(0, 0, 50, 40, h, 1);
    return ReleaseGraph(h, 0);
}
int RestoreFailing() { return -1; }

void LoseDevice(FuzzedDataProvider& in) {
    if (g_DearCallsLeft <= 0) return;
    --g_DearCallsLeft;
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
    if (in.ConsumeIntegralInRange(0, 3) != 0 || g_DearCallsLeft <= 0) return;
    --g_DearCallsLeft;
    static const int kSizes[][2] = {{320, 240}, {160, 120}, {400, 300}, {640, 480}, {-1, -1}};
    const auto& size = kSizes[in.ConsumeIntegralInRange(0, 4)];
    // The depth asked for, and the format the display reports afterwards: one of that depth, or the
    // one it had when the depth stays.
    const int format = in.ConsumeIntegralInRange(0, kFormats - 1);
    const bool keepDepth = in.ConsumeIntegralInRange(0, 3) == 0;
    g_FailCountdown = in.ConsumeIntegralInRange(0, 40) * in.ConsumeIntegralInRange(0, 1);
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: SetSoftwareRenderMode(in.ConsumeBool() ? 1 : 0); break;
    case 1:
        // Window mode and full screen swapped, as the shell does: the same mode made again; a window
        // takes the desktop's format.
        g_Fake.windowMode = g_Fake.windowMode ? 0 : 1;
        if (!keepDepth) UseDisplayFormat(format);
        ChangeScreenMode(-1, -1, -1, 1, -1);
        break;
    default:
        if (!keepDepth) UseDisplayFormat(format);
        ChangeScreenMode(size[0], size[1], keepDepth ? -1 : static_cast<int>(g_Fake.displayFormat.BitCount),
                         in.ConsumeBool() ? 1 : 0, -1);
        break;
    }
    g_FailCountdown = 0;
    // A mode change refuses a 24-bit display and goes back to the mode before, whose format the fake's
    // display does not take back; the shell refuses a 24-bit desktop at start and closes the program
    // when the display turns 24-bit: the input ends there.
    if (g_Fake.displayFormat.BitCount == 24) throw FatalExit{};
}

// The images or surfaces that the pieces of a graph draw target lie in (shared with its source and
// siblings, or textures larger than their piece), and the pieces' rectangles in each: a drawing into
// the target must leave every pixel around those rectangles as it was.
struct Surround {
    const uint8_t* Base = nullptr;
    int Pitch = 0, Bytes = 0, Width = 0, Height = 0;
    std::vector<RECT> Inside;
    std::vector<uint8_t> Before;
};

void AddPiece(std::vector<Surround>* out, const SurfaceData* d, const RECT& inside) {
    if (d == nullptr) return;
    Surround s;
    if (d->Image.Magic != 0 && d->Image.Body != nullptr) {
        s.Base = d->Image.Pixels;
        s.Pitch = d->Image.Body->Pitch;
        s.Bytes = d->Image.Body->Format->PixelByte;
        s.Width = d->Image.Width;
        s.Height = d->Image.Height;
    } else {
        const FakeSurfaceMemory* m = d->Surface != nullptr ? FakeSurfacePixels(d->Surface) : nullptr;
        if (m == nullptr || m->pixels.size() == 0) return;
        s.Base = m->pixels.data();
        s.Pitch = m->width * m->bytes;
        s.Bytes = m->bytes;
        s.Width = m->width;
        s.Height = m->height;
    }
    for (Surround& o : *out) {
        if (o.Base == s.Base) {
            o.Inside.push_back(inside);
            return;
        }
    }
    s.Inside.push_back(inside);
    out->push_back(std::move(s));
}

// Pieces without pixels behind them (a texture the fake keeps none for) are left out.
bool FindSurrounds(std::vector<Surround>* out) {
    out->clear();
    const GraphData* g = GetGraphData(g_DrawState.DrawTarget);
    if (g == nullptr) return false;
    for (int i = 0; i < g->PieceCount && i < kGraphMaxPieces; ++i) {
        if (g->Flags.TextureFlag) {
            const Surface3DData* piece = GetSurface3DData(g->Pieces[i]);
            if (piece == nullptr) continue;
            AddPiece(out, GetSurfaceData(piece->SurfaceDataHandle),
                     RECT{piece->TexelX, piece->TexelY, piece->TexelX + piece->Width, piece->TexelY + piece->Height});
        } else {
            const Surface2D* piece = GetSurface2D(g->Pieces[i]);
            if (piece == nullptr) continue;
            AddPiece(out, GetSurfaceData(piece->SurfaceDataHandle),
                     RECT{piece->SurfaceX, piece->SurfaceY, piece->SurfaceX + piece->Width,
                          piece->SurfaceY + piece->Height});
        }
    }
    return !out->empty();
}

void TakeSurround(Surround* s) {
    s->Before.clear();
    for (int y = 0; y < s->Height; ++y) {
        const uint8_t* row = s->Base + static_cast<size_t>(y) * s->Pitch;
        s->Before.insert(s->Before.end(), row, row + static_cast<size_t>(s->Width) * s->Bytes);
    }
}

void CheckSurround(const Surround& s, const char* call, int kind) {
    const uint8_t* before = s.Before.data();
    for (int y = 0; y < s.Height; ++y) {
        const uint8_t* row = s.Base + static_cast<size_t>(y) * s.Pitch;
        for (int x = 0; x < s.Width; ++x, before += s.Bytes) {
            bool inside = false;
            for (const RECT& r : s.Inside) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            if (!inside && std::memcmp(row + x * s.Bytes, before, s.Bytes) != 0) {
                const RECT& r = s.Inside[0];
                std::fprintf(stderr, "%s kind %d changed (%d, %d) outside its target (%d, %d)-(%d, %d) of %zu piece(s)\n",
                             call, kind, x, y, static_cast<int>(r.left), static_cast<int>(r.top),
                             static_cast<int>(r.right), static_cast<int>(r.bottom), s.Inside.size());
                std::abort();
            }
        }
    }
}

// Runs one drawing with the pixels around the draw target watched.
template <class Draw>
void Watched(const char* call, int kind, Draw draw) {
    std::vector<Surround> around;
    const bool watched = FindSurrounds(&around);
    if (watched) {
        for (Surround& s : around) TakeSurround(&s);
    }
    draw();
    if (watched) {
        for (const Surround& s : around) CheckSurround(s, call, kind);
    }
}

// Saturated and NaN-safe, as the bracket rectangles are.
int ToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT_MAX;
    if (v <= -2147483520.0f) return INT_MIN;
    return static_cast<int>(v);
}

// A triangle list with depth and perspective, which no front end makes: straight into the backend
// the front ends would choose (the texture's for a graph, else Direct3D for shapes), inside the
// front ends' bracket, with the target's Z buffer tested.
struct DepthList {
    std::vector<ImageVertex> Vertices;
    GraphData* Graph = nullptr;
    int Transparent = 0, Plain = 0, QuadCoords = 0;
    bool Direct3D = false;
};

// rhw above 0: as a camera gives it, from far off to close up over the whole float range, and about
// 32 and 64, where rhw in the polygon kernel's 6.26 reaches its sign bit and wraps.
float AnyRhw(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeFloatingPointInRange(0.05f, 8.0f);
    case 1: return std::ldexp(in.ConsumeFloatingPointInRange(1.0f, 2.0f), in.ConsumeIntegralInRange(-126, 127));
    case 2: return in.ConsumeFloatingPointInRange(16.0f, 128.0f);
    default: {
        const float edge = in.PickValueInArray({32.0f, 64.0f, 128.0f});
        return in.ConsumeBool() ? std::nextafter(edge, 0.0f) : edge;
    }
    }
}

void DrawDepthList(FuzzedDataProvider& in, int graph, int trans) {
    DepthList list;
    list.Graph = in.ConsumeBool() ? nullptr : GetGraphData(graph);
    list.Transparent = trans;
    list.Plain = in.ConsumeBool() ? 1 : 0;
    list.QuadCoords = in.ConsumeBool() ? 1 : 0;
    list.Vertices.resize(3 * in.ConsumeIntegralInRange<size_t>(1, 4));
    for (ImageVertex& v : list.Vertices) {
        v.x = AnyFloat(in);
        v.y = AnyFloat(in);
        v.z = in.ConsumeBool() ? in.ConsumeFloatingPointInRange(-0.5f, 1.5f) : AnyFloat(in);
        v.rhw = in.ConsumeBool() ? AnyRhw(in) : AnyFloat(in);
        v.Diffuse = in.ConsumeIntegral<uint32_t>();
        v.u = in.ConsumeBool() ? in.ConsumeFloatingPointInRange(-0.5f, 1.5f) : AnyFloat(in);
        v.v = in.ConsumeBool() ? in.ConsumeFloatingPointInRange(-0.5f, 1.5f) : AnyFloat(in);
    }
    const DrawState& ds = g_DrawState;
    if (ds.GraphicsOff != 0 || ds.DrawAreaEmpty != 0) return;
    list.Direct3D = list.Graph != nullptr ? list.Graph->Flags.TextureFlag != 0
                                          : ds.Use3D == 1 && g_GraphManager.Direct3DUsable == 1 &&
                                                g_ScreenState.SoftwareScreen == 0;
    RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const ImageVertex& v : list.Vertices) {
        const int x = ToInt(v.x), y = ToInt(v.y);
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x > r.right) r.right = x;
        if (y > r.bottom) r.bottom = y;
    }
    r.left = r.left > INT_MIN ? r.left - 1 : r.left;
    r.top = r.top > INT_MIN ? r.top - 1 : r.top;
    r.right = r.right < INT_MAX ? r.right + 1 : r.right;
    r.bottom = r.bottom < INT_MAX ? r.bottom + 1 : r.bottom;
    DrawInBrackets(list.Direct3D, r,
                   [](void* context) {
                       DepthList& l = *static_cast<DepthList*>(context);
                       const int triangles = static_cast<int>(l.Vertices.size() / 3);
                       return l.Direct3D ? G_D3D_DrawVertexList(l.Vertices.data(), triangles, l.Graph, l.Transparent,
                                                                l.QuadCoords, 1)
                                         : G_2D_DrawVertexList(l.Vertices.data(), triangles, l.Graph, l.Transparent,
                                                               l.Plain, 1);
                   },
                   &list);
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
    case kDrawVertexList: {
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
    case kDrawThickLine:
        DrawThickLine(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in), AnyInt(in));
        break;
    case kDrawFillGraph:
        FillGraphColor(graph, AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in));
        break;
    case 13: DrawRectangle(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in), in.ConsumeBool()); break;
    case 14: FillBox(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in)); break;
    case 15: FrameBox(AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in)); break;
    case 16: DrawCircleShape(AnyInt(in), AnyInt(in), AnyInt(in), AnyColour(in), in.ConsumeBool()); break;
    case kDrawDepthList: DrawDepthList(in, graph, trans); break;
    default: ClearDrawTarget(); break;
    }
}


void DrawCall(FuzzedDataProvider& in) {
    const int graph = AnyGraph(in), trans = in.ConsumeBool() ? 1 : 0;
    const int kind = in.ConsumeIntegralInRange(0, kDrawKinds - 1);
    // One draw in four has a driver call fail on its way: a lock, a copy, a surface made for it.
    g_FailCountdown = in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange(1, 6) : 0;
    // Filling a graph writes into that graph, which may share the target's image.
    if (kind == kDrawFillGraph) {
        DrawKind(in, kind, graph, trans);
    } else {
        Watched("draw", kind, [&] { DrawKind(in, kind, graph, trans); });
    }
    g_FailCountdown = 0;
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
    switch (in.ConsumeIntegralInRange(0, kStateKinds - 1)) {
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
    case 11: {
        RECT offset{AnyInt(in) % 2000, AnyInt(in) % 2000, 0, 0};
        offset.right = offset.left + 640;
        offset.bottom = offset.top + 480;
        SetFrontScreenOffset(&offset);
        break;
    }
    case kStateRestoreCallback:
        SetGraphRestoreCallback(in.PickValueInArray<GraphRestoreCallback>(
            {nullptr, RestoreByDrawing, RestoreByLoading, RestoreByRemaking, RestoreFailing}));
        break;
    case 13: SetZWrite(in.ConsumeBool()); break;
    case 14: SetZFunc(in.ConsumeIntegralInRange(0, 9)); break;
    case 15: SetVertexZ2D(in.ConsumeBool() ? in.ConsumeFloatingPointInRange(-0.5f, 1.5f) : AnyFloat(in)); break;
    case 16: SetFlushBeforeSurfaceDraw(in.ConsumeBool()); break;
    default:
        if (g_ZOnly) {
            EndZBufferOnlyDraw();
        } else {
            BeginZBufferOnlyDraw(in.ConsumeBool());
        }
        g_ZOnly = !g_ZOnly;
        break;
    }
}

void MaskCall(FuzzedDataProvider& in) {
    MaskScreenState& m = g_MaskScreenState;
    switch (in.ConsumeIntegralInRange(0, kMaskKinds - 1)) {
    case kMaskMake:
        // The game's wish for a mask (which nothing in the library states by itself), then its buffers.
        if (in.ConsumeBool()) m.MaskCreated = 1;
        AllocMaskScreen(in.ConsumeBool() ? 1 : 0);
        break;
    case kMaskEnable: EnableMaskScreen(in.ConsumeBool() ? 1 : 0); break;
    case kMaskFree: FreeMaskScreen(); break;
    case kMaskFill:
        // the mask's own bytes, as the game fills them: a pattern, or a rectangle shown or hidden
        if (m.MaskBuffer != nullptr) {
            const int fill = in.ConsumeIntegral<uint8_t>();
            if (in.ConsumeBool()) {
                for (int i = 0; i < m.MaskPitch * m.MaskHeight; i += 7) m.MaskBuffer[i] = static_cast<uint8_t>(fill + i);
            } else {
                const int x = in.ConsumeIntegralInRange(0, m.MaskWidth), y = in.ConsumeIntegralInRange(0, m.MaskHeight);
                const int w = in.ConsumeIntegralInRange(0, m.MaskWidth - x), h = in.ConsumeIntegralInRange(0, m.MaskHeight - y);
                for (int row = y; row < y + h; ++row) MemFill(m.MaskBuffer + row * m.MaskPitch + x, fill, w);
            }
        }
        break;
    default: m.MaskReverse = in.ConsumeBool() ? 1 : 0; break;
    }
}

// A capture with every call that brings pixels failing, as they answer with the screen's surfaces
// lost. The drawing still waiting in a batch goes out first, so that the failures met are the
// capture's own; one of them met, the capture has nothing to give and answers -1.
void CaptureWithPixelCallsFailing(const int c[4], int graph, int relative) {
    FlushCurrentVertexBatch();
    EndCurrentScene3D();
    for (const char* call : {"Blt", "BltFast", "LockRect", "CaptureWindowDib"}) g_Fake.failing[call] = kErrSurfaceLost;
    g_PixelCallsFail = true;
    g_PixelCallFailed = false;
    const int result = GetDrawScreenGraph(c[0], c[1], c[2], c[3], graph, relative);
    g_PixelCallsFail = false;
    g_Fake.failing.clear();
    if (result == 0 && g_PixelCallFailed) {
        std::fprintf(stderr, "GetDrawScreenGraph(%d, %d, %d, %d, %d, %d) answered 0 after a failed copy, lock or read\n", c[0],
                     c[1], c[2], c[3], graph, relative);
        std::abort();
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
        const int relative = in.ConsumeBool();
        // A failing lock or copy sends the capture on to the next of its ways; with all of them
        // failing, none has pixels to give.
        const int failing = in.ConsumeIntegralInRange(0, 3);
        g_FailCountdown = failing == 0 ? in.ConsumeIntegralInRange(1, 6) : 0;
        if (failing == 1) CaptureWithPixelCallsFailing(c, graph, relative);
        else GetDrawScreenGraph(c[0], c[1], c[2], c[3], graph, relative);
        g_FailCountdown = 0;
        break;
    }
    default: {
        const int graph = AnyGraph(in);
        // A texture the device will not render into, as one made without 3D caps: the 2D backend
        // takes the target.
        const GraphData* g = in.ConsumeBool() ? GetGraphData(graph) : nullptr;
        const Surface3DData* piece =
            g != nullptr && g->Flags.TextureFlag && g->PieceCount > 0 ? GetSurface3DData(g->Pieces[0]) : nullptr;
        const SurfaceData* d = piece != nullptr ? GetSurfaceData(piece->SurfaceDataHandle) : nullptr;
        g_FakeD3D.refusedTarget = d != nullptr ? d->Surface : nullptr;
        SetDrawTarget(graph);
        break;
    }
    }
}

int AnyFont(FuzzedDataProvider& in) {
    const int pick = in.ConsumeIntegralInRange(0, 7);
    if (pick == 0) return AnyInt(in);
    if (pick == 1 || g_Fonts.empty()) return -1;
    return g_Fonts[in.ConsumeIntegralInRange<size_t>(0, g_Fonts.size() - 1)];
}

// Text as the game gives it: any bytes (lead bytes of double-byte characters too) up to a 0.
std::string AnyText(FuzzedDataProvider& in) {
    std::string text;
    for (int n = in.ConsumeIntegralInRange(0, 10); n > 0; --n) {
        const char c = static_cast<char>(in.ConsumeIntegral<uint8_t>());
        if (c == 0) break;
        text += c;
    }
    return text;
}

void TextCall(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, kTextKinds - 1)) {
    case kTextMakeFont: {
        const int size = in.ConsumeIntegralInRange(-1, 28), thickness = in.ConsumeIntegralInRange(-1, 9);
        const int type = in.ConsumeIntegralInRange(-1, 3), charset = in.ConsumeIntegralInRange(-1, 2);
        const int edge = in.ConsumeIntegralInRange(-1, 4), italic = in.ConsumeBool() ? 1 : 0;
        const int h = CreateFontToHandle(nullptr, size, thickness, type, charset, edge, italic, -1, 0);
        if (h != -1 && g_Fonts.size() < 16) g_Fonts.push_back(h);
        break;
    }
    case kTextDraw: {
        const int x = AnyInt(in), y = AnyInt(in), font = AnyFont(in);
        const std::string text = AnyText(in);
        const uint32_t colour = AnyColour(in), edge = AnyColour(in);
        const int vertical = in.ConsumeBool() ? 1 : 0;
        Watched("text", kTextDraw, [&] { DrawTextWithFont(x, y, text.c_str(), colour, font, edge, vertical); });
        break;
    }
    case kTextDrawDefault: {
        const int x = AnyInt(in), y = AnyInt(in);
        const std::string text = AnyText(in);
        const uint32_t colour = AnyColour(in), edge = AnyColour(in);
        Watched("text", kTextDrawDefault, [&] { DrawTextDefaultFont(x, y, text.c_str(), colour, edge); });
        break;
    }
    default: ReleaseFontHandle(AnyFont(in)); break;
    }
}

// A test picture, the divided one or a file that is not there.
const char* AnyPicture(FuzzedDataProvider& in) {
    return g_PicturePaths[in.ConsumeIntegralInRange<size_t>(0, std::size(g_PicturePaths) - 1)].c_str();
}

const char* SplitPicture() { return g_PicturePaths[std::size(kTestPictures)].c_str(); }

void LoadCall(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, kLoadKinds - 1)) {
    case kLoadFile: Remember(LoadGraphFile(AnyPicture(in), in.ConsumeBool() ? 1 : 0)); break;
    case kLoadFileEx: {
        const char* path = AnyPicture(in);
        const int texture = in.ConsumeBool() ? 1 : 0;
        Remember(LoadGraphFileEx(path, texture, in.ConsumeBool() ? 1 : 0, 0));
        break;
    }
    case kLoadSplit: {
        HandleValue handles[16];
        const int count = in.ConsumeIntegralInRange(0, 16);
        const int columns = in.ConsumeIntegralInRange(-1, 9), rows = in.ConsumeIntegralInRange(-1, 9);
        const int w = in.ConsumeIntegralInRange(-1, 70), h = in.ConsumeIntegralInRange(-1, 50);
        int result;
        if (in.ConsumeBool()) {
            result = LoadSplitGraphFile(SplitPicture(), count, columns, rows, w, h, handles, in.ConsumeBool() ? 1 : 0);
        } else {
            const int texture = in.ConsumeBool() ? 1 : 0;
            result = LoadSplitGraphFileEx(SplitPicture(), count, columns, rows, w, h, handles, texture,
                                          in.ConsumeBool() ? 1 : 0);
        }
        for (int i = 0; result == 0 && i < count; ++i) Remember(handles[i]);
        break;
    }
    case kLoadImage: {
        // A decoded picture of the game's own, with or without an alpha picture beside it.
        GraphImage image{}, alpha{};
        const int w = in.ConsumeIntegralInRange(1, 300), h = in.ConsumeIntegralInRange(1, 70);
        const bool withAlpha = in.ConsumeBool();
        if (CreateGraphImageARGB32(w, h, &image) != 0) break;
        const uint8_t seed = in.ConsumeIntegral<uint8_t>();
        auto* pixels = static_cast<uint8_t*>(image.Pixels);
        for (int i = 0; i < image.Pitch * h; ++i) pixels[i] = static_cast<uint8_t>(seed + i * 7);
        if (withAlpha && CreateGraphImageXRGB32(w, h, &alpha) == 0) {
            MemFill(alpha.Pixels, seed, static_cast<size_t>(alpha.Pitch) * h);
        }
        const int texture = in.ConsumeBool() ? 1 : 0, mirror = in.ConsumeBool() ? 1 : 0;
        if (in.ConsumeBool()) {
            Remember(MakeGraphFromImage(&image, withAlpha ? &alpha : nullptr, texture, mirror, in.ConsumeBool() ? 1 : 0));
        } else {
            HandleValue handles[6];
            const int count = in.ConsumeIntegralInRange(0, 6), columns = in.ConsumeIntegralInRange(0, 4);
            const int rows = in.ConsumeIntegralInRange(0, 4), pw = in.ConsumeIntegralInRange(-1, 80);
            const int ph = in.ConsumeIntegralInRange(-1, 40);
            if (CreateDivGraphFromGraphImage(&image, withAlpha ? &alpha : nullptr, count, columns, rows, pw, ph,
                                             handles, texture, mirror, in.ConsumeBool() ? 1 : 0) == 0) {
                for (int i = 0; i < count; ++i) Remember(handles[i]);
            }
        }
        DisposeGraphImage(&image);
        if (alpha.Pixels != nullptr) DisposeGraphImage(&alpha);
        break;
    }
    default:
        if (in.ConsumeBool()) {
            ReloadGraphsFromFiles();
        } else {
            RestoreAllGraphSurfaces();
        }
        break;
    }
}

void PresentCall(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, kPresentKinds - 1)) {
    case kPresentFlip: FlipBackScreen(); break;
    case kPresentCopy: {
        RECT r{AnyInt(in), AnyInt(in), AnyInt(in), AnyInt(in)};
        CopyBackScreenToWindow(in.ConsumeBool() ? &r : nullptr);
        break;
    }
    case kPresentGdiFlip: SetGdiFlipMode(in.ConsumeIntegralInRange(0, 2)); break;
    case kPresentMenu: g_Fake.menuInUse = in.ConsumeBool() ? 1 : 0; break;
    default:
        // the window timer of the intermediate front screen
        if (g_Fake.timerProc != nullptr) g_Fake.timerProc();
        break;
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
        } else if (op == kOpScreenTarget) {
            SetDrawTarget(in.PickValueInArray({-2, -4}));
        } else if (op == kOpPresent) {
            PresentCall(in);
        } else if (op == kOpText) {
            TextCall(in);
        } else {
            LoadCall(in);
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
    MemFill(&g_FontManager, 0, sizeof(g_FontManager));
    while (g_TrackedMemory.newest != nullptr && g_TrackedMemory.newest != &g_TrackedMemory.sentinel) {
        TrackedFree(reinterpret_cast<uint8_t*>(g_TrackedMemory.newest) + kTrackedHeaderSize);
    }
}

// The pictures the loads read, written once into a folder of this process's own that goes at exit;
// the loads name them by their full paths, as libFuzzer's own paths stay relative to where it started.
std::filesystem::path g_PictureFolder;

void RemovePictures() {
    std::error_code ignored;
    std::filesystem::remove_all(g_PictureFolder, ignored);
}

void WritePictures() {
    char folder[] = "/tmp/qv-graphics-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    g_PictureFolder = folder;
    std::atexit(RemovePictures);
    std::error_code failed;
    const std::filesystem::path start = std::filesystem::current_path(failed);
    std::filesystem::current_path(g_PictureFolder, failed);
    if (failed) return;
    WriteTestPictures();
    std::filesystem::current_path(start, failed);
    for (size_t i = 0; i < std::size(kTestPictures); ++i) {
        g_PicturePaths[i] = std::string(folder) + "/" + kTestPictures[i].path;
    }
    g_PicturePaths[std::size(kTestPictures)] = std::string(folder) + "/" + kSplitPicture;
    g_PicturePaths[std::size(kTestPictures) + 1] = std::string(folder) + "/missing.png";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static const bool once = [] {
        SetFatalExitShutdown([]() -> int { throw FatalExit{}; });
        WritePictures();
        return true;
    }();
    (void)once;
    InstallGraphicsFakes();
    InstallFailingCalls();
    g_Log.UserWindowFlag = 1;
    SetDebugOutputSink([](const char*) {});
    g_Handles.clear();
    g_Fonts.clear();
    g_ZOnly = false;
    g_DearCallsLeft = 6;
    g_FailCountdown = 0;
    g_PixelCallsFail = false;
    InitStreamFuncs();
    InitFileAccess();
    SelectFileAccessTable(nullptr);

    ScreenState& s = g_ScreenState;
    const int road = in.ConsumeIntegralInRange(0, kRoads - 1);
    g_Fake.windowMode = in.ConsumeBool() ? 1 : 0;
    UseDisplayFormat(in.ConsumeIntegralInRange(0, kFormats - 1));
    s.ScreenDepth = static_cast<int>(g_Fake.displayFormat.BitCount);
    g_Plain3DWithPixels = in.ConsumeBool();
    // With GDI fonts the graph manager's start and every mode change make the default font too.
    if (in.ConsumeBool()) InstallFakeGdi();
    // Front-screen drawing through the intermediate surface, chosen before the device starts.
    SetIntermediateScreenMode(in.ConsumeBool() ? 1 : 0);
    // The system's version: Vista to 7, 8 and later (a 320 x 240 surface of its own, the
    // intermediate presentation, no overlay probe), or one too old to report a refresh rate.
    g_Fake.osVersionCode = kSystemVersions[in.ConsumeIntegralInRange(0, kSystems - 1)];
    // small screens keep each input quick
    s.ScreenWidth = 320;
    s.ScreenHeight = 240;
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
    g_FailCountdown = 0;
    TermFileAccess();
    DropEverything();
    SetDebugOutputSink(nullptr);
    return 0;
}
