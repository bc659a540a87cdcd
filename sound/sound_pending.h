// Stream sounds and MIDI music: the entry points that the sound handles, the sound device and the
// system services call. They stand in until stream sounds and music are built: no stream sound
// and no music handle ever exists.
#pragma once

#include "sound/stream_sound.h"

// Music.
int DeleteAllMusic();
int DeleteMidiTempFile();
int UpdateMusicPlayState();
int OnMciNotify();
int HaltBgmFile();
