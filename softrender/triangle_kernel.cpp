// RasterTriangleMemImg and RasterQuadMemImg: the checks, the set-up of edges and texture gradients,
// the walk over rows and spans, and the gathering of each textured span's texels into a run that
// the blit's row loops draw under the blend settings (gathered_rows.h; flat spans are the box
// kernel's filled spans, span_rows.h); a quad's two triangles row by row, each pixel to one of them.
// Stateless.
//
// Coordinates are 14.18 fixed point: a vertex at x becomes x * 2^18 + 2^17, the pixel centre. Whole
// pixels are taken with a floor, so that a triangle moved left or up by whole pixels draws the same
// pixels moved by as much, and two triangles sharing an edge at negative coordinates neither
// overlap nor leave a seam. Values that can pass 32 bits for vertices in range (edge differences,
// steps, gradients, a row's first texture coordinates) are carried in 64 bits.
#include "softrender/triangle_kernel.h"

#include <algorithm>
#include <cstdint>

#include "softrender/gathered_rows.h"
#include "softrender/kernel_frame.h"
#include "softrender/kernel_isa.h"

namespace {

constexpr int kFixBits = 18;
constexpr int64_t kFixOne = int64_t{1} << kFixBits;
constexpr int32_t kVertexMin = -8192;
constexpr int32_t kVertexMax = 8191;

struct EdgeSegment {
    int64_t X;     // 14.18 at the segment's first row
    int64_t Step;  // per row, truncated toward zero
    int32_t Rows;
};

struct TriangleEdge {
    EdgeSegment Segment[2];
    int Count;
};

struct TriangleSetup {
    TriangleEdge Left, Right;
    int64_t FirstRow;
    // texture mapping: the reference vertex and the gradients, 14.18 texels per pixel
    int64_t XRef, YRef, URef, VRef;
    int64_t Ux, Uy, Vx, Vy;
};

bool InVertexRange(int32_t c) { return c >= kVertexMin && c <= kVertexMax; }

// Exchange sort of the three indices by key; equal keys keep their order.
void SortIndices(int order[3], const int64_t key[3]) {
    for (int i = 0; i < 2; i++)
        for (int j = i + 1; j < 3; j++)
            if (key[order[i]] > key[order[j]]) std::swap(order[i], order[j]);
}

bool MakeSegment(const int64_t* X, const int64_t* Y, int from, int to, int64_t startX, EdgeSegment* seg) {
    seg->Rows = static_cast<int32_t>((Y[to] - Y[from]) >> kFixBits);
    if (seg->Rows <= 0) return false;
    seg->X = startX;
    seg->Step = (X[to] - startX) / seg->Rows;
    return true;
}

int64_t Gradient(int64_t numerator, int64_t area) {
    return static_cast<int64_t>(static_cast<double>(numerator) * 262144.0 / static_cast<double>(area));
}

// false when nothing is drawn: a coordinate out of range, zero area.
bool SetUpTriangle(const TriangleVertex* v, TriangleSetup* t) {
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; i++) {
        if (!InVertexRange(v[i].x) || !InVertexRange(v[i].y) || !InVertexRange(v[i].u) || !InVertexRange(v[i].v))
            return false;
        X[i] = v[i].x * kFixOne + kFixOne / 2;
        Y[i] = v[i].y * kFixOne + kFixOne / 2;
    }
    int px[3] = {0, 1, 2}, py[3] = {0, 1, 2};
    SortIndices(px, X);
    SortIndices(py, Y);

    const TriangleVertex& p0 = v[px[0]];
    const TriangleVertex& p1 = v[px[1]];
    const TriangleVertex& p2 = v[px[2]];
    const int64_t ex = p1.x - p0.x, ey = p1.y - p0.y, eu = p1.u - p0.u, ev = p1.v - p0.v;
    const int64_t fx = p2.x - p0.x, fy = p2.y - p0.y, fu = p2.u - p0.u, fv = p2.v - p0.v;
    const int64_t area = fx * ey - ex * fy;
    if (area == 0) return false;
    t->Ux = Gradient(fu * ey - eu * fy, area);
    t->Uy = Gradient(eu * fx - fu * ex, area);
    t->Vx = Gradient(fv * ey - ev * fy, area);
    t->Vy = Gradient(ev * fx - fv * ex, area);
    t->XRef = p0.x;
    t->YRef = p0.y;
    t->URef = p0.u * kFixOne;
    t->VRef = p0.v * kFixOne;

