// Curve-animation assets: the handler's checks of a block, curve evaluation and the simple player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Common/ELFHASH.h"
#include "Common/PlatformTraceCapture.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/AnimManager/animation/SimpleAnimPlayer.h"
#include "testing/anim_file_writer.h"

namespace {

using Testing::AnimCurveDesc;
using Testing::AnimFileWriter;
using Testing::AnimKeyDesc;

class AnimManagerTest : public ::testing::Test {
protected:
    void SetUp() override { gAnimAssetHandler.ResetForTests(); }
    void TearDown() override { gAnimAssetHandler.ResetForTests(); }

    // Initialises the block as the asset system would for a file of that path.
    bool Load(std::vector<u8>& block, const char* path) {
        cRillFileIdentifier id;
        id.SetFileName(path, "ANIM");
        return gAnimAssetHandler.Init(block.data(), static_cast<u32>(block.size()), &id);
    }
};

AnimFileWriter CameraMove() {
    AnimFileWriter writer;
    writer.Times(1.0f, 3.0f)
        .PolyLine("translateX", {{1.0f, 0.0f}, {2.0f, 10.0f}, {3.0f, 30.0f}})
        .PolyLine("translateY", {{1.0f, 5.0f}, {3.0f, 5.0f}})
        .PolyLine("translateZ", {{1.0f, 0.0f}, {3.0f, 0.0f}})
        .PolyLine("rotateX", {{1.0f, 0.0f}, {3.0f, 0.0f}})
        .PolyLine("rotateY", {{1.0f, 0.0f}, {3.0f, 1.5707964f}})
        .PolyLine("rotateZ", {{1.0f, 0.0f}, {3.0f, 0.0f}})
        .PolyLine("focalLength", {{1.0f, 35.0f}, {3.0f, 50.0f}});
    return writer;
}

TEST_F(AnimManagerTest, LoadedBlockIsFoundByItsBareNameInAnyCase) {
    std::vector<u8> block = CameraMove().Build();
    ASSERT_TRUE(Load(block, "Cams/Hub/Door_To_Pod.anim"));
    AnimAssetClient* client = gAnimAssetHandler.GetAnimData("door_to_pod");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(g_AnimManager.GetAnimData("x/DOOR_TO_POD.ANIM"), client);
    EXPECT_EQ(gAnimAssetHandler.GetAnimData("Door_To_Hall"), nullptr);
    EXPECT_EQ(client->Header()->Magic, 0x414E494Du);
    EXPECT_EQ(client->GetStartTime(), 1.0f);
    EXPECT_EQ(client->GetEndTime(), 3.0f);
    ASSERT_EQ(client->GetCurveCount(), 7u);
    EXPECT_STREQ(client->GetCurveNameAt(6), "focalLength");
    EXPECT_EQ(client->GetCurveAt(7), nullptr);
    animCurve* x = client->FindCurve(ELFHASH::BuildHash("TranslateX"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->numKeys, 3);
    EXPECT_FLOAT_EQ(x->Evaluate(2.5f), 20.0f);
    EXPECT_STREQ(client->FindCurveName(ELFHASH::BuildHash("rotatey")), "rotateY");

    // Two assets of one name: the first registered answers until it goes.
    std::vector<u8> second = CameraMove().Build();
    ASSERT_TRUE(Load(second, "Door_To_Pod"));
    EXPECT_EQ(gAnimAssetHandler.GetAnimData("Door_To_Pod"), client);
    cRillFileIdentifier id;
    id.SetFileName("Door_To_Pod", "ANIM");
    gAnimAssetHandler.DeInit(block.data(), 0, &id);
    AnimAssetClient* left = gAnimAssetHandler.GetAnimData("Door_To_Pod");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->mpData, second.data());
}

TEST_F(AnimManagerTest, BadBlocksAreRefusedUntouchedWithADiagnostic) {
    const AnimFileWriter writer = CameraMove();
    const u32 firstCurve = writer.CurveOffset(0);
    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> spoil;
        const char* reason;
    };
    const auto put = [](std::vector<u8>& b, std::size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<u8>(v >> (24 - 8 * i));
        }
    };
    const Case cases[] = {
        {"short", [](std::vector<u8>& b) { b.resize(12); }, "shorter than its header"},
        {"magic", [&](std::vector<u8>& b) { put(b, 0, 0x414E494Eu); }, "magic"},
        {"version", [&](std::vector<u8>& b) { put(b, 4, 0x40000000u); }, "version"},
        {"channel count", [&](std::vector<u8>& b) { put(b, 16, 0x10000000u); }, "channel table"},
        {"name offset", [&](std::vector<u8>& b) { put(b, 20, static_cast<u32>(b.size())); }, "name"},
        {"unterminated name", [&](std::vector<u8>& b) { b.back() = 'x'; b[b.size() - 2] = 'x'; b[b.size() - 3] = 'x';
                                                        put(b, 20, static_cast<u32>(b.size() - 3)); }, "name"},
        {"curve offset", [&](std::vector<u8>& b) { put(b, 28, static_cast<u32>(b.size()) - 8); }, "curve"},
        {"curve inside the table", [&](std::vector<u8>& b) { put(b, 28, 20); }, "curve"},
        {"unaligned curve", [&](std::vector<u8>& b) { put(b, 28, firstCurve + 2); }, "curve"},
        {"key count", [&](std::vector<u8>& b) { put(b, firstCurve, 1000); }, "keys"},
        {"negative key count", [&](std::vector<u8>& b) { put(b, firstCurve, 0xFFFFFFFFu); }, "keys"},
        {"overlapping curves",
         [&](std::vector<u8>& b) {
             // A one-key curve over the last key of the first curve, from that key's value on.
             const u32 at = writer.CurveOffset(1) - 20;
             put(b, at, 1);
             put(b, at + 4, 0);
             put(b, 40, at);
         },
         "overlap"},
        {"infinity kind", [&](std::vector<u8>& b) { b[firstCurve + 7] = 5; }, "infinity"},
        {"weighted flag", [&](std::vector<u8>& b) { b[firstCurve + 4] = 2; }, "weighted or static"},
        {"static flag", [&](std::vector<u8>& b) { b[firstCurve + 5] = 0x80; }, "weighted or static"},
        // Key 1 of translateX (time 2) moved before key 0 (time 1).
        {"descending key times", [&](std::vector<u8>& b) { put(b, firstCurve + 60 + 24, 0x3F000000u); }, "ascending"},
        {"infinite key time", [&](std::vector<u8>& b) { put(b, firstCurve + 60 + 48, 0x7F800000u); }, "finite"},
        {"not-a-number key time", [&](std::vector<u8>& b) { put(b, firstCurve + 60, 0x7FC00000u); }, "finite"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<u8> block = writer.Build();
        test.spoil(block);
        const std::vector<u8> before = block;
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(Load(block, "Broken"));
        EXPECT_EQ(block, before);
        EXPECT_TRUE(trace.Contains("refused")) << trace.Text();
        EXPECT_TRUE(trace.Contains(test.reason)) << trace.Text();
        EXPECT_EQ(gAnimAssetHandler.GetAnimData("Broken"), nullptr);
    }
}

