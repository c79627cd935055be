/*
 * Evaluates periodic wave forms from lookup tables and finds the range a moving particle can
 * cover. cParticleWaveFormTable::Init must fill the shared singleton before a wave is evaluated,
 * because Shape reads it without a check. An evaluation turns time into a table position through
 * frequency and phase, Shape looks it up, and Clamp scales and limits the result; the overload
 * with a seed first varies a copy of the wave. The radius builder stands apart and uses none of
 * the tables.
 */
#include "ParticleWaveForm.h"

#include <bit>
#include <cmath>

u32 cParticleRandomSeed::mBaseSeed = cParticleRandomSeed::kFirstBaseSeed;
cParticleWaveFormTable cParticleWaveFormTable::mSingleton;

// [SECTION] Random numbers

void cParticleRandomSeed::Init() {
    // Each Init moves the shared base on, so two seeds set up one after the other start from
    // different values: kFirstBaseSeed + 42, then + 84.
    mBaseSeed += 42;
    mSeed = mBaseSeed;
}

// [SECTION] Wave tables

void cParticleWaveFormTable::Init() {
    NoiseTableBuild();
    SawToothTableBuild();
    SawToothInvTableBuild();
    SinTableBuild();
    SquareTableBuild();
    TriangleTableBuild();
}

void cParticleWaveFormTable::NoiseTableBuild() {
    // A fixed start makes the noise the same on each run. Entry 0 takes the low 16 bits, 0x5678 =
    // 22136, and gives about 0.338.
    u32 seed = 0x12345678u;
    for (u32 i = 0; i < kEntries; ++i) {
        mNoiseTable[i] = static_cast<float>((seed & 0xFFFFu) / 65535.0);
        seed = seed * 69069u + 41u;
    }
}

void cParticleWaveFormTable::SawToothTableBuild() {
    for (u32 i = 0; i < kEntries; ++i) {
        mSawToothTable[i] = static_cast<float>(i / 511.0);
    }
}

void cParticleWaveFormTable::SawToothInvTableBuild() {
    for (u32 i = 0; i < kEntries; ++i) {
        mSawToothInvTable[i] = static_cast<float>(1.0 - i / 511.0);
    }
}

void cParticleWaveFormTable::SinTableBuild() {
    for (u32 i = 0; i < kEntries; ++i) {
        mSinTable[i] = static_cast<float>(0.5 + 0.5 * std::sin(2.0 * 3.14159265358979323846 * i / 511.0));
    }
}

void cParticleWaveFormTable::SquareTableBuild() {
    for (u32 i = 0; i < kEntries; ++i) {
        mSquareTable[i] = i < 256 ? 1.0f : 0.0f;
    }
}

void cParticleWaveFormTable::TriangleTableBuild() {
    for (u32 i = 0; i < kEntries; ++i) {
        mTriangleTable[i] = static_cast<float>(i < 256 ? i / 256.0 : 1.0 - (i - 256) / 256.0);
    }
}

// [SECTION] Wave forms

void cParticleWaveForm::Init() {
    mID = 0;
    mType = PARTICLE_WAVE_SIN;
    mBase = 0.0f;
    mPhase = 0.0f;
    mFreq = 1.0f;
    mAmp = 1.0f;
    mClampMin = 0.0f;
    mClampMax = 1.0f;
    mBaseVariance = mPhaseVariance = mFreqVariance = mAmpVariance = mClampMinVariance = mClampMaxVariance = 0.0f;
}

namespace {

// Truncation toward zero through 64 bits, so any x wraps into the table (NaN reads entry 0).
s64 TruncIndex(float x) {
    if (!(x == x)) {
        return 0;
    }
    if (x >= 9.2e18f) {
        return INT64_MAX;
    }
    if (x <= -9.2e18f) {
        return INT64_MIN;
    }
    return static_cast<s64>(x);
}

}  // namespace

float cParticleWaveForm::Shape(float x) const {
    const cParticleWaveFormTable& tables = cParticleWaveFormTable::mSingleton;
    const s64 i = TruncIndex(x);
    const u32 index = static_cast<u32>(i) & 511u;
    switch (mType) {
        case PARTICLE_WAVE_NOISE: return tables.mNoiseTable[index];
        case PARTICLE_WAVE_NOISE_SMOOTH: {
            const float here = tables.mNoiseTable[index];
            // Position 10.25 gives entry 10 plus a quarter of the step to entry 11; the second
            // mask joins entry 511 to entry 0.
            return here + (x - static_cast<float>(i)) * (tables.mNoiseTable[(static_cast<u32>(i) + 1u) & 511u] - here);
        }
        case PARTICLE_WAVE_SQUARE: return tables.mSquareTable[index];
        case PARTICLE_WAVE_SAW: return tables.mSawToothTable[index];
        case PARTICLE_WAVE_SAW_INV: return tables.mSawToothInvTable[index];
        case PARTICLE_WAVE_SIN: return tables.mSinTable[index];
        case PARTICLE_WAVE_TRIANGLE: return tables.mTriangleTable[index];
        default: return 1.0f;
    }
}

