// The reaction toy's input abstraction, component and device animation, intensity progression and
// action generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Games/Vimbo/VimboAnimation.h"
#include "Games/Vimbo/VimboInputAbstraction.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Maths/cVector.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/Hybrid.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Dir = VimboInputAbstraction::Direction;

// Sets the in-game timeline that the timers under test read. The clock is static and outlives a
// test, so tests that move it put it back to 0.
void VimboInputClockAt(s32 ms) {
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
}

// Starts from a value-initialised record, so that each test sets only the controls it is about.
sQuorvaneGameInput VimboInputRecord() {
    sQuorvaneGameInput input{};
    return input;
}

TEST(VimboInputAbstraction, StickDeflectionMapsToQuartersWithPositiveYDown) {
    struct Case {
        float x, y;
        Dir expected;
    };
    // Taken as a fraction of a turn from +y towards +x, the diagonals lie at 1/8, 3/8, 5/8 and
    // 7/8, and each belongs to the sector it opens: right, up, left and down in that order. Down
    // therefore runs from 7/8 through +y to just short of 1/8. A deflection of 0.8 is still none
    // and 0.81 counts, so the dead zone includes its edge.
    const Case cases[] = {
        {0.8f, 0.0f, VimboInputAbstraction::eDirNone},    // on the dead zone
        {0.0f, -0.8f, VimboInputAbstraction::eDirNone},
        {0.81f, 0.0f, VimboInputAbstraction::eDirRight},
        {1.0f, 1.0f, VimboInputAbstraction::eDirRight},   // exactly a quarter past +y
        {-1.0f, 1.0f, VimboInputAbstraction::eDirDown},   // exactly seven eighths round
        {0.0f, 1.0f, VimboInputAbstraction::eDirDown},
        {0.0f, -1.0f, VimboInputAbstraction::eDirUp},
        {-1.0f, 0.0f, VimboInputAbstraction::eDirLeft},
        {-1.0f, -1.0f, VimboInputAbstraction::eDirLeft},  // five eighths: left begins
        {1.0f, -1.0f, VimboInputAbstraction::eDirUp},     // three eighths: up begins
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VimboInputAbstraction::RawToAbstract(cVector(c.x, c.y, 0.0f, 0.0f)), c.expected)
            << "x " << c.x << " y " << c.y;
    }
}

// A new entry is made only when the direction differs from the newest one, and it restarts a 300
// ms countdown. Index 0 is the newest entry, and once nine are held the oldest drops out.
TEST(VimboInputAbstraction, HistoryKeepsNineDistinctDirectionsNewestFirst) {
    VimboInputClockAt(0);
    VimboInputAbstraction input;
    input.Init(0);
    sQuorvaneGameInput record = VimboInputRecord();
    record.RightStickX = 1.0f;  // right
    input.Update(record);
    VimboInputClockAt(100);
    input.Update(record);  // held: no new entry, the timer runs on
    VimboInputClockAt(200);
    input.Update(record);
    ASSERT_EQ(input.mRightStickHistory.size(), 1u);
    // The countdown started at 300 with the first update and lost 100 ms at each of the two held
    // updates, so 100 is left.
    EXPECT_EQ(input.mInputRefreshTimer.m_Time, 100u);

    VimboInputClockAt(240);
    record.RightStickX = 0.0f;  // none is a direction of its own
    input.Update(record);
    // Letting the stick go is a change of direction, so the countdown is back at its full 300 and
    // does not go on from 100.
    EXPECT_EQ(input.mInputRefreshTimer.m_Time, 300u);
    ASSERT_EQ(input.mRightStickHistory.size(), 2u);
    EXPECT_EQ(input.mRightStickHistory[0].stickPos, VimboInputAbstraction::eDirNone);

    // Ten more changes make twelve entries in all, of which three must go. The clock stands still
    // at 240 meanwhile, so it is the changes that add entries and not the passing of time.
    for (int i = 0; i < 10; ++i) {
        record.RightStickY = i % 2 == 0 ? -1.0f : 1.0f;  // up, down, up, ...
        input.Update(record);
    }
    ASSERT_EQ(input.mRightStickHistory.size(), 9u);
    EXPECT_EQ(input.mRightStickHistory[0].stickPos, VimboInputAbstraction::eDirDown);
    EXPECT_EQ(input.mRightStickHistory[1].stickPos, VimboInputAbstraction::eDirUp);
    for (size_t i = 0; i < 9; ++i) {  // the oldest (right, none, up) have gone
        EXPECT_EQ(input.mRightStickHistory[i].stickPos,
                  i % 2 == 0 ? VimboInputAbstraction::eDirDown : VimboInputAbstraction::eDirUp);
    }

    // The argument is a count from the newest entry and not an index: 2 marks entries 0 and 1.
    // Matched entries stay in the history.
    input.AcknowledgeGesture(2);
    EXPECT_TRUE(input.mRightStickHistory[0].matched);
    EXPECT_TRUE(input.mRightStickHistory[1].matched);
    EXPECT_FALSE(input.mRightStickHistory[2].matched);
    VimboInputClockAt(0);
}

