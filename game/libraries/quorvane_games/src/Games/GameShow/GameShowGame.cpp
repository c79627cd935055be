/*
 * Holds the show together: it builds the board, wheel, crowd, players and pieces, runs one state
 * at a time, and keeps the cameras, wipe and player panel that the states share. Init is called
 * again until it returns true; after that Update steps the shared parts first and the current
 * state last. StartGameShow, ShowMiniGameInfoBoard and ResumeAfterMiniGame move the show on, each
 * only from the state that expects it. mReasonForMiniGame ties together a round's lives, category
 * and scores screen. DeInit undoes a finished or half-finished Init.
 */
#include "Games/GameShow/GameShowGame.h"

#include <cstring>

#include "Common/PlatformTrace.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeIntroducePlayers.h"
#include "Games/GameShow/GameShowUtils.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneRailCamera.h"
#include "QuorvaneUtils.h"
#include "Wii/Pointer.h"
#include "cRenderFrameWork.h"
#include "NGC/RenderRegion.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/camera_system/CameraDirector.h"
#include "presentation/camera_system/CameraManager.h"

using namespace GameShowCommon;

namespace {

// Controller numbers of the option record's player types: 4 to 7 a local player on controller t - 4,
// 1 to 3 a computer, 8 a network player.
constexpr u32 kFirstLocalType = 4;
constexpr u32 kLastLocalType = 7;
constexpr u32 kFirstComputerType = 1;
constexpr u32 kLastComputerType = 3;
constexpr u32 kNetworkType = 8;
constexpr f32 kWideAspectThreshold = 1.5f;

CameraDirector* Director() {
    CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->m_pDirector : nullptr;
}

}  // namespace

GameShowGame::GameShowGame() {
    mWhirligo.mbLightsEnabled = true;
    mPlayerCamera.Init(kPlayerCameraName, false);
}

// A show stopped part-way through Init is torn down as well. The wipe is cleared here because
// DeInit leaves it alone.
GameShowGame::~GameShowGame() {
    if (IsInitialised() || mInitialisationState != eIS_Invalid) {
        DeInit();
    }
    mCameraSwipeScreen.Clear();
}

// The cap keeps loops over players inside the kMaxPlayers arrays when the option counts add up to
// more.
s32 GameShowGame::GetNumPlayers() const {
    const u32 count = mOptions.numLocalPlayers + mOptions.numAiPlayers + mOptions.numNetworkPlayers;
    return count > static_cast<u32>(kMaxPlayers) ? kMaxPlayers : static_cast<s32>(count);
}

const char* GameShowGame::GetStateName(const GameShowState* state) const {
    const struct {
        const GameShowState* state;
        const char* name;
    } kStates[] = {{&mWaitingToStartState, "WaitingToStart"},
                   {&mIntroducingGameShowState, "Introducing"},
                   {&mPlayingGameShowState, "Playing"},
                   {&mSpinningWheelState, "SpinningWheel"},
                   {&mNudgingWheelState, "NudgingWheel"},
                   {&mWaitingForMiniGameToBeChosenState, "WaitingForMiniGameToBeChosen"},
                   {&mShowingMiniGameInfoBoardState, "ShowingMiniGameInfoBoard"},
                   {&mWaitingForMiniGameState, "WaitingForMiniGame"},
                   {&mShowingMiniGameScoresState, "ShowingMiniGameScores"},
                   {&mShowingMiniGameResultsState, "ShowingMiniGameResults"},
                   {&mGivingSectorToPlayerState, "GivingSectorToPlayer"},
                   {&mShowingUnlockedRewardsState, "ShowingUnlockedRewards"},
                   {&mPlayTutorialVideoState, "PlayTutorialVideo"},
                   {&mFinishedState, "Finished"}};
    for (const auto& known : kStates) {
        if (known.state == state) {
            return known.name;
        }
    }
    return "None";
}

// The old state exits while it is still current, and the new one is already current when it is
// entered. Enter runs before this returns, so whatever it reads has to be stored beforehand. state
// must not be null.
void GameShowGame::SwitchState(GameShowState* state) {
    if (mpCurState != nullptr) {
        mpCurState->Exit(this);
    }
    PlatformTrace("GameShowGame: state %s -> %s\n", GetStateName(mpCurState), GetStateName(state));
    mpLastState = mpCurState;
    mpCurState = state;
    mpCurState->Enter(this);
}

