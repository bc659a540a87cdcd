// Dropped files, clipboard, window region, menus and the on-screen log.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/api_system.h"
#include "base/memory.h"
#include "base/app/menu.h"
#include "base/app/screenlog.h"
#include "base/system_state.h"
#include "base/app/winextras.h"
#include "base/app/winstate.h"
#include "test_support.h"

namespace {

// Posts WM_DROPFILES with the given paths, as the shell does for a drop.
void PostDrop(HWND window, const std::vector<std::string>& paths) {
    // The block is a DROPFILES header followed at once by the paths, each with its own terminator.
    // One more zero byte ends the list, so {"C:\\a.rpy"} needs sizeof(DROPFILES) + 9 + 1 bytes.
    size_t size = sizeof(DROPFILES);
    for (const std::string& p : paths) size += p.size() + 1;
    // This is the list's closing terminator. GMEM_ZEROINIT already makes it zero, so the copy loop
    // never writes it.
    size += 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles is the offset from the block's start to the first path. fWide FALSE marks the paths
    // as narrow characters, matching the char copies below.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char* out = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
    for (const std::string& p : paths) {
        std::memcpy(out, p.c_str(), p.size() + 1);
        out += p.size() + 1;
    }
    GlobalUnlock(block);
    // The drop is posted, not sent, so it is handled only when the test pumps messages. That is
    // why every caller pumps before reading the list.
    PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

// Starts the library, and with it the main window, before each test and ends it after. A test that
// ends it itself relies on the second end doing nothing.
class WithWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(StartLibraryForTest(), 0); }
    void TearDown() override { EndLibraryForTest(); }
};

}  // namespace

