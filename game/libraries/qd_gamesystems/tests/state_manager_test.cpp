// State-managed objects through the entity loop: a test entity type holds a state manager, three states
// and a flammable plugin with effects. Prods are queued and answered by the states' reaction rows,
// transitions run, the loop sound plays only during one, timers prod, and script callbacks fire on entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_stage.h"
#include "Common/PlatformTraceCapture.h"
#include "audio/AudioHelper.h"
#include "hybrid_fixture.h"
#include "plugins/flammable/PluginFlammable.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/state_manager/PluginState.h"
#include "plugins/state_manager/PluginStateManager.h"
#include "plugins/state_manager_transitions/StateTransitions.h"
#include "random_number_manager/RandomNumberManager.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;
using PossibleStates::STATE_A;
using PossibleStates::STATE_B;
using PossibleStates::STATE_C;

// A minimal entity with a state manager, one plugin for each of the states A, B and C in array
// order, and a flammable plugin. Tests fill the state rows by hand instead of loading them.
class StateObject : public TestEntityType<StateObject> {
public:
    PluginStateManager mStates;
    PluginState mState[3];
    PluginFlammable mFlammable;
    PluginBrisa mFire[2];

    static constexpr const char* kTypeName = "HybridTestStateObject";
    // Tells the entity type where each plugin lies inside the object and what kind it is. The
    // offsets come from the members, so moving a member is harmless, but a plugin has to be
    // entered here to be known to the type.
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(StateObject, mStates), ePLUGIN_STATE_MANAGER),
            HybridPluginEntry(offsetof(StateObject, mState[0]), ePLUGIN_STATE),
            HybridPluginEntry(offsetof(StateObject, mState[1]), ePLUGIN_STATE),
            HybridPluginEntry(offsetof(StateObject, mState[2]), ePLUGIN_STATE),
            HybridPluginEntry(offsetof(StateObject, mFlammable), ePLUGIN_FLAMMABLE),
        };
    }
};

// Fills one reaction row of a state. The prods are a bit mask, so one row can answer several of
// them; the wind-up amount matters only for the WINDUP transition type.
void Row(PluginState& state, u32 row, u32 prods, EProdResponses response, EStateTransitions type = ANIMATION,
         f32 windup = 0.0f) {
    state.m_ReactionData[row].m_ProdTypes = prods;
    state.m_ReactionData[row].m_ProdResponse = response;
    state.m_ReactionData[row].m_ProdTransitionType = type;
    state.m_ReactionData[row].m_WindupAmount = windup;
}

// Each test gets one live object named "Chest" and a clock it moves by hand, so timers and
// transitions advance only in Step.
class StateManagerTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        mRandom.Initialise();
        At(0);
        mObject = MakeLiveEntity<StateObject>("Chest");
        ASSERT_NE(mObject, nullptr);
    }
    void TearDown() override {
        // The callback table is static and outlives the object, so records left by a test would
        // otherwise still be there for the next one.
        PluginStateManager::ResetCallbacksForTests();
        audio::helper::ResetForTests();
        At(0);
        HybridFixture::TearDown();
    }
    // Adds the test object's type to those of the base fixture, so that SetUp can make an entity
    // of it.
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        StateObject::sInfo.Register();
    }
    // Sets the in-game clock and makes that timeline the active one, so code that reads the active
    // clock sees the same time.
    static void At(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    }
    // One tick of 40 ms. The clock is set before the entities are updated, so the time they are
    // passed and the time they read agree; the first tick runs at 40, not 0.
    void Step() {
        mNow += 40;
        At(mNow);
        gHybridManager.SimUpdate(cTime::FromMilliseconds(mNow));
    }
    PluginStateManager& States() { return mObject->mStates; }

    RandomNumberManager mRandom;
    StateObject* mObject = nullptr;
    s32 mNow = 0;
};

