// The input platform table; see input_platform.h.
#include "input/input_platform.h"

InputPlatform g_InputPlatform = MakeDefaultInputPlatform();
