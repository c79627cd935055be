#pragma once
// The game-show stage: the studio in which the show is played between the rounds of hosted games. It owns
// the board with the pieces, the prize wheel, the podium, the crowd, the show's players, the close-up
// camera and the stage's screen slots, and runs the show as a machine of fourteen states. The game-show
// manager drives it: Init until it answers true, then Update once a step, DeInit at the end. A state
// switch runs the old state's Exit and the new one's Enter at once, inside the call that asks for it.
// Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowCameraCut.h"
#include "Games/GameShow/GameShowBoard.h"
#include "Games/GameShow/GameShowCommon.h"
#include "Games/GameShow/GameShowCrowd.h"
#include "Games/GameShow/GameShowPlayer.h"
#include "Games/GameShow/GameShowPlayerCamera.h"
#include "Games/GameShow/GameShowPlayingPiece.h"
#include "Games/GameShow/GameShowPodium.h"
#include "Games/GameShow/GameShowResults.h"
#include "Games/GameShow/GameShowStates.h"
#include "Games/GameShow/GameShowWhirligo.h"
#include "QuorvaneGameOptions.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class QuorvaneRailCamera;
class cFeIntroducePlayers;
class cFeGameShowTvScreen;

class GameShowGame {
public:
    static constexpr s32 kMaxPlayers = 4;
    static constexpr const char* kPlayerCameraName = "cam_gameshow_player_cam";

    enum eInitialisationState : s32 {
        eIS_Invalid = 0,
        eIS_OptionsSet = 1,
        eIS_InitialisingCrowd = 2,
        eIS_WaitingForPlayingPiecesToFullyLoad = 3,
        eIS_Initialised = 4,
    };
    enum EGameshowCameraType : s32 {
        ECameraType_Animation = 0,
        ECameraType_NamedView = 1,
        ECameraType_EndOfAnimation = 2,
    };
    enum eStairAnimation : s32 {
        eSA_OpenStairs = 0,
        eSA_CloseStairs = 1,
        eSA_SnapStairsOpen = 2,
        eSA_SnapStairsClosed = 3,
    };
    enum ePlayerCameraState : s32 { ePCS_Off = 0, ePCS_WaitingForTimer = 1, ePCS_WaitingForAnimation = 2 };

    struct sCameraSwipe {
        EGameshowCameraType mType = ECameraType_Animation;
        char mString[64] = {};
        f32 mParam = 0.0f;
    };

    GameShowGame();
    ~GameShowGame();
    GameShowGame(const GameShowGame&) = delete;
    GameShowGame& operator=(const GameShowGame&) = delete;

    // Advances start-up as far as it can; only the crowd is waited for. True once initialised.
    bool Init(const GameShowOptions& options);
    void DeInit();
    bool IsInitialised() const { return mInitialisationState == eIS_Initialised; }
    void Update();
    void StartGameShow();
    // Only while waiting for the round: keeps the results, counts the round, hides the pointers and goes
    // on to the scores.
    void ResumeAfterMiniGame(const GameShowResults& results, bool rankOnly);
    // Only while the round is chosen: counts the category's repeats and shows the board.
    void ShowMiniGameInfoBoard(cFeGameShowTvScreen* screen);
    // The players are being introduced: the show's intro screen may go.
    bool CanRemoveIntroScreen() const;

    // Where the ray meets the wheel's face, as an angle from the face's x axis and a distance from the
    // hub; both 0 for a ray along the face.
    void GetPointerPositionOnWheel(const cVector& origin, const cVector& direction, f32& angle, f32& radius) const;
    void ConvertPositionOnWheelToWorldPos(f32 angle, f32 radius, cVector& out, f32 height) const;

    GameShowCommon::eMiniGameCategory GetSelectedMiniGameCategory() const;
    GameShowCommon::eReasonForMiniGame GetReasonForMiniGame() const { return mReasonForMiniGame; }
    void GetPlayerLivesForMiniGame(s32 (&lives)[kMaxPlayers]);
    void PlayCrowdReaction(GameShowCommon::eCrowdReaction reaction);

