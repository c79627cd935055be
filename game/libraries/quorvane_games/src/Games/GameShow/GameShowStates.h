#pragma once
// The stage's states after the wheel, in member order: waiting for the manager's choice, the round's
// information board, waiting while the round plays, its scores on the TV screens, moving the pieces by
// the round's places, a finished sector's heart, the winner's reward, the podium, and the tutorial video
// played before the first spin. Also the placing of a UI package as a flat screen in the studio.
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "Frontend/quorvane_screen_implementation/UnlockKRPGoldenPieces/UnlockKRPGoldenPieceFlow.h"
#include "Games/GameShow/GameShowFrontStates.h"
#include "Games/GameShow/GameShowResults.h"
#include "Games/GameShow/GameShowState.h"
#include "Games/GameShow/GameShowWheelStates.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

namespace audio {
class IEmitter;
}

class FEPackage;
struct FEObject;

// The package drawn in the studio at `where`, an eighth of a unit a pixel times `scale`, facing the
// way the matrix faces.
void AddFengScreenToWorld(FEPackage* package, FEObject* root, const cMatrix& where, f32 scale);

class WaitingForMiniGameToBeChosenState : public GameShowState {
public:
    // A round without a reason is a normal round.
    void Enter(GameShowGame* stage) override;
};

class ShowingMiniGameInfoBoardState : public GameShowState {
public:
    static constexpr f32 kInfoScreenScale = 1.0125f;

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    static void ScreenAction(GameShowGame* stage);
    static void ScreenResult(GameShowGame* stage);

    GameTimer mTimer;
    bool mbStartedToShowMiniGameInfo = false;
    bool mbStartedToShowMiniGameInfoPrompt = false;
    bool mbExit = false;
    cFeGameShowTvScreen* mpInfoScreen = nullptr;
};

class WaitingForMiniGameState : public GameShowState {
public:
    void Enter(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
};

class ShowingMiniGameScoresState : public GameShowState {
public:
    using ScoresScreen = cFeGenericTvScreen<cFeScores>;
    using ResultsScreen = cFeGenericTvScreen<cFeResults>;
    static constexpr f32 kScreenScale = 0.4444444f;
    static constexpr f32 kScreenOffset = 0.4f;

    void Enter(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    static void ScoresResultCallback(GameShowGame* stage, ScoresChoice choice);

    // The round's TV screens, each into the stage's screen slot.
    void BuildScoresTvScreen(GameShowGame* stage);
    void BuildRankOnlyTvScreen(GameShowGame* stage);
    void BuildDrawnGameTvScreen(GameShowGame* stage);
    void BuildEndGameTvScreen(GameShowGame* stage);

    GameTimer mTimer;
    bool mbStartedToShowMiniGameInfo = false;
    ScoresScreen* mpScoresScreen = nullptr;
    ResultsScreen* mpResultsScreen = nullptr;
};

class ShowingMiniGameResultsState : public GameShowState {
public:
    enum eSubState : s32 { eSS_WaitingForCameraToGetToFirstPlayer = 0, eSS_PresentingPlayersResult = 1 };
    enum ePlayersResultState : s32 {
        ePRS_NotStarted = 0,
        ePRS_PlayingPreResultAnim = 1,
        ePRS_MovingToNewPosition = 2,
        ePRS_ShowingBonusNode = 3,
        ePRS_Finished = 4,
    };
    static constexpr f32 TARGET_POS_ANGLE_DIFF_FROM_PLAYER = -3.14159265f / 8.0f;
    static constexpr f32 TARGET_POS_DISTANCE_FROM_CENTRE = 60.0f;
    static constexpr f32 CAMERA_POS_ANGLE_DIFF_FROM_PLAYER = 3.14159265f / 4.0f;
    static constexpr f32 CAMERA_POS_DISTANCE_FROM_CENTRE = 90.0f;
    static constexpr f32 CAMERA_POS_HEIGHT_ABOVE_PLAYER = 40.0f;
    static constexpr f32 kWinCloseUpDelay = 3.0f;

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    // The piece's destination for the round: the distance of its place, by its node's rules, never past
    // the current sector's end.
    void ShowPlayersResult(GameShowGame* stage, s32 player);
    void PresentBonusSquareForPlayer(GameShowGame* stage, s32 player);
    void MakeCameraLookAtPlayer(GameShowGame* stage, s32 player, bool snap);

