// Movie graphs (see movie_graph.h).
#include "movie/movie_graph.h"

#include "base/log.h"
#include "base/strutil.h"
#include "graphics/device/display_driver.h"
#include "graphics/device/draw_state.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "graphics/graphs/surface_data.h"
#include "graphics/d3d/texture_pieces.h"
#include "image/convert_blit.h"
#include "movie/movie.h"
#include "movie/theora_movie.h"
#include "softrender/memimg.h"

namespace {

// The frame image's halves when the right half carries the alpha of the left.
void SplitAlphaHalves(const GraphImage* frame, GraphImage* colour, GraphImage* alpha) {
    *colour = *frame;
    colour->Width = frame->Width / 2;
    *alpha = *colour;
    // The alpha half shares the frame's pitch, and its pixels start one colour-width into each
    // row. For example, a frame 640 pixels wide at 4 bytes a pixel gives a colour half 320 wide,
    // and an alpha half that begins 1280 bytes into every row.
    alpha->Pixels = static_cast<uint8_t*>(frame->Pixels) + colour->Width * frame->Format.PixelByte;
}

// Copies each piece's source rectangle of the given surface to the top-left of that piece's own
// surface. Pieces with no 3D record or no surface are skipped. The result is 0 in every case.
int BltToPieces(GraphData* g, void* source) {
    for (int i = 0; i < g->PieceCount; ++i) {
        const Surface3DData* piece = GetSurface3DData(g->Pieces[i]);
        if (piece == nullptr) continue;
        const SurfaceData* data = GetSurfaceData(piece->SurfaceDataHandle);
        if (data == nullptr || data->Surface == nullptr) continue;
        const RECT src{piece->SourceX, piece->SourceY, piece->SourceX + piece->Width, piece->SourceY + piece->Height};
        const RECT dst{0, 0, piece->Width, piece->Height};
        g_DisplayDriver.Blt(data->Surface, &dst, source, &src);
        SetSurfaceDataColorKey(piece->SurfaceDataHandle);
    }
    return 0;
}

}  // namespace

HandleValue LoadMovieGraph(const char* fileName, int wantTexture, int movieOption) {
    DrawState& s = g_DrawState;
    // These creation settings live in the shared draw state, so they are saved here and put back
    // after the blank graph is made, whether or not that succeeds.
    const int savedDepth = s.CreateBitDepth, savedSystem = s.CreateSystemMem, savedNoManage = s.CreateNoManage;
    const int saved3D = GetUse3D();
    int width = 0, height = 0;
    const HandleValue movie = OpenMovie(fileName, &width, &height, movieOption);
    if (movie == -1) return AddLogTextF("右記のグラフィックファイルのロードに失敗しました：%s \n", fileName);
    MovieData* m = GetMovieData(movie);
    // Overlay movies get a graph made with 3D switched off.
    if (m->SurfaceKind == MOVIE_SURFACE_OVERLAY) SetUse3D(0);
    // Uses the screen's image depth, or 16 when that depth is 0.
    SetCreateGraphColorBitDepth(g_ScreenState.ImageDepth != 0 ? g_ScreenState.ImageDepth : 16);
    SetCreateGraphSystemMem(1);
    SetCreateGraphNoManage(1);
    const HandleValue handle = CreateBlankGraphEx(width, height, wantTexture, m->AlphaHalfFlag, 0);
    if (handle == -1) AddLogTextF("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", fileName);
    SetCreateGraphNoManage(savedNoManage);
    SetCreateGraphColorBitDepth(savedDepth);
    SetCreateGraphSystemMem(savedSystem);
    SetUse3D(saved3D);
    GraphData* g = handle != -1 ? GetGraphData(handle) : nullptr;
    // The movie handle is released here because no graph record holds it.
    if (g == nullptr) {
        // Nothing shows the movie: it goes again.
        ReleaseMovie(movie);
        return -1;
    }
    g->Movie = movie;
    // The callback follows the flag of the graph that was actually created, not the requested
    // wantTexture. Each callback also checks the flag again and hands off to the other one.
    SetMovieFrameCallback(movie, g->Flags.TextureFlag ? TransferMovieFrameToGraph3D : TransferMovieFrameToSurface2D, g);
    return handle;
}

