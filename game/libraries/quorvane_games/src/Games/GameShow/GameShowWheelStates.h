#pragma once
// The wheel's states. Spinning: the camera goes to the wheel, the next player in seat order takes the
// controller, grabs the rim and shakes the remote, and on release the wheel spins when it turns fast
// enough; the mascot reacts once it stops. Nudging: from the second round on, when every player has a
// controller of their own, 5 s in which each may nudge the wheel a sector with the D-pad, trailing
// players more often.
#include "Games/GameShow/GameShowState.h"
#include "game_timer/GameTimer.h"

class cFeGameShowSpinTheWheel;
enum GameShowNudgeChoice : s32;

class SpinningWheelState : public GameShowState {
public:
    enum SubState : s32 {
        eSS_ShowingHighShotOfBoard = 0,
        eSS_WaitingForCamera = 1,
        eSS_WaitingForPlayerToGetController = 2,
        eSS_Idle = 3,
        eSS_GrabbedWheel = 4,
        eSS_Spinning = 5,
        eSS_KRPReaction = 6,
        eSS_Result = 7,
    };
    static constexpr f32 MAGNITUDE_OFFSET = 1.0f;
    static constexpr f32 MAGNITUDE_SCALE = 0.2f;
    static constexpr f32 kGrabRadius = 23.8f;     // the wheel's radius + 2
    static constexpr f32 kPinnedRadius = 20.8f;   // the wheel's radius - 1
    static constexpr f32 kResultSeconds = 2.5f;
    // Profiles at this index and above are no one's.
    static constexpr s32 kFirstNoProfile = 104;

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    static void SetupPassThePadScreen(GameShowGame* stage);
    static void PassThePadScreenComplete(GameShowGame* stage);
    static void SnapStairsOpen(GameShowGame* stage);

    SubState mSubState = eSS_WaitingForCamera;
    GameTimer mTimer;
    s32 mSpinningPlayerControllerIndex = -1;
    f32 mWheelGrabAngle = 0.0f;
    f32 mWheelGrabRadius = 0.0f;
    cFeGameShowSpinTheWheel* mpScreen = nullptr;

private:
    void UpdateShowingHighShotOfBoard(GameShowGame* stage);
    void UpdateWaitingForCamera(GameShowGame* stage);
    void UpdateIdle(GameShowGame* stage);
    void UpdateGrabbedWheel(GameShowGame* stage);
    void UpdateGrabbedWiiPointer(GameShowGame* stage) const;
    void UpdateSpinning(GameShowGame* stage);
    void UpdateKRPReaction(GameShowGame* stage);
    void UpdateResult(GameShowGame* stage);
    bool HasController() const { return mSpinningPlayerControllerIndex >= 0; }
};

class NudgingWheelState : public GameShowState {
public:
    static constexpr f32 kNudgeSeconds = 5.0f;
    static constexpr s32 kMaxPlayers = 4;

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    static void RemoveScreen(GameShowGame* stage);
    static void NudgeScreenResult(GameShowGame* stage, GameShowNudgeChoice choice);

    GameTimer mTimer;
    s32 mNumPlayerNudges[kMaxPlayers] = {};
    bool mWaitingOnGui = false;

private:
    void ShowScreen(GameShowGame* stage);
    void TakeNudge(GameShowGame* stage);
};
