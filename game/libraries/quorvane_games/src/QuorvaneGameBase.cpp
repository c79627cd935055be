/*
 * Drives a game through its phases with state objects: play, results, high scores, rewards, end
 * menu and leaving. SetBaseState exits the old state and enters the new one at once, while
 * SimUpdate runs the current one each tick. Screens answer through callbacks that take the game,
 * find the state inside it and move on from there. The flags m_exitToKRP and m_cameFromQuitGame
 * carry decisions between states, so they must be set before the change of state that reads them.
 * Init and DeInit bracket a game, and DeInit returns shared systems such as gravity and audio to
 * their defaults.
 */
#include "QuorvaneGameBase.h"

#include <memory>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "DPR/TrophyManager.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"
#include "GameMapping.h"
#include "Games/GameReport.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "Wii/Pointer.h"
#include "audio/AudioHelper.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/HybridManager.h"
#include "input/InputManager.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/camera_system/CameraManager.h"

// One camera is shared by all games, so what one game leaves in it is still there for the next.
QuorvaneRailCamera QuorvaneGameBase::m_Camera;

namespace {

// Player types 4 to 7, both included, are treated as local players when high scores are shown.
constexpr u32 kLocalPlayerFirst = 4;
constexpr u32 kLocalPlayerLast = 7;
constexpr u32 kSeats = QuorvaneGameOptions::kSeats;

// Null is a valid state for SetBaseState, so the trace needs a name for it.
const char* StateName(BaseState* state) { return state != nullptr ? state->GetName() : "(null)"; }

// The main layer's current screen goes; the holder is left empty.
void RemoveCurrentScreen() { GetCurrentGUIScreen()->Clear(); }

bool IsHubInGameShow() { return gQuorvaneGames.m_DPR.IsStateGameshow(); }

// Counts AI players too: two local, one AI and one network player give 4.
u32 PlayerCount(const QuorvaneGameOptions& options) {
    return options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers;
}

// After the rewards: leaving when the mascot is to be dressed up, in a game-show round or after a quit;
// else the end menu.
void LeaveOrEndMenu(QuorvaneGameBase* game) {
    if (game->m_DisplayUnlockedRewardsState.m_exitToKRP || game->m_InitialOptions.isGameShowMiniGame ||
        game->m_DisplayHighscoreState.m_cameFromQuitGame) {
        game->SetBaseState(&game->m_LeaveGameState);
    } else {
        game->SetBaseState(game->GetStateEndScreen());
    }
}

}  // namespace

// [SECTION] State objects

void BaseState::Enter(QuorvaneGameBase*) {}
void BaseState::Update(QuorvaneGameBase*) {}
void BaseState::Exit(QuorvaneGameBase*) {}

// The change waits for the first update instead of happening in Enter, so play begins a tick after
// this state is entered.
void PreGameSyncState::Update(QuorvaneGameBase* game) { game->SetBaseState(game->GetStateGamePlay()); }

void TutorialState::Enter(QuorvaneGameBase* game) {
    gControllerTutorialFlow.PlayTutorial(&QuorvaneGameBase::GetCamera(), game->GetTutorial());
}

void TutorialState::Update(QuorvaneGameBase* game) {
    // A false result means the tutorial is over; play starts then, and Exit closes the tutorial on
    // the way.
    if (!gControllerTutorialFlow.SimUpdate(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline])) {
        game->SetBaseState(game->GetStateGamePlay());
    }
}

void TutorialState::Exit(QuorvaneGameBase*) { gControllerTutorialFlow.QuitTutorial(); }

// [SECTION] Results

