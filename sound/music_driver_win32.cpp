// The music seam of the Windows build: the temporary file and the MCI sequencer, whose play
// notices go to the main window.
#include <windows.h>
#include <mmsystem.h>

#include "base/main_window.h"
#include "file/raw_file.h"
#include "sound/music.h"

static int WriteTempFile(char* pathOut, const void* data, int size) {
    HANDLE file = CreateTempFile(pathOut);
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return 0;
}

static long Open(const char* path, uint32_t* deviceId) {
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = path;
    const MCIERROR r = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    *deviceId = open.wDeviceID;
    return static_cast<long>(r);
}

static long QueryPort(uint32_t deviceId, uint32_t* port) {
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_SEQ_STATUS_PORT;
    const MCIERROR r = mciSendCommandA(deviceId, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status));
    *port = static_cast<uint32_t>(status.dwReturn);
    return static_cast<long>(r);
}

static long Play(uint32_t deviceId, int fromStart) {
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(g_MainWindowCalls.MainWindow());
    play.dwFrom = 0;
    const DWORD flags = MCI_NOTIFY | (fromStart ? MCI_FROM : 0);
    return static_cast<long>(mciSendCommandA(deviceId, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play)));
}

// Removes the MM_MCINOTIFY messages waiting for the main window (while there is no main window, the
// thread's own messages, where the notices then go; other windows keep theirs).
static void DropNotices() {
    const HWND window = g_MainWindowCalls.MainWindow();
    const HWND target = window != nullptr ? window : reinterpret_cast<HWND>(-1);
    MSG message;
    while (PeekMessageA(&message, target, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) {
    }
}

MusicDriver MakePlatformMusicDriver() {
    MusicDriver d{};
    d.WriteTempFile = WriteTempFile;
    d.DeleteFile = [](const char* path) { DeleteFileA(path); };
    d.Open = Open;
    d.QueryPort = QueryPort;
    d.Play = Play;
    d.Close = [](uint32_t deviceId) -> long { return static_cast<long>(mciSendCommandA(deviceId, MCI_CLOSE, 0, 0)); };
    d.DropNotices = DropNotices;
    return d;
}
