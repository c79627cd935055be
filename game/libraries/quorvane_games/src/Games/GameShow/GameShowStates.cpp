/*
 * Drives the stage of the game show from the information board through the round, its scores and
 * the moving of the pieces to the sector's heart, the winner's reward, the podium and the tutorial
 * video. A state does its setup in Enter, advances its own sub-states and timers in Update, and
 * hands over with the stage's SwitchState; Exit gives back screens, entities and sounds. The
 * states share data through the stage: the last round's results, the overall standing, the reason
 * for the round and the current sector. Screen callbacks are static and reach their state through
 * the stage.
 */
#include "Games/GameShow/GameShowStates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "audio/AudioHelper.h"
#include "DPR/AchievementManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowBonusSquares.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowPlayerMessageScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowTvScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeIntroducePlayers.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeMiniGameInfoHUD.h"
#include "Frontend/quorvane_screen_implementation/SizzleVideoFlow.h"
#include "Games/GameShow/GameShowGame.h"
#include "Games/GameShow/GameShowUtils.h"
#include "Krumple/KRP.h"
#include "Maths/cQuat.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneRailCamera.h"
#include "StreamManager.h"
#include "Wii/Pointer.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/groper/PluginGroper.h"
#include "presentation/AnimManager/AnimManager.h"
#include "random_number_manager/RandomNumberManager.h"

using namespace GameShowCommon;

