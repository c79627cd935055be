// The lift on the hub room's own entities and a manual clock: its doors with and without the animated
// door entity, the button panel's lights, the lift's visibility, and the reload and sign-in answers
// that do not need the hub's streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_stage.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/Lift.h"
#include "Jukebox/Jukebox.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "QuorvaneGameBase.h"
#include "hub_world_fixture.h"

namespace {

class LiftTest : public HubWorld::HubWorldFixture {
protected:
    void SetUp() override {
        HubWorldFixture::SetUp();
        lift.ResetForTests();
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.mActive = false;
        camera.m_Blending = QuorvaneRailCamera::e_NONE;
        gAudioInterface.SetAmbience(0, {"", ""});
        gAudioInterface.SetAmbience(1, {"", ""});
    }
    void TearDown() override {
        lift.ResetForTests();
        HubWorldFixture::TearDown();
    }
    void Step(s32 ms) {
        Advance(ms);
        lift.Update();
        mNow += ms;
    }
    // Steps a millisecond at a time up to `ms` after the first step.
    void StepTo(s32 ms) {
        while (mNow < ms) {
            Step(1);
        }
    }
    // The entity is shown: its skinned model not hidden, or, without one, the entity on.
    static bool Shown(const char* name) {
        const auto* skin = static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(Entity(name), PluginRenderSkinned::kKind));
        return skin != nullptr ? !skin->IsHidden() : !Entity(name)->IsOff();
    }
    // The lift entered from the pod wall: the doors are bound and shown shut while the hub is not in.
    void EnterFromTheWall(bool liftDoors) {
        LoadHub(liftDoors);
        lift.Enter(false, false, false);
    }

    Lift lift;
    s32 mNow = 0;
};

// The doors are the animated entity: entering before the hub is in shows them shut at the last frame of
// "Close"; opening plays "Open" with its sound and the hub's music once, however often it is asked, and
// they are open (and moving) from the start of "Open"; closing plays "Close" with the lift's sound,
// ambience and music event, and closed doors close silently.
TEST_F(LiftTest, TheAnimatedDoorsOpenAndCloseOnceWithTheirSounds) {
    SoundTest::Stage stage{{"ambience", {{"ambience", 0}}}, {"lift", {{"lift", 0}}}};
    LoadHub(true);
    lift.Enter(false, false, false);
    PluginAnimate* doors = Animate("liftDoors");
    EXPECT_EQ(Playing("liftDoors"), "Close");
    EXPECT_FLOAT_EQ(doors->GetCurrentFrameNumber(), kFrames - 1.0f) << "shown shut: the last frame";
    EXPECT_FALSE(lift.AreDoorsOpen());
    TakeSounds();

    QuorvaneMusic::cQuorvaneMusicPlayer* music = QuorvaneMusic::cQuorvaneMusicPlayer::Instance();
    music->m_Playlists.clear();
    QuorvaneMusic::gJukebox.Init();
    music->SetActivePlaylist(nullptr);
    lift.OpenDoors();
    EXPECT_EQ(Playing("liftDoors"), "Open");
    EXPECT_TRUE(lift.AreDoorsOpen());
    EXPECT_TRUE(lift.AreDoorsTransitioning());
    lift.OpenDoors();
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"lift_open"}) << "doors already opening only refresh the ambience";
    ASSERT_NE(music->m_pActivePlaylist, nullptr) << "the hub's music";
    EXPECT_STREQ(music->m_pActivePlaylist->m_PlaylistName, "Playlist_New_York");
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("ambience"));
    FinishAnimation("liftDoors");
    EXPECT_FALSE(lift.AreDoorsTransitioning());
    EXPECT_TRUE(lift.AreDoorsOpen()) << "open once \"Open\" has finished";

    lift.CloseDoors(true);
    EXPECT_EQ(Playing("liftDoors"), "Close");
    EXPECT_FALSE(lift.AreDoorsOpen());
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"lift_close"});
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("lift"));
    EXPECT_EQ(music->m_PlayState, QuorvaneMusic::ePlayState_PlayingEvent);
    EXPECT_EQ(gAudioInterface.GetMusicDefinition(QuorvaneAudio::CUSTOM_MUSIC).event, audio::helper::MakeHash("Lift_music"));
    gAudioInterface.SetCustomMusicTrack("htyv2", "elsewhere");
    const u32 starts = PluginAnimate::ms_Counters.mAnimationsStarted;
    lift.CloseDoors(true);
    EXPECT_EQ(PluginAnimate::ms_Counters.mAnimationsStarted, starts) << "closing doors are left alone";
    EXPECT_TRUE(TakeSounds().empty());
    EXPECT_EQ(gAudioInterface.GetMusicDefinition(QuorvaneAudio::CUSTOM_MUSIC).event, audio::helper::MakeHash("elsewhere"));
}

