// The QVA archive format: byte layout, scrambling key, search-name keys and the LZ decoder. Pure
// code with no state; used by the archive reader (qva_archive.cpp) and by the test-side writer.
//
// Layout (all integers little-endian; every byte of the file XOR-ed with key[file offset % 12]):
//   header (24 bytes at 0): "QV", u16 version (0..3), u32 table-block size, u32 data-area offset,
//     u32 table-block offset, u32 file-table offset and u32 directory-table offset inside the block.
//   file entry (40 bytes in versions 0 and 1, 44 from 2): u32 name offset (in the block), u32 Win32
//     attributes (0x10 folder), u64 creation, last-access and last-write FILETIMEs, u32 data offset
//     (file: from the data area; folder: its directory record in the directory table), u32 size,
//     [u32 packed size including the 9-byte packed header, 0xFFFFFFFF when stored].
//   directory record (16 bytes, the root's first): u32 unused, u32 parent record (0xFFFFFFFF for
//     the root), u32 entry count, u32 first file entry (offset in the file table).
//   name entry: u16 n, u16 check (sum of the search-name bytes), n*4 bytes search name (upper-cased,
//     1..4 zero bytes of padding), the stored name NUL-terminated.
//   packed data: u32 decoded size, u32 packed size (9 included), u8 escape, then the code stream.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kQvaHeaderSize = 24;
constexpr uint32_t kQvaDirRecordSize = 16;
constexpr uint32_t kQvaPackedHeaderSize = 9;
constexpr uint32_t kQvaStored = 0xFFFFFFFFu;
constexpr uint32_t kQvaNoParent = 0xFFFFFFFFu;
constexpr uint32_t kQvaAttrDirectory = 0x10;
constexpr int kQvaMaxVersion = 3;
constexpr int kQvaKeySize = 12;
constexpr int kQvaSearchNameMax = 1024;
// Longest match the code can express, and the largest distance (three distance bytes).
constexpr uint32_t kQvaMaxMatch = 8195;
constexpr uint32_t kQvaMaxDistance = 1u << 24;

inline uint32_t QvaFileEntrySize(int version) { return version <= 1 ? 40u : 44u; }

inline uint16_t QvaGetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t QvaGetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t QvaGetU64(const uint8_t* p) {
    return static_cast<uint64_t>(QvaGetU32(p)) | (static_cast<uint64_t>(QvaGetU32(p + 4)) << 32);
}

struct QvaHeader {
    char Magic[2];
    uint16_t Version;
    uint32_t TableSize;
    uint32_t DataOffset;
    uint32_t TableOffset;
    uint32_t FileTableOffset;
    uint32_t DirTableOffset;
};
// Parses 24 descrambled header bytes.
void QvaParseHeader(const uint8_t* bytes, QvaHeader* header);

struct QvaNameKeyRecord {
    uint8_t Name[kQvaSearchNameMax];
    uint16_t Check;
    uint16_t Count;  // n: length of Name in 4-byte units
};

// The search key of one path component (up to NUL, slash or backslash): upper-cased outside
// Shift-JIS double-byte characters, zero-padded by 1..4 bytes. The byte length of the component goes
// to *length when given. A component too long for the key gives Count 0, which matches no entry.
int QvaNameKey(const char* component, QvaNameKeyRecord* key, int* length);

// The 12-byte key: from a key text (repeated; null or empty uses the fill) or the first fixed fill,
// then the per-position transform. QvaMakeSecondKey gives the fallback key tried when the header
// does not show the magic.
void QvaMakeKey(const char* keyText, uint8_t* key);
void QvaMakeSecondKey(uint8_t* key);
// XOR with key[(phase + i) % 12]; scrambling and descrambling are the same operation.
void QvaDescramble(void* buffer, size_t length, uint32_t phase, const uint8_t* key);
void QvaComplementBytes(void* buffer, size_t length);

// Decodes a packed block of `available` bytes (header included) into output (outputSize bytes).
// Returns the decoded size, or -1 when the block is malformed: header sizes that disagree with the
// block, a distance reaching before the output start, output beyond the decoded size, a code cut
// off at the end, or fewer bytes produced than the header promises. With a null output only the
// header is read (returns the decoded size, or -1 for a block shorter than its header).
int64_t QvaDecode(const uint8_t* packed, size_t available, uint8_t* output, size_t outputSize);
