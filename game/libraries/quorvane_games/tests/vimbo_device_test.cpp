// The toy device on its own: reaction times, the flows' answers to each state event, one call-out a
// beat, judging by elapsed time, Mirra-says, the freeze turn, the B button while Vimbo is expected, the
// first go's second chance, fitting and removing components, the player change and the looks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Games/Vimbo/VimboComponentTypes.h"
#include "Games/Vimbo/VimboDevice.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboPlayer.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "random_number_manager/RandomNumberManager.h"
#include "vimbo_motion_fixture.h"

namespace {

using CT = VimboComponent::ComponentType;
using Device = VimboDevice;

// Hands out the list the test gives it.
class ScriptedGenerator : public ActionGenerator {
public:
    // The fitted components and the counts are ignored. assign replaces the previous list instead
    // of adding to it, and next is left as it was, so the same script is handed out again until a
    // test changes it.
    void GenerateActionList(const std::vector<ComponentType>&, s32, s32, bool justLast) override {
        mActionsToRead.assign(next.begin(), next.end());
        // Kept so that a test can see whether the device asked for the last action only, as the
        // warm-up does.
        lastJustLast = justLast;
    }
    std::vector<ComponentType> next;
    bool lastJustLast = false;
};

// The device is wired to a player, a scripted generator and an intensity controller that the
// fixture owns, and its callbacks are reduced to counters and a list. Tests move the clock by hand
// and reach straight into the device's states, so nothing happens between two updates.
class VimboDeviceTest : public VimboMotionTest {
protected:
    void SetUp() override {
        VimboMotionTest::SetUp();
        // The speech manager is global, so its requests and colour remapping would leak from one
        // test into the next. It is cleared here and again in TearDown.
        g_VimboSpeechManager.Clear();
        g_VimboSpeechManager.mRemapping.Reset();
        player.Init(0, e_LOCAL_PLAYER, EScoreType_Highest, 0, 0, nullptr);
        device = std::make_unique<Device>();
        device->SetControllingPlayer(&player);
        device->mActionGenerator = &generator;
        device->mIntensityController = &intensity;
        intensity.Reset();
        // The callbacks carry the fixture pointer as their first argument, which is why the
        // handlers are static. The fail callback is not set here: it goes in with SetMode.
        device->mTurnFinishedCallback = MakeCallback(&VimboDeviceTest::OnFinished, this);
        device->mActionPerformedCallback = MakeCallback(&VimboDeviceTest::OnAction, this);
    }
    void TearDown() override {
        // The device goes first, while the player, generator and controller it points to are still
        // alive.
        device.reset();
        g_VimboSpeechManager.Clear();
        g_VimboSpeechManager.mRemapping.Reset();
        VimboMotionTest::TearDown();
    }
    static void OnFinished(VimboDeviceTest* t) { ++t->finished; }
    static void OnFail(VimboDeviceTest* t) { ++t->fails; }
    // Only the quality is kept. One entry stands for one accepted action, so tests read both the
    // count and the grade from this list.
    static void OnAction(VimboDeviceTest* t, const Device::ResponsePayload& p) { t->actions.push_back(p.responseQuality); }

    void Fit(std::initializer_list<CT> types) {
        for (CT type : types) {
            device->AddComponent(type, nullptr, nullptr, nullptr);
        }
    }
    // Moves the clock first, so the update already sees the new time. 40 ms is longer than the 20
    // ms cool-down and leaves it behind quickly.
    void Step(s32 ms = 40) {
        AdvanceMs(ms);
        device->Update();
    }
    // The mode's flow takes over while waiting; then a turn of the given actions is called out, one a
    // beat, and the device arms its receiving state.
    void StartTurn(Device::Mode mode, std::vector<CT> actions) {
        device->SetMode(mode, MakeCallback(&VimboDeviceTest::OnFail, this));
        // Lets the requested mode take hold before the event arrives; otherwise the event would be
        // answered by the flow that was active before.
        device->Update();
        // Set before the event, because the device fetches its list as soon as the event starts
        // the turn.
        generator.next = std::move(actions);
        device->NotifyOfEvent();
        // One beat per action and two to spare, so a single action gets at most three. The loop
        // stops the moment the turn is armed, so no update runs in the receiving state and the
        // caller decides how much time the first one sees.
        for (size_t i = 0; i < generator.next.size() + 2 && !Receiving(); ++i) {
            device->NotifyOfBeat();
            device->Update();
        }
        // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_TRUE(Receiving()) << "the turn is armed";
    }
    // Concurrent play has a receiving state of its own, so both have to be asked.
    bool Receiving() const {
        return device->IsCurrent(device->mStateReceivingInput) || device->IsCurrent(device->mStateReceivingInputHeadToHead);
    }
    // Sets the flag without going through the pad. Tests that need the button released write false
    // themselves.
    void PressA() { player.mInputAbstraction.mButtonActions[0] = true; }

