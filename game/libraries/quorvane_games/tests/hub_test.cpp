// The hub room: its state as the active subsystem, the pod wall's entry and exit, the game show and the
// high-score mode handing the hub over and back, the theme visit, the lift's sign-in results, and the
// statistics, mascot and audio records the hub keeps.
#include <gtest/gtest.h>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/Lift.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "DPR/ThemeManager.h"
#include "DPR/TrophyManager.h"
#include "Krumple/KRP.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "Krumple/KRPAssetHandlers.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "audio/AudioHelper.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/toolkits/time/Clocks.h"
#include "audio_pool_reset.h"
#include "sound_stage.h"

namespace {

class HubTest : public testing::Test {
protected:
    HubTest() { Reset(); }
    ~HubTest() override {
        Reset();
        gQuorvaneGames.m_GameState = QuorvaneGames::eNONE;
    }

    static void Reset() {
        gGamePod.ResetForTests();
        gGameShowManager = GameShowManager();
        gSinglePlayerGamesManager.ResetForTests();
        gThemeManager.m_State = ThemeManager::e_NONE;
        gThemeManager.m_AutomatedSelection = false;
        gTrophyManager.m_State = TrophyManager::e_NONE;
        gKRPCustomiseManager.Deactivate();
        gQuorvaneProfileManager.m_PlayerCount = 0;
        gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.mActive = false;
        camera.m_CameraActive = 0;
        camera.m_Blending = QuorvaneRailCamera::e_NONE;
        QuorvaneAudioTest::ResetAudioPool();
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
    }
    // One hub step at the given in-game time.
    void Step(s32 ms) {
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
        hub.SimUpdate(cTime::FromMilliseconds(ms));
    }

    DPR hub;
};

// Changing state deactivates the active subsystem first (also when it is the new one); e_NONE activates
// nothing. The game show and the high-score mode count as the hub's game-show states.
TEST_F(HubTest, StateIsTheActiveSubsystem) {
    EXPECT_EQ(DPR::GetHub(), &hub);
    EXPECT_EQ(hub.m_State, DPR::e_NONE);
    hub.ChangeState(DPR::e_GAME_POD);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_ENTERING);
    gGamePod.m_State = GamePod::e_SELECTING;
    hub.ChangeState(DPR::e_GAME_POD);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_ENTERING) << "re-activated after being deactivated";
    hub.ChangeState(DPR::e_NONE);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NONE);
    EXPECT_EQ(hub.m_State, DPR::e_NONE);

    const bool gameShowStates[DPR::e_NUM_STATES + 1] = {false, true, true, false, false, false, false};
    for (s32 state = 0; state <= DPR::e_NUM_STATES; ++state) {
        hub.m_State = static_cast<DPR::State>(state);
        EXPECT_EQ(hub.IsStateGameshow(), gameShowStates[state]) << state;
    }
    EXPECT_EQ(hub.GetQuorvaneGame(), eDPR);
    EXPECT_STREQ(hub.GetGameName(), "DPR");
    EXPECT_EQ(hub.GetWinnerIndex(), -1);
}