// Resumable: mInitialisationState moves on before each fall-through, so a later call picks up
// where the last one stopped. While the crowd is not ready false comes back, and the next call
// goes straight to the crowd without building the board again. options is copied on the first call
// and ignored after that until DeInit.
bool GameShowGame::Init(const GameShowOptions& options) {
    switch (mInitialisationState) {
        case eIS_Invalid:
            mOptions = options;
            mInitialisationState = eIS_OptionsSet;
            [[fallthrough]];
        case eIS_OptionsSet:
            mBoard.mpGame = this;
            mBoard.mHybridRef.Register("Theme");
            mBoard.FillInNodePositionAndRotationYList();
            mBoard.GenerateNodeTypes();
            mBoard.CreateAndPositionBonusNodeHybrids();
            mBoard.PrepareSectors();
            mWhirligo.Init();
            mPodium.Init();
            mInitialisationState = eIS_InitialisingCrowd;
            [[fallthrough]];
        case eIS_InitialisingCrowd:
            if (!mCrowd.Init()) {
                return false;
            }
            mCrowd.SetCrowdLightState(GameShowCrowd::eCLS_On);
            InitPlayers();
            InitAndAssignPlayingPieces();
            mInitialisationState = eIS_WaitingForPlayingPiecesToFullyLoad;
            [[fallthrough]];
        // Runs in the same call in which the crowd becomes ready. It resets the counters and
        // winners of any earlier show, since DeInit leaves them as they were.
        case eIS_WaitingForPlayingPiecesToFullyLoad:
            mpGameShowCamera = &QuorvaneGameBase::GetCamera();
            mReasonForMiniGame = eRFMG_Invalid;
            mbEndGameComplete = false;
            mWinnerOfEndGameIdx = -1;
            mSpinningPlayerIdx = -1;
            mNumRoundsPlayed = 0;
            mCurBoardSectorIdx = 0;
            mLastGameCategory = eMGC_Invalid;
            mNumTimesLastGameCategoryPlayed = 0;
            mStairsHybridRef.Register("Stairs");
            PlayStairsAnimation(eSA_SnapStairsClosed);
            mCameraSwipeCallback = Callback0<>();
            if (CameraManager* cameras = CameraManager::GetInstance()) {
                cameras->RegisterShot(&mPlayerCamera);
            }
            mPlayerCameraState = ePCS_Off;
            mGameShowResults.SetNumPlayers(GetNumPlayers());
            SwitchState(&mWaitingToStartState);
            mInitialisationState = eIS_Initialised;
            break;
        case eIS_Initialised:
            break;
    }
    return IsInitialised();
}

// Option type 5 becomes a local player on controller 1, type 2 a computer without a controller
// (-1), and type 8 a network player looked up by index. Other types leave e_NO_TYPE, -1 and null.
void GameShowGame::InitPlayers() {
    for (s32 i = 0; i < GetNumPlayers(); ++i) {
        const u32 type = mOptions.playerTypes[i];
        EPlayerType playerType = e_NO_TYPE;
        s32 controller = -1;
        NetworkPlayer* network = nullptr;
        if (type >= kFirstLocalType && type <= kLastLocalType) {
            playerType = e_LOCAL_PLAYER;
            controller = static_cast<s32>(type - kFirstLocalType);
        } else if (type >= kFirstComputerType && type <= kLastComputerType) {
            playerType = e_AI_PLAYER;
        } else if (type == kNetworkType) {
            playerType = e_NETWORK_PLAYER;
            network = gQuorvanePlayerManager.GetPlayerNetworkPlayer(static_cast<u32>(i));
        }
        mPlayers[i].Init(playerType, controller, network);
    }
}

