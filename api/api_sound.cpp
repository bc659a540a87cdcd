// Entry layer of sound: plain forwarders (see api_sound.h).
#include "api/api_sound.h"

#include "sound/sound_handle.h"
#include "sound/music.h"

// Plain forwarders in the callee's argument order. Note that Api_SetSoundVolume takes the volume
// first and the handle second.
int Api_LoadSound(const char* path, int bufferCount, int ringSource) { return LoadSound(path, bufferCount, ringSource); }
int Api_StartSound(int handle, int playType, int fromTop) { return StartSound(handle, playType, fromTop); }
int Api_SetSoundVolume(int volume, int handle) { return SetSoundVolume(volume, handle); }
int Api_StartBgmFile(const char* path, int playType) { return StartBgmFile(path, playType); }
int Api_HaltBgmFile() { return HaltBgmFile(); }
