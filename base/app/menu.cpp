// Menu bar and toolbar of the main window. Works on SystemState.Menu and SystemState.Toolbar.
//
#include "base/app/menu.h"

#include <commctrl.h>

#include "base/log.h"
#include "base/strutil.h"
#include "base/app/winextras.h"
#include "base/app/winstate.h"
#include "graphics/device/screen.h"
#include "image/dib_image.h"

// Toolbar command ids are button ids plus this value; OnMenuCommand first checks any id at or
// above it against the toolbar's buttons, and only an id that names no button goes on to the menu
// callbacks.
constexpr int kToolbarCommandBase = 0x500;

// Turning the menu on creates the handle only if none exists and leaves attaching it to
// UpdateMenuBar; turning it off detaches it from the window before destroying it. Either change
// empties the item table and the list of selected ids.
int SetMenuUse(int flag) {
    MenuState& m = g_SystemState.Menu;
    // Asking for the state already in force keeps the menu, its item table and the selected ids.
    if ((flag != 0) == (m.MenuUseFlag != 0)) return 0;
    if (flag) {
        if (m.Menu == nullptr) {
            m.Menu = CreateMenu();
            if (m.Menu == nullptr) return -1;
        }
        m.MenuUseFlag = 1;
        // With ShownFlag 0, the UpdateMenuBar call below compares visibility against not shown, so
        // a bar that should be visible is attached now.
        m.ShownFlag = 0;
        UpdateMenuBar(1);
    } else {
        if (m.Menu) {
            // Runs while MenuUseFlag is still 1, since UpdateMenuBar returns at once otherwise; it
            // records the hide request and detaches the bar from a live window.
            UpdateMenuBar(0);
            if (m.AttachedFlag && g_SystemState.MainWindow) SetMenu(g_SystemState.MainWindow, nullptr);
            m.AttachedFlag = 0;
            DestroyMenu(m.Menu);
            m.Menu = nullptr;
        }
        m.MenuUseFlag = 0;
    }
    m.SelectedIdCount = 0;
    m.ItemCount = 0;
    return 0;
}

int IsMenuInUse() { return g_SystemState.Menu.MenuUseFlag; }

// 1 unless the last UpdateMenuBar call asked for the bar to be hidden.
int IsMenuBarRequested() { return g_SystemState.Menu.HiddenRequestFlag ? 0 : 1; }

// In windowed mode (WindowModeFlag 1) the bar shows whenever the menu is in use and not hidden; in
// full screen it also needs AlwaysShowFlag or the mouse near the top.
int IsMenuBarVisible() {
    const SystemState& s = g_SystemState;
    const MenuState& m = s.Menu;
    return s.MainWindow && m.MenuUseFlag && !m.HiddenRequestFlag &&
                   (m.AlwaysShowFlag || s.WindowModeFlag == 1 || m.MouseNearTopFlag)
               ? 1
               : 0;
}

// The request is recorded even without a window, so a later call with one acts on it; the window
// is touched only when visibility differs from ShownFlag, so repeating a call changes nothing. In
// windowed mode ApplyWindowStyle runs after the bar is attached or removed.
int UpdateMenuBar(int flag) {
    SystemState& s = g_SystemState;
    MenuState& m = s.Menu;
    if (!m.MenuUseFlag) return 0;
    m.HiddenRequestFlag = flag ? 0 : 1;
    if (s.MainWindow == nullptr) return 0;
    const int visible = IsMenuBarVisible();
    if (visible == m.ShownFlag) return 0;
    if (visible && !m.AttachedFlag) {
        SetMenu(s.MainWindow, m.Menu);
        m.AttachedFlag = 1;
    } else if (!visible && m.AttachedFlag) {
        SetMenu(s.MainWindow, nullptr);
        m.AttachedFlag = 0;
    }
    if (s.WindowModeFlag == 1) ApplyWindowStyle();
    UpdateWindow(s.MainWindow);
    m.ShownFlag = visible;
    return 0;
}

// Full screen only: the mouse counts as near the top when its client y is below 60, e.g. y 59
// shows the bar and y 60 hides it unless AlwaysShowFlag is set. Flip mode and mouse visibility are
// set again to their current values before the bar is updated.
int UpdateFullScreenMenu() {
    SystemState& s = g_SystemState;
    if (s.WindowModeFlag == 1) return 0;
    int y = 0;
    GetMouseClientPoint(nullptr, &y);
    s.Menu.MouseNearTopFlag = y < 60 ? 1 : 0;
    SetGdiFlipMode(GetGdiFlipMode());
    SetMouseVisibleFlag(GetMouseVisibleFlag());
    UpdateMenuBar(IsMenuBarRequested());
    return 0;
}

