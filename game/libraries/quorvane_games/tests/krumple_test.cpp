// The mascot on an entity of its own whose animations complete when the test says so: binding as its
// level loads and unloads, switching on and off, one-shot animations with their completion, idling,
// and the queries without an entity.
#include <gtest/gtest.h>

#include <memory>

#include "animated_character.h"

#include <new>
#include <string>
#include <vector>

#include "Krumple/KRP.h"
#include "audio/AudioHelper.h"
#include "hybrid_fixture.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"
#include "test_entity_type.h"
#include "audio_pool_reset.h"

namespace {

using HybridTest::MakeLiveEntity;

class KrumpleMascot : public TestEntityType<KrumpleMascot> {
public:
    PluginAnimate mAnimate;
    PluginRenderSkinned mSkin;
    static constexpr const char* kTypeName = "HybridTestKrp";
    // Each entry pairs a member's byte offset in the entity with its plugin kind, so the two must
    // describe the same member. A plugin added to the class needs an entry of its own.
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(KrumpleMascot, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(KrumpleMascot, mSkin), ePLUGIN_RENDER_SKINNED),
        };
    }
};

// The shared log of callback names in the order they ran. Tests compare the whole vector, so a
// missing, repeated or misplaced call fails. SetUp clears it, and the table test clears it again
// for each case.
std::vector<std::string> gCalls;

// A callback target that logs its name and can start a follow-up animation. Done works on the
// address given to MakeCallback, so the object must stay alive as long as the callback may still
// run. With {"wave", "bow", &bow}, the end of "wave" logs "wave", plays "bow" and makes bow the
// next target.
struct Completion {
    static void Done(Completion* self) {
        gCalls.push_back(self->name);
        if (self->again != nullptr) {
            if (gKrumple.PlayAnimation(self->again, true, false)) {
                // Set only after PlayAnimation has returned true, so a follow-up that did not
                // start gets no completion callback.
                gKrumple.mAnimationCompleteCallback = MakeCallback(&Completion::Done, self->next);
            }
        }
    }
    std::string name;
    const char* again = nullptr;
    Completion* next = nullptr;
};

class KrumpleTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        Reset();
        gCalls.clear();
    }
    // The assets and the module state go while the fixture's world still exists; the base teardown
    // comes last, mirroring SetUp.
    void TearDown() override {
        mCharacters.reset();
        Reset();
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        KrumpleMascot::sInfo.Register();
    }
    // gKrumple is a global, so it is destroyed and constructed again in the same storage to get
    // its initial state back. The default idle table is a separate global that this does not
    // touch, so its ids are put back to -1 by hand; otherwise ids written in one test would carry
    // over to the next.
    static void Reset() {
        gKrumple.~Krumple();
        new (&gKrumple) Krumple();
        for (KRP::AnimationState& state : gDefaultIdleAnimations) {
            state.id = -1;
        }
    }
    // The level with the mascot loads; the module's step finds it.
    // Its character has these states of kFrames frames, its root at (1, 2, 3).
    static constexpr int kFrames = 3;
    // Builds the assets, then the entity, then gives the entity its animation resource, and only
    // then steps the module, because that Update makes the binding. The mascot comes back bound
    // but off and hidden, so tests that play anything call SetOn(true) first.
    KrumpleMascot* Load() {
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        mCharacters = std::make_unique<AnimTest::CharacterAssets>();
        std::vector<AnimTest::StateDesc> states;
        for (const char* state : {"Generic_Idle", "Generic_Losing_Idle", "wave", "cheer", "bow"}) {
            states.push_back({state, kFrames, 0.0f});
        }
        EXPECT_NE(mCharacters->Load("krp", {"root"}, states, {}, {{1.0f, 2.0f, 3.0f}}), nullptr);
        KrumpleMascot* mascot = MakeLiveEntity<KrumpleMascot>("Krumple");
        mascot->mAnimate.SetRcbResource(mCharacters->Rcb("krp"));
        EXPECT_NE(mascot->mAnimate.GetView(), nullptr);
        gKrumple.Update();
        return mascot;
    }
    // The level goes: a fresh world, ready for the next load.
    void Unload() {
        mCharacters.reset();
        HybridFixture::TearDown();
        HybridFixture::SetUp();
    }
    // Steps the animation until the running one has ended.
    static void EndAnimation(KrumpleMascot* mascot) {
        for (int step = 0; step < 4 * kFrames && !mascot->mAnimate.IsAnimationComplete(); ++step) {
            Morwel::Clocks::m_GameClock[0] += cTime(120);
            mascot->mAnimate.SimUpdate(Morwel::Clocks::m_GameClock[0]);
        }
        EXPECT_TRUE(mascot->mAnimate.IsAnimationComplete());
    }
    // The animation reaches its "game:callback" event.
    static void CallbackEvent(KrumpleMascot* mascot) {
        char name[] = "game:callback";
        ChrCntl_EventParamBlock none{};
        mascot->mAnimate.m_CCTEventHandler.HandleEvent(name, &none);
    }
    // A running total that is not reset between tests, so it is only meaningful as a difference
    // from a value taken earlier.
    static u32 Started() { return PluginAnimate::ms_Counters.mAnimationsStarted; }
    static s32 Id(const char* name) { return static_cast<s32>(PluginAnimate::HashName(name)); }

    std::unique_ptr<AnimTest::CharacterAssets> mCharacters;
};

