// TCP connections over Winsock 1.1 with window-message events. Owns g_NetWork and the hidden
// "WinSockProc" window; called by the HTTP client, the pump, the main window procedure and
// library shut-down. Frame reassembly and sending live in frame.cpp.
#include "net/netsocket.h"

#include <cstdarg>

#include "base/clock.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "base/system_state.h"

NetWorkState g_NetWork;

// Re-entry guards. RecvSocket and SendSocket pump window messages, and a socket event dispatched
// from that pump calls them again. While one of them runs, a nested call returns -1 at once
// instead of recursing.
static int g_RecvGuard = 0;
static int g_SendGuard = 0;

// Formats the message, appends the Winsock error code of the last failed call and always returns
// -1, so callers can return its result as their own failure.
int NetLogError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatStringV(text, sizeof text, format, args);
    va_end(args);
    AddLogTextF("ネットワークログ。%s[%d]", text, WSAGetLastError());
    return -1;
}

int NetLog(const char* text) { return AddLogText(text); }

// The record of a valid handle, or null; no log line.
static NetWorkData* RecordOf(int handle) {
    // kNetWorkSlots + 1 makes the listener slot count as valid along with the connection slots.
    const int slot = HandleSlotIfValid(handle, HANDLE_KIND_NETWORK, kNetWorkSlots + 1);
    if (slot < 0) return nullptr;
    NetWorkData* d = g_NetWork.table[slot];
    // The check number carried in the handle must match the record's. A handle kept after its slot
    // was freed and filled again therefore yields null.
    if (d == nullptr || d->checkNumber != HandleCheck(handle)) return nullptr;
    return d;
}

NetWorkData* GetNetWorkData(int handle) {
    NetWorkData* d = RecordOf(handle);
    // Unlike RecordOf, this also refuses a record whose valid flag is cleared.
    return d && d->valid ? d : nullptr;
}

// The checks every operation makes: null for an invalid handle (no log), for a record no longer in
// use or one in the error state (logged with the operation's name).
static NetWorkData* CheckedRecord(int handle, const char* name, const char* errorName = nullptr) {
    NetWorkData* d = RecordOf(handle);
    if (d == nullptr) return nullptr;
    if (!d->valid) {
        AddLogTextF("有効なネットワークハンドルではありません in %s\n", name);
        return nullptr;
    }
    if (d->error) {
        AddLogTextF("このネットワークハンドルにはエラーが発生しています in %s", errorName ? errorName : name);
        return nullptr;
    }
    return d;
}

// Procedure of the hidden window. WM_DESTROY only sets windowDestroyed, which stops the loop in
// PumpNetWorkMessage. WM_CLOSE destroys the window. Socket notifications go to OnSocketEvent.
static LRESULT CALLBACK NetWorkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        g_NetWork.windowDestroyed = 1;
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case kMsgSocketEvent:
        return OnSocketEvent(window, message, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int InitNetWork(HWND parent) {
    // A second call after a successful start does nothing and returns 0.
    if (g_NetWork.started) return 0;
    AddLogText("ネットワーク関連を初期化します\n");
    PushLogIndent();
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        AddLogText("WinSock.DLLが導入されていません\n");
        PopLogIndent();
        return -1;
    }
    // Winsock 1.1 is requested and any other negotiated version is refused, releasing the startup
    // this call made.
    if (data.wVersion != MAKEWORD(1, 1)) {
        WSACleanup();
        AddLogText("Winsock.DLLのバージョンが違います\n");
        PopLogIndent();
        return -1;
    }
    // The local address stays all zero when the host name does not resolve to a 4-byte IPv4
    // address.
    MemFill(g_NetWork.localAddress, 0, 4);
    char name[256];
    if (gethostname(name, sizeof name) == 0) {
        hostent* host = gethostbyname(name);
        if (host && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list[0])
            MemCopy(g_NetWork.localAddress, host->h_addr_list[0], 4);
    }
    MemFill(g_NetWork.table, 0, sizeof g_NetWork.table);
    g_NetWork.started = 1;
    // Without an explicit parent the main window is used; if that is null too, the window is
    // created as a top-level window.
    g_NetWork.parent = parent ? parent : g_SystemState.MainWindow;
    WNDCLASSA wc{};
    wc.lpfnWndProc = NetWorkWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = "WinSockProc";
    // A class that is already registered, as on a start after EndNetWork, is reused rather than
    // treated as a failure.
    if (RegisterClassA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        AddLogText("ネットワーク処理用の子ウインドウクラスの登録に失敗しました\n");
        PopLogIndent();
        return -1;
    }
    // Without a parent the window stands alone (a child needs one).
    const DWORD style = g_NetWork.parent ? (WS_CHILD | WS_MINIMIZE) : WS_MINIMIZE;
    g_NetWork.window = CreateWindowExA(WS_EX_TRANSPARENT, "WinSockProc", "WinSockProc", style, 0, 0, 0, 0,
                                       g_NetWork.parent, nullptr, wc.hInstance, nullptr);
    if (g_NetWork.window == nullptr) {
        AddLogText("ネットワーク処理用の子ウインドウの作成に失敗しました\n");
        PopLogIndent();
        return -1;
    }
    // Cleared so the message pump runs for the new window.
    g_NetWork.windowDestroyed = 0;
    InitHandleList(&g_NetWork.listHead, &g_NetWork.listTail);
    PopLogIndent();
    AddLogText("初期化を完了しました \n");
    return 0;
}