TEST_F(StateManagerTest, TheQueueKeepsThreeDistinctProdsAndDropsTheOldest) {
    using ProdTypes::EProdTypes;
    using ProdTypes::INTERACTION;
    using ProdTypes::KNOCKED;
    using ProdTypes::SPECIAL_A;
    using ProdTypes::SPECIAL_B;
    constexpr EProdTypes NONE = ProdTypes::NONE;
    // The steps build on each other. A prod already waiting is not added again and keeps its
    // place. The fourth distinct one, SPECIAL_B, pushes out KNOCKED at the front, and the other
    // two move up.
    const struct {
        EProdTypes add;
        EProdTypes queue[3];
    } steps[] = {
        {KNOCKED, {KNOCKED, NONE, NONE}},
        {KNOCKED, {KNOCKED, NONE, NONE}},
        {INTERACTION, {KNOCKED, INTERACTION, NONE}},
        {SPECIAL_A, {KNOCKED, INTERACTION, SPECIAL_A}},
        {INTERACTION, {KNOCKED, INTERACTION, SPECIAL_A}},
        {SPECIAL_B, {INTERACTION, SPECIAL_A, SPECIAL_B}},
    };
    for (const auto& step : steps) {
        States().AddProdToQueue(step.add);
        for (u32 n = 0; n < 3; ++n) {
            EXPECT_EQ(States().m_ProdQueue[n], step.queue[n]) << step.add << " slot " << n;
        }
    }
    // Prods leave in the order they came. The rest move forward, so the free slot is always the
    // last one and reads NONE.
    EXPECT_EQ(States().DequeueProdFromQueue(), INTERACTION);
    EXPECT_EQ(States().GetSizeOfProdQueue(), 2);
    EXPECT_EQ(States().m_ProdQueue[2], NONE);
    States().ClearProdQueue();
    // Taking from an empty queue is allowed and gives NONE.
    EXPECT_EQ(States().DequeueProdFromQueue(), NONE);
}

TEST_F(StateManagerTest, ReactionRowsCBeatBBeatA) {
    // The rows overlap: KNOCKED is in all three, INTERACTION in the first two, SPECIAL_A only in
    // the first. The answers show that the highest matching row wins, so a general row belongs at
    // a low index and an exception at a high one.
    PluginState& state = mObject->mState[0];
    Row(state, 0, ProdTypes::KNOCKED | ProdTypes::INTERACTION | ProdTypes::SPECIAL_A, TO_STATE_A);
    Row(state, 1, ProdTypes::KNOCKED | ProdTypes::INTERACTION, TO_STATE_B);
    Row(state, 2, ProdTypes::KNOCKED, TO_STATE_C);
    EXPECT_EQ(state.GetResponse(ProdTypes::KNOCKED), TO_STATE_C);
    EXPECT_EQ(state.GetResponse(ProdTypes::INTERACTION), TO_STATE_B);
    EXPECT_EQ(state.GetResponse(ProdTypes::SPECIAL_A), TO_STATE_A);
    EXPECT_EQ(state.GetResponse(ProdTypes::SPECIAL_B), NO_EFFECT);
    EXPECT_EQ(state.GetReactionDataFromProdType(ProdTypes::NONE), nullptr);
    // Without a matching row the getters fall back to neutral values: ANIMATION as the type and 0
    // as the animation.
    EXPECT_EQ(state.GetTransitionType(ProdTypes::SPECIAL_B), ANIMATION);
    EXPECT_EQ(state.GetResponseAnim(ProdTypes::SPECIAL_B), 0u);
    u32 category = 7;
    u32 event = 8;
    state.GetAudioLoopData(ProdTypes::SPECIAL_B, category, event);
    // The outputs keep 7 and 8, whose sum is 15. Callers must set them beforehand, because nothing
    // is written when no row matches.
    EXPECT_EQ(category + event, 15u) << "no row, outputs untouched";
    // Tweak takes its value as an untyped pointer, and the number decides how it is read: 8 takes
    // a text and stores its hash in the first row, 25 takes a byte used as a switch.
    state.Tweak(8, "crank");
    EXPECT_EQ(state.m_ReactionData[0].m_AudioLoopCategory, audio::helper::MakeHash("crank"));
    const u8 on = 1;
    state.Tweak(25, &on);
    EXPECT_TRUE(state.m_IsCycling);
}

TEST_F(StateManagerTest, TwoProdsInOneStepChainAToBToC) {
    Row(mObject->mState[0], 0, ProdTypes::KNOCKED, TO_STATE_B);
    Row(mObject->mState[1], 0, ProdTypes::INTERACTION, TO_STATE_C);
    Step();  // the first update enters A
    Step();
    ASSERT_EQ(States().m_CurrentState, STATE_A);
    // The result of ProdAny only says whether the current state answers the prod. The prod is
    // queued in either case, which is what lets B answer the second one.
    EXPECT_TRUE(States().ProdAny(ProdTypes::KNOCKED));
    EXPECT_FALSE(States().ProdAny(ProdTypes::INTERACTION)) << "A does not answer it, but it is queued";
    EXPECT_EQ(States().GetSizeOfProdQueue(), 2);
    // One step works off both prods. KNOCKED takes the object from A to B, and INTERACTION, which
    // A had no row for, is then looked up in B and leads on to C.
    Step();
    const AnimatedStateTransition& transition = States().m_AnimatedTransition;
    EXPECT_EQ(transition.m_StartState, STATE_B) << "the chain starts B to C";
    EXPECT_EQ(transition.m_TargetState, STATE_C);
    EXPECT_EQ(transition.m_Prodtype, ProdTypes::INTERACTION) << "with the second prod";
    EXPECT_EQ(States().m_PrevState, STATE_B);
    // Without an animation plugin the transition fails at once and the object is put into C.
    EXPECT_EQ(States().m_CurrentState, STATE_C);
    EXPECT_EQ(audio::helper::LiveEmitterCount(), 0u) << "the failed transition's loop sound is stopped";
    Step();
    EXPECT_EQ(States().m_TransitionState, PluginStateManager::IDLE);

    // Here nothing is queued at all: NONE is no prod, and this spell does not become one for the
    // object.
    EXPECT_FALSE(States().ProdAny(ProdTypes::NONE));
    EXPECT_FALSE(States().ProdSpell(Spells::SPELL_6));
    EXPECT_EQ(States().GetSizeOfProdQueue(), 0);
}

