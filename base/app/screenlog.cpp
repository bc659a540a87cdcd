// On-screen log. Works on SystemState.ScreenLog; reaches graphics and fonts through a small device
// record so that the text layout is independent of the drawing backend.
#include "base/app/screenlog.h"

#include "base/strutil.h"
#include "base/system_state.h"
#include "font/font_handle.h"
#include "font/string_draw.h"
#include "graphics/device/queries.h"
#include "graphics/device/screen.h"

// Reports the device ready only while a DirectDraw object exists, so InitScreenLog fails with -1
// before graphics start-up.
static int DefaultDeviceReady() { return GetDirectDrawObject() != nullptr ? 1 : 0; }
static void DefaultScreenSize(int* width, int* height) { GetScreenSize(width, height); }
// The lost flag is handed to the font system along with the new handle; when that flag is set
// again, EnsureScreenLogFont makes a new font on its next call.
static int DefaultCreateFont(int size, int* lostFlag) {
    const int font = CreateFontToHandle(nullptr, size, 4, 1, -1, -1, 0, -1, -1);
    SetFontLostNotify(font, lostFlag);
    return font;
}
static int DefaultReleaseFont(int font) { return ReleaseFontHandle(font); }
static int DefaultMeasure(const char* text, int length, int font) { return MeasureStringWithFont(text, length, font); }
static int DefaultDrawLine(int x, int y, const char* text, int font) {
    return DrawTextWithFont(x, y, text, GetColorValue(255, 255, 255), font, GetColorValue(0, 0, 0), 0);
}

static const ScreenLogDevice kDefaultDevice = {DefaultDeviceReady, DefaultScreenSize, DefaultCreateFont,
                                               DefaultReleaseFont, DefaultMeasure,   DefaultDrawLine};
static ScreenLogDevice g_Device = kDefaultDevice;

// The record is copied into g_Device, so the caller's struct need not outlive this call.
void SetScreenLogDevice(const ScreenLogDevice* device) { g_Device = device ? *device : kDefaultDevice; }

static ScreenLogState& Log() { return g_SystemState.ScreenLog; }

// Rows that fit the screen height at the current font size, capped at kScreenLogLines. For
// example, height 480 with font size 16 gives 30 rows, and a font size of 0 gives 0 rows.
static int VisibleLines() {
    int w = 0, h = 0;
    g_Device.ScreenSize(&w, &h);
    const int n = Log().FontSize > 0 ? h / Log().FontSize : 0;
    return n < kScreenLogLines ? n : kScreenLogLines;
}

int InitScreenLog() {
    // Fails while there is no device or main window. Calling it again while already started
    // returns 0 and keeps the logged text.
    if (!g_Device.DeviceReady() || g_SystemState.MainWindow == nullptr) return -1;
    ScreenLogState& l = Log();
    if (l.StartedFlag) return 0;
    l.StartedFlag = 1;
    l.FontSize = 16;
    l.Font = -1;
    // The font starts out marked lost, so EnsureScreenLogFont below creates it at once.
    l.FontLostFlag = 1;
    EnsureScreenLogFont();
    l.DrawFlag = 0;
    l.TabWidth = 4;
    l.CurrentLine = 0;
    l.Column = 0;
    l.LineWidth = 0;
    MemFill(l.Lines, 0, sizeof l.Lines);
    return 0;
}

// Every operation but the end and the flag query starts the log first and makes sure of its font.
static bool Ready() {
    if (!Log().StartedFlag && InitScreenLog() != 0) return false;
    EnsureScreenLogFont();
    return true;
}

int EnsureScreenLogFont() {
    ScreenLogState& l = Log();
    if (l.StartedFlag && l.FontLostFlag) {
        // The flag is cleared before MakeFont registers it, so a loss reported during or after
        // creation sets it again.
        l.FontLostFlag = 0;
        l.Font = g_Device.MakeFont(l.FontSize, &l.FontLostFlag);
    }
    return 0;
}

