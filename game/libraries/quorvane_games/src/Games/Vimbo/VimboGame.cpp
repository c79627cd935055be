/*
 * Runs a match in which players answer commands on a device, as a state machine steered by OnEvent
 * through warm-up, play, bridges that add a component, and spins between rounds. The states
 * install callbacks on the device and the sequencer; these report hits, misses and music sections
 * and raise the next event. Turn play and timed head-to-head play share the states but differ in
 * callbacks and in how a match ends. A change of player or a round end that comes at a bad moment
 * is kept as a flag, which StateUpdatePlay or the section callback picks up later.
 */
#include "Games/Vimbo/VimboGame.h"

#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/StatsManager.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "input/InputManager.h"

namespace {

using CT = VimboComponent::ComponentType;

// One, two and five minutes. SortOutMultiplayerMode indexes this with optionTimeLimit from 0, or
// with optionMultiPlayer from 1.
constexpr s32 kDurationsMs[] = {60000, 120000, 300000};

cFeVimboHud_Base* Hud() { return Vimbo::m_HudScreen; }

// The state hooks receive the base type. The cast is unchecked and holds only while these states
// are run by a VimboGame.
VimboGame* Self(VimboGameBase* mode) { return static_cast<VimboGame*>(mode); }

bool Pressed(const VimboPlayer* player, eQuorvaneInputs button) {
    return player != nullptr && player->GetInput().aButtons[button].Pressed();
}

void SetPrompt(const ButtonPromptParams& params) {
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->m_SkipPrompt.m_State = params;
    }
}

void ShowWarmUpMessage() {
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->SetMessage(GUIStringId("$VimboHUDMessageWarmup"), -1, 0, false);
        hud->SendNamedMessage("SHOWROUNDTEXT");
    }
    SetPrompt(BUTTONPROMPTPARAMS_SKIP);
}

// Both ends of the range are included, so passing the same type twice marks exactly that one. A
// null player or one without stats is skipped.
void MarkWarmedUp(const VimboPlayer* player, s32 from, s32 to) {
    if (player == nullptr) {
        return;
    }
    if (VimboStats* stats = gStatsManager.GetVimboStats(player->mPlayerID)) {
        for (s32 t = from; t <= to; ++t) {
            stats->mWarmedUpComponent[t] = true;
        }
    }
}

}  // namespace

// [SECTION] Set-up

void VimboGame::Init(Vimbo* game, const VimboOptions& options) {
    VimboGameBase::Init(game, options);
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->HideTimer();
    }
    // An optionActionMode above eRequestTypeMixed falls back to mixed instead of being cast to a
    // value beyond it.
    mIntensityController.mForceRequestType =
        options.optionActionMode <= eRequestTypeMixed ? static_cast<AudioRequestType>(options.optionActionMode) : eRequestTypeMixed;
}

void VimboGame::UpdateOptions(const VimboOptions& options) {
    mEnableAdvancedComponents = options.gameMode == 1;
    mUseStreak = options.gameMode == 0;
    mEnableSpin = options.optionRandomSpin;
    SortOutMultiplayerMode(options);
    // Has to follow SortOutMultiplayerMode, which decides mHeadToHeadMode. Timed matches skip the
    // warm-up states and start with the basic components in place.
    mSkipTutorial = mHeadToHeadMode;
}

// In mode 0 optionMultiPlayer gives both the timed match and its length: 2 picks kDurationsMs[1],
// 120000 ms, while 0 or anything above 3 leaves turn play. In mode 1 optionMultiPlayerNoTimeLimit
// is the switch and optionTimeLimit the table index. Extra lives survive only in mode 1 without a
// timed match.
void VimboGame::SortOutMultiplayerMode(const VimboOptions& options) {
    mHeadToHeadMode = false;
    bool lives = options.optionExtraLife;
    if (options.gameMode == 0) {
        if (options.optionMultiPlayer >= 1 && options.optionMultiPlayer <= 3) {
            mGameDuration = kDurationsMs[options.optionMultiPlayer - 1];
            mHeadToHeadMode = true;
        }
    } else if (options.gameMode == 1 && options.optionMultiPlayerNoTimeLimit != 0) {
        mHeadToHeadMode = true;
        // A limit outside the table keeps the previous duration.
        if (options.optionTimeLimit <= 2) {
            mGameDuration = kDurationsMs[options.optionTimeLimit];
        }
        lives = false;
    }
    EnableLives(options.gameMode == 1 ? lives : false);
}

// Keeps the HUD panels and the score objects in step. Full mode starts each player with 2
// remaining lives; switching off changes the mode but leaves the count as it was. Without a HUD
// the method returns before it touches the scores.
void VimboGame::EnableLives(bool on) {
    cFeVimboHud_Base* hud = Hud();
    if (hud == nullptr) {
        return;
    }
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        if (cFeVimboPlayerPanel* panel = hud->Panel(i)) {
            if (on) {
                panel->ShowLives();
            } else {
                panel->HideLives();
            }
        }
        VimboPlayer::VimboPlayerScore* score = mpBase->mPlayers[i].mScoreManager;
        if (on) {
            score->mLivesMode = VimboPlayer::VimboPlayerScore::eLivesMode_Full;
            score->mLivesRemaining = 2;
        } else {
            score->mLivesMode = VimboPlayer::VimboPlayerScore::eLivesMode_Off;
        }
    }
}

void VimboGame::SetUpHUD(const VimboOptions&) {
    if (mHeadToHeadMode) {
        ShowScores(mUseStreak);
    } else {
        HideAllScores();
    }
}

// Counts the players in the turn order at this moment, whereas PlayerCount gives the number the
// options set up.
s32 VimboGame::PlayersInOrder() const { return static_cast<s32>(mpBase->mPlayerOrder.mPlayerList.size()); }

