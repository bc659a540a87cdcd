// Loading graphs from pictures; see graph_load.h.
#include "graphics/graphs/graph_load.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "file/file_access.h"
#include "graphics/device/backends.h"
#include "graphics/d3d/texture_pieces.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/gfx_system.h"
#include "graphics/graphs/graph_manager.h"
#include "graphics/device/screen.h"
#include "graphics/graphs/surface2d.h"
#include "image/image_read.h"
#include "movie/movie.h"
#include "movie/movie_graph.h"

namespace {

// Any open 3D scene is ended first, then the call blocks in WaitWhileInactive. Both loaders and
// CreateGraphForImage run this before they create graphs.
void EndSceneAndWait() {
    EndCurrentScene3D();
    g_GraphicsSystemLink.WaitWhileInactive();
}

// The picture with its transparent colour turned into alpha 0; transparent pixels take the colour of
// their last opaque neighbour in scan order, so that filtered edges do not darken.
bool MakeTransparentAlphaCopy(const GraphImage* image, GraphImage* out) {
    // out is zeroed before creation, so a failed create still leaves an empty image for the caller
    // to dispose.
    MemFill(out, 0, sizeof(*out));
    if (CreateGraphImageARGB32(image->Width, image->Height, out) != 0) return false;
    // Only the low 24 bits are compared, so the alpha byte of a pixel never affects the match: key
    // 0xFF00FF matches 0x80FF00FF.
    const uint32_t key = g_DrawState.TransColor & 0xFFFFFF;
    const bool ownAlpha = image->Format.AW != 0;
    auto transparent = [&](int x, int y) { return (GetGraphImagePixel(image, x, y) & 0xFFFFFF) == key; };
    for (int y = 0; y < image->Height; ++y) {
        for (int x = 0; x < image->Width; ++x) {
            const uint32_t p = GetGraphImagePixel(image, x, y);
            // A key match gives alpha 0. Otherwise the pixel keeps its own alpha byte when its
            // format has alpha bits (AW not 0), else 255.
            const int a = (p & 0xFFFFFF) == key ? 0 : (ownAlpha ? static_cast<int>(p >> 24) : 255);
            SetGraphImagePixel(out, static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<int>((p >> 16) & 0xFF),
                               static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF), a);
        }
    }
    // The second pass looks at the four neighbours to the left, above, to the right and below.
    // Each opaque pixel paints its transparent neighbours with its colour at alpha 0, so a later
    // pixel in scan order overwrites an earlier one.
    const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    for (int y = 0; y < image->Height; ++y) {
        for (int x = 0; x < image->Width; ++x) {
            if (transparent(x, y)) continue;
            const uint32_t p = GetGraphImagePixel(image, x, y);
            for (int i = 0; i < 4; ++i) {
                const int nx = x + dx[i], ny = y + dy[i];
                // Neighbours off the image and opaque neighbours are left alone. A transparent
                // pixel with no opaque neighbour keeps its own colour from the first pass. With
                // key 0, a red pixel at (1,0) turns a black (0,0) into red at alpha 0.
                if (nx < 0 || ny < 0 || nx >= image->Width || ny >= image->Height || !transparent(nx, ny)) continue;
                SetGraphImagePixel(out, static_cast<uint32_t>(nx), static_cast<uint32_t>(ny),
                                   static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                   static_cast<int>(p & 0xFF), 0);
            }
        }
    }
    return true;
}

void MirrorBoth(GraphImage* image, GraphImage* alpha) {
    MirrorGraphImage(image);
    if (alpha != nullptr) MirrorGraphImage(alpha);
}

// Decodes a picture and its "_a" alpha picture; the alpha picture's pointer, or null without one.
// -1 when the picture cannot be read.
int DecodePicture(const char* fileName, int mirror, GraphImage* image, GraphImage* alpha, GraphImage** alphaOut) {
    // Both images are zeroed first, because callers dispose both on every path, including when no
    // alpha picture was found.
    MemFill(image, 0, sizeof(*image));
    MemFill(alpha, 0, sizeof(*alpha));
    const int r = LoadGraphImageWithAlpha(fileName, nullptr, 0, 0, nullptr, 0, 0, image, alpha, mirror);
    *alphaOut = r == 0 ? alpha : nullptr;
    return r == -1 ? -1 : 0;
}

}  // namespace