    VimboPlayer player;
    ScriptedGenerator generator;
    VimboStandardIntensityProgression intensity;
    // Declared after the player, generator and intensity it points to, so it would also be
    // destroyed before them.
    std::unique_ptr<Device> device;
    u32 finished = 0;
    u32 fails = 0;
    std::vector<VimboComponent::ResponseQuality> actions;
};

TEST_F(VimboDeviceTest, ReactionTimeByIntensityFrontActionAndQueue) {
    Fit({VimboComponent::eCompTypeTwistIt, VimboComponent::eCompTypeShoutIt, VimboComponent::eCompTypeSpinIt});
    struct Case {
        s32 intensity;
        // Takes off 100 ms per intensity level: 500 at level 5, 200 at level 2, 300 at level 3.
        bool decrease;
        // The front action adds its extra time only if it is fitted. More than one queued action
        // replaces the intensity time with 10000 ms.
        std::vector<CT> queue;
        bool firstGo;
        // A first go gets 10000 ms only together with this flag. Without it the same go falls back
        // to 2000.
        bool mirraSaid;
        // Without decrease or extra time the limit drops 250 ms per level: 2000 at 1, 1500 at 3,
        // 1250 at 4, 1000 at 5. Levels outside the table, here 0 and 9, give 2000. The third row
        // is 1500 + 750 = 2250.
        s32 ms;
    } cases[] = {
        {5, true, {VimboComponent::eCompTypeTwistIt}, false, true, 750},   // 1000 - 500, held at 750
        {2, true, {VimboComponent::eCompTypeSpinIt}, false, true, 2300},   // 1750 + 750 - 200
        {3, false, {VimboComponent::eCompTypeShoutIt}, false, true, 2250},
        {4, false, {VimboComponent::eCompTypeTwistIt}, false, true, 1250},
        {1, false, {VimboComponent::eCompTypeTwistIt}, false, true, 2000},
        {9, false, {VimboComponent::eCompTypeTwistIt}, false, true, 2000},
        {3, true, {VimboComponent::eCompTypeTwistIt, VimboComponent::eCompTypeTwistIt}, false, true, 9700},  // 10000 - 300
        {0, false, {VimboComponent::eCompTypeTwistIt}, true, true, 10000},
        {0, false, {VimboComponent::eCompTypeTwistIt}, true, false, 2000},
        {0, false, {VimboComponent::eCompTypePullIt}, false, true, 2000},  // not fitted: no extra time
    };
    for (const Case& c : cases) {
        intensity.mMusicIntensity = c.intensity;
        device->mDecreaseReactionTime = c.decrease;
        // The queue and flags are written directly. No turn is started, so the result depends on
        // these values alone and not on the clock or state.
        device->mActionsToBePerformed.assign(c.queue.begin(), c.queue.end());
        device->mFirstGoTryAgain = c.firstGo;
        device->mMirraSaid = c.mirraSaid;
        EXPECT_EQ(device->GetTimeoutDurationMs(), c.ms) << "intensity " << c.intensity << ", " << c.queue.size() << " queued";
    }
}

TEST_F(VimboDeviceTest, EachFlowAnswersEachEvent) {
    Fit({VimboComponent::eCompTypeTwistIt});
    // The list states fetch their actions on entry, so there has to be something to hand out.
    generator.next = {VimboComponent::eCompTypeTwistIt};
    // The values index the expected array below, so both must keep the same order. kUnchanged
    // stands for the state each case starts from.
    enum Next { kList, kMirraList, kReceive, kHeadToHead, kRoundSound, kCool, kWait, kUnchanged };
    struct Case {
        Device::Mode mode;
        Device::StateEvent event;
        Next next;
        s32 coolMs;       // for kCool
        // In this table the pause goes together with the 2500 ms cool-down: both belong to a
        // failed turn in warm-up, playing and watch-match, while concurrent play and Mirra-says go
        // on after 20 ms.
        bool failPause;   // the speech waits 2500 ms
    } cases[] = {
        {Device::eDeviceModeWarmUp, Device::eEvent_WaitingForSequencer_Finished, kList, 0, false},
        {Device::eDeviceModeWarmUp, Device::eEvent_GivingActionList_Finished, kReceive, 0, false},
        {Device::eDeviceModeWarmUp, Device::eEvent_ReceivingInput_Finished, kCool, 500, false},
        {Device::eDeviceModeBridge, Device::eEvent_ReceivingInput_Finished, kCool, 500, false},
        {Device::eDeviceModeWarmUp, Device::eEvent_TurnFail_WrongGuesture, kCool, 2500, true},
        {Device::eDeviceModePlaying, Device::eEvent_WaitingForSequencer_Finished, kList, 0, false},
        {Device::eDeviceModePlaying, Device::eEvent_ReceivingInput_Finished, kCool, 20, false},
        {Device::eDeviceModePlaying, Device::eEvent_CoolDown_Finished, kWait, 0, false},
        {Device::eDeviceModePlaying, Device::eEvent_TurnFail_TimedOut, kCool, 2500, true},
        {Device::eDeviceModePlaying, Device::eEvent_TurnFail_WrongGuesture, kCool, 2500, true},
        {Device::eDeviceModePlaying, Device::eEvent_StartRoundSound_Finished, kUnchanged, 0, false},
        {Device::eDeviceModeWatchMatch, Device::eEvent_GivingActionList_Finished, kRoundSound, 0, false},
        {Device::eDeviceModeWatchMatch, Device::eEvent_StartRoundSound_Finished, kReceive, 0, false},
        {Device::eDeviceModeWatchMatch, Device::eEvent_TurnFail_TimedOut, kCool, 2500, true},
        {Device::eDeviceModeConcurrentPlay, Device::eEvent_GivingActionList_Finished, kHeadToHead, 0, false},
        {Device::eDeviceModeConcurrentPlay, Device::eEvent_TurnFail_TimedOut, kCool, 20, false},
        {Device::eDeviceModeConcurrentPlay, Device::eEvent_TurnFail_WrongGuesture, kUnchanged, 0, false},
        {Device::eDeviceModeMirraSays, Device::eEvent_WaitingForSequencer_Finished, kMirraList, 0, false},
        {Device::eDeviceModeMirraSays, Device::eEvent_TurnFail_WrongGuesture, kCool, 20, false},
        {Device::eDeviceModeMirraSays, Device::eEvent_TurnFail_TimedOut, kCool, 20, false},
        {Device::eDeviceModeRotating, Device::eEvent_GivingActionList_Finished, kWait, 0, false},
        {Device::eDeviceModeRotating, Device::eEvent_RemoveComponent, kWait, 0, false},
        {Device::eDeviceModeRotating, Device::eEvent_ChangePlayer_Finished, kWait, 0, false},
        {Device::eDeviceModePlaying, Device::eEvent_RemoveComponent_Finished, kWait, 0, false},
        {Device::eDeviceModeOff, Device::eEvent_CoolDown_Finished, kUnchanged, 0, false},
    };
    for (const Case& c : cases) {
        // Sets and applies the mode in one go, without waiting for an update, so the event below
        // is answered by the flow of this row.
        device->mStateFlowController.mDesiredMode = c.mode;
        device->mStateFlowController.DoModeChange();
        device->ChangeState(&device->mStateCoolDown);
        device->mActionsToBePerformed.assign(1, VimboComponent::eCompTypeTwistIt);
        device->ChangeState(&device->mStateStartRoundSound);  // a neutral state to start from
        // Filled again because the state changes may have touched the queue. The event then always
        // finds one TwistIt waiting.
        device->mActionsToBePerformed.assign(1, VimboComponent::eCompTypeTwistIt);
        // Cleared per case, so a pause left by an earlier failure can't be taken for this one's.
        g_VimboSpeechManager.mUntilNextEventMs = 0;
        device->RaiseEvent(c.event);
        const Device::State* expected[] = {&device->mStateGivingActionList, &device->mStateGivingActionListMirraSays,
                                           &device->mStateReceivingInput,   &device->mStateReceivingInputHeadToHead,
                                           &device->mStateStartRoundSound,  &device->mStateCoolDown,
                                           &device->mStateWaitingForSequencer, &device->mStateStartRoundSound};
        EXPECT_EQ(device->mCurrentState, expected[c.next]) << "mode " << c.mode << ", event " << c.event;
        if (c.next == kCool) {
            // The cool-down time is looked at only when the cool-down was entered, since otherwise
            // the timer still holds an older value.
            EXPECT_EQ(device->mStateCoolDown.mCoolDownTimer.m_Time, static_cast<u32>(c.coolMs)) << "mode " << c.mode << ", event " << c.event;
        }
        EXPECT_EQ(g_VimboSpeechManager.mUntilNextEventMs, c.failPause ? 2500 : 0) << "mode " << c.mode << ", event " << c.event;
    }
    // The warm-up calls only the last action again; the playing flow arms the reaction time, the warm-up 8000 ms.
    device->mStateFlowController.mDesiredMode = Device::eDeviceModeWarmUp;
    device->mStateFlowController.DoModeChange();
    device->RaiseEvent(Device::eEvent_WaitingForSequencer_Finished);
    EXPECT_TRUE(generator.lastJustLast);
    // The 8000 ms is fixed for the warm-up; the intensity and the queue play no part in it.
    device->RaiseEvent(Device::eEvent_GivingActionList_Finished);
    EXPECT_EQ(device->mStateReceivingInput.mTurnTimer.m_Time, 8000u);
}

TEST_F(VimboDeviceTest, OneActionIsCalledEachBeatAndAListStopsAt101) {
    Fit({VimboComponent::eCompTypeVimbo});
    // An empty fail callback will do, as no turn is judged wrong here.
    device->SetMode(Device::eDeviceModePlaying, Callback0<void>());
    device->Update();
    generator.next.assign(150, VimboComponent::eCompTypeVimbo);
    device->NotifyOfEvent();
    ASSERT_TRUE(device->IsCurrent(device->mStateGivingActionList));
    EXPECT_EQ(device->mActionsToBePerformed.size(), 101u);
    // Two updates without a beat, to show that updates alone never take an action off the list.
    device->Update();
    device->Update();
    EXPECT_EQ(device->mStateGivingActionList.mActionsToRead.size(), 101u) << "nothing called without a beat";
    device->NotifyOfBeat();
    // The first update uses up the beat and the second finds none, so the list goes from 101 to
    // 100 and no further.
    device->Update();
    device->Update();
    EXPECT_EQ(device->mStateGivingActionList.mActionsToRead.size(), 100u) << "one call a beat";
    // Without a generator nothing is called and the turn ends at once.
    device->SoftReset();
    device->mActionGenerator = nullptr;
    device->Update();
    device->NotifyOfEvent();
    // With an empty list no beat is needed: this update arms the turn, and the next one finds the
    // queue empty and finishes it.
    device->Update();
    ASSERT_TRUE(Receiving());
    device->Update();
    EXPECT_EQ(finished, 1u);
}

TEST_F(VimboDeviceTest, ASuccessIsGradedByTheTimeItTook) {
    Fit({VimboComponent::eCompTypeVimbo});
    struct Case {
        // The cases sit on both sides of each limit: 499 is the last millisecond of an Ace and 500
        // the first of a Good, 1249 the last of a Good and 1250 the first of an Okay.
        s32 ms;
        VimboComponent::ResponseQuality quality;
    } cases[] = {{499, VimboComponent::eResponseAce},
                 {500, VimboComponent::eResponseGood},
                 {1249, VimboComponent::eResponseGood},
                 {1250, VimboComponent::eResponseOkay}};
    for (const Case& c : cases) {
        actions.clear();
        // Drops the previous case's turn before its end is noticed. That is why finished stands at
        // 1 after the loop and not at 4.
        device->SoftReset();
        ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModePlaying, {VimboComponent::eCompTypeVimbo}));
        EXPECT_EQ(device->mStateReceivingInput.mTurnTimeMs, 2000);
        // Only the clock moves here, not the device, so the single update below sees the whole
        // elapsed time at once.
        AdvanceMs(c.ms);
        PressA();
        device->Update();
        ASSERT_EQ(actions.size(), 1u) << c.ms << " ms";
        EXPECT_EQ(actions[0], c.quality) << c.ms << " ms";
        EXPECT_FALSE(player.mInputAbstraction.mAllowGuestures) << "gestures wait for B to be let go";
        EXPECT_TRUE(device->mActionsToBePerformed.empty());
    }
    EXPECT_EQ(intensity.mSucessesSoFar, 4) << "each completed list counts";
    // The queue was emptied by the last action, but the turn ends only when the next update finds
    // it so.
    device->Update();
    EXPECT_EQ(finished, 1u) << "the worked-off queue ends the turn";
    EXPECT_TRUE(device->IsCurrent(device->mStateCoolDown)) << "and the toy goes on to its next call";
    device->Update();
    EXPECT_EQ(finished, 1u) << "once";
    // A response with nothing left to do is ignored.
    device->SoftReset();
    VimboReports ignored;
    // A component of its own, not one fitted to the device. Its response goes straight into the
    // device's callback while nothing is queued.
    const std::unique_ptr<VimboComponent> vimbo(
        CreateVimboComponent(VimboComponent::eCompTypeVimbo, nullptr, nullptr, nullptr, ignored.Callback()));
    Device::ActionPerformedCallback(device.get(), VimboComponent::ActionResponse{*vimbo, &player, 0, VimboComponent::eResponseAce, {}});
    // Still the one entry from the last case, since the list was cleared before each action.
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_EQ(fails, 0u);
    EXPECT_TRUE(device->IsCurrent(device->mStateWaitingForSequencer));
}

