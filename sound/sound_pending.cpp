// Stand-ins for stream sounds and MIDI music until they are built (see sound_pending.h): stream
// loads fail, so no stream handle reaches the other operations, and no music plays.
#include "sound/sound_pending.h"

#include "sound/sound_system.h"

int DeleteAllMusic() { return g_SoundSystem.DirectSoundObject != nullptr ? 0 : -1; }
int DeleteMidiTempFile() { return 0; }
int UpdateMusicPlayState() { return g_SoundSystem.DirectSoundObject != nullptr ? 0 : -1; }
int OnMciNotify() { return 0; }
int HaltBgmFile() { return 0; }
