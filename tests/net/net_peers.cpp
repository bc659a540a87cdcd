// Test support for the network tests under Wine (see net_peers.h).
#include "net_peers.h"

#include <windows.h>

#include <cstdlib>

#include "base/log.h"
#include "base/platform.h"
#include "net/http.h"
#include "net/netsocket.h"

// Text collected while capture runs. StartNetLogCapture clears it and StopNetLogCapture does not,
// so NetLogText and NetLogged still see the last capture after it stops.
static std::string g_netLog;

// Carriage returns are dropped, so the text NetLogged searches has bare '\n' line ends.
static void CaptureLog(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p != '\r') g_netLog += *p;
}

int PeerPort(const char* variable) {
    const char* text = std::getenv(variable);
    // An unset or empty variable gives -1. Text that is not a number gives atoi's 0, not -1.
    return text && *text ? std::atoi(text) : -1;
}
int FramePeerPort() { return PeerPort("NOLVY_NET_FRAME_PORT"); }
int HttpPeerPort() { return PeerPort("NOLVY_NET_HTTP_PORT"); }

void StartNetLogCapture() {
    g_Log.UserWindowFlag = 1;
    g_netLog.clear();
    SetDebugOutputSink(CaptureLog);
}

void StopNetLogCapture() {
    SetDebugOutputSink(nullptr);
    g_Log.UserWindowFlag = 0;
}

bool NetLogged(const std::string& text) { return g_netLog.find(text) != std::string::npos; }
const std::string& NetLogText() { return g_netLog; }

void PumpNetworkOnce() {
    PumpNetWorkMessage(1);
    StepAllDownloads();
}

// done() is tested after each pump and before the deadline check, so it runs at least once even
// when ms is 0. The unsigned DWORD difference stays right when GetTickCount wraps.
bool PumpUntil(const std::function<bool()>& done, unsigned ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        PumpNetworkOnce();
        if (done()) return true;
        if (GetTickCount() - start >= ms) return false;
        Sleep(1);
    }
}

Bytes PatternBytes(size_t size, int seed) {
    Bytes b(size);
    // The sum is cut to its low byte. For example, i = 2 with seed 1 gives 62 + 7 + 53 = 122.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7 + 53 * static_cast<size_t>(seed));
    return b;
}
