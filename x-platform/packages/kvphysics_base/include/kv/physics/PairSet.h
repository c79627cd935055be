#pragma once
// Pairs of part indices with a flags word each, listable per part in constant time. Pair p owns links
// 2p (in its first part's list) and 2p + 1 (in its second part's list); a link's partner is l ^ 1.
#include "kv/core/resource/ResourceDescriptor.h"
#include "platform/types.h"

namespace kv::physics {

class PairSet {
public:
    static constexpr u32 kNone = 0xFFFFFFFFu;

    struct Link {
        u32 partIndex;  // kNone on link 2p of a free pair
        u32 flags;      // the pair's flags on link 2p; 0 on link 2p + 1
        u32 next;       // next link of the part; on a free pair's link 2p, the next free pair
        u32 prev;       // previous link of the part, kNone at the head
    };

    static ResourceDescriptor GetResourceDescriptor(u32 maxParts, u32 maxPairs);
    static PairSet* Initialize(const Resource& resource, u32 maxParts, u32 maxPairs);

    void ClearAll();
    // The new pair, or kNone when the set is full or either part index is out of range (nothing written).
    u32 LinkParts(u32 partA, u32 partB, u32 flags);
    void InitializeLink(u32 link, u32 part);
    void UnlinkParts(u32 partA, u32 partB);
    void UnlinkPair(u32 pair);
    void ReleaseLink(u32 link);
    u32 UnlinkPart(u32 part);
    void Release() {}

    Link* m_links = nullptr;
    u32* m_linkLists = nullptr;
    u32 m_maxPairs = 0;
    u32 m_maxParts = 0;
    u32 m_freePair = kNone;
};

}  // namespace kv::physics