TEST(VimboInputAbstraction, ButtonFlagsAreSetOnlyInThePressedFrame) {
    VimboInputAbstraction input;
    input.Init(2);
    EXPECT_EQ(input.GetControllerIndex(), 2);
    sQuorvaneGameInput record = VimboInputRecord();
    // The first argument of Set is whether the button is held, the second whether that changed in
    // this frame. One press of eButton1 raises two actions, the Vimbo one and the component
    // selection.
    record.aButtons[eButton1].Set(true, true);
    input.Update(record);
    EXPECT_TRUE(input.GetButtonVimbo());
    EXPECT_TRUE(input.GetButtonSelectComponent());
    for (u32 i = 1; i < 6; ++i) {
        EXPECT_FALSE(input.mButtonActions[i]) << i;
    }

    // Update works the flags out afresh for each record, so a button that is held without a change
    // loses its flag in the next frame.
    record.aButtons[eButton1].Set(true, false);  // still held
    input.Update(record);
    EXPECT_FALSE(input.GetButtonVimbo());
    EXPECT_FALSE(input.GetButtonSelectComponent());

    record = VimboInputRecord();
    record.aButtons[eTriggerLeft1].Set(true, true);
    record.aButtons[eButton2].Set(true, true);
    record.aButtons[eTriggerRight1].Set(true, true);
    record.aButtons[eTriggerLeft2].Set(true, true);
    input.Update(record);
    // Four presses raise the five flags 1 to 5, so one button can feed more than one action. Flag
    // 0 stays down because the fresh record no longer holds eButton1.
    const bool expected[VimboInputAbstraction::kButtonActions] = {false, true, true, true, true, true, false};
    for (u32 i = 0; i < VimboInputAbstraction::kButtonActions; ++i) {
        EXPECT_EQ(input.mButtonActions[i], expected[i]) << i;
    }
    // The flags can also be dropped between updates, without feeding in a new record.
    input.ClearButtonActions();
    for (bool flag : input.mButtonActions) {
        EXPECT_FALSE(flag);
    }
}

TEST(VimboInputAbstraction, DPadTakesTheFirstHeldOfLeftRightUpDown) {
    VimboInputAbstraction input;
    input.Init(0);
    sQuorvaneGameInput record = VimboInputRecord();
    // Both directions are held but not newly pressed, which shows that the pad is read by its held
    // state and not by the press as the buttons are.
    record.aButtons[eDPadUp].Set(true, false);
    record.aButtons[eDPadLeft].Set(true, false);
    input.Update(record);
    EXPECT_EQ(input.mLeftStickUnmolested, VimboInputAbstraction::eDirLeft);
    // Update writes only mLeftStickUnmolested. UpdateActivator has to follow before mLeftStick and
    // mLeftStickSelected show the choice.
    EXPECT_EQ(input.mLeftStick, VimboInputAbstraction::eDirNone);  // until the activator copies it
    input.UpdateActivator(0.0f);
    EXPECT_EQ(input.mLeftStick, VimboInputAbstraction::eDirLeft);
    EXPECT_TRUE(input.mLeftStickSelected);

    record.aButtons[eDPadLeft].Set(false, true);
    record.aButtons[eDPadDown].Set(true, true);
    input.Update(record);
    // Up wins over down although down is the newer press: the fixed order decides, not the time of
    // pressing.
    EXPECT_EQ(input.mLeftStickUnmolested, VimboInputAbstraction::eDirUp);
    record = VimboInputRecord();
    input.Update(record);
    EXPECT_EQ(input.mLeftStickUnmolested, VimboInputAbstraction::eDirNone);
}

