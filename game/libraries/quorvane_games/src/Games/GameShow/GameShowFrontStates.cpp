/*
 * Runs the start of the show and the decision taken between rounds. The introduction is a chain of
 * sub-states stepped by Update, held at two points by flags that the mascot's callbacks clear. The
 * playing state ranks the board scores, then either switches state itself or puts up a message
 * panel whose answer does the switching. Whatever the next state needs is stored in the stage
 * first, because that state is entered inside the switch.
 */
#include "Games/GameShow/GameShowFrontStates.h"

#include <iterator>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowMessageScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowTvScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeIntroducePlayers.h"
#include "Games/GameShow/GameShowGame.h"
#include "DPR/GamePod.h"
#include "Krumple/KRP.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "hybrid_system/Hybrid.h"
#include "random_number_manager/RandomNumberManager.h"

using namespace GameShowCommon;

namespace {

using Crowd = GameShowCrowd;
using Intro = IntroducingGameShowState;

const char* const KRUMPLE_PLAYER_INTRO_ANIMS[] = {"game_show_krp_avatar_intro_01", "game_show_krp_avatar_intro_02",
                                                  "game_show_krp_avatar_intro_03"};
const char* const KRUMPLE_PLAYER_REACT_ANIMS[] = {"game_show_krp_avatar_react_01", "game_show_krp_avatar_react_02",
                                                  "game_show_krp_avatar_react_03", "game_show_krp_avatar_react_04"};
// The introductions' camera by player count; one player has none.
const char* const kIntroductionCameras[] = {nullptr, nullptr, "game_show_2_avatar_intro_cam", "game_show_3_avatar_intro_cam",
                                            "game_show_4_avatar_intro_cam"};
constexpr const char* kCloseUpCamera = "game_show_krp_closeup_01_cam";
constexpr f32 kOpeningEndShare = 0.9f;
constexpr f32 kWheelIntroLeaveShare = 0.5f;
constexpr f32 kPlayerIntroCueSeconds = 0.5f;

// Pick indexes a table with this result, so hi has to lie outside the range: for three entries,
// Rand(0, 3) must give 0 to 2. Without a manager the answer is lo, which makes Pick return the
// first entry.
s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

template <std::size_t N>
const char* Pick(const char* const (&table)[N]) {
    return table[Rand(0, static_cast<s32>(N))];
}

bool IsMascotPlaying() { return gKrumple.mState == KRP::ePLAYING_ANIM; }

void PlayMusic(const char* track) { gAudioInterface.SetCustomMusicTrackAndPlay(MUSIC_PROJECT_TITLE, track); }

// One timer for every introduction, whichever stage runs it.
GameTimer& TimeTillIntroduction() {
    // The countdown outlives any one stage, so Update restarts it at INITIAL_INTRO_DELAY before
    // the first introduction instead of relying on what is left in it.
    static GameTimer timer;
    return timer;
}

}  // namespace

// [SECTION] Introducing

void IntroducingGameShowState::Enter(GameShowGame* stage) {
    // Raised before the animation is tried, since the failure branch below clears it at once;
    // raised afterwards it would stay up and hold the opening for good.
    mbWaitingForKrumpleIntroAnimToFinish = true;
    gKrumple.SetIdleAnimations(gGameShowIdleAnimations);
    if (gKrumple.PlayAnimation("game_show_krp_intro_01", false, false)) {
        gKrumple.mAnimationCompleteCallback = MakeCallback(&KrumpleIntroAnimationComplete, stage);
    } else {
        KrumpleIntroAnimationComplete(stage);
    }
    // The opening's events are told apart by swapping callbacks: the first only installs
    // TriggerStairsCallback, and the second opens the stairs.
    gKrumple.SetCCTCallbackEventCallback(MakeCallback(&AnnounceKrumpleCallback, stage));
    stage->StartCameraAnimation("game_show_intro_cam");
    stage->mWhirligo.PlayOpenAnimation();
    PlayMusic("Gameshow_Intro");
    gAudioInterface.SetCustomMusicTrackAndCue(MUSIC_PROJECT_TITLE, "Gameshow_Player_Intro", kPlayerIntroCueSeconds);
    mPlayerBeingIntroducedIdx = 0;
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
    mSubState = eSS_WaitingForOpeningAnimationToFinish;
}

