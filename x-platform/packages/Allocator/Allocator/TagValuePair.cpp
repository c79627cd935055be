/*
 * Scans a linked option list to its end, since later matches replace earlier ones.
 */
#include "Allocator/TagValuePair.h"

namespace Zeph {

const TagValuePair* FindTag(const TagValuePair& options, u32 tag) {
    // Checked on the head only; a later zero tag does not end the walk.
    if (options.mTag == 0) {
        return nullptr;
    }
    const TagValuePair* found = nullptr;
    for (const TagValuePair* pair = &options; pair != nullptr; pair = pair->mNext) {
        if (pair->mTag == tag) {
            found = pair;
        }
    }
    return found;
}

}  // namespace Zeph