    void StartCameraSwipe(EGameshowCameraType type, const char* name, f32 param);
    static void CameraSwipeResult(GameShowGame* stage, FEGameShowCameraCutChoice choice);
    // The wipe's screen is up.
    bool IsCameraSwipeInProgress() const;
    void StartCameraAnimation(const char* name);
    void SwitchToNamedCameraView(const char* name, f32 blendSeconds);
    void SwitchToEndOfCameraAnimation(const char* name);
    // The rail camera's blend, or a camera animation, runs.
    bool IsCameraBlending() const;
    void PlayStairsAnimation(eStairAnimation animation);

    void StartPlayerCloseUpCameraOnTimer(s32 player, f32 seconds);
    void StartPlayerCloseUpCameraAndPlayerAnimation(s32 player, GameShowPlayingPiece::eAnimation animation);
    void UpdatePlayerCloseUpCamera();

    void ShowPlayerHUD(s32 player);
    void HidePlayerHUD();
    cFeIntroducePlayers* GetPlayerHUD() const;
    // The world point in front of the camera at which the HUD shows its player's picture.
    void GetWorldPosOfPlayerHUDAvatar(cVector& out) const;

    void InitPlayers();
    void InitAndAssignPlayingPieces();
    void UpdateGameShowResults();

    s32 GetNumPlayers() const;
    GameShowState* GetCurrentState() const { return mpCurState; }
    // The state's name for the trace ("Introducing"), "None" for none.
    const char* GetStateName(const GameShowState* state) const;
    void SwitchState(GameShowState* state);

    GUIScreen mCameraSwipeScreen{2};
    sCameraSwipe mCurrentCameraSwipe;
    Callback0<> mCameraSwipeCallback;
    eInitialisationState mInitialisationState = eIS_Invalid;
    GameShowOptions mOptions;
    GameShowBoard mBoard;
    GameShowPlayer mPlayers[kMaxPlayers];
    GameShowPlayingPiece mPlayingPieces[kMaxPlayers];
    GameShowWhirligo mWhirligo;
    GameShowPodium mPodium;
    GameShowCrowd mCrowd;
    s32 mNumUsedPlayingPieces = 0;
    GUIScreen mGUIScreen{2};
    GUIScreen mPassPadScreen{2};
    GUIScreen mPlayerHUDScreen{2};
    QuorvaneRailCamera* mpGameShowCamera = nullptr;
    GameShowPlayerCamera mPlayerCamera;
    GameTimer mPlayerCameraTimer;
    ePlayerCameraState mPlayerCameraState = ePCS_Off;
    GameShowCommon::eReasonForMiniGame mReasonForMiniGame = GameShowCommon::eRFMG_Invalid;
    bool mbEndGameComplete = false;
    s32 mWinnerOfEndGameIdx = -1;
    s32 mSpinningPlayerIdx = -1;
    s32 mNumRoundsPlayed = 0;
    s32 mCurBoardSectorIdx = 0;
    GameShowCommon::eMiniGameCategory mLastGameCategory = GameShowCommon::eMGC_Invalid;
    s32 mNumTimesLastGameCategoryPlayed = 0;
    HybridRef mStairsHybridRef;
    GameShowResults mLastMiniGameResults;
    GameShowResults mGameShowResults;
    bool mbRankOnlyResults = false;

    WaitingToStartState mWaitingToStartState;
    IntroducingGameShowState mIntroducingGameShowState;
    PlayingGameShowState mPlayingGameShowState;
    SpinningWheelState mSpinningWheelState;
    NudgingWheelState mNudgingWheelState;
    WaitingForMiniGameToBeChosenState mWaitingForMiniGameToBeChosenState;
    ShowingMiniGameInfoBoardState mShowingMiniGameInfoBoardState;
    WaitingForMiniGameState mWaitingForMiniGameState;
    ShowingMiniGameScoresState mShowingMiniGameScoresState;
    ShowingMiniGameResultsState mShowingMiniGameResultsState;
    GivingSectorToPlayerState mGivingSectorToPlayerState;
    ShowingUnlockedRewardsState mShowingUnlockedRewardsState;
    PlayTutorialVideoState mPlayTutorialVideoState;
    FinishedState mFinishedState;
    GameShowState* mpCurState = nullptr;
    GameShowState* mpLastState = nullptr;

private:
    bool mbCameraSwipeFinished = false;
    void RemoveFinishedCameraSwipe();
    void PlacePlayerCamera(s32 player);
    bool IsWaitingForRound() const;
};