HandleValue LoadGraphFile(const char* fileName, int keep2D) {
    // keep2D 0 asks for a texture (1); any other value asks for a 2D surface (0).
    return LoadGraphFileEx(fileName, keep2D == 0 ? 1 : 0, 0, 0);
}

HandleValue LoadGraphFileEx(const char* fileName, int wantTexture, int mirror, int movieOption) {
    // Returns -1 before the graph manager has started or while graphics are switched off.
    if (!g_GraphManager.Started || g_DrawState.GraphicsOff) return -1;
    EndSceneAndWait();
    GraphImage image, alpha;
    GraphImage* alphaFound = nullptr;
    // The picture is decoded unmirrored and flipped here together with its alpha.
    // MakeGraphFromImage gets mirrorHere 0, so it does not flip the images again.
    if (DecodePicture(fileName, 0, &image, &alpha, &alphaFound) == 0) {
        if (mirror == 1) MirrorBoth(&image, alphaFound);
        const HandleValue handle = MakeGraphFromImage(&image, alphaFound, wantTexture, mirror, 0);
        // The file name is recorded so ReloadGraphsFromFiles can decode the picture again for this
        // handle.
        if (handle != -1) SetGraphFileName(handle, fileName, -1);
        DisposeGraphImage(&image);
        DisposeGraphImage(&alpha);
        return handle;
    }
    // A picture that cannot be decoded is checked for existence. A missing file returns the log
    // call's value, and an existing one is passed to the movie loader.
    const FileHandle file = FileOpen(fileName, 0, 0, 0);
    if (file == 0) return AddLogTextF("グラフィックファイル %s がありません", fileName);
    FileClose(file);
    return LoadMovieGraph(fileName, wantTexture, movieOption);
}

int LoadSplitGraphFile(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                       HandleValue* handles, int keep2D) {
    return LoadSplitGraphFileEx(fileName, count, columns, rows, pieceWidth, pieceHeight, handles, keep2D == 0 ? 1 : 0,
                                0);
}

int LoadSplitGraphFileEx(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                         HandleValue* handles, int wantTexture, int mirror) {
    EndSceneAndWait();
    GraphImage image, alpha;
    GraphImage* alphaFound = nullptr;
    if (DecodePicture(fileName, 0, &image, &alpha, &alphaFound) != 0) {
        return AddLogTextF("右記のグラフィックファイルのロードに失敗しました：%s", fileName);
    }
    if (mirror == 1) MirrorBoth(&image, alphaFound);
    const int result = CreateDivGraphFromGraphImage(&image, alphaFound, count, columns, rows, pieceWidth, pieceHeight,
                                                    handles, wantTexture, mirror, 0);
    if (result == 0) {
        // Only min(count, columns*rows) handles were filled, the same bound as the splitting loop.
        // For example, count 10 on a 3x3 grid names 9 handles.
        const int filled = count < columns * rows ? count : columns * rows;
        for (int i = 0; i < filled; ++i) SetGraphFileName(handles[i], fileName, -1);
    }
    DisposeGraphImage(&image);
    DisposeGraphImage(&alpha);
    return result;
}

