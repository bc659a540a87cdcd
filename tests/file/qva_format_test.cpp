// The QVA format primitives: the decoder against hand-made code streams, search-name keys, the
// fixed scrambling keys, and round trips through the test writer's packer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "file/qva_format.h"
#include "qva_writer.h"

namespace {

// Lays out a block as the decoder reads it: bytes 0–3 hold the decoded size little-endian, bytes
// 4–7 the packed size, byte 8 the escape, then the code stream. The packed size counts the 9-byte
// header, so four code bytes give 13.
std::vector<uint8_t> Block(uint32_t decoded, uint8_t escape, std::vector<uint8_t> code) {
    std::vector<uint8_t> b = {0, 0, 0, 0, 0, 0, 0, 0, escape};
    const uint32_t packed = static_cast<uint32_t>(code.size() + 9);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(decoded >> (8 * i));
        b[4 + i] = static_cast<uint8_t>(packed >> (8 * i));
    }
    b.insert(b.end(), code.begin(), code.end());
    return b;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& block, int64_t* result) {
    // The buffer is sized from the block's own decoded-size field, plus 16 bytes of 0xEE that lie
    // past the capacity handed to QvaDecode.
    std::vector<uint8_t> out(QvaGetU32(block.data()) + 16, 0xEE);
    *result = QvaDecode(block.data(), block.size(), out.data(), out.size() - 16);
    // A negative result leaves an empty vector; otherwise only the bytes the decoder reports as
    // written are kept, and the slack is dropped.
    out.resize(*result < 0 ? 0 : static_cast<size_t>(*result));
    return out;
}

struct DecodeCase {
    const char* what;
    std::vector<uint8_t> block;
    std::vector<uint8_t> expected;
};

