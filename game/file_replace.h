// The two operating-system calls the game's own files need beyond the standard runtime: putting a
// finished file in place of the old one in one step, and making a folder. Windows:
// file_replace_win32.cpp; host: file_replace_host.cpp. Called by records.cpp.
#pragma once

// Moves newPath over path, replacing it; 0, or -1 (path is then untouched).
int ReplaceFileWith(const char* newPath, const char* path);
// Makes the folder when it is missing; 0 when it exists afterwards, else -1.
int MakeFolder(const char* path);