TEST_F(KrumpleTest, TheMascotIsBoundWhenItsLevelLoadsAndStartsHiddenAndOff) {
    EXPECT_FALSE(gKrumple.PlayAnimation("wave", false, false)) << "before the entity was ever found";
    EXPECT_EQ(gKrumple.mState, KRP::eDISABLED);
    // Switching on without an entity is dropped, not remembered: after the Load below the state is
    // still eOFF.
    gKrumple.SetOn(true);
    EXPECT_EQ(gKrumple.mState, KRP::eDISABLED);
    // Without an entity the elapsed proportion reads as finished, 1.0, while the frame reads 0.
    EXPECT_EQ(gKrumple.GetProportionOfCurAnimationElapsed(), 1.0f);
    EXPECT_EQ(gKrumple.GetCurrentAnimationFrame(), 0.0f);

    KrumpleMascot* mascot = Load();
    EXPECT_EQ(gKrumple.GetHybrid(), mascot);
    EXPECT_EQ(gKrumple.mState, KRP::eOFF);
    EXPECT_TRUE(mascot->mSkin.IsHidden());
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gDefaultIdleAnimations);
    EXPECT_TRUE(mascot->mAnimate.m_DirectMotion && mascot->mAnimate.m_UseRotationData);
    EXPECT_FALSE(gKrumple.PlayAnimation("wave", false, false)) << "off";
    EXPECT_EQ(gKrumple.mState, KRP::eOFF);

    gKrumple.SetOn(true);
    EXPECT_EQ(gKrumple.mState, KRP::eIDLING);
    EXPECT_FALSE(mascot->mSkin.IsHidden());
    gKrumple.Update();
    EXPECT_EQ(mascot->mAnimate.m_CurrentAnimation, Id("Generic_Idle"));
    EXPECT_TRUE(mascot->mAnimate.IsTransitionComplete()) << "nothing ran to blend from";

    // A game's idle set and state, then the level unloads: the binding goes, the state stays.
    KRP::AnimationState own[KRP::kIdleAnimationCount] = {{"cheer", true}};
    // The module's current set is compared by address, so the array must outlive its use. Here it
    // lives to the end of the test, and the second Load switches back to the default table.
    gKrumple.SetIdleAnimations(own);
    gKrumple.SetIdleState(KRP::eLOST);
    Unload();
    gKrumple.Update();
    EXPECT_EQ(gKrumple.GetHybrid(), nullptr);
    EXPECT_EQ(gKrumple.mState, KRP::eIDLING);
    EXPECT_EQ(gKrumple.mIdleState, KRP::eLOST);
    // Reloaded, it comes back hidden and off with the defaults.
    mascot = Load();
    EXPECT_EQ(gKrumple.mState, KRP::eOFF);
    EXPECT_TRUE(mascot->mSkin.IsHidden());
    EXPECT_EQ(gKrumple.mIdleState, KRP::eDEFAULT);
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gDefaultIdleAnimations);
}