// Steps a component's animation at 25 steps a second with the model reset to identity each step, as the
// device sets the bone transform before each call.
class VimboAnimationTest : public ::testing::Test {
protected:
    // The animations time themselves by the shared clock, so each test starts with it at 0.
    void SetUp() override { VimboInputClockAt(0); }
    void TearDown() override { VimboInputClockAt(0); }
    // Moves the clock first, since Update measures its step from it. The matrix has unit axes and
    // takes its position from at, and it is written afresh each time so that one step's scale or
    // offset does not build up on the last. The result is read back from mModel.mPosition.
    void StepTo(VimboComponentAnimation& anim, s32 ms, const cVector& at = cVector(0.0f, 0.0f, 0.0f, 1.0f)) {
        VimboInputClockAt(ms);
        cMatrix m(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                  cVector(at.x, at.y, at.z, 1.0f));
        mModel.mPosition = m;
        anim.Update(m);
    }
    Hybrid mModel;
};

TEST_F(VimboAnimationTest, IntroScalesUpThenWobblesAndIgnoresAnOutro) {
    VimboComponentAnimation anim;
    anim.SetAnimatedHybrid(&mModel);
    // An outro is taken only from the visible state, so here it must leave the component hidden
    // and not start an animation.
    anim.PlayOutro();  // hidden: nothing to scale down
    EXPECT_EQ(anim.mCurrentState, &anim.mStateHidden);
    anim.PlayIntro();
    ASSERT_TRUE(anim.IsAnimating());
    float maxScale = 0.0f;
    for (s32 t = 40; t <= 1000; t += 40) {
        StepTo(anim, t);
        // The first step, at 40, counts no time. Three more steps of 40 ms leave 250 - 120 = 130
        // ms at 160, which gives a scale of 0.48.
        if (t == 160) {
            // 130 of the 250 ms were left at this step: 1 - 130/250.
            EXPECT_NEAR(mModel.mPosition.GetAxisX().x, 0.48f, 1e-5f);
        }
        if (t == 280) {
            EXPECT_EQ(anim.mStateIntroAnim.mCurrentAnimState, &anim.mStateIntroAnim.mAnimStateWobble);
        }
        if (t == 500) {
            anim.PlayOutro();  // cut into the wobble: ignored
        }
        if (t >= 960) {
            EXPECT_NEAR(anim.mCurrentState->mScale, 1.0f, 0.05f) << t;  // the swing has died down
        }
        maxScale = std::max(maxScale, anim.mCurrentState->mScale);
        EXPECT_TRUE(anim.IsAnimating()) << t;
        // With unit axes going in, the diagonal of the model's matrix is the scale itself, so this
        // checks that the state's value reached the model.
        EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisY().y, anim.mCurrentState->mScale);
    }
    EXPECT_GT(maxScale, 1.1f);
    // The upper bound comes to 1.42. Together with the line above it asks for a visible overshoot
    // that still stays within limits.
    EXPECT_LE(maxScale, 1.3f + 0.4f * 0.3f);
    // The wobble began at the 280 step, so 750 ms more end at 1030, and 1040 is the first step
    // past that.
    StepTo(anim, 1040);  // the wobble's 750 ms ran out
    EXPECT_FALSE(anim.IsAnimating());
    // Ending in the visible state also shows that the outro asked for at 500 was dropped and not
    // queued.
    EXPECT_EQ(anim.mCurrentState, &anim.mStateVisible);
    StepTo(anim, 1080);
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisZ().z, 1.0f);

    anim.PlayIntro();  // visible: ignored
    EXPECT_EQ(anim.mCurrentState, &anim.mStateVisible);
    anim.PlayOutro();
    EXPECT_EQ(anim.mCurrentState, &anim.mStateOutroAnim);
    StepTo(anim, 1120);
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisX().x, 1.0f);
    StepTo(anim, 1160);  // 210 of 250 ms left
    // The scale down is linear: 210 / 250 = 0.84. As in the intro, the first step, at 1120, still
    // showed the full scale.
    EXPECT_NEAR(mModel.mPosition.GetAxisX().x, 0.84f, 1e-5f);
    for (s32 t = 1200; t <= 1440; t += 40) {
        StepTo(anim, t);
    }
    EXPECT_EQ(anim.mCurrentState, &anim.mStateHidden);
    // The hidden state goes on scaling the model to nothing at each update.
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisX().x, 0.0f);
}