void DisplayResultsState::Enter(QuorvaneGameBase* game) {
    const EScoreType scoreType = game->m_InitialOptions.scoreType;
    // The mascot's sounds are faded out while scores show.
    gKrumple.Mute(true);
    // The callbacks are bound to the game, not to this state object, so each handler reaches its
    // state through the game it is given.
    const Callback1<ScoresChoice> answer = MakeCallback(&DisplayResultsState::DisplayResultsResult, game);
    // This score type has no screen, so the answer is given directly. That already changes the
    // state inside this Enter, so nothing may follow it but the return.
    if (scoreType == EScoreType_VeriVuzadAvuzi) {
        DisplayResultsResult(game, SCORESCHOICE_RETURN);
        return;
    }
    // Tested before the game show, so a game of this type presents its winner there too.
    if (scoreType == EScoreType_Winner) {
        gAudioInterface.PlayStreamedSoundEffect("fanfares", "win_screen_sting");
        FlowToDisplayWinnerScreen(game, answer);
        return;
    }
    // The two flags are independent: EScoreType_LowestTime sets both, so the smallest value ranks
    // first and is shown as minutes and seconds.
    const bool lowerIsBetter = scoreType == EScoreType_Lowest || scoreType == EScoreType_LowestTime;
    const bool isTime = scoreType == EScoreType_HighestTime || scoreType == EScoreType_LowestTime;
    if (gGameShowManager.IsActive()) {
        // The show presents its own scores.
        gGameShowManager.PlayCrowdReaction(GameShowCommon::eCR_Cheer);
        DisplayResultsResult(game, SCORESCHOICE_RETURN);
        return;
    }
    gAudioInterface.PlayStreamedSoundEffect("fanfares", "win_screen_sting");
    FlowToDisplayScoresScreen(game, answer, lowerIsBetter, isTime ? cFeResults::eScore_Time_mm_ss : cFeResults::eScore_Points);
}

void DisplayResultsState::DisplayResultsResult(QuorvaneGameBase* game, ScoresChoice) {
    // Also reached without a results screen having been shown. The unmute here pairs with the mute
    // in Enter on each of its paths.
    RemoveCurrentScreen();
    gKrumple.Mute(false);
    MoveOn(game);
}

void DisplayResultsState::MoveOn(QuorvaneGameBase* game) {
    if (game->m_InitialOptions.isGameShowMiniGame) {
        game->SetBaseState(&game->m_LeaveGameState);
        return;
    }
    // Must be cleared before the state changes, because SetBaseState enters the next state at once
    // and LeaveOrEndMenu reads the flag later to tell a finished game from a quit one.
    game->m_DisplayHighscoreState.m_cameFromQuitGame = false;
    game->SetBaseState(&game->m_DisplayHighscoreState);
}

// [SECTION] High scores

void DisplayHighscoreState::Enter(QuorvaneGameBase* game) {
    m_playerId = 0;
    const QuorvaneGameOptions& options = game->m_InitialOptions;
    // With more than one human player the high-score screens are skipped; AI players do not count
    // here. Exit still runs and clears the new high scores.
    if (options.numLocalPlayers + options.numNetworkPlayers > 1) {
        game->SetBaseState(&game->m_DisplayUnlockedRewardsState);
        return;
    }
    NextPlayer(game);
}

// Resumes at m_playerId, so each answered screen continues the search with the seat after it. When
// no seat is left the rewards follow.
void DisplayHighscoreState::NextPlayer(QuorvaneGameBase* game) {
    const QuorvaneGameOptions& options = game->m_InitialOptions;
    for (; m_playerId < kSeats; ++m_playerId) {
        const u32 type = options.playerTypes[m_playerId];
        if (type >= kLocalPlayerFirst && type <= kLocalPlayerLast && gHighscoresSave.WasLastScoreAHighScore(m_playerId)) {
            // The seat is advanced before the screen opens, because its answer calls NextPlayer
            // again and would otherwise find the same high score. For seat 2, m_playerId is
            // already 3 while the screen is up.
            const u32 seat = m_playerId++;
            FlowToDisplayAchievedHighscoreScreen(game, seat, MakeCallback(&DisplayHighscoreState::DisplayHighscoreResult, game));
            return;
        }
    }
    game->SetBaseState(&game->m_DisplayUnlockedRewardsState);
}

void DisplayHighscoreState::DisplayHighscoreResult(QuorvaneGameBase* game, ScoresChoice) {
    game->m_DisplayHighscoreState.NextPlayer(game);
}

void DisplayHighscoreState::Exit(QuorvaneGameBase*) {
    RemoveCurrentScreen();
    // The marks are read by NextPlayer, so they are cleared only on leaving this state, also when
    // no screen was shown.
    gHighscoresSave.ClearNewHighscores();
}

// [SECTION] Unlocked rewards

void DisplayUnlockedRewardsState::Enter(QuorvaneGameBase* game) {
    // Comes before the early way out, so that the matching end in Exit is balanced on each path.
    BeginGUIPointerControl();
    SetGUIPointerActive(false);
    // A yes from an earlier match would otherwise send LeaveOrEndMenu straight out of the game.
    m_exitToKRP = false;
    if (gSinglePlayerGamesManager.IsActive() || gGameShowManager.IsActive()) {
        // The high-score mode and the show hand out their own rewards.
        LeaveOrEndMenu(game);
        return;
    }
    m_playerId = 0;
    m_playerWasRewarded = false;
    // Player 0 is started here and NextPlayer counts up before it tests. With three players the
    // flow runs for 0, 1 and 2 and stops when the count reaches 3.
    FE::gUnlockRewardFlow.Begin(MakeCallback(&DisplayUnlockedRewardsState::DisplayUnlockedRewardsResult, game), 0);
}