namespace {

using Crowd = GameShowCrowd;
using Piece = GameShowPlayingPiece;

constexpr f32 kPi = 3.14159265358979323846f;
constexpr f32 kTwoPi = 2.0f * kPi;
constexpr s32 kSectorNodes = GameShowBoard::kNodesPerSector;
constexpr s32 kMaxPlayers = GameShowGame::kMaxPlayers;
// The studio's value variable that turns the centre of the set to the TV screens.
constexpr const char* kCentreVariable = "GAMESHOW_CENTRE";
// Compared with a squared distance, so the camera counts as arrived within about 0.32 units of its
// target.
constexpr f32 kArrivedSquared = 0.1f;
// Both heights are added in turn: the heart starts 2 above the board and its first control point
// lies 6 above that, so 8 above the board.
constexpr f32 kHeartStartHeight = 2.0f;
constexpr f32 kHeartControlHeight = 6.0f;

// The seat's colour on the board's markers.
constexpr GameShowBoard::eHighlightType kSeatHighlights[kMaxPlayers] = {GameShowBoard::eHLT_Red, GameShowBoard::eHLT_DarkBlue,
                                                                        GameShowBoard::eHLT_Yellow, GameShowBoard::eHLT_Green};

void PlayMusic(const char* track) { gAudioInterface.SetCustomMusicTrackAndPlay(MUSIC_PROJECT_TITLE, track); }

// Delays of the music cued after the information board and after the tutorial video.
constexpr f32 kSliceStartCueSeconds = 0.25f;
constexpr f32 kGotoWheelCueSeconds = 0.5f;

bool TimerStopped(const GameTimer& timer) { return timer.m_State == GameTimer::STATE_STOPPED; }

// The timer's m_Time is in thousandths, so 1500 reads as 1.5. A stopped timer reads as 0 whatever
// m_Time still holds.
f32 SecondsLeft(const GameTimer& timer) { return TimerStopped(timer) ? 0.0f : static_cast<f32>(timer.m_Time) / 1000.0f; }

// A camera animation on the stage camera with rail following off.
void PlayStageCameraAnimation(GameShowGame* stage, const char* name) { stage->StartCameraAnimation(name); }

void SetRailFollowing(GameShowGame* stage, bool on) {
    if (stage->mpGameShowCamera != nullptr) {
        stage->mpGameShowCamera->EnableRailCam(on);
    }
}

// The value plugin `index` of the named entity gets the value; nothing without the entity or plugin.
void SetEntityVariable(const char* entityName, u32 index, u32 value) {
    // The reference lives for this one call, so whichever lookup fails, control still reaches the
    // UnRegister at the end.
    HybridRef ref;
    ref.Register(entityName);
    if (Hybrid* entity = ref.GetpHybrid()) {
        if (auto* groper = static_cast<PluginGroper*>(gHybridManager.GetpPluginIndexed(entity, ePLUGIN_GROPER, index))) {
            groper->SetValue(value);
        }
    }
    ref.UnRegister();
}

void SetStudioCentre(u32 value) { SetEntityVariable("Theme", 1, value); }

// The streamed applause stops; its slot is freed by the audio facade once it has stopped. The facade
// gives the emitter back as soon as the applause ends by itself, so it is stopped by its sound through
// the facade, never through the pointer kept.
void StopApplause(audio::IEmitter*& applause) {
    if (applause != nullptr) gAudioInterface.StopStreamedSoundEffect("game_show", "Applause_loop");
    applause = nullptr;
}

// The locator's matrix, when the studio has it.
bool GetInfoScreenLocator(cMatrix& out) {
    // The matrix is copied out while the reference is registered; out is left untouched when the
    // locator is missing, so callers must test the result.
    HybridRef ref;
    ref.Register("InfoScreenLocator");
    const Hybrid* locator = ref.GetpHybrid();
    if (locator != nullptr) {
        out = locator->mPosition;
    }
    ref.UnRegister();
    return locator != nullptr;
}

// A screen whose package did not load is skipped, which lets callers pass whatever SetPackage gave
// them.
void PlaceScreen(cFeBase* screen, const cMatrix& where, f32 scale) {
    FEPackage* package = screen != nullptr ? screen->GetPackage() : nullptr;
    if (package != nullptr) {
        AddFengScreenToWorld(package, package->GetFirstObject(), where, scale);
    }
}

void MascotOnAtTheOrigin() {
    gKrumple.SetOn(true);
    cMatrix identity;
    identity.BuildIdentity();
    gKrumple.SetPositionWithCut(identity);
}

// The piece's place in the world: its model, else its node.
cVector PiecePosition(const GameShowGame* stage, s32 player) {
    const Piece& piece = stage->mPlayingPieces[player];
    cVector position(0.0f, 0.0f, 0.0f);
    // With neither a model position nor a node the result stays at the origin.
    if (!piece.GetModelPosition(position) && piece.mpBoard != nullptr) {
        if (const GameShowBoard::GameShowBoardNode* node = piece.mpBoard->GetNode(piece.mBoardTrackIdx, piece.mCurNodeIdx)) {
            position = node->mPosition;
        }
    }
    return position;
}

// Aims the stage camera at a point of the board seen from round the set at `angle`.
void AimCamera(GameShowGame* stage, f32 angle, f32 height, bool snap) {
    using R = ShowingMiniGameResultsState;
    // Angles run round the vertical axis with sine on x and cosine on z, matching the atan2(x, z)
    // used by the callers: angle 0 lies on +z and a quarter turn on +x. The look point and the
    // camera each have their own offset from the player's angle and their own radius.
    const f32 a = angle + R::TARGET_POS_ANGLE_DIFF_FROM_PLAYER;
    const f32 c = angle + R::CAMERA_POS_ANGLE_DIFF_FROM_PLAYER;
    const cVector look(R::TARGET_POS_DISTANCE_FROM_CENTRE * std::sin(a), height, R::TARGET_POS_DISTANCE_FROM_CENTRE * std::cos(a));
    const cVector from(R::CAMERA_POS_DISTANCE_FROM_CENTRE * std::sin(c), height + R::CAMERA_POS_HEIGHT_ABOVE_PLAYER,
                       R::CAMERA_POS_DISTANCE_FROM_CENTRE * std::cos(c));
    QuorvaneRailCamera* camera = stage->mpGameShowCamera;
    if (camera == nullptr) {
        return;
    }
    camera->SetLookTarget(look);
    camera->SetPositionTarget(from);
    // Without snap just the targets change and the camera has to travel to them, which is what
    // CameraArrived measures. With snap the actual values are set too, so there is no distance
    // left to cover.
    if (snap) {
        camera->m_LookAtActual = look;
        camera->m_PositionActual = from;
    }
}

bool CameraArrived(const GameShowGame* stage) {
    const QuorvaneRailCamera* camera = stage->mpGameShowCamera;
    // No camera counts as arrived, otherwise the states waiting for it would not go on.
    if (camera == nullptr) {
        return true;
    }
    const cVector d = camera->m_PositionTarget - camera->m_PositionActual;
    return d.x * d.x + d.y * d.y + d.z * d.z < kArrivedSquared;
}

// Checks the seats in play; with no players the answer is true.
bool PiecesStandStill(const GameShowGame* stage) {
    for (s32 i = 0; i < stage->GetNumPlayers(); ++i) {
        if (stage->mPlayingPieces[i].IsMoving()) {
            return false;
        }
    }
    return true;
}

// Cubic curve from p0 at t = 0 to p3 at t = 1, pulled towards p1 and p2 on the way. At t = 0.5 the
// weights are 1/8, 3/8, 3/8 and 1/8, which add up to 1.
cVector Bezier(const cVector& p0, const cVector& p1, const cVector& p2, const cVector& p3, f32 t) {
    const f32 u = 1.0f - t;
    return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

}  // namespace

// [SECTION] Screens in the studio

void AddFengScreenToWorld(FEPackage* package, FEObject* root, const cMatrix& where, f32 scale) {
    if (package == nullptr || root == nullptr) {
        return;
    }
    const f32 s = 0.125f * scale;
    cMatrix flip;
    // Turns the screen's x and y axes round to fit the world. Negating two axes is a half turn
    // about z and not a mirror image, so the result can still be expressed as a quaternion.
    flip.BuildIdentity();
    flip.GetAxisX().x = -1.0f;
    flip.GetAxisY().y = -1.0f;
    cMatrix m;
    m.Mul(flip, where);
    cQuat rotation;
    rotation.FromMatrix(m);
    // The object has to be flagged for 3D placement for its depth and rotation to count.
    root->Flags |= FEOBJ_3DPlacement;
    root->SetSize(FEVector3{s, s, s}, false);
    // The pivot goes to the object's origin so that it turns and scales about the point placed at
    // the locator.
    root->SetPivot(FEVector3{0.0f, 0.0f, 0.0f}, false);
    const cVector& at = m.GetAxisW();
    root->SetPosition(FEVector3{at.x, at.y, at.z}, false);
    // The vector part is negated while w is kept, which gives the conjugate: for a unit
    // quaternion, the opposite rotation.
    root->SetRotation(FEQuaternion{-rotation.x, -rotation.y, -rotation.z, rotation.w}, false);
    package->mbRenderInWorld = true;
}

// [SECTION] Waiting for the choice and the information board

void WaitingForMiniGameToBeChosenState::Enter(GameShowGame* stage) {
    // The scores state sets the reason back to invalid after a round, so invalid here means that
    // nobody asked for a special round. A tie or end game reason set beforehand is kept.
    if (stage->mReasonForMiniGame == eRFMG_Invalid) {
        stage->mReasonForMiniGame = eRFMG_NormalGame;
    }
}

void ShowingMiniGameInfoBoardState::Enter(GameShowGame* stage) {
    // For a tie or an end game the camera is not started here; Update waits just for whatever
    // blend is already running.
    if (stage->mReasonForMiniGame == eRFMG_NormalGame) {
        PlayStageCameraAnimation(stage, "game_show_info_screen_cam");
    }
    gKrumple.PlayAnimation("game_show_krp_wheel_info_screen_01", true, false);
    cMatrix locator;
    if (mpInfoScreen != nullptr && GetInfoScreenLocator(locator)) {
        PlaceScreen(mpInfoScreen, locator, kInfoScreenScale);
    }
    // The state object belongs to the stage and is entered again for later rounds, so the flags of
    // the previous visit have to be cleared.
    mbStartedToShowMiniGameInfo = false;
    mbStartedToShowMiniGameInfoPrompt = false;
    mbExit = false;
}

// Goes in steps over several frames: wait for the camera, start the information, put up the prompt
// once loading is done, then leave when the prompt's outro has set mbExit.
void ShowingMiniGameInfoBoardState::Update(GameShowGame* stage) {
    if (stage->IsCameraBlending()) {
        return;
    }
    if (!mbStartedToShowMiniGameInfo) {
        mTimer.CountDownSeconds(30.0f);
        mbStartedToShowMiniGameInfo = true;
        return;
    }
    // The switch is made here and not in the prompt's callback, because Exit clears the screen
    // that would still be running that callback.
    if (mbExit) {
        PlayMusic("Gameshow_Information_stop");
        gAudioInterface.SetCustomMusicTrackAndCue(MUSIC_PROJECT_TITLE, "Gameshow_Slice_Start", kSliceStartCueSeconds);
        stage->SwitchState(&stage->mWaitingForMiniGameState);
        return;
    }
    // The round's world must be in before the players may go on (a refused stream loads nothing more).
    if (mbStartedToShowMiniGameInfoPrompt || HubStreams().IsLoading(StreamManager::eGAME, nullptr, 0)) {
        return;
    }
    // Set before the prompt is built, so one attempt is made per visit even if it fails.
    mbStartedToShowMiniGameInfoPrompt = true;
    auto* prompt = stage->mGUIScreen.SetPackage(PackageIdentifier<cFeMiniGameInfoHUD>(cFeMiniGameInfoHUD::kPackage));
    // A prompt that never came cannot be pressed: the board goes at once.
    if (prompt == nullptr || prompt->GetPackage() == nullptr) {
        // Calls by hand what the prompt would have called: the first starts the board's outro, the
        // second sets mbExit, so the next Update leaves the state.
        ScreenAction(stage);
        ScreenResult(stage);
        return;
    }
    // Two separate moments: the press starts the board's outro, and the end of the prompt's own
    // outro lets the state leave.
    prompt->m_Action = MakeCallback(&ScreenAction, stage);
    prompt->m_Outro = MakeCallback(&ScreenResult, stage);
}

void ShowingMiniGameInfoBoardState::ScreenAction(GameShowGame* stage) {
    // The board may be missing; the prompt then still works and just has no outro to start.
    if (cFeGameShowTvScreen* tv = stage->mShowingMiniGameInfoBoardState.mpInfoScreen) {
        tv->PlayOutro();
    }
}

void ShowingMiniGameInfoBoardState::ScreenResult(GameShowGame* stage) {
    // The prompt answers from its own message handling: it goes with the state's exit.
    stage->mShowingMiniGameInfoBoardState.mbExit = true;
}

void ShowingMiniGameInfoBoardState::Exit(GameShowGame* stage) {
    stage->mGUIScreen.Clear();
    // The pointer is dropped here so that a late call of ScreenAction finds no board.
    mpInfoScreen = nullptr;
    stage->PlayStairsAnimation(GameShowGame::eSA_SnapStairsClosed);
    SetStudioCentre(1);
}

void WaitingForMiniGameState::Enter(GameShowGame* stage) {
    // The pieces are taken off the players' avatars for the length of the round; Exit attaches
    // them again, so the two loops must cover the same seats.
    for (s32 i = 0; i < stage->GetNumPlayers(); ++i) {
        stage->mPlayingPieces[i].PlayAnimation(Piece::eA_LookingRight);
        stage->mPlayingPieces[i].DetachFromIconAvatars();
    }
    stage->mCrowd.SetCrowdLightState(Crowd::eCLS_Off);
}

void WaitingForMiniGameState::Exit(GameShowGame* stage) {
    for (s32 i = 0; i < stage->GetNumPlayers(); ++i) {
        stage->mPlayingPieces[i].PlayAnimation(Piece::eA_Idling);
        // Piece i goes back to the avatar of seat i.
        stage->mPlayingPieces[i].AttachToIconAvatar(i);
    }
    stage->mCrowd.SetCrowdLightState(Crowd::eCLS_On);
}

// [SECTION] The round's scores

void ShowingMiniGameScoresState::BuildScoresTvScreen(GameShowGame* stage) {
    const GameShowResults& results = stage->mLastMiniGameResults;
    const s32 players = results.GetNumPlayers();
    static const char* const kPackages[] = {"TvScreenResults2.fng", "TvScreenResults3.fng", "TvScreenResults4.fng"};
    if (players < 2 || players > 4) {
        return;
    }
    // The packages start at two players, so three players pick index 1, the three-row screen.
    ScoresScreen* screen = stage->mGUIScreen.SetPackage(PackageIdentifier<ScoresScreen>(kPackages[players - 2]));
    mpScoresScreen = screen;
    if (screen == nullptr) {
        return;
    }
    cFeScores& scores = screen->m_Element;
    for (s32 rank = 0; rank < players; ++rank) {
        const GameShowResults::PlayerResult& entry = results.GetResult(rank);
        // Rows go by rank while names and images go by seat: if seat 2 won, row 0 shows seat 2.
        const u32 seat = static_cast<u32>(entry.mPlayerIdx);
        scores.SetPlayerName(static_cast<u32>(rank), GetPlayerName(seat));
        scores.SetScore(static_cast<u32>(rank), entry.mPlayerScore);
        scores.SetPlayerImage(static_cast<u32>(rank), GetPlayerImageName(seat));
    }
    scores.HideRosettes();
}

// Lists the players in the order of the results but without their scores. Like the other builders
// it leaves its screen in a pointer for Enter to pick up.
void ShowingMiniGameScoresState::BuildRankOnlyTvScreen(GameShowGame* stage) {
    const GameShowResults& results = stage->mLastMiniGameResults;
    ResultsScreen* screen = stage->mGUIScreen.SetPackage(PackageIdentifier<ResultsScreen>("TvScreenResultsWinner.fng"));
    mpResultsScreen = screen;
    if (screen == nullptr) {
        return;
    }
    cFeResults& shown = screen->m_Element;
    // The cap keeps the row count within the seats; it is also the count handed to SetAsWinner, so
    // the layout and the filled rows agree.
    const s32 players = std::min(results.GetNumPlayers(), kMaxPlayers);
    shown.SetAsWinner(static_cast<u32>(players));
    for (s32 rank = 0; rank < players; ++rank) {
        const u32 seat = static_cast<u32>(results.GetResult(rank).mPlayerIdx);
        shown.SetPlayerName(static_cast<u32>(rank), GetPlayerName(seat));
        shown.SetPlayerImage(static_cast<u32>(rank), GetPlayerImageName(seat));
    }
    shown.mTitle.SetText(GUIStringId("$ScoresTitle"));
}

void ShowingMiniGameScoresState::BuildDrawnGameTvScreen(GameShowGame* stage) {
    ResultsScreen* screen = stage->mGUIScreen.SetPackage(PackageIdentifier<ResultsScreen>("TvScreenDraw.fng"));
    mpResultsScreen = screen;
    if (screen == nullptr) {
        return;
    }
    // A draw names nobody, so no player rows are filled, just the title and text.
    screen->m_Element.SetAsDraw(1);
    screen->m_Element.mDrawTitle.SetStringId(GUIStringId("$GameShowHUDDrawTitle"));
    screen->m_Element.mDrawText.SetStringId(GUIStringId("$GameShowHUDDrawText"));
}

void ShowingMiniGameScoresState::BuildEndGameTvScreen(GameShowGame* stage) {
    ResultsScreen* screen = stage->mGUIScreen.SetPackage(PackageIdentifier<ResultsScreen>("TvScreenResultsWinner.fng"));
    mpResultsScreen = screen;
    if (screen == nullptr) {
        return;
    }
    // Rank 0 is the best score because the results are kept sorted.
    const u32 seat = static_cast<u32>(stage->mLastMiniGameResults.GetResult(0).mPlayerIdx);
    screen->m_Element.SetAsWinner(1);
    screen->m_Element.SetPlayerName(0, GetPlayerName(seat));
    screen->m_Element.SetPlayerImage(0, GetPlayerImageName(seat));
    screen->m_Element.mTitle.SetText(GUIStringId("$FinalWinnerTitle"));
}

// Expects one of the Build methods to have run. Puts whichever screen exists at the locator and
// hooks up the callback that decides where the show goes next.
void ShowingMiniGameScoresState::Enter(GameShowGame* stage) {
    PlayMusic("Gameshow_End_of_round");
    PlayStageCameraAnimation(stage, "game_show_game_to_info_screen_cam");
    cMatrix locator;
    const bool placed = GetInfoScreenLocator(locator);
    if (placed) {
        // Moves the screen sideways along the locator's own x axis, so the shift follows the way
        // the locator faces. The w component is then set to 1 so that the translation stays a
        // point whatever the sum did to it.
        locator.GetAxisW() = locator.GetAxisW() + locator.GetAxisX() * kScreenOffset;
        locator.GetAxisW().w = 1.0f;
    }
    bool answering = false;
    const Callback1<ScoresChoice> done = MakeCallback(&ScoresResultCallback, stage);
    // Both the screen and its loaded package are needed: a screen without a package has nothing to
    // show and nobody to press it.
    if (mpScoresScreen != nullptr && mpScoresScreen->m_Element.GetPackage() != nullptr) {
        // Without the locator the screen is not placed in the studio, but it still gets its
        // callback, so the show can go on.
        if (placed) {
            PlaceScreen(mpScoresScreen, locator, kScreenScale);
        }
        mpScoresScreen->m_Element.m_Callback = done;
        answering = true;
    }
    if (mpResultsScreen != nullptr && mpResultsScreen->m_Element.GetPackage() != nullptr) {
        if (placed) {
            PlaceScreen(mpResultsScreen, locator, kScreenScale);
        }
        mpResultsScreen->m_Element.m_Callback = done;
        answering = true;
    }
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
    if (stage->mReasonForMiniGame == eRFMG_NormalGame) {
        // Drawn and dropped: the show's stream keeps its sequence.
        if (RandomNumberManager* random = RandomNumberManager::GetInstance()) {
            (void)random->FRand();
        }
    }
    // A screen that could not be built would never answer: the show goes on at once.
    if (!answering) {
        ScoresResultCallback(stage, SCORESCHOICE_RETURN);
    }
}

void ShowingMiniGameScoresState::Exit(GameShowGame*) {
    // Exit is where both pointers go back to null; otherwise a later Enter whose build failed
    // would take the old screen for a new one.
    mpScoresScreen = nullptr;
    mpResultsScreen = nullptr;
    SetStudioCentre(0);
}

// Decides the next state from the reason for the round; the player's choice itself makes no
// difference. Also called straight from Enter when no screen can answer.
void ShowingMiniGameScoresState::ScoresResultCallback(GameShowGame* stage, ScoresChoice) {
    stage->mGUIScreen.Clear();
    const GameShowResults& results = stage->mLastMiniGameResults;
    const eReasonForMiniGame reason = stage->mReasonForMiniGame;
    // The reason is copied first and then cleared, so that the next round starts as a normal one
    // unless something sets a reason again.
    stage->mReasonForMiniGame = eRFMG_Invalid;
    if (reason == eRFMG_ResolvingTie) {
        // The results are sorted, so comparing the first two is enough to find a sole winner.
        // Scores of 5 and 3 give the sector to the first; 5 and 5 leave the tie open and go back
        // to the playing state.
        if (results.GetNumPlayers() >= 2 && results.GetResult(0).mPlayerScore > results.GetResult(1).mPlayerScore) {
            stage->mGivingSectorToPlayerState.mWinnerOfSectorIdx = results.GetResult(0).mPlayerIdx;
            stage->SwitchState(&stage->mGivingSectorToPlayerState);
        } else {
            stage->SwitchState(&stage->mPlayingGameShowState);
        }
    } else if (reason == eRFMG_ResolvingEndGame) {
        // Taken straight from rank 0, so between equal scores the order left by the sort decides.
        stage->mWinnerOfEndGameIdx = results.GetResult(0).mPlayerIdx;
        stage->mbEndGameComplete = true;
        stage->SwitchState(&stage->mShowingUnlockedRewardsState);
    } else {
        stage->SwitchState(&stage->mShowingMiniGameResultsState);
    }
}

// [SECTION] Moving the pieces

void ShowingMiniGameResultsState::Enter(GameShowGame* stage) {
    MascotOnAtTheOrigin();
    mNumPlayersWhoseMiniGameResultsHaveBeenShown = 0;
    mNumPlayersTakingPartInTie = 0;
    // The order of presentation is built from the overall standing, so that has to be brought up
    // to date first.
    stage->UpdateGameShowResults();
    const GameShowResults& standing = stage->mGameShowResults;
    const s32 players = std::min(stage->GetNumPlayers(), kMaxPlayers);
    for (s32 i = 0; i < players; ++i) {
        // Reads the standing from the bottom up: with four players, i = 0 takes rank 3 and i = 3
        // takes rank 0, so the leader comes last. mPlayerOrder is indexed by turn, whereas
        // mPlayersResultState and mMoves are indexed by seat.
        mPlayerOrder[i] = standing.GetResult(players - 1 - i).mPlayerIdx;
        mPlayersResultState[i] = ePRS_NotStarted;
        mMoves[i] = 0;
        stage->mPlayingPieces[i].mbFaceBackwards = false;
    }
    // The best score stands at rank 0; when that is zero, the pieces on normal squares do not
    // celebrate.
    mbResultsAreNoScoreDraw = stage->mLastMiniGameResults.GetResult(0).mPlayerScore == 0;
    SetRailFollowing(stage, true);
    mCameraTargetPlayerIdx = mPlayerBeingTalkedAboutIdx = players > 0 ? mPlayerOrder[0] : 0;
    // Snaps to the first player so that the view does not travel there from the scores screen.
    MakeCameraLookAtPlayer(stage, mCameraTargetPlayerIdx, true);
    mTimer.CountDownSeconds(1.0f);
    mSubState = eSS_WaitingForCameraToGetToFirstPlayer;
    stage->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowBonusSquares>("BonusSquares.fng"));
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
    mApplauseAudio = gAudioInterface.PlayStreamedSoundEffect("game_show", "Applause_loop");
}