// The completion convention of each case: the state, the model and the callbacks after the one-shot
// animation ends and the module steps.
TEST_F(KrumpleTest, OneShotAnimationsCompleteAsTheCasesSay) {
    struct Case {
        const char* what;
        bool turnOffWhenDone;
        bool offDuringAnimation;
        KRP::State after;
        bool hidden;
        std::vector<std::string> calls;
    };
    // Only the last case expects no calls: switching off during the animation suppresses the
    // completion callback, whereas turnOffWhenDone also ends off and hidden but still reports
    // "wave".
    const Case cases[] = {
        {"plain", false, false, KRP::eIDLING, false, {"wave"}},
        {"turn off when done", true, false, KRP::eOFF, true, {"wave"}},
        {"switched off meanwhile", false, true, KRP::eOFF, true, {}},
    };
    for (const Case& c : cases) {
        // Reset and Unload give each case a new module and a new world inside the one test, so no
        // state or pending callback from the previous case remains.
        Reset();
        Unload();
        gCalls.clear();
        KrumpleMascot* mascot = Load();
        gKrumple.SetOn(true);
        gKrumple.Update();
        Completion wave{"wave"};
        ASSERT_TRUE(gKrumple.PlayAnimation("wave", true, c.turnOffWhenDone)) << c.what;
        gKrumple.mAnimationCompleteCallback = MakeCallback(&Completion::Done, &wave);
        EXPECT_EQ(gKrumple.mState, KRP::ePLAYING_ANIM) << c.what;
        EXPECT_EQ(mascot->mAnimate.m_CurrentAnimation, Id("wave")) << c.what;
        EXPECT_FALSE(mascot->mAnimate.IsTransitionComplete()) << "blended from the idle: " << c.what;
        gKrumple.Update();
        EXPECT_TRUE(gCalls.empty()) << "still playing: " << c.what;
        if (c.offDuringAnimation) {
            gKrumple.SetOn(false);
        }
        EndAnimation(mascot);
        gKrumple.Update();
        EXPECT_EQ(gKrumple.mState, c.after) << c.what;
        EXPECT_EQ(mascot->mSkin.IsHidden(), c.hidden) << c.what;
        EXPECT_EQ(gCalls, c.calls) << c.what;
        if (!c.offDuringAnimation) {
            EXPECT_EQ(mascot->mAnimate.m_CurrentAnimation, Id("Generic_Idle")) << "the idle starts in the same step: " << c.what;
        }
        // Ends whatever runs now, the idle in the first two cases, and steps again. A callback
        // that was not cleared after its first call would show up as a second "wave".
        EndAnimation(mascot);
        gKrumple.Update();
        EXPECT_EQ(gCalls, c.calls) << "called once: " << c.what;
        if (c.offDuringAnimation) {
            gKrumple.SetOn(true);
            gKrumple.Update();
            EXPECT_EQ(gKrumple.mState, KRP::eIDLING);
            EXPECT_EQ(mascot->mAnimate.m_CurrentAnimation, Id("Generic_Idle"));
            EXPECT_TRUE(gCalls.empty()) << "the stored callback stays pending";
        }
    }
}

TEST_F(KrumpleTest, ACallbackMayPlayTheNextAnimationAndAMissingNameStillReturnsToIdling) {
    KrumpleMascot* mascot = Load();
    gKrumple.SetOn(true);
    // Declared before wave, which holds its address, so it is also destroyed after it.
    Completion bow{"bow"};
    Completion wave{"wave", "bow", &bow};
    ASSERT_TRUE(gKrumple.PlayAnimation("wave", false, false));
    gKrumple.mAnimationCompleteCallback = MakeCallback(&Completion::Done, &wave);
    EndAnimation(mascot);
    gKrumple.Update();
    EXPECT_EQ(gCalls, std::vector<std::string>{"wave"});
    EXPECT_EQ(gKrumple.mState, KRP::ePLAYING_ANIM);
    EXPECT_EQ(mascot->mAnimate.m_CurrentAnimation, Id("bow"));
    EndAnimation(mascot);
    gKrumple.Update();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"wave", "bow"}));

    // The state changes to playing although the call returns false. The idle started by the
    // previous Update is still running, so the module only returns to idling once that one has
    // ended.
    EXPECT_FALSE(gKrumple.PlayAnimation("no_such_animation", false, false));
    EXPECT_EQ(gKrumple.mState, KRP::ePLAYING_ANIM) << "playing even though nothing started";
    gKrumple.Update();
    EXPECT_EQ(gKrumple.mState, KRP::ePLAYING_ANIM) << "the idle animation still runs";
    EndAnimation(mascot);
    gKrumple.Update();
    EXPECT_EQ(gKrumple.mState, KRP::eIDLING) << "the running animation has ended, so the mascot idles";
}