TEST_F(VimboDeviceTest, MirraSaysFailsTheActWithoutTheCallAndPassesTheWait) {
    Fit({VimboComponent::eCompTypeVimbo});
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModeMirraSays, {VimboComponent::eCompTypeVimbo}));
    // Written after the turn is armed, so it overrides whatever the call-out chose.
    device->mMirraSaid = false;  // the call came without "mirra_says"
    PressA();
    Step();
    EXPECT_EQ(fails, 1u);
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(device->IsCurrent(device->mStateCoolDown));
    EXPECT_EQ(device->mStateCoolDown.mCoolDownTimer.m_Time, 20u);

    // The first steps past the 20 ms cool-down and the second leaves room for the return to
    // waiting, which StartTurn needs.
    Step();
    Step();
    ASSERT_TRUE(device->IsCurrent(device->mStateWaitingForSequencer));
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModeMirraSays, {VimboComponent::eCompTypeVimbo}));
    device->mMirraSaid = false;
    // Released before the time is stepped, or the act would be reported and fail this turn too.
    player.mInputAbstraction.mButtonActions[0] = false;
    // The full turn time in one step, so the turn times out. Without the call that is the right
    // answer: no failure is added and no action is counted.
    Step(device->mStateReceivingInput.mTurnTimeMs);
    EXPECT_EQ(fails, 1u) << "holding back is right";
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(device->IsCurrent(device->mStateCoolDown));
}