// Presents one player at a time. Each seat passes through its own small chain of states: an
// optional win animation, the move, the square reached, then finished, and the shown counter picks
// the next seat from mPlayerOrder.
void ShowingMiniGameResultsState::Update(GameShowGame* stage) {
    mTimer.Update();
    const s32 players = std::min(stage->GetNumPlayers(), kMaxPlayers);
    if (mSubState == eSS_WaitingForCameraToGetToFirstPlayer) {
        // Snapping puts the camera on its target, so in this sub-state it is the one-second timer
        // that holds the view.
        MakeCameraLookAtPlayer(stage, mCameraTargetPlayerIdx, true);
        if (CameraArrived(stage) && TimerStopped(mTimer)) {
            mSubState = eSS_PresentingPlayersResult;
        }
        return;
    }
    // The camera changes over once the presented piece stands on a higher node than the one in
    // view, so it is not pulled back along the track. With the view on a piece at node 9, a piece
    // going from 7 to 11 takes the camera when its index passes 9.
    if (mPlayerBeingTalkedAboutIdx != mCameraTargetPlayerIdx &&
        stage->mPlayingPieces[mPlayerBeingTalkedAboutIdx].mCurNodeIdx > stage->mPlayingPieces[mCameraTargetPlayerIdx].mCurNodeIdx) {
        mCameraTargetPlayerIdx = mPlayerBeingTalkedAboutIdx;
    }
    MakeCameraLookAtPlayer(stage, mCameraTargetPlayerIdx, false);
    const s32 k = mNumPlayersWhoseMiniGameResultsHaveBeenShown;
    if (k < players) {
        const s32 p = mPlayerOrder[k];
        mPlayerBeingTalkedAboutIdx = p;
        Piece& piece = stage->mPlayingPieces[p];
        switch (mPlayersResultState[p]) {
            case ePRS_NotStarted: {
                const s32 rank = stage->mLastMiniGameResults.GetPlayerResultIdx(p);
                // This is the place in the last round, not in the overall standing that set the
                // order. First place gets the cheer and close-up before moving; the others move at
                // once.
                if (rank >= 0 && stage->mLastMiniGameResults.GetResult(rank).mPlayerPosition == ePP_First) {
                    piece.PlayAnimation(Piece::eA_Win);
                    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
                    stage->StartPlayerCloseUpCameraOnTimer(p, kWinCloseUpDelay);
                    mPlayersResultState[p] = ePRS_PlayingPreResultAnim;
                } else {
                    ShowPlayersResult(stage, p);
                    mPlayersResultState[p] = ePRS_MovingToNewPosition;
                }
                break;
            }
            case ePRS_PlayingPreResultAnim:
                // The piece falls back to idling when the win animation is over, which is the
                // signal to start moving.
                if (piece.GetCurAnimation() == Piece::eA_Idling) {
                    ShowPlayersResult(stage, p);
                    mPlayersResultState[p] = ePRS_MovingToNewPosition;
                }
                break;
            case ePRS_MovingToNewPosition:
                if (!piece.IsMoving()) {
                    // Cleared before the square is presented and not after, so that a wait raised
                    // by the presentation is not lost.
                    mbWaitingOnGui = false;
                    PresentBonusSquareForPlayer(stage, p);
                    mPlayersResultState[p] = ePRS_ShowingBonusNode;
                }
                break;
            case ePRS_ShowingBonusNode:
                if (!mbWaitingOnGui) {
                    // From the next Update on, the counter points at the following player in the
                    // order.
                    ++mNumPlayersWhoseMiniGameResultsHaveBeenShown;
                    // After the last player a closing pause of 1.5 seconds is started, which the
                    // check at the end of this method waits for.
                    if (mNumPlayersWhoseMiniGameResultsHaveBeenShown == players) {
                        mTimer.CountDownSeconds(1.5f);
                    }
                    mPlayersResultState[p] = ePRS_Finished;
                }
                break;
            case ePRS_Finished:
                break;
        }
        return;
    }
    if (PiecesStandStill(stage) && TimerStopped(mTimer)) {
        stage->SwitchState(&stage->mPlayingGameShowState);
    }
}

