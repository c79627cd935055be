// A wind-up over a real animation: the paused forward animation's events fire as the wound amount passes
// them, and a failed wind-up winds down from the frame that mirrors the progress made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animated_entity_fixture.h"
#include "hybrid_fixture.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/state_manager/PluginState.h"
#include "plugins/state_manager_transitions/StateTransitions.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using AnimTest::StateDesc;
using PossibleStates::STATE_A;
using PossibleStates::STATE_B;

class Winder : public TestEntityType<Winder> {
public:
    PluginAnimate mAnimate;
    static constexpr const char* kTypeName = "HybridTestWinder";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Winder, mAnimate), ePLUGIN_ANIMATE),
        };
    }
};

std::vector<std::string> gFired;

void RecordEvent(ChrCntl_AnimViewInfo_s*, ChrCntl_EventInfo_s* event) { gFired.emplace_back(event->eventName.Get()); }

Testing::CctEventDesc Mark(float frame) {
    Testing::CctEventDesc event;
    event.frame = frame;
    event.name = "mark" + std::to_string(static_cast<int>(frame));
    return event;
}

using Fired = std::vector<std::string>;

class WindupAnimationTest : public AnimTest::AnimatedEntityTest<HybridTest::HybridFixture> {
protected:
    void SetUp() override {
        AnimatedEntityTest::SetUp();
        gFired.clear();
    }
    void TearDown() override {
        Zeph::CCT::g_evHandler = nullptr;
        AnimatedEntityTest::TearDown();
    }
    void RegisterTypes() override {
        AnimatedEntityTest::RegisterTypes();
        Winder::sInfo.Register();
    }

    // The forward animation A to B (10 frames, events at 3, 6 and 9) and its 20-frame wind-down.
    PluginAnimate* Load() {
        const std::vector<StateDesc> states = {{"Idle", 4, 0.0f, false, {}},
                                               {"_A_to_B0", 10, 0.0f, false, {Mark(3), Mark(6), Mark(9)}},
                                               {"_A_to_B0_Fail", 20, 0.0f, false, {}}};
        if (mAssets->Load("winder", {"root", "Arm"}, states) == nullptr) {
            return nullptr;
        }
        Testing::EntityFileWriter writer("HybridTestWinder");
        writer.Name("Winder").Plugin("PluginAnimate", 0).Words("RcbFileName", {mAssets->Rcb("winder").m_Data[0], 0, 0, 0});
        mWinder = LoadEntity<Winder>(writer.Build(), "Winder");
        if (mWinder == nullptr) {
            return nullptr;
        }
        Step();  // the view comes at the first step
        Zeph::CCT::g_evHandler = &RecordEvent;
        return mWinder->mAnimate.GetView() != nullptr ? &mWinder->mAnimate : nullptr;
    }
    void Step() { AnimatedEntityTest::Step(mWinder->mAnimate); }
    // The start state's knock row winds up to the total.
    const PluginState& Start(f32 total) {
        mStart.m_ReactionData[0].m_ProdTypes = ProdTypes::KNOCKED;
        mStart.m_ReactionData[0].m_WindupAmount = total;
        return mStart;
    }

    Winder* mWinder = nullptr;
    PluginState mStart;
};

// Lengths of a state's first motion by id, and its events between two fractions of that length.
TEST_F(WindupAnimationTest, FirstMotionLengthAndEvents) {
    PluginAnimate* animate = Load();
    ASSERT_NE(animate, nullptr);
    EXPECT_EQ(animate->GetNumFramesInAnimationById(animate->GetAnimationIdFromName("_A_to_B0")), 10.0f);
    EXPECT_EQ(animate->GetNumFramesInAnimationById(animate->GetAnimationIdFromName("_A_to_B0_Fail")), 20.0f);
    EXPECT_EQ(animate->GetNumFramesInAnimationById(static_cast<s32>(PluginAnimate::HashName("Run"))), 0.0f);

    ASSERT_TRUE(animate->StartAnimationByName("_A_to_B0", false, false, Callback0<void>()));
    animate->SetAnimSpeed(0.0f);
    gFired.clear();
    const struct {
        f32 from, to;
        Fired fired;
    } rows[] = {
        {0.25f, 0.65f, {"mark3", "mark6"}},  // frames 2.5 to 6.5
        {0.3f, 0.6f, {"mark6"}},             // from just past 3 up to and including 6
        {0.65f, 0.25f, {}},                  // backwards: nothing
        {0.5f, 0.5f, {}},
    };
    for (const auto& row : rows) {
        gFired.clear();
        animate->ProcessEventsForFirstMotion(row.from, row.to);
        EXPECT_EQ(gFired, row.fired) << row.from << " to " << row.to;
    }
}