// Blocks with random bytes changed are either refused or read entirely inside their own bytes (the
// sanitizer builds catch any read past the exactly sized block).
TEST_F(AnimManagerTest, CorruptedBlocksStayInsideTheirBytes) {
    const std::vector<u8> valid = CameraMove().Build();
    u32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    u32 accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<u8> block = valid;
        const u32 changes = 1 + next() % 4;
        for (u32 i = 0; i < changes; ++i) {
            // Mostly the header, the channel table and the curve heads, where the counts and offsets are.
            const u32 span = next() % 2 == 0 ? 140u : static_cast<u32>(block.size());
            block[next() % span] = static_cast<u8>(next());
        }
        if (round % 7 == 0) {
            block.resize(next() % block.size());
        }
        gAnimAssetHandler.ResetForTests();
        Morwel::PlatformTraceCapture trace;
        if (!Load(block, "Noise")) {
            continue;
        }
        ++accepted;
        AnimAssetClient* client = gAnimAssetHandler.GetAnimData("Noise");
        ASSERT_NE(client, nullptr);
        for (u32 i = 0; i < client->GetCurveCount(); ++i) {
            EXPECT_LT(std::strlen(client->GetCurveNameAt(i)), block.size());
            for (float time : {-1.0f, 0.5f, 1.5f, 2.9f, 100.0f}) {
                client->GetCurveAt(i)->Evaluate(time);
            }
        }
    }
    EXPECT_GT(accepted, 0u);
}

