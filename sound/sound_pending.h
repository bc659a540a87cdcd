// Sound entry points the system services call. They stand in until the sound subsystem is built.
#pragma once

int StartSoundSystem();
int EndSoundSystem();
int RefillAllStreamSounds();
int UpdateMusicPlayState();
int OnMciNotify();
int HaltBgmFile();
