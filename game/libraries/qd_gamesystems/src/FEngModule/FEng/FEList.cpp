/*
 * Implements the linking, lookup and naming behind the engine's intrusive lists. The links live
 * inside the nodes, so adding and removing allocate nothing, and AddNode and RemNode keep head,
 * tail and the count in step. Swap is built from those two. Named nodes own a copy of their name
 * and store its hash, which FEList::FindNode compares before the text.
 */
#include "FEngModule/FEng/FEList.h"

void FEMinList::AddNode(FEMinNode* after, FEMinNode* node) {
    if (node == nullptr) {
        return;
    }
    if (after == nullptr) {
        node->prev = nullptr;
        node->next = head;
        if (head != nullptr) {
            head->prev = node;
        } else {
            tail = node;
        }
        head = node;
    } else {
        node->prev = after;
        node->next = after->next;
        if (after->next != nullptr) {
            after->next->prev = node;
        }
        after->next = node;
        if (after == tail) {
            tail = node;
        }
    }
    ++numElements;
}

FEMinNode* FEMinList::RemNode(FEMinNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    // The node must be in this list: FENoLink is not null, so the links of a node in no list would
    // be followed as if real.
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        head = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        tail = node->prev;
    }
    --numElements;
    node->next = FENoLink();
    node->prev = FENoLink();
    return node;
}

FEMinNode* FEMinList::FindNode(u32 index) const {
    FEMinNode* node = head;
    for (u32 i = 0; node != nullptr && i < index; ++i) {
        node = node->next;
    }
    return node;
}

bool FEMinList::Contains(const FEMinNode* node) const {
    for (const FEMinNode* n = head; n != nullptr; n = n->next) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

void FEMinList::Swap(FEMinNode* a, FEMinNode* b) {
    if (a == b) {
        return;
    }
    if (a == nullptr || b == nullptr) {
        FEMinNode* node = (a != nullptr) ? a : b;
        AddNode(nullptr, RemNode(node));
        return;
    }
    // Neighbours need a single move, turning x a b y into x b a y. The general path below would
    // pick the removed neighbour as an insertion point.
    if (a->next == b) {
        AddNode(a->prev, RemNode(b));
        return;
    }
    if (b->next == a) {
        AddNode(b->prev, RemNode(a));
        return;
    }
    // Both insertion points are read before removal, which overwrites the links.
    FEMinNode* afterA = a->prev;
    FEMinNode* afterB = b->prev;
    RemNode(a);
    RemNode(b);
    AddNode(afterA, b);
    AddNode(afterB, a);
}

FENode::~FENode() { FEngFree(name); }

bool FENode::SetName(const char* text) {
    // The old name goes before the copy is made, so text must not point into it.
    FEngFree(name);
    name = FEngStrDup(text);
    nameHash = FEHashUpper(name);
    return name != nullptr;
}

FENode* FEList::FindNode(const char* text) const {
    if (text == nullptr) {
        for (FENode* n = GetFirst(); n != nullptr; n = Next(n)) {
            if (n->name == nullptr) {
                return n;
            }
        }
        return nullptr;
    }
    const u32 hash = FEHashUpper(text);
    for (FENode* n = GetFirst(); n != nullptr; n = Next(n)) {
        // The null test is needed because an unnamed node's 0xFFFFFFFF could equal a real name's
        // hash.
        if (n->nameHash == hash && n->name != nullptr && FEngStrICmp(n->name, text) == 0) {
            return n;
        }
    }
    return nullptr;
}

FEHashNode::FEHashNode() {
    myPtr = new FEHashNodePtr;
    // A failed allocation leaves myPtr null, so users of the record must check it.
    if (myPtr != nullptr) {
        myPtr->pNode = this;
    }
}

FEHashNode::~FEHashNode() {
    FEngFree(Name);
    // The record is deleted without being unlinked, so it must already be out of any list.
    delete myPtr;
}

void FEHashNode::SetName(const char* text) {
    FEngFree(Name);
    Name = FEngStrDup(text);
    Hash = FEHashUpper(Name);
}