void DisplayUnlockedRewardsState::DisplayUnlockedRewardsResult(QuorvaneGameBase* game,
                                                               FE::EUnlockRewardFlowResult result) {
    DisplayUnlockedRewardsState& state = game->m_DisplayUnlockedRewardsState;
    if (result == FE::EUnlockRewardFlowResult_DisplayedReward) {
        state.m_playerWasRewarded = true;
    }
    state.NextPlayer(game);
}

void DisplayUnlockedRewardsState::NextPlayer(QuorvaneGameBase* game) {
    ++m_playerId;
    if (m_playerId < PlayerCount(game->m_InitialOptions)) {
        FE::gUnlockRewardFlow.Begin(MakeCallback(&DisplayUnlockedRewardsState::DisplayUnlockedRewardsResult, game),
                                    static_cast<s32>(m_playerId));
        return;
    }
    RemoveCurrentScreen();
    // Saved once after the last player instead of after each reward, and not at all when nobody
    // gained anything.
    if (m_playerWasRewarded) {
        gQuorvaneProfileManager.Save();
        gQuorvaneProfileManager.SaveNow();
    }
    if (FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart) {
        // The question has to be answered with the pointer, which Enter switched off, so it is
        // given to the active controller and switched on. The state then waits, and
        // CustomiseMessageBoxResult carries on from here.
        Wii::gPointer.SetPadPlayer(InputManager::GetActiveControllerIndex(), 0);
        SetGUIPointerActive(true);
        FlowToMessageBoxYesNo(*GetCurrentGUIScreen(),
                              MakeCallback(&DisplayUnlockedRewardsState::CustomiseMessageBoxResult, game),
                              GUIStringId("$UnlockedRewardCustomiseMessage"), GUIStringId("$UnlockedRewardCustomiseTitle"),
                              false);
        return;
    }
    LeaveOrEndMenu(game);
}

void DisplayUnlockedRewardsState::CustomiseMessageBoxResult(QuorvaneGameBase* game, MessageBoxChoice choice) {
    // Anything but a yes leaves the flag as Enter cleared it, so the game goes on to the usual
    // choice in LeaveOrEndMenu. The flag must be set before that call.
    if (choice == MESSAGEBOXCHOICE_YES) {
        game->m_DisplayUnlockedRewardsState.m_exitToKRP = true;
    }
    SetGUIPointerActive(false);
    LeaveOrEndMenu(game);
}

void DisplayUnlockedRewardsState::Exit(QuorvaneGameBase*) {
    RemoveCurrentScreen();
    EndGUIPointerControl();
}

// [SECTION] End menu

void EndScreenState::Enter(QuorvaneGameBase* game) {
    // Exit does not end the pointer control begun here, so the paths that play again end it
    // themselves.
    BeginGUIPointerControl();
    game->FlowToEndGameScreen(MakeCallback(&EndScreenState::EndGameResult, game), true);
}

void EndScreenState::EndGameResult(QuorvaneGameBase* game, GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_ITEM1:  // play again
            EndGUIPointerControl();
            // The in-game flow begins before the state changes, so it is running again when play
            // starts.
            gInGameFlow.Begin();
            game->SetBaseState(&game->m_PreGameSyncState);
            break;
        case GENERICMENUCHOICE_ITEM2:  // quit
            gInGameFlow.End();
            game->SetBaseState(&game->m_LeaveGameState);
            break;
        case GENERICMENUCHOICE_ITEM3:  // settings
            // The state stays the same while the settings are open. Continuing starts a new match
            // with the chosen options, and cancelling brings the end menu back.
            gGameSettingsFlow.Begin(*GetCurrentGUIScreen(), MakeCallback(&EndScreenState::EndSettingsResultContinue, game),
                                    MakeCallback(&EndScreenState::EndSettingsResultCancel, game), game->GetQuorvaneGame(),
                                    EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS);
            break;
        default:
            break;
    }
}