// Works out how far the piece goes from the player's place in the last round, then corrects it for
// a zero score, quicksand, the end of the lap and the end of the sector, in that order.
void ShowingMiniGameResultsState::ShowPlayersResult(GameShowGame* stage, s32 player) {
    Piece& piece = stage->mPlayingPieces[player];
    const GameShowResults& round = stage->mLastMiniGameResults;
    const s32 rank = round.GetPlayerResultIdx(player);
    const ePlayerPosition place = rank >= 0 ? round.GetResult(rank).mPlayerPosition : ePP_Last;
    // The clamp keeps the place inside the distance table. A player without an entry in the round
    // is treated as last.
    s32 distance = stage->mOptions.mPlayerPositionMoveDistances[std::clamp<s32>(place, ePP_First, ePP_Last)];
    const eBoardNodeType node = piece.GetBoardNodeType();
    // A zero score earns no move, except that a piece on a sector's end still steps one node on
    // into the next sector.
    if (round.GetPlayerScore(player) == 0) {
        distance = node == eBNT_SectorEnd ? 1 : 0;
    }
    // Comes after the zero-score rule and so overrides it: on quicksand first and second place
    // move one node, even with no score, and the others stay put.
    if (node == eBNT_Quicksand) {
        distance = place == ePP_First || place == ePP_Second ? 1 : 0;
    }
    const s32 nodes = piece.mpBoard != nullptr ? piece.mpBoard->GetNumNodes() : GameShowBoard::kNodesPerTrack;
    s32 destination = piece.mCurNodeIdx + distance;
    // Wraps round just for a piece on the last node. On a track of 30 nodes, node 29 plus 2 gives
    // 31, which becomes node 1.
    if (piece.mCurNodeIdx == nodes - 1 && nodes > 0) {
        destination %= nodes;
    }
    if (destination != piece.mCurNodeIdx) {
        // No piece goes beyond the last node of the current sector. If a sector had 8 nodes,
        // sector 1 would end at node 15, so a move of 4 from node 13 stops at 15.
        destination = std::min(destination, (stage->mCurBoardSectorIdx + 1) * kSectorNodes - 1);
        if (piece.mpBoard != nullptr) {
            // Done before the move because it needs the node the piece is leaving.
            piece.mpBoard->TurnOffNodeEffects(piece.mBoardTrackIdx, piece.mCurNodeIdx);
        }
        piece.MoveToNode(destination);
        mMoves[player] = nodes > 0 ? (destination - piece.mCurNodeIdx + nodes) % nodes : 0;
    }
    mTimer.CountDownSeconds(1.0f);
}

