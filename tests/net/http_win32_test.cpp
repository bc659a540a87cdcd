// HTTP/1.0 downloads under Wine against the local Python server (tests/net/peers.py, started by
// with_peers.sh): a download slot is filled as a starter would fill it and driven by the pollers of
// the message pump. Files of several sizes into a file and a memory block, HEAD and POST (with a
// body larger than the socket takes at once), error statuses, a caller's own block behind the
// memory sink's pointer, a caller that moves or clears that pointer mid-download, a memory sink
// without a pointer, and the bad responses: a body cut short or reset (also one without a length),
// a missing, negative, non-numeric, huge, wrapping, repeated or unspaced Content-Length, a body
// without a length whose connection ends late, a header line without an end, lines that arrive in
// two parts (up to the longest line that can be read), a connection that ends inside the status
// line or a header line, malformed status lines, a body longer than its Content-Length; a response
// that stops inside a line on a connection that stays open; and a dotted address taken without a
// lookup.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/memory.h"
#include "net/http.h"
#include "net/netsocket.h"
#include "net_peers.h"

namespace {

enum Sink { kFile = 0, kMemory = 1, kMemoryWithoutPointer = 2 };

struct Outcome {
    int result = -2;
    int detail = -2;
    int contentLength = -2;
    Bytes body;
    bool blockHeld = false;  // a memory block of the download's was left with the caller
    void* pointer = nullptr;  // the caller's pointer afterwards
};

class HttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartNetLogCapture();
        InitHttp();
    }
    static void TearDownTestSuite() {
        EndHttp();
        EndNetWork();
        StopNetLogCapture();
    }
    void SetUp() override {
        ASSERT_NE(HttpPeerPort(), -1) << "run through tests/net/with_peers.sh (see tests/net/README.md)";
        memoryBefore_ = g_TrackedMemory.totalSize;
    }
    void TearDown() override { EXPECT_EQ(g_TrackedMemory.totalSize, memoryBefore_); }

    // Fills a slot, opens its connection and pumps until the download has a result.
    // A memory sink's pointer starts as callerBlock; change, when given, is called with the pointer
    // once, between two passes, as soon as the download has put its block there. mostHeld, when
    // given, gets the most bytes of an unfinished line the download held between two passes.
    static Outcome Download(const std::string& path, int method, Sink sink, const std::string& post = "",
                            void* callerBlock = nullptr, const std::function<void(void*&)>& change = nullptr,
                            int* mostHeld = nullptr) {
        Outcome out;
        const int slot = AllocDownloadSlot();
        EXPECT_NE(slot, -1);
        if (slot == -1) return out;
        DownloadData* d = g_Download.slots[slot];
        d->method = method;
        d->sink = sink == kFile ? 0 : 1;
        void* block = callerBlock;
        const std::string fileName = "download-" + std::to_string(slot) + ".bin";
        if (sink == kFile) {
            d->file = CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(d->file, INVALID_HANDLE_VALUE);
        } else if (sink == kMemory) {
            d->memory = &block;
        }
        if (!post.empty()) {
            d->postBody = static_cast<char*>(TrackedAlloc(static_cast<int>(post.size()), __FILE__, __LINE__));
            memcpy(d->postBody, post.data(), post.size());
            d->postLength = static_cast<int>(post.size());
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(HttpPeerPort()) + path;
        unsigned char ip[4];
        char file[kHttpPathSize];
        d->network = OpenHttpConnection(url.c_str(), 0, ip, d->host, d->path, file, &d->port);
        EXPECT_NE(d->network, -1) << NetLogText();
        bool changed = false;
        const auto finished = [&] {
            if (change && !changed && d->memoryBlock != nullptr) {
                changed = true;
                change(block);
            }
            if (mostHeld && d->lineStartLength > *mostHeld) *mostHeld = d->lineStartLength;
            return d->result != -1;
        };
        EXPECT_TRUE(PumpUntil(finished, 15000)) << path << " never finished\n" << NetLogText();
        out.result = d->result;
        out.detail = d->detail;
        out.contentLength = d->contentLength;
        out.pointer = block;
        const int received = d->received;
        void* own = d->memoryBlock;  // the download's block; a failed download has freed it
        EXPECT_EQ(CloseDownload(slot), 0);
        if (sink == kFile) {
            std::ifstream in(fileName, std::ios::binary);
            out.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            in.close();
            DeleteFileA(fileName.c_str());
        } else if (own != nullptr) {
            out.blockHeld = block == own;
            const uint8_t* p = static_cast<const uint8_t*>(own);
            out.body.assign(p, p + received);
            TrackedFree(own);
        }
        return out;
    }
    int memoryBefore_ = 0;
};