void EndScreenState::EndSettingsResultContinue(QuorvaneGameBase* game) {
    // The options go to the game before the new match starts. The base version of SetGameOptions
    // ignores them, and m_InitialOptions is not changed here.
    game->SetGameOptions(GameMapping::GetGameOptions(game->GetQuorvaneGame()));
    EndGUIPointerControl();
    gInGameFlow.Begin();
    game->SetBaseState(&game->m_PreGameSyncState);
}

void EndScreenState::EndSettingsResultCancel(QuorvaneGameBase* game) {
    // Only the menu is built again. The state was never left, so the pointer control from Enter
    // still holds and must not be begun twice.
    game->FlowToEndGameScreen(MakeCallback(&EndScreenState::EndGameResult, game), true);
}

void EndScreenState::Exit(QuorvaneGameBase*) { RemoveCurrentScreen(); }

// [SECTION] Leaving and waiting

void StateLeaveGame::Enter(QuorvaneGameBase* game) {
    // Leaving can follow from several states, so the mascot is unmuted here whichever one came
    // before.
    gKrumple.Mute(false);
    if (gSinglePlayerGamesManager.IsActive()) {
        gSinglePlayerGamesManager.SetLoadingBackgroundOn(true);
    }
    // Goes back to pad 0, since the customise question may have chosen the active controller.
    Wii::gPointer.SetPadPlayer(0, 0);
    Wii::gPointer.TurnOffAllPointers();
    // Saving comes before the change to the outro, which is entered at once.
    AttemptSave(game);
    game->SetBaseState(game->GetStateOutro());
}

void StateLeaveGame::AttemptSave(QuorvaneGameBase* game) {
    // A restart saves nothing. Otherwise the profile is always saved, but the game pod is left out
    // for a game-show round.
    if (gQuorvaneGames.m_RestartingGame) {
        return;
    }
    gQuorvaneProfileManager.Save();
    if (!game->m_InitialOptions.isGameShowMiniGame) {
        gGamePod.AttemptSave();
    }
}

void WaitingForHostState::Enter(QuorvaneGameBase*) {
    gInGameFlow.Begin();
    // The box gets an empty callback, so an answer to it changes nothing in this state.
    m_WaitingForPopup = FlowToMessageBox(*GetCurrentGUIScreen(), Callback1<MessageBoxChoice>(),
                                         GUIStringId("$EndGameScreenOnlineClientMessage"), GUIStringId(""));
    // Remembered along with the package, so that a later showing of the same package is not
    // mistaken for this box in Exit.
    m_WaitingForPopupShown = GetCurrentGUIScreen()->m_Shown;
}

void WaitingForHostState::Exit(QuorvaneGameBase*) {
    GUIScreen* screen = GetCurrentGUIScreen();
    // Only the box this state put up; another screen may have replaced it.
    if (m_WaitingForPopup != nullptr && screen->m_Package == m_WaitingForPopup && screen->m_Shown == m_WaitingForPopupShown) {
        RemoveCurrentScreen();
    }
    m_WaitingForPopup = nullptr;
}

// [SECTION] Game base

void* QuorvaneGameBase::operator new(std::size_t size, const char* tag) { return ::operator new(size, tag); }

// The counterpart of the tagged operator new: the block goes back to the global allocator, and
// null is accepted as for a plain delete.
void QuorvaneGameBase::operator delete(void* block) {
    if (block != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
    }
}

void QuorvaneGameBase::Init(const QuorvaneGameOptions& options) {
    m_InitialOptions = options;
    m_AnimationTimer.Reset();
    // -1 stands for no game state; DeInit sets it again.
    SetGameState(-1, false);
}

void QuorvaneGameBase::DeInit() {
    // What others hold about this game is dropped first, including the instance pointer, so that
    // it no longer leads to a game that is going away.
    Games::ForgetStateHashOf(this);
    if (m_InstancePtr != nullptr) {
        *m_InstancePtr = nullptr;
    }
    // While the hub is in its game-show state the profile is not saved here. The trophy cabinet
    // below depends on a different test, whether the show itself is active.
    if (!IsHubInGameShow()) {
        gQuorvaneProfileManager.Save();
    }
    if (!gGameShowManager.IsActive()) {
        gTrophyManager.SetTrophyCabinetVisibility(true);
    }
    Wii::gPointer.SetMode(WII_POINTER_FINGER);
    // From here on, settings a game may have changed go back to their defaults, since physics,
    // mascot, pointer and audio outlive the game. Gravity returns to 9.8 downwards along y.
    SetGravity(cVector(0.0f, -9.8f, 0.0f, 0.0f));
    m_GameState = -1;
    gKrumple.SetIdleState(KRP::eDEFAULT);
    gKrumple.SetIdleAnimations(nullptr);
    gKrumple.SetOn(false);
    audio::helper::SetSnapshot(audio::helper::MakeHash("Room"), 2000);
}

