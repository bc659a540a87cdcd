// Stand-ins for sockets and HTTP until they are built: no connection or download can exist, so
// there is nothing to clear, serve or close.
#include "net/net_pending.h"

// Stands in until the HTTP client is built: the empty download table needs no clearing.
int InitHttp() { return 0; }
int EndHttp() { return 0; }
int StepAllDownloads() { return 0; }
// Stands in until sockets are built: no socket is ever open.
int EndNetWork() { return 0; }
int PumpNetWorkMessage(int) { return 0; }
LRESULT OnSocketEvent(WPARAM, LPARAM) { return 0; }
