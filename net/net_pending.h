// Network entry points the system services call. They stand in until sockets and HTTP are built.
#pragma once

#include <windows.h>

int InitHttp();
int EndHttp();
int StepAllDownloads();
int EndNetWork();
int PumpNetWorkMessage(int autoClose);
LRESULT OnSocketEvent(WPARAM wParam, LPARAM lParam);
