// Handle lists: intrusive doubly linked lists of records (open sockets, stream sounds) between a
// head and a tail sentinel owned by the list's user; the newest node comes right after the head.
#pragma once

#include "base/handle.h"

struct HandleListNode {
    HandleValue handle;  // -1 in the sentinels
    void* data;          // the owning record; null in the sentinels
    HandleListNode* prev;
    HandleListNode* next;
};

int InitHandleList(HandleListNode* head, HandleListNode* tail);
int InsertHandleListNode(HandleListNode* after, HandleListNode* node, HandleValue handle, void* data);
int UnlinkHandleListNode(HandleListNode* node);