// The wall opens over 1.5 s, then waits for a choice; a flow that took the screen makes it leave when
// the chosen game loads, at once when no pod is selected. A game is then ready only once its stream is
// in, unless "game" was given without a value.
TEST_F(HubTest, PodWallEntersAndLeavesForAChosenGame) {
    hub.ChangeState(DPR::e_GAME_POD);
    EXPECT_EQ(gKrumple.mState, KRP::eDISABLED) << "no mascot entity";
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gGamePodIdleAnimations);
    EXPECT_STREQ(gGamePodIdleAnimations[5].name, "gs_krp_idle_01");
    EXPECT_TRUE(gGamePodIdleAnimations[5].isLooping);
    EXPECT_EQ(gGamePodIdleAnimations[6].name, nullptr);
    EXPECT_EQ(gGamePodIdleAnimations[14].id, -1);
    Step(0);
    Step(40);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_ENTERING);
    Step(1500);
    Step(1540);
    Step(1580);
    Step(1620);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_SELECTING);
    EXPECT_FALSE(gGamePod.m_IsOpen) << "the wall was not initialised: no set to open";
    EXPECT_EQ(gGamePod.m_enteringState, 2u);

    gGamePod.GotoOptionsScreen(false);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_OPTIONS);
    GamePod::GlobalOptionsScreenResult(&gGamePod);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_SELECTING) << "back from the settings menu";
    EXPECT_EQ(gGamePod.m_SaveRequests, 1u);
    hub.ChangeState(DPR::e_NONE);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NONE) << "deactivated with the hub state";
    gGamePod.m_State = GamePod::e_OPTIONS;
    EXPECT_TRUE(gGamePod.IsActive()) << "a wall in options still takes updates";
    Step(1660);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_OPTIONS) << "the shell is still in the hub";
    gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING;
    Step(1700);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_LEAVING);
    EXPECT_FALSE(hub.ReadyToPlay());
    gQuorvaneGames.m_GameState = QuorvaneGames::eUPDATE;
    Step(1740);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_LEAVING) << "the wall steps only in the hub and while loading";
    gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING;
    Step(1780);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NONE);
    EXPECT_FALSE(hub.ReadyToPlay()) << "the game's stream is not in";

    char arguments[] = "-game";
    char program[] = "quorvane";
    char* argv[] = {program, arguments};
    Morwel::Framework::CommandLine saved = Morwel::Framework::CommandLineInstance;
    Morwel::Framework::CommandLine::GetSingleton().Parse(2, argv);
    EXPECT_TRUE(hub.ReadyToPlay()) << "\"game\" without a value";
    Morwel::Framework::CommandLineInstance = saved;
}

// While a game show runs the hub's Init changes nothing; otherwise every subsystem gets the camera.
TEST_F(HubTest, InitLeavesARunningGameShowAlone) {
    gGameShowManager.SetActive(true);
    hub.Init();
    EXPECT_EQ(gGamePod.m_Camera, nullptr);
    EXPECT_FALSE(gGamePod.m_InitCalled);
    gGameShowManager.SetActive(false);
    hub.Init();
    for (const DprSubSystem* subSystem : hub.m_SubSystem) {
        EXPECT_EQ(subSystem->m_Camera, &QuorvaneGameBase::GetCamera());
    }
    EXPECT_TRUE(gGamePod.m_InitCalled);
    EXPECT_TRUE(gAudioInterface.IsRegistered("jetpack_bubbles")) << "the hub's sounds";
}

// The game show needs two players; it takes the hub and gives it back to the wall when it ends. The
// high-score mode takes the hub through the leaving wall and gives it back the same way.
TEST_F(HubTest, GameShowAndHighScoreModeTakeTheHubAndGiveItBack) {
    hub.ChangeState(DPR::e_GAME_POD);
    gQuorvaneProfileManager.m_PlayerCount = 1;
    EXPECT_EQ(gGameShowManager.LaunchGameShow(GameShowManager::DEFAULT_GAMESHOW_OPTIONS), 1);
    EXPECT_FALSE(gGameShowManager.IsActive());
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);

    gQuorvaneProfileManager.m_PlayerCount = 2;
    EXPECT_EQ(gGameShowManager.LaunchGameShow(GameShowManager::DEFAULT_GAMESHOW_OPTIONS), 0);
    EXPECT_EQ(hub.m_State, DPR::e_GAMESHOW_MANAGER);
    EXPECT_TRUE(gGameShowManager.IsActive());
    EXPECT_FALSE(gGameShowManager.IsInGameShow()) << "the studio is loading";
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NONE);
    gGameShowManager.PlayCrowdReaction(GameShowCommon::eCR_Whoo);
    EXPECT_EQ(gGameShowManager.m_LastCrowdReaction, GameShowCommon::eCR_None) << "no stage, no crowd";
    GameShowManager::QuitGameShow(&gGameShowManager);
    EXPECT_FALSE(gGameShowManager.IsActive());
    EXPECT_FALSE(gGameShowManager.IsInGameShow());
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);

    gSinglePlayerGamesManager.Init();
    EXPECT_EQ(gSinglePlayerGamesManager.Launch(SinglePlayerGamesManager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS), 1) << "no player";
    gQuorvaneProfileManager.m_PlayerCount = 1;
    EXPECT_EQ(gSinglePlayerGamesManager.Launch(SinglePlayerGamesManager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS), 0);
    EXPECT_EQ(gSinglePlayerGamesManager.Launch(SinglePlayerGamesManager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS), 2) << "a run is under way";
    EXPECT_EQ(gGamePod.m_State, GamePod::e_LEAVING_TO_1PGAMES);
    Step(0);
    EXPECT_EQ(hub.m_State, DPR::e_1PGAMES_MANAGER);
    EXPECT_TRUE(hub.IsStateGameshow());
    Step(40);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NONE) << "no pod selected: the wall is gone at once";
    EXPECT_TRUE(gSinglePlayerGamesManager.IsActive());
    SinglePlayerGamesManager::QuitGame(&gSinglePlayerGamesManager);
    EXPECT_EQ(gSinglePlayerGamesManager.mpCurState, &gSinglePlayerGamesManager.mReturningToGamePodState)
        << "no reward to show: straight back";
    Step(80);
    EXPECT_FALSE(gSinglePlayerGamesManager.IsActive());
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);
    EXPECT_EQ(gGamePod.m_SaveRequests, 1u);
}