TEST_F(KrumpleTest, IdleSetsAndStates) {
    KrumpleMascot* mascot = Load();
    gKrumple.SetOn(true);
    // Null selects the default set rather than leaving the mascot without idles.
    gKrumple.SetIdleAnimations(nullptr);
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gDefaultIdleAnimations);
    gKrumple.SetIdleState(KRP::eLOSING);
    gKrumple.Update();
    EXPECT_EQ(mascot->mAnimate.m_CurrentAnimation, Id("Generic_Losing_Idle"));
    const u32 starts = Started();
    gKrumple.Update();
    EXPECT_EQ(Started(), starts) << "a running idle is left alone";
    EndAnimation(mascot);
    gKrumple.Update();
    EXPECT_EQ(Started(), starts + 1) << "a looping idle restarts when it ends";
    // The first pass ends the restarted losing idle; later passes find it already complete. The
    // count staying at starts + 1 shows that nothing replaces it, and the completed animation is
    // what the next step needs.
    for (KRP::IdleState state : {KRP::eVIMBO_FROZEN, KRP::eBROADSY_LOSE_IDLE_MIRRORED, KRP::eCUSTOM}) {
        gKrumple.SetIdleState(state);
        EndAnimation(mascot);
        gKrumple.Update();
        EXPECT_EQ(Started(), starts + 1) << "no animation for idle state " << state;
    }
    // A completed animation is not replaced by a non-looping idle; a running other one is, and the
    // non-looping idle then holds its last frame.
    KRP::AnimationState once[KRP::kIdleAnimationCount] = {{"cheer", false}};
    gKrumple.SetIdleAnimations(once);
    gKrumple.SetIdleState(KRP::eDEFAULT);
    gKrumple.Update();
    EXPECT_EQ(Started(), starts + 1);
    // Started on the plugin directly, so the module still counts as idling and sees a foreign
    // animation running. The count goes from starts + 1 to + 2 for "wave" and + 3 for "cheer",
    // then stays there because "cheer" does not loop.
    mascot->mAnimate.StartAnimationById(Id("wave"), false, false, Callback0<void>());
    gKrumple.Update();
    EXPECT_EQ(mascot->mAnimate.m_CurrentAnimation, Id("cheer"));
    EXPECT_EQ(Started(), starts + 3);
    EndAnimation(mascot);
    gKrumple.Update();
    EXPECT_EQ(Started(), starts + 3);
}

TEST_F(KrumpleTest, PlacementEventsSpeedAndMute) {
    KrumpleMascot* mascot = Load();
    cMatrix placed;
    placed.BuildIdentity();
    placed.SetAxisW(cVector(1.0f, 2.0f, 3.0f, 1.0f));
    gKrumple.SetPositionWithCut(placed);
    EXPECT_EQ(mascot->mPosition.GetAxisW().y, 2.0f);
    EXPECT_TRUE(mascot->mSkin.mSkinnedMesh.m_bTeleportWithCutThisFrame);
    gKrumple.SetOn(true);
    ASSERT_TRUE(gKrumple.PlayAnimation("wave", false, false));
    // The root bone at (1, 2, 3) in the pose the start showed, then the world matrix.
    EXPECT_EQ(gKrumple.GetRootPositionWorldSpace().GetAxisW().z, 6.0f) << "root to bone, then the world matrix";
    Completion event{"event"};
    gKrumple.SetCCTCallbackEventCallback(MakeCallback(&Completion::Done, &event));
    CallbackEvent(mascot);
    // The event callback is used up by its first event, so the second one logs nothing.
    CallbackEvent(mascot);
    EXPECT_EQ(gCalls, std::vector<std::string>{"event"});
    gKrumple.SetCCTCallbackEventCallback(MakeCallback(&Completion::Done, &event));
    // Starting an animation drops the event callback, so callers must set it after PlayAnimation,
    // not before.
    ASSERT_TRUE(gKrumple.PlayAnimation("bow", false, false));
    CallbackEvent(mascot);
    EXPECT_EQ(gCalls.size(), 1u) << "a new animation empties the event callback";

    // Written into the view directly, so the result does not depend on the three-frame assets: 15
    // / 60 = 0.25, which a float holds exactly.
    mascot->mAnimate.GetView()->frameNum = 15.0f;
    mascot->mAnimate.GetView()->numFrames = 60.0f;
    EXPECT_EQ(gKrumple.GetProportionOfCurAnimationElapsed(), 0.25f);
    EXPECT_EQ(gKrumple.GetCurrentAnimationFrame(), 15.0f);
    gKrumple.SetAnimSpeed(0.5f);
    EXPECT_EQ(mascot->mAnimate.GetView()->m_AnimSpeed, 0.5f);

    QuorvaneAudioTest::ResetAudioPool();
    // Muting fades the mascot's fader to 0 over 1000 ms; unmuting moves the level back to 1.
    gKrumple.Mute(true);
    EXPECT_EQ(audio::helper::LastFaderMove().mHash, audio::helper::MakeHash("krp-pfade"));
    EXPECT_EQ(audio::helper::LastFaderMove().mLevel, 0.0f);
    EXPECT_EQ(audio::helper::LastFaderMove().mFadeMs, 1000);
    gKrumple.Mute(false);
    EXPECT_EQ(audio::helper::LastFaderMove().mLevel, 1.0f);
    QuorvaneAudioTest::ResetAudioPool();
}

}  // namespace
