// The slot policy that the graph, surface-data, 2D-surface and texture-piece tables share: a new
// record takes the slot at the table's bound (one past the highest slot handed out) while the bound is
// below the table's size, and only then the first empty slot; deleting the highest record lowers the
// bound to one past the highest slot still in use. Records carry their handle's check number in a
// field the caller names.
#pragma once

#include "base/handle.h"

// Slot for a new record, or -1 when the table is full.
template <typename Record>
int PickRecordSlot(Record* const* table, int size, int bound) {
    if (bound < size) return bound;
    for (int i = 0; i < size; ++i) {
        if (table[i] == nullptr) return i;
    }
    return -1;
}

// The bound after `slot` was emptied.
template <typename Record>
int LowerRecordBound(Record* const* table, int slot, int bound) {
    if (slot != bound - 1) return bound;
    int b = slot;
    while (b > 0 && table[b - 1] == nullptr) --b;
    return b;
}

// The record a handle names: bit 31 clear, the kind, a slot inside the table, a record in the slot and
// its check number; else null.
template <typename Record, typename CheckField>
Record* LookupRecord(Record* const* table, int size, int kind, HandleValue handle, CheckField Record::*check) {
    const int slot = HandleSlotIfValid(handle, kind, size);
    if (slot < 0) return nullptr;
    Record* r = table[slot];
    if (r == nullptr || static_cast<int>(r->*check) != HandleCheck(handle)) return nullptr;
    return r;
}
