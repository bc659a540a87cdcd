// TCP connections named by network handles (kind 9): framed messages or raw bytes over Winsock 1.1
// with window-message events. Called by the HTTP client, the pump, the main window procedure and
// library shut-down.
#pragma once

#include <winsock.h>

#include "base/handle.h"
#include "base/handlelist.h"
#include "net/frame.h"

// The window message that carries the sockets' events (WSAAsyncSelect) to the main window and to the
// sockets' own child window.
constexpr UINT kMsgSocketEvent = WM_USER + 0x105;

constexpr int kNetWorkSlots = 4096;       // connections; slot 4096 is the listening socket

struct NetWorkData {
    int valid;
    int error;
    int connected;
    int lossReported;
    int outgoing;
    int accepted;
    int framing;
    int autoClose;
    // 1 for a connection opened for one user alone (OpenOwnNetWorkConnection): the reuse of
    // OpenNetWorkConnection never hands it to anyone else.
    int exclusive;
    int lossError;  // the Winsock error a connection ended with (a reset), 0 while none was seen
    int checkNumber;
    SOCKET socket;
    FrameReceiver recv;
    FrameSender send;
    unsigned char address[4];
    unsigned short port;  // network byte order
    HandleListNode node;
};

struct NetWorkState {
    NetWorkData* table[kNetWorkSlots + 1];
    int started;
    unsigned char localAddress[4];
    int connectTimeout;
    HWND window;
    HWND parent;
    int framingOff;
    int autoCloseOff;
    int windowDestroyed;
    HandleListNode listHead;
    HandleListNode listTail;
    int checkCounter;
};
extern NetWorkState g_NetWork;

int InitNetWork(HWND parent);
int EndNetWork();
int GetHostAddress(const char* name, unsigned char* out);
// Hands back a listed connection of the program's to the same address and port when there is one.
int OpenNetWorkConnection(const unsigned char* ip, int port);
// Always a new connection, which no later OpenNetWorkConnection hands out: for a user, such as a
// download, that reads and closes its connection as its own.
int OpenOwnNetWorkConnection(const unsigned char* ip, int port);
int CloseNetWorkConnection(int handle);
int AcceptNetWork();
int GetNetWorkAcceptState(int handle);
int GetNetWorkDataLength(int handle);
int NetWorkRecv(int handle, void* buffer, int size);
int NetWorkRecvToPeek(int handle, void* buffer, int size);
int NetWorkSend(int handle, const void* data, int length);
int SetNetWorkFraming(int flag);
int GetNetWorkFraming();
int SetNetWorkAutoClose(int flag);
int GetNetWorkAutoClose();
int PumpNetWorkMessage(int closeLost);
int RecvSocket(int handle);
int SendSocket(int handle);
LRESULT OnSocketEvent(HWND window, UINT message, WPARAM socket, LPARAM event);
NetWorkData* GetNetWorkData(int handle);
int NetLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int NetLog(const char* text);
