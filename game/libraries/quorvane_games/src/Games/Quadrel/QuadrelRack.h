#pragma once
// The rack of the two-layer connect game: 7 columns by 6 rows (row 0 at the bottom), each cell with a
// front (layer 0) and a back (layer 1) slot. It drops chips into their cells, finds lines of four or
// more cells of one colour (a cell counts when either of its slots holds the colour, so lines mix
// layers), presents, scores and removes them and lets the chips above fall; and it does the whole-board
// work: emptying, tide rows, the filled back layer, hidden-line finders, the opponent's side-effect-free
// board, queries and the screen hit test. The rack does not own its chips (the chip manager does); a
// blocker is the same pointer in both slots of its cell. Times: game-clock ticks, milliseconds = ticks
// / 3. Main thread only.
#include <cstring>
#include <deque>

namespace audio {
class IEmitter;
}

#include "Games/Quadrel/QuadrelChip.h"
#include "Games/Quadrel/QuadrelLine.h"
#include "Games/Quadrel/QuadrelSuperSquare.h"

enum EEmptyRack_Type : u32 {
    eEmptyRackType_VanishChips = 2,
};

class QuadrelRack {
public:
    static constexpr u32 kColumns = 7;
    static constexpr u32 kRows = 6;
    static constexpr u32 kLayers = 2;
    // Recorded lines kept; one more entry is the scan's work line, so nothing is written past the list.
    static constexpr u32 kMaxLintuLines = 10;
    static constexpr s32 kVanishMs = 300;

    // Grid and squares only: what the opponent's tries copy.
    using ChipGrid = QuadrelChip* [kColumns][kRows][kLayers];
    using SquareGrid = QuadrelSuperSquare[kColumns][kRows];

    QuadrelRack() = default;
    QuadrelRack(const QuadrelRack&) = delete;
    QuadrelRack& operator=(const QuadrelRack&) = delete;

    void Init();
    void DeInit();
    void Register();
    void SimUpdate(const cTime& now);

    // Placement.
    s32 GetNextFreeRow(u32 column, u32 layer) const;
    s32 GetNextFreeBlockerRow(u32 column) const;
    bool InsertChip(QuadrelChip* chip, u32 column, u32 layer, bool placeAtTop);
    bool InsertChecker(QuadrelChip* chip, u32 column, u32 layer, bool placeAtTop);
    bool InsertBlocker(QuadrelChip* chip, u32 column, bool placeAtTop);
    void InsertChipDirect(QuadrelChip* chip, u32 column, u32 row, u32 layer);
    void RemoveChip(u32 column, u32 row, u32 layer);
    void ClearInserted() { m_ChipsInserted.clear(); }
    QuadrelChip* GetLastChip() const { return m_ChipsInserted.empty() ? nullptr : m_ChipsInserted.back(); }
    QuadrelChip* GetChip(u32 column, u32 row, u32 layer) const {
        return column < kColumns && row < kRows && layer < kLayers ? m_Chip[column][row][layer] : nullptr;
    }

    // Lines.
    bool CheckForLintu();
    bool CheckForLintu(QuadrelChip* chip);
    bool CheckForLintu(u32 column, u32 row, u32 layer, u32& longest);
    bool CheckForHorizontalLintu(u32 row, EChipColour colour, u32& longest);
    bool CheckForVerticleLintu(u32 column, EChipColour colour, u32& longest);
    bool CheckForDiagonalUpLintu(u32 column, u32 row, EChipColour colour, u32& longest);
    bool CheckForDiagonalDownLintu(u32 column, u32 row, EChipColour colour, u32& longest);
    bool MatchChip(u32 column, u32 row, EChipColour colour, u32& longest);
    bool LintuLineExists(const QuadrelLine& line) const;
    // Whether `colour` would have completed a line in the slot; the lines already recorded are kept.
    bool CheckForPotentialLintu(EChipColour colour, u32 column, u32 row, u32 layer);
    u32 BlockedLintus(EChipColour colour, u32 column, u32 row, u32 layer);
    void PostProcessInsertion(EChipColour colour, u32 column, u32 row, u32 layer);
    void HighlightLintuChips();
    void ScoreLines(bool roundWin);
    // The points the line was worth to its scoring colour; 0 when it scores nothing.
    u32 ScoreLine(QuadrelLine& line);
    void RemoveWinLines();
    void DropChipsAboveARemoval(const QuadrelChipLocator& locator);
    void ClearLintuLines();
    u32 GetNumLintuLines() const { return m_NumLintuLines; }
    QuadrelLine& GetLintuLine(u32 index) { return m_LintuLines[index < kMaxLintuLines ? index : 0]; }
    // Lines a batch found beyond the list (each left out with a trace line).
    u32 GetDroppedLines() const { return m_DroppedLines; }

    // Super squares.
    void ClearSuperSquares();
    // The hover square, then twelve squares on empty cells (as many as there are cells for them).
    void DistributeSuperSquares();
    void RespawnFirework();
    bool IsFireworkSquareSpawned() const;
    bool LastChipLandedInSuperSquare() const;
    // Reports its result to the game before the pop-up of a points square.
    void ApplySuperSquare(QuadrelChip* chip);
    void CheckForHoverSquare(QuadrelChip* chip, u32 column, u32 row);
    // Once per turn change; whether a hovering chip fell.
    bool DecHoveringCounter();
    void DisableIfHoverSquare(u32 column, u32 row);
    void CheckAndDisableEmptyHoverSquare();
    void EnableSuperSquares(bool on);
    void OnTriggerFireworkBloomShake();
    void OnTeleport(u32 column1, u32 row1, u32 column2, u32 row2);
    void RenderSuperSquares() {}
    void RegisterSuperSquares();
    void UnRegisterSuperSquares();
    // The effect entity onto the cell's face of the rack.
    void PlaceOnCell(Hybrid* hybrid, u32 column, u32 row) const;
    // The square's value to the computer opponent: 0 outside the super-squares game; a detonate square
    // counts 1 plus one for each other-coloured and minus one for each own-coloured chip beside and below.
    s32 ScoreMoveSuperSquare(u32 column, u32 row) const;
    QuadrelSuperSquare& GetSuperSquare(u32 column, u32 row) { return m_SuperSquares[column % kColumns][row % kRows]; }