s32 VimboGame::PlayerCount() const {
    const VimboOptions& options = mpBase->m_Options;
    return static_cast<s32>(options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers);
}

void VimboGame::UpdateKrumpleIdle() const {
    // A frozen first device outranks the default idle. The state is worked out afresh on each
    // call, so the play and advanced warm-up updates call this every time.
    gKrumple.SetIdleState(Device(0)->mIsFrozen ? KRP::eVIMBO_FROZEN : static_cast<KRP::IdleState>(mpBase->mKrpDefaultIdle));
}

void VimboGame::UpdatePlayers() {
    for (VimboPlayer& player : mpBase->mPlayers) {
        if (player.GetPlayerType() != e_NO_TYPE) {
            player.UpdateInput();
            player.Render();
        }
    }
}

// [SECTION] Events

void VimboGame::OnEvent(VimboGameEvent event) {
    switch (event) {
        case eGE_Finished_SetupCam:
            if (mHeadToHeadMode) {
                if (cFeVimboHud_Base* hud = Hud()) {
                    // The HUD takes whole seconds, so 120000 ms is shown as 120.
                    hud->ShowTimer(static_cast<f32>(mGameDuration / 1000));
                }
                mStateRefillClock.mClockTimeoutMs = mGameDuration;
                mStateRefillClock.mEvent = eGE_Finished_RefillClock;
                ChangeState(&mStateRefillClock);
            } else {
                if (cFeVimboHud_Base* hud = Hud()) {
                    hud->HideTimer();
                }
                // A delay of 0 ms posts the same event as the clock refill does, so both kinds of
                // match reach mStateBeginGame by one route.
                mStateDelay.mDelayMs = 0;
                mStateDelay.mEvent = eGE_Finished_RefillClock;
                mStateDelay.mWaitForAudio = false;
                ChangeState(&mStateDelay);
            }
            break;
        case eGE_Finished_RefillClock: ChangeState(&mStateBeginGame); break;
        case eGE_Finished_BeginGame:
        case eGE_Finished_Warmup:
        case eGE_Finished_Bridge:
        case eGE_Finished_SpinDevice:
        case eGE_Finished_Quickchange_Player_Play: ChangeState(&mStateUpdatePlay); break;
        case eGE_Do_Warmup:
        case eGE_Finished_Quickchange_Player_Warmup:
            // The cast gives both branches of the conditional a common type, as the two warm-up
            // states are different classes.
            ChangeState(mEnableAdvancedComponents ? static_cast<State*>(&mStateWarmUpAdvanced) : &mStateWarmUp);
            break;
        case eGE_Do_Bridge:
        case eGE_Finished_Quickchange_Player_Bridge: ChangeState(&mStateUpdateBridge); break;
        case eGE_Do_SpinDevice: ChangeState(&mStateRotateDevice); break;
        case eGE_Finished_UpdatePlay:
            // Scores are entered before the two-second pause, while the players still hold the
            // values the match ended with.
            EnterHighScores();
            mStateDelay.mDelayMs = 2000;
            mStateDelay.mEvent = eGE_End_Game;
            mStateDelay.mWaitForAudio = false;
            ChangeState(&mStateDelay);
            break;
        case eGE_Quickchange_Player_Play: {
            const VimboPlayer* current = CurrentPlayer();
            const bool beaten = current != nullptr && current->mScoreManager->mTotalCorrectActions >= kWinningActions;
            // A change of player must not cut into a pending round end, a spin or a won match. The
            // request is kept in mWantToChangePlayer, and StateUpdatePlay::Update raises this
            // event again until it goes through.
            if (mWantEndOfRound || IsCurrent(mStateRotateDevice) || beaten) {
                mWantToChangePlayer = true;
                break;
            }
            // The settings are filled in before ChangeState so that they are in place when the
            // state is entered. The event stored here is the one that leads back to play.
            mStateChangingPlayer.mWaitForSequencer = true;
            mStateChangingPlayer.mPlayFill = true;
            mStateChangingPlayer.mEvent = eGE_Finished_Quickchange_Player_Play;
            ChangeState(&mStateChangingPlayer);
            mWantToChangePlayer = false;
            break;
        }
        default: VimboGameBase::OnEvent(event); break;
    }
}

void VimboGame::EnterHighScores() {
    const VimboOptions& options = mpBase->m_Options;
    const eHighscoresTables table = options.gameMode == 0 ? eHighscoresTables_VimboClassicHighscore : eHighscoresTables_VimboAdvancedHighscore;
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        const VimboPlayer& player = mpBase->mPlayers[i];
        if (player.GetPlayerType() == e_NO_TYPE) {
            continue;
        }
        const VimboPlayer::VimboPlayerScore* score = player.mScoreManager;
        // Streak play ranks by consecutive correct actions, other play by score. The value is read
        // live, so this must run before the score is reset for a new attempt.
        const s32 value = mUseStreak ? score->mConsecutiveCorrectActions : score->mScore;
        // The save leaves out game shows, the high-score mode and guests.
        gHighscoresSave.AddHighScore(static_cast<u32>(i), value, eVIMBO, table);
    }
}

// [SECTION] Device and sequencer calls

void VimboGame::NotifyOfCorrectAction() {
    // StateUpdatePlay::Update compares this count with a threshold to decide when the layout is
    // due for another component.
    mCorrectForCurrentLayout += 1;
    g_VimboSpeechManager.RequestEvent(eSpeechPositive);
    mpBase->mHintsManager.CompletedAction(mpBase->mPlayerOrder.GetCurrentPlayerID());
}