void GameShowGame::InitAndAssignPlayingPieces() {
    mNumUsedPlayingPieces = GetNumPlayers();
    for (s32 i = 0; i < mNumUsedPlayingPieces; ++i) {
        GameShowPlayingPiece& piece = mPlayingPieces[i];
        // The avatar is tried only where avatars are available; if either test fails, the piece
        // falls back to the animated hybrid.
        if (!GameShowPlayingPiece::ArePlatformAvatarsAvailable() || !piece.SetModelToPlayersPlatformAvatar(i)) {
            piece.SetModelToAnimatedHybrid(i);
        }
        mPlayers[i].SetPlayingPiece(&piece);
        piece.AttachToIconAvatar(i);
        piece.PlacePieceOnBoard(&mBoard, i, mBoard.GetNumNodes() - 1);
        piece.SetVisible(true);
        // The pieces face the audience until the show turns them.
        piece.mbFaceBackwards = true;
    }
}

// A finished wipe is removed first, outside its own message handling. The close-up camera comes
// before the pieces, so it judges their animation as the previous update left it.
void GameShowGame::Update() {
    RemoveFinishedCameraSwipe();
    mBoard.UpdatePositionAndVisibiltiyOfBonusNodeHybrids();
    mWhirligo.Update();
    mCrowd.Update();
    UpdatePlayerCloseUpCamera();
    for (s32 i = 0; i < GetNumPlayers(); ++i) {
        mPlayers[i].Update();
    }
    for (s32 i = 0; i < mNumUsedPlayingPieces; ++i) {
        mPlayingPieces[i].Update();
    }
    if (mpCurState != nullptr) {
        mpCurState->Update(this);
    }
}

// The current state's Exit runs near the end, after pieces, screens and cameras have been given
// up, so no Exit may rely on them. mOptions is kept, which lets the first loop find its count.
void GameShowGame::DeInit() {
    for (s32 i = 0; i < GetNumPlayers(); ++i) {
        mPlayers[i].DeInit();
    }
    for (s32 i = 0; i < mNumUsedPlayingPieces; ++i) {
        mPlayingPieces[i].DeInit();
    }
    mNumUsedPlayingPieces = 0;
    mWhirligo.DeInit();
    mBoard.DeInit();
    mPodium.DeInit();
    mCrowd.DeInit();
    mGUIScreen.Clear();
    mPassPadScreen.Clear();
    mPlayerHUDScreen.Clear();
    mStairsHybridRef.UnRegister();
    if (mpGameShowCamera != nullptr) {
        mpGameShowCamera->StartCamera();
    }
    if (CameraManager* cameras = CameraManager::GetInstance()) {
        cameras->UnRegisterShot(&mPlayerCamera);
    }
    if (mpCurState != nullptr) {
        mpCurState->Exit(this);
    }
    mpLastState = mpCurState;
    mpCurState = nullptr;
    mInitialisationState = eIS_Invalid;
}

// Pointers go off on any call, but only a waiting show starts, so a second call does not restart
// the introduction.
void GameShowGame::StartGameShow() {
    Wii::gPointer.TurnOffAllPointers();
    if (mpCurState == &mWaitingToStartState) {
        SwitchState(&mIntroducingGameShowState);
    }
}

// Results are accepted only while a mini-game is awaited; a late or repeated call does nothing.
// The scores screen is built before the switch, ahead of the next state's Enter.
void GameShowGame::ResumeAfterMiniGame(const GameShowResults& results, bool rankOnly) {
    if (mpCurState != &mWaitingForMiniGameState) {
        return;
    }
    mLastMiniGameResults = results;
    mbRankOnlyResults = rankOnly;
    ++mNumRoundsPlayed;
    // Only a normal round moves pieces; a tie-break or the end game reports no moves of its own.
    for (s32& moved : mShowingMiniGameResultsState.mMoves) {
        moved = 0;
    }
    ShowingMiniGameScoresState& scores = mShowingMiniGameScoresState;
    scores.mpScoresScreen = nullptr;
    scores.mpResultsScreen = nullptr;
    if (mReasonForMiniGame == eRFMG_ResolvingTie) {
        // Equal top scores, such as 12 and 12, count as drawn; 12 and 9 do not. A result list with
        // fewer than two players is treated as drawn too.
        const bool drawn = results.GetNumPlayers() < 2 || results.GetResult(0).mPlayerScore == results.GetResult(1).mPlayerScore;
        drawn ? scores.BuildDrawnGameTvScreen(this) : scores.BuildEndGameTvScreen(this);
    } else if (mReasonForMiniGame == eRFMG_ResolvingEndGame) {
        scores.BuildEndGameTvScreen(this);
    } else {
        rankOnly ? scores.BuildRankOnlyTvScreen(this) : scores.BuildScoresTvScreen(this);
    }
    Wii::gPointer.TurnOffAllPointers();
    SwitchState(&mShowingMiniGameScoresState);
}