void IntroducingGameShowState::Update(GameShowGame* stage) {
    switch (mSubState) {
        case eSS_WaitingForOpeningAnimationToFinish:
            UpdateOpening(stage);
            break;
        case eSS_KrumpleIntroducingPlayers:
            if (!mWaitingForKrumpleEvent) {
                mSubState = eSS_PlayersPlayingIntroAnims;
                const s32 players = stage->GetNumPlayers();
                // The table covers 0 to 4 players, with null for 0 and 1, so a lone player keeps
                // the close-up already set.
                if (players >= 0 && players < static_cast<s32>(std::size(kIntroductionCameras)) && kIntroductionCameras[players] != nullptr) {
                    stage->StartCameraAnimation(kIntroductionCameras[players]);
                }
                TimeTillIntroduction().CountDownSeconds(INITIAL_INTRO_DELAY);
            }
            break;
        case eSS_PlayersPlayingIntroAnims:
            UpdateIntroductions(stage);
            break;
        case eSS_KrumpleReactingToPlayers:
            if (!IsMascotPlaying()) {
                mSubState = eSS_WaitingForPlayersToMoveToStart;
                stage->SwitchToEndOfCameraAnimation("game_show_intro_cam");
                PlayMusic("Gameshow_Player_Stop");
            }
            break;
        case eSS_WaitingForPlayersToMoveToStart:
            mSubState = eSS_KrumpleIntroducingWheel;
            gKrumple.PlayAnimation("game_show_krp_start_game_01", false, false);
            break;
        // A mascot that is not playing also ends this step, so an animation that failed to start
        // does not hold up the show.
        case eSS_KrumpleIntroducingWheel:
            // The wheel's introduction is left half-way through.
            if (!IsMascotPlaying() || gKrumple.GetProportionOfCurAnimationElapsed() > kWheelIntroLeaveShare) {
                stage->HidePlayerHUD();
                mSubState = eSS_Finished;
                stage->SwitchState(&stage->mPlayTutorialVideoState);
            }
            break;
        case eSS_Finished:
            break;
    }
}

// The opening is over when the camera has stopped blending and the completion callback has run;
// until then, each update past 90% of the animation asks for the close-up.
void IntroducingGameShowState::UpdateOpening(GameShowGame* stage) {
    if (gKrumple.GetProportionOfCurAnimationElapsed() > kOpeningEndShare) {
        stage->SwitchToEndOfCameraAnimation(kCloseUpCamera);
    }
    if (stage->IsCameraBlending() || mbWaitingForKrumpleIntroAnimToFinish) {
        return;
    }
    mSubState = eSS_KrumpleIntroducingPlayers;
    stage->mCrowd.SetState(Crowd::eS_Quiet, Crowd::eS_Quiet, false);
    stage->SwitchToEndOfCameraAnimation(kCloseUpCamera);
    gKrumple.PlayAnimation(Pick(KRUMPLE_PLAYER_INTRO_ANIMS), false, false);
    // The flag goes up before the new callback is installed, so an early event is not overwritten.
    // The new callback also replaces whatever is left of the stairs chain.
    mWaitingForKrumpleEvent = true;
    gKrumple.SetCCTCallbackEventCallback(MakeCallback(&WatingOnKrumpleEventCallback, this));
    TurnOffTunnelEffect();
}

// Each expiry of the timer introduces one player or, with none left, moves on to the mascot's
// reaction. With two players the close-ups come at about 0.1 s and 3.1 s and the reaction at about
// 6.1 s, so the last player gets a full gap too.
void IntroducingGameShowState::UpdateIntroductions(GameShowGame* stage) {
    if (cFeIntroducePlayers* hud = stage->GetPlayerHUD(); hud != nullptr && !hud->IsBusy()) {
        hud->Outro();
    }
    GameTimer& timer = TimeTillIntroduction();
    timer.Update();
    if (timer.m_State != GameTimer::STATE_STOPPED) {
        return;
    }
    timer.CountDownSeconds(INTRO_DELAY);
    if (mPlayerBeingIntroducedIdx < stage->GetNumPlayers()) {
        stage->StartPlayerCloseUpCameraAndPlayerAnimation(mPlayerBeingIntroducedIdx, GameShowPlayingPiece::eA_Wave);
        ++mPlayerBeingIntroducedIdx;
        gAudioInterface.PlaySFX("klaxon_ident");
        // Replay is asked for because the crowd may still be in the cheer for the previous player;
        // without it a later introduction could pass with no new cheer.
        stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Invalid, true);
        return;
    }
    // No replay this time: if the crowd is already cheering, only the state it falls back to
    // changes, here to clapping.
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
    mSubState = eSS_KrumpleReactingToPlayers;
    if (cFeIntroducePlayers* hud = stage->GetPlayerHUD()) {
        hud->Outro();
    }
    stage->SwitchToEndOfCameraAnimation(kCloseUpCamera);
    gKrumple.PlayAnimation(Pick(KRUMPLE_PLAYER_REACT_ANIMS), false, false);
}

void IntroducingGameShowState::Exit(GameShowGame* stage) { stage->mGUIScreen.Clear(); }

void IntroducingGameShowState::KrumpleIntroAnimationComplete(GameShowGame* stage) {
    stage->mIntroducingGameShowState.mbWaitingForKrumpleIntroAnimToFinish = false;
}

