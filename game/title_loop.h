// The title loop: one frame of the title screen after another until "終了" is chosen or the window
// is closed, with the playback of replay files dropped on the window. No state of its own beyond
// the path buffer. Called by GameMain.
#pragma once

void RunTitleLoop();
// One frame of the title screen (highlights, dropped file, input, menu, sand, global keys, drawing,
// wait).
void RunTitleFrame();
// Shows the message of a refused dropped file over the screen and waits for any input, which the
// menu then does not see as a new press.
void ShowDroppedFileMessage(const char* message);