// For the device the names run the other way: PlayIntro sends it off through mStateFlyOff, and
// PlayOutro brings it back through mStateFlyOn. It leaves towards greater z and returns from the
// opposite side, moving 22 units from its rest position of z 3.
TEST_F(VimboAnimationTest, DeviceIntroFliesOffAlongZAndOutroFliesBackOn) {
    VimboDeviceAnimation anim;
    anim.SetAnimatedHybrid(&mModel);
    const cVector rest(1.0f, 2.0f, 3.0f, 1.0f);
    anim.PlayIntro();  // already hidden
    EXPECT_EQ(anim.mCurrentState, &anim.mStateHidden);
    StepTo(anim, 0, rest);
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisW().z, 25.0f);

    anim.PlayOutro();
    ASSERT_EQ(anim.mCurrentState, &anim.mStateFlyOn);
    StepTo(anim, 40, rest);
    // The flight on begins at z -19, below the rest position, although the device was hidden at
    // 25.
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisW().z, 3.0f - 22.0f);
    StepTo(anim, 80, rest);  // 210 of 250 ms left
    // The distance left shrinks with the square of the time left: 0.84 squared is 0.7056, so 15.52
    // of the 22 units remain and z is about -12.52.
    EXPECT_NEAR(mModel.mPosition.GetAxisW().z, 3.0f - 22.0f * 0.84f * 0.84f, 1e-4f);
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisW().x, 1.0f);
    for (s32 t = 120; t <= 320; t += 40) {
        StepTo(anim, t, rest);
    }
    EXPECT_EQ(anim.mCurrentState, &anim.mStateVisible);
    EXPECT_FALSE(anim.IsAnimating());
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisW().z, 3.0f);

    anim.PlayOutro();  // visible: ignored
    EXPECT_EQ(anim.mCurrentState, &anim.mStateVisible);
    anim.PlayIntro();
    ASSERT_EQ(anim.mCurrentState, &anim.mStateFlyOff);
    StepTo(anim, 360, rest);
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisW().z, 3.0f);
    StepTo(anim, 400, rest);
    // The same curve in the other direction: 22 * (1 - 0.7056) = 6.48 units flown, so z is about
    // 9.48.
    EXPECT_NEAR(mModel.mPosition.GetAxisW().z, 3.0f + 22.0f * (1.0f - 0.84f * 0.84f), 1e-4f);
    for (s32 t = 440; t <= 680; t += 40) {
        StepTo(anim, t, rest);
    }
    EXPECT_EQ(anim.mCurrentState, &anim.mStateHidden);
    EXPECT_FLOAT_EQ(mModel.mPosition.GetAxisW().z, 25.0f);
}

class VimboIntensityTest : public ::testing::Test {
protected:
    // The request types and action orders below are drawn at random, so the manager is initialised
    // before each test. No test passes it on by hand.
    void SetUp() override { mRandom.Initialise(); }
    RandomNumberManager mRandom;
};