// The accept setting is only stored while no window exists. Starting the library applies it as
// WS_EX_ACCEPTFILES, and later calls change that style on the live window.
TEST(DropAccept, SettingMadeBeforeStartReachesTheWindow) {
    g_SystemState.DropAcceptFlag = 0;
    EXPECT_EQ(Api_SetDropFileAccept(1), 0);  // no window yet: only stored
    ASSERT_EQ(StartLibraryForTest(), 0);
    EXPECT_NE(GetWindowLongA(g_SystemState.MainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    EXPECT_EQ(Api_SetDropFileAccept(0), 0);
    EXPECT_EQ(GetWindowLongA(g_SystemState.MainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    EndLibraryForTest();
}

TEST_F(WithWindow, DroppedFilesComeBackNewestFirst) {
    EXPECT_EQ(Api_SetDropFileAccept(1), 0);
    PostDrop(g_SystemState.MainWindow, {"C:\\a.rpy", "C:\\bb.rpy", "C:\\ccc.rpy"});
    // Pumping several times gives the posted drop room to be handled before the list is read.
    for (int i = 0; i < 5; ++i) Api_PumpMainMessages();
    ASSERT_EQ(GetDroppedFileCount(), 3);
    // With a null buffer the call gives the size needed for the newest path and removes nothing.
    // "C:\\ccc.rpy" has 10 characters, plus its terminator makes 11.
    EXPECT_EQ(Api_PopDroppedFilePath(nullptr, 0), 11);  // length + 1, list unchanged
    char path[MAX_PATH];
    // Paths come back in the reverse of drop order, so the last one dropped is popped first.
    for (const char* expected : {"C:\\ccc.rpy", "C:\\bb.rpy", "C:\\a.rpy"}) {
        ASSERT_EQ(Api_PopDroppedFilePath(path, sizeof path), 0);
        EXPECT_STREQ(path, expected);
    }
    // -1 means the list is empty.
    EXPECT_EQ(Api_PopDroppedFilePath(path, sizeof path), -1);
}

TEST_F(WithWindow, OverlongDroppedPathCannotOverflowTheBuffer) {
    // 3 + 1500 + 4 = 1507 characters, far past MAX_PATH, so the size query must report 1508.
    const std::string longPath = "C:\\" + std::string(1500, 'x') + ".rpy";
    PostDrop(g_SystemState.MainWindow, {longPath});
    for (int i = 0; i < 5; ++i) Api_PumpMainMessages();
    ASSERT_EQ(Api_PopDroppedFilePath(nullptr, 0), static_cast<int>(longPath.size() + 1));
    char small[MAX_PATH + 8];
    // The 0x5A fill marks every byte the call could touch. Bytes from MAX_PATH on must keep it.
    std::memset(small, 0x5A, sizeof small);
    // -2 refuses a buffer that is too small. Only the first byte is written, leaving an empty
    // string.
    EXPECT_EQ(Api_PopDroppedFilePath(small, MAX_PATH), -2);  // refused, nothing written past the end
    EXPECT_EQ(small[0], '\0');
    for (size_t i = MAX_PATH; i < sizeof small; ++i) EXPECT_EQ(small[i], 0x5A);
    std::vector<char> big(longPath.size() + 1);
    // A refused pop leaves the entry in the list, so a large enough buffer can still fetch it.
    ASSERT_EQ(Api_PopDroppedFilePath(big.data(), big.size()), 0);  // the path stayed for a bigger buffer
    EXPECT_EQ(std::string(big.data()), longPath);
}

TEST_F(WithWindow, DroppedFilesAreBoundedAndFreedAtShutdown) {
    SystemState& s = g_SystemState;
    std::vector<std::string> many;
    // These are five more paths than the list can hold.
    for (int i = 0; i < kDroppedFileMax + 5; ++i) many.push_back("C:\\f" + std::to_string(i));
    PostDrop(s.MainWindow, many);
    for (int i = 0; i < 5; ++i) Api_PumpMainMessages();
    EXPECT_EQ(GetDroppedFileCount(), kDroppedFileMax);
    char path[64];
    ASSERT_EQ(Api_PopDroppedFilePath(path, sizeof path), 0);
    // The newest path held is f999, not the last one dropped: paths past the bound were not added.
    EXPECT_STREQ(path, "C:\\f999");
    // Held paths live in tracked memory, so the tracked count is above zero while any remain.
    EXPECT_GT(g_TrackedMemory.count, 0);
    // Ending the library by hand lets the test check that shutdown empties the list and frees
    // every tracked block.
    EndLibraryForTest();  // TearDown's second end does nothing
    EXPECT_EQ(GetDroppedFileCount(), 0);
    EXPECT_EQ(g_TrackedMemory.count, 0);
}

// While the menu bar is visible, a request to hide the cursor leaves it shown. With the menu off,
// both hiding and showing take effect.
TEST_F(WithWindow, CursorStaysShownWhileTheMenuBarIsVisible) {
    SystemState& s = g_SystemState;
    ASSERT_EQ(SetMenuUse(1), 0);
    EXPECT_EQ(IsMenuBarVisible(), 1);  // window mode
    SetMouseVisibleFlag(0);
    EXPECT_EQ(s.CursorShownFlag, 1);
    SetMenuUse(0);
    SetMouseVisibleFlag(0);
    EXPECT_EQ(s.CursorShownFlag, 0);
    SetMouseVisibleFlag(1);
    EXPECT_EQ(s.CursorShownFlag, 1);
}

TEST_F(WithWindow, MousePointIsInScreenPixels) {
    SystemState& s = g_SystemState;
    // With scale 2 a client offset of (101, 40) comes back as (50, 20), since 101 / 2 truncates to
    // 50.
    s.WindowScale = 2.0;
    RECT client;
    GetClientScreenRect(&client);
    ASSERT_TRUE(SetCursorPos(client.left + 101, client.top + 40));
    int x = -1, y = -1;
    GetMouseClientPoint(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 20);
    // Restored so later tests see an unscaled window.
    s.WindowScale = 1.0;
}

TEST_F(WithWindow, FullScreenBarFollowsTheMouseNearTheTop) {
    SystemState& s = g_SystemState;
    s.WindowModeFlag = 0;  // full screen as far as the menu bar goes (no display device in these tests)
    ASSERT_EQ(SetMenuUse(1), 0);
    const HMENU menu = s.Menu.Menu;
    struct Case {
        int mouseY, alwaysShow, shown;
    };
    // The bar shows when the mouse is above row 60 (0 and 59 count, 60 does not) or when
    // AlwaysShowFlag is set. The last case goes back near the top to check the bar returns.
    const Case cases[] = {{0, 0, 1}, {59, 0, 1}, {60, 0, 0}, {300, 0, 0}, {300, 1, 1}, {10, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouseY);
        s.Menu.AlwaysShowFlag = c.alwaysShow;
        ASSERT_TRUE(SetCursorPos(200, c.mouseY));
        EXPECT_EQ(UpdateFullScreenMenu(), 0);
        EXPECT_EQ(s.Menu.MouseNearTopFlag, c.mouseY < 60 ? 1 : 0);
        EXPECT_EQ(IsMenuBarVisible(), c.shown);
        // The menu is attached to the window only while the bar is shown.
        EXPECT_EQ(GetMenu(s.MainWindow) == menu, c.shown == 1);
    }
    // A hidden request keeps the bar away even with the mouse at the top.
    EXPECT_EQ(UpdateMenuBar(0), 0);
    // UpdateMenuBar(0) records a hide request, and it wins over the mouse being near the top.
    EXPECT_EQ(IsMenuBarRequested(), 0);
    EXPECT_EQ(UpdateFullScreenMenu(), 0);
    EXPECT_EQ(GetMenu(s.MainWindow), nullptr);
    // Clears the request and returns to window mode so later tests start from the defaults.
    s.Menu.HiddenRequestFlag = 0;
    SetMenuUse(0);
    s.WindowModeFlag = 1;
}

TEST(Clipboard, TextIsBoundedAndTerminated) {
    ASSERT_EQ(SetClipboardText("abc"), 0);
    // The size reported counts the terminator, so "abc" needs at least 4.
    EXPECT_GE(GetClipboardText(nullptr, 0), 4);
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    ASSERT_EQ(GetClipboardText(buffer, 4), 0);
    EXPECT_STREQ(buffer, "abc");
    std::memset(buffer, 'Z', sizeof buffer);
    // A 3-byte buffer cannot hold "abc" and its terminator. The call is refused, yet index 0 still
    // gets a terminator and index 3 is untouched.
    EXPECT_EQ(GetClipboardText(buffer, 3), -1);  // does not fit: refused, still terminated
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[3], 'Z');
}

TEST(WindowRegion, OnlyAllZeroPixelsAreTransparent) {
    // One row of four 24-bit pixels: zero, (0,0,5), zero, (7,0,0).
    const unsigned char pixels[12] = {0, 0, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0};
    // Width 4, height 1, a 12-byte pitch and 3 bytes per pixel. A pixel joins the region if any of
    // its bytes is nonzero, so a lone 5 or 7 makes it opaque.
    HRGN region = CreateRegionFromPixels(4, 1, pixels, 12, 3);
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_TRUE(PtInRegion(region, 1, 0));
    EXPECT_FALSE(PtInRegion(region, 2, 0));
    // The last opaque run has no transparent pixel after it, so it must be closed at the row's
    // end.
    EXPECT_TRUE(PtInRegion(region, 3, 0));  // a run that reaches the row's end
    DeleteObject(region);
}

TEST(Menu, CommandsAreRecordedOnceAndNamesFound) {
    SystemState& s = g_SystemState;
    EXPECT_EQ(IsMenuInUse(), 0);
    char name[128];
    EXPECT_EQ(GetMenuItemNameById(10, name, sizeof name), -1);
    // Before the menu is in use, commands are not recorded.
    OnMenuCommand(10);  // menu off: ignored
    const int* ids = nullptr;
    EXPECT_EQ(GetSelectedMenuIds(&ids), 0);

    ASSERT_EQ(SetMenuUse(1), 0);
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 10, "Open");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, 11, "Quit");
    AppendMenuA(s.Menu.Menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    ASSERT_EQ(RegisterMenuItems(s.Menu.Menu), 0);
    // The popup title counts as an item, so three entries are registered.
    EXPECT_EQ(s.Menu.ItemCount, 3);  // File, Open, Quit; the separator is skipped
    ASSERT_EQ(GetMenuItemNameById(11, name, sizeof name), 0);
    EXPECT_STREQ(name, "Quit");
    MenuItemEntry* open = FindMenuItemEntry("Open", 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Id, 10);
    HMENU holder = nullptr;
    int position = -1;
    // Returns 1 when found. It gives the popup holding the item and its position there, with the
    // separator counted: Open 0, separator 1, Quit 2.
    EXPECT_EQ(FindMenuPosition(nullptr, 11, nullptr, &holder, &position), 1);
    EXPECT_EQ(holder, file);
    EXPECT_EQ(position, 2);

    // The second 10 is not stored again. The 100 ids overflow the table, so it keeps 10 and then
    // 100 onward, and the last slot holds 100 + kSelectedMenuIdMax - 2.
    OnMenuCommand(10);
    OnMenuCommand(10);
    for (int id = 100; id < 200; ++id) OnMenuCommand(id);
    ASSERT_EQ(GetSelectedMenuIds(&ids), kSelectedMenuIdMax);
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 100);
    EXPECT_EQ(ids[kSelectedMenuIdMax - 1], 100 + kSelectedMenuIdMax - 2);

    // Asking again for the menu already in use keeps the menu, its item table and the ids received.
    const HMENU menu = s.Menu.Menu;
    EXPECT_EQ(SetMenuUse(1), 0);
    EXPECT_EQ(s.Menu.Menu, menu);
    EXPECT_EQ(s.Menu.ItemCount, 3);
    EXPECT_EQ(GetSelectedMenuIds(&ids), kSelectedMenuIdMax);

    EXPECT_EQ(RemoveMenuItemEntry("Open", 0), 0);
    EXPECT_EQ(FindMenuItemEntry("Open", 0), nullptr);
    // After Open's removal, 2 is the next id the table hands out.
    EXPECT_EQ(NewMenuItemId(), 2);
    // This fills the table up to kMenuItemMax entries, so one more add is refused with -1.
    for (int i = s.Menu.ItemCount; i < kMenuItemMax; ++i) ASSERT_EQ(AddMenuItemEntry(file, i, 500 + i, "x"), 0);
    EXPECT_EQ(AddMenuItemEntry(file, 0, 999, "y"), -1);

    // Turning the menu off drops the menu handle and the recorded ids.
    EXPECT_EQ(SetMenuUse(0), 0);
    EXPECT_EQ(IsMenuInUse(), 0);
    EXPECT_EQ(s.Menu.Menu, nullptr);
    EXPECT_EQ(GetSelectedMenuIds(&ids), 0);
}

TEST_F(WithWindow, ToolbarButtonsRecordTheirClicks) {
    // A 32 x 16 strip with a red left half and a green right half, cut into 2 images of 16 px.
    ASSERT_TRUE(WriteBmp24("toolbar.bmp", 32, 16, [](int x, int) -> unsigned { return x < 16 ? 0xFF0000u : 0x00FF00u; }));
    ASSERT_EQ(CreateToolbarFromBitmap("toolbar.bmp", 2, -1), 0);
    EXPECT_GT(GetToolbarHeight(), 0);
    // A window with a toolbar uses style index 6, and the test sets it back to 0 at the end.
    EXPECT_EQ(g_SystemState.WindowStyleIndex, 6);
    // The client area grew by the toolbar so the screen still fits below it.
    RECT client;
    GetClientRect(g_SystemState.MainWindow, &client);
    // 480 is the screen height, which now sits below the toolbar.
    EXPECT_EQ(client.bottom, 480 + GetToolbarHeight());
    ASSERT_EQ(AddToolbarButton(5, 0, 0), 0);
    ASSERT_EQ(AddToolbarButton(0, 3, 0), 0);
    ASSERT_EQ(AddToolbarButton(6, 0, 1), 0);
    EXPECT_EQ(FindToolbarButton(6), 2);
    EXPECT_EQ(FindToolbarButton(0), -1);  // separators are not buttons
    // Toolbar clicks arrive as WM_COMMAND 0x500 plus the id. Id 6 was added third and sits at
    // index 2, so only index 2 reads as clicked.
    SendMessageA(g_SystemState.MainWindow, WM_COMMAND, 0x500 + 6, 0);
    EXPECT_EQ(IsToolbarButtonClicked(2), 1);
    EXPECT_EQ(IsToolbarButtonClicked(0), 0);
    // A missing bitmap fails with -1 and writes its failure message to the log.
    EXPECT_EQ(CreateToolbarFromBitmap("missing.bmp", 2, -1), -1);
    EXPECT_TRUE(LogContains("ツールバーのボタン用のビットマップファイルの読み込みに失敗しました"));
    // A null file removes the toolbar, and its height returns to 0.
    EXPECT_EQ(CreateToolbarFromBitmap(nullptr, 0, -1), 0);
    EXPECT_EQ(GetToolbarHeight(), 0);
    g_SystemState.WindowStyleIndex = 0;
}

TEST_F(WithWindow, WindowRegionFromAPicture) {
    // 4 x 2: the top row opaque at x 1 and 2, the bottom row at x 3 only.
    ASSERT_TRUE(WriteBmp24("shape.bmp", 4, 2, [](int x, int y) -> unsigned {
        // 0x010203 is a nonzero colour and marks opaque pixels, while 0 marks transparent ones.
        return (y == 0 && (x == 1 || x == 2)) || (y == 1 && x == 3) ? 0x010203u : 0u;
    }));
    ASSERT_EQ(SetWindowRegionFromFile("shape.bmp"), 0);
    HRGN region = g_SystemState.WindowRegion;
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(IsWindowRegionSet(), 1);
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_TRUE(PtInRegion(region, 1, 0));
    EXPECT_TRUE(PtInRegion(region, 2, 0));
    EXPECT_FALSE(PtInRegion(region, 3, 0));
    EXPECT_FALSE(PtInRegion(region, 1, 1));
    EXPECT_TRUE(PtInRegion(region, 3, 1));
    EXPECT_EQ(SetWindowRegionFromFile("missing.bmp"), -1);
    // A null file clears the region.
    EXPECT_EQ(SetWindowRegionFromFile(nullptr), 0);
    EXPECT_EQ(IsWindowRegionSet(), 0);
}

TEST(Toolbar, RemovingAMissingToolbarDoesNothing) {
    EXPECT_EQ(CreateToolbarFromBitmap(nullptr, 0, -1), 0);
    EXPECT_EQ(GetToolbarHeight(), 0);
    EXPECT_EQ(FindToolbarButton(1), -1);
    // With no toolbar there are no buttons to delete, so the call reports -1.
    EXPECT_EQ(DeleteAllToolbarButtons(), -1);
}

namespace {

// A fake drawing device: 640 x 480, every single-byte character 8 px wide, a double-byte one 16.
int g_FontsMade = 0, g_FontsReleased = 0, g_LinesDrawn = 0;
// Holds the lost-flag pointer handed to the font maker, so a test can mark the font lost as the
// font layer would.
int* g_LostFlag = nullptr;
int FakeReady() { return 1; }
void FakeSize(int* w, int* h) {
    *w = 640;
    *h = 480;
}
// Fonts get handles 100, 101 and so on, which also counts how many were made.
int FakeMakeFont(int, int* lost) {
    g_LostFlag = lost;
    return 100 + g_FontsMade++;
}
int FakeReleaseFont(int) { return ++g_FontsReleased, 0; }
// 8 px per byte, so a two-byte character measures 16.
int FakeMeasure(const char*, int length, int) { return length * 8; }
int FakeDraw(int, int, const char*, int) { return ++g_LinesDrawn, 0; }
// The entries follow ScreenLogDevice's field order: ready, size, make font, release font, measure,
// draw.
const ScreenLogDevice kFake = {FakeReady, FakeSize, FakeMakeFont, FakeReleaseFont, FakeMeasure, FakeDraw};

class ScreenLogTest : public ::testing::Test {
protected:
    // Ends any log left by an earlier test before starting a new one on the fake device, with the
    // desktop standing in as the main window.
    void SetUp() override {
        SetScreenLogDevice(&kFake);
        savedWindow = g_SystemState.MainWindow;
        g_SystemState.MainWindow = GetDesktopWindow();
        g_SystemState.CharSet = 1;
        EndScreenLog();
        ASSERT_EQ(InitScreenLog(), 0);
    }
    // Ends the log while the fake is still installed, then puts back the real window and device.
    void TearDown() override {
        EndScreenLog();
        g_SystemState.MainWindow = savedWindow;
        SetScreenLogDevice(nullptr);
    }
    ScreenLogState& L() { return g_SystemState.ScreenLog; }
    HWND savedWindow = nullptr;
};

}  // namespace

TEST_F(ScreenLogTest, StartsEmptyAndUndrawn) {
    EXPECT_EQ(L().StartedFlag, 1);
    EXPECT_EQ(GetScreenLogDrawFlag(), 0);
    EXPECT_EQ(L().FontSize, 16);
    EXPECT_EQ(L().TabWidth, 4);
    for (const auto& line : L().Lines) EXPECT_EQ(line[0], '\0');
    g_LinesDrawn = 0;
    DrawScreenLog();
    // The log draws one line per font height, and 480 / 16 gives 30.
    EXPECT_EQ(g_LinesDrawn, 30);  // 480 / 16
}

// Thirty lines fill the log. The next newline on the last line moves every line up one and drops
// line0.
TEST_F(ScreenLogTest, ThirtyFirstLineScrolls) {
    for (int i = 0; i < 30; ++i) {
        ScreenLogPutText(("line" + std::to_string(i)).c_str());
        if (i < 29) ScreenLogPutText("\n");
    }
    EXPECT_EQ(L().CurrentLine, 29);
    EXPECT_STREQ(L().Lines[0], "line0");
    ScreenLogPutText("\nnext");
    EXPECT_EQ(L().CurrentLine, 29);
    EXPECT_STREQ(L().Lines[0], "line1");
    EXPECT_STREQ(L().Lines[28], "line29");
    EXPECT_STREQ(L().Lines[29], "next");
}

TEST_F(ScreenLogTest, TabsControlsAndDoubleByteCharacters) {
    // The tab becomes four spaces here (TabWidth 4), while \r, \a and \b leave no characters
    // behind.
    ScreenLogPutText("a\tb\r\a\b");
    EXPECT_STREQ(L().Lines[0], "a    b");
    ClearScreenLog();
    // 79 single-byte characters fill 632 px; a double-byte one (16 px) no longer fits: new line.
    ScreenLogPutText(std::string(79, 'x').c_str());
    // A two-byte character that no longer fits on the full line starts the next line.
    ScreenLogPutText("\x82\xa0");
    EXPECT_EQ(std::strlen(L().Lines[0]), 79u);
    EXPECT_STREQ(L().Lines[1], "\x82\xa0");
}

TEST_F(ScreenLogTest, LostFontIsMadeAgainAndReleasedOnce) {
    const int made = g_FontsMade, released = g_FontsReleased;
    ASSERT_NE(g_LostFlag, nullptr);
    *g_LostFlag = 1;  // the font layer deleted it
    // The next output sees the lost flag and makes a new font.
    ScreenLogPutText("x");
    EXPECT_EQ(g_FontsMade, made + 1);
    EndScreenLog();
    EXPECT_EQ(g_FontsReleased, released + 1);
    // -1 means no font is held, so a second EndScreenLog releases nothing more.
    EXPECT_EQ(L().Font, -1);
    EXPECT_EQ(EndScreenLog(), 0);
    EXPECT_EQ(g_FontsReleased, released + 1);
}
