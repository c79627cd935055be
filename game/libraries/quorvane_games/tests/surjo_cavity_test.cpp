// The cavity minigames: only cavities under the X-ray band can be picked, a press beyond the pick radius
// is ignored, a wrong visible cavity fails at once, the part's sound follows 0.1 s after the cursor
// settles; in the snap two right presses in one frame score once, wrong ones buzz the nose once, and a
// board without cavities ends the snap at once.
#include <cmath>
#include <vector>

#include "Games/Surjo/SurjoMinigameCavity.h"
#include "surjo_minigame_fixture.h"

namespace {

class SurjoCavityTest : public SurjoMinigameFixture {
protected:
    // The band at the sweep's start lies at z = -8.164 + 16.61 x 4.65 / 5.
    static constexpr f32 kBandZ = -8.164f + 16.61f * (4.65f / 5.0f);

    void SetUp() override {
        SurjoMinigameFixture::SetUp();
        cameras->m_ViewMatrix = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
        board.m_NumParts = 3;
        board.m_Parts[0].selectionPosition = cVector(0.0f, 0.0f, kBandZ, 1.0f);          // the target, under the band
        board.m_Parts[1].selectionPosition = cVector(2.0f, 0.0f, kBandZ + 0.5f, 1.0f);   // under the band
        board.m_Parts[2].selectionPosition = cVector(-1.0f, 0.0f, kBandZ - 3.0f, 1.0f);  // outside it
        board.SetAllPartSelectionModelsActive(true);
        board.ShowPartSelectionModels(false);
        input.m_CursorValid = true;
    }
    // The cursor over a cavity's screen point, `off` to the right of it.
    void CursorOn(u32 part, f32 off = 0.0f, SurjoInput* in = nullptr) {
        cVector screen;
        ASSERT_TRUE(cameras->CalculateScreenCoordinates(board.m_Parts[part].selectionPosition, screen, false));
        SurjoInput* target = in != nullptr ? in : &input;
        target->m_CursorValid = true;
        target->m_CursorX = screen.x + off;
        target->m_CursorY = screen.y;
    }
    void StartPick(SurjoMinigameCavitySelect& select, bool unlimited, u32 target = 0) {
        Prepare(select);
        select.m_Unlimited = unlimited;
        select.m_TargetCavity = target;
        Begin(select);
        StepUntil(select, [&] { return select.m_StateMachine.GetCurrentState() == &select.m_Pick; });
        ASSERT_EQ(select.m_StateMachine.GetCurrentState(), &select.m_Pick);
    }
    // One step with the band held at its start, A pressed or not.
    void PickStep(SurjoMinigameCavitySelect& select, bool press) {
        select.m_SweepPosition = 4.65f - 0.04f;
        Press(press, false);
        Step(select);
        Press(false, false);
    }
};

TEST_F(SurjoCavityTest, OnlyAVisibleCavityWithinThePickRadiusCountsAndAWrongOneFailsAtOnce) {
    SurjoMinigameCavitySelect select;
    StartPick(select, false);
    CursorOn(2);  // outside the band: neither a hit nor a miss
    PickStep(select, true);
    EXPECT_EQ(select.m_StateMachine.GetCurrentState(), &select.m_Pick);
    CursorOn(0, 0.11f);  // beyond the pick radius of 0.1
    PickStep(select, true);
    EXPECT_EQ(select.m_StateMachine.GetCurrentState(), &select.m_Pick);
    CursorOn(1);
    PickStep(select, true);
    EXPECT_EQ(select.m_StateMachine.GetCurrentState(), &select.m_Fail);
    EXPECT_EQ(select.m_Result, MINIGAME_FAILED);
    StepUntil(select, [] { return false; }, 200);
    EXPECT_EQ(results, (std::vector<MinigameResult>{MINIGAME_FAILED}));
}

// The search takes the nearest visible cavity; of two at the same distance, the one earlier in the
// minigame's table, whatever their part numbers.
TEST_F(SurjoCavityTest, TheClosestCavitySearchTakesTheFirstOfEqualCandidates) {
    board.m_Parts[0].selectionPosition = cVector(1.0f, 0.0f, kBandZ, 1.0f);
    board.m_Parts[1].selectionPosition = cVector(-1.0f, 0.0f, kBandZ, 1.0f);
    board.m_Parts[2].selectionPosition = cVector(0.5f, 0.0f, kBandZ, 1.0f);
    for (u32 part = 0; part < 3; ++part) {
        board.SetPartSelectionModelVisible(part, true, true);
    }
    struct Case {
        std::vector<u32> table;
        u32 found;
    };
    for (const Case& c : std::vector<Case>{{{1, 0}, 1}, {{0, 1}, 0}, {{1, 0, 2}, 2}, {{2, 0, 1}, 2}}) {
        SurjoMinigameCavitySelect select;
        select.m_Board = &board;
        select.m_NumCavities = static_cast<u32>(c.table.size());
        for (u32 i = 0; i < c.table.size(); ++i) {
            select.m_CavityTypes[i] = c.table[i];
            select.m_CavityPositions[i] = board.m_Parts[c.table[i]].selectionPosition;
        }
        cVector at;
        EXPECT_EQ(select.FindClosestCavity(0.0f, 0.0f, &at), c.found) << c.table.size() << " " << c.table[0];
        cVector expected;
        ASSERT_TRUE(cameras->CalculateScreenCoordinates(board.m_Parts[c.found].selectionPosition, expected, false));
        EXPECT_FLOAT_EQ(at.x, expected.x);
    }
}

// A scene point to the HUD's screen: the camera's screen position with x and y turned over, through the
// UI's screen matrix; nothing in front of the camera gives zero.
TEST_F(SurjoCavityTest, AScenePointReachesTheHudTurnedOverThroughTheScreenMatrix) {
    FEInterface* ui = gFEngManager.GetFEInterface();
    ASSERT_NE(ui, nullptr);
    const cMatrix saved = ui->mScreenTransform;
    ui->mScreenTransform = cMatrix(cVector(100.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 50.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                                   cVector(320.0f, 240.0f, 0.0f, 1.0f));
    // A point at the top right corner of the view: screen (1, 1).
    const f32 depth = 10.0f;
    const f32 t = std::tan(cameras->m_pDirector->GetOutputState().m_Fov * 0.5f * 3.14159265f / 180.0f);
    cVector out;
    SurjoHUD::Convert3DPosTo2DPos(cVector(depth * t, depth * t / cameras->m_AspectRatio, depth, 1.0f), out);
    EXPECT_NEAR(out.x, 320.0f - 100.0f, 1e-3f);
    EXPECT_NEAR(out.y, 240.0f - 50.0f, 1e-3f);
    EXPECT_EQ(out.w, 0.0f);
    SurjoHUD::Convert3DPosTo2DPos(cVector(0.0f, 0.0f, depth, 1.0f), out);
    EXPECT_NEAR(out.x, 320.0f, 1e-3f);
    EXPECT_NEAR(out.y, 240.0f, 1e-3f);
    SurjoHUD::Convert3DPosTo2DPos(cVector(1.0f, 1.0f, -depth, 1.0f), out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    ui->mScreenTransform = saved;
}

TEST_F(SurjoCavityTest, TheRightCavitySucceedsAndItsSoundFollowsATenthOfASecondAfterTheCursorSettles) {
    SurjoMinigameCavitySelect select;
    StartPick(select, true, 1);
    gAudioInterface.ClearPlayed();
    CursorOn(1, 0.05f);
    PickStep(select, false);
    EXPECT_EQ(Played("part_selection"), 1u);
    const char* partSound = board.GetSelectionSFX(1);
    EXPECT_EQ(Played(partSound), 0u);
    PickStep(select, false);
    PickStep(select, false);
    EXPECT_EQ(Played(partSound), 0u);  // 0.08 s
    PickStep(select, false);
    EXPECT_EQ(Played(partSound), 1u);  // 0.12 s
    PickStep(select, true);
    EXPECT_EQ(select.m_Result, MINIGAME_SUCCEEDED);
    EXPECT_EQ(Played("Pick_up_part"), 1u);
    StepUntil(select, [] { return false; }, 200);
    EXPECT_EQ(results, (std::vector<MinigameResult>{MINIGAME_SUCCEEDED}));
}

TEST_F(SurjoCavityTest, AnUnlimitedPickNeverTimesOutAndALimitedOneFailsAfterFifteenSeconds) {
    SurjoMinigameCavitySelect unlimited;
    StartPick(unlimited, true);
    for (u32 i = 0; i < 25 * 20; ++i) {
        PickStep(unlimited, false);
    }
    EXPECT_EQ(unlimited.m_StateMachine.GetCurrentState(), &unlimited.m_Pick);
    unlimited.m_StateMachine.ChangeState(nullptr);

    SurjoMinigameCavitySelect limited;
    StartPick(limited, false);
    StepUntil(limited, [&] { return limited.m_StateMachine.GetCurrentState() != &limited.m_Pick; });
    EXPECT_EQ(limited.m_StateMachine.GetCurrentState(), &limited.m_Fail);
    EXPECT_NEAR(SurjoMinigame::Seconds(limited.m_StartTime, limited.m_CurrentTime), 15.04f, 0.05f);
}

TEST_F(SurjoCavityTest, ASnapWithoutCavitiesEndsAsSoonAsItsPickBegins) {
    board.m_NumParts = 0;
    SurjoMinigameCavitySnap snap;
    Prepare(snap);
    Begin(snap);
    StepUntil(snap, [] { return false; }, 25 * 10);
    EXPECT_EQ(results, (std::vector<MinigameResult>{MINIGAME_FAILED}));
}

class SurjoSnapTest : public SurjoCavityTest {
protected:
    void SetUp() override {
        SurjoCavityTest::SetUp();
        other.Init(e_LOCAL_PLAYER, 1, nullptr);
        otherInput.Init(&other, 1);
        Prepare(snap);
        snap.AddInput(&otherInput);
        Begin(snap);
        StepUntil(snap, [&] { return snap.m_StateMachine.GetCurrentState() == &snap.m_Pick; });
        gAudioInterface.ClearPlayed();
    }
    void PressBoth(bool a0, bool a1) {
        player.m_Input.aButtons[eButton1].Set(a0, a0);
        other.m_Input.aButtons[eButton1].Set(a1, a1);
        Step(snap);
        player.m_Input.aButtons[eButton1].Set(false, false);
        other.m_Input.aButtons[eButton1].Set(false, false);
    }
    SurjoMinigameCavitySnap snap;
    SurjoPlayer other;
    SurjoInput otherInput;
};

TEST_F(SurjoSnapTest, TwoRightSnapsInOneFrameScoreOnceWithoutABuzzAndWrongOnesBuzzOnce) {
    ASSERT_EQ(snap.m_StateMachine.GetCurrentState(), &snap.m_Pick);
    const u32 target = snap.m_TargetCavity;
    CursorOn(target, 0.0f, &input);
    CursorOn(target, 0.0f, &otherInput);
    PressBoth(true, true);
    EXPECT_EQ(snap.m_StateMachine.GetCurrentState(), &snap.m_Wait);
    EXPECT_EQ(player.GetScore() + other.GetScore() + (player.ScoringInProgress() ? 1u : 0u) + (other.ScoringInProgress() ? 1u : 0u), 1u);
    EXPECT_EQ(Played("buzz"), 0u);

    StepUntil(snap, [&] { return snap.m_StateMachine.GetCurrentState() == &snap.m_Pick; });
    EXPECT_NE(snap.m_TargetCavity, target);  // never the same part twice in a row
    const u32 wrong = (snap.m_TargetCavity + 1) % 3;
    CursorOn(wrong, 0.0f, &input);
    CursorOn(wrong, 0.0f, &otherInput);
    PressBoth(true, true);
    EXPECT_EQ(snap.m_StateMachine.GetCurrentState(), &snap.m_Pick);
    EXPECT_EQ(Played("buzz"), 1u);
}

TEST_F(SurjoSnapTest, PlayEndsAfterSixtySecondsReportingAFailure) {
    StepUntil(snap, [] { return false; }, 25 * 70);
    EXPECT_EQ(results, (std::vector<MinigameResult>{MINIGAME_FAILED}));
}

}  // namespace
