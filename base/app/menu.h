// The main window's menu bar (mirrored in MenuItemTable so commands can be reported by id or name)
// and toolbar (button clicks recorded per button). Work on the menu and toolbar fields of
// SystemState. Called by the window procedure (commands), the pump (full-screen menu bar), window
// start-up and shut-down, and the window-placing code (toolbar height).
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/system_state.h"

int SetMenuUse(int flag);
int IsMenuInUse();
int UpdateMenuBar(int flag);
int IsMenuBarRequested();
int IsMenuBarVisible();
int UpdateFullScreenMenu();
// -1 when the item cannot be read, 1 for a separator, 0 with the item's data.
int GetMenuItemData(HMENU menu, int position, MenuItemEntry* item, HMENU* subMenu);
int RegisterMenuItems(HMENU menu);
MenuItemEntry* FindMenuItemEntry(const char* name, int id);
int GetMenuItemNameById(int id, char* buffer, size_t bufferSize);
int AddMenuItemEntry(HMENU menu, int position, int id, const char* name);
int RemoveMenuItemEntry(const char* name, int id);
int NewMenuItemId();
int FindMenuPosition(const char* name, int id, HMENU menu, HMENU* outMenu, int* outPosition);
HMENU GetSubMenuByItem(const char* name, int id);
// WM_COMMAND of the main window: toolbar buttons (ids from 0x500) and menu commands.
void OnMenuCommand(int id);
// Menu command ids received since the menu was switched on, each once, in arrival order.
int GetSelectedMenuIds(const int** ids);

int CreateToolbarFromBitmap(const char* file, int count, int resource);
int DeleteAllToolbarButtons();
int FindToolbarButton(int id);
int GetToolbarHeight();
// Adds a button record to the toolbar (kind 0 push button, 3 separator); -1 without toolbar or
// when 64 buttons exist.
int AddToolbarButton(int id, int kind, int imageIndex);
int IsToolbarButtonClicked(int index);