// A theme pod hands the hub to the theme visit, asked to switch to the theme without choices;
// the mascot's dress-up from a finished game drops the hub's return flag.
TEST_F(HubTest, ThemeAndDressUpVisits) {
    hub.ChangeState(DPR::e_GAME_POD);
    gGamePod.ChangeTheme(ThemeManager::e_TOKYO);
    EXPECT_EQ(hub.m_State, DPR::e_THEME_MANAGER);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_LEAVING);
    EXPECT_FALSE(gGamePod.m_IsOpen);
    EXPECT_TRUE(gThemeManager.m_AutomatedSelection);
    EXPECT_EQ(gThemeManager.m_PendingLoadID, ThemeManager::e_TOKYO);
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_ENTER);
    EXPECT_STREQ(ThemeManager::GetStreamName(ThemeManager::e_GAMESHOW), "Theme_GameShow");
    EXPECT_EQ(ThemeManager::GetStreamName(4), nullptr);

    hub.m_returnToKRPCustomise = true;
    gGamePod.FlowToKRPCustomisation(true);
    EXPECT_EQ(hub.m_State, DPR::e_KRP_CUSTOMISE_MANAGER);
    EXPECT_TRUE(gKRPCustomiseManager.IsActive());
    EXPECT_FALSE(hub.m_returnToKRPCustomise);
}

// Sign-in answers: the game show goes to its set-up; the hub while it reloads waits for the reload.
// A cancelled game-show set-up goes back through the sign-in at the player summary.
TEST_F(HubTest, LiftSignInResults) {
    Lift lift;
    EXPECT_TRUE(lift.Update()) << "idle";
    lift.mState = Lift::e_GAME_SIGN_IN;
    lift.ReloadDPR();
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS);
    Lift::SignInResult(&lift, SIGNINFLOWCHOICE_DPR);
    EXPECT_TRUE(lift.mRequestOutro);
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS);

    lift.mState = Lift::e_GAME_SIGN_IN;
    Lift::SignInResult(&lift, SIGNINFLOWCHOICE_GAMESHOW);
    EXPECT_EQ(lift.mState, Lift::e_FLOW_TO_GAMESHOW);
    lift.mState = Lift::e_WAIT_FOR_GAMESHOW;
    lift.mGoingToGameshow = true;
    Lift::GameShowCancelledCallback(&lift);
    EXPECT_EQ(lift.mState, Lift::e_START_GAME_SIGN_IN);
    EXPECT_FALSE(lift.mGoingToGameshow);
    EXPECT_TRUE(lift.mbSignInStraightToPlayerSummary);

    // From boot the first passage shows the intro; leaving the wall goes straight to the sign-in.
    lift.Enter(true, false, false);
    EXPECT_EQ(lift.mState, Lift::e_LOAD_INTRO);
    lift.Enter(false, false, true);
    EXPECT_EQ(lift.mState, Lift::e_START_GAME_SIGN_IN);
    EXPECT_TRUE(lift.mChangePlayersOnly);
    lift.mDoorsOpen = true;
    EXPECT_FALSE(lift.Update());
    EXPECT_EQ(lift.mState, Lift::e_GAME_SIGN_IN_CLOSE_DOORS);
    EXPECT_FALSE(lift.AreDoorsOpen());
    EXPECT_FALSE(lift.Update()) << "the game flow is not running";
    EXPECT_EQ(lift.mState, Lift::e_GAME_SIGN_IN_CLOSE_DOORS);
}

