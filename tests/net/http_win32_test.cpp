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
// lookup. Downloads share nothing: several at once from one server each read their own file, a
// framed connection the program keeps to the same port is left alone, and a download's connection
// is never handed to the program. A download whose connection the program closes ends; and no
// block of a download is left without an owner when the caller moves or clears its pointer.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/handle.h"
#include "base/memory.h"
#include "net/http.h"
#include "net/netsocket.h"
#include "net_peers.h"

namespace {

enum Sink { kFile = 0, kMemory = 1, kMemoryWithoutPointer = 2 };

// A tracked block by its address and allocation number: a block freed and another allocated at the
// same address differ.
typedef std::pair<void*, uint16_t> Block;

struct Outcome {
    int result = -2;
    int detail = -2;
    int contentLength = -2;
    Bytes body;
    bool blockHeld = false;  // a memory block of the download's was left with the caller
    void* pointer = nullptr;  // the caller's pointer afterwards
    // Blocks allocated since the download started that are still live once it is closed: the
    // caller's to free.
    std::set<Block> leftLive;
    // The download's blocks the caller took over: the one its pointer held when it moved or cleared
    // the pointer, and the one its pointer holds at the end.
    std::set<Block> tookOver;
};

// Every live tracked block.
std::set<Block> LiveBlocks() {
    std::set<Block> live;
    for (TrackedBlockHeader* h = g_TrackedMemory.newest; h && h != &g_TrackedMemory.sentinel; h = h->data.prev)
        live.insert({reinterpret_cast<char*>(h) + kTrackedHeaderSize, h->data.id});
    return live;
}

Block BlockOf(void* block) {
    return {block, reinterpret_cast<const TrackedBlockHeader*>(static_cast<char*>(block) - kTrackedHeaderSize)->data.id};
}

// A download as a starter fills it, with the caller's side of a memory sink.
struct Running {
    int slot = -1;
    Sink sink = kFile;
    void* callerBlock = nullptr;
    void* block = nullptr;  // the caller's pointer
    std::string fileName;
    std::function<void(void*&)> change;
    bool changed = false;
    void* took = nullptr;  // what the pointer held when the caller changed it
    Block tookBlock;
    std::set<Block> liveBefore;
    DownloadData* record() const { return g_Download.slots[slot]; }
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

