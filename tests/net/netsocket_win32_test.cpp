// Framed TCP connections on Winsock under Wine, against the Python peer on the loopback interface
// (tests/net/peers.py, started by with_peers.sh): frames cut at every byte boundary and merged,
// what this side sends read back by the peer, and the bad peers: a length the receiver must not
// allocate, a message cut by a disconnect, a peer that stalls inside a header, a flood of tiny
// messages.
#include <winsock.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/app/window.h"
#include "net/netsocket.h"
#include "net_peers.h"

namespace {

const unsigned char kLoopback[4] = {127, 0, 0, 1};

class NetSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartNetLogCapture(); }
    static void TearDownTestSuite() {
        EndNetWork();
        StopNetLogCapture();
    }
    void SetUp() override {
        ASSERT_NE(FramePeerPort(), -1) << "run through tests/net/with_peers.sh (see tests/net/README.md)";
        memoryBefore_ = g_TrackedMemory.totalSize;
    }
    // A connection to the frame peer, told what to do on it.
    int Connect(const std::string& command) {
        const int h = OpenNetWorkConnection(kLoopback, FramePeerPort());
        EXPECT_NE(h, -1) << NetLogText();
        if (h != -1) {
            EXPECT_EQ(NetWorkSend(h, command.data(), static_cast<int>(command.size())), 0);
        }
        return h;
    }
    // Pumps until the complete bytes waiting reach want (or the time runs out); their count.
    static int WaitComplete(int h, int want, unsigned ms = 5000) {
        int n = -1;
        PumpUntil([&] { return (n = GetNetWorkDataLength(h)) >= want || n < 0; }, ms);
        return n;
    }
    static void Ack(int h) { ASSERT_EQ(NetWorkSend(h, "ok", 2), 0); }
    // After the connection is gone nothing it allocated is left.
    void ExpectNothingLeft() { EXPECT_EQ(g_TrackedMemory.totalSize, memoryBefore_); }
    int memoryBefore_ = 0;
};

std::string Payload(int i) {
    // The frames of the peer's "split" stream.
    static const std::string kPayloads[] = {"", "a", "bc", "", "def", "ghij", std::string(40, '\0'), "k"};
    std::string p = kPayloads[i];
    if (i == 6)
        for (int k = 0; k < 40; ++k) p[k] = static_cast<char>(k);
    return p;
}

TEST_F(NetSocketTest, FramesCutAtEveryByteBoundaryArriveWhole) {
    const int h = Connect("split");
    ASSERT_NE(h, -1);
    std::string all;
    int streamLength = 0;
    for (int i = 0; i < 8; ++i) {
        all += Payload(i);
        streamLength += 4 + static_cast<int>(Payload(i).size());
    }
    for (int cut = 1; cut < streamLength; ++cut) {
        SCOPED_TRACE(cut);
        // The messages that end within the first part are complete; no more.
        int whole = 0, end = 0;
        for (int i = 0; i < 8; ++i) {
            end += 4 + static_cast<int>(Payload(i).size());
            if (end <= cut) whole += static_cast<int>(Payload(i).size());
        }
        EXPECT_EQ(WaitComplete(h, whole), whole);
        PumpUntil([] { return false; }, 10);  // let the rest of the first part arrive
        ASSERT_EQ(GetNetWorkDataLength(h), whole);
        Ack(h);
        ASSERT_EQ(WaitComplete(h, static_cast<int>(all.size())), static_cast<int>(all.size()));
        std::string got(all.size(), '\xff');
        ASSERT_EQ(NetWorkRecv(h, got.data(), static_cast<int>(got.size())), 0);
        EXPECT_EQ(got, all);
        EXPECT_EQ(GetNetWorkDataLength(h), 0);
        char extra;
        EXPECT_EQ(NetWorkRecv(h, &extra, 1), -1);
        Ack(h);
    }
    EXPECT_EQ(CloseNetWorkConnection(h), 0);
    ExpectNothingLeft();
}

// Counts the read events that reach the socket window while it lives.
class ReadEventCounter {
public:
    ReadEventCounter() {
        count_ = 0;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(g_NetWork.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Count)));
    }
    ~ReadEventCounter() { SetWindowLongPtrA(g_NetWork.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_)); }
    static int Events() { return count_; }

