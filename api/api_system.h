// The public entry layer of the system services: each Api_ function forwards its arguments to one
// library function and returns its result. Only Api_InitLibrary, Api_EndLibrary and
// Api_PumpMainMessages take the library lock. Called by the game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"

int Api_InitLibrary();
int Api_EndLibrary();
int Api_PumpMainMessages();

int Api_ChangeWindowMode(int flag);
int Api_SetWindowTitle(const char* text);
int Api_SetRunWhileInactive(int flag);
int Api_SetWindowIconResource(int resourceId);
int Api_SetDropFileAccept(int flag);
int Api_ClearDroppedFiles();
int Api_PopDroppedFilePath(char* buffer, size_t bufferSize);
int Api_WaitAnyInput();
int Api_IsKeyDown(int dikCode);
int Api_GetAnyInput(int flags);
int Api_GetPadInputBits(int input);
uint32_t Api_GetMilliCount(int unused);
int Api_GetLocalDate(DateRecord* out);
int Api_GetRandomRange(int max);
int Api_SeedRandom(int seed);
