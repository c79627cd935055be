// The camera animation player: joining authored paths with generated linking and outro animations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "QuorvaneAnimPlayer.h"
#include "camera_fixture.h"

namespace {

using CameraTest::PathAlongX;

constexpr float kPi = 3.14159265f;

// A view (camera convention) at a position looking along -z, whose authored rotation is the identity.
cMatrix ViewAt(float x, float y, float z) {
    cMatrix m;
    m.BuildIdentity();
    m.xa = cVector(-1.0f, 0.0f, 0.0f, 0.0f);
    m.za = cVector(0.0f, 0.0f, -1.0f, 0.0f);
    m.wa = cVector(x, y, z, 1.0f);
    return m;
}

class AnimPlayerTest : public CameraTest::CameraFixture {
protected:
    // Plays the path in the player's authored slot, as the rail camera does.
    void Author(const Testing::AnimFileWriter& writer) {
        AnimAssetClient* client = LoadAnim("Path", writer);
        ASSERT_NE(client, nullptr);
        mPlayer.m_AnimPlayer.DetachAnimation();
        ASSERT_TRUE(mPlayer.m_AnimPlayer.AttachAnimation(client));
        mPlayer.m_AnimPlayer.AddTransformAnimation(&mPlayer.m_AnimatedMatrix, SimpleAnimPlayer::OVERWRITE);
    }

