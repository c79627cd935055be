/*
 * Tests and changes bits of one byte by mask.
 */
#pragma once
// Eight flags in one byte.
#include "platform/types.h"

struct Flags8 {
    // True when at least one bit of mask is set, not necessarily all.
    bool Test(u8 mask) const { return (mFlags & mask) != 0; }
    void Set(u8 mask) { mFlags = static_cast<u8>(mFlags | mask); }
    void Clear(u8 mask) { mFlags = static_cast<u8>(mFlags & ~mask); }
    void Assign(u8 mask, bool on) { on ? Set(mask) : Clear(mask); }

    u8 mFlags = 0;
};
