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

// The siege turn: the projectile grabbed and pulled back, then let go.
class CatapultState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "Catapult"; }
    void UpdateInputFreeMovement(Torrel* game);
    void UpdateFreeMovementMotion(Torrel* game, const cVector& position);
    void ResetCurPosZHistory();
    void UpdateCurPosZHistory(Torrel* game);
    // The mean of the last five cursor distances.
    float GetCurPosZ() const;

    float m_CurPosZHistory[5] = {};
    s32 m_CurPosIndex = 0;
    float m_StartArrowZ = 0.0f;
    float m_CurrentArrowZ = 0.0f;
    bool m_bArrowGrabbed = false;
};

// The shot's flight: pushed for 0.1 s, at most 3 s.
class FireArrowState : public State {
public:
    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "FireArrow"; }
    void ResetTableSize(Torrel* game);

    cVector m_ForceDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    GameTimer m_CatapultFireTimer;
    GameTimer m_Timeout;
    bool m_bTableReset = false;
};

// No rule set enters these two.
class FireBlockState : public State {
public:
    void Update(Torrel* game) override;
    const char* GetName() const override { return "FireBlock"; }
};
class TowerCollapsingState : public State {
public:
    const char* GetName() const override { return "TowerCollapsing"; }
};
// The layout editor: no flow enters it.
class EditorState : public State {
public:
    enum EditorMode : u8 { e_EDITING = 0, e_SIMULATION = 1, e_LOADMENU = 2, e_SAVEMENU = 3 };

    void Enter(Torrel* game) override;
    void Update(Torrel* game) override;
    void Exit(Torrel* game) override;
    const char* GetName() const override { return "Editor"; }
    void UpdateEditing(Torrel* game);
    void UpdateSimulation(Torrel* game);
    void UpdateSaveLoad(Torrel* game);
    void DrawHelp();
    // The layout file is not read: the layouts are those the game loaded.
    bool ReadFromFile(Torrel*) { return false; }
    static void ScreenPrint2D(s32 x, s32 y, u32 colour, const char* format, ...);
    static void DrawRect2D(float x, float y, float w, float h, float r, float g, float b, float a);
    // The lowest block id not in the grid, or -1 when all 54 are.
    static s8 LowestFreeId(const Torrel& game);
    // The storage message's two lines for a result (null where there is none).
    static void StorageMessage(u8 result, const char** first, const char** second);

    EditorMode m_State = e_EDITING;
    s8 m_SelectedX = 0;
    s8 m_SelectedY = 0;
    u8 m_SelectedLayout = 0;
    u8 m_StorageResult = 0;  // 0 none, 1 save failed, 2 save succeeded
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
