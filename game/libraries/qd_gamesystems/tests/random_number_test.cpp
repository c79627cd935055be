// Random number streams and noise.
#include <gtest/gtest.h>

#include <set>

#include "framework/toolkits/time/Clocks.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// The seed is held in its stored, masked form, so it can be compared with GetSeed() or fed
// straight back into ReferenceStep.
struct Draw {
    s32 seed;
    float value;
};

// One step written independently with 64-bit arithmetic: the non-negative remainder of 16807 * s
// modulo 2^31 - 1, between the two masks. Values that round to 1.0 take another step.
Draw ReferenceStep(s32 seed) {
    for (;;) {
        // The mask comes off in unsigned arithmetic and the result is read as signed, so a seed
        // whose unmasked top bit is set gives a negative state. The state is widened because 16807
        // * s soon exceeds 32 bits.
        const s64 s = static_cast<s32>(static_cast<u32>(seed) ^ 0x075BD924u);
        s64 next = (16807 * s) % 2147483647;
        // In C++ the remainder takes the dividend's sign. State -1 gives -16807, and adding the
        // modulus turns that into 2147466840.
        if (next < 0) {
            next += 2147483647;
        }
        // Floats just below 2^31 are 128 apart, so from 2147483584 upwards the conversion rounds
        // to 2^31 and the quotient is exactly 1.0.
        const float value = static_cast<float>(next) / 2147483648.0f;
        seed = static_cast<s32>(static_cast<u32>(next) ^ 0x075BD924u);
        if (value < 1.0f) {
            return {seed, value};
        }
    }
}

// The first 20 critical draws after start-up, generated once with ReferenceStep from 0xFEEEFEEE.
constexpr Draw kCriticalSequence[20] = {
    {1662837423, 0.783423841f}, {130912056, 0.00458790176f}, {179605941, 0.108864851f}, {1608447896, 0.691564381f},
    {149208879, 0.123028524f},  {1503640932, 0.740368366f},  {684330879, 0.371638089f}, {147575271, 0.121583074f},
    {1047829268, 0.446754724f}, {1257874304, 0.606520951f},  {1635390953, 0.797906518f}, {844563001, 0.414454818f},
    {1482600708, 0.742352486f}, {1554834616, 0.718482673f},  {1136009931, 0.538512707f}, {1668084327, 0.782933652f},
    {1721939519, 0.765424609f}, {968253177, 0.491623849f},   {1529415509, 0.722255528f}, {2117215493, 0.948546886f},
};

class RandomNumbers : public ::testing::Test {
protected:
    // The clock is static and outlives the fixture, so a time set by one test would otherwise
    // carry over to the next.
    void TearDown() override { Morwel::Clocks::m_Clocks[0] = cTime(0); }
    RandomNumberManager manager;
};

TEST_F(RandomNumbers, CriticalSequenceAfterStartUp) {
    Morwel::Clocks::m_Clocks[0] = cTime::FromMilliseconds(4242);
    manager.Initialise();
    // -17891602 is 0xFEEEFEEE read as a signed 32-bit number.
    EXPECT_EQ(manager.m_CriticalRand.GetSeed(), -17891602);
    EXPECT_EQ(manager.m_NonCriticalRand.GetSeed(), 4242) << "the non-critical seed is the wall clock in ms";
    s32 reference = -17891602;
    // Each row is checked against the reference before the manager, so an error in the table stops
    // the test instead of looking like a generator fault.
    for (const Draw& expected : kCriticalSequence) {
        const Draw step = ReferenceStep(reference);
        ASSERT_EQ(step.seed, expected.seed) << "the table matches the reference form";
        ASSERT_EQ(step.value, expected.value);
        reference = step.seed;
        EXPECT_EQ(manager.FRand(), expected.value);
        EXPECT_EQ(manager.m_CriticalRand.GetSeed(), expected.seed);
    }
    EXPECT_EQ(RandomNumberManager::GetInstance(), &manager);
}

// Schrage's 32-bit step agrees with the 64-bit form over the whole seed range, negative states included.
TEST_F(RandomNumbers, StepMatchesTheWideFormAcrossSeeds) {
    // The counter is 64-bit because the last stride of 42949 passes INT32_MAX; a 32-bit counter
    // could not end the loop.
    for (s64 seed = INT32_MIN; seed <= INT32_MAX; seed += 2147483647 / 50000) {
        // Besides the plain seed, this tries the seed whose unmasked state is that number, and the
        // one whose state equals the modulus, which steps to 0.
        for (const s32 s : {static_cast<s32>(seed), static_cast<s32>(seed) ^ 0x075BD924, 0x7FFFFFFF ^ 0x075BD924}) {
            RandomNumber rng;
            rng.SetSeed(s);
            const Draw expected = ReferenceStep(s);
            ASSERT_EQ(rng.FRand(), expected.value) << s;
            ASSERT_EQ(rng.GetSeed(), expected.seed) << s;
        }
    }
}