void ShowingMiniGameResultsState::PresentBonusSquareForPlayer(GameShowGame* stage, s32 player) {
    Piece& piece = stage->mPlayingPieces[player];
    const eBoardNodeType type = piece.GetBoardNodeType();
    // Special squares are revealed through the player, and a sector's end adds a cheer. On a
    // normal square the piece just plays its win animation, unless nobody scored in the round.
    if (type != eBNT_Normal) {
        stage->mPlayers[player].RevealBoardNode();
        if (type == eBNT_SectorEnd) {
            piece.PlayAnimation(Piece::eA_Win);
            stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
        }
    } else if (!mbResultsAreNoScoreDraw) {
        piece.PlayAnimation(Piece::eA_Win);
    }
}

void ShowingMiniGameResultsState::MakeCameraLookAtPlayer(GameShowGame* stage, s32 player, bool snap) {
    if (player < 0 || player >= kMaxPlayers) {
        return;
    }
    const cVector p = PiecePosition(stage, player);
    // Turns the piece's position into an angle round the centre of the set, so the camera circles
    // the board along with the piece at its height.
    AimCamera(stage, std::atan2(p.x, p.z), p.y, snap);
    if (stage->mpGameShowCamera != nullptr) {
        mCameraTarget = stage->mpGameShowCamera->m_LookAtTarget;
        mCameraPosition = stage->mpGameShowCamera->m_PositionTarget;
    }
}

void ShowingMiniGameResultsState::Exit(GameShowGame* stage) {
    stage->mGUIScreen.Clear();
    stage->mCrowd.SetState(Crowd::eS_Quiet, Crowd::eS_Quiet, false);
    StopApplause(mApplauseAudio);
}

// [SECTION] A sector's heart

void GivingSectorToPlayerState::Enter(GameShowGame* stage) {
    const s32 sector = stage->mCurBoardSectorIdx;
    const s32 first = sector * kSectorNodes;
    const s32 last = first + kSectorNodes - 1;
    GameShowBoard& board = stage->mBoard;
    const GameShowBoard::GameShowBoardNode* from = board.GetNode(0, first);
    const GameShowBoard::GameShowBoardNode* to = board.GetNode(0, last);
    mStartCameraAngle = from != nullptr ? std::atan2(from->mPosition.x, from->mPosition.z) : 0.0f;
    mEndCameraAngle = to != nullptr ? std::atan2(to->mPosition.x, to->mPosition.z) : 0.0f;
    // atan2 gives angles from minus to plus pi, so a sector crossing that seam would end below its
    // start. A start of 2.8 and an end of -2.9 become 2.8 and about 3.38, a short sweep forwards
    // instead of almost a full turn back.
    while (mEndCameraAngle < mStartCameraAngle) {
        mEndCameraAngle += kTwoPi;
    }
    mCurCameraAngle = mStartCameraAngle;
    SetRailFollowing(stage, true);
    PositionCamera(stage, mStartCameraAngle, true);
    const s32 nodes = board.GetNumNodes() > 0 ? board.GetNumNodes() : GameShowBoard::kNodesPerTrack;
    // The first node after the sector; the remainder brings it back to node 0 when the sector is
    // the last on the track.
    const s32 next = (kSectorNodes * (sector + 1)) % nodes;
    const GameShowBoard::GameShowBoardNode* a = board.GetNode(1, next);
    const GameShowBoard::GameShowBoardNode* b = board.GetNode(2, next);
    cVector middle(0.0f, 0.0f, 0.0f);
    // The heart rises from halfway between tracks 1 and 2. If either node is missing, the origin
    // is used.
    if (a != nullptr && b != nullptr) {
        middle = (a->mPosition + b->mPosition) * 0.5f;
    }
    mHeartStartPos = middle + cVector(0.0f, kHeartStartHeight, 0.0f);
    mHeartStartControlPos = mHeartStartPos + cVector(0.0f, kHeartControlHeight, 0.0f);
    mHeartEndPos = mHeartEndControlPos = mHeartStartControlPos;
    mHeartRotationY = 0.0f;
    mHeartTransitionProgress = 0.0f;
    mHeartHybridRef.Register("EndOfSectorHeart");
    auto* message = stage->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowPlayerMessageScreen>(cFeGameShowPlayerMessageScreen::kPackage));
    if (message != nullptr && message->GetPackage() != nullptr && mWinnerOfSectorIdx >= 0) {
        const char16_t* name = GetPlayerName(static_cast<u32>(mWinnerOfSectorIdx));
        // The argument carries the name as a plain pointer, so its const is cast away here and put
        // back inside the function, which just reads the text.
        const GUIArgumentEvaluator argument(
            [](void* text, const ArrayRange<char16_t>& range) { return EvaluateWideArgument(static_cast<const char16_t*>(text), range); },
            const_cast<char16_t*>(name));
        message->mInformationText.SetText(GUIStringId("$GameShowHUDSectorWon"), &argument, 1);
        message->SetPlayer(mWinnerOfSectorIdx);
    }
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
    mSubState = eSS_WaitingForCameraToGetToStartOfSector;
    mApplauseAudio = gAudioInterface.PlayStreamedSoundEffect("game_show", "Applause_loop");
}

