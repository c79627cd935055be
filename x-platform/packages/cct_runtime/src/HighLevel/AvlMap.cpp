/*
 * Balanced search tree whose nodes come from a reference-counted allocator. Insert walks down
 * recursively, fills an empty link or overwrites the value of an equal key, and repairs heights
 * and balance on the way back up, so sibling heights differ by at most one. A rotation returns the
 * new top of its subtree, which the caller must store in the link it came from. The template
 * bodies live in this source file, so the explicit instantiation at the end provides the
 * int-to-int version to other code.
 */
#include <algorithm>
#include <new>

#include "kettra_rt_cct/CharacterTables.h"

namespace Zeph::CCT {

namespace {

// An empty subtree counts as -1, so a leaf gets 1 + max(-1, -1) = 0, the height InsertNode gives a
// new node.
template <typename Node>
s32 Height(const Node* node) {
    return node != nullptr ? node->iHeight : -1;
}

template <typename Node>
void UpdateHeight(Node* node) {
    node->iHeight = 1 + std::max(Height(node->pLeft), Height(node->pRight));
}

}  // namespace

template <typename K, typename V>
AvlMap<K, V>::AvlMap(Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options)
    : m_AllocatorParms(Kettra::Common::TVPContainer::AddTVP(options, allocator), allocator) {
    if (allocator != nullptr) {
        allocator->AddRef();
    }
}

template <typename K, typename V>
AvlMap<K, V>::~AvlMap() {
    // Nodes are freed while the reference taken in the constructor is still held, since Clear
    // needs the allocator.
    Clear();
    if (Zeph::Allocator::IAllocator* allocator = m_AllocatorParms.GetAllocator()) {
        allocator->Release();
    }
}

template <typename K, typename V>
typename AvlMap<K, V>::Node* AvlMap<K, V>::Insert(const K& key, const V& value) {
    return InsertNode(m_pHead, nullptr, key, value);
}

template <typename K, typename V>
const typename AvlMap<K, V>::Node* AvlMap<K, V>::Find(const K& key) const {
    const Node* node = m_pHead;
    while (node != nullptr && node->key != key) {
        node = key < node->key ? node->pLeft : node->pRight;
    }
    return node;
}

template <typename K, typename V>
void AvlMap<K, V>::Clear() {
    ClearNode(m_pHead);
    m_pHead = nullptr;
}

template <typename K, typename V>
void AvlMap<K, V>::ClearNode(Node* node) {
    if (node == nullptr) {
        return;
    }
    ClearNode(node->pLeft);
    ClearNode(node->pRight);
    m_AllocatorParms.GetAllocator()->Free(node, sizeof(Node));
    --m_nNode;
}

// `node` is a reference to the link itself, so assigning it changes the parent's child pointer or
// m_pHead. Null comes back when no memory was available, and the tree then keeps its shape.
template <typename K, typename V>
typename AvlMap<K, V>::Node* AvlMap<K, V>::InsertNode(Node*& node, Node* parent, const K& key, const V& value) {
    if (node == nullptr) {
        Zeph::Allocator::IAllocator* allocator = m_AllocatorParms.GetAllocator();
        void* memory = allocator != nullptr ? allocator->Alloc(sizeof(Node), m_AllocatorParms.GetOptions()) : nullptr;
        if (memory == nullptr) {
            return nullptr;
        }
        node = new (memory) Node{0, parent, nullptr, nullptr, key, value};
        ++m_nNode;
        return node;
    }
    Node* result = nullptr;
    if (key < node->key) {
        result = InsertNode(node->pLeft, node, key, value);
        // Inserting 3, 2, 1 gives heights 1 and -1 below 3, a difference of 2; 1 is less than the
        // left key 2, so one rotation lifts 2. Inserting 3, 1, 2 lands on the inner side and takes
        // the double rotation.
        if (Height(node->pLeft) - Height(node->pRight) == 2) {
            node = key < node->pLeft->key ? SingleRotateLeft(node) : DoubleRotateLeft(node);
        } else {
            UpdateHeight(node);
        }
    } else if (node->key < key) {
        result = InsertNode(node->pRight, node, key, value);
        if (Height(node->pRight) - Height(node->pLeft) == 2) {
            node = node->pRight->key < key ? SingleRotateRight(node) : DoubleRotateRight(node);
        } else {
            UpdateHeight(node);
        }
    } else {
        node->value = value;
        result = node;
    }
    return result;
}

// The left child takes the node's place; returns it. The caller stores it where the node was.
template <typename K, typename V>
typename AvlMap<K, V>::Node* AvlMap<K, V>::SingleRotateLeft(Node* node) {
    Node* lifted = node->pLeft;
    node->pLeft = lifted->pRight;
    if (node->pLeft != nullptr) {
        node->pLeft->pParent = node;
    }
    lifted->pRight = node;
    lifted->pParent = node->pParent;
    node->pParent = lifted;
    // The old top is now below the lifted node, so its height must be settled first.
    UpdateHeight(node);
    UpdateHeight(lifted);
    return lifted;
}

template <typename K, typename V>
typename AvlMap<K, V>::Node* AvlMap<K, V>::SingleRotateRight(Node* node) {
    Node* lifted = node->pRight;
    node->pRight = lifted->pLeft;
    if (node->pRight != nullptr) {
        node->pRight->pParent = node;
    }
    lifted->pLeft = node;
    lifted->pParent = node->pParent;
    node->pParent = lifted;
    UpdateHeight(node);
    UpdateHeight(lifted);
    return lifted;
}

template <typename K, typename V>
typename AvlMap<K, V>::Node* AvlMap<K, V>::DoubleRotateLeft(Node* node) {
    // With 3 over 1 over 2, this first step gives 3 over 2 over 1, which a single rotation can
    // balance.
    node->pLeft = SingleRotateRight(node->pLeft);
    return SingleRotateLeft(node);
}

template <typename K, typename V>
typename AvlMap<K, V>::Node* AvlMap<K, V>::DoubleRotateRight(Node* node) {
    node->pRight = SingleRotateLeft(node->pRight);
    return SingleRotateRight(node);
}

template class AvlMap<int, int>;

}  // namespace Zeph::CCT
