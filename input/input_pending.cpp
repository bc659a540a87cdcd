// Stand-ins for input, text input and the key-input editor until they are built. Input cannot
// start (a start-up that asks for it fails; tests set NoInputFlag); no key is ever reported, and
// characters from the window procedure are dropped.
#include "base/log.h"
#include "input/input_pending.h"

// Start-up ends here until the input devices are built; the log says why.
int StartInputSystem() { return AddLogText("入力システムはまだ組み込まれていません\n"); }
int EndInputSystem() { return 0; }
int ReacquireInputDevices() { return 0; }
int UpdateJoypadVibration() { return 0; }
int ApplyJoypadVibration() { return 0; }
int SetF10KeyFlag() { return 0; }
int ClearF10KeyFlag() { return 0; }
int SetKeyNotifyFlag() { return 0; }
int ClearKeyNotifyFlag() { return 0; }
// Stands in until the input subsystem is built: nothing is ever pressed.
int GetAnyInput(int) { return 0; }
// Stands in until text input is built: there is no character ring.
int InitCharBuffer() { return 0; }
int PushInputChar(int) { return -1; }
int IsInputCharBufferFull() { return 0; }
LRESULT ImeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}
// Stands in until the key-input editor is built: no key-input handle exists.
int ProcessKeyInput() { return 0; }
int ReleaseAllKeyInputs() { return 0; }