// The facade's lists: a Reset drops the lists before registering; a list ends at its first pair
// holding a null. The mascot's mute moves its fader.
TEST_F(HubTest, AudioRecorders) {
    QuorvaneAudio::Samples game[] = {{"surjo", "buzz"}, {nullptr, nullptr}};
    QuorvaneAudio::Samples tutorial[] = {{"tutorial", "Tutorial_Start"}, {"x", nullptr}, {"tutorial", "hidden"}};
    gAudioInterface.Initialise();
    gAudioInterface.Reset(game);
    gAudioInterface.AddSamples(tutorial);
    gAudioInterface.AddSamples(nullptr);
    EXPECT_TRUE(gAudioInterface.IsRegistered("BUZZ"));
    EXPECT_TRUE(gAudioInterface.IsRegistered("tutorial_start"));
    EXPECT_FALSE(gAudioInterface.IsRegistered("hidden"));
    gAudioInterface.Reset(nullptr);
    EXPECT_FALSE(gAudioInterface.IsRegistered("buzz"));
    EXPECT_EQ(gAudioInterface.PlayStreamedSoundEffect("bank", nullptr), nullptr);
    {
        SoundTest::Stage stage{{"bank", {{"whoosh", 0}}}};
        audio::IEmitter* whoosh = gAudioInterface.PlayStreamedSoundEffect("bank", "whoosh");
        ASSERT_NE(whoosh, nullptr);
        EXPECT_EQ(SoundTest::Stage::CategoryOf(whoosh), audio::helper::MakeHash("bank"));
        EXPECT_NE(SoundTest::Stage::Playing(whoosh), nullptr);
        whoosh->Stop();
        gAudioInterface.UpdateStreamedSoundEffects();
        EXPECT_EQ(gAudioInterface.mpStreamedEmitters[0], nullptr);
    }

    gKrumple.Mute(true);
    EXPECT_EQ(audio::helper::LastFaderMove().mHash, audio::helper::MakeHash("krp-pfade"));
    EXPECT_EQ(audio::helper::LastFaderMove().mLevel, 0.0f);
    EXPECT_EQ(audio::helper::LastFaderMove().mFadeMs, 1000);
    gKrumple.Mute(false);
    EXPECT_EQ(audio::helper::LastFaderMove().mLevel, 1.0f);
    gAudioInterface.DeInitialise();
}

// The mascot's and the datasets' handlers are registered for the run under their type names and
// removed at its end.
TEST(HubAssetHandlers, RegisteredForTheRun) {
    const auto registered = [](const cRillAssetHandler* handler) {
        for (const cRillAssetHandler* h = gRillAssetManager.mpHandlers; h != nullptr; h = h->mpNext) {
            if (h == handler) {
                return true;
            }
        }
        return false;
    };
    KRPAssetHandler_Init();
    KRPThemeAssetHandler_Init();
    GlimsyDatasetAssetHandler_Init();
    EXPECT_STREQ(gKRPAssetHandler.mpTypeName, "KrpZeph3");
    EXPECT_STREQ(gKRPThemeAssetHandler.mpTypeName, "KrpTheme");
    EXPECT_STREQ(gGlimsyDatasetAssetHandler.mpTypeName, "gmds");
    EXPECT_TRUE(registered(&gKRPThemeAssetHandler));
    KRPAssetHandler_DeInit();
    KRPThemeAssetHandler_DeInit();
    GlimsyDatasetAssetHandler_DeInit();
    EXPECT_FALSE(registered(&gKRPAssetHandler));
    EXPECT_FALSE(registered(&gKRPThemeAssetHandler));
    EXPECT_FALSE(registered(&gGlimsyDatasetAssetHandler));
}

}  // namespace
