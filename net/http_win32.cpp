// HTTP/1.0 downloads stepped by the message pump. Owns g_Download; called by library start-up and
// shut-down (InitHttp, EndHttp) and the pump (StepAllDownloads). Text handling is in http_text.cpp.
#include "net/http.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "net/netsocket.h"

DownloadState g_Download;

static char g_FileChunk[4096];

int InitHttp() {
    g_Download = DownloadState{};
    return 0;
}

int EndHttp() { return CloseAllDownloads(); }

int AllocDownloadSlot() {
    if (g_Download.count >= kDownloadSlots) {
        AddLogText("同時にダウンロードしているファイルが限界に達していたためダウンロードを開始できませんでした\n");
        return -1;
    }
    for (int slot = 0; slot < kDownloadSlots; ++slot) {
        if (g_Download.slots[slot]) continue;
        DownloadData* d = static_cast<DownloadData*>(LibraryCalloc(sizeof(DownloadData)));
        if (d == nullptr) {
            AddLogText("ダウンロード処理用データ領域の確保に失敗しました\n");
            return -1;
        }
        d->result = -1;
        d->detail = -1;
        d->network = -1;
        d->contentLength = -1;
        d->file = INVALID_HANDLE_VALUE;
        g_Download.slots[slot] = d;
        ++g_Download.count;
        return slot;
    }
    return -1;
}

int FreeDownloadSlot(int slot) {
    if (slot < 0 || slot >= kDownloadSlots || g_Download.slots[slot] == nullptr) return -1;
    // A block that never went into the caller's pointer is nobody else's: it goes with the download.
    DownloadData* d = g_Download.slots[slot];
    if (d->memoryBlock && !d->blockHandedOver) TrackedFree(d->memoryBlock);
    TrackedFree(d);
    g_Download.slots[slot] = nullptr;
    --g_Download.count;
    return 0;
}

static DownloadData* SlotRecord(int slot) {
    return slot < 0 || slot >= kDownloadSlots ? nullptr : g_Download.slots[slot];
}

// The caller has taken the download's block over once its pointer, having received the block, no
// longer holds it: the caller may keep it anywhere, so it is the caller's from then on.
static bool CallerTookBlock(const DownloadData* d) {
    return d->memoryBlock && d->blockHandedOver && *d->memory != d->memoryBlock;
}

// Lets go of the download's block: gives it back and takes it out of the caller's pointer while the
// pointer still holds it, and leaves one the caller took over to the caller. Whatever the pointer
// held before the download is the caller's too.
static void DropDownloadBlock(DownloadData* d) {
    if (d->memoryBlock == nullptr) return;
    if (!CallerTookBlock(d)) {
        if (d->blockHandedOver) *d->memory = nullptr;
        TrackedFree(d->memoryBlock);
    }
    d->memoryBlock = nullptr;
    d->blockHandedOver = 0;
}

int FinishDownload(int slot, int result, int detail) {
    DownloadData* d = SlotRecord(slot);
    if (d == nullptr) return -1;
    if (d->network != -1) CloseNetWorkConnection(d->network);
    d->network = -1;
    if (d->postBody) TrackedFree(d->postBody);
    d->postBody = nullptr;
    if (d->file != INVALID_HANDLE_VALUE && d->file != nullptr) CloseHandle(d->file);
    d->file = INVALID_HANDLE_VALUE;
    if (d->result == -1) {
        d->result = result;
        d->detail = detail;
    }
    if (d->result != 0) DropDownloadBlock(d);
    return 0;
}

int CloseDownload(int slot) {
    if (SlotRecord(slot) == nullptr) return -1;
    FinishDownload(slot, 0, -1);
    return FreeDownloadSlot(slot);
}

int CloseAllDownloads() {
    for (int slot = 0; slot < kDownloadSlots; ++slot)
        if (g_Download.slots[slot]) CloseDownload(slot);
    return 0;
}

