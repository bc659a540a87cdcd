/*
 * Checks two pieces of base code: a doubly linked handle list built between head and tail sentinel
 * nodes, and the bit layout of a handle value. The handle value packs a kind, a wrapping check
 * number and a slot, and HandleSlotIfValid turns a value back into its slot only when all three
 * fit.
 */
#include <gtest/gtest.h>

#include "base/handle.h"
#include "base/handlelist.h"

namespace {

TEST(HandleList, NewestFirstAndUnlink) {
    HandleListNode head, tail, a, b;
    InitHandleList(&head, &tail);
    EXPECT_EQ(head.next, &tail);
    EXPECT_EQ(tail.prev, &head);
    EXPECT_EQ(head.handle, -1);
    EXPECT_EQ(tail.data, nullptr);

    int recordA = 0, recordB = 0;
    InsertHandleListNode(&head, &a, 10, &recordA);
    InsertHandleListNode(&head, &b, 11, &recordB);
    std::vector<int> order;
    // The walk stops before the tail sentinel, whose next is null. Insertion goes right after
    // head, so the newer handle 11 comes before 10.
    for (HandleListNode* n = head.next; n->next != nullptr; n = n->next) order.push_back(n->handle);
    EXPECT_EQ(order, (std::vector<int>{11, 10}));
    EXPECT_EQ(b.data, &recordB);

    // Unlinking in either order leaves the sentinels pointing at each other again, as freshly
    // initialised.
    UnlinkHandleListNode(&b);
    UnlinkHandleListNode(&a);
    EXPECT_EQ(head.next, &tail);
    EXPECT_EQ(tail.prev, &head);
}

TEST(HandleValue, LayoutAndChecks) {
    const HandleValue h = MakeHandle(HANDLE_KIND_SOUND, 4095, 2047);
    // Worked: kind 2 sits at bit 27, check 2047 fills bits 16 to 26 and slot 4095 the low 16 bits.
    // Bit 31 stays clear, so the value is positive.
    EXPECT_EQ(h, (2 << 27) | (2047 << 16) | 4095);
    EXPECT_GT(h, 0);
    EXPECT_EQ(HandleSlot(h), 4095);
    EXPECT_EQ(HandleCheck(h), 2047);
    EXPECT_EQ(HandleKindOf(h), HANDLE_KIND_SOUND);
    // The check wraps from its maximum 2047 back to 0 instead of spilling into the kind bits.
    EXPECT_EQ(NextHandleCheck(2047), 0);
    EXPECT_EQ(NextHandleCheck(5), 6);
    EXPECT_EQ(HandleSlotIfValid(h, HANDLE_KIND_SOUND, 4096), 4095);
    EXPECT_EQ(HandleSlotIfValid(h, HANDLE_KIND_GRAPH, 32768), -1);
    // A slot equal to the limit 4096 is refused, so the limit is exclusive.
    EXPECT_EQ(HandleSlotIfValid(MakeHandle(HANDLE_KIND_SOUND, 4096, 0), HANDLE_KIND_SOUND, 4096), -1);
    EXPECT_EQ(HandleSlotIfValid(-1, HANDLE_KIND_SOUND, 4096), -1);
    // Setting bit 31 makes the value negative, and it is refused even though slot, check and kind
    // all match.
    EXPECT_EQ(HandleSlotIfValid(static_cast<int>(0x80000000u | static_cast<uint32_t>(h)), HANDLE_KIND_SOUND, 4096), -1);
}

}  // namespace
