// The display driver table of this build; see display_driver.h.
#include "graphics/display_driver.h"

DisplayDriver g_DisplayDriver = MakePlatformDisplayDriver();
