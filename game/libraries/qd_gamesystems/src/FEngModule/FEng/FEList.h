#pragma once
// Intrusive doubly linked lists. A node that is in no list carries FENoLink() in both links (fresh nodes
// start with it). Nodes and records of the engine allocate through FEngMalloc.
#include <cstddef>

#include "FEngModule/FEng/FEngStandard.h"

struct FEMinNode;
// Link value of a node in no list (the pattern 0xABADCAFE).
inline FEMinNode* FENoLink() { return reinterpret_cast<FEMinNode*>(static_cast<std::uintptr_t>(0xABADCAFEu)); }

// Allocation of engine records through FEngMalloc; null (no exception) when the heap is out of memory.
struct FEngAllocated {
    static void* operator new(std::size_t size) noexcept { return FEngMalloc(size); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { FEngFree(block); }
};

struct FEMinNode : FEngAllocated {
    FEMinNode* next = FENoLink();
    FEMinNode* prev = FENoLink();

    FEMinNode* GetNext() const { return next; }
    FEMinNode* GetPrev() const { return prev; }
};

struct FEMinList {
    u32 numElements = 0;
    FEMinNode* head = nullptr;
    FEMinNode* tail = nullptr;

    // Inserts after `after`, or at the head for null; a null node does nothing.
    void AddNode(FEMinNode* after, FEMinNode* node);
    void AddTail(FEMinNode* node) { AddNode(tail, node); }
    FEMinNode* RemNode(FEMinNode* node);
    FEMinNode* RemHead() { return RemNode(head); }
    FEMinNode* FindNode(u32 index) const;
    // Null for either moves the other to the head.
    void Swap(FEMinNode* a, FEMinNode* b);
    FEMinNode* GetHead() const { return head; }
    FEMinNode* GetTail() const { return tail; }
    u32 GetNumElements() const { return numElements; }
    bool Contains(const FEMinNode* node) const;
};

// A list owning its nodes: destruction removes and deletes each (T's destructor must reach the node's
// real type: virtual for FENode-derived nodes, FEObject and the pooled records).
template <typename T>
class FEGenericList : public FEMinList {
public:
    FEGenericList() = default;
    FEGenericList(const FEGenericList&) = delete;
    FEGenericList& operator=(const FEGenericList&) = delete;
    ~FEGenericList() { Purge(); }

    void Purge() {
        while (head != nullptr) {
            delete static_cast<T*>(RemHead());
        }
    }
    T* GetFirst() const { return static_cast<T*>(head); }
    T* GetLast() const { return static_cast<T*>(tail); }
    static T* Next(const T* node) { return static_cast<T*>(static_cast<const FEMinNode*>(node)->next); }
};

// May refer to nodes it does not own: while tail points at the list itself, destruction forgets the
// nodes instead of deleting them.
template <typename T>
class FEGenericRefList : public FEGenericList<T> {
public:
    FEGenericRefList() = default;
    ~FEGenericRefList() { ForgetIfReference(); }

    bool IsReference() const { return this->tail == reinterpret_cast<const FEMinNode*>(this); }
    // Shares `owner`'s nodes without owning them.
    void Refer(const FEMinList& owner) {
        ForgetIfReference();
        this->Purge();
        this->head = owner.head;
        this->numElements = owner.numElements;
        this->tail = reinterpret_cast<FEMinNode*>(this);
    }
    void ForgetIfReference() {
        if (IsReference()) {
            this->numElements = 0;
            this->head = nullptr;
            this->tail = nullptr;
        }
    }
};

// A named node; nameHash is FEHashUpper(name), 0xFFFFFFFF for none.
struct FENode : FEMinNode {
    FENode() = default;
    FENode(const FENode&) = delete;
    FENode& operator=(const FENode&) = delete;
    virtual ~FENode();

    bool SetName(const char* text);
    const char* GetName() const { return name; }
    u32 GetNameHash() const { return nameHash; }

    char* name = nullptr;
    u32 nameHash = 0xFFFFFFFFu;
};

class FEList : public FEGenericList<FENode> {
public:
    // First node whose hash and name (a-z folded) match; null name finds the first unnamed node.
    FENode* FindNode(const char* text) const;
    using FEMinList::FindNode;
};

struct FEHashNode;
struct FEHashNodePtr : FEMinNode {
    FEHashNode* pNode = nullptr;
};

struct FEHashNode : FEMinNode {
    FEHashNode();
    FEHashNode(const FEHashNode&) = delete;
    FEHashNode& operator=(const FEHashNode&) = delete;
    virtual ~FEHashNode();
    void SetName(const char* text);

    char* Name = nullptr;
    u32 Hash = 0xFFFFFFFFu;
    FEHashNodePtr* myPtr = nullptr;
};