    const int T = py[0], M = py[1], B = py[2];
    TriangleEdge& L = t->Left;
    TriangleEdge& R = t->Right;
    bool ok;
    if (Y[T] == Y[M]) {
        const bool middleLeft = X[T] > X[M];
        L.Count = R.Count = 1;
        ok = MakeSegment(X, Y, middleLeft ? M : T, B, X[middleLeft ? M : T], &L.Segment[0]) &&
             MakeSegment(X, Y, middleLeft ? T : M, B, X[middleLeft ? T : M], &R.Segment[0]);
    } else if (Y[M] == Y[B]) {
        const bool bottomLeft = X[M] > X[B];
        L.Count = R.Count = 1;
        ok = MakeSegment(X, Y, T, bottomLeft ? B : M, X[T], &L.Segment[0]) &&
             MakeSegment(X, Y, T, bottomLeft ? M : B, X[T], &R.Segment[0]);
    } else {
        const double sTM = static_cast<double>(X[M] - X[T]) / (static_cast<double>(Y[M] - Y[T]) / 262144.0);
        const double sTB = static_cast<double>(X[B] - X[T]) / (static_cast<double>(Y[B] - Y[T]) / 262144.0);
        TriangleEdge& split = sTM >= sTB ? R : L;
        TriangleEdge& whole = sTM >= sTB ? L : R;
        whole.Count = 1;
        split.Count = 2;
        // The lower half of a right edge starts one unit right of the middle vertex.
        ok = MakeSegment(X, Y, T, B, X[T], &whole.Segment[0]) && MakeSegment(X, Y, T, M, X[T], &split.Segment[0]) &&
             MakeSegment(X, Y, M, B, X[M] + (sTM >= sTB ? 1 : 0), &split.Segment[1]);
    }
    t->FirstRow = Y[T] >> kFixBits;
    return ok;
}

// One edge of a triangle, stepped down its rows.
struct EdgeWalker {
    const TriangleEdge* Edge;
    int At;
    int64_t X, Step;
    int32_t Rows;
    void Enter(int at) {
        At = at;
        X = Edge->Segment[at].X;
        Step = Edge->Segment[at].Step;
        Rows = Edge->Segment[at].Rows;
    }
    // false when the edge has ended
    bool Advance() {
        X += Step;
        if (--Rows > 0) return true;
        if (At + 1 >= Edge->Count) return false;
        Enter(At + 1);
        return true;
    }
};

// The rows of a triangle from its first one down.
struct TriangleRows {
    EdgeWalker Left, Right;
    int64_t Y;
    explicit TriangleRows(const TriangleSetup& t) : Left{&t.Left, 0, 0, 0, 0}, Right{&t.Right, 0, 0, 0, 0}, Y(t.FirstRow) {
        Left.Enter(0);
        Right.Enter(0);
    }
    // The row's span clipped to clip, [*xl, *xr); false when it has no pixel there.
    bool Span(const RECT& clip, int64_t* xl, int64_t* xr) const {
        if (Y < clip.top || Y >= clip.bottom) return false;
        *xl = std::max<int64_t>(Left.X >> kFixBits, clip.left);
        *xr = std::min<int64_t>((Right.X >> kFixBits) + 1, clip.right);
        return *xl < *xr;
    }
    // false when the triangle has ended
    bool Next() {
        Y++;
        return Left.Advance() && Right.Advance();
    }
};

// Calls span(row, first column, count) for every row's span clipped to clip, top to bottom.
template <class Span>
void WalkTriangle(const TriangleSetup& t, const RECT& clip, Span&& span) {
    EdgeWalker l{&t.Left, 0, 0, 0, 0}, r{&t.Right, 0, 0, 0, 0};
    l.Enter(0);
    r.Enter(0);
    for (int64_t y = t.FirstRow; y < clip.bottom; y++) {
        if (y >= clip.top) {
            const int64_t xl = std::max<int64_t>(l.X >> kFixBits, clip.left);
            const int64_t xr = std::min<int64_t>((r.X >> kFixBits) + 1, clip.right);
            if (xl < xr) span(static_cast<int>(y), static_cast<int>(xl), static_cast<int>(xr - xl));
        }
        if (!l.Advance() || !r.Advance()) return;
    }
}