// Gives the sector's nodes, from its first up to offset last on every track, to the winner and
// makes them normal squares. Painting a node twice changes nothing, so it can be called each frame
// with a growing offset.
void GivingSectorToPlayerState::PaintSector(GameShowGame* stage, s32 last) {
    if (mWinnerOfSectorIdx < 0 || mWinnerOfSectorIdx >= kMaxPlayers) {
        return;
    }
    const s32 first = stage->mCurBoardSectorIdx * kSectorNodes;
    for (s32 track = 0; track < GameShowBoard::kNumTracks; ++track) {
        for (s32 n = first; n <= first + last; ++n) {
            if (GameShowBoard::GameShowBoardNode* node = stage->mBoard.GetNode(track, n)) {
                node->mType = eBNT_Normal;
                node->mOwningPlayerIdx = mWinnerOfSectorIdx;
                node->mHighlightType = kSeatHighlights[mWinnerOfSectorIdx];
            }
        }
    }
}

void GivingSectorToPlayerState::Update(GameShowGame* stage) {
    const s32 players = std::min(stage->GetNumPlayers(), kMaxPlayers);
    // Relies on the order of the sub-states: from the sweep onwards, pieces that have stopped keep
    // celebrating or sulking. A new sub-state has to be put on the right side of this one.
    if (mSubState >= eSS_MovingCameraAndPlayersToEndOfSector) {
        for (s32 i = 0; i < players; ++i) {
            Piece& piece = stage->mPlayingPieces[i];
            if (!piece.IsMoving() && piece.GetCurAnimation() == Piece::eA_Idling) {
                piece.PlayAnimation(i == mWinnerOfSectorIdx ? Piece::eA_Win : Piece::eA_Lose);
            }
        }
    }
    mTimer.Update();
    switch (mSubState) {
        case eSS_WaitingForCameraToGetToStartOfSector:
            PositionCamera(stage, mStartCameraAngle, false);
            if (CameraArrived(stage)) {
                const s32 end = (stage->mCurBoardSectorIdx + 1) * kSectorNodes - 1;
                for (s32 i = 0; i < players; ++i) {
                    // The whole field is brought to the sector's last node, so the players start
                    // the next sector level.
                    stage->mPlayingPieces[i].MoveToNode(end);
                }
                if (Hybrid* heart = mHeartHybridRef.GetpHybrid()) {
                    heart->SetOff(0);
                }
                mTimer.CountDownSeconds(kSweepSeconds);
                mSubState = eSS_MovingCameraAndPlayersToEndOfSector;
            }
            break;
        case eSS_MovingCameraAndPlayersToEndOfSector: {
            // Runs from 0 to 1 over the sweep; a stopped timer gives exactly 1, so the camera
            // reaches the end angle and the last nodes are painted.
            const f32 t = TimerStopped(mTimer) ? 1.0f : 1.0f - SecondsLeft(mTimer) / kSweepSeconds;
            mCurCameraAngle = mStartCameraAngle + (mEndCameraAngle - mStartCameraAngle) * t;
            PositionCamera(stage, mCurCameraAngle, false);
            // The painted edge follows the camera: at t = 0.5 offsets 0 to 3 are painted, and
            // offset 6 is reached at t = 1.
            PaintSector(stage, static_cast<s32>(std::floor(6.0f * t)));
            if (TimerStopped(mTimer)) {
                stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
                mTimer.CountDownSeconds(kFlightSeconds);
                // The winner's HUD has to be up before the flight, since the heart flies to the
                // avatar shown on it.
                stage->ShowPlayerHUD(mWinnerOfSectorIdx);
                mHeartTransitionProgress = 0.0f;
                mSubState = eSS_GivingHeartToTheWinner;
            }
            break;
        }
        case eSS_GivingHeartToTheWinner:
            if (!TimerStopped(mTimer)) {
                mHeartTransitionProgress = 1.0f - SecondsLeft(mTimer) / kFlightSeconds;
                break;
            }
            // Set to exactly 1 when the time is up, then the heart is turned off as it arrives and
            // the win is counted.
            mHeartTransitionProgress = 1.0f;
            if (Hybrid* heart = mHeartHybridRef.GetpHybrid()) {
                heart->SetOff(1);
            }
            if (mWinnerOfSectorIdx >= 0 && mWinnerOfSectorIdx < kMaxPlayers) {
                const s32 won = ++stage->mPlayers[mWinnerOfSectorIdx].mNumBoardSectorsWon;
                if (cFeIntroducePlayers* hud = stage->GetPlayerHUD()) {
                    // The HUD shows one more than the sectors won, so a first win shows 2.
                    hud->SetLives(static_cast<u32>(won + 1));
                }
            }
            gAudioInterface.PlaySFX("gui_gain_heart");
            mTimer.CountDownSeconds(1.0f);
            mSubState = eSS_HoldingBeforePlayerCloseUp;
            break;
        case eSS_HoldingBeforePlayerCloseUp:
            if (TimerStopped(mTimer)) {
                mTimer.CountDownSeconds(3.0f);
                // The timer started just before has the same three seconds, and the next sub-state
                // waits on it.
                stage->StartPlayerCloseUpCameraOnTimer(mWinnerOfSectorIdx, 3.0f);
                stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
                gAudioInterface.PlaySFX("crowd_cheer");
                mSubState = eSS_WaitingForPlayerCloseUpToFinish;
            }
            break;
        case eSS_WaitingForPlayerCloseUpToFinish:
            if (TimerStopped(mTimer)) {
                // Raised at the very end because the sweep, the painting and the pieces'
                // destination all work from the current sector. The return then skips the heart's
                // update after the switch.
                ++stage->mCurBoardSectorIdx;
                stage->SwitchState(&stage->mPlayingGameShowState);
                return;
            }
            break;
    }
    UpdateHeartPosition(stage);
}

