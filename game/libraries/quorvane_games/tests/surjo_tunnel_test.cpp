// The extraction minigame: the tunnel's length and outlines from the part's tuning (capped at 16
// sections and 64 outlines), the pinch on the part, the outline checks and a whole extraction to
// success, to failure and through an abort.
#include <cmath>
#include <memory>

#include "Common/PlatformTraceCapture.h"
#include "Games/Surjo/SurjoMinigameTunnel.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "surjo_minigame_fixture.h"

namespace {

// Radians in one degree. The part's tuning is given in degrees, while the tunnel's outline
// rotations and its own rotation tolerance are compared in radians, so 30 degrees is checked as
// about 0.5236.
constexpr f32 kDeg = 0.017453292f;

// Fixture that owns one part with known tuning, hangs it in slot 0 of the board and prepares a
// tunnel on it. Some tests call the tunnel's functions directly, such as CreateTunnel or
// UpdateExitSequence. Others go through ToGrasp and let the state machine run by fixed steps,
// reading damage, awards, sounds and results afterwards.
class SurjoTunnelTest : public SurjoMinigameFixture {
protected:
    void SetUp() override {
        SurjoMinigameFixture::SetUp();
        part = std::make_unique<cHybridSurjoPart>();
        part->Init(nullptr);
        part->m_PartScale = 1.0f;
        part->m_OutlineScale = 1.0f;
        part->m_MaxRotation = 30.0f;
        part->m_RotationStep = 5.0f;
        part->m_PositionStep = 0.5f;
        part->m_RotationTolerance = 25.0f;
        part->m_PositionTolerance = 1.5f;
        part->m_GraspTolerance = 2.0f;
        part->m_JumpDelay = 100.0f;
        part->m_OutlineCount = 6;
        // Speed times duration gives 30 x 10 = 300, the length used for the tunnel in several
        // tests below, where it becomes 320 with its end piece.
        part->m_ExtractionSpeed = 30.0f;
        part->m_ExtractionDuration = 10.0f;
        board.m_Parts[0].partType = GIGGLEBITS_BUTTERFLIES;
        board.m_Parts[0].data = part.get();
        Prepare(tunnel);
        tunnel.m_PartType = 0;
    }
    // The tunnel ends while the part is still in its slot. The slot is then emptied before the
    // base teardown, because the board holds a bare pointer to a part that this fixture owns and
    // frees later.
    void TearDown() override {
        tunnel.End();
        board.m_Parts[0].data = nullptr;
        SurjoMinigameFixture::TearDown();
    }
    // The pointer straight down onto the part's cross-section, `dx` to the side of the part.
    void PointAtPart(f32 dx) {
        // The ray starts 10 above the part and falls vertically, so it crosses the part's height
        // exactly dx to the side, and dx is the pinch distance.
        const cVector at = tunnel.m_ModelWorldPosition;
        Point(cVector(at.x + dx, at.y + 10.0f, at.z, 1.0f), cVector(0.0f, -1.0f, 0.0f, 0.0f));
    }
    // Runs the minigame from its start to the grasp. The assertion catches a StepUntil that gave
    // up early, but it returns from this helper alone, not from the calling test. The last call
    // drains the awards, so later checks see new ones.
    void ToGrasp() {
        Begin(tunnel);
        StepUntil(tunnel, [this] { return tunnel.m_StateMachine.GetCurrentState() == &tunnel.m_PartGrasp; });
        ASSERT_EQ(tunnel.m_StateMachine.GetCurrentState(), &tunnel.m_PartGrasp);
        Awards();
    }