TEST_F(HttpTest, FilesOfSeveralSizesArriveWholeInAFileAndInMemory) {
    for (int size : {0, 1, 4095, 4096, 4097, 100000, 1000003}) {
        for (Sink sink : {kFile, kMemory}) {
            SCOPED_TRACE(std::to_string(size) + (sink == kFile ? " file" : " memory"));
            const Outcome o = Download("/size-" + std::to_string(size) + ".bin", 0, sink);
            EXPECT_EQ(o.result, 0) << NetLogText();
            EXPECT_EQ(o.detail, -1);
            EXPECT_EQ(o.contentLength, size);
            EXPECT_TRUE(o.body == PatternBytes(static_cast<size_t>(size))) << o.body.size();
            EXPECT_EQ(o.blockHeld, sink == kMemory);
        }
    }
}

TEST_F(HttpTest, HeadGivesTheLengthAndPostSendsItsBody) {
    const Outcome head = Download("/size-100000.bin", 2, kMemory);
    EXPECT_EQ(head.result, 0);
    EXPECT_EQ(head.contentLength, 100000);
    EXPECT_FALSE(head.blockHeld);
    // The server sends the posted body back.
    const Outcome post = Download("/form", 1, kMemory, "name=nolvy&score=12345");
    EXPECT_EQ(post.result, 0);
    const std::string echoed(post.body.begin(), post.body.end());
    EXPECT_EQ(echoed, "name=nolvy&score=12345");
}

struct BadCase {
    const char* path;
    Sink sink;
    int result, detail;
    int body;         // bytes of the pattern the sink holds afterwards
    const char* log;  // a line the log must show, or null
};

