// Stream sounds and MIDI music: the entry points that the sound handles, the sound device and the
// system services call. They stand in until stream sounds and music are built: no stream sound
// and no music handle ever exists.
#pragma once

// Stream sounds.
int AddStreamSoundFile(const char* path, int repeatCount, int handle, int source, int ringSource);
int AddStreamSoundImage(const void* image, int size, int repeatCount, int handle, int source, int ringSource);
int PrimeStreamSound(int handle);
int StartStreamSound(int handle, int playType, int fromTop);
int HaltStreamSound(int handle);
int IsStreamSoundPlaying(int handle);
int GetStreamSoundPlayTime(int handle);
int RefillAllStreamSounds();

// Music.
int DeleteAllMusic();
int DeleteMidiTempFile();
int UpdateMusicPlayState();
int OnMciNotify();
int HaltBgmFile();
