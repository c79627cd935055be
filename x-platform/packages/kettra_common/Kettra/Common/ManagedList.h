#pragma once
// A doubly linked used list and a free list over one array of nodes allocated once, when the owner is
// initialised. New nodes go to the front of the used list. One thread.
#include "Common/PlatformTrace.h"
#include "platform/types.h"

template <typename T>
struct DynamicArray {
    T* m_Data = nullptr;
    s32 m_Size = 0;
};

template <typename T>
class ManagedList {
public:
    struct ListNode {
        T m_Data{};
        ListNode* m_pNext = nullptr;
        ListNode* m_pPrev = nullptr;
    };

    ManagedList() = default;
    ~ManagedList() { delete[] m_Array.m_Data; }
    ManagedList(const ManagedList&) = delete;
    ManagedList& operator=(const ManagedList&) = delete;

    // Allocates n nodes and puts them all on the free list (the last node ends up first). Called once:
    // a second call with nodes already allocated does nothing. n < 1 does nothing.
    void Resize(s32 n) {
        if (n < 1) {
            return;
        }
        if (m_Array.m_Data != nullptr) {
            PlatformTrace("ManagedList::Resize - WARNING list already holds %d nodes\n", static_cast<int>(m_Array.m_Size));
            return;
        }
        m_Array.m_Data = new ListNode[static_cast<u32>(n)];
        m_Array.m_Size = n;
        for (s32 i = 0; i < n; ++i) {
            Push(m_FreeList, &m_Array.m_Data[i]);
        }
    }

    // The head of the free list moved to the front of the used list, or null when none is free.
    ListNode* NewAtStart() {
        ListNode* node = m_FreeList;
        if (node == nullptr) {
            return nullptr;
        }
        Unlink(m_FreeList, node);
        Push(m_UsedList, node);
        return node;
    }

    // Moves a used node back to the free list; null is ignored.
    void Remove(ListNode* node) {
        if (node == nullptr) {
            return;
        }
        Unlink(m_UsedList, node);
        Push(m_FreeList, node);
    }

    // Iterate with m_pNext.
    ListNode* Begin() const { return m_UsedList; }

    DynamicArray<ListNode> m_Array;
    ListNode* m_UsedList = nullptr;
    ListNode* m_FreeList = nullptr;

private:
    static void Unlink(ListNode*& head, ListNode* node) {
        if (head == node) {
            head = node->m_pNext;
        }
        if (node->m_pPrev != nullptr) {
            node->m_pPrev->m_pNext = node->m_pNext;
        }
        if (node->m_pNext != nullptr) {
            node->m_pNext->m_pPrev = node->m_pPrev;
        }
        node->m_pNext = nullptr;
        node->m_pPrev = nullptr;
    }

    static void Push(ListNode*& head, ListNode* node) {
        if (head != nullptr) {
            head->m_pPrev = node;
        }
        node->m_pNext = head;
        node->m_pPrev = nullptr;
        head = node;
    }
};
