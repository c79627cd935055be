#pragma once
// The effects runtime's one random generator, the wave forms that modulate particle, geometry, light and
// post-processing values over time, the six wave tables behind them, and the bounding-range builder of
// particle motion. The wave table is built once at start-up (Init) and only read afterwards.
#include <bit>
#include <cstddef>

#include "Maths/cVector.h"
#include "platform/types.h"

// Stepped as s = s * 69069 + 41; one draw gives r in [0, 1) from the 23 low bits of the new seed.
class cParticleRandomSeed {
public:
    static constexpr u32 kFirstBaseSeed = 0x12345678;

    // The base seed plus 42, which becomes the new base: seeds initialised in turn are 0x12345678 + 42k.
    void Init();
    // One step, r in [0, 1). Inline: particles take about sixteen draws each every time they are built.
    float Draw() {
        mSeed = mSeed * 69069u + 41u;
        return std::bit_cast<float>(0x3F800000u | (mSeed & 0x007FFFFFu)) - 1.0f;
    }
    // One step, n * (s & 0xFFFF) / 65536 rounded.
    s32 DrawFraction(s32 n) {
        mSeed = mSeed * 69069u + 41u;
        return static_cast<s32>((static_cast<s64>(mSeed & 0xFFFFu) * n + 0x8000) >> 16);
    }
    // base + r * variance per component, drawn z, then y, then x; w = 0.
    void Build(cVector& out, const cVector& base, const cVector& variance) {
        out.z = base.z + Draw() * variance.z;
        out.y = base.y + Draw() * variance.y;
        out.x = base.x + Draw() * variance.x;
        out.w = 0.0f;
    }
    // Tests: the base seed back at its start value.
    static void ResetBaseSeed() { mBaseSeed = kFirstBaseSeed; }

    u32 mSeed = 0;
    static u32 mBaseSeed;
};

// The value type used while building particles.
using cParticleRandomSeedHW = cParticleRandomSeed;

enum eParticleWaveType : u32 {
    PARTICLE_WAVE_NONE = 0,
    PARTICLE_WAVE_NOISE = 1,
    PARTICLE_WAVE_NOISE_SMOOTH = 2,
    PARTICLE_WAVE_SQUARE = 3,
    PARTICLE_WAVE_SAW = 4,
    PARTICLE_WAVE_SAW_INV = 5,
    PARTICLE_WAVE_SIN = 6,
    PARTICLE_WAVE_TRIANGLE = 7,
};

// A parameterised periodic function; the same 56 bytes in effect files and in memory.
class cParticleWaveForm {
public:
    static constexpr u32 kFileSize = 56;

    // SIN, amplitude and frequency 1, base and phase 0, clamp 0 to 1, no variance.
    void Init();
    // (time * freq + phase) * 511 indexes the type's table; value * amp + base, limited to the clamp
    // maximum and then raised to the minimum. An unknown type's value is 1.0.
    float Evaluate(float time) const;
    // A copy varied by six draws (amplitude, base, clamp minimum, clamp maximum, frequency, phase),
    // evaluated; a wave of type none gives 1.0 and leaves the seed.
    float Evaluate(float time, cParticleRandomSeed& seed) const;
    // Keeps an accumulated phase so a frequency ramping towards mFreq over rampTime seconds does not jump.
    float EvaluateUsingPhase(float time, float previousTime, float phase, float frequency, float rampTime,
                             float* phaseOut, float* frequencyOut) const;

    u32 mID;
    u32 mType;
    float mBase;
    float mPhase;
    float mFreq;
    float mAmp;
    float mClampMin;
    float mClampMax;
    float mBaseVariance;
    float mPhaseVariance;
    float mFreqVariance;
    float mAmpVariance;
    float mClampMinVariance;
    float mClampMaxVariance;

private:
    float Shape(float x) const;
    float Clamp(float value) const;
};
static_assert(sizeof(cParticleWaveForm) == cParticleWaveForm::kFileSize);
static_assert(offsetof(cParticleWaveForm, mType) == 4 && offsetof(cParticleWaveForm, mBase) == 8 &&
              offsetof(cParticleWaveForm, mPhase) == 12 && offsetof(cParticleWaveForm, mFreq) == 16 &&
              offsetof(cParticleWaveForm, mAmp) == 20 && offsetof(cParticleWaveForm, mClampMin) == 24 &&
              offsetof(cParticleWaveForm, mClampMax) == 28 && offsetof(cParticleWaveForm, mBaseVariance) == 32 &&
              offsetof(cParticleWaveForm, mPhaseVariance) == 36 && offsetof(cParticleWaveForm, mFreqVariance) == 40 &&
              offsetof(cParticleWaveForm, mAmpVariance) == 44 && offsetof(cParticleWaveForm, mClampMinVariance) == 48 &&
              offsetof(cParticleWaveForm, mClampMaxVariance) == 52);

// Six tables of 512 entries; one period spans 511 steps, so entries 0 and 511 of the periodic ones meet.
class cParticleWaveFormTable {
public:
    static constexpr u32 kEntries = 512;

    void Init();
    void NoiseTableBuild();
    void SawToothTableBuild();
    void SawToothInvTableBuild();
    void SinTableBuild();
    void SquareTableBuild();
    void TriangleTableBuild();

    float mNoiseTable[kEntries];
    float mSawToothTable[kEntries];
    float mSawToothInvTable[kEntries];
    float mSinTable[kEntries];
    float mSquareTable[kEntries];
    float mTriangleTable[kEntries];

    static cParticleWaveFormTable mSingleton;
};

// Bounds p(t) = p0 + v t + a t^2 over 0 <= t <= T, each of p0, v, a at its base or base + variance.
class cParticleRadiusBuilder {
public:
    void Build(const float& startBase, const float& startVariance, const float& velBase, const float& velVariance,
               const float& accBase, const float& accVariance, float duration);
    // The scalar bound per component x, y, z into mVecMin and mVecMax; mMin and mMax keep z's.
    void Build(const cVector& startBase, const cVector& startVariance, const cVector& velBase, const cVector& velVariance,
               const cVector& accBase, const cVector& accVariance, float duration);

    cVector mVecMin;
    cVector mVecMax;
    float mMin;
    float mMax;
};
