// Memory streams and the stream tables.
#include <gtest/gtest.h>

#include <cstring>

#include "file/stream.h"

namespace {

TEST(MemStream, ReadsWholeElementsThenTheTailThenTheEnd) {
    uint8_t data[10];
    for (int i = 0; i < 10; ++i) data[i] = static_cast<uint8_t>(i + 1);
    const StreamHandle s = OpenMemStream(data, 10);
    ASSERT_NE(s, 0);
    uint8_t buf[12] = {};
    EXPECT_EQ(ReadMemStream(buf, 4, 3, s), 2);
    EXPECT_EQ(TellMemStream(s), 8);
    EXPECT_EQ(IsMemStreamEof(s), 0);
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(ReadMemStream(buf, 4, 1, s), 1);  // the two bytes left count as one element
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(buf[1], 10);
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(TellMemStream(s), 10);
    EXPECT_EQ(IsMemStreamEof(s), 0);  // reaching the end is not reading at it
    EXPECT_EQ(ReadMemStream(buf, 4, 1, s), 0);
    EXPECT_EQ(IsMemStreamEof(s), 1);
    EXPECT_EQ(SeekMemStream(s, 0, 0), 0);
    EXPECT_EQ(IsMemStreamEof(s), 0);
    EXPECT_EQ(ReadMemStream(buf, 1, 0, s), 0);  // a count of zero reads nothing
    EXPECT_EQ(ReadMemStream(buf, 0, 5, s), 0);
    EXPECT_EQ(TellMemStream(s), 0);
    // Huge size x count that would wrap: whole elements that fit, no overrun.
    EXPECT_EQ(ReadMemStream(buf, 2, SIZE_MAX / 2 + 2, s), 5);
    EXPECT_EQ(IsMemStreamIdle(s), 1);
    EXPECT_EQ(CloseMemStream(s), 0);
}

TEST(MemStream, SeeksClampToTheBlock) {
    uint8_t data[10] = {};
    const StreamHandle s = OpenMemStream(data, 10);
    SeekMemStream(s, 5, 2);
    EXPECT_EQ(TellMemStream(s), 10);
    SeekMemStream(s, -3, 0);
    EXPECT_EQ(TellMemStream(s), 0);
    SeekMemStream(s, 4, 0);
    SeekMemStream(s, 3, 1);
    EXPECT_EQ(TellMemStream(s), 7);
    SeekMemStream(s, -2, 2);
    EXPECT_EQ(TellMemStream(s), 8);
    SeekMemStream(s, 0x7FFFFFFF, 1);  // no wrap-around
    EXPECT_EQ(TellMemStream(s), 10);
    CloseMemStream(s);
}

TEST(MemStream, EmptyBlockAndWrites) {
    const StreamHandle empty = OpenMemStream(nullptr, 0);
    uint8_t buf[4];
    EXPECT_EQ(ReadMemStream(buf, 1, 4, empty), 0);
    EXPECT_EQ(IsMemStreamEof(empty), 1);
    CloseMemStream(empty);

    uint8_t block[5] = {};
    const StreamHandle s = OpenMemStream(block, 5);
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(WriteMemStream(src, 2, 3, s), 2);  // whole elements only, no partial element
    EXPECT_EQ(TellMemStream(s), 4);
    EXPECT_EQ(block[3], 4);
    EXPECT_EQ(block[4], 0);
    EXPECT_EQ(WriteMemStream(src, 2, 1, s), 0);  // one byte left: not a whole element
    SeekMemStream(s, 0, 2);
    EXPECT_EQ(WriteMemStream(src, 1, 1, s), 0);
    EXPECT_EQ(IsMemStreamEof(s), 1);
    CloseMemStream(s);
}

TEST(StreamFuncs, TablesForwardToTheirOperations) {
    InitStreamFuncs();
    uint8_t data[3] = {7, 8, 9};
    DataStream ds{g_MemStreamFuncs, OpenMemStream(data, 3)};
    uint8_t b[3];
    EXPECT_EQ(ds.Funcs.Read(b, 1, 3, ds.Handle), 3);
    EXPECT_EQ(ds.Funcs.Read(b, 1, 1, ds.Handle), 0);
    EXPECT_NE(ds.Funcs.Eof(ds.Handle), 0);
    EXPECT_NE(ds.Funcs.IdleCheck(ds.Handle), 0);
    EXPECT_EQ(ds.Funcs.Close(ds.Handle), 0);
    EXPECT_NE(g_FileStreamFuncs.Tell, nullptr);
}

}  // namespace
