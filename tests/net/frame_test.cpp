#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/frame.h"

namespace {

// A byte stream that hands out only what has "arrived" so far; a recv that finds nothing waiting
// answers -1 as a non-blocking socket would.
struct Stream {
    std::string bytes;
    size_t arrived = 0;
    size_t taken = 0;
};

int StreamRecv(void* context, char* buf, int length) {
    Stream* s = static_cast<Stream*>(context);
    const size_t waiting = s->arrived - s->taken;
    if (waiting == 0) return -1;
    const size_t n = waiting < static_cast<size_t>(length) ? waiting : static_cast<size_t>(length);
    s->bytes.copy(buf, n, s->taken);
    s->taken += n;
    return static_cast<int>(n);
}

std::string Frame(const std::string& payload) {
    const size_t n = payload.size();
    std::string out{static_cast<char>(n & 255), static_cast<char>((n >> 8) & 255), static_cast<char>((n >> 16) & 255),
                    static_cast<char>((n >> 24) & 255)};
    return out + payload;
}

std::string TakeAll(FrameReceiver* r) {
    std::string out(static_cast<size_t>(r->completeBytes), '\0');
    EXPECT_EQ(TakeFrameBytes(r, out.data(), static_cast<int>(out.size()), 0), 0);
    return out;
}

}  // namespace

TEST(Frames, ReassembledAtEveryTwoWaySplit) {
    const std::string payloads[] = {"hello", "", std::string(300, 'x'), "z"};
    std::string wire, expected;
    for (const auto& p : payloads) {
        wire += Frame(p);
        expected += p;
    }
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        FrameReceiver r{};
        Stream s{wire};
        s.arrived = cut;
        ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
        s.arrived = wire.size();
        ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
        // One call may stop after each completed message, as the socket code calls again per event.
        while (s.taken < wire.size()) ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
        EXPECT_EQ(r.missing, 0);
        EXPECT_EQ(TakeAll(&r), expected);
        FreeFrameReceiver(&r);
    }
}

TEST(Frames, HeaderInPiecesAndCutMessageAreNotCounted) {
    const std::string wire = Frame("abcdefgh");
    FrameReceiver r{};
    Stream s{wire};
    for (size_t n = 1; n < wire.size(); ++n) {
        s.arrived = n;
        ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
        EXPECT_EQ(r.completeBytes, 0) << n;
        if (n < 4) {
            // Taken off the stream as it arrives (a socket would report bytes left there again at
            // once), but no message starts before the whole header is in.
            EXPECT_EQ(s.taken, n);
            EXPECT_EQ(r.missing, 0);
            EXPECT_EQ(GetRingBufferDataLength(&r.ring), 0);
        }
    }
    char buf[8];
    EXPECT_EQ(r.missing, 1);
    EXPECT_EQ(TakeFrameBytes(&r, buf, 8, 0), -1) << "only 7 bytes are buffered";
    s.arrived = wire.size();
    ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
    EXPECT_EQ(r.completeBytes, 8);
    EXPECT_EQ(TakeAll(&r), "abcdefgh");
    FreeFrameReceiver(&r);
}