// Unpumped, the amount grows by 0.525, then 0.39375, then 0.2953: with a total of 1.2 the ratio passes
// 0.4375, 0.7656 and 1, so marks 3, 6 and 9 fire one an update, and none once it has passed.
TEST_F(WindupAnimationTest, WindingFiresTheForwardEventsItPasses) {
    PluginAnimate* animate = Load();
    ASSERT_NE(animate, nullptr);
    const PluginState& start = Start(1.2f);
    WindupStateTransition windup;
    windup.Init(STATE_A, STATE_B, ProdTypes::KNOCKED, animate, &start, false);
    const Fired expected[] = {{"mark3"}, {"mark6"}, {"mark9"}, {}};
    s32 ms = 0;
    for (const Fired& fired : expected) {
        gFired.clear();
        ms += 40;
        windup.Update(cTime::FromMilliseconds(ms));
        EXPECT_EQ(gFired, fired) << "at " << ms << " ms";
    }
    EXPECT_TRUE(windup.HasWindupSuccessfullyCompleted());
    EXPECT_EQ(animate->m_CurrentAnimation, animate->GetAnimationIdFromName("_A_to_B0"));
}

// Left alone with a total of 10 the wind-up fails; its wind-down starts at 20 x (1 - r) of its 20 frames
// and blends in over the rest, and the transition will end in the start state.
TEST_F(WindupAnimationTest, AFailedWindupWindsDownFromTheMirroredFrame) {
    PluginAnimate* animate = Load();
    ASSERT_NE(animate, nullptr);
    const PluginState& start = Start(10.0f);
    WindupStateTransition windup;
    windup.Init(STATE_A, STATE_B, ProdTypes::KNOCKED, animate, &start, false);
    s32 ms = 0;
    while (windup.m_TransitionState != WindupStateTransition::FAILED_WINDUP && ms < 10000) {
        ms += 40;
        windup.Update(cTime::FromMilliseconds(ms));
    }
    ASSERT_EQ(windup.m_TransitionState, WindupStateTransition::FAILED_WINDUP);
    const f32 ratio = windup.GetWindupDoneRatio();
    ASSERT_GT(ratio, 0.1f);
    ASSERT_LT(ratio, 0.5f);
    ms += 40;
    windup.Update(cTime::FromMilliseconds(ms));
    EXPECT_EQ(windup.m_TransitionState, WindupStateTransition::WINDING_DOWN);
    EXPECT_EQ(animate->m_CurrentAnimation, animate->GetAnimationIdFromName("_A_to_B0_Fail"));
    EXPECT_NEAR(animate->GetCurrentFrameNumber(), 20.0f * (1.0f - ratio), 1e-4f);
    EXPECT_EQ(windup.GetTargetState(), STATE_A);
    // Blended over the 20 r frames left, the forward animation held.
    const ChrCntl_AnimViewInfo_s* view = animate->GetView();
    const ChrCntl_PrevStateInfo& from = view->prevState[(view->prevStateHeadIndex + 2) % 3];
    EXPECT_NEAR(f32{from.transitionInfo.duration}, 20.0f * ratio, 1e-4f);
    EXPECT_EQ(s32{from.transitionInfo.outType}, CHRCNTL_HOLD);
    EXPECT_EQ(s32{from.transitionInfo.inType}, CHRCNTL_PLAY_LOOP);
}

// An animated transition interrupting another, while the running animation is not over, blends into its
// animation over that animation's own length (10 frames, which the runtime holds to its last frame, 9),
// not over the running one's (4).
TEST_F(WindupAnimationTest, AnInterruptingTransitionBlendsOverItsOwnAnimation) {
    PluginAnimate* animate = Load();
    ASSERT_NE(animate, nullptr);
    ASSERT_TRUE(animate->StartAnimationByName("Idle", false, false, Callback0<void>()));
    ASSERT_FALSE(animate->IsAnimationComplete());
    const PluginState& start = Start(1.0f);
    AnimatedStateTransition animated;
    animated.Init(STATE_A, STATE_B, ProdTypes::KNOCKED, animate, &start, true);
    animated.Update(cTime(0));
    EXPECT_EQ(animated.m_TransitionState, AnimatedStateTransition::ANIMATION_PLAYING);
    EXPECT_EQ(animate->m_CurrentAnimation, animate->GetAnimationIdFromName("_A_to_B0"));
    const ChrCntl_AnimViewInfo_s* view = animate->GetView();
    const ChrCntl_PrevStateInfo& from = view->prevState[(view->prevStateHeadIndex + 2) % 3];
    EXPECT_EQ(f32{from.transitionInfo.duration}, 9.0f);
    EXPECT_EQ(animate->GetCurrentFrameNumber(), 1.0f);
}

}  // namespace
