// Value modifiers (null copies and damped smoothers) and waveforms (cycles on the effects runtime's
// shared tables, impulses, noise).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ParticleWaveForm.h"
#include "presentation/AnimManager/channel_modifiers/ChannelModifiers.h"
#include "presentation/AnimManager/waveform/WaveForm.h"
#include "random_number_manager/PerlinNoise.h"

namespace {

// Clock ticks of 1/3000 s.
cTime Ticks(s32 ticks) { return cTime(ticks); }
constexpr s32 kStep = 120;  // one logic step at 25 a second

TEST(SmoothFloat, OneDampedStepPerDistinctTick) {
    struct Case {
        const char* name;
        float start;
        float target;
        bool snapFirst;
        float afterOne;     // value after one tick
        float resultOne;    // distance reported
        float afterTwo;     // value after a second tick
    };
    const Case cases[] = {
        // x2 = x + 0.4 v + 0.2 (g - x - 0.4 v); result |x2 - g| / |g|
        {"towards 10", 0.0f, 10.0f, false, 2.0f, 0.8f, 4.24f},
        {"down to -5", 5.0f, -5.0f, false, 3.0f, 1.6f, 0.76f},
        // A zero target reports the absolute distance instead of dividing by zero.
        {"zero target", 4.0f, 0.0f, false, 3.2f, 3.2f, 2.304f},
        {"snapped", 0.0f, 10.0f, true, 10.0f, 0.0f, 10.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        float value = test.start;
        AnimPlayer::SimpleSmoother::FloatModifier smoother;
        EXPECT_EQ(smoother.Tick(Ticks(1)), 0.0f);  // detached: nothing
        smoother.Attach(Ticks(0), &value);
        EXPECT_EQ(smoother.m_TargetValue, test.start);
        smoother.m_TargetValue = test.target;
        if (test.snapFirst) {
            smoother.Snap(Ticks(0));
        }
        EXPECT_NEAR(smoother.Tick(Ticks(kStep)), test.resultOne, 1e-5f);
        EXPECT_NEAR(value, test.afterOne, 1e-5f);
        // The same time again moves nothing and reports the same distance.
        EXPECT_NEAR(smoother.Tick(Ticks(kStep)), test.resultOne, 1e-5f);
        EXPECT_NEAR(value, test.afterOne, 1e-5f);
        smoother.Tick(Ticks(5 * kStep));  // per tick: the time step does not matter
        EXPECT_NEAR(value, test.afterTwo, 1e-5f);
        EXPECT_TRUE(std::isfinite(smoother.Tick(Ticks(6 * kStep))));
    }
}

TEST(SmoothVector, FollowsPerSecondAndStopsOrSnaps) {
    cVector value(0.0f, 0.0f, 0.0f, 7.0f);
    AnimPlayer::SimpleSmoother::VectorModifier smoother;
    smoother.Attach(Ticks(0), &value);
    smoother.m_TargetValue = cVector(10.0f, 0.0f, -5.0f, 0.0f);
    // dt 0.04 s: q = p + 0.4 dt v, n = q + 5 dt (g - q); v = (n - p) / dt.
    EXPECT_NEAR(smoother.Tick(Ticks(kStep)), 8.0f + 4.0f, 1e-4f);
    EXPECT_NEAR(value.x, 2.0f, 1e-5f);
    EXPECT_NEAR(value.z, -1.0f, 1e-5f);
    EXPECT_EQ(value.w, 7.0f);
    EXPECT_NEAR(smoother.m_Velocity.x, 50.0f, 1e-3f);
    EXPECT_EQ(smoother.m_Velocity.w, 0.0f);
    EXPECT_NEAR(smoother.Tick(Ticks(kStep)), 12.0f, 1e-4f);  // same time: unchanged
    smoother.Tick(Ticks(2 * kStep));
    EXPECT_NEAR(value.x, 4.24f, 1e-4f);
    EXPECT_NEAR(value.z, -2.12f, 1e-4f);

    smoother.Stop(Ticks(3 * kStep));
    EXPECT_EQ(smoother.m_Velocity.x, 0.0f);
    EXPECT_NEAR(value.x, 4.24f, 1e-4f);
    // A step of a whole second would follow 5 times the distance; it stops at the target.
    smoother.Tick(Ticks(3 * kStep + 3000));
    EXPECT_FLOAT_EQ(value.x, 10.0f);
    EXPECT_FLOAT_EQ(value.z, -5.0f);

    smoother.m_TargetValue = cVector(1.0f, 2.0f, 3.0f, 0.0f);
    smoother.Snap(Ticks(9000));
    EXPECT_EQ(value.y, 2.0f);
    EXPECT_EQ(smoother.Tick(Ticks(9000)), 0.0f);
    smoother.Detach();
    EXPECT_EQ(smoother.Tick(Ticks(9999)), 0.0f);
}

TEST(SmoothTransform, TranslatesAndTurnsTowardsTheTarget) {
    cMatrix value;
    value.BuildIdentity();
    AnimPlayer::SimpleSmoother::TransformModifier smoother;
    smoother.Attach(Ticks(0), &value);
    cMatrix target;
    target.BuildRotateY(1.5707964f);
    target.wa = cVector(10.0f, 0.0f, 0.0f, 1.0f);
    smoother.m_TargetValue = target;
    const float before = smoother.Tick(Ticks(0));
    EXPECT_GT(before, 10.0f);  // 10 of translation and the quarter turn
    smoother.Tick(Ticks(kStep));
    // A fifth of the way: 2 along x, and 18 degrees of the 90 about y.
    EXPECT_NEAR(value.wa.x, 2.0f, 1e-4f);
    EXPECT_EQ(value.wa.w, 1.0f);
    EXPECT_NEAR(value.xa % cVector(1.0f, 0.0f, 0.0f), std::cos(0.2f * 1.5707964f), 2e-4f);
    EXPECT_NEAR(value.ya.y, 1.0f, 1e-5f);
    const float after = smoother.Tick(Ticks(kStep));
    EXPECT_LT(after, before);
    smoother.Snap(Ticks(2 * kStep));
    EXPECT_NEAR(smoother.Tick(Ticks(2 * kStep)), 0.0f, 1e-5f);
    EXPECT_EQ(value.wa.x, 10.0f);
}

TEST(NullModifiers, CopyTheTargetWhileAttached) {
    AnimPlayer::NullModifier::RgbaModifier colour;
    u32 word = 0x11223344u;
    colour.Attach(Ticks(0), &word);
    EXPECT_EQ(colour.m_TargetValue, 0x11223344u);
    colour.m_TargetValue = 0xFF00FF00u;
    EXPECT_EQ(colour.Tick(Ticks(5)), 0.0f);
    EXPECT_EQ(word, 0xFF00FF00u);
    EXPECT_EQ(colour.m_LastTick, Ticks(5));
    colour.Detach();
    colour.m_TargetValue = 1;
    colour.Tick(Ticks(6));
    EXPECT_EQ(word, 0xFF00FF00u);

    AnimPlayer::NullModifier::TransformModifier matrix;
    cMatrix driven;
    driven.BuildIdentity();
    matrix.Attach(Ticks(0), &driven);
    matrix.m_TargetValue.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    matrix.Tick(Ticks(1));
    EXPECT_EQ(driven.wa.z, 3.0f);

    // The kinds without operations start detached and at rest.
    AnimPlayer::SimpleSmoother::QuatModifier quat;
    AnimPlayer::SimpleSmoother::RgbaModifier rgba;
    EXPECT_EQ(quat.m_ModifiedValue, nullptr);
    EXPECT_EQ(quat.m_Velocity.w, 0.0f);
    EXPECT_EQ(rgba.m_ModifiedValue, nullptr);
    EXPECT_EQ(rgba.m_VelocityA, 0.0f);
}

class WaveFormTest : public ::testing::Test {
protected:
    void SetUp() override { cParticleWaveFormTable::mSingleton.Init(); }
};

TEST_F(WaveFormTest, CycleReadsTheSharedTablesAtFrequencyTimesSecondsTimes511) {
    WaveFormCycle wave;
    wave.Reset(Ticks(0));
    EXPECT_EQ(wave.OutputValue(), 0.0f);
    wave.m_Type = WaveFormCycle::SQUARE;
    wave.m_FrequencyHz = 1.0f;
    wave.m_PosAmp = 2.0f;
    wave.m_NegAmp = 3.0f;
    // The square table is 1 below entry 256 and 0 from it: +1 scaled by 2, -1 scaled by 3.
    wave.Update(Ticks(300));  // 0.1 s: entry 51
    EXPECT_EQ(wave.OutputValue(), 2.0f);
    wave.Update(Ticks(3000));  // 1 s: entry 511
    EXPECT_EQ(wave.OutputValue(), -3.0f);
    wave.Update(Ticks(3006));  // past 512/511 s: entry 512 wraps to 0
    EXPECT_EQ(wave.OutputValue(), 2.0f);

    // Sine entries 0.5 + 0.5 sin(2 pi i / 511): entry 511 is 0.5 again, entry 510 just below.
    wave.m_Type = WaveFormCycle::SINUSOIDAL;
    wave.Update(Ticks(3000));
    EXPECT_NEAR(wave.OutputValue(), 0.0f, 1e-5f);
    wave.Update(Ticks(2995));  // entry 510
    EXPECT_NEAR(wave.OutputValue(), 3.0f * std::sin(2.0 * M_PI * 510.0 / 511.0), 1e-5f);
    wave.Update(Ticks(375));  // 0.125 s: entry 63
    EXPECT_NEAR(wave.OutputValue(), 2.0f * std::sin(2.0 * M_PI * 63.0 / 511.0), 1e-5f);
    // Another start time counts from there; other types give 0.
    wave.m_StartTime = Ticks(1000);
    wave.Update(Ticks(4000));
    EXPECT_NEAR(wave.OutputValue(), 0.0f, 1e-5f);
    wave.m_Type = static_cast<WaveFormCycle::Type>(7);
    wave.Update(Ticks(4100));
    EXPECT_EQ(wave.OutputValue(), 0.0f);
}

TEST_F(WaveFormTest, ImpulseRisesHoldsFallsAndEndsItself) {
    struct Sample {
        s32 ticks;
        float output;
        bool falling;
    };
    struct Case {
        WaveFormImpulse::Type type;
        std::vector<Sample> samples;
    };
    // Rise 0.5 s, hold 1.0 s, fall 0.5 s, amplitude 1.
    const Case cases[] = {
        {WaveFormImpulse::LINEAR,
         {{750, 0.5f, false}, {1500, 1.0f, false}, {3000, 1.0f, false}, {4500, 1.0f, false}, {5250, 0.5f, true},
          {6000, 0.0f, false}}},
        // The ratios through (3 - 2x) x^2: a quarter of the rise gives 0.15625.
        {WaveFormImpulse::BELLCURVE, {{375, 0.15625f, false}, {750, 0.5f, false}, {5625, 0.15625f, true}, {6000, 0.0f, false}}},
        {WaveFormImpulse::STEP, {{1, 1.0f, false}, {5999, 1.0f, false}, {6000, 0.0f, false}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.type));
        WaveFormImpulse impulse;
        impulse.Init(Ticks(0), test.type, 0.5f, 1.0f, 0.5f, 1.0f);
        EXPECT_EQ(impulse.m_TotalTimeSecs, 2.0f);
        for (const Sample& sample : test.samples) {
            impulse.Update(Ticks(sample.ticks));
            EXPECT_NEAR(impulse.OutputValue(), sample.output, 1e-6f) << sample.ticks;
            EXPECT_EQ(impulse.m_IsFalling, sample.falling) << sample.ticks;
        }
        // Once over it is back to NONE and stays silent.
        EXPECT_EQ(impulse.m_Type, WaveFormImpulse::NONE);
        impulse.Update(Ticks(6500));
        EXPECT_EQ(impulse.OutputValue(), 0.0f);
    }
    // Negative times count as 0: no rise, straight to the amplitude.
    WaveFormImpulse sharp;
    sharp.Init(Ticks(0), WaveFormImpulse::LINEAR, -1.0f, 1.0f, -2.0f, 4.0f);
    EXPECT_EQ(sharp.m_TotalTimeSecs, 1.0f);
    EXPECT_EQ(sharp.OutputValue(), 4.0f);
}

TEST_F(WaveFormTest, NoiseIsTheUnscaledOneDimensionalNoise) {
    WaveFormNoise noise;
    noise.Reset(Ticks(0));
    noise.m_Type = WaveFormNoise::PERLIN;
    noise.m_Amplitude = 100.0f;
    PerlinNoise reference;
    for (s32 ticks : {0, 1500, 3000, 4321}) {
        noise.Update(Ticks(ticks));
        EXPECT_EQ(noise.OutputValue(), reference.Perlin1D(static_cast<float>(ticks) / 3000.0f)) << ticks;
    }
    noise.m_Type = WaveFormNoise::SIMPLEX;
    noise.Update(Ticks(4321));
    EXPECT_EQ(noise.OutputValue(), reference.Simplex1D(4321.0f / 3000.0f));
    EXPECT_LE(std::fabs(noise.OutputValue()), 1.0f);
    noise.m_Type = WaveFormNoise::NONE;
    noise.Update(Ticks(4321));
    EXPECT_EQ(noise.OutputValue(), 0.0f);
}

}  // namespace