s32 QuorvaneGameBase::GetMaxGameModes() { return 0; }

bool QuorvaneGameBase::SimUpdate(const cTime&) {
    m_AnimationTimer.Update();
    if (m_CurrentBaseState != nullptr) {
        m_CurrentBaseState->Update(this);
    }
    // Read again after the update, which may have changed the state. A state that sets null
    // therefore ends the game in the same tick, reported as false.
    return m_CurrentBaseState != nullptr;
}

void QuorvaneGameBase::RenderUpdate(sRenderScene&, const cTime&) {}
// The answers from here on describe a game with one player, no scores and no samples. The local
// player limit follows the overall one.
QuorvaneAudio::Samples* QuorvaneGameBase::GetAudioSamples() { return nullptr; }
s32 QuorvaneGameBase::GetMaxPlayers() { return 1; }
s32 QuorvaneGameBase::GetMaxLocalPlayers() { return GetMaxPlayers(); }
s32 QuorvaneGameBase::GetMinPlayers() { return 1; }
QuorvanePlayer* QuorvaneGameBase::GetPlayer(s32) { return nullptr; }
s32 QuorvaneGameBase::GetScore(s32) { return 0; }
s32 QuorvaneGameBase::GetFinalScore(s32) { return 0; }
bool QuorvaneGameBase::ShowFinalScores() { return false; }
bool QuorvaneGameBase::FinalScoreIsHighscore(s32) { return false; }
s32 QuorvaneGameBase::GetProfileID(s32 player) { return player; }
void QuorvaneGameBase::SetGameOptions(const QuorvaneGameOptions*) {}

void QuorvaneGameBase::SetGravity(const cVector& gravity) {
    KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
    KVPWorld* world = physics != nullptr ? physics->GetWorld() : nullptr;
    // Does nothing while there is no physics world, so it can be called during shutdown.
    if (world != nullptr) {
        world->Simulation()->m_Gravity = kv::physics::Vector3(gravity.x, gravity.y, gravity.z);
    }
}

void QuorvaneGameBase::ResetCameraForTests() {
    // Rebuilt in place, so the address stays the same and references to the camera still lead to
    // it.
    std::destroy_at(&m_Camera);
    std::construct_at(&m_Camera);
}

BaseState* QuorvaneGameBase::GetStateEndScreen() { return &m_EndScreenState; }

void QuorvaneGameBase::SetGameState(s32 state, bool) { m_GameState = state; }

// Runs in a fixed order: report the end of play, exit the old state, switch, report the start of
// play, enter the new one. Setting the current state again exits and re-enters it, but neither
// report is made. Null leaves the game without a state.
void QuorvaneGameBase::SetBaseState(BaseState* state) {
    PlatformTrace("QuorvaneGameBase::SetBaseState - Leaving %s state\n", StateName(m_CurrentBaseState));
    // Play's start and end, for the program's report: whatever state a game plays in, it is the one it
    // names as its play state.
    BaseState* const play = GetStateGamePlay();
    if (m_CurrentBaseState == play && state != play && play != nullptr) {
        Games::OnPlayEnds(*this);
    }
    if (m_CurrentBaseState != nullptr) {
        m_CurrentBaseState->Exit(this);
    }
    // Worked out before m_CurrentBaseState is overwritten, since it compares the old state with
    // the new one. A game without a play state gets no reports.
    const bool playBegins = state == play && m_CurrentBaseState != play && play != nullptr;
    // Must change before Enter, because Enter may call SetBaseState itself. With two local players
    // the high-score Enter moves straight to the rewards: the nested call exits the high-score
    // state properly, and nothing is left to do here when it returns.
    m_CurrentBaseState = state;
    PlatformTrace("QuorvaneGameBase::SetBaseState - Entering %s state\n", StateName(state));
    if (playBegins) {
        Games::OnPlayBegins(*this);
    }
    if (state != nullptr) {
        state->Enter(this);
    }
}

const char* QuorvaneGameBase::GetCurrentStateName() const { return StateName(m_CurrentBaseState); }

// [SECTION] Utilities

