// Clipboard, dropped files, window region, cursor, wait for input and inactive picture. Works on
// SystemState. The paths dropped on the window are stored by the window procedure and taken here.
//
// The inactive picture is kept with a graph made from it. Showing it borrows the back screen for
// one present: the screen is copied into a graph, the picture drawn and shown, and the copy drawn
// back.
#include "base/app/winextras.h"

#include <shellapi.h>

#include <cstdint>

#include "base/memory.h"
#include "base/app/menu.h"
#include "base/strutil.h"
#include "base/system_state.h"
#include "base/app/winstate.h"
#include "graphics/device/draw_state.h"
#include "graphics/device/present.h"
#include "graphics/device/queries.h"
#include "graphics/drawing/draw_front.h"
#include "graphics/drawing/screen_capture.h"
#include "graphics/graphs/graph_load.h"
#include "graphics/graphs/graph_manager.h"
#include "image/dib_image.h"
#include "image/image_read.h"
#include "input/input.h"

int GetClipboardText(char* buffer, size_t bufferSize) {
    if (!OpenClipboard(g_SystemState.MainWindow)) return -1;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data == nullptr) {
        CloseClipboard();
        return -1;
    }
    const SIZE_T blockSize = GlobalSize(data);
    const char* text = static_cast<const char*>(GlobalLock(data));
    int result = 0;
    if (text == nullptr) {
        result = -1;
    } else if (buffer == nullptr) {
        result = static_cast<int>(blockSize + 1);
    } else {
        // The block need not end in a NUL: the text is its bytes up to the first NUL or the end.
        size_t length = 0;
        while (length < blockSize && text[length] != '\0') ++length;
        if (bufferSize == 0) {
            result = -1;
        } else if (length >= bufferSize) {
            buffer[0] = '\0';
            result = -1;
        } else {
            MemCopy(buffer, text, length);
            buffer[length] = '\0';
        }
    }
    if (text) GlobalUnlock(data);
    CloseClipboard();
    return result;
}

int SetClipboardText(const char* text) {
    const size_t length = StrLength(text);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, length + 1);
    if (copy == nullptr) return 0;
    char* p = static_cast<char*>(GlobalLock(copy));
    MemCopy(p, text, length + 1);
    GlobalUnlock(copy);
    if (!OpenClipboard(g_SystemState.MainWindow)) {
        GlobalFree(copy);
        return 0;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_TEXT, copy) == nullptr) GlobalFree(copy);
    CloseClipboard();
    return 0;
}

int SetDropFileAccept(int flag) {
    SystemState& s = g_SystemState;
    if (flag != s.DropAcceptFlag) {
        if (s.MainWindow) DragAcceptFiles(s.MainWindow, flag ? TRUE : FALSE);
        s.DropAcceptFlag = flag;
    }
    return 0;
}

int ClearDroppedFiles() {
    SystemState& s = g_SystemState;
    for (int i = 0; i < s.DroppedFileCount; ++i) TrackedFree(s.DroppedFiles[i]);
    MemFill(s.DroppedFiles, 0, sizeof s.DroppedFiles);
    s.DroppedFileCount = 0;
    return 0;
}

int PopDroppedFilePath(char* buffer, size_t bufferSize) {
    SystemState& s = g_SystemState;
    if (s.DroppedFileCount <= 0) return -1;
    char* newest = s.DroppedFiles[s.DroppedFileCount - 1];
    const size_t need = StrLength(newest) + 1;
    if (buffer == nullptr) return static_cast<int>(need);
    if (need > bufferSize) {
        if (bufferSize > 0) buffer[0] = '\0';
        return -2;
    }
    MemCopy(buffer, newest, need);
    TrackedFree(newest);
    s.DroppedFiles[--s.DroppedFileCount] = nullptr;
    return 0;
}

int GetDroppedFileCount() { return g_SystemState.DroppedFileCount; }

HRGN CreateRegionFromPixels(int width, int height, const void* pixels, int pitch, int bytesPerPixel) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (pixels == nullptr || bytesPerPixel < 1 || bytesPerPixel > 4) return region;
    const unsigned char* row = static_cast<const unsigned char*>(pixels);
    for (int y = 0; y < height; ++y, row += pitch) {
        int x = 0;
        while (x < width) {
            auto opaque = [&](int px) {
                const unsigned char* p = row + px * bytesPerPixel;
                for (int b = 0; b < bytesPerPixel; ++b)
                    if (p[b] != 0) return true;
                return false;
            };
            while (x < width && !opaque(x)) ++x;
            if (x >= width) break;
            const int x0 = x;
            while (x < width && opaque(x)) ++x;
            HRGN run = CreateRectRgn(x0, y, x, y + 1);
            CombineRgn(region, region, run, RGN_OR);
            DeleteObject(run);
        }
    }
    return region;
}