TEST_F(StateManagerTest, TimersProdOnExpiryAndStateNumbersAboveFourAreRefused) {
    PluginState& a = mObject->mState[0];
    // Both parameters are 1.0, which gives the fixed delay of 1 s that the loop below counts on.
    a.m_DelayTimerParams[0] = a.m_DelayTimerParams[1] = 1.0f;
    Row(a, 0, ProdTypes::DELAY_TIMER, TO_STATE_B);
    Step();  // the first update enters A and finishes the entry at 40 ms, when the 1 s timer starts
    // The timer started at 40 ms and is due at 1040. The step that lands exactly on 1040 still
    // leaves the object in A; the change comes with the next one, at 1080.
    while (mNow < 1040) {
        Step();
        ASSERT_EQ(States().m_CurrentState, STATE_A) << mNow;
    }
    Step();  // the first step past the due time
    EXPECT_EQ(States().m_CurrentState, STATE_B);
    EXPECT_FALSE(States().m_UsesRandomTimer) << "B gives no random timer";

    {
        Morwel::PlatformTraceCapture trace;
        // State 5 is out of range: the call writes one trace line and leaves the object where it
        // was. The capture sits in its own block so that it sees this call alone.
        States().ResetIntoState(static_cast<PossibleStates::EPossibleStates>(5), cTime::FromMilliseconds(mNow));
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    }
    EXPECT_EQ(States().m_CurrentState, STATE_B);
    // A valid state is entered at once, with no prod and no step needed.
    States().ResetIntoState(STATE_C, cTime::FromMilliseconds(mNow));
    EXPECT_EQ(States().m_CurrentState, STATE_C);
}

TEST_F(StateManagerTest, LoopSoundPlaysOnlyDuringATransitionAndCallbacksFireOnEntry) {
    SoundTest::Stage stage{{"chest", {{"creak", 0}}}};
    // Static so that the callback below can reach it; that callback is a plain function and cannot
    // capture.
    static std::vector<std::string> calls;
    calls.clear();
    const PluginStateManager::StateCallback note = [](Hybrid* script, HybridRef& object, PossibleStates::EPossibleStates previous,
                                                      PossibleStates::EPossibleStates current) {
        calls.push_back(NameOf(script) + ":" + NameOf(object.GetpHybrid()) + ":" + std::to_string(previous) + ">" +
                        std::to_string(current));
    };
    BareEntity* script = MakeLiveEntity<BareEntity>("Script");
    // Registered before the first step on purpose: the test also shows that the initial entry into
    // A reports nothing, since only one call is found at the end.
    ASSERT_TRUE(PluginStateManager::AddScriptCallback(mObject, script, note));

    PluginState& a = mObject->mState[0];
    // A wind-up total of 1.0 is small enough to be reached without pumping, so the transition
    // completes by itself after a few steps.
    Row(a, 0, ProdTypes::INTERACTION, TO_STATE_B, WINDUP, 1.0f);
    a.m_ReactionData[0].m_AudioLoopCategory = audio::helper::MakeHash("chest");
    a.m_ReactionData[0].m_AudioLoopEvent = audio::helper::MakeHash("creak");
    Step();
    Step();
    EXPECT_EQ(audio::helper::LiveEmitterCount(), 0u);
    States().ProdAny(ProdTypes::INTERACTION);
    // 0.7 decays by a quarter each step: 0.525, 0.91875, 1.2140625 after the third update, which the
    // fourth finds at the total; the next step ends the transition.
    const struct {
        bool loop;
        PossibleStates::EPossibleStates state;
    } steps[] = {{true, STATE_A}, {true, STATE_A}, {true, STATE_A}, {true, STATE_A}, {false, STATE_B}, {false, STATE_B}};
    for (const auto& step : steps) {
        Step();
        // The emitter pointer becomes null once the sound is released, so it is checked before it
        // is asked anything.
        EXPECT_EQ(States().m_pAudioEmitter != nullptr && States().m_pAudioEmitter->IsPlaying(), step.loop) << mNow;
        EXPECT_EQ(States().m_CurrentState, step.state) << mNow;
    }
    EXPECT_EQ(audio::helper::LiveEmitterCount(), 0u) << "the loop emitter is released";
    ASSERT_EQ(calls.size(), 1u);
    // The callback gets the old state first and the new one second, as numbers: 0 is A and 1 is B.
    EXPECT_EQ(calls[0], "Script:Chest:0>1");
    EXPECT_EQ(audio::helper::GetSoundRequest(0).mEvent, audio::helper::MakeHash("creak"));
    PluginStateManager::RemoveAllScriptCallbacks(script);
    EXPECT_EQ(PluginStateManager::ms_UsedCallbacks, 0);
}