    eSubState mSubState = eSS_WaitingForCameraToGetToFirstPlayer;
    cVector mCameraTarget;
    cVector mCameraPosition;
    GameTimer mTimer;
    s32 mNumPlayersWhoseMiniGameResultsHaveBeenShown = 0;
    s32 mNumPlayersTakingPartInTie = 0;
    s32 mCurResult = 0;
    s32 mPlayerOrder[4] = {};
    ePlayersResultState mPlayersResultState[4] = {};
    s32 mCameraTargetPlayerIdx = 0;
    s32 mPlayerBeingTalkedAboutIdx = 0;
    bool mbWaitingOnGui = false;
    bool mbResultsAreNoScoreDraw = false;
    // Nodes each seat's piece was sent on by the last round's result.
    s32 mMoves[4] = {};
    // The applause streamed while the results are shown, stopped when they go.
    audio::IEmitter* mApplauseAudio = nullptr;
};

class GivingSectorToPlayerState : public GameShowState {
public:
    enum eSubState : s32 {
        eSS_WaitingForCameraToGetToStartOfSector = 0,
        eSS_MovingCameraAndPlayersToEndOfSector = 1,
        eSS_GivingHeartToTheWinner = 2,
        eSS_HoldingBeforePlayerCloseUp = 3,
        eSS_WaitingForPlayerCloseUpToFinish = 4,
    };
    static constexpr f32 kSweepSeconds = 4.0f;
    static constexpr f32 kFlightSeconds = 2.0f;
    static constexpr f32 kHeartScale = 0.5f;

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    void PositionCamera(GameShowGame* stage, f32 angle, bool snap);
    void UpdateHeartPosition(GameShowGame* stage);
    // Nodes 7k .. 7k + last of the current sector on every track: normal, the winner's, in its colour.
    void PaintSector(GameShowGame* stage, s32 last);

    s32 mWinnerOfSectorIdx = -1;
    f32 mStartCameraAngle = 0.0f;
    f32 mCurCameraAngle = 0.0f;
    f32 mEndCameraAngle = 0.0f;
    cVector mHeartStartPos;
    cVector mHeartStartControlPos;
    cVector mHeartEndPos;
    cVector mHeartEndControlPos;
    f32 mHeartRotationY = 0.0f;
    f32 mHeartTransitionProgress = 0.0f;
    HybridRef mHeartHybridRef;
    eSubState mSubState = eSS_WaitingForCameraToGetToStartOfSector;
    GameTimer mTimer;
    audio::IEmitter* mApplauseAudio = nullptr;
};

class ShowingUnlockedRewardsState : public GameShowState {
public:
    static constexpr const char* kRewardsStream = "GameShowRewards";

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    static void HandleUnlockRewardsScreenResult(GameShowGame* stage);
    static void HandleUnlockScreenLoadedCallback(GameShowGame* stage, FE::UnlockKRPGoldenPieceFlow::Screen* screen);

    s32 mCurrentPlayerIdx = 0;
    bool mRunningFlow = false;
    // The stream was refused or has gone: nothing will come to wait for.
    bool mbRewardsUnavailable = false;
    // The achievement the winner received this show; 0 for none.
    s32 mGrantedAchievement = 0;
};

class PlayTutorialVideoState : public GameShowState {
public:
    enum EPlayTutorialState : s32 {
        PlayTutorialState_Inactive = 0,
        PlayTutorialState_WaitForIntroCamera = 1,
        PlayTutorialState_PlayingVideo = 2,
        PlayTutorialState_WaitForOutroCamera = 3,
    };

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    void End(GameShowGame* stage);
    static void VideoEndedResult(GameShowGame* stage);

    EPlayTutorialState mState = PlayTutorialState_Inactive;
    bool mPlayedVideo = false;
};

class FinishedState : public GameShowState {
public:
    static constexpr s32 kFireworks = 4;

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    static void SetBigScreenAvatar(s32 seat);
    // The podium step of each rank: from the last rank up, one step higher whenever the place changes.
    static void GetPodiumSteps(const GameShowResults& standing, s32 (&steps)[kFireworks]);

    GameTimer m_FireWorkTimers[kFireworks];
    HybridRef m_FireWorkHybrids[kFireworks];
    HybridRef m_TickerTape;
    bool m_FireWorkStarted[kFireworks] = {};
};