// Counts how often the same category comes up in a row: A, A, B gives 1, 2, 1. Init sets the last
// category to invalid, so the first real one starts at 1. The wheel is read directly, without the
// end game's mystery override.
void GameShowGame::ShowMiniGameInfoBoard(cFeGameShowTvScreen* screen) {
    if (mpCurState != &mWaitingForMiniGameToBeChosenState) {
        return;
    }
    const eMiniGameCategory category = mWhirligo.GetMiniGameCategory();
    if (category == mLastGameCategory) {
        ++mNumTimesLastGameCategoryPlayed;
    } else {
        mLastGameCategory = category;
        mNumTimesLastGameCategoryPlayed = 1;
    }
    mShowingMiniGameInfoBoardState.mpInfoScreen = screen;
    SwitchState(&mShowingMiniGameInfoBoardState);
}

bool GameShowGame::CanRemoveIntroScreen() const {
    return mpCurState == &mIntroducingGameShowState && mIntroducingGameShowState.IsIntroducingPlayers();
}

bool GameShowGame::IsWaitingForRound() const {
    return mpCurState == &mWaitingForMiniGameToBeChosenState || mpCurState == &mWaitingForMiniGameState;
}

// The end game is reported as mystery whatever the wheel shows. Outside the two waiting states the
// answer is invalid, so an old wheel result is not taken for a choice.
eMiniGameCategory GameShowGame::GetSelectedMiniGameCategory() const {
    if (!IsWaitingForRound()) {
        return eMGC_Invalid;
    }
    return mReasonForMiniGame == eRFMG_ResolvingEndGame ? eMGC_Mystery : mWhirligo.GetMiniGameCategory();
}

// A player's score is the node index of the piece. Once the end game is complete, the last
// mini-game's results replace the board scores just written, so that test has to stay after the
// loop.
void GameShowGame::UpdateGameShowResults() {
    for (s32 i = 0; i < GetNumPlayers(); ++i) {
        mGameShowResults.SetPlayerScore(i, mPlayingPieces[i].mCurNodeIdx);
    }
    if (mbEndGameComplete) {
        mGameShowResults = mLastMiniGameResults;
    }
}

// Players who take no part keep 0, which is also what a normal round gives everyone. In a
// tie-break with board scores 9, 9 and 5 the two leaders get 1 and the third stays at 0. In the
// end game two sectors won give 3 lives and none gives 1.
void GameShowGame::GetPlayerLivesForMiniGame(s32 (&lives)[kMaxPlayers]) {
    for (s32& life : lives) {
        life = 0;
    }
    if (!IsWaitingForRound()) {
        return;
    }
    if (mReasonForMiniGame == eRFMG_ResolvingTie) {
        UpdateGameShowResults();
        const s32 best = mGameShowResults.GetResult(0).mPlayerScore;
        for (s32 rank = 0; rank < mGameShowResults.GetNumPlayers(); ++rank) {
            const GameShowResults::PlayerResult& entry = mGameShowResults.GetResult(rank);
            // Stopping at the first lower score relies on the results being ranked from highest to
            // lowest.
            if (entry.mPlayerScore < best) {
                break;
            }
            if (entry.mPlayerIdx >= 0 && entry.mPlayerIdx < kMaxPlayers) {
                lives[entry.mPlayerIdx] = 1;
            }
        }
    } else if (mReasonForMiniGame == eRFMG_ResolvingEndGame) {
        for (s32 i = 0; i < GetNumPlayers(); ++i) {
            lives[i] = mPlayers[i].mNumBoardSectorsWon + 1;
        }
    }
}

