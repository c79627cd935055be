// The hosted games' intro: the hub's lift, boxes and trophy cabinet taken out of view (left alone in a
// game show), the wait for the shared camera's blend, the intro effects switched off and destroyed, an
// early quit, and the block-tower game's countdown.
#include <gtest/gtest.h>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/Lift.h"
#include "DPR/TrophyManager.h"
#include "Frontend/Flows/GameIntroFlow.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "hybrid_fixture.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/effects_runtime.h"

namespace {

// Serves as the active game just for its id; the flow is stepped directly, so no state of the game
// is needed.
class IntroGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eSURJO; }
    TutorialFlowFunc GetTutorial() const override { return nullptr; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Intro"; }
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
};

// Puts the shared objects into the state opposite to what the intro leaves behind: open, visible
// and with no active game. A change made by the flow can then be seen. The camera is idle, so the
// wait for its blend ends at once unless a test sets one up.
void ResetHub() {
    gGamePod.ResetForTests();
    gGamePod.m_IsOpen = true;
    gLift.mDoorsOpen = true;
    gLift.mbVisible = true;
    gTrophyManager.mbTrophyCabinetVisible = true;
    gGameShowManager.SetActive(false);
    gQuorvaneGames.m_ActiveGame = nullptr;
    QuorvaneGameBase::GetCamera().mActive = false;
    QuorvaneGameBase::GetCamera().m_Blending = QuorvaneRailCamera::e_NONE;
}

// The hub is reset on both sides of each test, as the flow works on global objects.
class GameIntroFlowTest : public ::testing::Test {
protected:
    void SetUp() override { ResetHub(); }
    void TearDown() override { ResetHub(); }

    // Steps until the intro answers false; the number of steps that answered true.
    int StepsUntilOver(int limit = 10) {
        int steps = 0;
        // The update runs before the limit is tested. A flow that never ends gets 11 updates with
        // the limit of 10 and the answer is 10, so the helper cannot hang.
        while (flow.SimUpdate(cTime()) && steps < limit) {
            ++steps;
        }
        return steps;
    }

    cGameIntroFlow flow;
    IntroGame game;
};

TEST_F(GameIntroFlowTest, TheHubGoesOutOfViewAndTheIntroEndsOnceTheCameraBlendIsOver) {
    // Set before Begin, which is where the flow takes over the game's id.
    gQuorvaneGames.m_ActiveGame = &game;
    gGamePod.m_GamePodSet.OnEnumerated({});
    gGamePod.m_GamePodSet.Register();
    gGamePod.m_CurrentSet = &gGamePod.m_GamePodSet;
    gGamePod.m_GamePodSet.SelectPod(2, 2);
    // The selected pod's number is also the index of the box whose reference is checked after
    // Begin.
    ASSERT_EQ(gGamePod.GetSelectedPod(), 4);
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.mActive = true;
    camera.m_Blending = QuorvaneRailCamera::e_COSINE;
    gAudioInterface.ClearPlayed();  // the record keeps the last 16: counted from empty
    const u32 soundsBefore = 0;
    flow.Begin();
    EXPECT_EQ(flow.mGameId, eSURJO);
    EXPECT_TRUE(flow.mbSkipIntro);
    EXPECT_EQ(flow.mState, 1u);
    EXPECT_FALSE(gGamePod.m_IsOpen);
    // A hash of 0 means that the reference names no entity.
    EXPECT_FALSE(gGamePod.m_GamePodSet.m_Boxes[4].m_HybridRef.GetHash() != 0) << "the pods are released";
    EXPECT_FALSE(gTrophyManager.mbTrophyCabinetVisible);
    EXPECT_FALSE(gLift.mDoorsOpen);
    for (u32 i = soundsBefore; i < gAudioInterface.GetPlayedCount(); ++i) {
        EXPECT_STRNE(gAudioInterface.GetPlayed(i), "lift_close") << "the lift's doors close without their sound";
    }
    EXPECT_FALSE(gLift.mbVisible);
    // The first update moves from state 1 to 2; the other four stay in 2, because the camera is
    // active and still blending.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(flow.SimUpdate(cTime()));
    }
    EXPECT_EQ(flow.mState, 2u) << "waiting while the camera blends";
    camera.mActive = false;  // an inactive camera ends the wait even with its blend set
    // One step goes from 2 to 4 and answers true; the next one ends the flow, answers false and
    // sets the state back to 0.
    EXPECT_EQ(StepsUntilOver(), 1);
    EXPECT_EQ(flow.mState, 0u);
}

TEST_F(GameIntroFlowTest, InAGameShowTheHubIsLeftAsItIs) {
    gGameShowManager.SetActive(true);
    flow.Begin();
    EXPECT_EQ(flow.mGameId, eINVALID) << "the game show does not ask for the active game";
    EXPECT_TRUE(gGamePod.m_IsOpen);
    EXPECT_TRUE(gTrophyManager.mbTrophyCabinetVisible);
    EXPECT_TRUE(gLift.mDoorsOpen);
    EXPECT_TRUE(gLift.mbVisible);
    // The same two steps as outside a game show with an idle camera: what is skipped is the work
    // on the hub, not the course of the flow.
    EXPECT_EQ(StepsUntilOver(), 2);
}

TEST_F(GameIntroFlowTest, WithoutAnActiveGameTheIntroQuitsYetStartsAndFinishesNormally) {
    flow.Begin();
    EXPECT_EQ(flow.mState, 1u);
    EXPECT_EQ(flow.mGameId, eINVALID);
    EXPECT_EQ(StepsUntilOver(), 2) << "1 to 2, 2 to 4, then over";
}

