#pragma once
// A character's animation variables, which the animation plugin would take up at its start. No entity
// of this program hands them to its plugin, so only the record's bone index cache is kept here.
#include "platform/types.h"

struct CharacterAnimVars {
    static constexpr u32 kBoneIndexCacheSize = 17;

    s32 m_BoneIndexCache[kBoneIndexCacheSize] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1};
};