// Starts networking on first use; refused while the main window is closing.
static int EnsureStarted() {
    if (g_NetWork.started) return 0;
    if (g_SystemState.EndState == 4 || g_SystemState.ClosePostedFlag) return -1;
    return InitNetWork(nullptr);
}

// Walks the live list in order; null when networking is not started or no record holds the socket.
static NetWorkData* FindBySocket(SOCKET socket) {
    if (!g_NetWork.started) return nullptr;
    for (HandleListNode* n = g_NetWork.listHead.next; n && n != &g_NetWork.listTail; n = n->next) {
        NetWorkData* d = static_cast<NetWorkData*>(n->data);
        if (d && d->socket == socket) return d;
    }
    return nullptr;
}

// Rebuilds a handle by searching every slot, the listener's included, for the record; -1 when it
// is in none.
static int HandleOf(const NetWorkData* d) {
    for (int slot = 0; slot <= kNetWorkSlots; ++slot)
        if (g_NetWork.table[slot] == d) return MakeHandle(HANDLE_KIND_NETWORK, slot, d->checkNumber);
    return -1;
}

// The errors of a connection that ended by a reset or an abort rather than an orderly end.
static bool IsResetError(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENETRESET || error == WSAETIMEDOUT;
}

// WSAAsyncSelect passes the socket in wParam and the event and error code in lParam. For an
// unknown socket this logs and returns 0; FD_ACCEPT returns AcceptNetWork's result; every other
// case returns 1.
LRESULT OnSocketEvent(HWND, UINT, WPARAM socket, LPARAM event) {
    NetWorkData* d = FindBySocket(static_cast<SOCKET>(socket));
    if (d == nullptr) {
        AddLogText("通信エラー No.1\n");
        return 0;
    }
    switch (WSAGETSELECTEVENT(event)) {
    case FD_READ:
        // Moves waiting bytes into the frame receiver. With framing off, RecvSocket does nothing
        // and the bytes stay in the socket for NetWorkRecv.
        RecvSocket(HandleOf(d));
        break;
    case FD_WRITE:
        SendSocket(HandleOf(d));
        break;
    case FD_ACCEPT:
        return AcceptNetWork();
    case FD_CONNECT:
        // An FD_CONNECT carrying an error leaves connected at 0, so ConnectNew's wait runs out its
        // timeout.
        if (WSAGETSELECTERROR(event) == 0) d->connected = 1;
        break;
    case FD_CLOSE: {
        // lossReported is cleared so the loss must first be seen through GetNetWorkAcceptState
        // before PumpNetWorkMessage(1) may auto-close the connection.
        d->connected = 0;
        d->lossReported = 0;
        // A reset comes with an error code here or as a failed recv later. Some socket layers show
        // neither and report it as an orderly end; a send of no bytes, which an orderly end lets
        // through, still fails on it.
        int error = WSAGETSELECTERROR(event);
        char none = 0;
        if (error == 0 && send(d->socket, &none, 0, 0) == SOCKET_ERROR) error = WSAGetLastError();
        // Only reset-type errors are stored. An orderly end leaves lossError at 0, which is how
        // RawReceive tells the two apart.
        if (IsResetError(error)) d->lossError = error;
        break;
    }
    default:
        break;
    }
    return 1;
}

