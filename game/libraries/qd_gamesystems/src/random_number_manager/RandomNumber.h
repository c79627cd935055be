#pragma once
// One stream of the minimal standard generator (Park and Miller: multiplier 16807, modulus 2^31 - 1),
// kept with the state masked by 0x075BD924 as in Numerical Recipes' ran0. Every draw advances the
// stream by at least one step.
#include "platform/types.h"

class RandomNumber {
public:
    static constexpr s32 kMask = 0x075BD924;

    void SetSeed(s32 seed) { m_Seed = seed; }
    s32 GetSeed() const { return m_Seed; }

    // The next value in [0, 1).
    float FRand();
    // lo + the truncated share of (hi - lo): in [lo, hi), or lo when they are equal.
    s32 Rand(s32 lo, s32 hi);
    float FRand(float lo, float hi);

    s32 m_Seed = 0;
};