int OpenHttpConnection(const char* url, int useProxy, unsigned char* ipOut, char* hostOut, char* pathOut,
                       char* fileOut, int* portOut) {
    char host[kHttpHostSize], path[kHttpPathSize], file[kHttpPathSize];
    int port = -1;
    const char* connectHost = host;
    if (useProxy && g_Download.proxyHost[0] != '\0') {
        char target[kHttpPathSize];
        if (SplitUrl(url, host, target, file, &port) == -1 || EncodeUrl(target, sizeof target, 0, 0) == -1) {
            AddLogTextF("ＵＲＬ %s の解析に失敗しました\n", url);
            return -1;
        }
        if (port != -1)
            FormatString(path, "http://%s:%d%s", host, port, target);
        else
            FormatString(path, "http://%s%s", host, target);
        connectHost = g_Download.proxyHost;
        port = g_Download.proxyPort;
    } else {
        if (SplitUrl(url, host, path, file, &port) == -1 || EncodeUrl(path, sizeof path, 0, 0) == -1) {
            AddLogTextF("ＵＲＬ %s の解析に失敗しました\n", url);
            return -1;
        }
        if (port == -1) port = 80;
    }
    unsigned char ip[4];
    if (GetHostAddress(connectHost, ip) != 0) {
        AddLogTextF("ダウンロード先ホスト %s が見つかりませんでした", connectHost);
        return -1;
    }
    const int framing = GetNetWorkFraming();
    const int autoClose = GetNetWorkAutoClose();
    SetNetWorkFraming(0);
    SetNetWorkAutoClose(0);
    // A connection of the download's own: one the program keeps to the same server, or another
    // download's, would have this download's request and response mixed into its stream.
    const int handle = OpenOwnNetWorkConnection(ip, port);
    SetNetWorkFraming(framing);
    SetNetWorkAutoClose(autoClose);
    if (handle == -1) {
        AddLogTextF("ダウンロード先ホスト %s への接続に失敗しました", connectHost);
        return -1;
    }
    StrCopy(hostOut, kHttpHostSize, host);
    StrCopy(pathOut, kHttpPathSize, path);
    StrCopy(fileOut, kHttpPathSize, file);
    *portOut = port;
    MemCopy(ipOut, ip, 4);
    return handle;
}

int NetWorkRecvLine(int handle, char* line, char* held, int* heldLength) {
    const int have = *heldLength;
    if (have < 0 || have >= kHttpLineSize - 1) return -1;
    char window[kHttpLineSize - 1];
    const int n = NetWorkRecvToPeek(handle, window + have, kHttpLineSize - 1 - have);
    if (n <= 0) return -1;
    MemCopy(window, held, static_cast<size_t>(have));
    const int used = FindHttpLine(window, have + n, line);
    if (used < 0) {
        // No line feed among them, so every byte belongs to the unfinished line: taken off the
        // connection, as some socket layers report no close while unread bytes wait there.
        const int took = NetWorkRecv(handle, held + have, n);
        if (took > 0) *heldLength = have + took;
        return -1;
    }
    // Held bytes never hold a line feed: the line ends among the bytes just peeked.
    NetWorkRecv(handle, window + have, used - have);
    *heldLength = 0;
    return 0;
}

static int RecvLine(DownloadData* d, char* line) {
    return NetWorkRecvLine(d->network, line, d->lineStart, &d->lineStartLength);
}

