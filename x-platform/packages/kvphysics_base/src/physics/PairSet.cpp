/*
 * Keeps a fixed-capacity set of part pairs in one caller-supplied memory block, with no allocation
 * of its own. Pair i owns links 2i and 2i + 1, one in the list of each part, so link ^ 1 is the
 * partner and link / 2 is the pair. Free pairs are chained through next of their even link and
 * carry kNone as partIndex.
 */
#include "kv/physics/PairSet.h"

#include <new>

namespace kv::physics {

ResourceDescriptor PairSet::GetResourceDescriptor(u32 maxParts, u32 maxPairs) {
    const u32 size = SizeAlign(sizeof(PairSet), alignof(Link)) + 2 * maxPairs * u32{sizeof(Link)} + maxParts * 4;
    return {size, alignof(PairSet)};
}

// The counts must match those given to GetResourceDescriptor, since both compute the same layout:
// header, links, then list heads.
PairSet* PairSet::Initialize(const Resource& resource, u32 maxParts, u32 maxPairs) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    PairSet* set = new (base) PairSet();
    set->m_links = reinterpret_cast<Link*>(base + SizeAlign(sizeof(PairSet), alignof(Link)));
    set->m_linkLists = reinterpret_cast<u32*>(set->m_links + 2 * maxPairs);
    set->m_maxPairs = maxPairs;
    set->m_maxParts = maxParts;
    set->ClearAll();
    return set;
}

void PairSet::ClearAll() {
    for (u32 pair = 0; pair < m_maxPairs; ++pair) {
        m_links[2 * pair] = {kNone, 0, pair + 1 < m_maxPairs ? pair + 1 : kNone, kNone};
        m_links[2 * pair + 1] = {kNone, 0, kNone, kNone};
    }
    m_freePair = m_maxPairs == 0 ? kNone : 0;
    for (u32 part = 0; part < m_maxParts; ++part) {
        m_linkLists[part] = kNone;
    }
}

// Returns kNone when full or when an index is out of range. Duplicates are not looked for, so
// linking the same parts twice yields two pairs.
u32 PairSet::LinkParts(u32 partA, u32 partB, u32 flags) {
    if (m_freePair == kNone || partA >= m_maxParts || partB >= m_maxParts) {
        return kNone;
    }
    const u32 pair = m_freePair;
    // Read before InitializeLink overwrites next.
    m_freePair = m_links[2 * pair].next;
    InitializeLink(2 * pair, partA);
    InitializeLink(2 * pair + 1, partB);
    m_links[2 * pair].flags = flags;
    return pair;
}

void PairSet::InitializeLink(u32 link, u32 part) {
    const u32 head = m_linkLists[part];
    m_links[link] = {part, 0, head, kNone};
    if (head != kNone) {
        m_links[head].prev = link;
    }
    m_linkLists[part] = link;
}

// Removes only the most recently linked match; the parts may be given in either order.
void PairSet::UnlinkParts(u32 partA, u32 partB) {
    if (partA >= m_maxParts) {
        return;
    }
    for (u32 link = m_linkLists[partA]; link != kNone; link = m_links[link].next) {
        if (m_links[link ^ 1u].partIndex == partB) {
            UnlinkPair(link / 2);
            return;
        }
    }
}

void PairSet::UnlinkPair(u32 pair) {
    // A free pair is in no list; unlinking it again would corrupt the free chain.
    if (pair >= m_maxPairs || m_links[2 * pair].partIndex == kNone) {
        return;
    }
    ReleaseLink(2 * pair);
    ReleaseLink(2 * pair + 1);
    m_links[2 * pair] = {kNone, 0, m_freePair, kNone};
    m_links[2 * pair + 1] = {kNone, 0, kNone, kNone};
    m_freePair = pair;
}

void PairSet::ReleaseLink(u32 link) {
    const Link& l = m_links[link];
    if (l.prev != kNone) {
        m_links[l.prev].next = l.next;
    } else {
        m_linkLists[l.partIndex] = l.next;
    }
    if (l.next != kNone) {
        m_links[l.next].prev = l.prev;
    }
}

u32 PairSet::UnlinkPart(u32 part) {
    u32 removed = 0;
    if (part >= m_maxParts) {
        return removed;
    }
    // Restarts at the head each time, because UnlinkPair rewrites the next field of the link just
    // visited.
    while (m_linkLists[part] != kNone) {
        UnlinkPair(m_linkLists[part] / 2);
        ++removed;
    }
    return removed;
}

}  // namespace kv::physics