// Installed for turn play. A win in streak play ends the match and returns at once, so that no
// change of player is raised on top of eGE_Finished_UpdatePlay.
void VimboGame::TurnSuccessGameplayCallback(VimboGame* game) {
    game->NotifyOfCorrectAction();
    const VimboPlayer* current = game->CurrentPlayer();
    if (game->mUseStreak && current != nullptr && current->mScoreManager->mTotalCorrectActions >= kWinningActions) {
        game->mpBase->mSequencer.BeginWonGameSequence();
        game->PlayBeatVimboEffects();
        game->OnEvent(eGE_Finished_UpdatePlay);
        return;
    }
    game->mTurnsTilNextPlayer -= 1;
    if (!game->IsCurrent(game->mStateRotateDevice)) {
        // With 2 turns left, the first success lowers the count to 1 and play goes on; the second
        // lowers it to 0 and passes the device on. A lone player keeps it. During a spin the count
        // still falls but no event is raised, so a later success makes the change.
        if (game->mTurnsTilNextPlayer <= 0 && !game->mWaitingToChangePlayer && game->PlayersInOrder() > 1) {
            game->OnEvent(eGE_Quickchange_Player_Play);
        } else {
            game->OnEvent(eGE_Finished_Quickchange_Player_Play);
        }
    }
    game->UpdateRewardsScores();
    game->UpdateStats();
}

void VimboGame::UpdateRewardsScores() {
    const VimboPlayer* current = CurrentPlayer();
    // The rewards are fed with the streak, so modes that rank by score leave here.
    if (!mUseStreak || current == nullptr) {
        return;
    }
    const s32 streak = current->mScoreManager->mConsecutiveCorrectActions;
    mpBase->mRewardsManager.SetCurrentStreak(current->mPlayerID, streak);
    mpBase->mRewardsManager.AchievedScore(current->mPlayerID, streak);
}

void VimboGame::UpdateStats() {
    const VimboPlayer* current = CurrentPlayer();
    if (current == nullptr) {
        return;
    }
    VimboStats* stats = gStatsManager.GetVimboStats(current->mPlayerID);
    if (stats == nullptr) {
        return;
    }
    // The two ways of scoring keep separate bests, and std::max means a stored best can only rise.
    if (mUseStreak) {
        stats->mBestScoreStandard = std::max(stats->mBestScoreStandard, current->mScoreManager->mConsecutiveCorrectActions);
    } else {
        stats->mBestScoreAdvanced = std::max(stats->mBestScoreAdvanced, current->mScoreManager->mScore);
    }
}

void VimboGame::PlayBeatVimboEffects() {
    VimboEntities::SetEffectOn(mpBase->GetPtrToBeatVimboEffectBrisa(), true);
    gKrumple.PlayAnimation(gKRPCustomiseManager.GetKrpWinAnimations(), true, false);
    VimboDevice* device = Device(0);
    device->PlayAnimation("win");
    device->DeviceDance(false);
    for (const char* sound : {"game_choice", "star_rotation", "end_fireworks"}) {
        gAudioInterface.PlaySFX(sound);
    }
}

// Handles a miss in turn play. A player who is out ends the match if last in the order, and is
// otherwise passed over and disabled. A player with lives left spends one, and the device moves on
// only if someone else is in the order.
void VimboGame::TurnFailEliminatePlayerCallback(VimboGame* game) {
    VimboPlayer* current = game->CurrentPlayer();
    if (current == nullptr) {
        return;
    }
    VimboPlayer::VimboPlayerScore* score = current->mScoreManager;
    score->NotifyOfIncorrectAction();
    game->PlayFailEffects();
    game->mpBase->mSequencer.BeginFill();
    g_VimboSpeechManager.RequestEvent(eSpeechNegative);
    // Both answers are taken before any event is raised, because an event may change the turn
    // order. The score pointer is held from the start for the same reason.
    const bool out = score->mLivesRemaining <= 0;
    const bool last = game->PlayersInOrder() <= 1;
    if (out && last) {
        // Being the last one left means something only if the match was set up for more than one
        // player, hence the test on PlayerCount and not on the current order.
        if (game->PlayerCount() > 1) {
            game->mpBase->mRewardsManager.LastManStanding(current->mPlayerID);
        }
        game->OnEvent(eGE_Finished_UpdatePlay);
    } else {
        if (!last) {
            game->OnEvent(out ? eGE_Quickchange_Player_Play_And_Disable : eGE_Quickchange_Player_Play);
        }
        if (!out) {
            game->mpBase->mRewardsManager.UsedExtraLife(current->mPlayerID);
        }
    }
    // Comes last because eGE_Finished_UpdatePlay enters the high scores straight away, and those
    // must be read before this reset.
    score->ResetOnFail();
}

// The warm-up states and the bridge share this callback, so it raises the counter of each without
// asking which one is running. A warm-up clears its own counter on entry, which drops anything
// counted while it was inactive.
void VimboGame::TurnSuccessBridgeCallback(VimboGame* game) {
    game->mStateWarmUp.mCorrectForCurrentComponent += 1;
    game->mStateUpdateBridge.mCorrectForCurrentComponent += 1;
    game->mStateWarmUpAdvanced.mCorrectForCurrentComponent += 1;
}

// Raises no event and checks no lives, unlike the miss handler of turn play, so the same player
// simply tries again.
void VimboGame::TurnFailBridgeCallback(VimboGame* game) {
    g_VimboSpeechManager.RequestEvent(eSpeechNegative);
    game->mStateWarmUp.mCorrectForCurrentComponent = 0;
    game->mStateWarmUpAdvanced.mCorrectForCurrentComponent = 0;
    game->PlayFailEffects();
    game->mpBase->mHintsManager.FailedAction(game->mpBase->mPlayerOrder.GetCurrentPlayerID());
}