    // Whole board.
    void EmptyRack();
    void UpdateEmptyingRack(const cTime& now);
    void StartVanishAllChips();
    void UpdateVanishingChips(const cTime& now);
    static s32 ShuffleRand(u32 n);
    void EmptyRackQuick();
    void EjectChip(u32 column, u32 row, u32 layer);
    void MoveChipsUpARow(u32 column, u32 layer);
    void AddBottomRow();
    bool CheckRowForLintu(u32 row);
    void AddCompleteBackLayer();
    void FindHiddenCheckerLintu(EChipColour colour);
    void FindHiddenBlockerLintu(EChipColour colour);
    void Copy(const QuadrelRack* source);
    // The chip grid alone.
    void CopyChips(const QuadrelRack& source) { std::memcpy(m_Chip, source.m_Chip, sizeof m_Chip); }
    s32 TestMove(QuadrelChip* chip, u32 column, u32 layer);
    u32 ScoreMove(u32 column, u32 row, u32 layer);
    bool AddChecker(QuadrelChip* chip, u32 column, u32 row, u32 layer);
    bool IsRackFull() const;
    bool IsRackEmpty() const;
    // GetNextFreeRow is -1 exactly then; the top slot alone decides.
    bool IsColumnFull(u32 column, u32 layer) const {
        return column >= kColumns || layer >= kLayers || m_Chip[column][kRows - 1][layer] != nullptr;
    }
    bool RackContainsColourChip(EChipColour colour) const;
    QuadrelChip* HitRackChip(f32 x, f32 y) const;
    void PlayIntro();
    // Occupied slots, a blocker counting twice.
    u32 CountOccupiedSlots() const;

    ChipGrid m_Chip = {};
    SquareGrid m_SuperSquares = {};
    std::deque<QuadrelChipLocator> m_SSDistributionList;
    audio::IEmitter* m_pHoverSFX = nullptr;
    HybridRef m_SuperSquareLocator;
    HybridRef m_Score5Hybrid[4];
    HybridRef m_Score10Hybrid[3];
    HybridRef m_Score15Hybrid[1];
    HybridRef m_BonusTurnHybrid[4];
    HybridRef m_BonusTurnStarsHybrid[4];
    HybridRef m_TeleportHybrid[4];
    HybridRef m_TeleportDisintegrateHybrid1;
    HybridRef m_TeleportDisintegrateHybrid2;
    HybridRef m_DetonateHybrid[4];
    HybridRef m_DetonateExplodeHybrid[4];
    HybridRef m_HoverHybrid;
    HybridRef m_HoverWhizzHybrid;
    HybridRef m_FireworksHybrid;
    HybridRef m_FireworkBloomShakeHybrid;
    HybridRef m_FireworksStreamHybrid;
    HybridRef m_Rack;
    HybridRef m_DropPosition;
    bool m_ShowingWinLine = false;
    bool m_FadedWinLine = false;
    bool m_HighlightedWinLine = false;
    cTime m_Timer{0};
    bool m_EmptyingRack = false;
    EEmptyRack_Type m_EmptyRackType = eEmptyRackType_VanishChips;
    s32 m_EjectChipInterval = 0;
    std::deque<QuadrelChip*> m_ChipsOutOfRack;
    std::deque<QuadrelChip*> m_ChipsToRemove;
    std::deque<QuadrelChip*> m_ChipsInserted;
    QuadrelLine m_LintuLines[kMaxLintuLines + 1];
    u32 m_NumLintuLines = 0;
    bool m_ScoringEnabled = true;
    bool m_SuperSquaresEnabled = false;
    bool m_ShowingHiddenLintu = false;
    u32 m_DroppedLines = 0;
    // The slot where the hidden-line finders found the missed line (the grid selector deploys there).
    QuadrelChipLocator m_HiddenLintuFound;
    bool m_bHiddenLintuFound = false;

private:
    // The longest run of the colour on the whole line through the cell in steps of (dc, dr).
    u32 LongestRun(u32 column, u32 row, s32 dc, s32 dr, EChipColour colour) const;
    // The cells of the whole line through (column, row) in steps of (dc, dr).
    static u32 LineLength(u32 column, u32 row, s32 dc, s32 dr);
    // The four scans of one cell with a given colour, as if the slot held it.
    bool CheckCell(u32 column, u32 row, EChipColour colour, u32& longest);
    // A scan's end: a long enough new work line is recorded.
    bool EndScan(u32& longest);
    // Records the work line; false (and a trace) when the list is full.
    bool RecordWorkLine();
    QuadrelLine& WorkLine() { return m_LintuLines[m_NumLintuLines < kMaxLintuLines ? m_NumLintuLines : kMaxLintuLines]; }
    void PlaceAtSlot(QuadrelChip* chip, u32 column, u32 row, u32 layer, f32 side);
    void StartVanishing(QuadrelChip* chip);
    // Every effect reference, with its entity name (null for the two never bound).
    template <typename F>
    void ForEachSuperSquareRef(F&& f);
    // Shuffles the distribution list as the rack's other shuffles do.
    void ShuffleDistributionList();
    void StopHoverSound();
    void ClearSlotOf(QuadrelChip* chip);
};