TEST_F(HttpTest, BadResponsesAreRefusedOrEndedAndNothingCutShortIsComplete) {
    const BadCase kCases[] = {
        {"/size-missing.bin", kFile, 2, 1, 0, "接続に失敗しました (戻り値:404)"},
        {"/bad/servererror", kFile, 2, 0, 0, "接続に失敗しました (戻り値:500)"},
        {"/bad/nostatus", kMemory, 2, 0, 0, "接続に失敗しました (戻り値:-1)"},
        // A status too large for an int is not taken for whatever its low bits say.
        {"/bad/wrapstatus", kMemory, 2, 0, 0, "接続に失敗しました (戻り値:2147483647)"},
        {"/bad/truncated", kFile, 2, 3, 400, nullptr},
        {"/bad/truncated", kMemory, 2, 3, 0, nullptr},
        {"/bad/nolength", kFile, 0, -1, 3000, nullptr},
        {"/bad/nolength", kMemory, 2, 2, 0, "Content-Length のない応答はメモリに受け取れません"},
        // A value that is not digits alone is no length, and refused.
        {"/bad/negative", kFile, 2, 2, 0, "受け取れない Content-Length です (-1)"},
        {"/bad/dash", kMemory, 2, 2, 0, "受け取れない Content-Length です (-1)"},
        {"/bad/digitsletters", kFile, 2, 2, 0, "受け取れない Content-Length です (-1)"},
        {"/bad/huge", kMemory, 2, 2, 0, "受け取れない Content-Length です (2147483647)"},
        {"/bad/wrapping", kMemory, 2, 2, 0, "受け取れない Content-Length です (2147483647)"},
        {"/bad/longer", kFile, 0, -1, 10, nullptr},
        {"/bad/longer", kMemory, 0, -1, 10, nullptr},
        // Not recognised in lower case: the body runs to the end of the connection.
        {"/bad/lowercase", kFile, 0, -1, 25, nullptr},
        // No blank between the colon and the value is needed.
        {"/bad/tightlength", kMemory, 0, -1, 10, nullptr},
        {"/bad/tablength", kMemory, 0, -1, 10, nullptr},
        // Without a length the end of the connection completes the body, also when it shows a
        // pass after the last bytes were read, and also when there were none.
        {"/bad/lateclose", kFile, 0, -1, 3000, nullptr},
        {"/bad/emptybody", kFile, 0, -1, 0, nullptr},
        {"/bad/twolengths", kMemory, 0, -1, 10, nullptr},
        // A header line longer than can be read ends the download at once.
        {"/bad/longline", kFile, 2, 3, 0, "応答の行が長すぎるため受信を中止しました"},
        // The connection ends inside a line: the line can never be complete.
        {"/bad/cutstatus", kFile, 2, 3, 0, "応答の行が終わらないまま接続が切れました"},
        {"/bad/cutstatus", kMemory, 2, 3, 0, "応答の行が終わらないまま接続が切れました"},
        {"/bad/cutheader", kFile, 2, 3, 0, "応答の行が終わらないまま接続が切れました"},
        {"/bad/cutheader", kMemory, 2, 3, 0, "応答の行が終わらないまま接続が切れました"},
        {"/bad/cutafterlength", kMemory, 2, 3, 0, "応答の行が終わらないまま接続が切れました"},
    };
    for (const BadCase& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + (c.sink == kFile ? " file" : " memory"));
        StartNetLogCapture();
        const Outcome o = Download(c.path, 0, c.sink);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.detail, c.detail);
        EXPECT_TRUE(o.body == PatternBytes(static_cast<size_t>(c.body))) << o.body.size();
        // A failed download takes its memory block back.
        EXPECT_EQ(o.blockHeld, c.sink == kMemory && c.result == 0);
        if (c.log) {
            EXPECT_TRUE(NetLogged(c.log)) << NetLogText();
        }
    }
}

TEST_F(HttpTest, APostBodyLargerThanTheSocketTakesAtOnceLeavesWhole) {
    // The server reads the body by its Content-Length and sends it back: a body cut short would
    // leave it waiting, and the download would never finish.
    const Bytes pattern = PatternBytes(16 * 1024 * 1024);
    const std::string body(pattern.begin(), pattern.end());
    const Outcome post = Download("/form", 1, kMemory, body);
    EXPECT_EQ(post.result, 0) << NetLogText();
    EXPECT_TRUE(post.body == pattern) << post.body.size();
}

TEST_F(HttpTest, ACallersOwnBlockBehindThePointerIsNotTheDownloadsToFree) {
    enum Pointer { kCallers, kCleared, kDownloads };
    struct Case {
        const char* path;
        int result;
        int body;
        Pointer pointer;  // what the caller's pointer holds afterwards
    };
    const Case kCases[] = {
        {"/size-missing.bin", 2, 0, kCallers},  // fails before any length
        {"/bad/truncated", 2, 0, kCleared},     // fails after putting a block of its own there
        {"/bad/twolengths", 0, 10, kDownloads}, // replaces its own first block, then succeeds
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        void* callers = TrackedAlloc(64, __FILE__, __LINE__);
        const int before = g_TrackedMemory.totalSize;
        const Outcome o = Download(c.path, 0, kMemory, "", callers);
        EXPECT_EQ(o.result, c.result);
        EXPECT_TRUE(o.body == PatternBytes(static_cast<size_t>(c.body))) << o.body.size();
        EXPECT_EQ(o.pointer == callers, c.pointer == kCallers);
        EXPECT_EQ(o.pointer == nullptr, c.pointer == kCleared);
        EXPECT_EQ(o.blockHeld, c.pointer == kDownloads);
        // The caller's block is still allocated, and nothing of the download's is left.
        const bool callersLive = g_TrackedMemory.totalSize == before;
        EXPECT_TRUE(callersLive) << g_TrackedMemory.totalSize - before;
        if (callersLive) TrackedFree(callers);
    }
}