// Runs for single actions in head-to-head play. The payload names the player who acted, because
// there is no current player whose turn it is.
void VimboGame::ActionSuccessHeadToHeadCallback(VimboGame* game, const VimboDevice::ResponsePayload& payload) {
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->SetNamedMessage(payload.playerID, GUIStringId("%1"), payload.playerID, payload.playerID, false, payload.VFXStartPos);
    }
    // Each player scores on their own remote.
    if (payload.playerID >= 0 && payload.playerID < Vimbo::kDevices) {
        game->mpBase->mPlayers[payload.playerID].mScoreManager->NotifyOfCorrectAction(payload.responseQuality, payload.VFXStartPos);
    }
}

// Called by the sequencer with the time to the next event. The music level is set before the early
// return, so it keeps following play even when the event itself is dropped.
void VimboGame::SequencedEventTrigger(VimboGame* game, s32 msToNextEvent) {
    VimboDevice* device = game->Device(0);
    const VimboDevice::Mode mode = device->mStateFlowController.mOperatingMode;
    if (mode == VimboDevice::eDeviceModePlaying || mode == VimboDevice::eDeviceModeConcurrentPlay) {
        game->SetSequencerLevel();
    }
    // No new command may reach the device while the player, its components or its rotation are
    // changing, or while a round is about to end. The event is dropped, not queued.
    if (game->mWaitingToChangePlayer || device->WantToRemoveComponents() || device->IsCurrent(device->mStateRemovingComponents) ||
        device->IsCurrent(device->mStateChangePlayerAnimation) || game->mWantEndOfRound ||
        game->IsCurrent(game->mStateRotateDevice) || game->IsCurrent(game->mStateDisablingPlayer) ||
        game->IsCurrent(game->mStateChangingPlayer)) {
        return;
    }
    if (msToNextEvent >= 0) {
        device->NotifyOfEvent();
        g_VimboSpeechManager.mUntilNextEventMs = msToNextEvent;
        // The match clock starts with the first event that really reaches the device, so time
        // spent before that is not taken from the players. mStartedTimer keeps later events from
        // starting it again.
        if (game->mHeadToHeadMode && !game->mStartedTimer) {
            game->mStartedTimer = true;
            game->mGameTime.CountDownMs(static_cast<u32>(game->mGameDuration));
        }
    } else {
        // A negative time means no event is coming; the speech manager then gets a fixed gap of
        // 1700 ms and the device is not notified.
        g_VimboSpeechManager.mUntilNextEventMs = 1700;
    }
}

// A music section boundary is where a pending round end is normally carried out.
void VimboGame::SectionChangedTrigger(VimboGame* game, eSequenceTempo tempo) {
    VimboGameBase::SectionChangedTrigger(game, tempo);
    game->UpdateRound();
    // Remembers that a boundary passed while a change of player was waiting, so that
    // StateUpdatePlay::Update can end the round without waiting for another one.
    if (game->mWantToChangePlayer) {
        game->mSectionChangedWhilstChangingPlayer = true;
    }
}

// Does nothing unless a round end was asked for, so the section callback can call it on every
// section change.
void VimboGame::UpdateRound() {
    cFeVimboHud_Base* hud = Hud();
    if (hud == nullptr || !mWantEndOfRound) {
        return;
    }
    // Storing the level keeps StateUpdatePlay::Update from asking for the same round again. Levels
    // are shown plus one, so level 2 reads as round 3.
    mLastLevel = mIntensityController.GetLevel();
    mLastMusicIntensity = mIntensityController.GetIntensity();
    // The text reads the number whenever it is built, so the number lives with the mode.
    mRoundNumber = S32String{mLastLevel + 1, 0, 0};
    const GUIArgumentEvaluator round = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&mRoundNumber));
    SetFEStringLabel(hud->m_RoundText.GetFEString(), "$VimboHUDMessageRound", &round, 1);
    hud->SendNamedMessage("SHOWROUNDTEXT");
    gAudioInterface.PlaySFX("level_up");
    gAudioInterface.PlaySFX("round_end");
    OnEvent(eGE_Do_SpinDevice);
    // From level 3, announced as round 4, the device no longer plays these actions.
    if (mLastLevel >= 3) {
        Device(0)->mPlayKrumpleActions = false;
    }
    mWantEndOfRound = false;
}

// Picks the component for the next bridge. VimboComponent::activators puts each type in a group,
// and a group already in use on the device is normally closed to further types. Returns
// eCompTypeCount when nothing can be added, so callers must test for that before using the result
// as a type or an index.
VimboComponent::ComponentType VimboGame::GetCompTypeToAdd() const {
    const VimboDevice* device = Device(0);
    bool taken[5] = {};
    for (const VimboComponent* component : device->mActiveComponentList) {
        // Groups outside 0 to 4 are ignored here, which keeps the index inside the array.
        const s32 group = VimboComponent::activators[component->GetType()];
        if (group >= 0 && group < 5) {
            taken[group] = true;
        }
    }
    // In turn play group 0 stays open until eCompTypeFreezeIt is active, even if another component
    // already uses that group.
    if (!mHeadToHeadMode && !device->IsComponentAlreadyActive(VimboComponent::eCompTypeFreezeIt)) {
        taken[0] = false;
    }
    s32 free[5];
    s32 freeCount = 0;
    for (s32 g = 0; g < 5; ++g) {
        if (!taken[g]) {
            free[freeCount++] = g;
        }
    }
    if (freeCount == 0) {
        return VimboComponent::eCompTypeCount;
    }
    // The group is drawn first and the type second, so a group with many types is no likelier than
    // one with few. If groups 1 and 3 are free, the list holds 1 and 3 with a count of 2, and the
    // draw picks a position in it.
    const s32 group = free[VimboRand(0, freeCount)];
    CT types[VimboComponent::eCompTypeCount];
    s32 typeCount = 0;
    for (s32 t = 0; t < VimboComponent::eCompTypeCount; ++t) {
        const CT type = static_cast<CT>(t);
        // A reopened group can still hold a type that is on the device, so active types are left
        // out one by one.
        if (VimboComponent::activators[t] == group && !device->IsComponentAlreadyActive(type)) {
            types[typeCount++] = type;
        }
    }
    return typeCount == 0 ? VimboComponent::eCompTypeCount : types[VimboRand(0, typeCount)];
}

