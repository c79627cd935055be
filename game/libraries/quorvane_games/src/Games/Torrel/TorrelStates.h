#pragma once
// The block-tower game's turn states: one is current while play runs (Torrel::SetState). A state may
// change the state from inside its own Enter, Update or Exit; the last change wins. The block-handling
// states (tap, control, removal, detached, placement) live here too; the siege, catapult and editor
// states are never entered by the rules played. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class Torrel;
class TorrelBlock;

namespace TorrelState {

class State {
public:
    virtual ~State() = default;
    virtual void Enter(Torrel*) {}
    virtual void Update(Torrel*) {}
    virtual void Exit(Torrel*) {}
    virtual const char* GetName() const = 0;
};

class StartGameState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "StartGame"; }

    GameTimer m_Timer;
    bool m_bTimerNeeded = false;
};

class SetupTurnState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "SetupTurn"; }
    // The pad screen's Continue: the screen goes at the next step, not inside its own event.
    static void ShowUsePadComplete(Torrel* game);

    bool m_bGameOver = false;
    bool m_bAnswered = false;
};

class StartTurnState : public State {
public:
    void Enter(Torrel* game) override;
    const char* GetName() const override { return "StartTurn"; }
};

class WaitForPlayerState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "WaitForPlayer"; }
};

class ChanceBlocksState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    const char* GetName() const override { return "ChanceBlocks"; }

    GameTimer m_DieTimer;
};

class PassCardState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    const char* GetName() const override { return "PassCard"; }

    GameTimer m_Timer;
};

class TartanTowerChooseBlockState : public State {
public:
    void Update(Torrel* game) override;
    const char* GetName() const override { return "TartanTowerChooseBlock"; }
};

// The siege play is not built: never entered by the rules played here.
class CatapultState : public State {
public:
    const char* GetName() const override { return "Catapult"; }
};
class FireArrowState : public State {
public:
    const char* GetName() const override { return "FireArrow"; }
};
class FireBlockState : public State {
public:
    const char* GetName() const override { return "FireBlock"; }
};
class TowerCollapsingState : public State {
public:
    const char* GetName() const override { return "TowerCollapsing"; }
};
class EditorState : public State {
public:
    const char* GetName() const override { return "Editor"; }
};

class ViewState : public State {
public:
    void Update(Torrel* game) override;
    const char* GetName() const override { return "View"; }
};

class WaitForSettleState : public State {
public:
    void Update(Torrel* game) override;
    const char* GetName() const override { return "WaitForSettle"; }
};

class SyncState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "Sync"; }

    bool m_PreGameSync = true;
};

enum eGOStates : s32 {
    eLowToHigh = 0,
    eHigh = 1,
    eHighToLow = 2,
    eWait = 3,
    eCheckScore = 4,
    eShowWinner = 5,
    eWaitForEnd = 6,
    eEnd = 7,
};

class GameOverState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "GameOver"; }

    GameTimer m_Timer;
    eGOStates m_GameOverState = eWait;
    bool m_bPreviousTurnReset = false;
};

enum eTapState : s32 { eCheckForTap = 0, eStartTap = 1, eTap = 2 };

class BlockTapState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "BlockTap"; }

    GameTimer m_WaitTimer;
    eTapState m_State = eCheckForTap;
    cVector m_BlockPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    TorrelBlock* m_pBlock = nullptr;
};

class BlockControlState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "BlockControl"; }
};

class BlockRemovalState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "BlockRemoval"; }

    GameTimer m_Timer;
};

enum eStagingPoints : s32 { eSP_ONE = 0, eSP_ABOVE = 1 };

class BlockDetachedState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "BlockDetached"; }

    cMatrix m_BlockStagingPoint;
    eStagingPoints m_StagingPointState = eSP_ONE;
};

class BlockPlacementState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "BlockPlacement"; }

    void DropBlock(Torrel* game);
    // The falling block rests on a tower block below it and has stopped turning about z (0.015 rad/s).
    bool HasBlockDropped(Torrel* game, const cVector& point);
    void UpdateInputFreeMovement(Torrel* game);
    void UpdateFreeMovementMotion(Torrel* game, const cVector& target);
    // The steering test: the player holds the block (cursor hidden), or grabs it again under the pointer.
    bool IsSteering(Torrel* game);

    cMatrix m_BlockStagingPoint;
    s32 m_CurrentSlot = 1;
    GameTimer m_DropTimer;
    cVector m_BlockReferencePoint = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    s32 m_CursorStartPointX = 0;
    s32 m_CursorStartPointY = 0;
    bool m_bButtonHeld = false;
    bool m_bPendingDrop = false;
    bool m_bVFXPlayed = false;
    bool m_bDontPlaceBlock = false;
    cVector m_Target = cVector(0.0f, 0.0f, 0.0f, 0.0f);

private:
    void UpdateDropped(Torrel* game, bool steering);
};

}  // namespace TorrelState