TEST_F(HttpTest, TheBodyGoesIntoTheDownloadsBlockWhateverTheCallerDoesWithItsPointer) {
    // Once the download has put its block into the caller's pointer, the caller moves the pointer
    // to a block of its own, or clears it. The body of a million bytes, which takes many passes,
    // still arrives whole in the download's block, and nothing is written where the pointer points.
    // A second Content-Length that comes after the move (one header is read per pass) replaces the
    // download's block but leaves the caller's pointer as the caller set it.
    struct Case {
        const char* path;
        size_t size;
    };
    const Case kCases[] = {{"/size-1000003.bin", 1000003}, {"/bad/twolengths", 10}};
    for (const Case& c : kCases) {
        Bytes callers(c.size + 64, 0xEE);
        for (bool clear : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (clear ? " cleared" : " moved"));
            void* moved = clear ? nullptr : callers.data();
            const Outcome o = Download(c.path, 0, kMemory, "", nullptr, [&](void*& p) { p = moved; });
            EXPECT_EQ(o.result, 0) << NetLogText();
            EXPECT_EQ(o.pointer, moved);
            EXPECT_FALSE(o.blockHeld);
            EXPECT_TRUE(o.body == PatternBytes(c.size)) << o.body.size();
            EXPECT_TRUE(callers == Bytes(c.size + 64, 0xEE));
        }
    }
}

TEST_F(HttpTest, ALineThatArrivesInTwoPartsIsReadWhole) {
    // The response comes in two parts, cut at a byte of the status line, of a header, of the line
    // of 254 bytes (the longest that can be read) or of the body. The start of a line that comes
    // first is held, and joined by the rest when it comes; the line of 255 bytes can never be read.
    const Bytes body = PatternBytes(10);
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n";
    const std::string window =
        head + "X-Pad: " + std::string(246, 'a') + "\r\n\r\n" + std::string(body.begin(), body.end());
    const size_t padAt = head.size(), blankAt = window.find("\r\n\r\n") + 2;
    std::vector<size_t> cuts;
    for (size_t n = 1; n <= padAt + 2; ++n) cuts.push_back(n);
    for (size_t n : {padAt + 200, padAt + 253, padAt + 254, padAt + 255, blankAt + 1, blankAt + 2, blankAt + 5})
        cuts.push_back(n);
    for (size_t n : cuts) {
        const Sink sink = n % 2 ? kFile : kMemory;
        SCOPED_TRACE(std::to_string(n) + (sink == kFile ? " file" : " memory"));
        // The bytes of the cut line that came first: those after the last line feed before the cut.
        const size_t lineStart = window.rfind('\n', n - 1) == std::string::npos ? 0 : window.rfind('\n', n - 1) + 1;
        const int held = n <= blankAt + 2 ? static_cast<int>(n - lineStart) : 0;
        int mostHeld = 0;
        const Outcome o = Download("/split/" + std::to_string(n) + "/window", 0, sink, "", nullptr, nullptr, &mostHeld);
        EXPECT_EQ(o.result, 0) << NetLogText();
        EXPECT_EQ(o.contentLength, 10);
        EXPECT_TRUE(o.body == body) << o.body.size();
        EXPECT_EQ(mostHeld, held);
    }
    for (size_t n : {padAt + 254, padAt + 255}) {
        SCOPED_TRACE(n);
        StartNetLogCapture();
        const Outcome o = Download("/split/" + std::to_string(n) + "/overwindow", 0, kMemory);
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.detail, 3);
        EXPECT_FALSE(o.blockHeld);
        EXPECT_TRUE(NetLogged("応答の行が長すぎるため受信を中止しました")) << NetLogText();
    }
}