int EndScreenLog() {
    ScreenLogState& l = Log();
    if (!l.StartedFlag) return 0;
    // A font still marked lost is not handed back to the device; a later EnsureScreenLogFont
    // replaces it instead.
    if (!l.FontLostFlag) g_Device.ReleaseFont(l.Font);
    l.FontLostFlag = 1;
    l.Font = -1;
    l.StartedFlag = 0;
    return 0;
}

int GetScreenLogDrawFlag() { return Log().DrawFlag; }

int DrawScreenLog() {
    if (!Ready()) return 0;
    ScreenLogState& l = Log();
    const int n = VisibleLines();
    // Rows are drawn from the top, one font height apart. Stored lines beyond the visible count
    // are kept but not drawn.
    for (int i = 0; i < n; ++i) g_Device.DrawLine(0, i * l.FontSize, l.Lines[i], l.Font);
    return 0;
}

int ClearScreenLog() {
    if (!Ready()) return 0;
    ScreenLogState& l = Log();
    MemFill(l.Lines, 0, sizeof l.Lines);
    l.CurrentLine = 0;
    l.Column = 0;
    l.LineWidth = 0;
    return 0;
}

int ScreenLogNewLine() {
    if (!Ready()) return 0;
    ScreenLogState& l = Log();
    const int limit = VisibleLines();
    // If another row fits, the cursor moves down. Otherwise every line up to the current one
    // shifts up one slot, and the current slot is emptied for new text.
    if (l.CurrentLine + 1 < limit) {
        ++l.CurrentLine;
    } else {
        for (int i = 1; i <= l.CurrentLine && i < kScreenLogLines; ++i) MemCopy(l.Lines[i - 1], l.Lines[i], kScreenLogLineBytes);
    }
    MemFill(l.Lines[l.CurrentLine], 0, kScreenLogLineBytes);
    l.Column = 0;
    l.LineWidth = 0;
    return 0;
}

int ScreenLogPutChar(const char* character) {
    if (!Ready()) return 0;
    ScreenLogState& l = Log();
    // A lead byte of the current character set takes two bytes, unless the next byte ends the
    // string; then it is written alone so the read stays inside the text.
    const int length = IsDoubleByteLead(static_cast<unsigned char>(character[0]), g_SystemState.CharSet) &&
                               character[1] != '\0'
                           ? 2
                           : 1;
    int width = g_Device.Measure(character, length, l.Font);
    if (width < 0) width = 0;
    int screenWidth = 0, screenHeight = 0;
    g_Device.ScreenSize(&screenWidth, &screenHeight);
    // Wraps before writing when the bytes would leave no room for the terminator, or when the
    // pixel width would reach the screen width. For example, LineWidth 630 plus width 12 on a
    // 640-pixel screen starts a new line.
    if (l.Column + length >= kScreenLogLineBytes || l.LineWidth + width >= screenWidth) ScreenLogNewLine();
    l.LineWidth += width;
    MemCopy(&l.Lines[l.CurrentLine][l.Column], character, static_cast<size_t>(length));
    l.Column += length;
    l.Lines[l.CurrentLine][l.Column] = '\0';
    // Returns the number of bytes consumed, so ScreenLogPutText steps over a double-byte character
    // in one move.
    return length;
}

int ScreenLogPutText(const char* text) {
    if (!Ready()) return 0;
    for (const char* p = text; *p != '\0';) {
        switch (*p) {
        case '\n':
            ScreenLogNewLine();
            ++p;
            break;
        case '\t':
            // A tab becomes TabWidth spaces, each placed and wrapped like any other character.
            for (int i = 0; i < Log().TabWidth; ++i) ScreenLogPutChar(" ");
            ++p;
            break;
        // These control characters are dropped without moving the cursor.
        case '\a': case '\b': case '\v': case '\f': case '\r':
            ++p;
            break;
        default:
            p += ScreenLogPutChar(p);
            break;
        }
    }
    return 0;
}
