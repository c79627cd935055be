#pragma once
// The program's one source of random numbers. The critical stream decides everything that affects a
// game's outcome and is reseeded when a hosted game starts; the non-critical stream serves cosmetic
// choices, so that those never disturb the critical sequence. Main thread only.
#include "Common/Singleton.h"
#include "random_number_manager/PerlinNoise.h"
#include "random_number_manager/RandomNumber.h"

class RandomNumberManager : public BasicSingleton<RandomNumberManager> {
public:
    static constexpr s32 kInitialCriticalSeed = static_cast<s32>(0xFEEEFEEEu);

    RandomNumberManager() = default;

    // The critical stream starts at 0xFEEEFEEE; the non-critical one at the wall clock in milliseconds.
    void Initialise();
    void SetCriticalSeed(s32 seed) { m_CriticalRand.SetSeed(seed); }

    float FRand() { return m_CriticalRand.FRand(); }
    float FRand(float lo, float hi) { return m_CriticalRand.FRand(lo, hi); }
    s32 Rand(s32 lo, s32 hi) { return m_CriticalRand.Rand(lo, hi); }
    float NonCriticalFRand(float lo, float hi) { return m_NonCriticalRand.FRand(lo, hi); }
    s32 NonCriticalRand(s32 lo, s32 hi) { return m_NonCriticalRand.Rand(lo, hi); }

    float Perlin1D(float x) const { return m_PerlinNoise.Perlin1D(x); }
    float Perlin3D(float x, float y, float z) const { return m_PerlinNoise.Perlin3D(x, y, z); }
    float Simplex1D(float x) const { return m_PerlinNoise.Simplex1D(x); }

    RandomNumber m_CriticalRand;
    RandomNumber m_NonCriticalRand;
    PerlinNoise m_PerlinNoise;
};
