// Small services around the main window: clipboard text, files dropped on the window, the window
// shape, the mouse cursor's visibility and position, the wait for any input and the picture shown
// while inactive. Work on SystemState. Called by the game (Api_ layer), the window procedure, the
// key-input editor and the window-placing code.
#pragma once

#include <windows.h>

#include <cstddef>

// Text on the clipboard (CF_TEXT). With a buffer: copies at most bufferSize - 1 bytes, always
// NUL-terminated, and returns 0 (-1 when the text does not fit: nothing is copied but an empty
// string). With null: the size needed (block size + 1). -1 when there is no text.
int GetClipboardText(char* buffer, size_t bufferSize);
int SetClipboardText(const char* text);

int SetDropFileAccept(int flag);
int ClearDroppedFiles();
// With a buffer: copies the newest dropped path, frees and removes it, returns 0; when the buffer
// cannot hold it, -2 and the path stays. With null: the newest path's length + 1. -1 when none.
int PopDroppedFilePath(char* buffer, size_t bufferSize);
int GetDroppedFileCount();

int SetWindowRegionFromFile(const char* file);
// A region of every pixel that is not all zero bytes; rows run top to bottom, pitch bytes apart.
HRGN CreateRegionFromPixels(int width, int height, const void* pixels, int pitch, int bytesPerPixel);

int SetMouseVisibleFlag(int flag);
int GetMouseClientPoint(int* x, int* y);
int WaitAnyInput();

// The picture shown while inactive, from a file or (file null) from an image file held in memory;
// nothing without either. 0, or -1 when it cannot be loaded (a previous picture then stays).
int SetInactiveImage(const char* file, const void* image, int imageSize);
// Shows the inactive picture in the window (at 0,0 when it has the screen's size, else stretched
// over the whole screen) and leaves the back screen, the draw target and the draw settings as they
// were. 0 (also while the library ends), -1 without a picture or when its graph or the copy of the
// back screen cannot be made. dc is not used: the present reaches the window by itself.
int DrawInactiveImage(HDC dc);
// Frees the inactive picture and deletes its graph (window shut-down).
int DisposeInactiveImage();
