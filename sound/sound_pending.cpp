// Stand-ins for the sound subsystem until it is built: sound never starts, which start-up accepts
// (the program runs silent), and the pollers report "no sound" as the running system would.
#include "sound/sound_pending.h"

// Stands in until the sound subsystem is built: no DirectSound device is made.
int StartSoundSystem() { return -1; }
// Stands in until the sound subsystem is built: sound was never started.
int EndSoundSystem() { return -1; }
int RefillAllStreamSounds() { return -1; }
int UpdateMusicPlayState() { return -1; }
// Stands in until the sound subsystem is built: no music plays, so a notification changes nothing.
int OnMciNotify() { return 0; }
int HaltBgmFile() { return 0; }
