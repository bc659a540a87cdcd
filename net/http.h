// HTTP/1.0 downloads (GET, POST, HEAD) into a file or a memory block, stepped by the message pump
// over raw network connections. Owns g_Download; called by library start-up and shut-down and the
// pump.
#pragma once

#include <windows.h>

#include "net/http_text.h"

constexpr int kDownloadSlots = 100;

struct DownloadData {
    int method;   // 0 GET, 1 POST, 2 HEAD
    int step;
    int result;   // -1 running, 0 finished, 2 failed
    int detail;   // -1 none; 0 other status, 1 status 404, 2 no memory, 3 connection ended
    int network;  // handle, -1 when none
    int sink;     // 0 file, 1 memory block
    HANDLE file;
    void** memory;       // the caller's pointer that receives the block
    void* memoryBlock;   // the block the body goes into
    int blockHandedOver; // 1 when memoryBlock went into the caller's pointer
    int contentLength;
    int received;
    char host[kHttpHostSize];
    char path[kHttpPathSize];
    char* postBody;  // owned
    int postLength;
    int port;
    int requestSent;  // bytes of the request and its body that have left
    // The start of a response line whose line feed has not come yet, taken off the connection.
    char lineStart[kHttpLineSize - 1];
    int lineStartLength;
};

struct DownloadState {
    DownloadData* slots[kDownloadSlots];
    int count;
    char proxyHost[256];
    int proxyPort;
};
extern DownloadState g_Download;

int InitHttp();
int EndHttp();
int StepAllDownloads();
int StepDownload(int slot);
int AllocDownloadSlot();
int FreeDownloadSlot(int slot);
int FinishDownload(int slot, int result, int detail);
int CloseDownload(int slot);
int CloseAllDownloads();
int OpenHttpConnection(const char* url, int useProxy, unsigned char* ipOut, char* hostOut, char* pathOut,
                       char* fileOut, int* portOut);
// Takes one response line off the connection into line: 0, or -1 when no complete line has come
// yet. The bytes of a line still without its line feed are taken into held (kHttpLineSize - 1
// bytes, *heldLength of them in use) and stand before what comes next; a full held, without a
// line feed, can never become a line.
int NetWorkRecvLine(int handle, char* line, char* held, int* heldLength);
