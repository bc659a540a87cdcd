// Stand-ins for stream sounds and MIDI music until they are built (see sound_pending.h): stream
// loads fail, so no stream handle reaches the other operations, and no music plays.
#include "sound/sound_pending.h"

#include "sound/sound_system.h"

int AddStreamSoundFile(const char*, int, int, int, int) { return -1; }
int AddStreamSoundImage(const void*, int, int, int, int, int) { return -1; }
int PrimeStreamSound(int) { return -1; }
int StartStreamSound(int, int, int) { return -1; }
int HaltStreamSound(int) { return -1; }
int IsStreamSoundPlaying(int) { return -1; }
int GetStreamSoundPlayTime(int) { return -1; }
// The list of stream sounds is empty: nothing to top up while sound runs.
int RefillAllStreamSounds() { return g_SoundSystem.DirectSoundObject != nullptr ? 0 : -1; }

int DeleteAllMusic() { return g_SoundSystem.DirectSoundObject != nullptr ? 0 : -1; }
int DeleteMidiTempFile() { return 0; }
int UpdateMusicPlayState() { return g_SoundSystem.DirectSoundObject != nullptr ? 0 : -1; }
int OnMciNotify() { return 0; }
int HaltBgmFile() { return 0; }