// An event that arrives after the introduction was left is dropped, so it cannot replace a
// callback installed by a later state.
void IntroducingGameShowState::AnnounceKrumpleCallback(GameShowGame* stage) {
    if (stage->GetCurrentState() == &stage->mIntroducingGameShowState) {
        gKrumple.SetCCTCallbackEventCallback(MakeCallback(&TriggerStairsCallback, stage));
    }
}

void IntroducingGameShowState::TriggerStairsCallback(GameShowGame* stage) {
    if (stage->GetCurrentState() == &stage->mIntroducingGameShowState) {
        stage->PlayStairsAnimation(GameShowGame::eSA_OpenStairs);
    }
}

void IntroducingGameShowState::WatingOnKrumpleEventCallback(IntroducingGameShowState* self) { self->mWaitingForKrumpleEvent = false; }

void IntroducingGameShowState::TurnOffTunnelEffect() {
    HybridRef tunnel;
    tunnel.Register("Tunnel_Stars");
    // Its lighting effect goes off; the entity stays.
    cHybridScriptBase::SetBrisaEffectOn(tunnel, false);
    tunnel.UnRegister();
}

// [SECTION] Playing

void PlayingGameShowState::Update(GameShowGame* stage) {
    // Within this class only Enter resets the pointer, so the board stays paused until the panel's
    // answer switches state.
    if (mpMsgScreen != nullptr) {
        return;
    }
    if (mbShowingHighShotBeforeEndGame) {
        if (!stage->IsCameraBlending() && !stage->IsCameraSwipeInProgress()) {
            ShowMessageScreen(stage, "$GameShowHUDStartEndGame", &EndGameMessageScreenResult);
        }
        return;
    }
    if (stage->IsCameraBlending()) {
        return;
    }
    stage->UpdateGameShowResults();
    const GameShowResults& standing = stage->mGameShowResults;
    if (stage->mCurBoardSectorIdx >= GameShowBoard::kNodesPerTrack / GameShowBoard::kNodesPerSector) {
        stage->StartCameraSwipe(GameShowGame::ECameraType_Animation, "game_show_board_position_cam", 0.0f);
        stage->mCrowd.SetState(Crowd::eS_Clapping, Crowd::eS_Quiet, false);
        mbShowingHighShotBeforeEndGame = true;
        return;
    }
    // Index of the sector's last node. If a sector had 10 nodes, sector 0 would end at 9 and
    // sector 1 at 19.
    const s32 sectorEnd = GameShowBoard::kNodesPerSector * (stage->mCurBoardSectorIdx + 1) - 1;
    const GameShowResults::PlayerResult& leader = standing.GetResult(0);
    // Below the last node the wheel is spun again. At or past it the sector goes to a leader who
    // is alone or strictly ahead; equal top scores lead to a tie-break.
    if (leader.mPlayerScore < sectorEnd) {
        stage->SwitchState(&stage->mSpinningWheelState);
    } else if (standing.GetNumPlayers() < 2 || leader.mPlayerScore > standing.GetResult(1).mPlayerScore) {
        stage->mGivingSectorToPlayerState.mWinnerOfSectorIdx = leader.mPlayerIdx;
        stage->SwitchState(&stage->mGivingSectorToPlayerState);
    } else {
        ShowMessageScreen(stage, "$GameShowHUDStartTieBreaker", &TieBreakerMessageScreenResult);
    }
}

// result runs either from the panel's answer or, without a panel, before this returns. In the
// second case the state has already changed, so callers must do nothing more with the old one.
void PlayingGameShowState::ShowMessageScreen(GameShowGame* stage, const char* label, void (*result)(GameShowGame*)) {
    auto* screen = stage->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowMessageScreen>("GameShowMessageScreen.fng"));
    stage->StartCameraAnimation(Rand(0, 2) == 0 ? "game_show_audience_info_screen_cam" : "game_show_audience_info_screen_long_cam");
    PlayMusic("Gameshow_End_of_round_Stop");
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Quiet, false);
    // A panel that never came cannot answer: the show goes on at once.
    if (screen == nullptr || screen->GetPackage() == nullptr) {
        stage->mGUIScreen.Clear();
        result(stage);
        return;
    }
    mpMsgScreen = screen;
    screen->mCallback = MakeCallback(result, stage);
    SetShownText(screen->mInformationText, label);
}

// The reason is written before the switch because it later decides who gets lives and which scores
// screen is built.
void PlayingGameShowState::TieBreakerMessageScreenResult(GameShowGame* stage) {
    stage->mReasonForMiniGame = eRFMG_ResolvingTie;
    stage->SwitchState(&stage->mWaitingForMiniGameToBeChosenState);
}

// With this reason the round is reported as the mystery category, and each player's lives follow
// the sectors won.
void PlayingGameShowState::EndGameMessageScreenResult(GameShowGame* stage) {
    stage->mReasonForMiniGame = eRFMG_ResolvingEndGame;
    stage->SwitchState(&stage->mWaitingForMiniGameToBeChosenState);
}