void GivingSectorToPlayerState::UpdateHeartPosition(GameShowGame* stage) {
    // The remainder keeps the angle below one full turn, so it does not grow for as long as the
    // state runs.
    mHeartRotationY = std::fmod(mHeartRotationY + 0.5f * kPi * Morwel::Clocks::Dispatcher::GetSimRate(), kTwoPi);
    Hybrid* heart = mHeartHybridRef.GetpHybrid();
    if (heart == nullptr) {
        return;
    }
    // Looked up again each frame, because the avatar's place in the world can change while the
    // camera moves.
    stage->GetWorldPosOfPlayerHUDAvatar(mHeartEndPos);
    // The curve comes in to the avatar from halfway towards the camera.
    cVector eye = mHeartEndPos;
    if (stage->mpGameShowCamera != nullptr) {
        eye = stage->mpGameShowCamera->m_PositionActual;
    }
    // Without a camera the eye equals the end point, and the control point falls together with it.
    mHeartEndControlPos = (mHeartEndPos + eye) * 0.5f;
    cVector at = Bezier(mHeartStartPos, mHeartStartControlPos, mHeartEndControlPos, mHeartEndPos, mHeartTransitionProgress);
    cMatrix placement;
    placement.BuildRotateY(mHeartRotationY);
    // Scales the three axes but not the position, which is written afterwards; a scaled position
    // would put the heart in the wrong place.
    placement.GetAxisX() = placement.GetAxisX() * kHeartScale;
    placement.GetAxisY() = placement.GetAxisY() * kHeartScale;
    placement.GetAxisZ() = placement.GetAxisZ() * kHeartScale;
    at.w = 1.0f;
    placement.GetAxisW() = at;
    heart->mPosition = placement;
}

void GivingSectorToPlayerState::PositionCamera(GameShowGame* stage, f32 angle, bool snap) {
    const GameShowBoard::GameShowBoardNode* origin = stage->mBoard.GetNode(0, 0);
    // The height comes from the board's first node for the whole sweep, so the camera stays level.
    AimCamera(stage, angle, origin != nullptr ? origin->mPosition.y : 0.0f, snap);
}

void GivingSectorToPlayerState::Exit(GameShowGame* stage) {
    stage->mCrowd.SetState(Crowd::eS_Quiet, Crowd::eS_Quiet, false);
    StopApplause(mApplauseAudio);
    // The heart may still be showing if the state is left early. It is turned off before
    // UnRegister, while the reference can still find it.
    if (Hybrid* heart = mHeartHybridRef.GetpHybrid()) {
        heart->SetOff(1);
    }
    mHeartHybridRef.UnRegister();
    stage->mGUIScreen.Clear();
}

// [SECTION] The winner's reward

void ShowingUnlockedRewardsState::Enter(GameShowGame* stage) {
    mCurrentPlayerIdx = 0;
    mRunningFlow = false;
    mGrantedAchievement = 0;
    stage->UpdateGameShowResults();
    const s32 winner = stage->mGameShowResults.GetResult(0).mPlayerIdx;
    using A = AchievementManager;
    // Grants just the first achievement the winner does not have yet, so one show gives one
    // reward: a player holding the first three gets the fourth. Depends on the ids between these
    // two being consecutive.
    for (s32 id = A::eAchievementId_GameShow_1; id <= A::eAchievementId_GameShowOutfit; ++id) {
        const auto achievement = static_cast<A::eAchievementId>(id);
        if (!gAchievementManager.HasAchievement(achievement, winner)) {
            gAchievementManager.Achieved(achievement, winner);
            // Asks again after granting, so the id is kept only if the achievement really was
            // recorded; otherwise it stays 0.
            mGrantedAchievement = gAchievementManager.HasAchievement(achievement, winner) ? id : 0;
            break;
        }
    }
    // A stream the streams refuse will never come: the podium follows without the reward's screen.
    mbRewardsUnavailable = !HubStreams().Load(StreamManager::eGAME, kRewardsStream, 0, nullptr);
    Wii::gPointer.TurnOffAllPointers();
}

// Waits for the reward's stream, runs the reward flow once and moves on to the podium when the
// flow has ended. If the stream is unavailable it goes to the podium directly.
void ShowingUnlockedRewardsState::Update(GameShowGame* stage) {
    if (mRunningFlow) {
        return;
    }
    StreamRequests& streams = HubStreams();
    if (!mbRewardsUnavailable && !streams.IsLoaded(StreamManager::eGAME, kRewardsStream, 0)) {
        // Gone from the slot without loading: refused after all.
        mbRewardsUnavailable = !streams.IsLoading(StreamManager::eGAME, kRewardsStream, 0);
        if (!mbRewardsUnavailable) {
            return;
        }
    }
    if (mCurrentPlayerIdx < 1 && !mbRewardsUnavailable) {
        // Raised before Begin, so that a result arriving during that call can clear it and is not
        // overwritten afterwards.
        mRunningFlow = true;
        stage->UpdateGameShowResults();
        gUnlockKRPGoldenPieceFlowFlow.Begin(&stage->mGUIScreen, MakeCallback(&HandleUnlockRewardsScreenResult, stage),
                                            MakeCallback(&HandleUnlockScreenLoadedCallback, stage),
                                            stage->mGameShowResults.GetResult(0).mPlayerIdx, &stage->mPodium);
        // The flow runs for the winner alone; with the counter at 1, the next Update after the
        // flow's end goes on to the podium.
        ++mCurrentPlayerIdx;
        return;
    }
    stage->SwitchState(&stage->mFinishedState);
}

void ShowingUnlockedRewardsState::HandleUnlockScreenLoadedCallback(GameShowGame*, FE::UnlockKRPGoldenPieceFlow::Screen* screen) {
    cMatrix locator;
    if (screen != nullptr && GetInfoScreenLocator(locator)) {
        PlaceScreen(screen, locator, 1.0f);
    }
}

// Lowers the flag and leaves the switch to Update, outside the flow's own callback.
void ShowingUnlockedRewardsState::HandleUnlockRewardsScreenResult(GameShowGame* stage) {
    stage->mShowingUnlockedRewardsState.mRunningFlow = false;
}

void ShowingUnlockedRewardsState::Exit(GameShowGame*) { HubStreams().Unload(StreamManager::eGAME, kRewardsStream, 0); }

// [SECTION] The podium

void FinishedState::Enter(GameShowGame* stage) {
    MascotOnAtTheOrigin();
    stage->PlayStairsAnimation(GameShowGame::eSA_SnapStairsOpen);
    stage->UpdateGameShowResults();
    const GameShowResults& standing = stage->mGameShowResults;
    const s32 players = std::min(standing.GetNumPlayers(), kMaxPlayers);
    s32 steps[kFireworks] = {};
    GetPodiumSteps(standing, steps);
    // Goes from the lowest rank up, and the rank is also the podium's column, so the best player
    // stands in column 0.
    for (s32 rank = players - 1; rank >= 0; --rank) {
        const GameShowResults::PlayerResult& entry = standing.GetResult(rank);
        const s32 step = steps[rank];
        // The sort has overwritten the lowest group's place with ePP_Last. The place marker needs
        // the real one: with two players on different scores, the loser is shown as second.
        const ePlayerPosition place = entry.mPlayerPosition == ePP_Last ? standing.mLastPlacePlayerPosition : entry.mPlayerPosition;
        cVector at(0.0f, 0.0f, 0.0f);
        stage->mPodium.SetupPodium(rank, place, step, at);
        const s32 seat = entry.mPlayerIdx;
        if (seat < 0 || seat >= kMaxPlayers) {
            continue;
        }
        const bool golden = gAchievementManager.HasAchievement(AchievementManager::eAchievementId_GameShow_12, seat);
        stage->mPlayingPieces[seat].MoveToPodium(at, rank, golden);
        // Several players may share first place; as the loop ends with rank 0, that seat is the
        // one left on the big screen.
        if (entry.mPlayerPosition == ePP_First) {
            SetBigScreenAvatar(seat);
        }
    }
    // The timers are stopped first, so that those not started below stay out of Update's
    // countdown.
    for (s32 i = 0; i < kFireworks; ++i) {
        m_FireWorkStarted[i] = false;
        m_FireWorkTimers[i].Reset();
        m_FireWorkTimers[i].Stop();
    }
    // One firework per player, taken from the end of the array. Timer i runs for 4 + i seconds, so
    // they go off a second apart; index 2, for example, fires after 6 seconds.
    for (s32 i = std::max(0, kFireworks - players); i < kFireworks; ++i) {
        m_FireWorkTimers[i].CountDownSeconds(4.0f + static_cast<f32>(i));
    }
    for (s32 i = 0; i < kFireworks; ++i) {
        char name[24];
        // The entities are numbered from 1, the array from 0.
        std::snprintf(name, sizeof name, "FireWorks%d", i + 1);
        m_FireWorkHybrids[i].Register(name);
    }
    m_TickerTape.Register("TickerTape");
    if (Hybrid* tape = m_TickerTape.GetpHybrid()) {
        tape->SetOff(0);
    }
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
}