// Without the door entity the lift keeps its own doors, which open and close at once and never move, so
// the sign-in's wait for shut doors holds nothing up.
TEST_F(LiftTest, WithoutTheDoorEntityTheDoorsOpenAndCloseAtOnce) {
    EnterFromTheWall(false);
    EXPECT_FALSE(lift.AreDoorsOpen());
    lift.OpenDoors();
    EXPECT_TRUE(lift.AreDoorsOpen());
    EXPECT_FALSE(lift.AreDoorsTransitioning());
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"lift_open"});
    lift.CloseDoors(false);
    EXPECT_FALSE(lift.AreDoorsOpen());
    EXPECT_FALSE(lift.AreDoorsTransitioning());
    EXPECT_TRUE(TakeSounds().empty()) << "closed without its sound";
    lift.CloseDoors(true);
    EXPECT_TRUE(TakeSounds().empty()) << "closed doors close silently";

    lift.OpenDoors();
    Step(40);
    EXPECT_EQ(lift.mState, Lift::e_GAME_SIGN_IN_CLOSE_DOORS);
    EXPECT_FALSE(lift.AreDoorsOpen());
}

// With the animated doors the sign-in waits until "Close" has finished: moving or open doors hold it.
TEST_F(LiftTest, TheSignInWaitsForTheAnimatedDoorsToShut) {
    EnterFromTheWall(true);
    lift.OpenDoors();
    FinishAnimation("liftDoors");
    Step(40);
    ASSERT_EQ(lift.mState, Lift::e_GAME_SIGN_IN_CLOSE_DOORS);
    EXPECT_EQ(Playing("liftDoors"), "Close");
    EXPECT_TRUE(lift.AreDoorsTransitioning());
    Step(40);
    EXPECT_EQ(lift.mState, Lift::e_GAME_SIGN_IN_CLOSE_DOORS) << "still closing";
}

// Once the intro is over the button lights come on one after another, every 0.4 s, and after the
// eleventh the first follows 1.0 s later. Lights are only switched on.
TEST_F(LiftTest, TheButtonLightsStepEveryFourTenthsAndPauseASecondAfterTheEleventh) {
    LoadHub(true);
    lift.mSignInOnEnterLift = false;
    lift.FinishedIntro();
    EXPECT_EQ(lift.mState, Lift::e_START_GAME_SIGN_IN);
    for (int i = 1; i <= Testing::HubFixture::kLiftLights; ++i) {
        ASSERT_TRUE(lift.mButtonLights[i - 1].IsBound());
        Effect(("LiftLight" + std::to_string(i)).c_str())->TurnOff();
    }
    const auto lit = [] {
        int count = 0;
        for (int i = 1; i <= Testing::HubFixture::kLiftLights; ++i) {
            count += EffectOn(("LiftLight" + std::to_string(i)).c_str()) ? 1 : 0;
        }
        return count;
    };
    // (ms since the intro ended, lights on): the first at once, then one each 400 ms.
    struct Case {
        s32 at;
        int lit;
    };
    Step(0);
    for (const Case& c : {Case{0, 1}, Case{399, 1}, Case{400, 2}, Case{799, 2}, Case{800, 3}, Case{3999, 10}, Case{4000, 11}}) {
        StepTo(c.at);
        EXPECT_EQ(lit(), c.lit) << "at " << c.at << " ms";
    }
    EXPECT_EQ(lift.mCurrentLightIndex, 0);
    Effect("LiftLight1")->TurnOff();
    StepTo(4999);
    EXPECT_FALSE(EffectOn("LiftLight1")) << "the pause after the eleventh";
    StepTo(5000);
    EXPECT_TRUE(EffectOn("LiftLight1")) << "the next cycle";
}

// Hiding the lift for a game's intro leaves the doors shown; opening the doors shows both again.
TEST_F(LiftTest, HidingTheLiftCanLeaveItsDoorsAndOpeningShowsBoth) {
    LoadHub(true);
    lift.SetVisible(false, false);
    EXPECT_FALSE(Shown("Lift"));
    EXPECT_TRUE(Shown("liftDoors"));
    lift.SetVisible(false, true);
    EXPECT_FALSE(Shown("liftDoors"));
    lift.OpenDoors();
    EXPECT_TRUE(lift.mbVisible);
    EXPECT_TRUE(Shown("Lift"));
    EXPECT_TRUE(Shown("liftDoors"));
}

// A reload asked for while the sign-in runs closes the doors first; a sign-in answer during the reload
// waits for it; a second reload while the doors close changes nothing.
TEST_F(LiftTest, AReloadClosesTheDoorsFirstAndKeepsASignInAnswerForLater) {
    EnterFromTheWall(true);
    lift.OpenDoors();
    FinishAnimation("liftDoors");
    lift.mState = Lift::e_GAME_SIGN_IN;
    lift.ReloadDPR();
    ASSERT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS);
    Lift::SignInResult(&lift, SIGNINFLOWCHOICE_DPR);
    EXPECT_TRUE(lift.mRequestOutro);
    TakeSounds();
    Step(40);
    EXPECT_EQ(Playing("liftDoors"), "Close");
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"lift_close"});
    lift.ReloadDPR();
    Step(40);
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS) << "the doors are still closing";
    FinishAnimation("liftDoors");
    Step(40);
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING);
    EXPECT_EQ(lift.mTimer.m_State, GameTimer::STATE_COUNTING_DOWN);
    Step(2000);
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING) << "no hub streamed in";
}

}  // namespace