// Returns -1 when Windows cannot read the item, 1 for a separator with item and subMenu untouched,
// and 0 with item filled; subMenu may be null.
int GetMenuItemData(HMENU menu, int position, MenuItemEntry* item, HMENU* subMenu) {
    char name[128] = "";
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = name;
    info.cch = sizeof name;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info)) return -1;
    if (info.fType & MFT_SEPARATOR) return 1;
    // Forces a terminator at the last byte before the name is copied.
    name[sizeof name - 1] = '\0';
    item->Menu = menu;
    // Position and id are kept in 16 bits; e.g. a wID of 0x10005 is stored as 5.
    item->Position = static_cast<uint16_t>(position);
    item->Id = static_cast<uint16_t>(info.wID);
    StrCopy(item->Name, name);
    if (subMenu) *subMenu = info.hSubMenu;
    return 0;
}

// Walks depth first, each item entered before the items of its submenu; separators are skipped.
// Entries added before a failure stay in the table.
int RegisterMenuItems(HMENU menu) {
    if (menu == nullptr) return 0;
    const int count = GetMenuItemCount(menu);
    if (count < 0) return -1;
    for (int i = 0; i < count; ++i) {
        MenuItemEntry item;
        HMENU sub = nullptr;
        const int r = GetMenuItemData(menu, i, &item, &sub);
        if (r == -1) return -1;
        if (r == 1) continue;
        // A menu larger than the table is refused rather than mirrored in part.
        if (AddMenuItemEntry(item.Menu, item.Position, item.Id, item.Name) == -1) return -1;
        if (sub && RegisterMenuItems(sub) == -1) return -1;
    }
    return 0;
}

// With a name, matches by name and ignores id; with null, matches the id's low 16 bits. The first
// match in table order wins, so among duplicates only the earliest is found.
MenuItemEntry* FindMenuItemEntry(const char* name, int id) {
    MenuState& m = g_SystemState.Menu;
    for (int i = 0; i < m.ItemCount; ++i) {
        if (name ? StrCompare(m.Items[i].Name, name) == 0 : m.Items[i].Id == static_cast<uint16_t>(id))
            return &m.Items[i];
    }
    return nullptr;
}

// The name is read from Windows by the entry's menu and position, not from the table's copy; it is
// cut to bufferSize.
int GetMenuItemNameById(int id, char* buffer, size_t bufferSize) {
    if (!g_SystemState.Menu.MenuUseFlag) return -1;
    MenuItemEntry* e = FindMenuItemEntry(nullptr, id);
    if (e == nullptr) return -1;
    char name[128] = "";
    GetMenuStringA(e->Menu, e->Position, name, sizeof name, MF_BYPOSITION);
    StrCopy(buffer, bufferSize, name);
    return 0;
}

// Appends without checking for duplicates; a null name is stored as empty. Returns -1 once
// kMenuItemMax entries are held.
int AddMenuItemEntry(HMENU menu, int position, int id, const char* name) {
    MenuState& m = g_SystemState.Menu;
    if (m.ItemCount >= kMenuItemMax) return -1;
    MenuItemEntry& e = m.Items[m.ItemCount++];
    e.Menu = menu;
    e.Position = static_cast<uint16_t>(position);
    e.Id = static_cast<uint16_t>(id);
    StrCopy(e.Name, name ? name : "");
    return 0;
}

// Shifts the later entries down one place so the table stays contiguous and in order; e.g.
// removing index 2 of 5 moves entries 3 and 4 to 2 and 3.
int RemoveMenuItemEntry(const char* name, int id) {
    MenuState& m = g_SystemState.Menu;
    MenuItemEntry* e = FindMenuItemEntry(name, id);
    if (e == nullptr) return -1;
    const int index = static_cast<int>(e - m.Items);
    MemMove(&m.Items[index], &m.Items[index + 1], sizeof(MenuItemEntry) * static_cast<size_t>(m.ItemCount - index - 1));
    --m.ItemCount;
    return 0;
}

// Starts at the item count and scans upward, wrapping after 0xFFFF, for the first id no entry
// uses; e.g. with 3 entries holding ids 3 and 4, it returns 5.
int NewMenuItemId() {
    int id = g_SystemState.Menu.ItemCount & 0xFFFF;
    for (int tries = 0; tries < 0x10000; ++tries, id = (id + 1) & 0xFFFF)
        if (FindMenuItemEntry(nullptr, id) == nullptr) return id;
    return id;
}