    QuorvaneAnimPlayer mPlayer;
};

// Keys at 0.5, 1.5, 2.5 and 3.5 seconds; the path speeds up after the third key (x 2 to 4).
Testing::AnimFileWriter SpeedingPath() { return PathAlongX({{0.5f, 0.0f}, {1.5f, 1.0f}, {2.5f, 2.0f}, {3.5f, 4.0f}}); }

TEST_F(AnimPlayerTest, ViewOnThePathAtAKeyLinksWithoutDelay) {
    Author(SpeedingPath());
    float time = -1.0f;
    EXPECT_EQ(mPlayer.ClosestForwardKeyFrame(cVector(2.0f, 2.0f, 0.0f), &time), 2);
    EXPECT_EQ(time, 2.5f);
    EXPECT_EQ(mPlayer.m_StartLinkTime, 2.0f);

    mPlayer.SetSource(ViewAt(2.0f, 2.0f, 0.0f));
    EXPECT_EQ(mPlayer.m_LinkingAnimPlayer.GetAnimDuration(), 0.0f);
    EXPECT_EQ(mPlayer.m_StartLinkTime, 2.0f);
}

TEST_F(AnimPlayerTest, ViewBeyondTheEndJoinsTheLastKeyMeasuringBackwards) {
    Author(SpeedingPath());
    const cMatrix from = ViewAt(10.0f, 2.0f, 0.0f);
    mPlayer.SetSource(from);
    EXPECT_EQ(mPlayer.m_StartLinkTime, 3.0f);
    // The path moves 2 units a second before its end; the view is 6 units away.
    const float link = mPlayer.m_LinkingAnimPlayer.GetAnimDuration();
    EXPECT_NEAR(link, 3.0f, 0.01f);
    // The link runs from the view to the joining key.
    ASSERT_TRUE(mPlayer.m_LinkingAnimPlayer.Evaluate(0.0f));
    EXPECT_NEAR(mPlayer.m_AnimatedMatrix.wa.x, 10.0f, 1e-4f);
    // ... and starts in the view's own orientation (the authored identity here).
    EXPECT_NEAR(mPlayer.m_AnimatedMatrix.xa.x, 1.0f, 1e-5f);
    EXPECT_NEAR(mPlayer.m_AnimatedMatrix.za.z, 1.0f, 1e-5f);
    ASSERT_TRUE(mPlayer.m_LinkingAnimPlayer.Evaluate(link));
    EXPECT_NEAR(mPlayer.m_AnimatedMatrix.wa.x, 4.0f, 1e-4f);
    EXPECT_NEAR(mPlayer.m_AnimatedMatrix.wa.y, 2.0f, 1e-4f);
}

TEST_F(AnimPlayerTest, StationaryPathGivesZeroLengthLinkAndOutro) {
    Author(PathAlongX({{0.0f, 3.0f}, {1.0f, 3.0f}, {2.0f, 3.0f}}));
    mPlayer.SetSource(ViewAt(50.0f, 0.0f, 0.0f));
    EXPECT_EQ(mPlayer.m_LinkingAnimPlayer.GetAnimDuration(), 0.0f);
    mPlayer.SetDestination(ViewAt(-50.0f, 0.0f, 0.0f));
    EXPECT_EQ(mPlayer.m_OutroAnimPlayer.GetAnimDuration(), 0.0f);
    EXPECT_TRUE(std::isfinite(mPlayer.m_OutroAnim.GetCurve(0).m_Curve.Keys()[1].value));
}

TEST_F(AnimPlayerTest, OutroLeavesTheAnimatedMatrixWhereItWas) {
    Author(SpeedingPath());
    const cMatrix marker = ViewAt(7.0f, 8.0f, 9.0f);
    mPlayer.m_AnimatedMatrix = marker;
    mPlayer.SetDestination(ViewAt(4.0f, 2.0f, 8.0f));
    EXPECT_EQ(std::memcmp(&mPlayer.m_AnimatedMatrix, &marker, sizeof marker), 0);
    // From 0.01 s before the end (x 3.98) to the destination, at 2 units a second.
    const float outro = mPlayer.m_OutroAnimPlayer.GetAnimDuration();
    EXPECT_NEAR(outro, std::sqrt(0.02f * 0.02f + 64.0f) / 2.0f, 0.01f);
    ASSERT_TRUE(mPlayer.m_OutroAnimPlayer.Evaluate(outro));
    EXPECT_NEAR(mPlayer.m_AnimatedMatrix.wa.z, 8.0f, 1e-4f);
    ASSERT_TRUE(mPlayer.m_OutroAnimPlayer.Evaluate(0.0f));
    EXPECT_NEAR(mPlayer.m_AnimatedMatrix.wa.x, 4.0f, 1e-4f);
}

TEST_F(AnimPlayerTest, RotationNearlyAWholeTurnAwayLinksTheShortWay) {
    Testing::AnimFileWriter writer;
    writer.PolyLine("translateX", {{0.0f, 0.0f}, {1.0f, 1.0f}})
        .PolyLine("translateY", {{0.0f, 0.0f}, {1.0f, 0.0f}})
        .PolyLine("translateZ", {{0.0f, 0.0f}, {1.0f, 0.0f}})
        .PolyLine("rotateX", {{0.0f, 0.0f}, {1.0f, 0.0f}})
        .PolyLine("rotateY", {{0.0f, 6.2f}, {1.0f, 6.2f}})
        .PolyLine("rotateZ", {{0.0f, 0.0f}, {1.0f, 0.0f}});
    Author(writer);
    mPlayer.SetSource(ViewAt(-1.0f, 0.0f, 0.0f));
    // The view's heading 0 starts the link at a whole turn, 0.08 from the authored 6.2.
    const animKey& start = mPlayer.m_LinkingAnim.GetCurve(4).m_Curve.Keys()[0];
    EXPECT_NEAR(start.value, 2.0f * kPi, 1e-4f);
    EXPECT_NEAR(mPlayer.m_LinkingAnim.GetCurve(4).m_Curve.Keys()[1].value, 6.2f, 1e-6f);
}

TEST_F(AnimPlayerTest, AnimationWithoutTranslateXLinksAtItsFirstKeyAtOnce) {
    Author(Testing::AnimFileWriter().PolyLine("focalLength", {{0.0f, 20.0f}, {1.0f, 30.0f}}));
    float time = -1.0f;
    EXPECT_EQ(mPlayer.ClosestForwardKeyFrame(cVector(1.0f, 2.0f, 3.0f), &time), 0);
    EXPECT_EQ(time, 0.0f);
    mPlayer.SetSource(ViewAt(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(mPlayer.m_StartLinkTime, 0.0f);
    EXPECT_EQ(mPlayer.m_LinkingAnimPlayer.GetAnimDuration(), 0.0f);
    mPlayer.SetDestination(ViewAt(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mPlayer.m_OutroAnimPlayer.GetAnimDuration(), 0.0f);
}

TEST(CustomAnimCurve, KeyTangentsAreUnitDirectionsTowardsTheOtherKey) {
    const animKey next = {3.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const animKey forward = CustomAnimCurve::CreateKey(1.0f, 0.0f, next, false);
    EXPECT_EQ(forward.time, 0.0f);
    EXPECT_EQ(forward.value, 1.0f);
    EXPECT_FLOAT_EQ(forward.inTanX, 0.6f);
    EXPECT_FLOAT_EQ(forward.inTanY, 0.8f);
    EXPECT_FLOAT_EQ(forward.outTanX, 0.6f);
    EXPECT_FLOAT_EQ(forward.outTanY, 0.8f);
    const animKey backward = CustomAnimCurve::CreateKey(1.0f, 0.0f, next, true);
    EXPECT_FLOAT_EQ(backward.inTanX, -0.6f);
    EXPECT_FLOAT_EQ(backward.outTanY, -0.8f);
    // No separation: no direction, and finite zero tangents.
    const animKey same = CustomAnimCurve::CreateKey(5.0f, 3.0f, next, false);
    EXPECT_EQ(same.inTanX, 0.0f);
    EXPECT_EQ(same.inTanY, 0.0f);
    EXPECT_EQ(same.outTanX, 0.0f);
    EXPECT_EQ(same.outTanY, 0.0f);
}

TEST(CustomAnim, MinimizeEulerPicksTheNearerTripleAndTiesGoToTheMirror) {
    // Equally far: the mirrored triple (pi + x, pi - y, pi + z).
    const cVector tie = CustomAnim::MinimizeEuler(cVector(kPi / 2, kPi / 2, kPi / 2), cVector(0.0f, kPi / 2, 0.0f));
    EXPECT_EQ(tie.x, kPi);
    EXPECT_EQ(tie.y, kPi / 2);
    EXPECT_EQ(tie.z, kPi);
    // Whole turns bring a component next to its target.
    const cVector turned = CustomAnim::MinimizeEuler(cVector(0.0f, 6.2f, -6.0f), cVector(0.0f, 0.05f, 0.1f));
    EXPECT_NEAR(turned.y, 0.05f + 2.0f * kPi, 1e-5f);
    EXPECT_NEAR(turned.z, 0.1f - 2.0f * kPi, 1e-5f);
    EXPECT_EQ(turned.x, 0.0f);
}

}  // namespace