// A reaction outside the range is ignored. The one after the cheer gives 2 + 1 = 3,
// eS_PlayingBigOooo. Without replay, a reaction repeated while the crowd is still in it does not
// start its sound again.
void GameShowGame::PlayCrowdReaction(eCrowdReaction reaction) {
    if (reaction < eCR_Cheer || reaction > eCR_Whoo) {
        return;
    }
    // The reactions follow the crowd's playing states in the same order, from the cheer on.
    const auto state = static_cast<GameShowCrowd::eState>(GameShowCrowd::eS_PlayingCheer + (reaction - eCR_Cheer));
    mCrowd.SetState(state, GameShowCrowd::eS_Quiet, false);
}

// Records where the camera should go; the cut itself is made in CameraSwipeResult when the wipe
// reports. A wipe still running is dropped first. The name is copied, since the caller's string
// may be gone by then. param matters only for a named view, as its blend time.
void GameShowGame::StartCameraSwipe(EGameshowCameraType type, const char* name, f32 param) {
    mCameraSwipeScreen.Clear();
    mbCameraSwipeFinished = false;
    auto* wipe = mCameraSwipeScreen.SetPackage(PackageIdentifier<cFeGameShowCameraCut>("GameShow_Wipe.fng"));
    if (wipe != nullptr) {
        wipe->m_Callback = MakeCallback(&GameShowGame::CameraSwipeResult, this);
    }
    mCurrentCameraSwipe.mType = type;
    std::strncpy(mCurrentCameraSwipe.mString, name != nullptr ? name : "", sizeof mCurrentCameraSwipe.mString - 1);
    // strncpy leaves no terminator when the name fills the buffer, so one is written; an overlong
    // name is cut short.
    mCurrentCameraSwipe.mString[sizeof mCurrentCameraSwipe.mString - 1] = '\0';
    mCurrentCameraSwipe.mParam = param;
    gAudioInterface.PlayStreamedSoundEffect("game_show", "star_transition");
    // A wipe that never came would never cut: the cut is made at once.
    if (wipe == nullptr || wipe->GetPackage() == nullptr) {
        mCameraSwipeScreen.Clear();
        CameraSwipeResult(this, FEGameShowCameraCutChoice_Cut);
        CameraSwipeResult(this, FEGameShowCameraCutChoice_Finished);
    }
}

void GameShowGame::CameraSwipeResult(GameShowGame* stage, FEGameShowCameraCutChoice choice) {
    const sCameraSwipe& swipe = stage->mCurrentCameraSwipe;
    if (choice == FEGameShowCameraCutChoice_Cut) {
        switch (swipe.mType) {
            case ECameraType_Animation: stage->StartCameraAnimation(swipe.mString); break;
            case ECameraType_NamedView: stage->SwitchToNamedCameraView(swipe.mString, swipe.mParam); break;
            case ECameraType_EndOfAnimation: stage->SwitchToEndOfCameraAnimation(swipe.mString); break;
        }
    } else {
        // The wipe reports from inside its own package's message handling: the screen goes at the next
        // step, and counts as gone from now.
        stage->mbCameraSwipeFinished = true;
    }
    // Taken out and cleared before the call, so it fires on one report only, and a callback that
    // sets a new one or starts another swipe does not have its work erased. The next report then
    // calls an empty Callback0, which has to be allowed.
    const Callback0<> callback = stage->mCameraSwipeCallback;
    stage->mCameraSwipeCallback = Callback0<>();
    callback();
}

bool GameShowGame::IsCameraSwipeInProgress() const {
    return mCameraSwipeScreen.m_Package != nullptr && !mbCameraSwipeFinished;
}

void GameShowGame::RemoveFinishedCameraSwipe() {
    if (mbCameraSwipeFinished) {
        mCameraSwipeScreen.Clear();
        mbCameraSwipeFinished = false;
    }
}

// An unknown name or a missing camera leaves the view as it is. The skip flag makes the change a
// cut, so rendering does not interpolate from the previous view.
void GameShowGame::StartCameraAnimation(const char* name) {
    AnimAssetClient* anim = g_AnimManager.GetAnimData(name);
    if (anim == nullptr || mpGameShowCamera == nullptr) {
        return;
    }
    mpGameShowCamera->EnableRailCam(false);
    mpGameShowCamera->StartPlayingAnimFile(anim, false);
    mpGameShowCamera->m_SkipRenderInterpolation = true;
    PlatformTrace("GameShowGame: camera \"%s\"\n", name);
}

