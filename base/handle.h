// HandleValue: the one 32-bit layout that names every object of the library.
//   bits 0-15 slot, bits 16-26 check number, bits 27-30 kind, bit 31 clear; -1 is "no handle".
// Each subsystem owns a fixed-size table of records per kind; these helpers build and test handles.
#pragma once

#include <cstdint>

typedef int HandleValue;

enum HandleKind {
    HANDLE_KIND_GRAPH = 1,        // 32768 slots
    HANDLE_KIND_SOUND = 2,        // 4096
    HANDLE_KIND_MOVIE = 3,        // 100
    HANDLE_KIND_FONT = 4,         // 40
    HANDLE_KIND_SURFACE2D = 5,    // 32768
    HANDLE_KIND_TEXTURE = 6,      // 65536 texture pieces
    HANDLE_KIND_SURFACEDATA = 7,  // 65536
    HANDLE_KIND_RESERVED = 8,     // 512
    HANDLE_KIND_NETWORK = 9,      // 4096 (+1 listening slot)
    HANDLE_KIND_KEYINPUT = 10,    // 256
    HANDLE_KIND_MUSIC = 11,       // 256
    HANDLE_KIND_LIGHT = 12,       // 4096
    HANDLE_KIND_SOFTIMAGE = 14,   // 8192
};

constexpr int kHandleSlotMask = 0xFFFF;
constexpr int kHandleCheckShift = 16;
constexpr int kHandleCheckMask = 0x7FF;  // 11 bits
constexpr int kHandleKindShift = 27;
constexpr int kHandleKindMask = 0xF;
constexpr int kHandleCheckLimit = 2048;  // check numbers run 0..2047, then wrap to 0

constexpr HandleValue MakeHandle(int kind, int slot, int check) {
    return static_cast<HandleValue>((static_cast<uint32_t>(kind & kHandleKindMask) << kHandleKindShift) |
                                    (static_cast<uint32_t>(check & kHandleCheckMask) << kHandleCheckShift) |
                                    static_cast<uint32_t>(slot & kHandleSlotMask));
}
constexpr int HandleSlot(HandleValue h) { return h & kHandleSlotMask; }
constexpr int HandleCheck(HandleValue h) { return (h >> kHandleCheckShift) & kHandleCheckMask; }
constexpr int HandleKindOf(HandleValue h) { return (h >> kHandleKindShift) & kHandleKindMask; }

// The next check number of a table's counter: 0..2047, wrapping from 2047 to 0.
constexpr int NextHandleCheck(int check) { return (check + 1) % kHandleCheckLimit; }

// The first tests every handle operation makes: bit 31 clear, the right kind and a slot inside the
// table. Returns the slot, or -1. The caller then tests that the slot holds a record whose check
// number equals HandleCheck(h).
constexpr int HandleSlotIfValid(HandleValue h, int kind, int tableSize) {
    if (h < 0 || HandleKindOf(h) != kind) return -1;
    const int slot = HandleSlot(h);
    return slot < tableSize ? slot : -1;
}
