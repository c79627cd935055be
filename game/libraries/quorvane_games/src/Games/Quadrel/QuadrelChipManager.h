#pragma once
// Owner of every chip of the two-layer connect game: fixed pools of checkers and blockers per colour,
// one silo (a stack beside the rack, first in first out) per colour and kind from which chips are
// taken and to which they return, the per-step update of the chips in play, and the spinning chips
// that draw the players' order at the start of a game. Pools are registered (their entities cloned)
// one colour per game step. Main thread only.
#include <deque>

#include "Games/Quadrel/QuadrelChip.h"

class QuadrelChipSilo {
public:
    static constexpr u32 kMaxSiloHeight = 24;

    void Init(const cMatrix& bottom, f32 depth) {
        m_BottomChipPosition = bottom;
        m_ChipDepth = depth;
        m_MaxSiloHeight = kMaxSiloHeight;
        m_Initialised = true;
    }
    void DeInit() { m_Chips.clear(); }
    // The chip is hidden and reset; a chip already in the silo (same index) is not added again.
    void AddToTop(QuadrelChip* chip);
    // The chip that has waited longest; null when empty.
    QuadrelChip* PopChip();
    void Reposition(const cMatrix& bottom);
    bool Contains(const QuadrelChip* chip) const;
    u32 Size() const { return static_cast<u32>(m_Chips.size()); }
    // Where the stack's chip number `slot` (from the front) stands.
    cMatrix StackMatrix(u32 slot) const;

    std::deque<QuadrelChip*> m_Chips;
    cMatrix m_BottomChipPosition = QuadrelIdentity();
    f32 m_ChipDepth = 0.0f;
    u32 m_MaxSiloHeight = kMaxSiloHeight;
    bool m_Initialised = false;  // a missing locator leaves the silo without a place
};

struct SpinChipInfo {
    cMatrix m_Position = QuadrelIdentity();
    u32 m_ChipId = 0;
    bool m_Rotating = false;
};

class QuadrelChipManager {
public:
    static constexpr u32 kMaxCheckers = 40;
    static constexpr u32 kMaxBlockers = 22;
    static constexpr f32 kCheckerDepth = 0.399993896484375f;
    static constexpr f32 kBlockerDepth = 1.554677f;
    static constexpr u32 kBlockerSiloHeight = 10;
    static constexpr u32 kFirstSpinStop = 8;  // revolutions before the first slot stops
    static constexpr s32 kSpinEndMs = 1000;

    QuadrelChipManager() = default;
    QuadrelChipManager(const QuadrelChipManager&) = delete;
    QuadrelChipManager& operator=(const QuadrelChipManager&) = delete;

    // Pool sizes for the current options, then the pooled chips of each colour in play.
    void Init();
    void DeInit();
    // Silos at their locators, then the staged registration of the chips, then the spin entities.
    void Register();
    void RegisterSilos();
    void ReLoadChips() {
        DeInit();
        Init();
        Register();
    }
    void SimUpdate(const cTime& now);
    // Whether the staged registration is still running.
    bool IsRegistering() const { return m_RegisterColour != -1; }

    QuadrelChip* PopCheckerFromSilo(u32 colour);
    QuadrelChip* PopBlockerFromSilo(u32 colour);
    void ReturnChipToTopOfSilo(QuadrelChip* chip);
    u32 GetNumberBlockersInSilo(u32 colour) const { return colour < kQuadrelColours ? m_BlockersSilo[colour].Size() : 0; }
    u32 GetNumberCheckersInSilo(u32 colour) const { return colour < kQuadrelColours ? m_CheckersSilo[colour].Size() : 0; }
    u32 GetTurnOrderFromColour(u32 colour) const;

    void SpinPlayerOrderBlockers();
    void UpdateSpinningPlayerOrderBlockers(const cTime& now);
    void RepositionSilos();
    // Players whose order is drawn: the players, or only the human ones in some rounds.
    u32 SpinPlayers() const;

    QuadrelChip m_Checkers[kQuadrelColours][kMaxCheckers];
    QuadrelChip m_Blockers[kQuadrelColours][kMaxBlockers];
    QuadrelChipSilo m_CheckersSilo[kQuadrelColours];
    QuadrelChipSilo m_BlockersSilo[kQuadrelColours];
    HybridRef m_CheckerSiloLocator[kQuadrelColours];
    HybridRef m_BlockerSiloLocator[kQuadrelColours];
    cTime m_LastTime{0};
    cTime m_Timer{0};
    SpinChipInfo m_SpinChipInfo[kQuadrelColours];
    HybridRef m_SpinChip[kQuadrelColours];
    u32 m_SpinChipOrder[kQuadrelColours] = {};
    u32 m_StopChipNumSpins = 0;
    u32 m_SpinCount = 0;
    u32 m_NumSpinningChips = 0;
    bool m_SpinningChips = false;
    bool m_SpinChipsEnd = false;
    f32 m_SpinChipYRotAngle = 0.0f;
    u32 m_NumCheckersPerColour = 0;
    u32 m_NumBlockersPerColour = 0;
    u32 m_NumPlayersInitialized = 0;
    s32 m_RegisterColour = -1;
    // Host addition: the order slots stopped so far, in the order they stopped (tests and the HUD).
    u32 m_StoppedSlots = 0;
};