// Shows the last frame as a still: the animation is started and then forced to its end, in that
// order.
void GameShowGame::SwitchToEndOfCameraAnimation(const char* name) {
    AnimAssetClient* anim = g_AnimManager.GetAnimData(name);
    if (anim == nullptr || mpGameShowCamera == nullptr) {
        return;
    }
    mpGameShowCamera->StartPlayingAnimFile(anim, false);
    mpGameShowCamera->m_SkipRenderInterpolation = true;
    mpGameShowCamera->ForceEndAnim(true);
}

void GameShowGame::SwitchToNamedCameraView(const char* name, f32 blendSeconds) {
    if (mpGameShowCamera == nullptr) {
        return;
    }
    mpGameShowCamera->ChangeCamera(name, blendSeconds);
    if (!mpGameShowCamera->mActive) {
        mpGameShowCamera->StartCamera();
    }
}

// A blend on an inactive camera does not count; otherwise states that wait for blending to end
// could be held up while another shot is shown.
bool GameShowGame::IsCameraBlending() const {
    return mpGameShowCamera != nullptr && mpGameShowCamera->m_Blending != QuorvaneRailCamera::e_NONE &&
           mpGameShowCamera->mActive;
}

// The snap variants start the same clip as the moving ones and jump to its last frame. Without the
// stairs nothing happens.
void GameShowGame::PlayStairsAnimation(eStairAnimation animation) {
    PluginAnimate* animate = GameShowUtils::AnimateOf(mStairsHybridRef);
    if (animate == nullptr) {
        return;
    }
    const bool open = animation == eSA_OpenStairs || animation == eSA_SnapStairsOpen;
    animate->StartAnimationByName(open ? "GS_STAIRS_OPEN" : "GS_STAIRS_CLOSE", false, false, Callback0<void>());
    if (animation == eSA_SnapStairsOpen || animation == eSA_SnapStairsClosed) {
        animate->MoveToLastFrame();
    }
}

void GameShowGame::PlacePlayerCamera(s32 player) {
    mPlayerCamera.SetPlayerToFocusOn(player >= 0 && player < kMaxPlayers ? &mPlayers[player] : nullptr);
    mPlayerCamera.UpdateCameraPosition();
}

void GameShowGame::StartPlayerCloseUpCameraOnTimer(s32 player, f32 seconds) {
    PlacePlayerCamera(player);
    if (CameraDirector* director = Director()) {
        director->ActivateShot(kPlayerCameraName, 0.0f, 0);
    }
    ShowPlayerHUD(player);
    mPlayerCamera.m_SkipRenderInterpolation = true;
    mPlayerCameraTimer.CountDownSeconds(seconds);
    mPlayerCameraState = ePCS_WaitingForTimer;
}

// Unlike the timed version, this does not activate the player shot: the current shot stays while
// the panel appears and the piece plays its animation.
void GameShowGame::StartPlayerCloseUpCameraAndPlayerAnimation(s32 player, GameShowPlayingPiece::eAnimation animation) {
    PlacePlayerCamera(player);
    ShowPlayerHUD(player);
    mPlayerCamera.m_SkipRenderInterpolation = true;
    if (player >= 0 && player < kMaxPlayers) {
        mPlayingPieces[player].PlayAnimation(animation);
    }
    mPlayerCameraState = ePCS_WaitingForAnimation;
}

// Keeps the camera on the piece until the timer stops or the piece's animation returns to idling
// or looking right. With no player in focus the animation case does not end by itself.
void GameShowGame::UpdatePlayerCloseUpCamera() {
    if (mPlayerCameraState == ePCS_Off) {
        return;
    }
    mPlayerCameraTimer.Update();
    bool over = false;
    if (mPlayerCameraState == ePCS_WaitingForTimer) {
        over = mPlayerCameraTimer.m_State == GameTimer::STATE_STOPPED;
    } else if (const GameShowPlayer* player = mPlayerCamera.mpPlayerToFocusOn; player != nullptr && player->mpPlayingPiece != nullptr) {
        const GameShowPlayingPiece::eAnimation a = player->mpPlayingPiece->GetCurAnimation();
        over = a == GameShowPlayingPiece::eA_Idling || a == GameShowPlayingPiece::eA_LookingRight;
    }
    if (!over) {
        mPlayerCamera.UpdateCameraPosition();
        return;
    }
    CameraDirector* director = Director();
    // mPlayerCameraState is not changed at the end, so later updates come here again; this test
    // skips the hand-back once another shot is current, or when the player shot was not activated.
    if (director != nullptr && director->GetCurrentShot() == &mPlayerCamera) {
        director->DeactivateShot(kPlayerCameraName);
        if (mpGameShowCamera != nullptr) {
            mpGameShowCamera->StartCamera();
        }
        HidePlayerHUD();
    }
}