TEST_F(HttpTest, AResponseStoppingInsideALineOnAnOpenConnectionWaits) {
    // The peer sends a status line and the start of a header, then nothing, and keeps the
    // connection open. The start is taken off the connection, and the download waits for the
    // rest of its line as it waits for any other byte.
    for (Sink sink : {kFile, kMemory}) {
        SCOPED_TRACE(sink == kFile ? "file" : "memory");
        const int slot = AllocDownloadSlot();
        ASSERT_NE(slot, -1);
        DownloadData* d = g_Download.slots[slot];
        d->sink = sink == kFile ? 0 : 1;
        void* block = nullptr;
        if (sink == kMemory) d->memory = &block;
        const std::string url = "http://127.0.0.1:" + std::to_string(HttpPeerPort()) + "/bad/stallline";
        unsigned char ip[4];
        char file[kHttpPathSize];
        d->network = OpenHttpConnection(url.c_str(), 0, ip, d->host, d->path, file, &d->port);
        ASSERT_NE(d->network, -1) << NetLogText();
        const std::string start = "Content-Len";
        EXPECT_TRUE(PumpUntil([&] { return d->lineStartLength == static_cast<int>(start.size()) || d->result != -1; }))
            << d->lineStartLength;
        PumpUntil([] { return false; }, 300);
        EXPECT_EQ(d->result, -1) << NetLogText();
        EXPECT_EQ(d->step, 2);
        EXPECT_EQ(std::string(d->lineStart, static_cast<size_t>(d->lineStartLength)), start);
        EXPECT_EQ(CloseDownload(slot), 0);
        EXPECT_EQ(block, nullptr);
    }
}

TEST_F(HttpTest, AMemorySinkWithoutACallersPointerIsRefusedAtItsLength) {
    // The block could never reach anyone: refused as a block that cannot be had, before any of the
    // body is read.
    for (int size : {0, 4096}) {
        SCOPED_TRACE(size);
        const int before = g_TrackedMemory.totalSize;
        const Outcome o = Download("/size-" + std::to_string(size) + ".bin", 0, kMemoryWithoutPointer);
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.detail, 2);
        EXPECT_EQ(o.contentLength, size);
        EXPECT_TRUE(o.body.empty());
        EXPECT_EQ(g_TrackedMemory.totalSize, before);
    }
}

TEST_F(HttpTest, ADottedAddressIsTakenAsItStands) {
    // No name service knows this address; it is used as given, without a lookup.
    unsigned char ip[4] = {};
    ASSERT_EQ(GetHostAddress("127.45.67.89", ip), 0);
    EXPECT_EQ(ip[0], 127);
    EXPECT_EQ(ip[1], 45);
    EXPECT_EQ(ip[2], 67);
    EXPECT_EQ(ip[3], 89);
}

TEST_F(HttpTest, AResetBodyIsNotCompleteAndTheFileHoldsOnlyWhatArrived) {
    struct Case {
        const char* path;
        Sink sink;
        size_t sent;  // body bytes the server sent before the reset
    };
    // Without a Content-Length only an orderly end completes a body (/bad/nolength in the bad
    // responses): a reset in its place leaves it cut short.
    const Case kCases[] = {{"/bad/reset", kFile, 400}, {"/bad/reset", kMemory, 400}, {"/bad/nolengthreset", kFile, 3000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + (c.sink == kFile ? " file" : " memory"));
        const Outcome o = Download(c.path, 0, c.sink);
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.detail, 3);
        EXPECT_FALSE(o.blockHeld);
        EXPECT_LE(o.body.size(), c.sent);
        EXPECT_TRUE(o.body == PatternBytes(o.body.size()));
    }
}

TEST_F(HttpTest, AHundredSlotsAtMost) {
    StartNetLogCapture();
    int slots[kDownloadSlots];
    for (int& s : slots) {
        s = AllocDownloadSlot();
        ASSERT_NE(s, -1);
    }
    EXPECT_EQ(AllocDownloadSlot(), -1);
    EXPECT_TRUE(NetLogged("同時にダウンロードしているファイルが限界に達していたためダウンロードを開始できませんでした\n"));
    EXPECT_EQ(CloseAllDownloads(), 0);
    EXPECT_EQ(g_Download.count, 0);
    EXPECT_EQ(CloseDownload(slots[0]), -1);
}

}  // namespace