int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alphaImage, int count, int columns, int rows,
                                 int pieceWidth, int pieceHeight, HandleValue* handles, int wantTexture, int mirror,
                                 int mirrorHere) {
    // Null handles, any value below 1, or more columns or rows than kGraphSlots log an error and
    // return the log call's value before anything is created.
    if (handles == nullptr || count < 1 || columns < 1 || rows < 1 || pieceWidth < 1 || pieceHeight < 1 ||
        columns > kGraphSlots || rows > kGraphSlots) {
        return AddLogTextF("グラフィックの分割数または大きさが不正です %d %d %d %d %d\n", count, columns, rows,
                           pieceWidth, pieceHeight);
    }
    const HandleValue whole = MakeGraphFromImage(image, alphaImage, wantTexture, mirror, mirrorHere);
    if (whole == -1) return -1;
    // When mirror is 1, columns are taken right to left. With 3 columns of width 32, x0 is 64 and
    // step is -32, so the pieces start at x 64, 32 and 0.
    const int x0 = mirror == 1 ? (columns - 1) * pieceWidth : 0;
    const int step = mirror == 1 ? -pieceWidth : pieceWidth;
    int n = 0;
    // Handles are filled in row-major order and the loop stops once count handles exist, even
    // within a row.
    for (int row = 0; n < count && row < rows; ++row) {
        for (int column = 0; n < count && column < columns; ++column) {
            handles[n] = DeriveGraph(x0 + column * step, row * pieceHeight, pieceWidth, pieceHeight, whole);
            // On a failed derive, every piece made so far and the whole graph are released.
            // handles[n] stays -1 and later entries are not touched.
            if (handles[n] == -1) {
                AddLogText("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
                for (int i = 0; i < n; ++i) ReleaseGraph(handles[i], 0);
                ReleaseGraph(whole, 0);
                return -1;
            }
            ++n;
        }
    }
    // The whole graph is released once all its pieces are derived; callers keep only the piece
    // handles.
    ReleaseGraph(whole, 0);
    return 0;
}

HandleValue MakeGraphFromImage(GraphImage* image, GraphImage* alphaImage, int wantTexture, int mirror,
                               int mirrorHere) {
    GraphImage argb;
    MemFill(&argb, 0, sizeof(argb));
    // argb is zeroed so the dispose at the end is valid on every path. If the alpha copy fails,
    // the original picture is used unchanged.
    if (g_DrawState.TransColorToAlpha && MakeTransparentAlphaCopy(image, &argb)) image = &argb;
    UpdateColorDataNoneMask(&image->Format);
    if (alphaImage != nullptr) UpdateColorDataNoneMask(&alphaImage->Format);
    EndCurrentScene3D();
    // TransColor is saved and restored below. In top-left mode, the low 24 bits of pixel (0,0)
    // serve as the key only for this graph's creation and transfer.
    const uint32_t savedTransColor = g_DrawState.TransColor;
    if (g_DrawState.TransColorFromTopLeft == 1 && image->Width > 0 && image->Height > 0) {
        g_DrawState.TransColor = GetGraphImagePixel(image, 0, 0) & 0xFFFFFF;
    }
    // The images are flipped only when both mirrorHere and mirror are 1. They are flipped back
    // after the transfer, so the caller's images end as they came.
    const bool mirrorNow = mirrorHere == 1 && mirror == 1;
    if (mirrorNow) MirrorBoth(image, alphaImage);
    const HandleValue handle = CreateGraphForImage(image, alphaImage, wantTexture);
    if (handle != -1) {
        TransferImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, image, alphaImage, 0, 0, handle, mirror);
    }
    g_DrawState.TransColor = savedTransColor;
    if (mirrorNow) MirrorBoth(image, alphaImage);
    DisposeGraphImage(&argb);
    return handle;
}

HandleValue MakeGraphFromImageNoAlpha(GraphImage* image, int wantTexture, int mirror, int mirrorHere) {
    return MakeGraphFromImage(image, nullptr, wantTexture, mirror, mirrorHere);
}

// The defaults are a texture graph with no alpha picture and no mirroring.
HandleValue MakeGraphFromImageDefault(GraphImage* image) { return MakeGraphFromImageNoAlpha(image, 1, 0, 1); }