TEST_F(VimboDeviceTest, AFreezeTurnEndsAceWhenStillAndFailsOnMovement) {
    RandomNumberManager random;
    // A fixed seed, so that draws from this manager are the same on each run. The checks below
    // still accept the whole range and don't rely on one value.
    random.SetCriticalSeed(7);
    Fit({VimboComponent::eCompTypeFreezeIt});
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModePlaying, {VimboComponent::eCompTypeFreezeIt}));
    Device::StateReceivingInput& receiving = device->mStateReceivingInput;
    EXPECT_TRUE(device->mIsFrozen) << "frozen on entry";
    EXPECT_TRUE(receiving.mExpectingFreezeIt);
    // The freeze time lies from 2000 up to but not including 5000 ms, and the turn timer is armed
    // with it instead of the reaction time.
    EXPECT_GE(receiving.mTurnTimeFreezeMs, 2000);
    EXPECT_LT(receiving.mTurnTimeFreezeMs, 5000);
    EXPECT_EQ(receiving.mTurnTimer.m_Time, static_cast<u32>(receiving.mTurnTimeFreezeMs));
    Hold({0.0f, -1.0f, 0.0f});
    // Stops one step short of the end. With 2000 ms it makes 49 steps, 1960 ms in all, and the
    // single step after the loop reaches the limit.
    for (s32 t = 0; t + 40 < receiving.mTurnTimeFreezeMs; t += 40) {
        Step();
    }
    EXPECT_TRUE(actions.empty());
    Step();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], VimboComponent::eResponseAce);
    EXPECT_EQ(finished, 1u);
    EXPECT_FALSE(device->mIsFrozen);
    EXPECT_TRUE(device->IsCurrent(device->mStateCoolDown));

    Step();
    Step();
    actions.clear();
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModePlaying, {VimboComponent::eCompTypeFreezeIt}));
    // One update at rest first, so the freeze has a position to compare with before the remote
    // moves by 0.9, well past the 0.4 it tolerates.
    Step();
    Hold({0.9f, -1.0f, 0.0f});
    Step();
    EXPECT_EQ(fails, 1u) << "movement breaks the freeze";
    EXPECT_TRUE(actions.empty());
    EXPECT_FALSE(device->mIsFrozen);
    EXPECT_EQ(device->mStateCoolDown.mCoolDownTimer.m_Time, 2500u);

    // Head to head the freeze time is 0: the turn is an Ace at once.
    device->SoftReset();
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModeConcurrentPlay, {VimboComponent::eCompTypeFreezeIt}));
    Step();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], VimboComponent::eResponseAce);
}

