#pragma once
// How a container or pool remembers the allocation options it was created with: option lists are
// copied once into one fixed store and shared, so a container keeps a single pointer. Only tags 1 to 4
// (name, alignment, alignment offset, flags) are kept. The store holds 256 pairs and never frees any;
// at most 255 are ever used. Main thread only.
#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "platform/types.h"

namespace Kettra::Common {

constexpr u32 kTVPStoreSize = 256;

extern Zeph::TagValuePair s_TVP_mem[kTVPStoreSize];
extern Zeph::TagValuePair* s_TVP;
extern u32 s_TVP_count;
extern u32 s_TVP_calls;
extern u32 s_TVP_found;
extern u32 s_TVP_created;
extern u32 s_TVP_errors;
extern u32 s_TVP_null;

// Tests only: empties the store and zeroes the counters. Lists handed out before become invalid.
void ResetTVPStore();

class TVPContainer {
public:
    TVPContainer() = default;
    TVPContainer(const Zeph::TagValuePair* tvp, Zeph::Allocator::IAllocator* allocator)
        : m_pTVP(tvp), m_pAllocator(allocator) {}

    // A stored copy of the option list (an earlier identical one when there is one), or null when the
    // list is empty, keeps no tag of 1 to 4, or does not fit. The allocator is not used.
    static const Zeph::TagValuePair* AddTVP(const Zeph::TagValuePair& options, Zeph::Allocator::IAllocator* allocator);

    Zeph::Allocator::IAllocator* GetAllocator() const { return m_pAllocator; }
    // The list to pass with this container's allocations.
    const Zeph::TagValuePair& GetOptions() const { return m_pTVP != nullptr ? *m_pTVP : s_nullTVP; }

    const Zeph::TagValuePair* m_pTVP = nullptr;
    Zeph::Allocator::IAllocator* m_pAllocator = nullptr;

    static const Zeph::TagValuePair s_nullTVP;
};

}  // namespace Kettra::Common