cFeIntroducePlayers* GameShowGame::GetPlayerHUD() const {
    return static_cast<cFeIntroducePlayers*>(mPlayerHUDScreen.m_Package);
}

// The same player keeps the panel already up, so its entrance is not replayed. The lives shown
// follow the end game's rule, sectors won plus one: two sectors show 3, and an index out of range
// shows 1.
void GameShowGame::ShowPlayerHUD(s32 player) {
    if (const cFeIntroducePlayers* shown = GetPlayerHUD(); shown != nullptr && shown->GetPlayerIdx() == player) {
        return;
    }
    mPlayerHUDScreen.Clear();
    auto* hud = mPlayerHUDScreen.SetPackage(PackageIdentifier<cFeIntroducePlayers>("IntroducePlayers.fng"));
    if (hud == nullptr) {
        return;
    }
    hud->SetPlayer(player);
    hud->SetNextPlayer(player);
    const s32 sectors = player >= 0 && player < kMaxPlayers ? mPlayers[player].mNumBoardSectorsWon : 0;
    hud->SetLives(static_cast<u32>(sectors + 1));
    hud->Intro();
}

void GameShowGame::HidePlayerHUD() { mPlayerHUDScreen.Clear(); }

// Turns the panel's screen position into a world point by walking along two edges of the view cone
// from corner c1: u towards c2, v towards c3. Without a panel, image or valid region both stay 0
// and the point is that corner.
void GameShowGame::GetWorldPosOfPlayerHUDAvatar(cVector& out) const {
    cVector apex;
    cVector c1;
    cVector c2;
    cVector c3;
    cVector c4;
    if (const cRenderFrameWork* frame = cRenderFrameWork::GetMe()) {
        frame->mRenderScene.mViews[0].mCam.GetViewcone(apex, c1, c2, c3, c4);
    }
    const cVector across = c2 - c1;
    const cVector down = c3 - c1;
    f32 u = 0.0f;
    f32 v = 0.0f;
    const cFeIntroducePlayers* hud = GetPlayerHUD();
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (hud != nullptr && hud->GetPlayerImageObject() != nullptr && region >= 0 &&
        static_cast<u32>(region) < RenderRegionManager::kMaxRegions) {
        cVector screen;
        QuorvaneUtils::GetFengObjectScreenPos(hud->GetPlayerImageObject(), &screen);
        const s32 width = RenderRegionManager::RenderRegionList[region].Width;
        const s32 height = RenderRegionManager::RenderRegionList[region].Height;
        // A region of no size has no point to map to; the corner stands in.
        if (width > 0 && height > 0) {
            const cRenderFrameWork* frame = cRenderFrameWork::GetMe();
            const bool wide = frame != nullptr && frame->GetRenderAspect() > kWideAspectThreshold;
            // 16:9 over 4:3 is 4/3, so a wide picture scales the horizontal share by about 1.33.
            const f32 k = wide ? (16.0f / 9.0f) / (4.0f / 3.0f) : 1.0f;
            const f32 w = static_cast<f32>(width);
            const f32 h = static_cast<f32>(height);
            // Screen positions count from the centre, and x runs against the edge from c1 to c2.
            // At width 640 and k = 1, x = -160 gives 1 - 160/640 = 0.75; y = 0 gives v = 0.5.
            u = 1.0f - k * (screen.x + 0.5f * w) / w;
            v = (screen.y + 0.5f * h) / h;
        }
    }
    out = apex + c1 + across * u + down * v;
    out.w = 0.0f;
}