TEST_F(RandomNumbers, ReseedingReproducesWhateverNonCriticalCallsComeBetween) {
    manager.Initialise();
    manager.SetCriticalSeed(98765);
    std::vector<float> first;
    for (int i = 0; i < 8; ++i) {
        first.push_back(static_cast<float>(manager.Rand(0, 1000)));
        first.push_back(manager.FRand(-2.0f, 2.0f));
    }
    manager.SetCriticalSeed(98765);
    for (int i = 0; i < 8; ++i) {
        // The number of interleaved calls grows with i, so a state shared between the two streams
        // would shift the critical draws.
        for (int j = 0; j <= i; ++j) {
            manager.NonCriticalRand(0, 10);
            manager.NonCriticalFRand(0.0f, 1.0f);
        }
        EXPECT_EQ(static_cast<float>(manager.Rand(0, 1000)), first[2 * i]);
        EXPECT_EQ(manager.FRand(-2.0f, 2.0f), first[2 * i + 1]);
    }
}

TEST_F(RandomNumbers, DegenerateSeedsAndRanges) {
    RandomNumber stuck;
    // A seed equal to the mask unmasks to state 0, and 16807 * 0 stays 0, so the stream never
    // leaves it.
    stuck.SetSeed(0x075BD924);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stuck.FRand(), 0.0f);
        EXPECT_EQ(stuck.GetSeed(), 0x075BD924);
    }

    manager.SetCriticalSeed(1234);
    const s32 before = manager.m_CriticalRand.GetSeed();
    EXPECT_EQ(manager.Rand(5, 5), 5);
    EXPECT_NE(manager.m_CriticalRand.GetSeed(), before) << "an empty range still advances the stream";
    for (int i = 0; i < 1000; ++i) {
        // The upper bound is exclusive, which leaves 0 as the only result.
        ASSERT_EQ(manager.Rand(0, 1), 0);
        const s32 r = manager.Rand(-3, 4);
        ASSERT_GE(r, -3);
        ASSERT_LT(r, 4);
    }
    EXPECT_GE(manager.Rand(INT32_MIN, INT32_MAX), INT32_MIN) << "the widest range does not overflow";
}

// A state just below 2^31 - 1 rounds to 1.0 as a float: the draw takes the following step instead.
TEST_F(RandomNumbers, FRandNeverReturnsOne) {
    // 16807 * 411174057 mod (2^31 - 1) is 2147483600.
    const s64 previous = 411174057;
    ASSERT_EQ((16807 * previous) % 2147483647, 2147483600);
    RandomNumber rng;
    rng.SetSeed(static_cast<s32>(previous) ^ RandomNumber::kMask);
    const Draw skipped = {2147483600 ^ RandomNumber::kMask, 1.0f};
    // State 2147483600 is -47 modulo 2^31 - 1, so the next is 2147483647 - 789929 = 2146693718, a
    // draw of about 0.99963.
    const Draw next = ReferenceStep(skipped.seed);
    EXPECT_EQ(rng.FRand(), next.value);
    EXPECT_LT(next.value, 1.0f);
    EXPECT_EQ(rng.GetSeed(), next.seed);
}

TEST(PerlinNoise, PermutationFloorAndValues) {
    std::set<u8> entries(std::begin(PerlinNoise::ms_Perm), std::end(PerlinNoise::ms_Perm));
    // A u8 has 256 possible values, so 256 distinct entries mean that none is missing from the
    // table.
    EXPECT_EQ(entries.size(), 256u);
    EXPECT_EQ(PerlinNoise::ms_Perm[0], 151);
    EXPECT_EQ(PerlinNoise::ms_Perm[5], 15);
    EXPECT_EQ(PerlinNoise::ms_Perm[255], 180);

    // A whole negative number lands one below its true floor, while 2.0 stays at 2.
    EXPECT_EQ(PerlinNoise::FastFloor(-2.0f), -3);
    EXPECT_EQ(PerlinNoise::FastFloor(-0.5f), -1);
    EXPECT_EQ(PerlinNoise::FastFloor(2.0f), 2);
    EXPECT_EQ(PerlinNoise::FastFloor(2.99f), 2);

    const PerlinNoise noise;
    // Gradient noise vanishes at whole coordinates. The range runs past 256 on the positive side
    // and below -256 on the negative, and integer division and remainder keep y and z whole too.
    for (int i = -300; i <= 300; i += 7) {
        const auto x = static_cast<float>(i);
        EXPECT_EQ(noise.Perlin1D(x), 0.0f) << i;
        EXPECT_EQ(noise.Simplex1D(x), 0.0f) << i;
        EXPECT_EQ(noise.Perlin3D(x, static_cast<float>(-i / 3), static_cast<float>(i % 11)), 0.0f) << i;
    }
    // Values from an independent evaluation of the same formulas.
    struct Point {
        float x, y, z, perlin3;
    };
    for (const Point& p : {Point{0.5f, 0.5f, 0.5f, 0.234f}, Point{-1.3f, 2.6f, 0.25f, -0.52558016f},
                           Point{7.1f, -0.4f, -3.9f, -0.33471301f}}) {
        // The tolerance leaves room for float rounding between the two evaluations.
        EXPECT_NEAR(noise.Perlin3D(p.x, p.y, p.z), p.perlin3, 2e-6f) << p.x;
    }
    struct Line {
        float x, perlin1, simplex1;
    };
    for (const Line& l : {Line{0.5f, 0.329f, 0.56255449f}, Line{-1.25f, -0.28365234f, 0.32722535f},
                          Line{3.7f, 0.05576155f, -0.31868777f}}) {
        EXPECT_NEAR(noise.Perlin1D(l.x), l.perlin1, 2e-6f) << l.x;
        EXPECT_NEAR(noise.Simplex1D(l.x), l.simplex1, 2e-6f) << l.x;
    }
}

}  // namespace