// One curve, loaded, for evaluation.
class CurveTest : public AnimManagerTest {
protected:
    animCurve* Load(AnimCurveDesc desc) {
        desc.name = "c";
        gAnimAssetHandler.ResetForTests();
        mBlock = AnimFileWriter().Curve(desc).Build();
        EXPECT_TRUE(AnimManagerTest::Load(mBlock, "Curve"));
        return gAnimAssetHandler.GetAnimData("Curve")->GetCurveAt(0);
    }
    std::vector<u8> mBlock;
};

TEST_F(CurveTest, HermiteSegmentsStepsAndKeys) {
    // Flat tangents at both ends: the smooth step -2u^3 + 3u^2.
    animCurve* smooth = Load({"", {{0.0f, 0.0f, 1, 0, 1, 0}, {1.0f, 1.0f, 1, 0, 1, 0}, {3.0f, 5.0f, 1, 0, 0, 0}}});
    EXPECT_FLOAT_EQ(smooth->Evaluate(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(smooth->Evaluate(0.5f), 0.5f);
    // Exactly on a key: its value, and the cache moves to it.
    EXPECT_EQ(smooth->Evaluate(1.0f), 1.0f);
    EXPECT_EQ(smooth->lastIndex, 1);
    // Key 1's out tangent is flat, key 2's in tangent flat too: a smooth step from 1 to 5.
    EXPECT_FLOAT_EQ(smooth->Evaluate(2.0f), 3.0f);
    // Outside the keys: constant.
    EXPECT_EQ(smooth->Evaluate(-4.0f), 0.0f);
    EXPECT_EQ(smooth->Evaluate(9.0f), 5.0f);

    // An out tangent of (0, 0) holds the key's value up to the next key.
    animCurve* step = Load({"", {{0.0f, 2.0f, 1, 0, 0, 0}, {1.0f, 7.0f, 1, 0, 1, 0}}});
    EXPECT_EQ(step->Evaluate(0.999f), 2.0f);
    EXPECT_EQ(step->Evaluate(1.0f), 7.0f);

    // A vertical tangent gets the slope 5729578 instead of a division by zero. From (0, 0) vertical to
    // (1, 1) flat: coefficients 5729576, -11459153, 5729578 and 0, so at 0.5 the value is
    // 5729576 / 8 - 11459153 / 4 + 5729578 / 2 = 716197.75.
    animCurve* vertical = Load({"", {{0.0f, 0.0f, 0, 1, 0, 1}, {1.0f, 1.0f, 1, 0, 1, 0}}});
    EXPECT_FLOAT_EQ(vertical->Evaluate(0.5f), 716197.75f);
}

TEST_F(CurveTest, InfinityKinds) {
    // Keys (0, 0), (2, 4) in a straight line; span 2.
    const std::vector<AnimKeyDesc> line = {{0.0f, 0.0f, 1, 2, 1, 2}, {2.0f, 4.0f, 1, 2, 1, 2}};
    struct Case {
        u8 pre;
        u8 post;
        float time;
        float value;
    };
    const Case cases[] = {
        {eANIMINFINITY_LINEAR, 0, -1.0f, -2.0f},
        {0, eANIMINFINITY_LINEAR, 3.0f, 6.0f},
        {0, eANIMINFINITY_CYCLE, 2.5f, 1.0f},
        {0, eANIMINFINITY_CYCLE_OFFSET, 2.5f, 5.0f},
        {eANIMINFINITY_CYCLE, 0, -0.5f, 3.0f},
        // Oscillating before the curve: F - d samples F + d, F - span - d samples T - d.
        {eANIMINFINITY_OSCILLATE, 0, -0.5f, 1.0f},
        {eANIMINFINITY_OSCILLATE, 0, -2.5f, 3.0f},
        {0, eANIMINFINITY_OSCILLATE, 2.5f, 3.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "pre " << int(test.pre) << " post " << int(test.post) << " at " << test.time);
        AnimCurveDesc desc{"", line};
        desc.preInfinity = test.pre;
        desc.postInfinity = test.post;
        EXPECT_NEAR(Load(desc)->Evaluate(test.time), test.value, 1e-5f);
    }
    // One key: its value at any time, whatever the infinity kinds.
    AnimCurveDesc single{"", {{1.0f, 9.0f, 1, 1, 1, 1}}};
    single.preInfinity = eANIMINFINITY_OSCILLATE;
    single.postInfinity = eANIMINFINITY_CYCLE_OFFSET;
    animCurve* one = Load(single);
    EXPECT_EQ(one->Evaluate(-3.0f), 9.0f);
    EXPECT_EQ(one->Evaluate(30.0f), 9.0f);
}

// Weighted segments: control points (k0.time + outTanX/3, k0.value + outTanY/3) and
// (k1.time - inTanX/3, k1.value - inTanY/3), the time polynomial solved for the parameter.
TEST_F(CurveTest, WeightedSegmentsAgainstHandComputedValues) {
    // Inner points (0.5, 1) and (0.5, 1): x(t) = 1.5t - 1.5t^2 + t^3, y(t) = 3t - 3t^2 + t^3.
    animCurve* arch = Load(AnimCurveDesc::Weighted("", {{0.0f, 0.0f, 1, 0, 1.5f, 3.0f}, {1.0f, 1.0f, 1.5f, 0.0f, 1, 0}}));
    EXPECT_NEAR(arch->Evaluate(0.5f), 0.875f, 2e-6f);         // t = 0.5 (the Hermite form gives 0.75)
    EXPECT_NEAR(arch->Evaluate(0.296875f), 0.578125f, 2e-6f);  // t = 0.25
    EXPECT_NEAR(arch->Evaluate(0.703125f), 0.984375f, 2e-6f);  // t = 0.75
    EXPECT_EQ(arch->isLinear, 0);
    EXPECT_EQ(arch->fX1, 0.0f);
    EXPECT_EQ(arch->fX4, 1.0f);
    EXPECT_EQ(arch->Evaluate(1.0f), 1.0f);

    // Inner x points at exactly 1/3 and 2/3 of the segment: the parameter is the time fraction.
    animCurve* even = Load(AnimCurveDesc::Weighted("", {{0.0f, 0.0f, 3, 0, 3, 3}, {3.0f, 9.0f, 3, 9, 3, 0}}));
    // y control values 0, 1, 6, 9: y(t) = 3t + 12t^2 - 6t^3.
    EXPECT_NEAR(even->Evaluate(1.5f), 1.5f + 3.0f - 0.75f, 2e-6f);
    EXPECT_EQ(even->isLinear, 1);
    EXPECT_NEAR(even->Evaluate(0.75f), 0.75f + 0.75f - 0.09375f, 2e-6f);

    // An x control point beyond the segment end (a = 2, b = 2/3) is pulled back to a = 4/3 - eps,
    // b = 2/3 + eps, keeping the time polynomial monotonic.
    animCurve* overshoot = Load(AnimCurveDesc::Weighted("", {{0.0f, 0.0f, 1, 0, 6, 6}, {1.0f, 1.0f, 1, 1, 1, 1}}));
    overshoot->Evaluate(0.5f);
    const float eps = 1.1920929e-07f;
    EXPECT_EQ(overshoot->fCoeff[1], 3.0f * (4.0f / 3.0f - eps));
    EXPECT_EQ(overshoot->fCoeff[2], 3.0f * ((1.0f - (1.0f / 3.0f - eps)) - 2.0f * (4.0f / 3.0f - eps)));
    // y1 keeps its ratio to the pulled-back x: y0 + a * (2 - 0) / 2.
    EXPECT_FLOAT_EQ(overshoot->fPolyY[1], 3.0f * (4.0f / 3.0f - eps));
    float previous = 0.0f;
    for (int i = 1; i <= 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        const float x = ((overshoot->fCoeff[3] * t + overshoot->fCoeff[2]) * t + overshoot->fCoeff[1]) * t;
        EXPECT_GE(x, previous) << t;
        previous = x;
        EXPECT_TRUE(std::isfinite(overshoot->Evaluate(t)));
    }
}

TEST_F(CurveTest, StaticCurvesAndStepKeys) {
    AnimCurveDesc still{"", {{0.0f, 1.0f, 1, 5, 1, 5}, {2.0f, 5.0f, 1, 5, 1, 5}}};
    still.isStatic = 1;
    still.postInfinity = eANIMINFINITY_LINEAR;
    animCurve* fixed = Load(still);
    EXPECT_EQ(fixed->Evaluate(1.0f), 1.0f);
    EXPECT_EQ(fixed->Evaluate(2.0f), 1.0f);
    // Outside the keys the infinity kinds still apply.
    EXPECT_FLOAT_EQ(fixed->Evaluate(3.0f), 10.0f);

    // Step keys hold their value in weighted curves too, up to but not including the next key.
    animCurve* steps = Load(AnimCurveDesc::Weighted(
        "", {AnimKeyDesc::Step(0.0f, 3.0f), AnimKeyDesc::Step(1.0f, -1.0f), {2.0f, 8.0f, 1, 0, 1, 0}}));
    EXPECT_EQ(steps->Evaluate(0.5f), 3.0f);
    EXPECT_EQ(steps->Evaluate(0.99999f), 3.0f);
    EXPECT_EQ(steps->Evaluate(1.0f), -1.0f);
    EXPECT_EQ(steps->Evaluate(1.75f), -1.0f);
    EXPECT_EQ(steps->isStep, 1);
    EXPECT_EQ(steps->Evaluate(2.0f), 8.0f);
    // Walking back uses the cache: the earlier segment is set up again.
    EXPECT_EQ(steps->Evaluate(0.25f), 3.0f);
    EXPECT_EQ(steps->lastInterval, 0);
}

// Times on keys answer the key's value whichever way the cache has to move; the same values come out
// of a curve with a cleared cache, so the cache never changes a result.
TEST_F(CurveTest, CacheNeverChangesAResult) {
    AnimCurveDesc desc = AnimCurveDesc::Weighted(
        "", {{0.0f, 0.0f, 1, 0, 1, 2}, {1.0f, 2.0f, 1, 0, 0.5f, 1}, {1.5f, 1.0f, 1, 1, 1, -3}, {4.0f, -2.0f, 2, 0, 1, 0}});
    desc.preInfinity = eANIMINFINITY_OSCILLATE;
    desc.postInfinity = eANIMINFINITY_CYCLE_OFFSET;
    for (u8 weighted : {u8{0}, u8{1}}) {
        desc.weighted = weighted;
        animCurve* curve = Load(desc);
        std::vector<float> times;
        u32 seed = 99;
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1664525u + 1013904223u;
            times.push_back(static_cast<float>(seed >> 8) / 16777216.0f * 14.0f - 5.0f);
            if (i % 5 == 0) {
                times.back() = std::vector<float>{0.0f, 1.0f, 1.5f, 4.0f}[i / 5 % 4];
            }
        }
        std::vector<float> warm;
        for (float time : times) {
            warm.push_back(curve->Evaluate(time));
        }
        for (std::size_t i = 0; i < times.size(); ++i) {
            curve->ClearCache();
            EXPECT_EQ(curve->Evaluate(times[i]), warm[i]) << "weighted " << int(weighted) << " at " << times[i];
        }
        EXPECT_EQ(curve->Evaluate(1.5f), 1.0f);
        EXPECT_EQ(curve->lastIndex, 2);
    }
}

TEST(PolyZeroes, RootsOfCubicsOnAnInterval) {
    struct Case {
        const char* name;
        float poly[4];
        int degree;
        int aClosed;
        int bClosed;
        std::vector<float> roots;  // -1 count: identically zero
        int count;
    };
    const Case cases[] = {
        // (t - 0.25)(t - 0.5)(t - 0.75) = t^3 - 1.5t^2 + 0.6875t - 0.09375
        {"three simple roots", {-0.09375f, 0.6875f, -1.5f, 1.0f}, 3, 1, 1, {0.25f, 0.5f, 0.75f}, 3},
        // (t - 0.5)^2: the double root is found once, at the derivative's turn.
        {"double root", {0.25f, -1.0f, 1.0f, 0.0f}, 2, 1, 1, {0.5f}, 1},
        {"root at a closed end", {0.0f, 1.0f, 1.0f, 0.0f}, 2, 1, 1, {0.0f}, 1},
        {"root at an open end", {0.0f, 1.0f, 1.0f, 0.0f}, 2, 0, 1, {}, 0},
        {"linear root clamped to the closed end", {-1.0000001f, 1.0f, 0.0f, 0.0f}, 1, 1, 1, {1.0f}, 1},
        {"no root inside", {1.0f, 0.0f, 1.0f, 0.0f}, 2, 1, 1, {}, 0},
        {"zero polynomial", {0.0f, 0.0f, 0.0f, 0.0f}, 3, 1, 1, {}, -1},
        {"tiny leading term dropped", {-0.5f, 1.0f, 0.0f, 1e-9f}, 3, 1, 1, {0.5f}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        float roots[4] = {};
        const int count = polyZeroes(test.poly, test.degree, 0.0f, test.aClosed, 1.0f, test.bClosed, roots);
        ASSERT_EQ(count, test.count);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(roots[i], test.roots[static_cast<std::size_t>(i)], 2e-6f);
        }
    }
    // The stand-alone bracket step: an end within the tolerance is the root itself.
    const float line[2] = {-0.5f, 1.0f};
    const AG_POLYNOMIAL poly = {line, 1};
    EXPECT_EQ(ag_zeroin(0.5f, 2.0f, 1e-3f, &poly), 0.5f);
    EXPECT_NEAR(ag_zeroin(0.0f, 2.0f, 0.0f, &poly), 0.5f, 1e-6f);
    EXPECT_EQ(ag_horner1(line, 1, 3.0f), 2.5f);
}

TEST_F(AnimManagerTest, SimplePlayerDrivesAMatrixAndAFloat) {
    std::vector<u8> block = CameraMove().Build();
    ASSERT_TRUE(Load(block, "Move"));
    AnimAssetClient* client = gAnimAssetHandler.GetAnimData("Move");
    SimpleAnimPlayer player;
    AnimAssetClient unloaded;
    EXPECT_FALSE(player.AttachAnimation(&unloaded));
    ASSERT_TRUE(player.AttachAnimation(client));
    EXPECT_FALSE(player.AttachAnimation(client));
    cMatrix matrix;
    matrix.BuildIdentity();
    float focal = 0.0f;
    ASSERT_TRUE(player.AddTransformAnimation(&matrix, SimpleAnimPlayer::OVERWRITE));
    ASSERT_TRUE(player.AddFloatAnimation("focalLength", &focal, SimpleAnimPlayer::OVERWRITE));
    EXPECT_FALSE(player.AddFloatAnimation("zoom", &focal, SimpleAnimPlayer::OVERWRITE));
    EXPECT_EQ(player.GetAnimDuration(), 2.0f);
    // Times count from the animation's start (curve time 1).
    ASSERT_TRUE(player.Evaluate(2.0f));
    EXPECT_FLOAT_EQ(matrix.wa.x, 30.0f);
    EXPECT_FLOAT_EQ(matrix.wa.y, 5.0f);
    EXPECT_FLOAT_EQ(focal, 50.0f);
    // A quarter turn about y, transposed.
    cMatrix quarter;
    quarter.BuildRotateY(1.5707964f);
    quarter = quarter.Transpose3x3();
    for (int row = 0; row < 3; ++row) {
        const cVector& got = (&matrix.xa)[row];
        const cVector& want = (&quarter.xa)[row];
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.z, want.z, 1e-5f);
    }

    // Without all six transform curves nothing is bound and the matrix is left alone.
    std::vector<u8> partial = AnimFileWriter().PolyLine("translateX", {{0.0f, 1.0f}, {1.0f, 2.0f}}).Build();
    ASSERT_TRUE(Load(partial, "Partial"));
    SimpleAnimPlayer other;
    ASSERT_TRUE(other.AttachAnimation(gAnimAssetHandler.GetAnimData("Partial")));
    cMatrix untouched = matrix;
    EXPECT_FALSE(other.AddTransformAnimation(&untouched, SimpleAnimPlayer::OVERWRITE));
    EXPECT_EQ(std::memcmp(&untouched, &matrix, sizeof matrix), 0);
    // A curve of one time span 0: duration 0, and evaluation writes nothing.
    std::vector<u8> still = AnimFileWriter().PolyLine("focalLength", {{1.0f, 20.0f}}).Build();
    ASSERT_TRUE(Load(still, "Still"));
    SimpleAnimPlayer stillPlayer;
    ASSERT_TRUE(stillPlayer.AttachAnimation(gAnimAssetHandler.GetAnimData("Still")));
    float value = 3.0f;
    ASSERT_TRUE(stillPlayer.AddFloatAnimation("focalLength", &value, SimpleAnimPlayer::APPEND));
    EXPECT_FALSE(stillPlayer.Evaluate(0.0f));
    EXPECT_EQ(value, 3.0f);
}