// [SECTION] States

void VimboGame::StateBeginGame::Enter(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    mForceStartJuice = false;
    gKrumple.SetIdleState(KRP::eDEFAULT);
    mStartSFXTimer.CountDownSeconds(3.0f);
    // Cleared before SetTurnsTilNextPlayer gives the first player a fresh count.
    game->mTurnsTilNextPlayer = 0;
    game->mWaitingToChangePlayer = false;
    game->mNumPlayersWarmedUp = 0;
    game->mCorrectForCurrentLayout = 0;
    game->SetTurnsTilNextPlayer();
    game->mpBase->mSequencer.End();
    game->mStartedTimer = false;
    cFeVimboHud_Base* hud = Hud();
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        VimboPlayer::VimboPlayerScore* score = game->mpBase->mPlayers[i].mScoreManager;
        score->ResetAll();
        score->NotifyOfGameStart();
        if (hud != nullptr) {
            hud->SetPlayerScore(i, 0);
        }
    }
    // Runs after the scores are reset, so that the lives set by EnableLives are not wiped, and
    // before the ready screens, which depend on mHeadToHeadMode.
    game->UpdateOptions(game->mpBase->m_Options);
    if (hud != nullptr) {
        if (game->mHeadToHeadMode) {
            game->ShowPlayersReady(false, true);
            hud->SetAllPlayersInactive();
        } else {
            game->ShowPlayerReadyOrPadScreen();
            hud->SetActivePlayer(game->mpBase->mPlayerOrder.GetCurrentPlayerID());
        }
        game->mpBase->mHintsManager.Init(&hud->m_Hint);
    }
}

// Has to be called on each update, as it also runs the timer that asks for the start speech every
// three seconds while nobody presses.
bool VimboGame::StateBeginGame::ShouldStartGame(VimboGame* game) {
    mStartSFXTimer.Update();
    if (mStartSFXTimer.TimedOut()) {
        g_VimboSpeechManager.RequestEvent(eSpeechStart);
        mStartSFXTimer.CountDownSeconds(3.0f);
    }
    // A forced start wins over everything below, including a screen that is still showing.
    if (mForceStartJuice) {
        return true;
    }
    // A between-turns screen still up takes the press for itself.
    if (game->mShowingScreen) {
        return false;
    }
    // In turn play only the current player can start the match; in head-to-head play anyone taking
    // part can.
    if (!game->mHeadToHeadMode) {
        return Pressed(game->CurrentPlayer(), eButton1);
    }
    for (const VimboPlayer& player : game->mpBase->mPlayers) {
        if (player.GetPlayerType() != e_NO_TYPE && Pressed(&player, eButton1)) {
            return true;
        }
    }
    return false;
}

void VimboGame::StateBeginGame::Update(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    Vimbo* base = game->mpBase;
    // Input is read first, since ShouldStartGame tests the presses found here.
    for (VimboPlayer& player : base->mPlayers) {
        player.UpdateInput();
    }
    if (!ShouldStartGame(game)) {
        return;
    }
    cVimboSequencer& sequencer = base->mSequencer;
    // From here on the sequencer calls back into the mode, so the mode has to stay alive as long
    // as the sequencer can run.
    sequencer.Begin(MakeCallback(&VimboGame::SequencedEventTrigger, game));
    sequencer.m_PerBeatCallback = MakeCallback(&VimboGameBase::BeatEventTrigger, static_cast<VimboGameBase*>(game));
    sequencer.m_SectionChangedCallback = MakeCallback(&VimboGame::SectionChangedTrigger, game);
    VimboDevice* device = game->Device(0);
    Hybrid* deviceHybrid = base->GetPtrToDeviceHybrid(0)->GetpHybrid();
    // The device starts with this one component. Its device entity is passed for both entities,
    // whereas advanced components bring one of their own.
    device->AddComponent(VimboComponent::eCompTypeTwistIt, deviceHybrid, deviceHybrid,
                         base->GetPtrToComponentEffectBrisa(VimboComponent::eCompTypeTwistIt, 0));
    device->SetControllingPlayer(game->CurrentPlayer());
    // Holds only until the next state is entered, as the warm-up and play states install their own
    // turn callbacks.
    device->mTurnFinishedCallback = MakeCallback(&VimboGame::TurnSuccessGameplayCallback, game);
    device->DeviceDance(true);
    // The device keeps pointers to these two members of the mode and does not own them.
    device->mActionGenerator = &game->mActionGenerator;
    device->mIntensityController = &game->mIntensityController;
    game->mIntensityController.Reset();
    base->mHintsManager.BeginGame();
    // Marks that no level has been seen yet. At level 0, the first update of play finds 0 against
    // -1 and asks for a round, which announces round 1.
    game->mLastLevel = game->mLastMusicIntensity = -1;
    game->mWantEndOfRound = game->mWantToChangePlayer = game->mSectionChangedWhilstChangingPlayer = false;
    base->SetKrpIdleType(sequencer.GetMusicGenre());
    // Starts each match with no component taught; StateUpdateBridge::Enter sets these one at a
    // time.
    for (bool& warmed : game->mWarmedUpComponents) {
        warmed = false;
    }
    PlatformTrace("Vimbo: play begins, %s\n", game->mSkipTutorial ? "timed" : "turns");
    if (game->mSkipTutorial) {
        game->AddAllBasicComponents();
        game->OnEvent(eGE_Finished_BeginGame);
    } else {
        game->OnEvent(eGE_Do_Warmup);
    }
}

