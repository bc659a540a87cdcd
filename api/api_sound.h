// The public entry layer of sound: each Api_ function forwards its arguments to one function of
// the sound subsystem and returns its result; none takes the library lock. Called by the game.
#pragma once

int Api_LoadSound(const char* path, int bufferCount, int ringSource);
int Api_StartSound(int handle, int playType, int fromTop);
int Api_SetSoundVolume(int volume, int handle);
int Api_StartBgmFile(const char* path, int playType);
int Api_HaltBgmFile();
