#pragma once
// The run-time tables Character_Init adds to a character: filter-id maps (balanced search trees), the
// state-name table (a hash table keyed by state id that grows by rehashing) and the transition-rules
// list (one block per registered bank, and an ordered array built when it is needed).
// Main thread only.
#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Kettra/Common/TVPContainer.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "platform/types.h"

namespace Zeph::CCT {

template <typename K, typename V>
struct AvlNode {
    s32 iHeight;  // a leaf is 0; an absent child counts -1
    AvlNode* pParent;
    AvlNode* pLeft;
    AvlNode* pRight;
    K key;
    V value;
};

// A balanced search map whose nodes come from an allocator with stored options.
template <typename K, typename V>
class AvlMap {
public:
    using Node = AvlNode<K, V>;

    // Takes a reference on the allocator.
    AvlMap(Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options);
    ~AvlMap();
    AvlMap(const AvlMap&) = delete;
    AvlMap& operator=(const AvlMap&) = delete;

    // The node of the key (an existing key gets the new value); null when no node could be allocated.
    Node* Insert(const K& key, const V& value);
    const Node* Find(const K& key) const;
    void Clear();

    Node* m_pHead = nullptr;
    u32 m_nNode = 0;
    Kettra::Common::TVPContainer m_AllocatorParms;

private:
    Node* InsertNode(Node*& node, Node* parent, const K& key, const V& value);
    void ClearNode(Node* node);
    Node* SingleRotateLeft(Node* node);
    Node* SingleRotateRight(Node* node);
    Node* DoubleRotateLeft(Node* node);
    Node* DoubleRotateRight(Node* node);
};

class SkeletonFilterMap : public AvlMap<int, int> {
public:
    using AvlMap<int, int>::AvlMap;
};

struct CCTNameNode {
    const char* m_pName;
    ChrCntl_AnimNode_s* m_pNode;
};

// State id -> (name, tree); a name registered again is found first until its entry is removed.
class ChrCntl_NameNodeHash {
public:
    static constexpr u32 kInitialBins = 503;
    static constexpr u32 kEntriesPerBlock = 20;

    struct Entry {
        u32 key;
        CCTNameNode value;
        Entry* next;
    };

    // False when the bin array could not be allocated.
    bool Init(Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options);
    void DeInit();
    // Adds at the front of the id's bin; false when no entry could be allocated.
    bool Add(u32 key, const CCTNameNode& value);
    // Removes the first entry of the id for which `match` holds (every entry when it is null).
    bool Remove(u32 key, bool (*match)(const CCTNameNode& value, const void* context), const void* context);
    const CCTNameNode* Find(u32 key) const;

    Entry** m_binArr = nullptr;
    u32 m_numBins = 0;
    Entry* m_pFreeList = nullptr;
    u32 m_numEntries = 0;
    void* m_pBlockList = nullptr;  // blocks of entries, linked through their first word
    bool m_growable = true;
    Kettra::Common::TVPContainer m_AllocatorParms;

private:
    void Rehash();
    bool RefillFreeList();
};

struct ChrCntl_RegTransitionBlock {
    u32 m_word;  // top bit: relocated (always 0 here); low 31 bits: number of transitions
    Ptr32<ChrCntl_StateTransition_s>* ppTransitions;
    ChrCntl_RegTransitionBlock* pNext;

    u32 NumTransitions() const { return m_word & 0x7FFFFFFFu; }
};

class ChrCntl_TransitionRulesList {
public:
    static constexpr u32 kMaxTransitions = 0xFFFF;

    void Init(Zeph::Allocator::IAllocator* allocator);
    void DeInit();
    // False (nothing added) when the pool is empty or the total would pass kMaxTransitions.
    bool AddTransitionBlock(Ptr32<ChrCntl_StateTransition_s>* transitions, u32 count);
    void RemoveTransitionBlock(Ptr32<ChrCntl_StateTransition_s>* transitions);
    bool BuildOrderedTransitionsIfDirty();
    s32 FindFirstTransitionTo(s32 toStateId) const;

    bool IsDirty() const { return (m_bits >> 31) != 0; }
    u32 NumTransitionBlocks() const { return (m_bits >> 16) & 0x7FFFu; }
    u32 NumTransitions() const { return m_bits & 0xFFFFu; }

    Zeph::Allocator::IAllocator* m_pAllocator = nullptr;
    ChrCntl_RegTransitionBlock* m_pBlockList = nullptr;
    ChrCntl_StateTransition_s** m_orderedTransitionArr = nullptr;
    // m_bOrderedSetDirty (top bit), m_nTransitionBlocks (next 15 bits), m_nTransitions (low 16 bits).
    u32 m_bits = 0;

private:
    void SetCounts(bool dirty, u32 blocks, u32 transitions);
};

// Orders rules by target state id, then by the console address of the record; never equal for two records.
struct ChrCntl_CompareStateTransitions {
    static int Compare(const void* a, const void* b);
};

// The tables of one character, in one block.
struct CharacterTables {
    SkeletonFilterMap skeletonFilterMap;
    ChrCntl_NameNodeHash nameNodeHash;
    ChrCntl_TransitionRulesList transitionRulesList;
    SkeletonFilterMap animatedUVFilterMap;
};

// Tests only: forgets every bank registration (their memory goes with the reset console memory).
void ForgetRegistrationsForTests();

}  // namespace Zeph::CCT