// Notifications are switched off before closesocket so no further events are posted for this
// socket. The frame buffers are then released, the record is unlinked (node.next is null if it was
// never linked) and the slot is emptied. An empty slot is left as it is.
static void FreeRecord(int slot) {
    NetWorkData* d = g_NetWork.table[slot];
    if (d == nullptr) return;
    if (d->socket != INVALID_SOCKET) {
        WSAAsyncSelect(d->socket, g_NetWork.window, 0, 0);
        closesocket(d->socket);
    }
    FreeFrameReceiver(&d->recv);
    FreeFrameSender(&d->send);
    if (d->node.next) UnlinkHandleListNode(&d->node);
    d->valid = 0;
    TrackedFree(d);
    g_NetWork.table[slot] = nullptr;
}

int PumpNetWorkMessage(int closeLost) {
    if (!g_NetWork.started || g_NetWork.window == nullptr) return 0;
    // Closes records in the error state, and records that auto-close once their loss has been
    // reported. Only connection slots are scanned, never the listener slot.
    if (closeLost) {
        for (int slot = 0; slot < kNetWorkSlots; ++slot) {
            NetWorkData* d = g_NetWork.table[slot];
            if (d && d->valid && (d->error || (!d->connected && d->lossReported && d->autoClose)))
                CloseNetWorkConnection(MakeHandle(HANDLE_KIND_NETWORK, slot, d->checkNumber));
        }
    }
    MSG msg;
    // windowDestroyed is tested on each turn, so dispatching stops as soon as WM_DESTROY has run.
    // Only messages for the hidden window are taken.
    while (!g_NetWork.windowDestroyed && PeekMessageA(&msg, g_NetWork.window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// Returns 0 with four bytes in network order. Returns -1 when start-up or the lookup fails, and -2
// when the name resolves to a non-IPv4 address.
int GetHostAddress(const char* name, unsigned char* out) {
    if (EnsureStarted() == -1) return -1;
    PumpNetWorkMessage(0);
    // A dotted address is the address: a reverse lookup of it fails, or waits on the name
    // service, for an address that has no name.
    const unsigned long dotted = inet_addr(name);
    if (dotted != INADDR_NONE) {
        MemCopy(out, &dotted, 4);
        return 0;
    }
    hostent* host = gethostbyname(name);
    if (host == nullptr) return -1;
    if (host->h_addrtype != AF_INET || host->h_length != 4) return -2;
    MemCopy(out, host->h_addr_list[0], 4);
    return 0;
}

static int NewRecord(int slot) {
    // The block is zeroed, so every flag starts at 0. The socket is set to INVALID_SOCKET so that
    // a FreeRecord after an early failure closes nothing. The node is listed with check number 0
    // until AssignCheck writes the real handle into it.
    NetWorkData* d = static_cast<NetWorkData*>(LibraryCalloc(sizeof(NetWorkData)));
    if (d == nullptr) {
        AddLogText("ソケット用のメモリの確保に失敗しました\n");
        return -1;
    }
    d->socket = INVALID_SOCKET;
    d->valid = 1;
    g_NetWork.table[slot] = d;
    InsertHandleListNode(&g_NetWork.listHead, &d->node, MakeHandle(HANDLE_KIND_NETWORK, slot, 0), d);
    return 0;
}

static int FreeSlot() {
    // Only connection slots are handed out; the listener slot is never returned.
    for (int slot = 0; slot < kNetWorkSlots; ++slot)
        if (g_NetWork.table[slot] == nullptr) return slot;
    return -1;
}

static int AssignCheck(int slot) {
    NetWorkData* d = g_NetWork.table[slot];
    // The record takes the current counter and the counter advances, so the next record placed in
    // the same slot gets a different handle.
    d->checkNumber = g_NetWork.checkCounter;
    g_NetWork.checkCounter = NextHandleCheck(g_NetWork.checkCounter);
    const int handle = MakeHandle(HANDLE_KIND_NETWORK, slot, d->checkNumber);
    d->node.handle = handle;
    return handle;
}

// -1 selects port 10001. The result is in network byte order, as the stored port fields are.
static unsigned short NetPort(int port) { return htons(static_cast<unsigned short>(port == -1 ? 10001 : port)); }

// Opens a new connection in a free slot and waits for it to connect; its handle or -1.
static int ConnectNew(const unsigned char* ip, unsigned short netPort, int exclusive) {
    const int slot = FreeSlot();
    if (slot < 0) {
        AddLogText("ソケットに空きがありません\n");
        return -1;
    }
    if (NewRecord(slot) == -1) return -1;
    NetWorkData* d = g_NetWork.table[slot];
    d->outgoing = 1;
    // Framing and auto-close are copied from the global settings when the record is made; later
    // setting changes leave existing connections alone.
    d->framing = g_NetWork.framingOff ? 0 : 1;
    d->autoClose = g_NetWork.autoCloseOff ? 0 : 1;
    d->exclusive = exclusive;
    MemCopy(d->address, ip, 4);
    d->port = netPort;
    bool ok = false;
    d->socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (d->socket == INVALID_SOCKET) {
        NetLogError("WINSOCK.DLLが動作していません、ソケットの作成に失敗しました");
    } else if (WSAAsyncSelect(d->socket, g_NetWork.window, kMsgSocketEvent,
                              FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
        NetLogError("WSAAsyncSelectでエラーが発生しました");
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = netPort;
        MemCopy(&to.sin_addr, ip, 4);
        // After WSAAsyncSelect the socket is non-blocking, so connect normally fails with
        // WSAEWOULDBLOCK and the outcome arrives later as FD_CONNECT.
        if (connect(d->socket, reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR &&
            WSAGetLastError() != WSAEWOULDBLOCK) {
            NetLogError("%d.%d.%d.%d への接続に失敗しました。\n", ip[0], ip[1], ip[2], ip[3]);
        } else {
            // A zero timeout becomes 2000 ms and is stored for later calls.
            if (g_NetWork.connectTimeout == 0) g_NetWork.connectTimeout = 2000;
            const uint32_t start = GetMilliCount();
            // The unsigned difference keeps the elapsed time right across a wrap of the
            // millisecond count. Pumping is what delivers FD_CONNECT and sets connected.
            while (!d->connected && GetMilliCount() - start < static_cast<uint32_t>(g_NetWork.connectTimeout)) {
                PumpNetWorkMessage(0);
                if (!d->connected) Sleep(1);
            }
            ok = d->connected != 0;
            if (!ok) NetLogError("%d.%d.%d.%d への接続に失敗しました。\n", ip[0], ip[1], ip[2], ip[3]);
        }
    }
    // Every failure path frees the record, closing the socket if one was made. The check number is
    // assigned only on success.
    if (!ok) {
        FreeRecord(slot);
        return -1;
    }
    return AssignCheck(slot);
}

int OpenNetWorkConnection(const unsigned char* ip, int port) {
    if (EnsureStarted() == -1) return -1;
    PumpNetWorkMessage(0);
    const unsigned short netPort = NetPort(port);
    // Reuses any valid, connected, non-exclusive record with the same address and port (the port
    // in network order) and returns its handle. Records from OpenOwnNetWorkConnection are
    // exclusive and are never shared.
    for (HandleListNode* n = g_NetWork.listHead.next; n && n != &g_NetWork.listTail; n = n->next) {
        NetWorkData* d = static_cast<NetWorkData*>(n->data);
        if (d && d->valid && d->connected && !d->exclusive && d->port == netPort && MemCompare(d->address, ip, 4) == 0)
            return n->handle;
    }
    return ConnectNew(ip, netPort, 0);
}

int OpenOwnNetWorkConnection(const unsigned char* ip, int port) {
    if (EnsureStarted() == -1) return -1;
    PumpNetWorkMessage(0);
    return ConnectNew(ip, NetPort(port), 1);
}

int AcceptNetWork() {
    // Serves the listener stored in slot kNetWorkSlots. Returns 1 on success, not the new handle;
    // AcceptNetWork is reached from FD_ACCEPT in OnSocketEvent.
    NetWorkData* listener = g_NetWork.table[kNetWorkSlots];
    if (listener == nullptr) return -1;
    const int slot = FreeSlot();
    if (slot < 0) {
        AddLogText("空きソケットデータがなかったので accept を拒否しました \n");
        return -1;
    }
    if (NewRecord(slot) == -1) return -1;
    NetWorkData* d = g_NetWork.table[slot];
    d->connected = 1;
    d->accepted = 1;
    d->framing = g_NetWork.framingOff ? 0 : 1;
    d->autoClose = g_NetWork.autoCloseOff ? 0 : 1;
    sockaddr_in from{};
    int fromLength = sizeof from;
    d->socket = accept(listener->socket, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (d->socket == INVALID_SOCKET) {
        NetLogError("acceptに失敗しました");
        FreeRecord(slot);
        return -1;
    }
    MemCopy(d->address, &from.sin_addr, 4);
    d->port = from.sin_port;
    // An accepted socket is already connected, so FD_CONNECT is not requested.
    if (WSAAsyncSelect(d->socket, g_NetWork.window, kMsgSocketEvent, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
        NetLogError("WSAAsyncSelectのエラー in AcceptNetWork");
        FreeRecord(slot);
        return -1;
    }
    AssignCheck(slot);
    return 1;
}

int CloseNetWorkConnection(int handle) {
    PumpNetWorkMessage(0);
    // RecordOf, not CheckedRecord, so records that are invalid or in the error state are still
    // freed.
    NetWorkData* d = RecordOf(handle);
    if (d == nullptr) return -1;
    const int slot = HandleSlot(handle);
    // With framing, it spends up to one second taking in the rest of a partial incoming frame
    // (recv.missing bytes still expected). It then spends up to one second flushing queued output,
    // and closes whether or not either finished.
    if (d->framing) {
        uint32_t start = GetMilliCount();
        while (d->recv.missing > 0 && GetMilliCount() - start < 1000 && d->valid && !d->error)
            if (RecvSocket(handle) == -1 || d->recv.missing > 0) Sleep(1);
        start = GetMilliCount();
        while (GetRingBufferDataLength(&d->send.ring) > 0 && GetMilliCount() - start < 1000)
            if (SendSocket(handle) == -1 || GetRingBufferDataLength(&d->send.ring) > 0) Sleep(1);
    }
    FreeRecord(slot);
    return 0;
}

// Adapters that let the frame code read and write through the SOCKET passed as context.
// SOCKET_ERROR becomes -1; recv's 0 still means an orderly end.
static int SocketRecv(void* context, char* buf, int length) {
    const int n = recv(*static_cast<SOCKET*>(context), buf, length, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

static int SocketSend(void* context, const char* buf, int length) {
    const int n = send(*static_cast<SOCKET*>(context), buf, length, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int RecvSocket(int handle) {
    NetWorkData* d = RecordOf(handle);
    // With framing off, it returns 0 without touching the socket. An unknown handle goes on to
    // CheckedRecord and yields -1.
    if (d && !d->framing) return 0;
    if (g_RecvGuard) return -1;
    g_RecvGuard = 1;
    PumpNetWorkMessage(0);
    d = CheckedRecord(handle, "RecvSocket");
    int result = -1;
    if (d) {
        result = ReceiveFrames(&d->recv, SocketRecv, &d->socket);
        // A failed receive puts the record in the error state. CheckedRecord then refuses it, and
        // PumpNetWorkMessage(1) closes it.
        if (result == -1) d->error = 1;
    }
    g_RecvGuard = 0;
    return result;
}

int SendSocket(int handle) {
    NetWorkData* d = RecordOf(handle);
    // Nothing is sent when framing is off, or when neither ring bytes nor a pending header are
    // queued.
    if (d && (!d->framing || (GetRingBufferDataLength(&d->send.ring) == 0 && d->send.headerPending == 0))) return 0;
    if (g_SendGuard) return -1;
    g_SendGuard = 1;
    PumpNetWorkMessage(0);
    d = CheckedRecord(handle, "SendSocket");
    int result = -1;
    if (d) result = SendFrames(&d->send, SocketSend, &d->socket);
    g_SendGuard = 0;
    return result;
}

int GetNetWorkAcceptState(int handle) {
    PumpNetWorkMessage(0);
    NetWorkData* d = CheckedRecord(handle, "GetNetWorkAcceptState", "GetNetWorkAcceptStateh");
    if (d == nullptr) return -1;
    // The first call that sees a lost connection sets lossReported, which lets
    // PumpNetWorkMessage(1) close the connection if it auto-closes.
    if (!d->connected && !d->lossReported) d->lossReported = 1;
    return d->connected ? 1 : 0;
}

int GetNetWorkDataLength(int handle) {
    PumpNetWorkMessage(0);
    // Receiving and flushing first keeps the count current.
    RecvSocket(handle);
    SendSocket(handle);
    NetWorkData* d = CheckedRecord(handle, "GetNetWorkDataLength");
    if (d == nullptr) return -1;
    if (d->framing) return d->recv.completeBytes;
    // Without framing no byte count is kept, so one byte is peeked: the result is 1 when data
    // waits and 0 otherwise, and errors pass through.
    char byte;
    const int n = NetWorkRecvToPeek(handle, &byte, 1);
    return n < 0 ? n : (n == 1 ? 1 : 0);
}

// A connection that ended by a reset or an abort reports that error once (and some socket layers
// hand out the bytes that came before it first); afterwards recv reads as an orderly end. The
// error is kept and stands for that end, so that a reset never passes for a completed stream.
static int RawReceive(NetWorkData* d, void* buffer, int size, int peek) {
    const int n = recv(d->socket, static_cast<char*>(buffer), size, peek ? MSG_PEEK : 0);
    if (n == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (IsResetError(error)) d->lossError = error;
        return -1;
    }
    // size > 0 keeps a zero-length read from passing for an end of stream. Once WSAECONNRESET is
    // stored, each later recv that returns 0 gives -1, and WSAGetLastError reports WSAECONNRESET
    // again.
    if (n == 0 && size > 0 && d->lossError != 0) {
        WSASetLastError(d->lossError);
        return -1;
    }
    return n;
}

static int Receive(int handle, void* buffer, int size, int peek, const char* name) {
    if (size < 0) return -1;
    PumpNetWorkMessage(0);
    NetWorkData* d = CheckedRecord(handle, name);
    // Waiting data is pulled in first. The framed path returns 0 on success, not a count, and
    // after a non-peek take it receives again to refill.
    if (d == nullptr || RecvSocket(handle) == -1) return -1;
    if (!d->framing) return RawReceive(d, buffer, size, peek);
    if (TakeFrameBytes(&d->recv, buffer, size, peek) == -1) return -1;
    if (!peek) RecvSocket(handle);
    return 0;
}

int NetWorkRecv(int handle, void* buffer, int size) { return Receive(handle, buffer, size, 0, "NetWorkRecv"); }

int NetWorkRecvToPeek(int handle, void* buffer, int size) {
    return Receive(handle, buffer, size, 1, "NetWorkRecvToPeek");
}

int NetWorkSend(int handle, const void* data, int length) {
    PumpNetWorkMessage(0);
    NetWorkData* d = CheckedRecord(handle, "NetWorkSend");
    // Without framing, the result is what one send call returned, which may be fewer than length
    // bytes. With framing, all of length is queued and 0 is returned. The SendSocket before
    // queuing pushes out older queued bytes first.
    if (d == nullptr || !d->connected || length < 0) return -1;
    SendSocket(handle);
    if (!d->framing) {
        const int n = send(d->socket, static_cast<const char*>(data), length, 0);
        return n == SOCKET_ERROR ? -1 : n;
    }
    if (WriteRingBuffer(&d->send.ring, data, length) == -1) {
        AddLogTextF("送信データ %d byte の追加に失敗しました in NewWorkSend", length);
        return -1;
    }
    SendSocket(handle);
    return 0;
}

int SetNetWorkFraming(int flag) {
    // Stored inverted, so the zeroed state means framing and auto-close are on.
    g_NetWork.framingOff = flag ? 0 : 1;
    return 0;
}
int GetNetWorkFraming() { return g_NetWork.framingOff ? 0 : 1; }
int SetNetWorkAutoClose(int flag) {
    g_NetWork.autoCloseOff = flag ? 0 : 1;
    return 0;
}
int GetNetWorkAutoClose() { return g_NetWork.autoCloseOff ? 0 : 1; }

int EndNetWork() {
    if (!g_NetWork.started) return 0;
    AddLogText("ネットワーク関連の終了処理を行います \n");
    // Closes every slot, the listener's included, each with CloseNetWorkConnection's waits. It
    // then posts WM_CLOSE and pumps so WM_DESTROY runs, and zeroes all state so that a later
    // EnsureStarted starts afresh.
    for (int slot = 0; slot <= kNetWorkSlots; ++slot)
        if (g_NetWork.table[slot]) CloseNetWorkConnection(MakeHandle(HANDLE_KIND_NETWORK, slot, g_NetWork.table[slot]->checkNumber));
    if (g_NetWork.window && !g_NetWork.windowDestroyed) {
        PostMessageA(g_NetWork.window, WM_CLOSE, 0, 0);
        PumpNetWorkMessage(0);
    }
    g_NetWork = NetWorkState{};
    WSACleanup();
    AddLogText("ネットワーク関連の終了処理は完了しました\n");
    return 0;
}