void FinishedState::Update(GameShowGame* stage) {
    for (s32 i = 0; i < kFireworks; ++i) {
        GameTimer& timer = m_FireWorkTimers[i];
        // Just the timers started in Enter are looked at; once one stops, its firework is turned
        // on and the timer drops out of this branch.
        if (timer.m_State == GameTimer::STATE_COUNTING_DOWN) {
            timer.Update();
            if (TimerStopped(timer) && !m_FireWorkStarted[i]) {
                m_FireWorkStarted[i] = true;
                if (Hybrid* firework = m_FireWorkHybrids[i].GetpHybrid()) {
                    firework->SetOff(0);
                }
            }
        }
    }
    // A reaction ends in clapping, so clapping is the sign to pick the next one, and the crowd
    // keeps changing for as long as the podium is up. Without a random generator the first
    // reaction is used.
    if (stage->mCrowd.mState == Crowd::eS_Clapping) {
        static constexpr Crowd::eState kReactions[] = {Crowd::eS_PlayingCheer, Crowd::eS_PlayingWahHay, Crowd::eS_PlayingWhoo};
        RandomNumberManager* random = RandomNumberManager::GetInstance();
        const s32 pick = random != nullptr ? random->Rand(0, 3) : 0;
        stage->mCrowd.SetState(kReactions[pick], Crowd::eS_Clapping, false);
    }
}

void FinishedState::Exit(GameShowGame* stage) {
    // Turned off before being unregistered, while the reference still leads to the entity. This
    // also covers fireworks that have not gone off yet.
    for (HybridRef& firework : m_FireWorkHybrids) {
        if (Hybrid* entity = firework.GetpHybrid()) {
            entity->SetOff(1);
        }
        firework.UnRegister();
    }
    if (Hybrid* tape = m_TickerTape.GetpHybrid()) {
        tape->SetOff(1);
    }
    m_TickerTape.UnRegister();
    stage->mGUIScreen.Clear();
}

// Fills in a step index per rank, counting down from the highest index for the lowest group, so
// players who share a place share a step. If kFireworks is 4, scores 30, 20, 20, 10 give steps 1,
// 2, 2, 3 from best to worst.
void FinishedState::GetPodiumSteps(const GameShowResults& standing, s32 (&steps)[kFireworks]) {
    s32 step = kFireworks;
    // Starts at a value that is no real position, so the lowest rank takes the first step down and
    // step is a valid index before it is stored.
    s32 previous = ePP_NumPlayerPositions;
    for (s32 rank = std::min(standing.GetNumPlayers(), kFireworks) - 1; rank >= 0; --rank) {
        const s32 position = standing.GetResult(rank).mPlayerPosition;
        if (position != previous) {
            --step;
            previous = position;
        }
        steps[rank] = step;
    }
}

// Seats are passed on counting from 1, so seat 0 sets the value 1.
void FinishedState::SetBigScreenAvatar(s32 seat) { SetEntityVariable("GameShowScreen", 0, static_cast<u32>(seat + 1)); }

// [SECTION] The tutorial video

namespace {

// The profile whose tutorial count the show reads: seat 0's, or the main player's when seat 0 has none.
int TutorialPlayer() {
    return gQuorvaneProfileManager.PlayerIndex_To_ProfileIndex(0) >= cQuorvaneProfileManager::kNoProfile ? -1 : 0;
}

}  // namespace

void PlayTutorialVideoState::Enter(GameShowGame* stage) {
    mPlayedVideo = false;
    // No pause over the video.
    gInGameFlow.End();
    // Guests see the video on every visit; a player with a profile sees it while the watched count
    // is 0.
    if (gQuorvaneProfileManager.IsPlayerGuest(0) || TutorialSaveData_WatchedCount(TutorialPlayer(), eGAMESHOW) == 0) {
        PlayStageCameraAnimation(stage, "game_show_tutorial_info_cam");
        mState = PlayTutorialState_WaitForIntroCamera;
        // Counted when the introduction starts, not when the video ends, so leaving early still
        // counts as watched.
        TutorialSaveData_Watched(TutorialPlayer(), eGAMESHOW);
        return;
    }
    mState = PlayTutorialState_Inactive;
    stage->SwitchState(&stage->mSpinningWheelState);
}

// Handles just the two camera waits. While the video plays nothing happens here; its end callback
// moves the state on.
void PlayTutorialVideoState::Update(GameShowGame* stage) {
    switch (mState) {
        case PlayTutorialState_WaitForIntroCamera:
            if (!stage->IsCameraBlending()) {
                mState = PlayTutorialState_PlayingVideo;
                mPlayedVideo = true;
                gSizzleVideoFlow.BeginSingleVideo(stage->mGUIScreen, MakeCallback(&VideoEndedResult, stage),
                                                  ESizzleVideoId_GameShowTutorial);
            }
            break;
        case PlayTutorialState_WaitForOutroCamera:
            if (!stage->IsCameraBlending()) {
                gAudioInterface.SetCustomMusicTrackAndCue(MUSIC_PROJECT_TITLE, "Gameshow_GotoWheel", kGotoWheelCueSeconds);
                // Set before the switch, so that a further Update of this state would fall through
                // to the default case.
                mState = PlayTutorialState_Inactive;
                stage->SwitchState(&stage->mSpinningWheelState);
            }
            break;
        default:
            break;
    }
}

void PlayTutorialVideoState::VideoEndedResult(GameShowGame* stage) { stage->mPlayTutorialVideoState.End(stage); }

// The in-game flow's start gives back the pause, the game's audio and, in a show, the show's mixer snapshot.
void PlayTutorialVideoState::Exit(GameShowGame*) { gInGameFlow.Begin(); }

// Starts the camera's way back to the wheel; Update then waits for the blend to finish before the
// wheel's state takes over.
void PlayTutorialVideoState::End(GameShowGame* stage) {
    PlayStageCameraAnimation(stage, "game_show_tutorial_info_screen_to_wheel_cam");
    mState = PlayTutorialState_WaitForOutroCamera;
}