    std::unique_ptr<cHybridSurjoPart> part;
    SurjoMinigameTunnel tunnel;
};

// The end piece can stand at 20 + 50 x sections. A length of 300 lies beyond 270 and takes six
// sections, ending at 320; 320 fits exactly and adds none. A length of 900 would need 18 sections,
// so it is cut to 16, ends at 820 and is traced. A length of 0 ends at 20 with no section.
TEST_F(SurjoTunnelTest, TheEndPieceIsAtTheFirstPlaceOfItsFormAtOrBeyondSpeedTimesDurationAndAtMost820) {
    struct Case {
        f32 length;
        f32 end;
        s32 sections;
        bool traced;
    } cases[] = {{300.0f, 320.0f, 6, false}, {320.0f, 320.0f, 6, false}, {820.0f, 820.0f, 16, false},
                 {900.0f, 820.0f, 16, true},  {0.0f, 20.0f, 0, false}};
    for (const Case& c : cases) {
        // A new capture for each case, so that a trace from an earlier length can't satisfy this
        // one's check.
        Morwel::PlatformTraceCapture trace;
        tunnel.CreateTunnel(c.length);
        EXPECT_FLOAT_EQ(tunnel.m_TunnelLength, c.end) << c.length;
        EXPECT_EQ(tunnel.m_NumSections, c.sections) << c.length;
        EXPECT_EQ(trace.Contains("sections"), c.traced) << trace.Text();
        EXPECT_TRUE(trace.Contains("Extraction_Locator")) << "the missing locator is named";
    }
}

TEST_F(SurjoTunnelTest, OutlinesAreSpacedEvenlyFromHalfASpacingAndTheirCountStaysWithinOneTo64) {
    tunnel.CreateTunnel(300.0f);  // 320 long: 300 of outlines
    tunnel.GenerateSequence(6);
    ASSERT_EQ(tunnel.m_SequenceCount, 6);
    for (s32 i = 0; i < 6; ++i) {
        // The 300 units after the first 20 are shared by six outlines, 50 apiece, with half of
        // that before the first: 45, 95 and so on up to 295.
        EXPECT_FLOAT_EQ(tunnel.m_Sequence[i].offset, 20.0f + 25.0f + 50.0f * static_cast<f32>(i)) << i;
        EXPECT_LE(std::fabs(tunnel.m_Sequence[i].rotation), 30.0f * kDeg + 1e-6f);
        EXPECT_LE(tunnel.m_Sequence[i].position.Length(), 3.0f + 1e-5f);
        // Neighbours may differ by at most one tuned step, 5 degrees and 0.5 units. Limits are
        // checked instead of exact values, so the test holds whatever values the sequence picks.
        if (i > 0) {
            EXPECT_LE(std::fabs(tunnel.m_Sequence[i].rotation - tunnel.m_Sequence[i - 1].rotation), 5.0f * kDeg + 1e-6f);
            EXPECT_LE((tunnel.m_Sequence[i].position - tunnel.m_Sequence[i - 1].position).Length(), 0.5f + 1e-5f);
        }
    }
    struct Case {
        s32 asked;
        s32 kept;
    } cases[] = {{0, 1}, {-3, 1}, {65, 64}, {64, 64}};
    // Counts below 1 become 1 and counts above 64 become 64, with a trace when the count was
    // changed. The first offset proves that the spacing uses the kept count: 20 + 150 / 1 = 170
    // for one outline, and 20 + 150 / 64, about 22.34, for 64.
    for (const Case& c : cases) {
        Morwel::PlatformTraceCapture trace;
        tunnel.GenerateSequence(c.asked);
        EXPECT_EQ(tunnel.m_SequenceCount, c.kept) << c.asked;
        EXPECT_EQ(trace.Contains("outlines"), c.asked != c.kept) << trace.Text();
        EXPECT_FLOAT_EQ(tunnel.m_Sequence[0].offset, 20.0f + 150.0f / static_cast<f32>(c.kept)) << c.asked;
    }
}

TEST_F(SurjoTunnelTest, APinchScoresByItsDistanceFromThePartAndAMissCostsAndTheGraspGoesOn) {
    ToGrasp();
    // Off the part: 0.1, and a pinch held over three updates counts once.
    PointAtPart(3.0f);
    Press(true, true);
    Step(tunnel, 3);
    EXPECT_EQ(tunnel.m_StateMachine.GetCurrentState(), &tunnel.m_PartGrasp);
    // One miss costs 0.1. The three steps of 0.04 s add the waiting cost of 1/60 a second, 0.002
    // in all, giving 0.102. A miss counted on each update would give over 0.3.
    EXPECT_NEAR(tunnel.m_Damage, 0.1f + 3.0f * 0.04f / 60.0f, 1e-5f);
    EXPECT_EQ(Played("tweezers_miss"), 1u);
    EXPECT_TRUE(Awards().empty());
    // Released, waiting costs a sixtieth a second.
    Press(false, false);
    const f32 before = tunnel.m_Damage;
    // 25 steps of 40 ms make one second.
    Step(tunnel, 25);
    EXPECT_NEAR(tunnel.m_Damage - before, 1.0f / 60.0f, 1e-4f);
    // At the edge of the grasp tolerance: 10 points.
    PointAtPart(2.0f);
    // The release above makes this a new pinch. A distance of 2.0 equals the grasp tolerance,
    // which still counts as a hit.
    Press(true, true);
    Step(tunnel);
    EXPECT_EQ(Awards(), std::vector<s32>{10});
    EXPECT_EQ(tunnel.m_StateMachine.GetCurrentState(), &tunnel.m_TunnelOut);
    EXPECT_EQ(Played("tweezers_grab"), 1u);
}

TEST_F(SurjoTunnelTest, APinchOnThePartsCentreScores50) {
    ToGrasp();
    PointAtPart(0.0f);
    Press(true, true);
    Step(tunnel);
    EXPECT_EQ(Awards(), std::vector<s32>{50});
    EXPECT_EQ(tunnel.m_StateMachine.GetCurrentState(), &tunnel.m_TunnelOut);
}

// Outlines are placed by hand and UpdateExitSequence is called without the state machine. The part
// travels towards smaller offsets, so an outline is tested when it lies between m_LastOffset and
// the new m_PartOffset.
TEST_F(SurjoTunnelTest, EachOutlineIsTestedOnceByTheShortestAngleAndItsDistance) {
    // Set on the tunnel itself, so this tolerance is in radians, unlike the part's value in SetUp.
    tunnel.m_RotationTolerance = 30.0f * kDeg;
    tunnel.m_PositionTolerance = 1.5f;
    tunnel.m_SequenceCount = 4;
    struct Outline {
        f32 offset;
        f32 rotation;
        f32 x;
    } outlines[] = {{30.0f, 0.0f, 0.0f}, {35.0f, -170.0f * kDeg, 0.0f}, {50.0f, 0.0f, 1.5f}, {60.0f, 0.0f, 2.0f}};
    for (u32 i = 0; i < 4; ++i) {
        tunnel.m_Sequence[i].offset = outlines[i].offset;
        tunnel.m_Sequence[i].rotation = outlines[i].rotation;
        tunnel.m_Sequence[i].position = cVector(outlines[i].x, 0.0f, 0.0f, 0.0f);
    }
    // The part passes the first outline exactly: 40.
    tunnel.m_ModelRotation = 0.0f;
    tunnel.m_ModelPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    tunnel.m_LastOffset = 32.0f;
    tunnel.m_PartOffset = 29.0f;
    tunnel.UpdateExitSequence();
    EXPECT_EQ(Awards(), std::vector<s32>{40});
    // -170 against +170 differ by 20 degrees, not 340: 40 - 35 x 2/3, truncated, 16.
    tunnel.m_ModelRotation = 170.0f * kDeg;
    tunnel.m_LastOffset = 40.0f;
    tunnel.m_PartOffset = 34.0f;
    tunnel.UpdateExitSequence();
    EXPECT_EQ(Awards(), std::vector<s32>{16});
    // Two outlines in one update: the one at the position tolerance scores 5, the one beyond misses.
    tunnel.m_ModelRotation = 0.0f;
    tunnel.m_LastOffset = 65.0f;
    tunnel.m_PartOffset = 45.0f;
    tunnel.UpdateExitSequence();
    EXPECT_EQ(Awards(), std::vector<s32>{5});
    // The outline at 50 is 1.5 away and scores 40 - 35 = 5. The one at 60 is 2.0 away, misses and
    // costs 0.2.
    EXPECT_FLOAT_EQ(tunnel.m_Damage, 0.2f);
    EXPECT_EQ(Played("miss_hole"), 1u);
    // Nothing is passed again.
    tunnel.m_PartOffset = 44.0f;
    tunnel.UpdateExitSequence();
    EXPECT_TRUE(Awards().empty());
    EXPECT_FLOAT_EQ(tunnel.m_Damage, 0.2f);
}

TEST_F(SurjoTunnelTest, APointerWithoutDirectionHitsNothing) {
    tunnel.CreateTunnel(300.0f);
    // With no direction the ray can't reach the plane, and the zero result shows that no division
    // by the zero y component gets through.
    Point(cVector(0.0f, 10.0f, 0.0f, 1.0f), cVector(0.0f, 0.0f, 0.0f, 0.0f));
    const cVector hit = tunnel.GetCursorPosition3D(5.0f);
    EXPECT_EQ(hit.x, 0.0f);
    EXPECT_EQ(hit.y, 0.0f);
    EXPECT_EQ(hit.z, 0.0f);
    // The argument 5 places the plane at y = -5. From y = 10 the ray needs 7.5 times its direction
    // of -2 to get there, so the direction need not have unit length.
    Point(cVector(1.0f, 10.0f, 2.0f, 1.0f), cVector(0.0f, -2.0f, 0.0f, 0.0f));
    const cVector down = tunnel.GetCursorPosition3D(5.0f);
    EXPECT_FLOAT_EQ(down.x, 1.0f);
    EXPECT_FLOAT_EQ(down.y, -5.0f);
    EXPECT_FLOAT_EQ(down.z, 2.0f);
}

TEST_F(SurjoTunnelTest, AnExtractionFollowedHomeSucceedsAndWaitingFails) {
    // 180 degrees is the largest shortest-angle difference there can be, so no outline can be
    // missed by its rotation.
    part->m_RotationTolerance = 180.0f;
    part->m_PositionTolerance = 10.0f;
    tunnel.m_PartType = 0;
    ToGrasp();
    PointAtPart(0.0f);
    Press(true, true);
    Step(tunnel);
    Press(false, false);
    ASSERT_EQ(Awards(), std::vector<s32>{50});
    StepUntil(tunnel, [this] { return tunnel.m_StateMachine.GetCurrentState() != &tunnel.m_TunnelOut; });
    const std::vector<s32> out = Awards();
    ASSERT_EQ(out.size(), 7u) << "six outlines and home";
    EXPECT_EQ(out.back(), 50);
    // Leaves out the last award, which is for home. Adding 1 to i, instead of subtracting 1 from
    // the size, also avoids unsigned wrap-around on an empty list.
    for (u32 i = 0; i + 1 < out.size(); ++i) {
        EXPECT_GE(out[i], 5);
        EXPECT_LE(out[i], 40);
    }
    // A condition that never holds does not cut the stepping short, so a second result would be
    // seen too.
    StepUntil(tunnel, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_TRUE(tunnel.IsSafeToExit());
    EXPECT_EQ(tunnel.m_StateMachine.GetCurrentState(), nullptr);

    // Again, standing still: the grasp's wait fills the bar after a minute and the view rushes out.
    tunnel.End();
    results.clear();
    Prepare(tunnel);
    ToGrasp();
    EXPECT_FALSE(tunnel.IsSafeToExit());
    const s32 grasping = clockMs;
    StepUntil(tunnel, [this] { return tunnel.m_StateMachine.GetCurrentState() == &tunnel.m_Exit; });
    // At 1/60 a second the bar of 1 fills in 60 s. The margin of 100 ms allows for steps of 40 ms.
    EXPECT_NEAR(static_cast<f32>(clockMs - grasping), 60000.0f, 100.0f);
    StepUntil(tunnel, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_TRUE(Awards().empty());
}

TEST_F(SurjoTunnelTest, AnAbortInTheTunnelLeavesThroughTheExit) {
    Begin(tunnel);
    StepUntil(tunnel, [this] { return tunnel.m_StateMachine.GetCurrentState() == &tunnel.m_TunnelIn; });
    Step(tunnel, 3);
    // The view must have moved into the tunnel first, so that the exit has a way to go back.
    ASSERT_GT(tunnel.m_PlayerOffset, 0.0f);
    tunnel.Abort();
    EXPECT_EQ(tunnel.m_StateMachine.GetCurrentState(), &tunnel.m_Exit);
    Step(tunnel);
    EXPECT_NEAR(tunnel.m_PlayerSpeed, -50.0f, 1e-6f);
    StepUntil(tunnel, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_FAILED});
    // Safe again: a second abort changes nothing.
    tunnel.Abort();
    EXPECT_EQ(tunnel.m_StateMachine.GetCurrentState(), nullptr);
}

}  // namespace