private:
    static LRESULT CALLBACK Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kMsgSocketEvent && WSAGETSELECTEVENT(lParam) == FD_READ) ++count_;
        return CallWindowProcA(previous_, window, message, wParam, lParam);
    }
    static inline WNDPROC previous_ = nullptr;
    static inline int count_ = 0;
};

// Ends the process with a message unless it goes out of scope in time: a pump that never returns
// cannot report its own failure.
class Watchdog {
public:
    Watchdog(const char* what, DWORD ms) : what_(what), ms_(ms) {
        disarmed_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(disarmed_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(disarmed_);
    }

private:
    static DWORD WINAPI Watch(void* self) {
        const Watchdog* w = static_cast<const Watchdog*>(self);
        if (WaitForSingleObject(w->disarmed_, w->ms_) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "%s\n", w->what_);
            std::fflush(stderr);
            ExitProcess(1);
        }
        return 0;
    }
    const char* what_;
    DWORD ms_;
    HANDLE disarmed_, thread_;
};

TEST_F(NetSocketTest, APeerStallingInsideAHeaderLeavesThePumpFree) {
    // The peer sends the first n bytes of a header and then nothing until this side answers.
    // Bytes left unread on a socket are reported again at once, so a receiver that left them
    // there until the whole header had come would get a read event on every pass of the pump (on
    // Windows the pump would never return at all).
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const int h = Connect("stall " + std::to_string(n));
        ASSERT_NE(h, -1);
        {
            Watchdog watchdog("the pump did not return while the peer stalled inside a header", 10000);
            ReadEventCounter counter;
            ASSERT_TRUE(PumpUntil([] { return ReadEventCounter::Events() > 0; }));
            for (int pass = 0; pass < 50; ++pass) {
                PumpNetworkOnce();
                Sleep(1);
            }
            EXPECT_LE(ReadEventCounter::Events(), 2);
            EXPECT_EQ(GetNetWorkDataLength(h), 0);
        }
        Ack(h);
        ASSERT_EQ(WaitComplete(h, 7), 7);
        char got[7];
        ASSERT_EQ(NetWorkRecv(h, got, 7), 0);
        EXPECT_EQ(std::string(got, 7), "stalled");
        Ack(h);
        EXPECT_EQ(CloseNetWorkConnection(h), 0);
    }
    ExpectNothingLeft();
}

TEST_F(NetSocketTest, WhatIsSentComesBackThroughThePeersReading) {
    // The peer reads each message by its 4-byte length and sends it back framed: a wrong header or
    // a lost byte would show in what returns. 300000 bytes do not fit the socket buffers, so the
    // rest leaves on later write events.
    const int h = Connect("echo");
    ASSERT_NE(h, -1);
    const Bytes big = PatternBytes(300000);
    std::string sent = "x";
    ASSERT_EQ(NetWorkSend(h, "x", 1), 0);
    ASSERT_EQ(NetWorkSend(h, big.data(), static_cast<int>(big.size())), 0);
    sent.append(reinterpret_cast<const char*>(big.data()), big.size());
    ASSERT_EQ(NetWorkSend(h, "tail", 4), 0);
    sent += "tail";
    ASSERT_EQ(WaitComplete(h, static_cast<int>(sent.size()), 10000), static_cast<int>(sent.size()));
    std::string got(sent.size(), '\0');
    ASSERT_EQ(NetWorkRecv(h, got.data(), static_cast<int>(got.size())), 0);
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(NetWorkSend(h, nullptr, -1), -1);
    EXPECT_EQ(CloseNetWorkConnection(h), 0);
    EXPECT_EQ(GetNetWorkAcceptState(h), -1);
    ExpectNothingLeft();
}

