#pragma once
// The action side of the connect game: chips that rain into the rack while the players shoot down the
// colours that are not theirs (the shootout and the super squares' firework), and shots at chips that
// already stand in the rack (the board blaster and the teleport square), with detonations. Rain chips
// are filed under the slot they will land in and belong to the rack only once they land. Times are
// game-clock ticks (3000 a second; ms = ticks / 3); speeds are world units per frame; screen positions
// are the game's 800 x 450 pointer coordinates. Main thread only.
#include <deque>

#include "Games/Quadrel/QuadrelChip.h"
#include "Games/Quadrel/QuadrelRack.h"
#include "Maths/cTime.h"
#include "hybrid_reference/HybridRef.h"

namespace audio {
class IEmitter;
}
struct sQuorvaneGameInput;

class QuadrelAdvanced {
public:
    static constexpr u32 kStartDeployInterval = 1500;  // ms between rain chips at the start of a turn
    static constexpr u32 kChipsPerColour = 25;         // of each colour in one rain order
    static constexpr s32 kHitHalfSize = 30;            // pixels either side of the pointer
    static constexpr s32 kHitChipMs = 1000;            // a shot chip waits this long before its silo
    static constexpr f32 kFallAccel = 0.7f;            // units per frame gained per second
    static constexpr u32 kComboStep = 10;
    static constexpr u32 kLastPaidCombo = 50;

    QuadrelAdvanced() = default;
    QuadrelAdvanced(const QuadrelAdvanced&) = delete;
    QuadrelAdvanced& operator=(const QuadrelAdvanced&) = delete;

    void Init();
    void Reset();
    void Register();
    void DeInit();
    void SimUpdate(const cTime& now);

    // The rain. Switching it either way draws a new colour order; on, the first chip drops at once.
    void SetDroppingChips(bool on);
    // The rain is off and no chip is in flight.
    bool AllChipsCompleted() const;
    void EnableSimultaneousPlay(bool on) { m_SimultaneousPlay = on; }
    // More than one person plays and no two share a controller.
    bool IsSimultaneousPlayAvailable() const;
    // Closes the turn's combo and perfect-turn bookkeeping (the perfect bonus message first).
    void EndPlayerTurn();

    void RandomiseChipDeployList();
    void DropChip(const cTime& now);
    // Where the rain chip goes on the rack as it will be once every chip in flight has landed; false
    // when the opponent's search finds no place.
    bool GetDropPositionAI(QuadrelChip* chip, u32& column, u32& row, u32& layer);
    // No faster than any other chip in flight in the column, so none catches up with one below.
    f32 GetMaxSpeed(f32 ratio, u32 column, const QuadrelChip* self = nullptr) const;
    bool DoSuperFastDrop(f32 elapsedSeconds, u32 column, u32 row, u32 layer) const;
    // One frame of a rain chip's fall; true once it has landed (in the rack or, its column full, back
    // in its silo).
    bool UpdateChipFall(f32 dt, QuadrelChip* chip, u32 column, u32 layer);
    // The rain's progress 0..1 over the turn so far.
    f32 RainRatio() const;

    // Pointer input of one player; the shot goes to the falling chips or to the rack's chips.
    void UpdateInput(const sQuorvaneGameInput& input, u32 player);
    static bool IsShootChipButtonPressed(const sQuorvaneGameInput& input);
    void UpdateShootFallingChips(s32 x, s32 y, u32 player);
    void UpdateSelectedChip(s32 x, s32 y);
    void UpdateShootingRackChips(s32 x, s32 y);
    void RemoveChipHit(QuadrelChip* chip);
    void TeleportToChipHit(QuadrelChip* chip);
    void TeleportAIChip();
    void ExplodeChip(QuadrelChip* chip, bool drop);
    void DetonateChip(QuadrelChip* chip);
    void PlayTeleportLoop();
    void StopTeleportLoop();

    // Chips in flight (tests and the digest).
    u32 ChipsInFlight() const;
    QuadrelChip* ChipInFlight(u32 column, u32 row, u32 layer) const {
        return column < QuadrelRack::kColumns && row < QuadrelRack::kRows && layer < QuadrelRack::kLayers
                   ? m_Chip[column][row][layer]
                   : nullptr;
    }

    cTime m_DropTimer{0};
    bool m_DroppingChips = false;
    HybridRef m_GridSelectorBlocker;
    HybridRef m_DropPosition;
    HybridRef m_InsertPosition;
    HybridRef m_SpecialChipStartPosition;
    HybridRef m_ColourSelectChip[kQuadrelColours];
    u32 m_DeployInterval = kStartDeployInterval;
    u32 m_ComboCount = 0;
    bool m_PerfectRound = true;
    bool m_EndGame = false;
    bool m_SimultaneousPlay = false;
    QuadrelRack::ChipGrid m_Chip = {};
    QuadrelChip* m_SpecialChip = nullptr;  // nothing launches one
    bool m_SpecialChipDeployed = false;
    QuadrelChip* m_WildcardChip = nullptr;  // likewise
    std::deque<QuadrelChip*> m_ChipsHit;
    cTime m_LastTime{0};
    bool m_DecreasedSensitivity = true;
    audio::IEmitter* m_pThrowChipSFX = nullptr;
    s32 m_CurrentSelectedColour = -1;
    bool m_ShootingRackChips = false;
    audio::IEmitter* m_pTeleportLoop = nullptr;
    std::deque<u32> m_ChipsToDeploy;

private:
    // The combo's 10th, 20th ... 50th chip: the message, its points through the HUD, the cheers.
    void ShowComboMessage();
    // A chip of another colour landed: a combo at exactly 9 disappoints the mascot; the turn is not
    // perfect any more.
    void BreakCombo();
    void HideActiveComboScore() const;
    s32 ActivePanel() const;
    // Entry height (where a rain chip joins the rack) and rain height (where it appears).
    f32 EntryHeight() const;
    f32 RainHeight() const;
    void ExplodeCell(u32 column, u32 row, bool drop);

    // The rack as it will be once the chips in flight have landed: the opponent's search works on it.
    QuadrelRack m_Scratch;
};