TEST(Frames, OnlyBytesOfWholeMessagesAreHandedOut) {
    // The bytes of a message still arriving wait in the ring behind the whole ones: neither a take
    // nor a peek reaches into them, and the count of whole bytes never drops below 0.
    struct Case {
        const char* name;
        std::string wire;
        std::string whole;  // the payloads of the messages that are complete
        int beyond;         // a length that reaches into the unfinished message
        std::string rest;   // what completes the unfinished message
        std::string message;  // the unfinished message's payload
    };
    const std::string forty = std::string("0123456789") + "0123456789" + "0123456789" + "0123456789";
    const std::string hundred = forty + std::string(60, 'r');
    const Case cases[] = {
        {"3 of 10 announced bytes", Frame("0123456789").substr(0, 7), "", 3, "3456789", "0123456789"},
        {"a whole message, then 40 of 100", Frame("abc") + Frame(hundred).substr(0, 44), "abc", 43,
         Frame(hundred).substr(44), hundred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReceiver r{};
        Stream s{c.wire, c.wire.size()};
        while (s.taken < s.arrived) ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
        ASSERT_EQ(r.completeBytes, static_cast<int>(c.whole.size()));
        const int buffered = GetRingBufferDataLength(&r.ring);
        ASSERT_GE(buffered, c.beyond);
        std::string out(static_cast<size_t>(c.beyond), '\0');
        for (int peek : {1, 0}) {
            SCOPED_TRACE(peek);
            EXPECT_EQ(TakeFrameBytes(&r, out.data(), c.beyond, peek), -1);
            EXPECT_EQ(TakeFrameBytes(&r, out.data(), static_cast<int>(c.whole.size()) + 1, peek), -1);
            EXPECT_EQ(r.completeBytes, static_cast<int>(c.whole.size()));
            EXPECT_EQ(GetRingBufferDataLength(&r.ring), buffered);
        }
        EXPECT_EQ(TakeAll(&r), c.whole);
        EXPECT_EQ(TakeFrameBytes(&r, out.data(), 1, 0), -1);
        EXPECT_EQ(r.completeBytes, 0);
        // Once the rest has come, the message is handed out whole.
        s.bytes += c.rest;
        s.arrived = s.bytes.size();
        while (s.taken < s.arrived) ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
        EXPECT_EQ(TakeAll(&r), c.message);
        FreeFrameReceiver(&r);
    }
}

TEST(Frames, OversizedAnnouncementsAreRefused) {
    struct Case {
        unsigned int length;
        int bufferedBefore;
    };
    const Case cases[] = {{0xFFFFFFFFu, 0}, {0x80000000u, 0}, {kMaxFrameBuffered + 1u, 0}, {kMaxFrameBuffered - 10u, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string wire = Frame(std::string(static_cast<size_t>(c.bufferedBefore), 'a'));
        const unsigned int n = c.length;
        wire += std::string{static_cast<char>(n & 255), static_cast<char>((n >> 8) & 255),
                            static_cast<char>((n >> 16) & 255), static_cast<char>(n >> 24)} + "tail";
        FrameReceiver r{};
        Stream s{wire, wire.size()};
        int result = 0;
        for (int i = 0; i < 4 && result == 0; ++i) result = ReceiveFrames(&r, StreamRecv, &s);
        EXPECT_EQ(result, -1);
        EXPECT_LE(r.ring.capacity, c.bufferedBefore + 1000);
        FreeFrameReceiver(&r);
    }
}

TEST(Frames, FloodOfEmptyAndTinyFramesStaysBounded) {
    std::string wire;
    for (int i = 0; i < 20000; ++i) wire += Frame(i % 2 ? "" : "q");
    FrameReceiver r{};
    Stream s{wire, wire.size()};
    while (s.taken < wire.size()) ASSERT_EQ(ReceiveFrames(&r, StreamRecv, &s), 0);
    EXPECT_EQ(r.completeBytes, 10000);
    EXPECT_LE(r.ring.capacity, 10000 + 1000 + 1);
    FreeFrameReceiver(&r);
}

namespace {

// A send side that takes at most `limit` bytes per call and nothing once `budget` is spent.
struct Sink {
    std::string out;
    int limit = 1;
    int budget = 1 << 30;
};

int SinkSend(void* context, const char* buf, int length) {
    Sink* k = static_cast<Sink*>(context);
    int n = length < k->limit ? length : k->limit;
    if (n > k->budget) n = k->budget;
    if (n <= 0) return -1;
    k->out.append(buf, static_cast<size_t>(n));
    k->budget -= n;
    return n;
}

}  // namespace

TEST(Frames, QueuedSendsTravelAsOneMessageWhateverTheSendSize) {
    for (int limit = 1; limit <= 14; ++limit) {
        SCOPED_TRACE(limit);
        FrameSender snd{};
        Sink k;
        k.limit = limit;
        k.budget = 0;  // the first payload cannot leave yet
        ASSERT_EQ(WriteRingBuffer(&snd.ring, "abc", 3), 0);
        SendFrames(&snd, SinkSend, &k);
        ASSERT_EQ(WriteRingBuffer(&snd.ring, "defgh", 5), 0);
        k.budget = 1 << 30;
        for (int i = 0; i < 40 && (snd.toSend || snd.headerPending || snd.ring.dataLength); ++i)
            SendFrames(&snd, SinkSend, &k);
        EXPECT_EQ(k.out, Frame("abcdefgh"));
        FreeFrameSender(&snd);
    }
}

TEST(Frames, RingWrapsAroundKeepingOrder) {
    RingBuffer ring{};
    ASSERT_EQ(WriteRingBuffer(&ring, "0123456789", 10), 0);
    const int capacity = ring.capacity;
    std::string expected;
    char buf[1000];
    // Keep the ring nearly full so writes wrap past its end without it growing.
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(ReadRingBuffer(&ring, buf, 7, 0), 0);
        const std::string chunk(7, static_cast<char>('a' + round % 26));
        ASSERT_EQ(WriteRingBuffer(&ring, chunk.data(), 7), 0);
        expected = (expected + chunk);
    }
    EXPECT_EQ(ring.capacity, capacity);
    std::string all(static_cast<size_t>(ring.dataLength), '\0');
    ASSERT_EQ(ReadRingBuffer(&ring, all.data(), ring.dataLength, 1), 0);
    EXPECT_EQ(all, ("0123456789" + expected).substr(1400));
    FreeRingBuffer(&ring);
}