// Searches Windows' own menu, not the table: 1 with the holder and position of the first match, 0
// when none matches, -1 when a menu's item count cannot be read. Separators and unreadable items
// are skipped.
static int FindInMenu(const char* name, int id, HMENU menu, HMENU* outMenu, int* outPosition) {
    const int count = GetMenuItemCount(menu);
    if (count < 0) return -1;
    for (int i = 0; i < count; ++i) {
        MenuItemEntry item;
        HMENU sub = nullptr;
        if (GetMenuItemData(menu, i, &item, &sub) != 0) continue;
        if (name ? StrCompare(item.Name, name) == 0 : item.Id == static_cast<uint16_t>(id)) {
            *outMenu = menu;
            *outPosition = i;
            return 1;
        }
        if (sub) {
            const int r = FindInMenu(name, id, sub, outMenu, outPosition);
            // A -1 from a submenu ends the search just as a find does.
            if (r != 0) return r;
        }
    }
    return 0;
}

// A null menu starts the search at the main menu bar.
int FindMenuPosition(const char* name, int id, HMENU menu, HMENU* outMenu, int* outPosition) {
    if (!g_SystemState.Menu.MenuUseFlag) return -1;
    return FindInMenu(name, id, menu ? menu : g_SystemState.Menu.Menu, outMenu, outPosition);
}

// When the found item has no submenu, a popup is created and attached to it, so later calls return
// that same submenu.
HMENU GetSubMenuByItem(const char* name, int id) {
    HMENU holder = nullptr;
    int position = 0;
    if (FindMenuPosition(name, id, nullptr, &holder, &position) != 1) return nullptr;
    HMENU sub = GetSubMenu(holder, position);
    if (sub) return sub;
    sub = CreatePopupMenu();
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = sub;
    SetMenuItemInfoA(holder, static_cast<UINT>(position), TRUE, &info);
    return sub;
}

// Only an id that names an existing toolbar button takes the toolbar branch; buttons of kind 0
// record a click, other kinds take the command without effect. Otherwise both callbacks run, then
// the id joins the selected list once, unless the list is full.
void OnMenuCommand(int id) {
    SystemState& s = g_SystemState;
    if (s.Toolbar.ToolbarFlag && id >= kToolbarCommandBase) {
        const int i = FindToolbarButton(id - kToolbarCommandBase);
        if (i >= 0) {
            if (s.Toolbar.Buttons[i].Kind == 0) s.Toolbar.Buttons[i].ClickedFlag = 1;
            return;
        }
    }
    MenuState& m = s.Menu;
    if (!m.MenuUseFlag) return;
    if (m.CommandCallback) m.CommandCallback(static_cast<uint16_t>(id));
    if (m.NameCallback) {
        char name[128] = "";
        // A failed lookup leaves name empty, so NameCallback still runs, with "".
        GetMenuItemNameById(id, name, sizeof name);
        m.NameCallback(name, static_cast<uint16_t>(id));
    }
    if (m.SelectedIdCount >= kSelectedMenuIdMax) return;
    for (int i = 0; i < m.SelectedIdCount; ++i)
        if (m.SelectedIds[i] == id) return;
    m.SelectedIds[m.SelectedIdCount++] = id;
}

// Hands out a pointer into the shared menu state, not a copy; later commands append to the same
// array.
int GetSelectedMenuIds(const int** ids) {
    *ids = g_SystemState.Menu.SelectedIds;
    return g_SystemState.Menu.SelectedIdCount;
}

// Deletes the control's button 0 ButtonCount times, so every button the table knows of goes, front
// first.
int DeleteAllToolbarButtons() {
    ToolbarState& t = g_SystemState.Toolbar;
    if (!t.ToolbarFlag) return -1;
    for (int i = 0; i < t.ButtonCount; ++i) SendMessageA(t.Window, TB_DELETEBUTTON, 0, 0);
    t.ButtonCount = 0;
    return 0;
}

// Separators (kind 3) never match, since they are given command id 0 rather than their id.
int FindToolbarButton(int id) {
    const ToolbarState& t = g_SystemState.Toolbar;
    if (!t.ToolbarFlag) return -1;
    for (int i = 0; i < t.ButtonCount; ++i)
        if (t.Buttons[i].Kind != 3 && t.Buttons[i].Id == id) return i;
    return -1;
}