TEST_F(VimboIntensityTest, LevelsAndMusicIntensityFollowTheTables) {
    // Successes needed to leave each level, and the music intensity of each level.
    const s32 successes[14] = {6, 6, 6, 6, 6, 10, 30, 30, 30, 30, 30, 30, 30, 30};
    // The music does not only rise: in the standard table it falls from 3 at level 4 to 2 at level
    // 5.
    const s32 standardMusic[15] = {0, 1, 1, 2, 3, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    const s32 gameShowMusic[15] = {0, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    VimboStandardIntensityProgression standard;
    VimboGameshowProgression gameShow;
    standard.Reset();
    gameShow.Reset();
    for (s32 level = 0; level < 14; ++level) {
        // Stops one success short, so that the next call is the one that has to raise the level.
        // The count starts again at each level: six successes leave level 0 and six more leave
        // level 1.
        for (s32 i = 1; i < successes[level]; ++i) {
            standard.OnSuccess();
        }
        EXPECT_EQ(standard.GetLevel(), level);
        standard.OnSuccess();
        EXPECT_EQ(standard.GetLevel(), level + 1);
        EXPECT_EQ(standard.GetIntensity(), standardMusic[level + 1]) << level + 1;

        // The game show needs three successes at each level: two leave the level as it was and the
        // third raises it.
        gameShow.OnSuccess();
        gameShow.OnSuccess();
        EXPECT_EQ(gameShow.GetLevel(), level);
        gameShow.OnSuccess();
        EXPECT_EQ(gameShow.GetIntensity(), gameShowMusic[level + 1]) << level + 1;
    }
    // Level 14 is the last, so further successes must not run past the end of the tables.
    for (int i = 0; i < 100; ++i) {
        standard.OnSuccess();
    }
    EXPECT_EQ(standard.GetLevel(), 14);
    // A failure does not cost a level; only Reset goes back to 0.
    standard.OnFail();
    EXPECT_EQ(standard.GetLevel(), 14);
    standard.Reset();
    EXPECT_EQ(standard.GetLevel(), 0);
    EXPECT_EQ(standard.GetIntensity(), 0);
}

TEST_F(VimboIntensityTest, MixedCallsWidenWithTheLevelAndAForcedTypeHolds) {
    auto seen = [](VimboStandardIntensityProgression& p) {
        std::set<s32> types;
        // Enough draws to see the whole mix: a type with a share of one in ten would be missed
        // about once in 1.4 billion runs.
        for (int i = 0; i < 200; ++i) {
            types.insert(p.GetRequestType());
        }
        return types;
    };
    VimboStandardIntensityProgression p;
    p.Reset();
    EXPECT_EQ(seen(p), (std::set<s32>{eRequestTypeVoice}));
    // Levels 0 to 4 take six successes each, so 12 reach level 2 and the 18 below add three levels
    // to reach 5.
    for (int i = 0; i < 12; ++i) {
        p.OnSuccess();
    }
    ASSERT_EQ(p.GetLevel(), 2);
    EXPECT_EQ(seen(p), (std::set<s32>{eRequestTypeVoice, eRequestTypeColour}));
    for (int i = 0; i < 18; ++i) {
        p.OnSuccess();
    }
    ASSERT_EQ(p.GetLevel(), 5);
    EXPECT_EQ(seen(p), (std::set<s32>{eRequestTypeVoice, eRequestTypeColour, eRequestTypeResponse}));

    VimboStandardIntensityProgression forced;
    forced.Reset();
    forced.mForceRequestType = eRequestTypeColour;
    for (s32 level = 0; level < 14; ++level) {
        EXPECT_EQ(seen(forced), (std::set<s32>{eRequestTypeColour})) << level;
        // Thirty successes are enough to leave even the dearest level, and the first thirty
        // already pass levels 0 to 4. The loop variable therefore counts rounds and is not the
        // level reached.
        for (int i = 0; i < 30; ++i) {
            forced.OnSuccess();
        }
    }
}

TEST_F(VimboIntensityTest, GeneratorsDrawReplayAndShuffle) {
    using C = VimboComponent;
    const std::vector<C::ComponentType> types = {C::eCompTypeTwistIt, C::eCompTypePullIt, C::eCompTypeVimbo,
                                                 C::eCompTypeShoutIt};
    ActionGenerator plain;
    // eCompTypeCount is the answer when no action is left, both before a list is made and after it
    // is used up.
    EXPECT_EQ(plain.GetNextAction(), C::eCompTypeCount);
    // The length is drawn between 2 and 4, both included. With the last argument true, each action
    // is eCompTypeShoutIt although the list offers four types.
    plain.GenerateActionList(types, 2, 4, true);
    const s32 n = plain.GetNumActionsRemaining();
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 4);
    for (s32 i = 0; i < n; ++i) {
        EXPECT_EQ(plain.GetNextAction(), C::eCompTypeShoutIt);
    }
    EXPECT_EQ(plain.GetNextAction(), C::eCompTypeCount);

    ActionGeneratorWatchMatch chain;
    chain.GenerateActionList(types, 3, 3, false);
    std::vector<C::ComponentType> first;
    for (int i = 0; i < 3; ++i) {
        first.push_back(chain.GetNextAction());
    }
    // The second call adds to the chain and rewinds it. The three actions already taken count
    // again, which makes 3 + 1 = 4 remaining, and they replay in their old order before the new
    // one.
    chain.GenerateActionList({C::eCompTypeFreezeIt}, 1, 1, false);
    ASSERT_EQ(chain.GetNumActionsRemaining(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chain.GetNextAction(), first[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(chain.GetNextAction(), C::eCompTypeFreezeIt);
    EXPECT_EQ(chain.GetNextAction(), C::eCompTypeCount);

    ActionGeneratorRoundTrip trip;
    std::set<std::vector<C::ComponentType>> orders;
    for (int round = 0; round < 40; ++round) {
        // The counts of 1 and 1 do not limit this generator: it hands out each of the four types
        // once, in a shuffled order.
        trip.GenerateActionList(types, 1, 1, false);
        std::vector<C::ComponentType> order;
        while (trip.GetNumActionsRemaining() > 0) {
            order.push_back(trip.GetNextAction());
        }
        std::vector<C::ComponentType> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // The comparison works because types is itself written in ascending enum order.
        EXPECT_EQ(sorted, types);  // each type once
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u);  // and not always in one order
}

}  // namespace