int TransferMovieFrameToSurface2D(MovieData* movie, void* graph) {
    GraphData* g = static_cast<GraphData*>(graph);
    if (g->Flags.TextureFlag) TransferMovieFrameToGraph3D(movie, g);
    // For Theora, this converts the display frame into the 32-bit frame image. A 0 from the
    // conversion means there is no new picture, for example when it was already converted or the
    // decoder is stalled, so nothing is copied.
    if (movie->TheoraFlag && TheoraConvertFrame(movie->Theora, 1, 0) == 0) return 0;
    const Surface2D* surface = g->PieceCount > 0 && !g->Flags.TextureFlag ? GetSurface2D(g->Pieces[0]) : nullptr;
    if (surface == nullptr) return -1;
    SurfaceData* data = GetSurfaceData(surface->SurfaceDataHandle);
    if (data == nullptr) return -1;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    const ColorData* format = nullptr;
    int locked = 0;
    // A memory-image surface, or any surface under the software screen, is written straight
    // through its image. A device surface has to be locked first.
    if (IsSoftwareScreenInEffect() || data->MemImgFlag) {
        if (!IsValidMemImg(&data->Image)) return -1;
        pixels = data->Image.Pixels;
        pitch = data->Image.Body->Pitch;
        format = data->Image.Body->Format;
    } else {
        if (LockSurfaceData(surface->SurfaceDataHandle, &pitch, &pixels, 1, nullptr, &format) == -1)
            return AddLogText("ムービーグラフィック転送先サーフェスのロックに失敗しました");
        locked = 1;
    }
    // Moves the write pointer to the graph's own place within the surface.
    pixels += surface->SurfaceY * pitch + surface->SurfaceX * format->PixelByte;
    const GraphImage* frame = movie->FrameImage;
    // A plain row copy is only possible when the frame and the surface have the same bit depth,
    // the movie is not RGB24 and there is no alpha half. Every other case goes through a
    // converting transfer.
    if (movie->SurfaceKind == MOVIE_SURFACE_RGB24 || frame->Format.ColorBitDepth != format->ColorBitDepth ||
        movie->AlphaHalfFlag) {
        if (movie->AlphaHalfFlag) {
            // This transfer goes through the graph's piece, not the locked pointer, so the lock is
            // dropped first.
            if (locked) UnlockSurfaceData(surface->SurfaceDataHandle, nullptr);
            locked = 0;
            GraphImage colour, alpha;
            SplitAlphaHalves(frame, &colour, &alpha);
            const RECT all{0, 0, g->Width, g->Height};
            TransferImageToSurface2D(nullptr, nullptr, nullptr, &all, 0, 0, g->Pieces[0], 0, &colour, &alpha, 0);
        } else {
            const RECT all{0, 0, g->Width, g->Height};
            ConvertGraphImageBlt(pixels, pitch, format, frame->Pixels, frame->Pitch, &frame->Format, nullptr, 0, nullptr,
                                 0, 0, &all, 0, 0, 0, g_ImageSetting.DitherFlag, 0, 0, 0, 0);
        }
    } else {
        // The bit depths are equal here, so the surface's bytes per pixel also fit the frame. For
        // example, 320 pixels at 4 bytes give 1280 bytes a row. The copy is done row by row
        // because the two pitches can differ.
        const int rowBytes = frame->Width * format->PixelByte;
        for (int y = 0; y < frame->Height; ++y)
            MemCopy(pixels + y * pitch, static_cast<const uint8_t*>(frame->Pixels) + y * frame->Pitch, rowBytes);
    }
    if (locked) UnlockSurfaceData(surface->SurfaceDataHandle, nullptr);
    return 0;
}

int TransferMovieFrameToGraph3D(MovieData* movie, void* graph) {
    GraphData* g = static_cast<GraphData*>(graph);
    if (!g->Flags.TextureFlag) return TransferMovieFrameToSurface2D(movie, g);
    if (movie->TheoraFlag) {
        TheoraMovie* t = movie->Theora;
        if (TheoraGetYuvSurface(t) != nullptr) {
            // The conversion may have made the surface anew.
            if (TheoraConvertFrame(t, 0, 1) == 1) return BltToPieces(g, TheoraGetYuvSurface(t));
            // The surface already holds this frame from an earlier call, so there is nothing new
            // to copy.
            if (t->SurfaceConverted) return 0;
            // Frames the surface cannot take (not 4:2:0) come from the 32-bit image.
        }
        if (TheoraConvertFrame(t, 1, 0) == 0) return 0;
    } else if (movie->YuvSampleFlag || movie->FrameImage->Pixels == nullptr) {
        if (movie->SampleSurface != nullptr) BltToPieces(g, movie->SampleSurface);
        return 0;
    }
    GraphImage colour = *movie->FrameImage, alpha{};
    const GraphImage* alphaImage = nullptr;
    if (movie->AlphaHalfFlag) {
        SplitAlphaHalves(movie->FrameImage, &colour, &alpha);
        alphaImage = &alpha;
    }
    for (int i = 0; i < g->PieceCount; ++i) {
        const Surface3DData* piece = GetSurface3DData(g->Pieces[i]);
        if (piece == nullptr) continue;
        const RECT src{piece->SourceX, piece->SourceY, piece->SourceX + piece->Width, piece->SourceY + piece->Height};
        // Places each piece's source rectangle of the frame at that piece's texel position,
        // passing the alpha half when there is one.
        TransferImageToSurface3DData(&colour, &src, piece->TexelX, piece->TexelY, g->Pieces[i], alphaImage, 1);
        SetSurfaceDataColorKey(piece->SurfaceDataHandle);
    }
    return 0;
}