TEST_F(StateManagerTest, AFullCallbackTableRefusesOneMore) {
    const PluginStateManager::StateCallback none = [](Hybrid*, HybridRef&, PossibleStates::EPossibleStates,
                                                      PossibleStates::EPossibleStates) {};
    BareEntity* script = MakeLiveEntity<BareEntity>("Script");
    // The same object, script and function are added again and again. Duplicates are not merged;
    // each takes a slot of its own, which is how the table fills up here.
    for (s32 n = 0; n < PluginStateManager::kMaxCallbacks; ++n) {
        ASSERT_TRUE(PluginStateManager::AddScriptCallback(mObject, script, none)) << n;
    }
    // Capturing starts only after the table is full, so the single line counted below comes from
    // the refusal.
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(PluginStateManager::AddScriptCallback(mObject, script, none));
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_EQ(PluginStateManager::ms_UsedCallbacks, PluginStateManager::kMaxCallbacks);
}

// A wind-up nobody pumps: 0.525 at the first update, then three quarters of the last gain each step, until
// the power falls to 0.03 or less; it then fails 2 s later and ends in the start state.
TEST(WindupTransitionTest, WithoutPumpingItDecaysStallsAndFails) {
    PluginState start;
    start.m_ReactionData[0].m_ProdTypes = ProdTypes::KNOCKED;
    // Out of reach on purpose. The gains 0.525, 0.39375 and so on shrink by a quarter each time,
    // and their sum can never pass 0.525 / 0.25 = 2.1, so without pumping the wind-up has to
    // stall.
    start.m_ReactionData[0].m_WindupAmount = 10.0f;
    WindupStateTransition windup;
    windup.Init(STATE_A, STATE_B, ProdTypes::KNOCKED, nullptr, &start, false);
    EXPECT_FLOAT_EQ(windup.m_WindupTotalAmount, 10.0f);
    s32 ms = 0;
    const auto update = [&] {
        // The transition is driven directly with times of 40, 80, 120 ms and so on; no entity or
        // global clock is involved.
        ms += 40;
        windup.Update(cTime::FromMilliseconds(ms));
    };
    update();
    EXPECT_FLOAT_EQ(windup.m_CurrentWindupAmount, 0.525f);
    update();
    EXPECT_FLOAT_EQ(windup.m_CurrentWindupAmount, 0.525f + 0.39375f);
    // 0.7 x 0.75^11 = 0.0296 is the first power at or below 0.03: the 11th update.
    for (int n = 3; n <= 11; ++n) {
        // After ten updates the power is still about 0.039, above the limit; the eleventh, at 440
        // ms, brings it down to about 0.030 and stalls it.
        update();
    }
    EXPECT_LE(windup.m_WindupPower, 0.03f);
    const s32 stalled = ms;
    // The bound of 10 s only keeps the test from hanging if the wind-up never leaves this state.
    while (windup.m_TransitionState == WindupStateTransition::WINDING_WINDUP && ms < 10000) {
        update();
    }
    EXPECT_EQ(ms - stalled, 2040) << "the first update more than 2 s after the stall";
    // Giving up takes two updates: the first leaves the winding state, and only the next one
    // reports the end.
    EXPECT_FALSE(windup.HasFinished());
    update();
    EXPECT_TRUE(windup.HasFinished());
    EXPECT_TRUE(windup.HasErrorOccured()) << "no wind-down animation";
    EXPECT_EQ(windup.GetTargetState(), STATE_A) << "a failed wind-up ends where it started";

    // A total of zero would make the ratio a division by zero, so it is treated as complete and
    // one update finishes it. The same object is set up again, so Init also has to clear the
    // earlier failure.
    start.m_ReactionData[0].m_WindupAmount = 0.0f;
    windup.Init(STATE_A, STATE_B, ProdTypes::KNOCKED, nullptr, &start, false);
    EXPECT_FLOAT_EQ(windup.GetWindupDoneRatio(), 1.0f) << "nothing to wind: done";
    update();
    EXPECT_TRUE(windup.HasWindupSuccessfullyCompleted());
    EXPECT_EQ(windup.GetTargetState(), STATE_B);
}

}  // namespace
