// The sound and codec driver tables of this build; see sound_driver.h and acm_driver.h.
#include "sound/acm_driver.h"
#include "sound/sound_driver.h"

SoundDriver g_SoundDriver = MakePlatformSoundDriver();
AcmDriver g_AcmDriver = MakePlatformAcmDriver();