void QuorvaneGameBase::FlowToEndGameScreen(const Callback1<GenericMenuChoice>& callback, bool withSettings) {
    // In the hub's game show no menu appears and the callback is not used; the game is ended
    // towards the hub instead.
    if (IsHubInGameShow()) {
        gQuorvaneGames.EndGame(MakeCallback(&QuorvaneGames::EndGameEnterDPR, &gQuorvaneGames));
        return;
    }
    // As the results: no pause menu can replace the end menu; play again begins the in-game flow anew.
    FlowToGUIScreen();
    GUIScreen* screen = GetCurrentGUIScreen();
    cFeGenericMenu* menu = nullptr;
    // Both variants use the same package; the class chosen decides whether the menu offers
    // settings.
    if (withSettings) {
        menu = screen->SetPackage(PackageIdentifier<cFeEndGame>("MenuTemplate.fng"));
    } else {
        menu = screen->SetPackage(PackageIdentifier<cFeEndGameNoSettings>("MenuTemplate.fng"));
    }
    if (menu == nullptr) {
        // No room for the menu: leave the game rather than wait for an answer that cannot come.
        PlatformTrace("QuorvaneGameBase::FlowToEndGameScreen - WARNING no room for the end menu\n");
        // EndScreenState treats this choice as quit. The callback runs before this method returns,
        // so the state may already have changed by then.
        callback(GENERICMENUCHOICE_ITEM2);
        return;
    }
    // The game base takes the generic choice as it is.
    menu->m_Callback.Set(callback, &ChoiceCallbackAdaptor<GenericMenuChoice>::NullChoice);
}

void QuorvaneGameBase::RegisterGameStats(s32 value) { gStatsManager.OnGamePlayed(GetQuorvaneGame(), value); }

void QuorvaneGameBase::Teleport(HybridRef& entity, const cMatrix& matrix) {
    // An entity without a physics plugin is left where it is.
    auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity.GetpHybrid(), PluginPhysics::kKind));
    if (physics == nullptr) {
        return;
    }
    // The rigid body is removed and set up afresh before the move, so the teleport applies to the
    // new body.
    physics->RemoveRigidBody();
    physics->SetUpRigidBody();
    physics->TeleportWithCut(matrix, PluginPhysics::TELEPORT_POSITION_AND_ROTATION, true);
}

cVector QuorvaneGameBase::Get2DPosition(const cVector& world) {
    cVector screen(0.0f, 0.0f, 0.0f, 0.0f);
    if (CameraManager* cameras = CameraManager::GetInstance()) {
        cameras->CalculateScreenCoordinates(world, screen, false);
    }
    // Turns screen coordinates from -1 to 1 into an 800 by 450 space with both axes flipped: (0,
    // 0) becomes (400, 225), (1, 1) becomes (0, 0) and (-1, -1) becomes (800, 450). Without a
    // camera manager the result is the centre.
    return cVector(800.0f * 0.5f * (1.0f - screen.x), 450.0f * 0.5f * (1.0f - screen.y), 0.0f, 0.0f);
}

void QuorvaneGameBase::KillBrisaEffect(Hybrid* entity) {
    auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind));
    if (effect == nullptr) {
        return;
    }
    // The effect is turned off before it is destroyed; an entity without this plugin is ignored.
    effect->TurnOff();
    effect->mBrisaEffect.EffectDestroy();
}

void QuorvaneGameBase::SetReturnToKRPCustomisation() {
    // Only ever sets the hub's flag. A no leaves the flag as it was.
    if (m_DisplayUnlockedRewardsState.m_exitToKRP) {
        gQuorvaneGames.m_DPR.m_returnToKRPCustomise = true;
    }
}

void QuorvaneGameBase::PlayCameraOutro() {
    // A game-show round gets no outro of its own.
    if (m_InitialOptions.isGameShowMiniGame) {
        return;
    }
    const char* name = "fe_gpt_gsw_cam_03";
    if (m_DisplayUnlockedRewardsState.m_exitToKRP) {
        // Set before the animation is looked up, so the hub still learns of the choice when the
        // animation is not found.
        gQuorvaneGames.m_DPR.m_returnToKRPCustomise = true;
        name = "fe_gpt_ct_cam_13";
    }
    AnimAssetClient* animation = g_AnimManager.GetAnimData(name);
    if (animation == nullptr) {
        return;
    }
    // The camera is made active and switched over before the animation starts on it.
    m_Camera.mActive = true;
    m_Camera.ChangeCamera("HubCamera", 2.0f);
    m_Camera.StartPlayingAnimFile(animation, true);
}

Hybrid* GetQuorvaneGameCameraHybrid() { return &QuorvaneGameBase::GetCamera().m_HybridLocator; }