// Calls span(triangle, row, xl, xr, &a, &b) for the columns [xl, xr) of each row of the two triangles
// of a quad, clipped to clip, row by row and the second's span first; span returns in [a, b) the
// columns it drew (a >= b: none), which the first's span then leaves out: each pixel goes to one of
// them, the second where both reach it.
template <class Span>
void WalkTrianglePair(const TriangleSetup& first, const TriangleSetup& second, const RECT& clip, Span&& span) {
    TriangleRows f(first), s(second);
    bool liveF = true, liveS = true;
    for (int64_t y = std::min(f.Y, s.Y); (liveF || liveS) && y < clip.bottom; y++) {
        int64_t xl, xr, a = 0, b = 0;
        if (liveS && s.Y == y) {
            if (s.Span(clip, &xl, &xr)) span(second, static_cast<int>(y), xl, xr, &a, &b);
            liveS = s.Next();
        }
        if (liveF && f.Y == y) {
            if (f.Span(clip, &xl, &xr)) {
                // what is left of the span on either side of [a, b)
                int64_t unused[2];
                if (a < b && a < xr && b > xl) {
                    if (xl < a) span(first, static_cast<int>(y), xl, a, &unused[0], &unused[1]);
                    if (b < xr) span(first, static_cast<int>(y), b, xr, &unused[0], &unused[1]);
                } else {
                    span(first, static_cast<int>(y), xl, xr, &unused[0], &unused[1]);
                }
            }
            liveF = f.Next();
        }
    }
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Narrows [*lo, *hi) to the steps i at which 0 <= start + i * step < limit.
void NarrowToTexture(int64_t start, int64_t step, int64_t limit, int* lo, int* hi) {
    int64_t first, end;  // the steps that lie inside, [first, end)
    if (step == 0) {
        const bool inside = start >= 0 && start < limit;
        first = 0;
        end = inside ? INT64_MAX : 0;
    } else if (step > 0) {
        first = start >= 0 ? 0 : FloorDiv(-start + step - 1, step);
        end = start < limit ? FloorDiv(limit - 1 - start, step) + 1 : 0;
    } else {
        const int64_t s = -step;
        first = start < limit ? 0 : FloorDiv(start - limit, s) + 1;
        end = start >= 0 ? start / s + 1 : 0;
    }
    if (first > *lo) *lo = static_cast<int>(std::min<int64_t>(first, *hi));
    if (end < *hi) *hi = static_cast<int>(std::max<int64_t>(end, *lo));
}

// The pixels of one textured span whose texel lies inside the source; u and v are 14.18 and stay
// inside the texture bounds (below 2^32) for every pixel of the span, so they step in 32 bits. The
// span's texels (and blend-graph bytes) are gathered into a run that the blit's row loops draw
// (gathered_rows.h): the same pixel rules, in the build for this processor's vector instructions.
struct TexelWalk {
    const uint8_t* Pixels;
    std::ptrdiff_t Pitch;
    const uint8_t* Graph;
    std::ptrdiff_t GraphPitch;
};

// Kept out of line: inlined into the walk, it leaves the walk short of registers and slows the
// plain copy by about a tenth.
template <int Bytes, bool Graph>
__attribute__((noinline)) void DrawTexelSpan(GatheredRows& g, const TexelWalk& tw, uint8_t* dest, int count, uint32_t u,
                                             uint32_t v, uint32_t du, uint32_t dv) {
    using Word = StoredWord<Bytes>;
    const int pixelBytes = g.Choice.Format == 0 ? 2 : 4;
    Word run[kGatherRun];
    uint8_t graphRun[kGatherRun];
    for (int first = 0; first < count; first += kGatherRun) {
        const int n = std::min(kGatherRun, count - first);
        uint8_t* d = dest + static_cast<std::ptrdiff_t>(first) * pixelBytes;
        Word* out = g.Copy ? reinterpret_cast<Word*>(d) : run;
        for (int i = 0; i < n; i++, u += du, v += dv) {
            const auto tx = static_cast<std::ptrdiff_t>(u >> kFixBits), ty = static_cast<std::ptrdiff_t>(v >> kFixBits);
            out[i] = reinterpret_cast<const Word*>(tw.Pixels + ty * tw.Pitch)[tx];
            if constexpr (Graph) graphRun[i] = tw.Graph[ty * tw.GraphPitch + tx];
        }
        if (!g.Copy) DrawGatheredRun(g, d, reinterpret_cast<const uint8_t*>(run), Graph ? graphRun : nullptr, n);
    }
}

void FillTriangle(MEMIMG* dst, const TriangleSetup& t, const RECT& clip, uint32_t value) {
    const MemImgBody* db = dst->Body;
    const int format = db->MemImgFormat;
    WithFormat(format, [&](auto fmt) {
        ValueContext vc;
        int mode;
        if (!PrepareValue<decltype(fmt)>(value, g_DrawState.DrawBright, g_DrawState.BlendMode, g_DrawState.BlendParam,
                                         &vc, &mode, BrightScale::Div255))
            return;
        const FillSpansFunc fill = CurrentKernelLoops().FillSpans;
        const int bytes = db->Format->PixelByte;
        WalkTriangle(t, clip, [&](int y, int x, int n) {
            const SpanJob job = {dst->Pixels + static_cast<std::ptrdiff_t>(y) * db->Pitch + x * bytes, db->Pitch, n, 1};
            fill(job, format, mode, vc);
        });
    });
}

// A triangle, or with second given the two triangles of a quad (either may be null).
void TextureTriangles(MEMIMG* dst, const MEMIMG* src, const TriangleSetup* first, const TriangleSetup* second,
                      const RECT& clip, int trans, const MEMIMG* blendGraph) {
    const MemImgBody* db = dst->Body;
    const MemImgBody* sb = src->Body;
    const int mode = TransformedBlendMode(sb);
    if (mode < 0) return;
    GatheredRows g = MakeGatheredRows(src, blendGraph, mode, trans, PlainForms::None);
    // An RGB565 texel never equals a key above 16 bits, which the row loops would cut to 16.
    if (g.Choice.Format == 0 && g.Choice.Kind == SourceKind::Plain && sb->TransColor > 0xFFFF) {
        g.Choice.Trans = false;
        g.Copy = mode == 0 && !blendGraph && !g.Choice.Bright;
    }
    const TexelWalk tw = {src->Pixels, sb->Pitch, blendGraph ? blendGraph->Pixels : nullptr,
                          blendGraph ? blendGraph->Body->Pitch : 0};
    // Texel columns past 16383 lie beyond every vertex's reach; the bound keeps u below 2^32.
    const int64_t w = static_cast<int64_t>(std::min(src->Width, 16384)) << kFixBits;
    const int64_t h = static_cast<int64_t>(std::min(src->Height, 16384)) << kFixBits;
    const int pixelBytes = db->Format->PixelByte;
    WithStoredPixelBytes(src, [&](auto bytes) {
        WithBool(blendGraph != nullptr, [&](auto graph) {
            // The columns [x, end) of row y of triangle t whose texels lie inside the source; those
            // drawn in [*a, *b).
            // Inlined into both walks: called out of line once per row, it slowed small pictures by
            // several percent.
            auto drawRow = [&](const TriangleSetup& t, int y, int64_t x, int64_t end, int64_t* a, int64_t* b)
                               __attribute__((always_inline)) {
                // Each row's first coordinates come from the reference vertex, so errors do not accumulate.
                const int64_t u = (x - t.XRef) * t.Ux + (y - t.YRef) * t.Uy + t.URef;
                const int64_t v = (x - t.XRef) * t.Vx + (y - t.YRef) * t.Vy + t.VRef;
                int lo = 0, hi = static_cast<int>(end - x);
                NarrowToTexture(u, t.Ux, w, &lo, &hi);
                NarrowToTexture(v, t.Vx, h, &lo, &hi);
                *a = x + lo, *b = x + hi;
                if (lo >= hi) return;
                uint8_t* d = dst->Pixels + static_cast<std::ptrdiff_t>(y) * db->Pitch +
                             static_cast<std::ptrdiff_t>(x + lo) * pixelBytes;
                DrawTexelSpan<decltype(bytes)::value, decltype(graph)::value>(
                    g, tw, d, hi - lo, static_cast<uint32_t>(u + lo * t.Ux), static_cast<uint32_t>(v + lo * t.Vx),
                    static_cast<uint32_t>(t.Ux), static_cast<uint32_t>(t.Vx));
            };
            if (second) {
                WalkTrianglePair(*first, *second, clip, drawRow);
                return;
            }
            WalkTriangle(*first, clip, [&](int y, int x, int n) {
                int64_t a, b;
                drawRow(*first, y, x, x + n, &a, &b);
            });
        });
    });
}

// The checks of every triangle, and the clip area; false when nothing is drawn.
bool CanDrawTriangles(MEMIMG* dst, const MEMIMG* src, const MEMIMG* blendGraph, RECT* clip) {
    const MemImgBody* db = dst->Body;
    if (src && src->Body->MemImgFormat != db->MemImgFormat) return false;
    if (db->PaletteFlag || db->AlphaFlag) return false;
    if (db->MemImgFormat != kMemImgRgb565 && db->MemImgFormat != kMemImgXrgb8888) return false;
    // A blend graph smaller than the source would be read beyond its rows.
    if (src && blendGraph && (blendGraph->Width < src->Width || blendGraph->Height < src->Height)) return false;
    *clip = KernelClipArea(dst);
    return !IsEmptyRect(*clip);
}

}  // namespace

