// The random generator, the wave tables and wave evaluation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ParticleWaveForm.h"

namespace {

// Checks the random generator, the lookup tables built from formulas, and the waveforms that read
// those tables by time or by a carried phase. The tables and the base seed are shared static
// state, so the fixture builds the tables and resets the base before each test, and resets the
// base again afterwards. Several tests repeat the generator's steps by hand, which makes the
// number and order of draws part of what is fixed here.
class Waves : public ::testing::Test {
protected:
    void SetUp() override {
        cParticleWaveFormTable::mSingleton.Init();
        cParticleRandomSeed::ResetBaseSeed();
    }
    void TearDown() override { cParticleRandomSeed::ResetBaseSeed(); }
    static const cParticleWaveFormTable& Tables() { return cParticleWaveFormTable::mSingleton; }
};

TEST_F(Waves, SeedsFollowTheBaseAndDrawFromTheLow23Bits) {
    for (u32 k = 1; k <= 3; ++k) {
        cParticleRandomSeed seed;
        seed.Init();
        // Each Init moves the shared base on by 42 before using it, so the first seed is already
        // base + 42. This holds only after a base reset.
        EXPECT_EQ(seed.mSeed, 0x12345678u + 42u * k);
    }
    cParticleRandomSeed seed;
    seed.mSeed = 1;
    const u32 next = 1u * 69069u + 41u;  // 69110
    // The seed advances first and the result comes from the new state: 69110 / 2^23, about
    // 0.00824.
    EXPECT_FLOAT_EQ(seed.Draw(), static_cast<float>(next & 0x7FFFFF) / 8388608.0f);
    EXPECT_EQ(seed.mSeed, next);
    seed.mSeed = 0xFFFFFFFFu;
    const float r = seed.Draw();
    // The product wraps modulo 2^32 to 0xFFFEF25C. Its low 23 bits give about 0.992, close to the
    // upper limit but below 1.
    EXPECT_EQ(seed.mSeed, 0xFFFFFFFFu * 69069u + 41u);
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
    seed.mSeed = 0;
    // The new state is 41, and (4100 + 32768) >> 16 is 0. Adding 0x8000 rounds to the nearest
    // integer instead of down.
    EXPECT_EQ(seed.DrawFraction(100), static_cast<s32>((41 * 100 + 0x8000) >> 16));

    // Vectors are drawn z, then y, then x.
    cParticleRandomSeed a, b;
    // Equal seeds let b replay by hand the draws that Build makes from a.
    a.mSeed = b.mSeed = 99;
    cVector out;
    a.Build(out, cVector(1, 2, 3, 9), cVector(1, 1, 1, 1));
    // Declarators in one declaration are evaluated from left to right, so rz really is the first
    // draw. Sorting these names would break the comparison.
    const float rz = b.Draw(), ry = b.Draw(), rx = b.Draw();
    EXPECT_FLOAT_EQ(out.z, 3 + rz);
    EXPECT_FLOAT_EQ(out.y, 2 + ry);
    EXPECT_FLOAT_EQ(out.x, 1 + rx);
    // w is cleared, although both inputs have a nonzero w.
    EXPECT_EQ(out.w, 0.0f);
}

TEST_F(Waves, TablesHoldTheirShapes) {
    u32 s = 0x12345678u;
    for (u32 i = 0; i < 512; ++i) {
        // The entry is taken before the seed advances, so entry 0 is 0x5678 / 65535, about 0.338.
        EXPECT_FLOAT_EQ(Tables().mNoiseTable[i], static_cast<float>((s & 0xFFFF) / 65535.0)) << i;
        s = s * 69069u + 41u;
    }
    EXPECT_FLOAT_EQ(Tables().mSinTable[0], 0.5f);
    EXPECT_NEAR(Tables().mSinTable[511], 0.5f, 1e-6f) << "one period spans 511 steps";
    EXPECT_FLOAT_EQ(Tables().mSquareTable[255], 1.0f);
    EXPECT_FLOAT_EQ(Tables().mSquareTable[256], 0.0f);
    EXPECT_FLOAT_EQ(Tables().mTriangleTable[256], 1.0f);
    // From the peak at 256 the triangle falls over the second half of the table, and 384 is
    // halfway down.
    EXPECT_FLOAT_EQ(Tables().mTriangleTable[384], 0.5f);
    EXPECT_FLOAT_EQ(Tables().mSawToothTable[511], 1.0f);
    EXPECT_FLOAT_EQ(Tables().mSawToothInvTable[511], 0.0f);
}

TEST_F(Waves, EvaluationIndexesScalesAndClamps) {
    cParticleWaveForm wave;
    wave.Init();
    EXPECT_FLOAT_EQ(wave.Evaluate(0.0f), 0.5f);
    // The fraction of x is dropped and not rounded, so entry 127 is read and not 128.
    wave.mPhase = 0.25f;  // x = 127.75
    EXPECT_FLOAT_EQ(wave.Evaluate(0.0f), Tables().mSinTable[127]);
    EXPECT_NEAR(wave.Evaluate(0.0f), 0.99998f, 2e-5f);

    wave.Init();
    // The upper limit has to be applied before the lower one; in the other order the result would
    // be 0.2.
    wave.mClampMin = 0.8f;
    wave.mClampMax = 0.2f;
    for (float t : {0.0f, 0.3f, 0.7f}) {
        EXPECT_EQ(wave.Evaluate(t), 0.8f) << "the minimum wins when the limits cross";
    }

    wave.Init();
    wave.mType = PARTICLE_WAVE_NOISE_SMOOTH;
    wave.mClampMax = 2.0f;
    // This frequency cancels the table scale of 511, so time 10 lands on x = 10 with nothing to
    // blend.
    wave.mFreq = 1.0f / 511.0f;
    EXPECT_FLOAT_EQ(wave.Evaluate(10.0f), Tables().mNoiseTable[10]) << "on an integer: the entry itself";
    wave.mFreq = 1.0f;
    wave.mPhase = 511.5f / 511.0f;  // x = 511.5
    const float expected = Tables().mNoiseTable[511] + 0.5f * (Tables().mNoiseTable[0] - Tables().mNoiseTable[511]);
    EXPECT_NEAR(wave.Evaluate(0.0f), expected, 1e-3f) << "entry 511 leans towards entry 0";

    wave.Init();
    wave.mType = 42;
    wave.mAmp = 0.25f;
    wave.mBase = 0.1f;
    // 1 * 0.25 + 0.1 = 0.35, whatever the time.
    EXPECT_FLOAT_EQ(wave.Evaluate(0.3f), 0.35f) << "an unknown type's value is 1";
    wave.mType = PARTICLE_WAVE_SAW;
    wave.mAmp = 1.0f;
    wave.mBase = 0.0f;
    EXPECT_FLOAT_EQ(wave.Evaluate(-1.0f / 511.0f), Tables().mSawToothTable[511]) << "negative x wraps";
}

TEST_F(Waves, VariedEvaluationDrawsSixTimesUnlessTheTypeIsNone) {
    cParticleWaveForm wave;
    wave.Init();
    wave.mType = PARTICLE_WAVE_NONE;
    cParticleRandomSeed seed;
    seed.mSeed = 5;
    EXPECT_EQ(wave.Evaluate(0.2f, seed), 1.0f);
    // An unchanged seed shows that a wave of type none consumes no random numbers.
    EXPECT_EQ(seed.mSeed, 5u);

    wave.Init();
    wave.mAmpVariance = 0.5f;
    wave.mPhaseVariance = 0.1f;
    // Copied before Evaluate advances the seed, so that the same draws can be replayed below.
    cParticleRandomSeed copy = seed;
    const float value = wave.Evaluate(0.2f, seed);
    cParticleWaveForm varied = wave;
    varied.mAmp += copy.Draw() * 0.5f;
    // These four draws belong to variances that are 0 here, yet they are still taken. The
    // amplitude uses the first draw and the phase the sixth, so changing one variance does not
    // shift the numbers the others receive.
    copy.Draw();
    copy.Draw();
    copy.Draw();
    copy.Draw();
    varied.mPhase += copy.Draw() * 0.1f;
    EXPECT_FLOAT_EQ(value, varied.Evaluate(0.2f));
    EXPECT_EQ(seed.mSeed, copy.mSeed);
}

TEST_F(Waves, PhaseEvaluationRestartsOnJumpsAndHoldsOnStillTime) {
    cParticleWaveForm wave;
    wave.Init();
    wave.mFreq = 2.0f;
    wave.mClampMax = 2.0f;
    float phase = 0.0f, frequency = 0.0f;
    // The arguments start with the current and the previous time. On this restart the carried
    // phase 0.7 and frequency 5 are dropped: the frequency becomes mFreq and the phase 2 * 12 =
    // 24.
    wave.EvaluateUsingPhase(12.0f, 1.0f, 0.7f, 5.0f, 1.0f, &phase, &frequency);
    EXPECT_FLOAT_EQ(frequency, 2.0f) << "dt of 11 s restarts";
    EXPECT_FLOAT_EQ(phase, 24.0f);
    // With equal times the carried phase and frequency come back unchanged, so 5 is not pulled
    // towards mFreq.
    const float still = wave.EvaluateUsingPhase(3.0f, 3.0f, 0.3f, 5.0f, 1.0f, &phase, &frequency);
    EXPECT_FLOAT_EQ(phase, 0.3f);
    EXPECT_FLOAT_EQ(frequency, 5.0f);
    // The phase is scaled by 512 here, not by 511 as in Evaluate: 0.3 * 512 = 153.6 reads entry
    // 153.
    EXPECT_FLOAT_EQ(still, Tables().mSinTable[static_cast<u32>(0.3f * 512.0f) & 511]);
    wave.EvaluateUsingPhase(3.5f, 3.0f, 0.3f, 1.0f, 2.0f, &phase, &frequency);
    EXPECT_FLOAT_EQ(frequency, 1.0f + 0.5f * (2.0f - 1.0f) / 2.0f) << "ramps towards mFreq";
    // The phase advances with the frequency already ramped to 1.25, giving 0.925; the old
    // frequency of 1 would give 0.8.
    EXPECT_FLOAT_EQ(phase, 0.3f + 1.25f * 0.5f);
}

}  // namespace