void VimboGame::StateUpdateWarmUp::Enter(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    VimboDevice* device = game->Device(0);
    // A miss in warm-up goes to the bridge handler, so practice costs no lives.
    device->SetMode(VimboDevice::eDeviceModeWarmUp, MakeCallback(&VimboGame::TurnFailBridgeCallback, game));
    device->mTurnFinishedCallback = MakeCallback(&VimboGame::TurnSuccessBridgeCallback, game);
    game->mpBase->mSequencer.BeginTutorialMusic();
    ShowWarmUpMessage();
    mCorrectForCurrentComponent = 0;
}

void VimboGame::StateUpdateWarmUp::Update(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    VimboDevice* device = game->Device(0);
    bool warmedUp = false;
    // The skip button adds the remaining basic components at once, so the device ends up as it
    // would after a full warm-up.
    if (Pressed(game->CurrentPlayer(), eButton4)) {
        game->AddAllBasicComponents();
        warmedUp = true;
    }
    // One success per component is enough. If eCompTypeShoutIt is at the back of the list the set
    // is complete; otherwise the next component joins and the count starts over.
    if (!warmedUp && mCorrectForCurrentComponent == 1) {
        const std::deque<CT> types = device->GetCurrentComponentTypes();
        if (!types.empty() && types.back() == VimboComponent::eCompTypeShoutIt) {
            warmedUp = true;
        } else {
            game->AddComponent(false);
            mCorrectForCurrentComponent = 0;
        }
    }
    if (warmedUp) {
        game->mNumPlayersWarmedUp += 1;
        // With two players, the first to finish makes the count 1, below 2, so the next player
        // warms up; the second makes it 2 and play begins.
        if (game->mNumPlayersWarmedUp < game->PlayerCount()) {
            game->OnEvent(eGE_Quickchange_Player_Warmup);
            // The next player starts from the single opening component, not from the full set
            // built up so far.
            device->RemoveAllComponents(true);
            Hybrid* deviceHybrid = game->mpBase->GetPtrToDeviceHybrid(0)->GetpHybrid();
            device->AddComponent(VimboComponent::eCompTypeTwistIt, deviceHybrid, deviceHybrid,
                                 game->mpBase->GetPtrToComponentEffectBrisa(VimboComponent::eCompTypeTwistIt, 0));
            mCorrectForCurrentComponent = 0;
        } else {
            game->OnEvent(eGE_Finished_Warmup);
        }
    }
    game->UpdatePlayers();
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        game->Device(i)->SetAnimSpeed(game->mpBase->mSequencer.m_RelativeSpeed);
        game->Device(i)->Update();
    }
}

void VimboGame::StateUpdateWarmUp::Exit(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    // Credits whoever is current when the state is left, so the turn order must not move before
    // this runs. A skipped warm-up is credited in the same way.
    MarkWarmedUp(game->CurrentPlayer(), VimboComponent::eCompTypeTwistIt, VimboComponent::eCompTypeShoutIt);
    SetPrompt(BUTTONPROMPTPARAMS_DEFAULT);
    game->Device(0)->ForceGestureHintFadeOut();
    game->Device(0)->ClearActions();
}

// Shows one advanced component at a time by clearing the others first. The type is remembered
// because Update steps on from it.
void VimboGame::StateUpdateWarmUpAdvanced::ShowAdvanced(VimboGame* game, CT type) {
    VimboDevice* device = game->Device(0);
    device->RemoveAllAdvancedComponents(true);
    Hybrid* deviceHybrid = game->mpBase->GetPtrToDeviceHybrid(0)->GetpHybrid();
    device->AddComponent(type, deviceHybrid, game->mpBase->GetPtrToComponentHybrid(type, 0), game->mpBase->GetPtrToComponentEffectBrisa(type, 0));
    mLastCompTypeAdded = type;
}

void VimboGame::StateUpdateWarmUpAdvanced::Enter(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    VimboDevice* device = game->Device(0);
    device->SetMode(VimboDevice::eDeviceModeWarmUp, MakeCallback(&VimboGame::TurnFailBridgeCallback, game));
    device->mTurnFinishedCallback = MakeCallback(&VimboGame::TurnSuccessBridgeCallback, game);
    // The basic components go on first, as this warm-up teaches only the advanced ones.
    game->AddAllBasicComponents();
    ShowAdvanced(game, VimboComponent::eCompTypeFlickIt);
    game->mpBase->mSequencer.BeginTutorialMusic();
    ShowWarmUpMessage();
    mCorrectForCurrentComponent = 0;
}

void VimboGame::StateUpdateWarmUpAdvanced::Update(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    VimboDevice* device = game->Device(0);
    if (Pressed(game->CurrentPlayer(), eButton4)) {
        ProgressToNextState(game);
    } else if (mCorrectForCurrentComponent == 1) {
        const std::deque<CT> types = device->GetCurrentComponentTypes();
        // The remembered type is tested as well as the list, because stepping on from
        // eCompTypeFreezeIt would leave the range being taught.
        if ((!types.empty() && types.back() == VimboComponent::eCompTypeFreezeIt) || mLastCompTypeAdded == VimboComponent::eCompTypeFreezeIt) {
            ProgressToNextState(game);
        } else {
            // Adding one relies on the advanced types from eCompTypeFlickIt to eCompTypeFreezeIt
            // being consecutive in the enum.
            ShowAdvanced(game, static_cast<CT>(mLastCompTypeAdded + 1));
            mCorrectForCurrentComponent = 0;
        }
    }
    game->UpdatePlayers();
    device->SetAnimSpeed(game->mpBase->mSequencer.m_RelativeSpeed);
    device->Update();
    game->UpdateKrumpleIdle();
}