TEST_F(VimboDeviceTest, BWhileVimboIsExpectedFailsAndAFirstGoOnlyTriesAgain) {
    Fit({VimboComponent::eCompTypeTwistIt, VimboComponent::eCompTypeVimbo});
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModePlaying, {VimboComponent::eCompTypeVimbo}));
    // Pressed on the player's pad input, not as a gesture or action flag, so no fitted component
    // reports anything and the device itself has to notice it.
    player.m_Input.aButtons[eButton2].Set(true, true);
    Step();
    EXPECT_EQ(fails, 1u) << "no component reported, yet the turn fails";
    EXPECT_EQ(device->mStateCoolDown.mCoolDownTimer.m_Time, 2500u);
    player.m_Input.aButtons[eButton2].Set(false, false);

    // A first go: the wrong action ends the turn as a time-out, with no fail call.
    device->SoftReset();
    // Set after the reset and before the turn, because the time limit is worked out when the turn
    // is armed; the 10000 ms below comes from this flag.
    device->mFirstGoTryAgain = true;
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModePlaying, {VimboComponent::eCompTypeTwistIt}));
    EXPECT_EQ(device->mStateReceivingInput.mTurnTimeMs, 10000);
    PressA();
    Step();
    // Still the one failure from the B press. The wrong action only used up the second chance,
    // which the cleared flag shows.
    EXPECT_EQ(fails, 1u);
    EXPECT_FALSE(device->mFirstGoTryAgain);
    EXPECT_TRUE(device->IsCurrent(device->mStateCoolDown));
    EXPECT_EQ(device->mStateCoolDown.mCoolDownTimer.m_Time, 2500u);
    // ... and the next wrong action is a real failure.
    player.mInputAbstraction.mButtonActions[0] = false;
    // Passes the 2500 ms cool-down in one step; the update after it lets the device settle in the
    // waiting state before a new turn.
    Step(2500);
    Step();
    ASSERT_NO_FATAL_FAILURE(StartTurn(Device::eDeviceModePlaying, {VimboComponent::eCompTypeTwistIt}));
    PressA();
    Step();
    EXPECT_EQ(fails, 2u);
}