TEST_F(GameIntroFlowTest, QuitWhileWaitingForTheCameraEndsWithoutABoxAnimation) {
    gQuorvaneGames.m_ActiveGame = &game;
    // Both are needed to hold the flow in state 2: an active camera and a blend that is not
    // e_NONE.
    QuorvaneGameBase::GetCamera().mActive = true;
    QuorvaneGameBase::GetCamera().m_Blending = QuorvaneRailCamera::e_LINEAR;
    flow.Begin();
    EXPECT_TRUE(flow.SimUpdate(cTime()));
    EXPECT_EQ(flow.mState, 2u);
    // Quit goes straight to 0 without passing through 4. The next update then answers true, so
    // true alone does not mean that an intro is running; only the single false marks its end.
    flow.Quit();
    EXPECT_EQ(flow.mState, 0u);
    EXPECT_TRUE(flow.SimUpdate(cTime())) << "an idle flow waits to be begun";
}

TEST(TorrelIntroFlow, TheStagedBoxAnimationIsAThreeSecondCountdown) {
    cTorrelIntroFlow torrel;
    // Calling through the base type checks that the three steps are overridden there, which the
    // plain flow at the end, answering false to each, contrasts with.
    cGameIntroFlow& base = torrel;
    EXPECT_TRUE(base.StartGameAnimations());
    EXPECT_TRUE(base.EndGameAnimations());
    EXPECT_EQ(torrel.mWaitTimer.m_State, GameTimer::STATE_COUNTING_DOWN);
    EXPECT_EQ(torrel.mWaitTimer.m_Time, 3000u);
    // 2999 of the 3000 milliseconds leave 1, so the animation is still running; the one
    // millisecond after it brings the timer to 0.
    torrel.mWaitTimer.UpdateMilliseconds(2999);
    EXPECT_TRUE(base.ProcessGameAnimations(cTime()));
    torrel.mWaitTimer.UpdateMilliseconds(1);
    // The call that reports the end also starts the timer again, so the time is back at 3000 with
    // no other call in between.
    EXPECT_FALSE(base.ProcessGameAnimations(cTime()));
    EXPECT_EQ(torrel.mWaitTimer.m_Time, 3000u) << "the end step counts down again";
    cGameIntroFlow plain;
    EXPECT_FALSE(plain.StartGameAnimations());
    EXPECT_FALSE(plain.ProcessGameAnimations(cTime()));
    EXPECT_FALSE(plain.EndGameAnimations());
}

// Uses the entity fixture, since this part of the intro needs real entities that can be found by
// name and destroyed.
class GameIntroEffectsTest : public HybridTest::HybridFixture {
protected:
    cHybridBrisaEffect* PlaceEffect(const char* name) {
        auto* seed = reinterpret_cast<HybridSeed*>(mSeedBuffer);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one.
        EXPECT_NE(CreateHybridSeed(gHybridBrisaEffectInfo.mNameHash, seed, sizeof mSeedBuffer), nullptr);
        // The name goes in once the seed is built and before HybridCreate reads it. The references
        // below find the entity by this name.
        seed->mpEntityName = HybridTest::ConsoleText(name);
        auto* entity = static_cast<cHybridBrisaEffect*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return entity;
    }
};

TEST_F(GameIntroEffectsTest, TheIntroEffectsAreSwitchedOffAndDestroyedAtTheEnd) {
    ResetHub();
    // The game show keeps the hub out of this test; the effects are cleaned up all the same.
    gGameShowManager.SetActive(true);
    cHybridBrisaEffect* unpack = PlaceEffect("Unpack");
    HybridTest::TestEntity* plain = MakeLive("Plain");
    ASSERT_NE(unpack, nullptr);
    ASSERT_NE(plain, nullptr);
    // The runtime must be up before the effect is loaded and turned on, or there would be no
    // running effect for the flow to remove.
    Testing::EffectsRuntime effects(Morwel::GlobalAllocator::GetSingleton());
    ASSERT_TRUE(effects.ok);
    effects.Load(unpack->mBrisa.mBrisaEffect);
    unpack->mBrisa.TurnOn();
    ASSERT_NE(unpack->mBrisa.mBrisaEffect.mpEff, nullptr);
    cGameIntroFlow flow;
    flow.m_UnpackEffectHybrid.Register("Unpack");
    // The second reference is given an entity of another type on purpose, to cover the path
    // without an effect to stop.
    flow.m_HideBoxEffectHybrid.Register("Plain");
    ASSERT_EQ(flow.m_UnpackEffectHybrid.GetpHybrid(), unpack);
    flow.Begin();
    // No step limit here: the loop relies on the idle camera from ResetHub, without which the flow
    // would wait in state 2.
    while (flow.SimUpdate(cTime())) {
    }
    EXPECT_TRUE(unpack->IsOff());
    EXPECT_FALSE(unpack->mBrisa.IsOn());
    EXPECT_EQ(unpack->mBrisa.mBrisaEffect.mpEff, nullptr);
    EXPECT_TRUE(plain->IsOff()) << "an entity without an effect is only switched off";
    // Both references still hold their names but find nothing, which shows that the entities are
    // gone and not merely switched off.
    EXPECT_EQ(flow.m_UnpackEffectHybrid.GetpHybrid(), nullptr);
    EXPECT_EQ(flow.m_HideBoxEffectHybrid.GetpHybrid(), nullptr);
    ResetHub();
}

}  // namespace