// Step 0: the request and a POST's body. A non-blocking socket takes what fits; the rest leaves
// on later passes, as the socket takes more. 0 when all has left, 1 to wait, 2 when finished.
static int SendRequest(int slot, DownloadData* d) {
    char text[kHttpPathSize + kHttpHostSize + 128];
    if (d->method == 0)
        FormatString(text, "GET %s HTTP/1.0\r\nHost: %s:%d\r\nConnection: close\r\n\r\n", d->path, d->host, d->port);
    else if (d->method == 1)
        FormatString(text, "POST %s HTTP/1.0\r\nHost: %s:%d\r\nContent-Length: %d\r\n\r\n", d->path, d->host,
                     d->port, d->postLength);
    else
        FormatString(text, "HEAD %s HTTP/1.0\r\n\r\n", d->path);
    const int textLength = static_cast<int>(StrLength(text));
    const int bodyLength = d->method == 1 && d->postBody && d->postLength > 0 ? d->postLength : 0;
    while (d->requestSent < textLength + bodyLength) {
        const bool inText = d->requestSent < textLength;
        const char* from = inText ? text + d->requestSent : d->postBody + (d->requestSent - textLength);
        const int length = inText ? textLength - d->requestSent : textLength + bodyLength - d->requestSent;
        const int sent = NetWorkSend(d->network, from, length);
        const int error = WSAGetLastError();
        if (sent > 0) {
            d->requestSent += sent;
            continue;
        }
        if (sent == 0 || (error == WSAEWOULDBLOCK && GetNetWorkAcceptState(d->network) == 1)) return 1;
        AddLogText("リクエストの送信に失敗しました\n");
        FinishDownload(slot, 2, 3);
        return 2;
    }
    d->step = 1;
    return 0;
}

// No complete line waits. A line whose start fills the whole window without a line feed can never
// be read, and waiting for the peer to close would wait on a peer that may never do so: the
// download ends at once. Any shorter start waits for the rest of its line; should the connection
// end first, StepDownload sees it on a later pass, as nothing of the line is left unread. 1 to
// wait, 2 when finished.
static int LineMissing(int slot, DownloadData* d) {
    if (d->lineStartLength < kHttpLineSize - 1) return 1;
    AddLogText("応答の行が長すぎるため受信を中止しました\n");
    FinishDownload(slot, 2, 3);
    return 2;
}

// Step 1: the status line. 0 to go on, 1 to wait, 2 when finished.
static int ReadStatus(int slot, DownloadData* d) {
    char line[kHttpLineSize];
    if (RecvLine(d, line) == -1) return LineMissing(slot, d);
    const int status = ParseHttpNumber(line);
    if (status != 200) {
        if (d->method == 0) AddLogTextF("接続に失敗しました (戻り値:%d)", status);
        FinishDownload(slot, 2, status == 404 ? 1 : 0);
        return 2;
    }
    d->step = 2;
    return 0;
}

// Takes a Content-Length value; a negative or oversized one ends the download.
static int TakeContentLength(int slot, DownloadData* d, int value) {
    if (value < 0 || value > kMaxHttpBody) {
        AddLogTextF("受け取れない Content-Length です (%d)\n", value);
        FinishDownload(slot, 2, 2);
        return -1;
    }
    d->contentLength = value;
    return 0;
}

// Step 2 of GET and POST: headers. 0 to go on, 1 to wait, 2 when finished.
static int ReadHeaders(int slot, DownloadData* d) {
    char line[kHttpLineSize];
    while (RecvLine(d, line) == 0) {
        if (StrFindChar(line, ':') == nullptr) {
            // A memory block is only ever allocated from a given length; without one there is
            // nowhere to put the body.
            if (d->sink == 1 && d->contentLength < 0) {
                AddLogText("Content-Length のない応答はメモリに受け取れません\n");
                FinishDownload(slot, 2, 2);
                return 2;
            }
            d->step = 3;
            return 0;
        }
        int value;
        if (!ParseContentLength(line, &value)) continue;
        if (TakeContentLength(slot, d, value) == -1) return 2;
        if (d->sink == 1) {
            // Without a caller's pointer the block could never be handed over, and the body would
            // have nowhere to go: refused as a block that cannot be had.
            if (d->memory == nullptr) {
                FinishDownload(slot, 2, 2);
                return 2;
            }
            // A later length replaces the block of an earlier one. The caller's pointer gets the
            // new block only while it still holds the earlier one: a caller that has moved or
            // cleared it since has taken the earlier block over, and the new one stays the
            // download's, freed with it.
            const bool handOver = d->memoryBlock == nullptr || (d->blockHandedOver && !CallerTookBlock(d));
            DropDownloadBlock(d);
            d->memoryBlock = LibraryAlloc(value > 0 ? value : 1);
            if (d->memoryBlock == nullptr) {
                FinishDownload(slot, 2, 2);
                return 2;
            }
            if (handOver) *d->memory = d->memoryBlock;
            d->blockHandedOver = handOver ? 1 : 0;
        }
        return 1;  // one header per pass
    }
    return LineMissing(slot, d);
}