TEST_F(VimboDeviceTest, FittingATypeBeingRemovedKeepsItAndQuickRemovalIsAtOnce) {
    device->SetMode(Device::eDeviceModePlaying, Callback0<void>());
    device->Update();
    Fit({VimboComponent::eCompTypeTwistIt, VimboComponent::eCompTypeFlickIt, VimboComponent::eCompTypeSpinIt});
    // Not the quick removal, so the device has to work through its removing state, which gives the
    // test time to fit a type again meanwhile.
    device->RemoveAllAdvancedComponents(false);
    device->Update();
    ASSERT_TRUE(device->IsCurrent(device->mStateRemovingComponents));
    // Fitting FlickIt now has to call off its removal, not add a second one: the final list holds
    // it once, still behind TwistIt, while SpinIt is gone.
    Fit({VimboComponent::eCompTypeFlickIt});
    for (int i = 0; i < 4; ++i) {
        device->Update();
    }
    EXPECT_TRUE(device->IsCurrent(device->mStateWaitingForSequencer));
    EXPECT_EQ(device->GetCurrentComponentTypes(),
              (std::deque<CT>{VimboComponent::eCompTypeTwistIt, VimboComponent::eCompTypeFlickIt}));

    device->RemoveAllComponents(true);
    EXPECT_TRUE(device->mActiveComponentList.empty()) << "destroyed in the same step";
    EXPECT_FALSE(device->WantToRemoveComponents());
}