HandleValue CreateGraphForImage(const GraphImage* image, const GraphImage* alphaImage, int wantTexture) {
    EndSceneAndWait();
    // An alpha picture of another size is refused with a log entry, and the log call's value is
    // returned.
    if (alphaImage != nullptr && (alphaImage->Width != image->Width || alphaImage->Height != image->Height)) {
        return AddLogTextF("アルファ画像の大きさが画像と一致しません %d x %d / %d x %d\n", alphaImage->Width,
                           alphaImage->Height, image->Width, image->Height);
    }
    // The graph gets alpha when the picture has alpha bits or a separate alpha picture. It gets a
    // palette only for 1-byte pixels with neither: an 8-bit picture without alpha gives
    // paletteFlag 1.
    const int alphaFlag = image->Format.AW != 0 || alphaImage != nullptr ? 1 : 0;
    const int paletteFlag = image->Format.PixelByte == 1 && image->Format.AW == 0 && alphaImage == nullptr ? 1 : 0;
    return CreateBlankGraphEx(image->Width, image->Height, wantTexture, alphaFlag, paletteFlag);
}

// Returns 0 without work while graphics are off and -1 for an unknown handle. Texture graphs
// restore their Direct3D pieces, other graphs their 2D surfaces, and then the graph's movie
// surfaces are restored.
int RestoreGraphSurfaces(HandleValue handle) {
    if (g_DrawState.GraphicsOff) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    if (g->Flags.TextureFlag) {
        G_D3D_RestoreGraphPieces(g);
    } else {
        G_2D_RestoreGraphSurfaces(g);
    }
    RestoreMovieSurfaces(g->Movie);
    return 0;
}

int RestoreAllGraphSurfaces() {
    const GraphManagerState& m = g_GraphManager;
    if (!m.Started || g_DrawState.GraphicsOff) return 0;
    // Lost surfaces are restored first, then each live graph below GraphBound in table order.
    RestoreLostSurfaces();
    for (int i = 0; i < m.GraphBound; ++i) {
        if (m.GraphTable[i] != nullptr) RestoreGraphSurfaces(m.GraphTable[i]->Handle);
    }
    return 0;
}

int ReloadGraphsFromFiles() {
    AddLogText("グラフィックを復帰します\n");
    char startDir[260];
    startDir[0] = '\0';
    // The current directory is saved because each graph's own directory is selected before
    // decoding; it is set back at the end, and that call's result is returned.
    FileGetDir(startDir);
    const GraphManagerState& m = g_GraphManager;
    GraphImage image, alpha;
    MemFill(&image, 0, sizeof(image));
    MemFill(&alpha, 0, sizeof(alpha));
    GraphImage* alphaFound = nullptr;
    bool holding = false;
    const GraphData* previous = nullptr;
    for (int i = 0; i < m.GraphBound; ++i) {
        GraphData* g = m.GraphTable[i];
        // Only graphs that are marked RestorePending and have a file name are reloaded.
        if (g == nullptr || g->RestorePending != 1 || g->FileName[0] == '\0') continue;
        // Graphs whose stored directory or name is too long are unmarked without being reloaded.
        if (StrLength(g->FileDir) > 128 || StrLength(g->FileName) > 64) {
            g->RestorePending = 0;
            previous = g;
            continue;
        }
        // Graphs next to each other in the table with the same file, directory and mirror flag
        // share one decode. For example, pieces from LoadSplitGraphFile each transfer their own
        // SrcX, SrcY area from the picture already held.
        const bool reuse = previous != nullptr && i != 0 && holding && StrCompare(previous->FileName, g->FileName) == 0 &&
                           StrCompare(previous->FileDir, g->FileDir) == 0 && previous->MirrorFlag == g->MirrorFlag;
        if (!reuse) {
            DisposeGraphImage(&image);
            DisposeGraphImage(&alpha);
            holding = false;
            FileSetDir(g->FileDir);
            // A failed decode unmarks the graph. holding stays false, so the next graph decodes
            // afresh.
            if (DecodePicture(g->FileName, g->MirrorFlag, &image, &alpha, &alphaFound) != 0) {
                g->RestorePending = 0;
                previous = g;
                continue;
            }
            holding = true;
        }
        TransferImageToGraph(nullptr, nullptr, nullptr, g->FileName, 0, &image, alphaFound, g->SrcX, g->SrcY,
                             g->Handle, g->MirrorFlag);
        g->RestorePending = 0;
        previous = g;
    }
    // The picture still held from the last decode is disposed here.
    DisposeGraphImage(&image);
    DisposeGraphImage(&alpha);
    return FileSetDir(startDir);
}
