// Handle lists (see handlelist.h). Constant-time link and unlink; nothing allocates.
#include "base/handlelist.h"

// The sentinels point at each other, so an empty list is one where head->next == tail.
int InitHandleList(HandleListNode* head, HandleListNode* tail) {
    head->handle = -1;
    head->data = nullptr;
    head->prev = nullptr;
    head->next = tail;
    tail->handle = -1;
    tail->data = nullptr;
    tail->prev = head;
    tail->next = nullptr;
    return 0;
}

// Links node between after and after->next; after must not be the tail, whose next is null.
int InsertHandleListNode(HandleListNode* after, HandleListNode* node, HandleValue handle, void* data) {
    node->handle = handle;
    node->data = data;
    node->prev = after;
    node->next = after->next;
    after->next->prev = node;
    after->next = node;
    return 0;
}

// The node's own links are left as they were.
int UnlinkHandleListNode(HandleListNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    return 0;
}