int GetToolbarHeight() {
    const ToolbarState& t = g_SystemState.Toolbar;
    if (!t.ToolbarFlag || t.Window == nullptr) return 0;
    RECT r;
    if (!GetWindowRect(t.Window, &r)) return 0;
    return r.bottom - r.top;
}

// Separators take image 0 and command id 0; other kinds get id plus kToolbarCommandBase, which
// OnMenuCommand subtracts again. The table entry is added only after the control accepted the
// button, so the two stay in step.
int AddToolbarButton(int id, int kind, int imageIndex) {
    ToolbarState& t = g_SystemState.Toolbar;
    if (!t.ToolbarFlag || t.ButtonCount >= kToolbarButtonMax) return -1;
    TBBUTTON b = {};
    b.iBitmap = kind == 3 ? 0 : imageIndex;
    b.idCommand = kind == 3 ? 0 : id + kToolbarCommandBase;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = static_cast<BYTE>(kind == 3 ? BTNS_SEP : BTNS_BUTTON);
    if (!SendMessageA(t.Window, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b))) return -1;
    t.Buttons[t.ButtonCount++] = ToolbarButton{id, kind, 0, imageIndex, 0};
    return 0;
}

// Reading does not clear ClickedFlag.
int IsToolbarButtonClicked(int index) {
    const ToolbarState& t = g_SystemState.Toolbar;
    if (index < 0 || index >= t.ButtonCount) return 0;
    return t.Buttons[index].ClickedFlag;
}

// Acts only in windowed mode. No file and a negative resource remove the toolbar; otherwise the
// bitmap comes from the file first, then the resource, and either creates the toolbar or replaces
// its images. count is the number of images side by side, each bmWidth / count wide; e.g. a 160 by
// 16 bitmap with count 10 gives 16 by 16 buttons.
int CreateToolbarFromBitmap(const char* file, int count, int resource) {
    SystemState& s = g_SystemState;
    ToolbarState& t = s.Toolbar;
    if ((file == nullptr && resource < 0 && !t.ToolbarFlag) || s.WindowModeFlag == 0) return 0;
    DeleteAllToolbarButtons();
    if (file == nullptr && resource < 0) {
        if (t.Window) DestroyWindow(t.Window);
        t.Window = nullptr;
        if (t.Bitmap) DeleteObject(t.Bitmap);
        t.Bitmap = nullptr;
        t.ToolbarFlag = 0;
        FitWindowToScreen();
        return 0;
    }
    HBITMAP bitmap = file ? CreateDIBGraphFromFile(file, 0, nullptr) : nullptr;
    if (bitmap == nullptr && resource >= 0) bitmap = LoadBitmapA(s.Instance, MAKEINTRESOURCEA(resource));
    if (bitmap == nullptr) return AddLogText("ツールバーのボタン用のビットマップファイルの読み込みに失敗しました\n");
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    // A count of zero or less is taken as one image, which also keeps the division by count below
    // from dividing by zero.
    if (count <= 0) count = 1;
    if (!t.ToolbarFlag) {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        t.Window = CreateWindowExA(0, "ToolbarWindow32", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, s.MainWindow, nullptr,
                                   s.Instance, nullptr);
        if (t.Window == nullptr) {
            DeleteObject(bitmap);
            return AddLogText("ツールバーウインドウの作成に失敗しました\n");
        }
        SendMessageA(t.Window, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        t.ToolbarFlag = 1;
        TBADDBITMAP add = {nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
        SendMessageA(t.Window, TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add));
        t.Bitmap = bitmap;
        t.ButtonCount = 0;
    } else {
        TBREPLACEBITMAP replace = {nullptr, reinterpret_cast<UINT_PTR>(t.Bitmap), nullptr,
                                   reinterpret_cast<UINT_PTR>(bitmap), count};
        SendMessageA(t.Window, TB_REPLACEBITMAP, 0, reinterpret_cast<LPARAM>(&replace));
        // The old bitmap is freed only after the control has switched to the new one.
        DeleteObject(t.Bitmap);
        t.Bitmap = bitmap;
    }
    SendMessageA(t.Window, TB_SETBITMAPSIZE, 0, MAKELPARAM(info.bmWidth / count, info.bmHeight));
    // The window style and size are refit after the toolbar appears, as they are after it is
    // removed above.
    SetWindowStyleIndex(6);
    FitWindowToScreen();
    return 0;
}