void VimboGame::StateUpdateWarmUpAdvanced::ProgressToNextState(VimboGame* game) {
    game->mNumPlayersWarmedUp += 1;
    // Takes the advanced components off again in both cases: the next player starts afresh, and
    // play begins with the basic set to which bridges add.
    game->Device(0)->RemoveAllAdvancedComponents(true);
    if (game->mNumPlayersWarmedUp < game->PlayerCount()) {
        game->OnEvent(eGE_Quickchange_Player_Warmup);
        mCorrectForCurrentComponent = 0;
    } else {
        game->OnEvent(eGE_Finished_Warmup);
    }
}

void VimboGame::StateUpdateWarmUpAdvanced::Exit(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    MarkWarmedUp(game->CurrentPlayer(), 0, VimboComponent::eCompTypeCount - 1);
    // Tells later bridges that these types need no teaching, so they add the component and let
    // play go on.
    for (bool& warmed : game->mWarmedUpComponents) {
        warmed = true;
    }
    SetPrompt(BUTTONPROMPTPARAMS_DEFAULT);
    game->Device(0)->ForceGestureHintFadeOut();
    game->Device(0)->ClearActions();
}

void VimboGame::StateUpdatePlay::Enter(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    VimboDevice* device = game->Device(0);
    // Both warm-ups start the tutorial music, so play has to end it however it was reached.
    game->mpBase->mSequencer.EndTutorialMusic();
    if (game->mHeadToHeadMode) {
        device->SetMode(VimboDevice::eDeviceModeConcurrentPlay, MakeCallback(&VimboGame::TurnFailHeadToHeadCallback, game));
        device->mTurnFinishedCallback = MakeCallback(&VimboGame::TurnSuccessHeadToHeadCallback, game);
        device->mActionPerformedCallback = MakeCallback(&VimboGame::ActionSuccessHeadToHeadCallback, game);
        device->mAllowFailGuestures = false;
    } else {
        device->SetMode(VimboDevice::eDeviceModePlaying, MakeCallback(&VimboGame::TurnFailEliminatePlayerCallback, game));
        device->mTurnFinishedCallback = MakeCallback(&VimboGame::TurnSuccessGameplayCallback, game);
        device->mActionPerformedCallback =
            MakeCallback(&VimboGameBase::ActionSuccessGameplayCallback, static_cast<VimboGameBase*>(game));
    }
    game->ShowScores(game->mUseStreak);
    // StateUpdateBridge::Enter takes 0 as the sign that a new bridge begins, so the count left by
    // a warm-up or an earlier bridge must be cleared.
    game->mNumPlayersWarmedUp = 0;
}

void VimboGame::StateUpdatePlay::Update(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    VimboDevice* device = game->Device(0);
    const s32 level = game->mIntensityController.GetLevel();
    // A new level asks for a round end, except when the current player already has enough correct
    // actions to win.
    if (level != game->mLastLevel) {
        game->mLastLevel = level;
        const VimboPlayer* current = game->CurrentPlayer();
        if (current != nullptr && current->mScoreManager->mTotalCorrectActions < kWinningActions) {
            game->mWantEndOfRound = true;
        }
    }
    game->UpdateKrumpleIdle();
    if (game->mWantEndOfRound) {
        // Ends the round here only if the music intensity is unchanged since the last round or a
        // section boundary was missed during a change of player. Otherwise play goes on and
        // SectionChangedTrigger ends it.
        if (game->mIntensityController.GetIntensity() == game->mLastMusicIntensity || game->mSectionChangedWhilstChangingPlayer) {
            game->mSectionChangedWhilstChangingPlayer = false;
            game->UpdateRound();
            return;
        }
    }
    game->UpdatePlayers();
    const s32 components = static_cast<s32>(device->mActiveComponentList.size());
    const s32 intensity = device->mIntensityController != nullptr ? device->mIntensityController->GetIntensity() : 0;
    // The harder the music, the sooner a component is due. Intensity 0 gives 6, so the seventh
    // success triggers it; intensity 2 gives 4, so the fifth does; from intensity 5 up the limit
    // stays at 1 and the second success is enough.
    const s32 w = std::max(1, 6 - intensity);
    if (game->mEnableAdvancedComponents && game->mCorrectForCurrentLayout > w) {
        if (components < kMaxComponents) {
            game->OnEvent(eGE_Do_Bridge);
            return;
        }
        // On a full device one advanced component is taken off instead. The success count is left
        // alone, so once there is room a later update raises the bridge.
        device->RemoveRandomAdvancedComponent();
    }
    device->SetAnimSpeed(game->mpBase->mSequencer.m_RelativeSpeed);
    device->Update();
    if (game->mHeadToHeadMode) {
        game->UpdateClock();
        game->CheckForTimerEndGame();
        // The clock may have ended the match and changed the state, and nothing more of play
        // should run then.
        if (!game->IsCurrent(*this)) {
            return;
        }
    }
    // Tries again a change of player that OnEvent put off.
    if (game->mWantToChangePlayer) {
        game->OnEvent(eGE_Quickchange_Player_Play);
    }
}

void VimboGame::StateRotatingDevice::Enter(VimboGameBase* mode) {
    VimboDevice* device = mode->Device(0);
    mTurnTimer.CountDownMs(0);
    mRotationPower = kSpinPower;
    // No fail callback is needed, as a spin asks nothing of the players.
    device->SetMode(VimboDevice::eDeviceModeRotating, Callback0<void>());
    device->StartRotationEffect();
}

