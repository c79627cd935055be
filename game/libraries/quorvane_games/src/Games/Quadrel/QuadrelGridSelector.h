#pragma once
// How a chip is placed: the selector holds the turn's chip above the rack, lets a person choose a column
// and the front (layer 0) or back (layer 1) board with the pointer or the pad, switch between a checker
// and a blocker, shows an arrow where the chip will land, and drops it on the deploy button. For a
// computer it walks the cursor one step at a time (more than 150 ms apart) to the opponent's choice and
// drops there. A refused drop (a full column) keeps the chip in hand. Main thread only.
#include "Games/Quadrel/QuadrelChip.h"
#include "Maths/cMatrix.h"
#include "hybrid_reference/HybridRef.h"

struct sQuorvaneGameInput;

class QuadrelGridSelector {
public:
    static constexpr u32 kColumns = 7;
    static constexpr u32 kRows = 6;
    static constexpr u32 kLayers = 2;
    // World units along z between the held chip's (and the arrows') columns.
    static constexpr f32 kColumnPitch = 3.400872f;
    // The pointer's slots: pitch along z, and the front board's offset along x from the back one.
    static constexpr f32 kSlotPitch = 3.5375208f;
    static constexpr f32 kFrontSlotOffset = 8.66f;
    // The current slot's distance counts this much, so the pointer must clearly leave it.
    static constexpr f32 kCurrentSlotWeight = 0.9f;
    static constexpr s32 kAIStepMs = 150;
    // The chip-type cycle's directions (input mapping numbers).
    static constexpr u32 kForward = 6;
    static constexpr u32 kBackward = 7;

    enum EDeployState : u32 { eDeploy_FrontChecker = 0, eDeploy_BackChecker = 1, eDeploy_Blocker = 2 };

    void Init() { Reset(); }
    void Reset();
    void Register();
    void DeInit();

    // Off hides the arrows.
    void SetActive(bool on);
    void StartPlayerTurn();
    // A chip in hand goes back to its silo.
    void EndPlayerTurn();
    void SetDeployingChip();
    void SimUpdate(const cTime& now);
    void UpdateInput(const sQuorvaneGameInput& input);
    void UpdateGridPosition(const sQuorvaneGameInput& input);
    void DrawLargeGrid();
    void DeployChip();
    // False without a chip, or when a blocker was wanted and none is left (a checker is held then).
    bool ChangeChipType();
    void SelectDeployChipType(u32 button);
    void UpdateArrow();
    static bool IsDeployChipButtonPressed(const sQuorvaneGameInput& input);
    static bool IsUndoDeployChipButtonPressed(const sQuorvaneGameInput& input);
    static bool IsTriggerButtonPressed(const sQuorvaneGameInput& input);

    // The column of the slot nearest the cursor, scanning columns then layers, a slot winning only when
    // strictly nearer; the current slot's squared distance counts kCurrentSlotWeight of itself.
    static u32 NearestColumn(const cVector (&slots)[kColumns][kLayers], f32 x, f32 y, u32 column, u32 layer);
    // The landing row of the held chip (a blocker: the higher of both boards, -1 when either is full).
    s32 LandingRow() const;

    bool m_Active = false;
    HybridRef m_GridSelectorBlocker;
    HybridRef m_GridBackground_BackRow[2];
    HybridRef m_GridBackground_FrontRow[2];
    HybridRef m_GridSelector_Large[2];
    HybridRef m_DeployPosition[2];
    u32 m_CurrentLayout = 0;
    f32 m_LargeSlotDepth = 5.54f;
    u8 m_CurrentColumn = 0;
    u8 m_CurrentLayer = 0;
    u8 m_CurrentRow = 0;
    EChipType m_CurrentChipType = eChipType_Checker;
    cTime m_LastUpdate{0};
    cTime m_KeyRepeatTimer{0};
    bool m_FadeFrontRow = false;
    QuadrelChip* m_pChip = nullptr;
    HybridRef m_DropPosition;
    bool m_FastDeploy = false;
    bool m_DisableChecker = false;
    s32 m_AIColumn = -1;
    s32 m_AILayer = -1;
    cTime m_AIMoveTimer{0};
    s32 m_OverPlayerPanel = -1;
    u32 m_DeployChipColour = 0;
    bool m_DecreasedSensitivity = false;
    HybridRef m_ArrowHybrid[kRows][kLayers];
    cMatrix m_ArrowPos0 = QuadrelIdentity();
    cMatrix m_ArrowPos1 = QuadrelIdentity();
    u32 m_ChipDeployState = eDeploy_FrontChecker;

private:
    // The held chip over the current column: a checker at its board's deploy position, a blocker at the
    // blocker position with the drop height.
    void PlaceHeldChip(bool matrix);
    bool ActiveIsComputer() const;
    void SetFill(bool on) const;
    void ToChecker(u32 layer);
};
