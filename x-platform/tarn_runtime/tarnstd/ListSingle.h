#pragma once
// Intrusive singly linked list: head, tail and count. The records carry the link themselves (a
// member `T* link`), so a list never allocates; a record is in at most one list at a time.
#include "platform/types.h"

namespace TarnStd {

template <typename T>
struct ListSingle {
    T* head = nullptr;
    T* tail = nullptr;
    s32 count = 0;

    bool IsEmpty() const { return head == nullptr; }

    void Clear() {
        head = nullptr;
        tail = nullptr;
        count = 0;
    }

    void AddHead(T* node) {
        node->link = head;
        head = node;
        if (tail == nullptr) {
            tail = node;
        }
        ++count;
    }

    void AddTail(T* node) {
        node->link = nullptr;
        if (tail != nullptr) {
            tail->link = node;
        } else {
            head = node;
        }
        tail = node;
        ++count;
    }

    // Puts node after prev; a null prev puts it at the head.
    void InsertAfter(T* prev, T* node) {
        if (prev == nullptr) {
            AddHead(node);
            return;
        }
        node->link = prev->link;
        prev->link = node;
        if (tail == prev) {
            tail = node;
        }
        ++count;
    }

    T* RemoveHead() {
        T* node = head;
        if (node != nullptr) {
            head = node->link;
            if (head == nullptr) {
                tail = nullptr;
            }
            node->link = nullptr;
            --count;
        }
        return node;
    }

    // Unlinks node when it is in the list; false when it is not.
    bool Remove(T* node) {
        T* prev = nullptr;
        for (T* at = head; at != nullptr; prev = at, at = at->link) {
            if (at != node) {
                continue;
            }
            if (prev != nullptr) {
                prev->link = at->link;
            } else {
                head = at->link;
            }
            if (tail == at) {
                tail = prev;
            }
            at->link = nullptr;
            --count;
            return true;
        }
        return false;
    }

    bool Contains(const T* node) const {
        for (const T* at = head; at != nullptr; at = at->link) {
            if (at == node) {
                return true;
            }
        }
        return false;
    }

    static T* Next(const T* node) { return node->link; }
};

}  // namespace TarnStd