TEST_F(NetSocketTest, ALengthTooLargeToKeepEndsTheConnection) {
    struct Case {
        unsigned length;
        bool refused;
    };
    const Case kCases[] = {{static_cast<unsigned>(kMaxFrameBuffered) + 1, true},
                           {0x80000000u, true},
                           {0xffffffffu, true},
                           {static_cast<unsigned>(kMaxFrameBuffered), false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        const int h = Connect("length " + std::to_string(c.length));
        ASSERT_NE(h, -1);
        const std::string line =
            "受信データを保存するリングバッファのリサイズに失敗しました(データサイズ " + std::to_string(c.length) + " byte)";
        if (c.refused) {
            EXPECT_EQ(WaitComplete(h, 1), -1);
            EXPECT_TRUE(NetLogged(line)) << NetLogText();
            EXPECT_LT(g_TrackedMemory.totalSize, memoryBefore_ + 64 * 1024);
            // The next pass of the pump closes the failed connection.
            PumpNetworkOnce();
            EXPECT_EQ(GetNetWorkData(h), nullptr);
        } else {
            // At the bound the message is awaited: nothing complete, no error.
            EXPECT_FALSE(PumpUntil([&] { return GetNetWorkDataLength(h) != 0; }, 300));
            EXPECT_FALSE(NetLogged(line));
            EXPECT_EQ(CloseNetWorkConnection(h), 0);
        }
        ExpectNothingLeft();
    }
}

// The bytes buffered for the connection, whole messages and the start of one still arriving.
int Buffered(int h) {
    const NetWorkData* d = GetNetWorkData(h);
    return d ? GetRingBufferDataLength(&d->recv.ring) : -1;
}

TEST_F(NetSocketTest, AMessageCutByADisconnectIsNeverCountedComplete) {
    // The peer sends "abc" whole, then 40 of 100 announced bytes, and closes.
    const int h = Connect("cut");
    ASSERT_NE(h, -1);
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(h) == 0; })) << "the peer's close was not seen";
    ASSERT_EQ(Buffered(h), 43);
    EXPECT_EQ(GetNetWorkDataLength(h), 3);
    // Nothing of the cut message is handed out, by a read or a peek.
    char got[43];
    EXPECT_EQ(NetWorkRecvToPeek(h, got, 43), -1);
    EXPECT_EQ(NetWorkRecv(h, got, 43), -1);
    EXPECT_EQ(GetNetWorkDataLength(h), 3);
    ASSERT_EQ(NetWorkRecv(h, got, 3), 0);
    EXPECT_EQ(std::string(got, 3), "abc");
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    EXPECT_EQ(NetWorkRecvToPeek(h, got, 1), -1);
    EXPECT_EQ(NetWorkRecv(h, got, 40), -1);
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    // The loss was reported above, so with auto-close on the pump closes the connection.
    PumpNetworkOnce();
    EXPECT_EQ(GetNetWorkData(h), nullptr);
    ExpectNothingLeft();
}

TEST_F(NetSocketTest, TheStartOfAMessageOnAnOpenConnectionIsNotHandedOut) {
    // The peer announces 10 bytes, sends 3 of them and keeps the connection open.
    const int h = Connect("length 10");
    ASSERT_NE(h, -1);
    ASSERT_TRUE(PumpUntil([&] { return Buffered(h) == 3; })) << Buffered(h);
    char got[3];
    for (int size : {3, 1}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(NetWorkRecvToPeek(h, got, size), -1);
        EXPECT_EQ(NetWorkRecv(h, got, size), -1);
        EXPECT_EQ(GetNetWorkDataLength(h), 0);
    }
    EXPECT_EQ(Buffered(h), 3);
    EXPECT_EQ(GetNetWorkAcceptState(h), 1);
    EXPECT_EQ(CloseNetWorkConnection(h), 0);
    ExpectNothingLeft();
}

TEST_F(NetSocketTest, AFloodOfTinyMessagesArrivesWhole) {
    const int n = 20000;
    const int h = Connect("flood " + std::to_string(n));
    ASSERT_NE(h, -1);
    ASSERT_EQ(WaitComplete(h, n, 30000), n);
    std::string got(n, '\0');
    ASSERT_EQ(NetWorkRecv(h, got.data(), n), 0);
    int wrong = 0;
    for (int i = 0; i < n; ++i) wrong += static_cast<unsigned char>(got[i]) != (i & 255);
    EXPECT_EQ(wrong, 0);
    Ack(h);
    EXPECT_EQ(CloseNetWorkConnection(h), 0);
    ExpectNothingLeft();
}

TEST_F(NetSocketTest, ARefusedConnectionIsLoggedAndLeavesNothing) {
    // A port that was free a moment ago: nothing listens there.
    ASSERT_EQ(InitNetWork(nullptr), 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int length = sizeof a;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
    closesocket(s);
    EXPECT_EQ(OpenNetWorkConnection(kLoopback, ntohs(a.sin_port)), -1);
    EXPECT_TRUE(NetLogged("127.0.0.1 への接続に失敗しました。")) << NetLogText();
    ExpectNothingLeft();
}

}  // namespace

