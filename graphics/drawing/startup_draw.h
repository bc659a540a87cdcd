// The black warm-up draw at the end of library start-up: it makes a drawable graph once (so the
// device sets up its render-target path) and sends one picture through every screen in the draw
// modes start-up leaves behind. Owns no state. Called by InitLibrary.
#pragma once

int DrawStartupBlackScreen();