int SetWindowRegionFromFile(const char* file) {
    SystemState& s = g_SystemState;
    if (file == nullptr) {
        if (s.WindowRegion) {
            if (s.MainWindow) SetWindowRgn(s.MainWindow, nullptr, TRUE);
            DeleteObject(s.WindowRegion);
        }
        s.WindowRegion = nullptr;
        return 0;
    }
    HBITMAP bitmap = CreateDIBGraphFromFile(file, 0, nullptr);
    if (bitmap == nullptr) return -1;
    DIBSECTION dib = {};
    if (GetObjectA(bitmap, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBits == nullptr) {
        DeleteObject(bitmap);
        return -1;
    }
    const int width = dib.dsBm.bmWidth, height = dib.dsBm.bmHeight;
    const int pitch = (dib.dsBm.bmWidthBytes + 3) & ~3;
    // DIB graphs are top-down sections: the first row in memory is the top one.
    if (s.WindowRegion) DeleteObject(s.WindowRegion);
    s.WindowRegion = CreateRegionFromPixels(width, height, dib.dsBm.bmBits, pitch, dib.dsBm.bmBitsPixel / 8);
    DeleteObject(bitmap);
    if (s.MainWindow) {
        // The window owns the region it is given; the record keeps its own copy.
        HRGN copy = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(copy, s.WindowRegion, nullptr, RGN_COPY);
        SetWindowRgn(s.MainWindow, copy, TRUE);
    }
    return 0;
}

int SetMouseVisibleFlag(int flag) {
    SystemState& s = g_SystemState;
    s.MouseVisibleFlag = flag;
    const int show = flag == 1 || IsMenuBarVisible() ? 1 : 0;
    if (show == s.CursorShownFlag) return 0;
    if (show) {
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
    if (s.MainWindow) PostMessageA(s.MainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(s.MainWindow), 0);
    s.CursorShownFlag = show;
    return 0;
}

int GetMouseClientPoint(int* x, int* y) {
    const SystemState& s = g_SystemState;
    POINT p = {0, 0};
    GetCursorPos(&p);
    int px = p.x, py = p.y;
    if (s.WindowModeFlag == 1) {
        RECT client;
        GetClientScreenRect(&client);
        const double scale = GetWindowScale();
        px = DoubleToInt((p.x - client.left) / scale);
        py = DoubleToInt((p.y - client.top) / scale);
    }
    if (x) *x = px;
    if (y) *y = py;
    return 0;
}

int WaitAnyInput() {
    int r = 0;
    while (PumpMainMessagesLocked() == 0 && GetAnyInput(7) != 0) Sleep(1);
    while (PumpMainMessagesLocked() == 0) {
        r = GetAnyInput(7);
        if (r != 0) return r;
        Sleep(1);
    }
    return r;
}

namespace {

// The draw state as the program left it, kept whole, so that nothing the picture's settings or its
// target selections change is missed: the draw area as it is and as the program asked for it, the
// blending, the camera that selecting a target installs, filtering and the vertical-blank wait.
struct SavedDrawSettings {
    DrawState state;
    RECT requestedArea;
};

// Draws onto the whole back screen without blending, tint, blend graph or depth writes, filtering
// when stretched and without waiting for the vertical blank. The blend settings go too, not only the
// target: the copy must come back over the picture exactly, and the picture must cover the whole
// screen. Written into the depth buffer, the picture would keep the copy from coming back over it
// and leave its depth in the program's buffer.
SavedDrawSettings SelectWholeBackScreen(int width, int height) {
    const SavedDrawSettings saved{g_DrawState, g_SystemState.DrawAreaCopy};
    SetDrawTarget(-2);
    SetDrawClipArea(0, 0, width, height);
    SetDrawFilterMode(1);
    SetWaitVSync(0);
    SetBlendMode(0, 0);
    SetDrawBrightPacked(0xFFFFFF);
    SetBlendGraph(-1, 0, 0);
    SetZWrite(0);
    return saved;
}

// Puts the kept settings back through their setters, which hand them on to the backends and the
// device too. Copying the record back instead would leave the device with the picture's settings
// and take back the count of the present the picture made.
void RestoreDrawSettings(const SavedDrawSettings& saved) {
    const DrawState& k = saved.state;
    SetBlendGraph(k.BlendGraph, k.BlendGraphBorderParam, k.BlendGraphBorderRange);
    SetDrawBrightPacked(k.DrawBright);
    SetBlendMode(k.BlendMode, k.BlendParam);
    SetZWrite(k.ZWrite);
    SetDrawTarget(k.DrawTarget);
    SetDrawClipArea(k.DrawArea.left, k.DrawArea.top, k.DrawArea.right, k.DrawArea.bottom);
    // The window code applies the area as the program asked for it again after the window moved:
    // the request comes back too, not the area it was clamped to.
    g_SystemState.DrawAreaCopy = saved.requestedArea;
    // Selecting the target installed the default camera over the program's own.
    SetWorldMatrix(&k.WorldMatrix, 0);
    SetViewMatrix(&k.ViewMatrix);
    SetProjectionMatrix(&k.ProjectionMatrix);
    SetViewportMatrix(&k.ViewportMatrix);
    SetDrawFilterMode(k.FilterMode);
    SetWaitVSync(k.NoVSync == 0 ? 1 : 0);
}

// Makes the graph that keeps the back screen while the picture is shown, in the back screen's own
// format. The creation settings are the program's for its own graphs: a depth, an alpha channel, a
// single channel or a drawable format of theirs would change the screen's pixels on their way
// through the copy. Whether the copy is a texture or a surface stays the program's choice of drawing
// road (both hold the screen's pixels as they are). The settings come back as they were, whether
// the copy was made or not.
HandleValue CreateBackScreenCopy(int width, int height) {
    DrawState& d = g_DrawState;
    const DrawState program = d;
    d.CreateBitDepth = 0;  // the screen's own depth
    d.CreateDrawValid = 0;
    d.CreateDrawValidAlpha = 0;
    d.CreateAlphaCh = 0;
    d.CreateAlphaTest = 0;
    d.CreateSingleChannel = 0;
    d.CreateNoManage = 0;
    SetCreateGraphSystemMem(0);  // beside the screen, unless nothing but system memory is used
    const HandleValue copy = CreateBlankGraph(width, height, 0);
    d.CreateBitDepth = program.CreateBitDepth;
    d.CreateDrawValid = program.CreateDrawValid;
    d.CreateDrawValidAlpha = program.CreateDrawValidAlpha;
    d.CreateAlphaCh = program.CreateAlphaCh;
    d.CreateAlphaTest = program.CreateAlphaTest;
    d.CreateSingleChannel = program.CreateSingleChannel;
    d.CreateNoManage = program.CreateNoManage;
    d.CreateSystemMem = program.CreateSystemMem;
    return copy;
}

}  // namespace

int SetInactiveImage(const char* file, const void* image, int imageSize) {
    if (file == nullptr && image == nullptr) return 0;
    GraphImage picture;
    MemFill(&picture, 0, sizeof(picture));
    if (LoadGraphImageWithAlpha(file, image, imageSize, file == nullptr ? 1 : 0, nullptr, 0, 0, &picture, nullptr, 0) ==
        -1) {
        return -1;
    }
    DisposeInactiveImage();
    SystemState& s = g_SystemState;
    s.InactiveImage = picture;
    s.InactiveImageGraph = MakeGraphFromImage(&s.InactiveImage, nullptr, 1, 0, 0);
    return 0;
}

int DisposeInactiveImage() {
    SystemState& s = g_SystemState;
    if (s.InactiveImage.Pixels == nullptr) return 0;
    DisposeGraphImage(&s.InactiveImage);
    ReleaseGraph(s.InactiveImageGraph, 0);
    s.InactiveImageGraph = 0;
    return 0;
}

int DrawInactiveImage(HDC) {
    SystemState& s = g_SystemState;
    if (s.EndState == 1) return 0;
    if (s.InactiveImage.Pixels == nullptr) return -1;
    // The drawing below must not wait for the window to become active again.
    const int runWhileInactive = s.RunWhileInactiveFlag;
    s.RunWhileInactiveFlag = 1;
    // A mode change or a restore after device loss releases every graph.
    if (!IsValidGraphHandle(s.InactiveImageGraph)) {
        s.InactiveImageGraph = MakeGraphFromImage(&s.InactiveImage, nullptr, 1, 0, 0);
        if (s.InactiveImageGraph == -1) {
            s.RunWhileInactiveFlag = runWhileInactive;
            return -1;
        }
    }
    int width = 0, height = 0;
    QueryGraphSize(-2, &width, &height);
    const SavedDrawSettings saved = SelectWholeBackScreen(width, height);
    int result = -1;
    // Without a copy of the back screen the picture would stay in it: nothing is drawn then.
    const int copy = CreateBackScreenCopy(width, height);
    if (copy != -1 && GetDrawScreenGraph(0, 0, width, height, copy, 1) == 0) {
        if (s.InactiveImage.Width == width && s.InactiveImage.Height == height) {
            DrawImage(0, 0, s.InactiveImageGraph, 0);
        } else {
            DrawImageStretched(0, 0, width, height, s.InactiveImageGraph, 0);
        }
        CopyBackScreenToWindow(nullptr);
        // A copy that did not come back leaves the picture in the program's back screen.
        result = DrawImage(0, 0, copy, 0) == 0 ? 0 : -1;
    }
    if (copy != -1) ReleaseGraph(copy, 0);
    RestoreDrawSettings(saved);
    s.RunWhileInactiveFlag = runWhileInactive;
    return result;
}
