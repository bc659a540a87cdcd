// Input and text-input entry points the system services call. They stand in until input, text
// input and the key-input editor are built.
#pragma once

#include <windows.h>

int StartInputSystem();
int EndInputSystem();
int ReacquireInputDevices();
int UpdateJoypadVibration();
int ApplyJoypadVibration();
int SetF10KeyFlag();
int ClearF10KeyFlag();
int SetKeyNotifyFlag();
int ClearKeyNotifyFlag();
int GetAnyInput(int kinds);
int InitCharBuffer();
int PushInputChar(int code);
int IsInputCharBufferFull();
LRESULT ImeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int ProcessKeyInput();
int ReleaseAllKeyInputs();
