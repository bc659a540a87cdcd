// QVA format primitives: header parsing, search-name keys, the scrambling key and the LZ decoder.
// No state. Called by the archive reader, and by the test-side writer and the fuzzers.
#include "file/qva_format.h"

#include "base/strutil.h"

void QvaParseHeader(const uint8_t* b, QvaHeader* h) {
    h->Magic[0] = static_cast<char>(b[0]);
    h->Magic[1] = static_cast<char>(b[1]);
    h->Version = QvaGetU16(b + 2);
    h->TableSize = QvaGetU32(b + 4);
    h->DataOffset = QvaGetU32(b + 8);
    h->TableOffset = QvaGetU32(b + 12);
    h->FileTableOffset = QvaGetU32(b + 16);
    h->DirTableOffset = QvaGetU32(b + 20);
}

int QvaNameKey(const char* component, QvaNameKeyRecord* key, int* length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(component);
    size_t n = 0;
    uint16_t check = 0;
    bool tooLong = false;
    auto put = [&](unsigned char c) {
        if (n + 1 > static_cast<size_t>(kQvaSearchNameMax) - 1) {  // room for at least one zero byte
            tooLong = true;
        } else {
            key->Name[n] = c;
        }
        ++n;
        check = static_cast<uint16_t>(check + c);
    };
    while (*p != '\0' && *p != '/' && *p != '\\') {
        if (IsSjisLead(*p) && p[1] != '\0') {
            put(p[0]);
            put(p[1]);
            p += 2;
        } else {
            unsigned char c = *p++;
            if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
            put(c);
        }
    }
    if (length) *length = static_cast<int>(n);
    if (tooLong) {
        MemFill(key->Name, 0, 4);
        key->Count = 0;
        key->Check = 0;
        return 0;
    }
    const size_t words = (n + 4) / 4;
    MemFill(key->Name + n, 0, words * 4 - n);
    key->Count = static_cast<uint16_t>(words);
    key->Check = check;
    return 0;
}

// The fixed constants of the key. Archives made with them must stay readable: never change these.
//   first key without a key text: twelve bytes 0xA7; second (fallback) key: twelve bytes 0x3D;
//   key byte i then becomes rotate-left(b, (3i + 1) mod 8) XOR kQvaKeyMask[i].
static constexpr uint8_t kQvaFirstFill = 0xA7;
static constexpr uint8_t kQvaSecondFill = 0x3D;
static constexpr uint8_t kQvaKeyMask[kQvaKeySize] = {0x3C, 0x9A, 0x51, 0xE7, 0x0D, 0x86,
                                                    0x2B, 0xF4, 0x68, 0xC1, 0x17, 0xBE};

static void TransformKey(uint8_t* key) {
    for (int i = 0; i < kQvaKeySize; ++i) {
        const unsigned r = static_cast<unsigned>(3 * i + 1) & 7u;
        const unsigned b = key[i];
        const uint8_t rotated = static_cast<uint8_t>(r ? ((b << r) | (b >> (8 - r))) : b);
        key[i] = static_cast<uint8_t>(rotated ^ kQvaKeyMask[i]);
    }
}

void QvaMakeKey(const char* keyText, uint8_t* key) {
    const size_t textLength = keyText ? StrLength(keyText) : 0;
    for (int i = 0; i < kQvaKeySize; ++i) {
        key[i] = textLength ? static_cast<uint8_t>(keyText[static_cast<size_t>(i) % textLength]) : kQvaFirstFill;
    }
    TransformKey(key);
}

void QvaMakeSecondKey(uint8_t* key) {
    MemFill(key, kQvaSecondFill, kQvaKeySize);
    TransformKey(key);
}

void QvaDescramble(void* buffer, size_t length, uint32_t phase, const uint8_t* key) {
    // The key pattern repeats every 12 bytes, so 24 bytes (three 64-bit words) at a time line up.
    uint8_t pattern[24];
    for (uint32_t j = 0; j < sizeof pattern; ++j) pattern[j] = key[(phase % kQvaKeySize + j) % kQvaKeySize];
    uint64_t words[3];
    MemCopy(words, pattern, sizeof words);
    uint8_t* p = static_cast<uint8_t*>(buffer);
    size_t i = 0;
    for (; i + sizeof pattern <= length; i += sizeof pattern) {
        uint64_t x[3];
        MemCopy(x, p + i, sizeof x);
        x[0] ^= words[0];
        x[1] ^= words[1];
        x[2] ^= words[2];
        MemCopy(p + i, x, sizeof x);
    }
    for (size_t k = 0; i < length; ++i, ++k) p[i] ^= pattern[k];
}

void QvaComplementBytes(void* buffer, size_t length) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

// Copies a match as if byte by byte: a length above the distance repeats the last distance bytes.
// The repeated part is built by doubling, each block copied from as far back as its own size.
static void CopyMatch(uint8_t* dst, size_t distance, size_t length) {
    const uint8_t* src = dst - distance;
    if (length <= distance) {
        MemCopy(dst, src, length);
        return;
    }
    MemCopy(dst, src, distance);
    size_t done = distance;
    while (done < length) {
        const size_t n = done < length - done ? done : length - done;
        MemCopy(dst + done, dst + done - (done / distance) * distance, n);
        done += n;
    }
}

int64_t QvaDecode(const uint8_t* packed, size_t available, uint8_t* output, size_t outputSize) {
    if (available < kQvaPackedHeaderSize) return -1;
    const uint32_t decoded = QvaGetU32(packed);
    const uint32_t packedSize = QvaGetU32(packed + 4);
    const uint8_t escape = packed[8];
    if (!output) return decoded;
    if (packedSize < kQvaPackedHeaderSize || packedSize > available || decoded > outputSize) return -1;

    const uint8_t* in = packed + kQvaPackedHeaderSize;
    const uint8_t* const end = packed + packedSize;
    size_t out = 0;
    size_t lastDistance = 0;
    while (in < end) {
        if (*in != escape) {
            // A run of literals up to the next escape byte, copied at once.
            const uint8_t* stop = in;
            while (stop < end && *stop != escape) ++stop;
            const size_t run = static_cast<size_t>(stop - in);
            if (run > decoded - out) return -1;
            MemCopy(output + out, in, run);
            out += run;
            in = stop;
            continue;
        }
        ++in;
        if (in >= end) return -1;
        unsigned c = *in++;
        if (c == escape) {
            if (out >= decoded) return -1;
            output[out++] = escape;
            continue;
        }
        if (c > escape) --c;
        size_t length = c >> 3;
        if (c & 4) {
            if (in >= end) return -1;
            length |= static_cast<size_t>(*in++) << 5;
        }
        length += 4;
        size_t distance;
        const unsigned selector = c & 3;
        if (selector == 3) {
            // No distance bytes: one beyond the previous match's distance. Meaningless before any
            // match, so a stream that starts with it is refused.
            if (lastDistance == 0) return -1;
            distance = lastDistance + 1;
        } else {
            const size_t bytes = selector + 1;
            if (static_cast<size_t>(end - in) < bytes) return -1;
            size_t field = 0;
            for (size_t k = 0; k < bytes; ++k) field |= static_cast<size_t>(in[k]) << (8 * k);
            in += bytes;
            distance = field + 1;
        }
        if (distance > out || length > decoded - out) return -1;
        CopyMatch(output + out, distance, length);
        out += length;
        lastDistance = distance;
    }
    if (out != decoded) return -1;
    return decoded;
}