TEST(QvaDecode, HandMadeStreams) {
    const std::vector<uint8_t> a38(38, 'a');
    // Traces: F0 00 02 copies 4 bytes from 3 back, so the seventh byte is read from the match's
    // own output. F0 00 01 copies "bcbc" from 2 back; then F0 03 copies 4 more from 3 back, giving
    // "cbcc". In the third case 0x11 0x01 adds six bytes from 2 back after "ab", which is 8 in
    // all.
    const DecodeCase cases[] = {
        {"doubled escape is a literal escape", Block(3, 0xF0, {0x41, 0xF0, 0xF0, 0x42}), {0x41, 0xF0, 0x42}},
        {"length 4 distance 3 overlaps its own output", Block(7, 0xF0, {0x41, 0x42, 0x43, 0xF0, 0x00, 0x02}),
         {0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41}},
        {"code above the escape is one less: 0x11 is code 0x10, length 6",
         Block(8, 0x10, {'a', 'b', 0x10, 0x11, 0x01}), {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
        {"code below the escape stays: 0x0E has a length byte and three distance bytes",
         Block(38, 0x10, {'a', 0x10, 0x0E, 0x01, 0x00, 0x00, 0x00}), a38},
        {"selector 3 reuses the previous distance plus one",
         Block(11, 0xF0, {'a', 'b', 'c', 0xF0, 0x00, 0x01, 0xF0, 0x03}),
         {'a', 'b', 'c', 'b', 'c', 'b', 'c', 'c', 'b', 'c', 'c'}},
        {"empty stream", Block(0, 0x00, {}), {}},
    };
    // Checks both the returned count and the bytes, and each failure is labelled with its case
    // text.
    for (const DecodeCase& c : cases) {
        int64_t r = 0;
        const std::vector<uint8_t> out = Decode(c.block, &r);
        EXPECT_EQ(r, static_cast<int64_t>(c.expected.size())) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(QvaDecode, MalformedStreamsAreRefused) {
    // Only the -1 result is checked here, so every expected vector is left empty.
    const DecodeCase cases[] = {
        {"distance before the output start", Block(5, 0xF0, {'a', 0xF0, 0x00, 0x05}), {}},
        {"distance 1 with nothing written yet", Block(4, 0xF0, {0xF0, 0x00, 0x00}), {}},
        {"selector 3 before any match", Block(4, 0xF0, {'a', 0xF0, 0x03}), {}},
        {"more literals than the decoded size", Block(2, 0xF0, {'a', 'b', 'c'}), {}},
        {"match beyond the decoded size", Block(4, 0xF0, {'a', 0xF0, 0x00, 0x00}), {}},
        {"escape cut off at the end", Block(2, 0xF0, {'a', 0xF0}), {}},
        {"length byte missing", Block(40, 0xF0, {'a', 0xF0, 0x04}), {}},
        {"distance bytes missing", Block(40, 0xF0, {'a', 'b', 'c', 0xF0, 0x02, 0x00}), {}},
        {"fewer bytes than promised", Block(9, 0xF0, {'a', 'b'}), {}},
    };
    for (const DecodeCase& c : cases) {
        int64_t r = 0;
        Decode(c.block, &r);
        EXPECT_EQ(r, -1) << c.what;
    }
    // Header sizes that disagree with the block or the output.
    std::vector<uint8_t> b = Block(3, 0xF0, {'a', 'b', 'c'});
    uint8_t out[8];
    // Cutting one byte leaves the header's packed size of 12 one past the length given.
    EXPECT_EQ(QvaDecode(b.data(), b.size() - 1, out, sizeof out), -1);  // packed size beyond the block
    EXPECT_EQ(QvaDecode(b.data(), b.size(), out, 2), -1);               // output too small
    EXPECT_EQ(QvaDecode(b.data(), 8, out, sizeof out), -1);             // shorter than its header
    // Only the low byte changes; the other three are already zero because the packed size was 12.
    b[4] = 5;                                                           // packed size below 9
    EXPECT_EQ(QvaDecode(b.data(), b.size(), out, sizeof out), -1);
    EXPECT_EQ(QvaDecode(b.data(), b.size(), nullptr, 0), 3);  // null output: the decoded size only
}

// The output buffer is exactly the input size with no slack, so a correct decode must fill it
// exactly. The packed size goes out through the pointer so callers can bound the compression.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& data, size_t* packedSize) {
    const std::vector<uint8_t> packed = QvaPack(data.data(), data.size());
    *packedSize = packed.size();
    std::vector<uint8_t> out(data.size());
    const int64_t r = QvaDecode(packed.data(), packed.size(), out.data(), out.size());
    EXPECT_EQ(r, static_cast<int64_t>(data.size()));
    return out;
}

TEST(QvaDecode, RoundTripsThroughThePacker) {
    // A fixed seed makes every generated input the same on each run.
    std::mt19937 rng(12345);
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<uint8_t> noise(5000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    inputs.push_back(noise);  // every byte value, escapes included
    inputs.push_back(std::vector<uint8_t>(20000, 0x41));  // one long run: distance 1, lengths up to 8195
    std::vector<uint8_t> period;
    for (int i = 0; i < 3000; ++i) period.push_back(static_cast<uint8_t>("abcdefg"[i % 7]));
    inputs.push_back(period);  // length far above the distance
    std::vector<uint8_t> far(70000);
    for (auto& b : far) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> twice = far;
    twice.insert(twice.end(), far.begin(), far.end());
    inputs.push_back(twice);  // distances that need three bytes
    // Two hundred inputs of 0 to 599 bytes, so the empty input is possible. About a quarter of the
    // bytes are random and the rest come from 'x', 'y' and 'z', which mixes short matches with
    // literals.
    for (int n = 0; n < 200; ++n) {
        std::vector<uint8_t> mixed(rng() % 600);
        for (auto& b : mixed) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 'x' + rng() % 3);
        inputs.push_back(mixed);
    }
    for (const auto& in : inputs) {
        size_t packed = 0;
        EXPECT_EQ(RoundTrip(in, &packed), in);
    }
    // The run is packed again only to measure its size; its bytes were already compared in the
    // loop.
    size_t runPacked = 0;
    RoundTrip(std::vector<uint8_t>(20000, 0x41), &runPacked);
    EXPECT_LT(runPacked, 40u);  // three or four codes of the longest length
    size_t farPacked = 0;
    RoundTrip(twice, &farPacked);
    // The first 70000 random bytes barely compress, so the bound of 105000 holds only if most of
    // the second copy is coded as matches reaching back 70000 bytes.
    EXPECT_LT(farPacked, 70000u + 70000u / 2);
}

TEST(QvaNameKey, SearchNamesAndChecks) {
    QvaNameKeyRecord key;
    int length = -1;
    // The check is the sum of the upper-cased bytes: 'A'+'B'+'C'+'D' = 65+66+67+68 = 266 = 0x10A.
    QvaNameKey("abcd", &key, &length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(key.Count, 2);
    EXPECT_EQ(key.Check, 0x010A);
    EXPECT_EQ(std::vector<uint8_t>(key.Name, key.Name + 8), (std::vector<uint8_t>{'A', 'B', 'C', 'D', 0, 0, 0, 0}));

    QvaNameKey("a", &key, &length);
    EXPECT_EQ(key.Count, 1);
    EXPECT_EQ(key.Check, 0x41);
    EXPECT_EQ(std::vector<uint8_t>(key.Name, key.Name + 4), (std::vector<uint8_t>{'A', 0, 0, 0}));

    // An empty name still reports one in Count.
    QvaNameKey("", &key, &length);
    EXPECT_EQ(key.Count, 1);
    EXPECT_EQ(length, 0);
    // The reported length counts only the three bytes before the backslash.
    QvaNameKey("abc\\def", &key, &length);  // the component ends at the separator
    EXPECT_EQ(length, 3);
    EXPECT_EQ(key.Count, 1);

    // The trail byte 0x61 of a double-byte character is not upper-cased, and adds to the check.
    QvaNameKey("\x83\x61z", &key, &length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::vector<uint8_t>(key.Name, key.Name + 4), (std::vector<uint8_t>{0x83, 0x61, 'Z', 0}));
    // 0x83 + 0x61 + 0x5A: the trail byte is summed as it stands, not as 0x41.
    EXPECT_EQ(key.Check, 0x83 + 0x61 + 'Z');

    // The writer's independent form agrees.
    std::vector<uint8_t> search;
    uint16_t check = 0;
    // Only the check is compared; the writer's search bytes are not.
    QvaWriterSearchName("\x83\x61z", &search, &check);
    EXPECT_EQ(check, key.Check);
}

TEST(QvaKey, FixedKeysNeverChange) {
    // Archives already made depend on these bytes.
    uint8_t key[kQvaKeySize];
    // A null text gives the default key. Only its first 12 bytes are pinned.
    QvaMakeKey(nullptr, key);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 12),
              (std::vector<uint8_t>{0x73, 0xE0, 0x82, 0x79, 0xF9, 0x21, 0x16, 0x1D, 0x27, 0xBB, 0xC4, 0x20}));
    // Called on the buffer that still holds the default key.
    QvaMakeSecondKey(key);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 12),
              (std::vector<uint8_t>{0x46, 0x49, 0xCF, 0x13, 0xAA, 0xBB, 0xC2, 0xBB, 0x12, 0x12, 0x89, 0x4A}));
    QvaMakeKey("ab", key);  // a short text repeats
    EXPECT_EQ(std::vector<uint8_t>(key, key + 12),
              (std::vector<uint8_t>{0xFE, 0xBC, 0xE1, 0x6E, 0x21, 0xE4, 0x20, 0x6C, 0xAA, 0xE7, 0xA7, 0x37}));
}

TEST(QvaKey, DescramblePhaseFollowsTheFileOffset) {
    uint8_t key[kQvaKeySize];
    QvaMakeKey(nullptr, key);
    std::vector<uint8_t> plain(40);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> file = plain;
    // Descrambling the whole file from offset 0 applies the key by position, so the same call also
    // scrambles.
    QvaDescramble(file.data(), file.size(), 0, key);
    EXPECT_EQ(file[13], plain[13] ^ key[1]);  // offset 13 uses key byte 1
    std::vector<uint8_t> piece(file.begin() + 13, file.begin() + 31);
    // Descrambling the slice again, given its file offset 13, restores the plain bytes. This shows
    // that the key phase comes from the offset argument and not from the buffer start.
    QvaDescramble(piece.data(), piece.size(), 13, key);
    EXPECT_EQ(piece, std::vector<uint8_t>(plain.begin() + 13, plain.begin() + 31));

    std::vector<uint8_t> c = {0x00, 0xFF, 0x5A};
    // Each byte is inverted bit by bit, so 0x5A becomes 0xA5.
    QvaComplementBytes(c.data(), c.size());
    EXPECT_EQ(c, (std::vector<uint8_t>{0xFF, 0x00, 0xA5}));
}

}  // namespace