TEST_F(AnimManagerTest, SimplePlayerDrivesAColourWord) {
    // Alpha only, from 0.5 at time 0 to 1.0 at time 2.
    std::vector<u8> alpha = AnimFileWriter().PolyLine("Alpha", {{0.0f, 0.5f}, {2.0f, 1.0f}}).Build();
    ASSERT_TRUE(Load(alpha, "Fade"));
    SimpleAnimPlayer player;
    ASSERT_TRUE(player.AttachAnimation(gAnimAssetHandler.GetAnimData("Fade")));
    u32 colour = 0x11223344u;
    ASSERT_TRUE(player.AddABGRAnimation(&colour, SimpleAnimPlayer::APPEND));
    EXPECT_FALSE(player.AddABGRAnimation(&colour, SimpleAnimPlayer::OVERWRITE));
    EXPECT_EQ(player.GetABGRAnimationBase(), 0x11223344u);
    ASSERT_TRUE(player.Evaluate(2.0f));
    // R, G and B keep the base's bytes; alpha 1.0 is 0xFF.
    EXPECT_EQ(colour, 0xFF223344u);
    ASSERT_TRUE(player.Evaluate(cTime(0)));
    EXPECT_EQ(colour, 0x7F223344u);  // 255 x 0.5 = 127.5, truncated
    player.RebaseABGRAnimation(0x00AABBCCu);
    player.ResetAnimation();
    EXPECT_EQ(colour, 0x00AABBCCu);

    // Values past 1.0 and below 0 wrap in the low 8 bits of the whole number.
    std::vector<u8> wild = AnimFileWriter()
                               .PolyLine("R", {{0.0f, 1.5f}, {1.0f, 1.5f}})
                               .PolyLine("G", {{0.0f, -0.5f}, {1.0f, -0.5f}})
                               .PolyLine("B", {{0.0f, 4.0f}, {1.0f, 4.0f}})
                               .Curve({"Alpha", {{0.0f, std::nanf(""), 1, 0, 1, 0}}})
                               .Build();
    ASSERT_TRUE(Load(wild, "Wild"));
    SimpleAnimPlayer wrapping;
    ASSERT_TRUE(wrapping.AttachAnimation(gAnimAssetHandler.GetAnimData("Wild")));
    u32 word = 0;
    ASSERT_TRUE(wrapping.AddABGRAnimation(&word, SimpleAnimPlayer::OVERWRITE));
    ASSERT_TRUE(wrapping.Evaluate(0.5f));
    // 382.5 -> 382 = 0x17E; -127.5 -> -127 = 0x...81; 1020 = 0x3FC; a value that is no number gives 0.
    EXPECT_EQ(word, 0x00FC817Eu);

    // An animation without colour curves binds nothing.
    std::vector<u8> none = CameraMove().Build();
    ASSERT_TRUE(Load(none, "NoColour"));
    SimpleAnimPlayer plain;
    ASSERT_TRUE(plain.AttachAnimation(gAnimAssetHandler.GetAnimData("NoColour")));
    EXPECT_FALSE(plain.AddABGRAnimation(&word, SimpleAnimPlayer::OVERWRITE));
    EXPECT_EQ(plain.GetABGRAnimationBase(), 0u);
}