TEST_F(VimboDeviceTest, ThePlayerChangeFliesOffAndBackOnlyWhenTheGameIsReady) {
    device->SetMode(Device::eDeviceModePlaying, Callback0<void>());
    device->Update();
    device->DoChangePlayerAnim();
    Step();
    ASSERT_TRUE(device->IsCurrent(device->mStateChangePlayerAnimation));
    // An event normally starts a turn from the waiting state. Here it must be dropped, or a list
    // would be called out in the middle of the change.
    device->NotifyOfEvent();
    EXPECT_TRUE(device->IsCurrent(device->mStateChangePlayerAnimation)) << "no turn during the change";
    // 20 steps are 800 ms, showing that time alone never ends the change.
    for (int i = 0; i < 20; ++i) {
        Step();
    }
    EXPECT_TRUE(device->IsCurrent(device->mStateChangePlayerAnimation)) << "off until the game is ready";
    // The go-ahead from the game, set by hand. The 400 ms below are enough for the way back.
    device->mStateChangePlayerAnimation.mReadyToContinue = true;
    for (int i = 0; i < 10; ++i) {
        Step();
    }
    EXPECT_TRUE(device->IsCurrent(device->mStateWaitingForSequencer));
}

TEST_F(VimboDeviceTest, ColourVariantsRemapTheSpokenColoursAndUnfreezingUnfrozenDoesNothing) {
    struct Case {
        s32 index;
        VimboSpeechEventType green, yellow, blue;
    } cases[] = {{1, eSpeechYellow, eSpeechBlue, eSpeechGreen},
                 {2, eSpeechBlue, eSpeechGreen, eSpeechYellow},
                 {0, eSpeechGreen, eSpeechYellow, eSpeechBlue}};
    const SpeechRemapping& map = g_VimboSpeechManager.mRemapping;
    for (const Case& c : cases) {
        // Variant 1 moves each colour on by one, variant 2 by two, and 0 restores the identity.
        // Since variant 2 is set right after 1, the check also shows that a new mapping replaces
        // the old one: applied on top of each other, the two would cancel out.
        device->SetGroper(c.index);
        EXPECT_EQ(map.mMap[eSpeechGreen], c.green) << c.index;
        EXPECT_EQ(map.mMap[eSpeechYellow], c.yellow) << c.index;
        EXPECT_EQ(map.mMap[eSpeechBlue], c.blue) << c.index;
        EXPECT_EQ(map.mMap[eSpeechWhite], eSpeechWhite) << c.index;
    }
    // A ShoutIt's colour call is green: on variant 1 it is spoken as yellow.
    device->SetGroper(1);
    Fit({VimboComponent::eCompTypeShoutIt});
    // Drops anything already queued, so the one request counted below is the colour call.
    g_VimboSpeechManager.Clear();
    device->GetComponent(VimboComponent::eCompTypeShoutIt)->PlayAudioRequest(eRequestTypeColour);
    ASSERT_EQ(g_VimboSpeechManager.mRequests.size(), 1u);
    // A request stores an index into the event table and not the event type, so the spoken colour
    // has to be looked up there.
    EXPECT_EQ(eventTable[g_VimboSpeechManager.mRequests[0].detailsIndex].eventType, eSpeechYellow);

    device->mDancing = false;
    // The device isn't frozen, so this has to leave the dance alone. Otherwise an extra call would
    // start a dance that had been stopped on purpose.
    device->UnFreeze();
    EXPECT_FALSE(device->mDancing);
    EXPECT_EQ(device->mCurrentGroperIndex, 1);
    device->Freeze();
    EXPECT_TRUE(device->mIsFrozen);
    device->UnFreeze();
    EXPECT_FALSE(device->mIsFrozen);
    EXPECT_TRUE(device->mDancing) << "unfreezing sets the dance going again";
}

}  // namespace