// Measures how far the device is past its last whole turn: 3.25 turns leave 0.25. A device just
// short of a whole turn, say at 2.98, leaves 0.98 and has to go on. The spin power must also have
// nearly run out, so passing through the right position at speed does not count.
bool VimboGame::StateRotatingDevice::IsCorrectlyOriented(const VimboDevice& device) const {
    const float turns = device.mDeviceRotation / kTurn;
    const float fraction = turns - std::trunc(turns);
    return fraction < kOrientedBelow && mRotationPower < kOrientedBelow;
}

void VimboGame::StateRotatingDevice::Update(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    VimboDevice* device = game->Device(0);
    game->UpdatePlayers();
    if (!(IsCorrectlyOriented(*device) && mRotationPower <= 0.0f)) {
        // The power fades by a fixed amount per update and stops at 0, after which kSpinStep alone
        // creeps the device round to its position. That step must be no larger than the accepted
        // range, or the device could jump over it.
        device->mDeviceRotation += kSpinStep + mRotationPower;
        mRotationPower = std::max(0.0f, mRotationPower - kSpinPowerStep);
    } else {
        device->EndRotationEffect();
    }
    mTurnTimer.Update();
    const bool timeUp = mTurnTimer.m_Time == 0;
    UpdateSpinSFX();
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        game->Device(i)->SetAnimSpeed(game->mpBase->mSequencer.m_RelativeSpeed);
        game->Device(i)->Update();
    }
    if (timeUp && IsCorrectlyOriented(*device)) {
        game->OnEvent(eGE_Finished_SpinDevice);
    }
}

// Each sound is started only if it is not already playing, since this runs on every update. Above
// a power of 0.5 the loop plays; at or below it the slowing sound takes over and stops the loop.
void VimboGame::StateRotatingDevice::UpdateSpinSFX() const {
    if (mRotationPower > 0.5f) {
        if (!gAudioInterface.IsSFXPlaying("vimbo_spin_loop")) {
            gAudioInterface.StopSFX("vimbo_spin_slow_down");
            gAudioInterface.PlaySFX("vimbo_spin_loop");
        }
    } else if (!gAudioInterface.IsSFXPlaying("vimbo_spin_slow_down")) {
        gAudioInterface.StopSFX("vimbo_spin_loop");
        gAudioInterface.PlaySFX("vimbo_spin_slow_down");
    }
}

// Ends the effect even if the state is left before the device has come to rest.
void VimboGame::StateRotatingDevice::Exit(VimboGameBase* mode) { mode->Device(0)->EndRotationEffect(); }

void VimboGame::StateUpdateBridge::Enter(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    Vimbo* base = game->mpBase;
    VimboDevice* device = game->Device(0);
    device->SetMode(VimboDevice::eDeviceModeBridge, MakeCallback(&VimboGame::TurnFailBridgeCallback, game));
    device->mTurnFinishedCallback = MakeCallback(&VimboGame::TurnSuccessBridgeCallback, game);
    // Only the first player of a bridge picks and adds a component. Later players enter with a
    // count above 0 and practise the one already there.
    if (game->mNumPlayersWarmedUp == 0) {
        mCorrectForCurrentComponent = 0;
        const CT type = game->GetCompTypeToAdd();
        if (type == VimboComponent::eCompTypeCount) {
            // No free group: nothing joins, and the bridge ends at its next update.
            game->mNumPlayersWarmedUp = game->PlayersInOrder();
        } else {
            // In head-to-head play everyone meets the component at the same time, so all taking
            // part are credited; in turn play only the current player is.
            if (game->mHeadToHeadMode) {
                for (const VimboPlayer& player : base->mPlayers) {
                    if (player.GetPlayerType() != e_NO_TYPE) {
                        MarkWarmedUp(&player, type, type);
                    }
                }
            } else {
                MarkWarmedUp(game->CurrentPlayer(), type, type);
            }
            Hybrid* deviceHybrid = base->GetPtrToDeviceHybrid(0)->GetpHybrid();
            device->AddComponent(type, deviceHybrid, base->GetPtrToComponentHybrid(type, 0), base->GetPtrToComponentEffectBrisa(type, 0));
            // A type is taught once per match. If it is known already, the count is set to the
            // whole turn order, so the test in Update finds nobody left to wait for: with 3
            // players it sees 4 against 3.
            if (game->mWarmedUpComponents[type]) {
                mCorrectForCurrentComponent = 0;
                game->mNumPlayersWarmedUp = game->PlayersInOrder();
            } else {
                game->mWarmedUpComponents[type] = true;
            }
        }
    }
    // Starts the count towards the next bridge from zero, whether or not a component was added.
    game->mCorrectForCurrentLayout = 0;
}

void VimboGame::StateUpdateBridge::Update(VimboGameBase* mode) {
    VimboGame* game = Self(mode);
    if (mCorrectForCurrentComponent == 0) {
        game->mNumPlayersWarmedUp += 1;
        // Head-to-head play has no turns to pass round, so one pass ends the bridge whatever the
        // count.
        if (game->mNumPlayersWarmedUp >= game->PlayersInOrder() || game->mHeadToHeadMode) {
            game->OnEvent(eGE_Finished_Bridge);
            return;
        }
        game->OnEvent(eGE_Quickchange_Player_Bridge);
        mCorrectForCurrentComponent = 0;
        return;
    }
    game->UpdatePlayers();
    // Every device is updated, each at the speed of the music, so animation stays in step with the
    // sequencer.
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        game->Device(i)->SetAnimSpeed(game->mpBase->mSequencer.m_RelativeSpeed);
        game->Device(i)->Update();
    }
}