    // Fills a slot and opens its connection. A memory sink's pointer starts as callerBlock; change,
    // when given, is called with the pointer once, between two passes, as soon as the download has
    // put its block there. r must stay where it is until Collect.
    static bool Start(Running& r, const std::string& path, int method, Sink sink, const std::string& post = "",
                      void* callerBlock = nullptr, const std::function<void(void*&)>& change = nullptr) {
        r.liveBefore = LiveBlocks();
        r.slot = AllocDownloadSlot();
        EXPECT_NE(r.slot, -1);
        if (r.slot == -1) return false;
        DownloadData* d = r.record();
        d->method = method;
        d->sink = sink == kFile ? 0 : 1;
        r.sink = sink;
        r.callerBlock = r.block = callerBlock;
        r.change = change;
        r.fileName = "download-" + std::to_string(r.slot) + ".bin";
        if (sink == kFile) {
            d->file = CreateFileA(r.fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(d->file, INVALID_HANDLE_VALUE);
        } else if (sink == kMemory) {
            d->memory = &r.block;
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
        return d->network != -1;
    }

    // Between two passes: the caller's change of its pointer; whether the download has a result.
    static bool Finished(Running& r) {
        const DownloadData* d = r.record();
        if (r.change && !r.changed && d->memoryBlock != nullptr && r.block == d->memoryBlock) {
            r.changed = true;
            r.took = r.block;
            r.tookBlock = BlockOf(r.took);
            r.change(r.block);
        }
        return d->result != -1;
    }

    // Takes the outcome, closes the download, and frees as the caller what the caller took over
    // (each must still be live: a block the caller took over is never freed under it).
    static Outcome Collect(Running& r) {
        Outcome out;
        const DownloadData* d = r.record();
        out.result = d->result;
        out.detail = d->detail;
        out.contentLength = d->contentLength;
        out.pointer = r.block;
        // The body is wherever the download put it; a failed download has freed its block.
        if (r.sink != kFile && d->memoryBlock != nullptr) {
            const uint8_t* p = static_cast<const uint8_t*>(d->memoryBlock);
            out.body.assign(p, p + d->received);
            out.blockHeld = r.block == d->memoryBlock;
        }
        EXPECT_EQ(CloseDownload(r.slot), 0);
        if (r.sink == kFile) {
            std::ifstream in(r.fileName, std::ios::binary);
            out.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            in.close();
            DeleteFileA(r.fileName.c_str());
        }
        const std::set<Block> live = LiveBlocks();
        for (const Block& b : live)
            if (!r.liveBefore.count(b)) out.leftLive.insert(b);
        if (r.took) out.tookOver.insert(r.tookBlock);
        if (r.block != nullptr && r.block != r.callerBlock && !r.changed) {
            const auto held = std::find_if(live.begin(), live.end(), [&](const Block& b) { return b.first == r.block; });
            if (held != live.end())
                out.tookOver.insert(*held);
            else
                ADD_FAILURE() << "the caller's pointer holds a freed block";
        }
        for (const Block& b : out.tookOver) {
            EXPECT_TRUE(live.count(b)) << "a block the caller took over was freed under it";
            if (live.count(b)) TrackedFree(b.first);
        }
        return out;
    }

    // Starts a download and pumps until it has a result.
    static Outcome Download(const std::string& path, int method, Sink sink, const std::string& post = "",
                            void* callerBlock = nullptr, const std::function<void(void*&)>& change = nullptr,
                            int* mostHeld = nullptr, unsigned ms = 15000) {
        Running r;
        if (!Start(r, path, method, sink, post, callerBlock, change)) {
            if (r.slot != -1) CloseDownload(r.slot);
            return Outcome{};
        }
        const auto finished = [&] {
            const DownloadData* d = r.record();
            if (mostHeld && d->lineStartLength > *mostHeld) *mostHeld = d->lineStartLength;
            return Finished(r);
        };
        EXPECT_TRUE(PumpUntil(finished, ms)) << path << " never finished\n" << NetLogText();
        return Collect(r);
    }

    // Downloads /split/<cut>/<name>, whose second part the server sends only when it is let go
    // through the framed peer (see peers.py): the download has taken every byte of the first part
    // before the rest is on its way, however slowly either side runs. mostHeld: the most bytes of
    // an unfinished line the download held on any pass.
    static Outcome SplitDownload(size_t cut, const std::string& name, Sink sink, int* mostHeld) {
        const std::string key = std::to_string(cut) + "/" + name;
        Running r;
        if (!Start(r, "/split/" + key, 0, sink)) {
            if (r.slot != -1) CloseDownload(r.slot);
            return Outcome{};
        }
        const auto finished = [&] {
            const DownloadData* d = r.record();
            if (d->lineStartLength > *mostHeld) *mostHeld = d->lineStartLength;
            return Finished(r);
        };
        const unsigned char loopback[4] = {127, 0, 0, 1};
        const int release = OpenNetWorkConnection(loopback, FramePeerPort());
        EXPECT_NE(release, -1) << NetLogText();
        const std::string command = "release " + key;
        EXPECT_EQ(NetWorkSend(release, command.data(), static_cast<int>(command.size())), 0);
        // The peer answers once the first part has been sent: it is on the download's connection.
        EXPECT_TRUE(PumpUntil([&] { return finished() || GetNetWorkDataLength(release) >= 4; }));
        // Then the download takes all of it (nothing waits any more), or ends on it.
        EXPECT_TRUE(PumpUntil([&] { return finished() || GetNetWorkDataLength(r.record()->network) == -1; }));
        EXPECT_EQ(NetWorkSend(release, "go", 2), 0);
        EXPECT_TRUE(PumpUntil(finished, 15000)) << key << " never finished\n" << NetLogText();
        CloseNetWorkConnection(release);
        return Collect(r);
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
        const Outcome o = SplitDownload(n, "window", sink, &mostHeld);
        EXPECT_EQ(o.result, 0) << NetLogText();
        EXPECT_EQ(o.contentLength, 10);
        EXPECT_TRUE(o.body == body) << o.body.size();
        EXPECT_EQ(mostHeld, held);
    }
    for (size_t n : {padAt + 254, padAt + 255}) {
        SCOPED_TRACE(n);
        StartNetLogCapture();
        int mostHeld = 0;
        const Outcome o = SplitDownload(n, "overwindow", kMemory, &mostHeld);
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

TEST_F(HttpTest, DownloadsAtOnceFromOneServerEachGetTheirOwnBytes) {
    // Every download is started before any is stepped, so all are open at once to one address
    // and port. Each file has its own size and content: a download that read another's response,
    // or part of it, would show it in its bytes.
    for (int count : {2, 8}) {
        for (Sink sink : {kFile, kMemory}) {
            SCOPED_TRACE(std::to_string(count) + (sink == kFile ? " file" : " memory"));
            std::vector<std::unique_ptr<Running>> running;
            std::set<int> handles;
            for (int seed = 0; seed < count; ++seed) {
                running.push_back(std::make_unique<Running>());
                ASSERT_TRUE(Start(*running.back(), "/own-" + std::to_string(seed) + ".bin", 0, sink));
                handles.insert(running.back()->record()->network);
            }
            EXPECT_EQ(handles.size(), static_cast<size_t>(count));
            EXPECT_TRUE(PumpUntil(
                [&] {
                    bool all = true;
                    for (auto& r : running) all = Finished(*r) && all;
                    return all;
                },
                15000))
                << NetLogText();
            for (int seed = 0; seed < count; ++seed) {
                SCOPED_TRACE(seed);
                const Outcome o = Collect(*running[static_cast<size_t>(seed)]);
                const size_t size = 60000 + 7001 * static_cast<size_t>(seed);
                EXPECT_EQ(o.result, 0) << NetLogText();
                EXPECT_EQ(o.detail, -1);
                EXPECT_EQ(o.contentLength, static_cast<int>(size));
                EXPECT_TRUE(o.body == PatternBytes(size, seed)) << o.body.size();
            }
        }
    }
}

// Sends text on a framed connection to the peer's "echo" and waits for it to come back.
std::string Echo(int h, const std::string& text) {
    if (NetWorkSend(h, text.data(), static_cast<int>(text.size())) != 0) return "(not sent)";
    PumpUntil([&] { return GetNetWorkDataLength(h) >= static_cast<int>(text.size()); });
    std::string got(text.size(), '\0');
    if (NetWorkRecv(h, got.data(), static_cast<int>(got.size())) != 0) return "(nothing came back)";
    return got;
}

TEST_F(HttpTest, ADownloadLeavesTheProgramsConnectionToTheSameServerAlone) {
    // The server's port also serves framed connections. The program keeps one open there, framed
    // and with auto-close, while downloads from that port run.
    const unsigned char loopback[4] = {127, 0, 0, 1};
    const int kept = OpenNetWorkConnection(loopback, HttpPeerPort());
    ASSERT_NE(kept, -1) << NetLogText();
    ASSERT_EQ(NetWorkSend(kept, "echo", 4), 0);
    ASSERT_EQ(Echo(kept, "before"), "before");
    for (Sink sink : {kFile, kMemory}) {
        SCOPED_TRACE(sink == kFile ? "file" : "memory");
        const Outcome o = Download("/own-3.bin", 0, sink, "", nullptr, nullptr, nullptr, 3000);
        EXPECT_EQ(o.result, 0) << NetLogText();
        EXPECT_TRUE(o.body == PatternBytes(60000 + 7001 * 3, 3)) << o.body.size();
        EXPECT_EQ(GetNetWorkAcceptState(kept), 1);
        EXPECT_EQ(Echo(kept, "after"), "after");
    }
    // The program's own opens to that address and port still get the connection it keeps.
    EXPECT_EQ(OpenNetWorkConnection(loopback, HttpPeerPort()), kept);
    EXPECT_EQ(CloseNetWorkConnection(kept), 0);

    // Nor is a running download's connection handed to the program's open.
    Running r;
    ASSERT_TRUE(Start(r, "/bad/stallline", 0, kFile));
    ASSERT_TRUE(PumpUntil([&] { return r.record()->step == 2 || Finished(r); }));
    const int opened = OpenNetWorkConnection(loopback, HttpPeerPort());
    EXPECT_NE(opened, r.record()->network);
    EXPECT_NE(opened, -1);
    if (opened != r.record()->network && opened != -1) {
        ASSERT_EQ(NetWorkSend(opened, "echo", 4), 0);
        EXPECT_EQ(Echo(opened, "mine"), "mine");
        EXPECT_EQ(CloseNetWorkConnection(opened), 0);
    }
    EXPECT_EQ(r.record()->result, -1);
    Collect(r);
}

TEST_F(HttpTest, ADownloadWhoseConnectionTheProgramClosesEndsAsEnded) {
    // The peer stops inside the status line, a header line or the body and keeps the connection
    // open; the program closes the download's connection there, before the request has left, or
    // while the download waits, and opens one of its own, which takes the freed slot under another
    // check number. The download ends on its next pass as one whose connection ended, gives back
    // its block, and leaves the program's connection alone.
    struct Case {
        const char* path;
        int step;
    };
    const Case kCases[] = {{"/bad/stallstatus", 0}, {"/bad/stallstatus", 1}, {"/bad/stallline", 2}, {"/bad/stallbody", 3}};
    const unsigned char loopback[4] = {127, 0, 0, 1};
    for (const Case& c : kCases) {
        for (Sink sink : {kFile, kMemory}) {
            SCOPED_TRACE(std::string(c.path) + " step " + std::to_string(c.step) + (sink == kFile ? " file" : " memory"));
            Running r;
            ASSERT_TRUE(Start(r, c.path, 0, sink));
            const DownloadData* d = r.record();
            // Waiting there: the start of a line held, or 400 bytes of the body read.
            const auto waiting = [&] { return d->step == c.step && (d->lineStartLength > 0 || d->received == 400); };
            if (c.step > 0) {
                ASSERT_TRUE(PumpUntil([&] { return waiting() || Finished(r); }));
            }
            ASSERT_EQ(d->result, -1);
            const int closed = d->network;
            EXPECT_EQ(CloseNetWorkConnection(closed), 0);
            const int mine = OpenNetWorkConnection(loopback, HttpPeerPort());
            ASSERT_NE(mine, -1) << NetLogText();
            EXPECT_EQ(HandleSlot(mine), HandleSlot(closed));
            EXPECT_NE(mine, closed);
            ASSERT_EQ(NetWorkSend(mine, "echo", 4), 0);
            PumpNetworkOnce();
            EXPECT_EQ(d->result, 2);
            EXPECT_EQ(d->detail, 3);
            EXPECT_EQ(Echo(mine, "mine"), "mine");
            EXPECT_EQ(CloseNetWorkConnection(mine), 0);
            const Outcome o = Collect(r);
            EXPECT_FALSE(o.blockHeld);
            EXPECT_EQ(o.pointer, nullptr);
        }
    }
}

TEST_F(HttpTest, NoBlockOfADownloadIsLeftWithoutAnOwner) {
    // The caller's pointer may start with a block of the caller's own, which is never the
    // download's to free. The caller may clear or move its pointer once the download has put its
    // block there: that block is the caller's from then on, and neither a later Content-Length nor
    // a failure frees it; a block the download makes after that never reaches the caller and goes
    // with the download. Otherwise a later length or a failure takes back the block the pointer
    // still holds.
    enum Change { kUntouched, kCleared, kMoved };
    enum Pointer { kCallers, kNone, kDownloads, kMovedTo };  // what the pointer holds afterwards
    struct Case {
        const char* path;
        bool callersFirst;  // the pointer starts with a block of the caller's
        Change change;
        int result;
        int body;         // bytes of the pattern the download's block holds at the end
        Pointer pointer;
        size_t tookOver;  // blocks of the download's that are the caller's at the end
    };
    const Case kCases[] = {
        {"/size-missing.bin", true, kUntouched, 2, 0, kCallers, 0},  // fails before any length
        {"/bad/truncated", true, kUntouched, 2, 0, kNone, 0},        // fails after its block went there
        {"/bad/twolengths", true, kUntouched, 0, 10, kDownloads, 1},  // replaces its first block
        {"/bad/twolengths", false, kCleared, 0, 10, kNone, 1},
        {"/bad/twolengths", false, kMoved, 0, 10, kMovedTo, 1},
        {"/bad/truncated", false, kCleared, 2, 0, kNone, 1},
        {"/bad/truncated", false, kMoved, 2, 0, kMovedTo, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.callersFirst) + " " + std::to_string(c.change));
        void* callers = c.callersFirst ? TrackedAlloc(64, __FILE__, __LINE__) : nullptr;
        const Block callersBlock = callers ? BlockOf(callers) : Block{};
        char movedTo[16];
        std::function<void(void*&)> change;
        if (c.change != kUntouched) change = [&](void*& p) { p = c.change == kMoved ? movedTo : nullptr; };
        const Outcome o = Download(c.path, 0, kMemory, "", callers, change);
        EXPECT_EQ(o.result, c.result);
        EXPECT_TRUE(o.body == PatternBytes(static_cast<size_t>(c.body))) << o.body.size();
        EXPECT_EQ(o.pointer == callers && callers, c.pointer == kCallers);
        EXPECT_EQ(o.pointer == nullptr, c.pointer == kNone);
        EXPECT_EQ(o.blockHeld, c.pointer == kDownloads);
        EXPECT_EQ(o.pointer == movedTo, c.pointer == kMovedTo);
        // What is left allocated of the download is exactly what the caller took over, and the
        // caller's own block is still there.
        EXPECT_EQ(o.leftLive, o.tookOver);
        EXPECT_EQ(o.tookOver.size(), c.tookOver);
        if (callers) {
            const bool callersLive = LiveBlocks().count(callersBlock) == 1;
            EXPECT_TRUE(callersLive);
            if (callersLive) TrackedFree(callers);
        }
    }
}

}  // namespace
