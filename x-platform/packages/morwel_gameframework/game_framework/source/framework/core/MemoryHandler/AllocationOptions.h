#pragma once
// The options the system's heaps read from a tag list: name, alignment, alignment offset, flags and
// the debug-heap choice. A heap uses those it knows; unknown tags are passed over.
#include "Allocator/TagValuePair.h"
#include "platform/types.h"

namespace Morwel {

struct AllocationOptions {
    const char* name = nullptr;
    u32 alignment = 0;
    u32 alignmentOffset = 0;
    u32 flags = 0;
    bool debugHeap = false;  // kTagUseDebugHeap was given
};

// A later pair of the same tag wins; an empty list (first tag 0) gives the defaults.
inline AllocationOptions ReadAllocationOptions(const Zeph::TagValuePair& options, u32 defaultAlignment) {
    AllocationOptions read;
    read.alignment = defaultAlignment;
    if (options.mTag == 0) return read;
    for (const Zeph::TagValuePair* pair = &options; pair; pair = pair->mNext) {
        switch (pair->mTag) {
        case Zeph::kTagAllocationName: read.name = pair->GetString(); break;
        case Zeph::kTagAlignment: read.alignment = pair->GetUInt(); break;
        case Zeph::kTagAlignmentOffset: read.alignmentOffset = pair->GetUInt(); break;
        case Zeph::kTagAllocationFlags: read.flags = pair->GetUInt(); break;
        case Zeph::kTagUseDebugHeap: read.debugHeap = true; break;
        default: break;
        }
    }
    return read;
}

}  // namespace Morwel