// Step 3 of GET and POST: the body. 0 when complete, 1 to wait.
static int ReadBody(DownloadData* d) {
    for (;;) {
        int n;
        if (d->sink == 0) {
            int want = sizeof g_FileChunk;
            if (d->contentLength >= 0 && d->contentLength - d->received < want) want = d->contentLength - d->received;
            n = want > 0 ? NetWorkRecv(d->network, g_FileChunk, want) : 0;
            if (n > 0) {
                DWORD written = 0;
                WriteFile(d->file, g_FileChunk, static_cast<DWORD>(n), &written, nullptr);
            }
        } else {
            // Into the download's own block: the caller's pointer only tells the caller where it is,
            // and the caller may have cleared or moved it since.
            const int want = d->contentLength - d->received;
            n = want > 0 ? NetWorkRecv(d->network, static_cast<char*>(d->memoryBlock) + d->received, want) : 0;
        }
        if (n < 0) return 1;
        d->received += n;
        // Without a given length only an orderly end completes the body; a reset reads as -1 and
        // ends the download as failed on the next pass.
        const bool complete = d->contentLength >= 0
                                  ? d->received >= d->contentLength
                                  : GetNetWorkAcceptState(d->network) == 0 && GetNetWorkDataLength(d->network) == 0;
        if (complete) return 0;
        if (n == 0 || (d->method == 1 && d->contentLength < 0)) return 1;
    }
}

int StepDownload(int slot) {
    DownloadData* d = SlotRecord(slot);
    if (d == nullptr) return -1;
    if (d->result != -1) return 0;
    // Not connected and nothing left to read; a connection that was reset reads as -1. A body
    // without a given length ends with an orderly end of its connection, also when the end is
    // noticed a pass after its last bytes were read; a reset leaves it incomplete. So does an end
    // after the start of a response line whose line feed never came.
    const int state = GetNetWorkAcceptState(d->network);
    if (state == -1) {
        // The handle names no usable connection any more (the program closed it, or it failed):
        // nothing more can come, and a read would wait on every pass.
        FinishDownload(slot, 2, 3);
        return 0;
    }
    const int waiting = state == 0 ? GetNetWorkDataLength(d->network) : 1;
    if (state == 0 && waiting <= 0) {
        const bool bodyComplete = d->step == 3 && d->contentLength < 0 && waiting == 0;
        if (d->lineStartLength > 0) AddLogText("応答の行が終わらないまま接続が切れました\n");
        FinishDownload(slot, bodyComplete ? 0 : 2, bodyComplete ? -1 : 3);
        return 0;
    }
    if (d->step == 0 && SendRequest(slot, d) != 0) return 0;
    if (d->step == 1 && ReadStatus(slot, d) != 0) return 0;
    if (d->method == 2) {
        char line[kHttpLineSize];
        if (RecvLine(d, line) == -1) {
            LineMissing(slot, d);
            return 0;
        }
        int value;
        if (ParseContentLength(line, &value) && TakeContentLength(slot, d, value) == 0) FinishDownload(slot, 0, -1);
        return 0;
    }
    if (d->step == 2 && ReadHeaders(slot, d) != 0) return 0;
    if (d->step == 3 && ReadBody(d) == 0) d->step = 4;
    if (d->step == 4) FinishDownload(slot, 0, -1);
    return 0;
}

int StepAllDownloads() {
    for (int slot = 0; slot < kDownloadSlots; ++slot)
        if (g_Download.slots[slot]) StepDownload(slot);
    return 0;
}