void RasterTriangleMemImg(MEMIMG* dst, const MEMIMG* src, const TriangleVertex* vertices, int trans,
                          const MEMIMG* blendGraph, uint32_t value) {
    RECT clip;
    if (!CanDrawTriangles(dst, src, blendGraph, &clip)) return;
    TriangleSetup t;
    if (!SetUpTriangle(vertices, &t)) return;
    if (src) TextureTriangles(dst, src, &t, nullptr, clip, trans, blendGraph);
    else FillTriangle(dst, t, clip, value);
}

void RasterQuadMemImg(MEMIMG* dst, const MEMIMG* src, const QuadCorners* corners, int trans,
                      const MEMIMG* blendGraph) {
    if (!src) return;
    const QuadCorners c = *corners;
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int i = 1; i < 4; i++) {
        if (c.Point[i].x < c.Point[left].x) left = i;
        if (c.Point[i].x > c.Point[right].x) right = i;
        if (c.Point[i].y < c.Point[top].y) top = i;
        if (c.Point[i].y > c.Point[bottom].y) bottom = i;
    }
    // Widened in 64 bits and held to the int range: a corner far out is refused by its triangles,
    // not here.
    auto widen = [](int32_t v, int by) {
        return static_cast<LONG>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
    };
    RECT box = {widen(c.Point[left].x, -2), widen(c.Point[top].y, -2), widen(c.Point[right].x, 4),
                widen(c.Point[bottom].y, 4)};
    ClipRectToRect(&box, &g_DrawState.DrawArea);
    if (box.left == box.right || box.top == box.bottom) return;

    const int32_t w = src->Width, h = src->Height;
    const TriangleVertex v[4] = {{c.Point[0].x, c.Point[0].y, 0, 0},
                                 {c.Point[1].x, c.Point[1].y, w, 0},
                                 {c.Point[2].x, c.Point[2].y, 0, h},
                                 {c.Point[3].x, c.Point[3].y, w, h}};
    RECT clip;
    if (!CanDrawTriangles(dst, src, blendGraph, &clip)) return;
    // Both halves reach the pixels along the diagonal: they go to the second, as when it was drawn
    // over the first, and each pixel of the quad is drawn once (a blend that reads the destination
    // showed the diagonal).
    TriangleSetup first, second;
    const bool hasFirst = SetUpTriangle(v, &first), hasSecond = SetUpTriangle(v + 1, &second);
    if (hasFirst || hasSecond)
        TextureTriangles(dst, src, hasFirst ? &first : &second, hasFirst && hasSecond ? &second : nullptr, clip, trans,
                         blendGraph);
}