// Float channels are keyed by the bare curve name's hash, the base look-ups by the base name, "." and
// the name: with no base name set they find no channel.
TEST_F(AnimManagerTest, SimplePlayerBaseLookUpsFindNoChannel) {
    std::vector<u8> block = CameraMove().Build();
    ASSERT_TRUE(Load(block, "Move"));
    SimpleAnimPlayer player;
    ASSERT_TRUE(player.AttachAnimation(gAnimAssetHandler.GetAnimData("Move")));
    float focal = 10.0f;
    ASSERT_TRUE(player.AddFloatAnimation("focalLength", &focal, SimpleAnimPlayer::APPEND));
    EXPECT_EQ(player.BaseNameHash("focalLength"), ELFHASH::BuildHash(".focalLength"));
    EXPECT_EQ(player.GetFloatAnimationBase("focalLength"), 0.0f);
    player.RebaseFloatAnimation("focalLength", 100.0f);
    ASSERT_TRUE(player.Evaluate(2.0f));
    EXPECT_FLOAT_EQ(focal, 60.0f);  // 50 + the base 10 captured at binding, not 100

    cMatrix matrix = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(7, 0, 0, 1));
    EXPECT_EQ(player.GetTransformAnimationBase().wa.x, 0.0f);  // no channel: the identity
    ASSERT_TRUE(player.AddTransformAnimation(&matrix, SimpleAnimPlayer::APPEND));
    EXPECT_EQ(player.GetTransformAnimationBase().wa.x, 7.0f);
    player.RebaseTransformAnimation(cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 1, 0, 1)));
    ASSERT_TRUE(player.Evaluate(0.0f));
    // translateX 0 at the start, appended onto the rebased translation.
    EXPECT_FLOAT_EQ(matrix.wa.x, 0.0f);
    EXPECT_FLOAT_EQ(matrix.wa.y, 6.0f);
    player.DetachAnimation();
    EXPECT_FALSE(player.Evaluate(0.0f));
    EXPECT_EQ(player.GetTransformAnimationBase().wa.x, 0.0f);
}

}  // namespace