float cParticleWaveForm::Clamp(float value) const {
    value = value * mAmp + mBase;
    // The maximum is applied first, so the minimum wins if the two cross: 5 with maximum 1 and
    // minimum 2 ends as 2.
    if (value >= mClampMax) {
        value = mClampMax;
    }
    if (value <= mClampMin) {
        value = mClampMin;
    }
    return value;
}

float cParticleWaveForm::Evaluate(float time) const { return Clamp(Shape((time * mFreq + mPhase) * 511.0f)); }

float cParticleWaveForm::Evaluate(float time, cParticleRandomSeed& seed) const {
    // Returns before any draw, leaving the seed where it was. The overload without a seed sends
    // this type through Clamp, so amplitude and base count there.
    if (mType == PARTICLE_WAVE_NONE) {
        return 1.0f;
    }
    // The copy keeps this wave form unchanged. Six draws are made even when the variances are
    // zero, and their order decides which value each field gets, so reordering them changes the
    // result for a given seed.
    cParticleWaveForm varied = *this;
    varied.mAmp = mAmp + seed.Draw() * mAmpVariance;
    varied.mBase = mBase + seed.Draw() * mBaseVariance;
    varied.mClampMin = mClampMin + seed.Draw() * mClampMinVariance;
    varied.mClampMax = mClampMax + seed.Draw() * mClampMaxVariance;
    varied.mFreq = mFreq + seed.Draw() * mFreqVariance;
    varied.mPhase = mPhase + seed.Draw() * mPhaseVariance;
    return varied.Evaluate(time);
}

float cParticleWaveForm::EvaluateUsingPhase(float time, float previousTime, float phase, float frequency, float rampTime,
                                            float* phaseOut, float* frequencyOut) const {
    const float dt = time - previousTime;
    // A start, a step back or a gap above 10 discards the carried state and takes the phase
    // straight from time. A step under 0.000001 keeps phase and frequency as passed in.
    if (time < 0.000001f || dt > 10.0f || dt < 0.0f) {
        frequency = mFreq;
        phase = mFreq * time;
    } else if (dt >= 0.000001f) {
        // Summing the phase step by step avoids a jump when the frequency changes. From 1 towards
        // 3 with rampTime 2 and dt 0.5 the frequency becomes 1.5 and the phase grows by 0.75.
        // rampTime must not be zero.
        frequency += dt * (mFreq - frequency) / rampTime;
        phase += frequency * dt;
    }
    // mPhase joins only the lookup; phaseOut leaves it out, so the caller can pass that value back
    // in without adding it twice.
    const float value = Clamp(Shape((phase + mPhase) * 512.0f));
    if (phaseOut != nullptr) {
        *phaseOut = phase;
    }
    if (frequencyOut != nullptr) {
        *frequencyOut = frequency;
    }
    return value;
}

// [SECTION] Bounds of particle motion

void cParticleRadiusBuilder::Build(const float& startBase, const float& startVariance, const float& velBase,
                                   const float& velVariance, const float& accBase, const float& accVariance,
                                   float duration) {
    const float p0[2] = {startBase, startBase + startVariance};
    const float v[2] = {velBase, velBase + velVariance};
    const float a[2] = {accBase, accBase + accVariance};
    mMin = mMax = p0[0];
    auto widen = [this](float value) {
        mMin = value < mMin ? value : mMin;
        mMax = value > mMax ? value : mMax;
    };
    widen(p0[1]);
    for (float p : p0) {
        for (float vel : v) {
            for (float acc : a) {
                widen(p + vel * duration + acc * duration * duration);
            }
        }
    }
    for (float acc : a) {
        for (float vel : v) {
            if (acc == 0.0f || vel == 0.0f) {
                continue;
            }
            // The path p + v*t + a*t*t turns where its slope is zero. With p 0, v 4, a -1 and
            // duration 3 it peaks at 4 at time 2, above the end value of 3.
            const float turn = -vel / (2.0f * acc);
            if (turn > 0.0f && turn < duration) {
                for (float p : p0) {
                    widen(p + vel * turn + acc * turn * turn);
                }
            }
        }
    }
}

void cParticleRadiusBuilder::Build(const cVector& startBase, const cVector& startVariance, const cVector& velBase,
                                   const cVector& velVariance, const cVector& accBase, const cVector& accVariance,
                                   float duration) {
    // Each call overwrites mMin and mMax, so they are copied out before the next axis; afterwards
    // they hold the z range.
    Build(startBase.x, startVariance.x, velBase.x, velVariance.x, accBase.x, accVariance.x, duration);
    mVecMin.x = mMin;
    mVecMax.x = mMax;
    Build(startBase.y, startVariance.y, velBase.y, velVariance.y, accBase.y, accVariance.y, duration);
    mVecMin.y = mMin;
    mVecMax.y = mMax;
    Build(startBase.z, startVariance.z, velBase.z, velVariance.z, accBase.z, accVariance.z, duration);
    mVecMin.z = mMin;
    mVecMax.z = mMax;
    mVecMin.w = mVecMax.w = 0.0f;
}
