/*
 * Runs the rain of chips onto the rack, the shooting at falling and racked chips, and the
 * explosions and teleports. SimUpdate drives it: it releases a chip when the interval has passed,
 * moves the falling ones, hands landed chips to the rack and last reads the pointer. A falling
 * chip is kept in m_Chip under the slot it is due to fill, which the AI picks with all falling
 * chips counted as settled. Shot and exploded chips wait hidden in m_ChipsHit until SimUpdate
 * returns them to the silo. Landing, shooting and the end of a turn share the combo count and the
 * perfect flag.
 */
#include "Games/Quadrel/QuadrelAdvanced.h"

#include <algorithm>
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/GameTime.h"
#include "Games/Quadrel/Quadrel.h"
#include "Revolution/PlatformPadManager.h"
#include "Wii/Pointer.h"
#include "audio/AudioHelper.h"
#include "hybrid_system/HybridManager.h"
#include "input/InputRecords.h"
#include "plugins/rfw/PluginBrisa.h"
#include "random_number_manager/RandomNumberManager.h"

void PlayMascot(const char* animation);

namespace {

constexpr u32 kColumns = QuadrelRack::kColumns;
constexpr u32 kRows = QuadrelRack::kRows;
constexpr u32 kLayers = QuadrelRack::kLayers;
constexpr f32 kPi = 3.14159265f;
// The rain's depth step per column is the rack's own.
constexpr f32 kRainColumnStep = QuadrelPlacement::kColumnStep;
// A front-layer rain chip stands this far to the side of the rain locator.
constexpr f32 kFrontLayerSide = 1.0f;
// Without the level's locators the rain falls from this far above the top row.
constexpr f32 kFallbackRainDrop = 30.0f;
constexpr s32 kPointerDampingFrames = 8;

s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}
f32 FRand(f32 lo, f32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(lo, hi) : lo;
}
// Gives an index from 0 to n - 1, as the upper bound is exclusive.
s32 ShuffleRand(u32 n) { return Rand(0, static_cast<s32>(n)); }

// Swaps each item with one at or before its own place, hence i + 1 as the exclusive bound. Lists
// of zero or one item are left alone.
template <typename T>
void Shuffle(std::deque<T>& items) {
    for (u32 i = 1; i < items.size(); ++i) {
        std::swap(items[i], items[static_cast<u32>(ShuffleRand(i + 1))]);
    }
}

cFeQuadrelHud_Base* Hud() { return Quadrel::m_HudScreen; }

bool InGameShow(const Quadrel& game) { return game.m_Options.isGameShowMiniGame; }

void CrowdReaction(const Quadrel& game, GameShowCommon::eCrowdReaction reaction) {
    if (InGameShow(game)) {
        gGameShowManager.PlayCrowdReaction(reaction);
    }
}

// A square test with open edges: around a centre of 100 with a half size of 20, whole positions 81
// to 119 hit, while 80 and 120 miss.
bool Hits(const cVector& screen, s32 x, s32 y, s32 half) {
    const f32 fx = static_cast<f32>(x);
    const f32 fy = static_cast<f32>(y);
    const f32 h = static_cast<f32>(half);
    return screen.x - h < fx && fx < screen.x + h && screen.y - h < fy && fy < screen.y + h;
}

// The combo count shown as the message's one argument.
S32String gComboCount{0, 0, 1};

}  // namespace

// [SECTION] Life cycle

void QuadrelAdvanced::Init() {
    m_DroppingChips = false;
    m_DeployInterval = kStartDeployInterval;
    for (auto& column : m_Chip) {
        for (auto& row : column) {
            row[0] = row[1] = nullptr;
        }
    }
    m_PerfectRound = true;
    m_ComboCount = 0;
    // Starts the frame clock now, so that the first SimUpdate does not measure a step from an old
    // time and throw the falling chips downwards.
    m_LastTime = QuadrelNow();
    m_EndGame = false;
    m_SpecialChipDeployed = false;
    m_SpecialChip = nullptr;
    m_DecreasedSensitivity = true;
    m_pThrowChipSFX = nullptr;
    m_SimultaneousPlay = false;
    m_WildcardChip = nullptr;
    // A negative value means that no colour is selected, and UpdateSelectedChip then does nothing.
    m_CurrentSelectedColour = -1;
    m_ShootingRackChips = false;
    m_pTeleportLoop = nullptr;
    m_ChipsHit.clear();
    m_ChipsToDeploy.clear();
}

// Clears the round's flags only. The falling chips, the deploy list and the rain switch keep their
// state, unlike in Init.
void QuadrelAdvanced::Reset() {
    m_PerfectRound = true;
    m_ComboCount = 0;
    m_EndGame = false;
    m_SpecialChipDeployed = false;
    m_SpecialChip = nullptr;
}

// The height and drop code falls back to QuadrelPlacement values when a locator has no hybrid, so
// the rain also works without the level's objects.
void QuadrelAdvanced::Register() {
    m_GridSelectorBlocker.Register("GridSelector_Blocker");
    m_InsertPosition.Register("DropPosition_ChipCol1Lay1");
    m_DropPosition.Register("DropPosition_Rain");
    m_SpecialChipStartPosition.Register("AdvancedMode_SpecialChip");
    static const char* const kSpinChips[kQuadrelColours] = {"Spin_Chip1", "Spin_Chip2", "Spin_Chip3", "Spin_Chip4"};
    for (u32 i = 0; i < kQuadrelColours; ++i) {
        m_ColourSelectChip[i].Register(kSpinChips[i]);
    }
}

void QuadrelAdvanced::DeInit() {
    // The loop is stopped through its stored handle before anything else is released.
    StopTeleportLoop();
    m_GridSelectorBlocker.UnRegister();
    m_InsertPosition.UnRegister();
    m_DropPosition.UnRegister();
    m_SpecialChipStartPosition.UnRegister();
    for (HybridRef& chip : m_ColourSelectChip) {
        chip.UnRegister();
    }
    m_ChipsHit.clear();
    m_ChipsToDeploy.clear();
    for (auto& column : m_Chip) {
        for (auto& row : column) {
            row[0] = row[1] = nullptr;
        }
    }
}

// [SECTION] Rain

void QuadrelAdvanced::RandomiseChipDeployList() {
    // Each colour gets the same number of entries before the shuffle, so one full pass through the
    // list rains all colours equally often, only in random order.
    m_ChipsToDeploy.clear();
    for (u32 colour = 0; colour < kQuadrelColours; ++colour) {
        for (u32 i = 0; i < kChipsPerColour; ++i) {
            m_ChipsToDeploy.push_back(colour);
        }
    }
    Shuffle(m_ChipsToDeploy);
}

// The deploy list is rebuilt on switching off as well as on. Switching on drops the first chip at
// once, and a successful drop also starts the timer for the next one.
void QuadrelAdvanced::SetDroppingChips(bool on) {
    RandomiseChipDeployList();
    m_DroppingChips = on;
    if (on) {
        DropChip(QuadrelNow());
    }
}

// Switching the rain off is not enough: chips already falling must first land or be shot.
bool QuadrelAdvanced::AllChipsCompleted() const { return !m_DroppingChips && ChipsInFlight() == 0; }

u32 QuadrelAdvanced::ChipsInFlight() const {
    u32 count = 0;
    for (const auto& column : m_Chip) {
        for (const auto& row : column) {
            count += (row[0] != nullptr ? 1u : 0u) + (row[1] != nullptr ? 1u : 0u);
        }
    }
    return count;
}

bool QuadrelAdvanced::IsSimultaneousPlayAvailable() const {
    const Quadrel* game = Quadrel::Get();
    return game != nullptr && game->NumHumanPlayers() > 1 && !game->m_Options.ControllerSharing();
}

// The height at which a falling chip is handed to the rack. Rows count from 0, so the fallback
// RowHeight(kRows) lies one row above the top one.
f32 QuadrelAdvanced::EntryHeight() const {
    const Hybrid* entry = m_InsertPosition.GetpHybrid();
    return entry != nullptr ? entry->mPosition.wa.y : QuadrelPlacement::RowHeight(kRows);
}

f32 QuadrelAdvanced::RainHeight() const {
    const Hybrid* rain = m_DropPosition.GetpHybrid();
    return rain != nullptr ? rain->mPosition.wa.y : QuadrelPlacement::RowHeight(kRows) + kFallbackRainDrop;
}

// Grows from 0 to 1 over the turn and drives both the drop interval and the fall speed. Ten
// seconds in, a single human is at 10 / 20 = 0.5, while with several humans 10 / 5 is capped at 1.
// Mode 5 runs at full ratio throughout.
f32 QuadrelAdvanced::RainRatio() const {
    const Quadrel* game = Quadrel::Get();
    if (game == nullptr || game->GetGameMode() == 5) {
        return 1.0f;
    }
    const QuadrelGameRoundManager& rounds = game->m_Game.m_GameRoundManager;
    const f32 elapsed = static_cast<f32>(rounds.m_TurnTimerDuration) - rounds.GetTurnTimeRemaining();
    const f32 span = game->NumHumanPlayers() > 1 ? 5.0f : 20.0f;
    return std::min(elapsed / span, 1.0f);
}

bool QuadrelAdvanced::GetDropPositionAI(QuadrelChip* chip, u32& column, u32& row, u32& layer) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr || chip == nullptr) {
        return false;
    }
    // The falling chips are added to a copy of the rack as if they had landed, so the AI chooses a
    // slot on top of them and two chips are not sent to the same one.
    m_Scratch.Copy(&game->m_Rack);
    for (u32 c = 0; c < kColumns; ++c) {
        for (u32 r = 0; r < kRows; ++r) {
            for (u32 l = 0; l < kLayers; ++l) {
                if (m_Chip[c][r][l] != nullptr) {
                    m_Scratch.AddChecker(m_Chip[c][r][l], c, r, l);
                }
            }
        }
    }
    s32 bestColumn = 0;
    s32 bestLayer = 0;
    bool blocker = false;
    if (!game->m_AI.TakeTurn(chip, bestColumn, bestLayer, blocker, &m_Scratch)) {
        return false;
    }
    // The AI gives only column and layer; the row comes from the same scratch rack, so it already
    // allows for chips still in the air.
    const s32 free = m_Scratch.GetNextFreeRow(static_cast<u32>(bestColumn), static_cast<u32>(bestLayer));
    if (free < 0) {
        return false;
    }
    column = static_cast<u32>(bestColumn);
    row = static_cast<u32>(free);
    layer = static_cast<u32>(bestLayer);
    return true;
}

// The limit rises from 0.25 at ratio 0 to 0.6 at ratio 1, and is lowered to the slowest other chip
// in the column, in either layer, so that a later chip does not start faster than one below it.
// self is left out because DropChip has already put it in the grid.
f32 QuadrelAdvanced::GetMaxSpeed(f32 ratio, u32 column, const QuadrelChip* self) const {
    f32 speed = 0.35f * ratio + 0.25f;
    if (column >= kColumns) {
        return speed;
    }
    for (u32 row = 0; row < kRows; ++row) {
        for (u32 layer = 0; layer < kLayers; ++layer) {
            const QuadrelChip* other = m_Chip[column][row][layer];
            if (other != nullptr && other != self) {
                speed = std::min(speed, other->m_FallVelocity);
            }
        }
    }
    return speed;
}

// Allowed only when no other chip falls in the column, since a chip at full speed would run into
// it. After 20 seconds with several humans, or 40 otherwise, one value in ten grants it.
bool QuadrelAdvanced::DoSuperFastDrop(f32 elapsedSeconds, u32 column, u32 row, u32 layer) const {
    if (column >= kColumns) {
        return false;
    }
    for (u32 r = 0; r < kRows; ++r) {
        for (u32 l = 0; l < kLayers; ++l) {
            if (m_Chip[column][r][l] != nullptr && !(r == row && l == layer)) {
                return false;
            }
        }
    }
    const Quadrel* game = Quadrel::Get();
    const f32 after = game != nullptr && game->NumHumanPlayers() > 1 ? 20.0f : 40.0f;
    return elapsedSeconds > after && Rand(0, 10) == 5;
}

void QuadrelAdvanced::DropChip(const cTime& now) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr || m_EndGame) {
        return;
    }
    u32 colour = 0;
    if (game->GetGameMode() == 5) {
        colour = game->ActivePlayerSlot();
    } else if (!m_ChipsToDeploy.empty()) {
        colour = m_ChipsToDeploy.front();
        m_ChipsToDeploy.pop_front();
    } else {
        colour = static_cast<u32>(Rand(0, static_cast<s32>(game->NumPlayers())));
    }
    QuadrelChip* chip = game->m_ChipManager.PopCheckerFromSilo(colour);
    if (chip == nullptr) {
        return;  // tried again next frame: the drop timer is not renewed
    }
    // A chip that was shot or exploded went back to the silo hidden, so it has to be shown again
    // before it falls.
    chip->Hide(false);
    u32 column = 0;
    u32 row = 0;
    u32 layer = 0;
    if (!GetDropPositionAI(chip, column, row, layer)) {
        // The rack is full: the chip goes back and the rain ends.
        game->m_ChipManager.ReturnChipToTopOfSilo(chip);
        // Stops DropChip from releasing more until Init or Reset clears the flag; chips already in
        // the air keep falling.
        m_EndGame = true;
        return;
    }
    cMatrix place = QuadrelIdentity();
    if (const Hybrid* rain = m_DropPosition.GetpHybrid()) {
        place = rain->mPosition;
    } else {
        place.wa = cVector(QuadrelPlacement::LayerSide(1), RainHeight(), QuadrelPlacement::kColumnDepth0, 1.0f);
    }
    const f32 depth0 = m_GridSelectorBlocker.GetpHybrid() != nullptr ? m_GridSelectorBlocker.GetpHybrid()->mPosition.wa.z
                                                                     : QuadrelPlacement::kColumnDepth0;
    place.wa.x += layer == 0 ? kFrontLayerSide : 0.0f;
    place.wa.z = depth0 - kRainColumnStep * static_cast<f32>(column);
    chip->SetPosition(place, true);
    // Stored before the speed is worked out, as GetMaxSpeed and DoSuperFastDrop scan this grid and
    // are told which entry to ignore.
    m_Chip[column][row][layer] = chip;
    chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), static_cast<u8>(layer)};
    if (layer == 1) {
        chip->EnableFillEffect(true);
    }
    chip->EnableFallEffect(true);

    const f32 ratio = RainRatio();
    // The lower limit rises more slowly than the upper one, so the spread widens during the turn:
    // 0.25 to 0.25 at ratio 0, and 0.40 to 0.60 at ratio 1 in an otherwise empty column.
    const f32 lowest = 0.15f * ratio + 0.25f;
    const f32 highest = GetMaxSpeed(ratio, column, chip);
    const QuadrelGameRoundManager& rounds = game->m_Game.m_GameRoundManager;
    const f32 elapsed = static_cast<f32>(rounds.m_TurnTimerDuration) - rounds.GetTurnTimeRemaining();
    f32 speed = FRand(100.0f * lowest, 100.0f * highest) / 100.0f;
    if (DoSuperFastDrop(elapsed, column, row, layer)) {
        speed = 1.0f;
    }
    chip->m_FallVelocity = speed;
    // Faster chips spin faster, in degrees per step: speed 0.25 gives 5.1, 0.6 gives 12.66 and 1.0
    // gives 21.3.
    chip->m_RotateAngle = 16.2f * ((speed - 0.25f) / 0.75f) + 5.1f;
    chip->m_FallAccel = 0.0f;
    // Renewed only here, after a chip has really been released, so the early returns above do not
    // use up an interval.
    m_DropTimer = now;
    PlatformTrace("QuadrelAdvanced: a colour %u chip rains into column %u, row %u, layer %u\n", colour, column, row, layer);
}

// Returns true when the chip has left the air, whether the rack took it or not, and SimUpdate then
// clears its grid entry.
bool QuadrelAdvanced::UpdateChipFall(f32 dt, QuadrelChip* chip, u32 column, u32 layer) {
    Quadrel* game = Quadrel::Get();
    if (chip == nullptr || game == nullptr) {
        return true;
    }
    const f32 entry = EntryHeight();
    // Acceleration begins in the last third of the fall: with the entry at 10 and the rain
    // starting at 40, that is from 20 downwards. Testing for an acceleration of 0 makes the switch
    // happen once.
    const f32 threshold = entry + (RainHeight() - entry) / 3.0f;
    if (chip->GetHeight() <= threshold && chip->m_FallAccel == 0.0f) {
        chip->m_FallAccel = kFallAccel;
    }
    chip->m_FallVelocity += dt * chip->m_FallAccel;
    cMatrix matrix = chip->GetMatrix();
    // The velocity is a distance per call; only the acceleration above is scaled by the time step.
    matrix.wa.y -= chip->m_FallVelocity;
    cMatrix turn;
    turn.BuildRotateY(chip->m_RotateAngle * kPi / 180.0f);
    // The position is saved and put back around the multiplication, so the spin changes the
    // orientation alone and the chip stays on its path.
    const cVector at = matrix.wa;
    matrix = matrix * turn;
    matrix.wa = at;
    chip->SetPosition(matrix);
    if (chip->GetHeight() > entry) {
        return false;
    }
    // Takes the locator's orientation but keeps the chip's own position, so the spin ends square
    // to the slot without a jump sideways.
    if (const Hybrid* insert = m_InsertPosition.GetpHybrid()) {
        cMatrix oriented = insert->mPosition;
        oriented.wa = chip->GetMatrix().wa;
        chip->SetPosition(oriented);
    }
    // Letting another colour's chip land costs the active player the combo and the perfect round.
    // In simultaneous play there is no single active player to charge.
    if (!m_SimultaneousPlay && static_cast<u32>(chip->m_Colour) != game->ActivePlayerSlot()) {
        BreakCombo();
    }
    chip->EnableFallEffect(false);
    if (!game->m_Rack.InsertChip(chip, column, layer, false)) {
        game->m_ChipManager.ReturnChipToTopOfSilo(chip);
    }
    return true;
}

// [SECTION] Frame step

void QuadrelAdvanced::SimUpdate(const cTime& now) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    const u32 mode = game->GetGameMode();
    if (mode != 2 && mode != 5) {
        // Keeps the clock current in the other modes, so that a later change to mode 2 or 5 does
        // not begin with one huge time step.
        m_LastTime = now;
        return;
    }
    if (m_DroppingChips) {
        const f32 ratio = RainRatio();
        // The interval shrinks from 1500 ms at ratio 0 through 1000 ms at 0.5 to 500 ms at 1.
        m_DeployInterval = static_cast<u32>(1500.0f - 1000.0f * ratio);
        if (QuadrelElapsedMs(now, m_DropTimer) > static_cast<s32>(m_DeployInterval)) {
            DropChip(now);
        }
    }
    const f32 dt = static_cast<f32>((now - m_LastTime).mTicks) / 3000.0f;
    m_LastTime = now;
    // Lower rows go first. InsertChip is given no row, so the order of landing within a column
    // decides which chip ends up underneath.
    for (u32 row = 0; row < kRows; ++row) {
        for (u32 column = 0; column < kColumns; ++column) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                QuadrelChip* chip = m_Chip[column][row][layer];
                if (chip != nullptr && UpdateChipFall(dt, chip, column, layer)) {
                    m_Chip[column][row][layer] = nullptr;
                }
            }
        }
    }
    // Each chip enters the queue with the same kHitChipMs timer, so the front one is due first and
    // looking at it is enough. At most one chip goes back per frame.
    if (!m_ChipsHit.empty() && m_ChipsHit.front()->IsTimerUp()) {
        game->m_ChipManager.ReturnChipToTopOfSilo(m_ChipsHit.front());
        m_ChipsHit.pop_front();
    }
    // Mode 5 takes pointer input only while a rack chip is being chosen; TeleportToChipHit clears
    // the flag again.
    if (mode == 5 && !m_ShootingRackChips) {
        return;
    }
    if (m_SimultaneousPlay) {
        const u32 humans = std::min<u32>(game->NumHumanPlayers(), Quadrel::kPlayers);
        for (u32 player = 0; player < humans; ++player) {
            const QuadrelPlayer::QuadrelPlayerScore& score = game->m_Players[player].m_ScoreManager;
            const s32 controller = game->m_Players[player].GetControllerIndex();
            // A player without lives loses the pointer and is not polled, while the others play
            // on. The controller index is checked before it is used for the pointer array.
            if (score.mEnableLives && score.mLivesRemaining <= 0) {
                if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
                    Wii::gPointer.mData[controller].active = false;
                }
            } else {
                UpdateInput(game->m_Players[player].GetInput(), player);
            }
        }
    } else {
        const u32 active = game->ActivePlayerSlot();
        UpdateInput(game->m_Players[active].GetInput(), active);
    }
}

// [SECTION] Input

bool QuadrelAdvanced::IsShootChipButtonPressed(const sQuorvaneGameInput& input) {
    return input.aButtons[eButton2].Pressed() || input.aButtons[eButton1].Pressed();
}

// Turns one controller's pointer into a shot. The damping is set before the early returns, so it
// applies even while the game is paused or the pointer hidden.
void QuadrelAdvanced::UpdateInput(const sQuorvaneGameInput& input, u32 player) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    PlatformPadManager::m_NumDampingFrames = kPointerDampingFrames;
    for (bool& damping : PlatformPadManager::mDPDDamping) {
        damping = !m_DecreasedSensitivity;
    }
    if (!gInGameFlow.m_Running || !gInGameFlow.m_PausedFlow.m_Callback.IsNull() || !game->ShowPointer()) {
        return;
    }
    const s32 controller = game->m_Players[player % Quadrel::kPlayers].GetControllerIndex();
    if (controller < 0 || controller >= static_cast<s32>(Wii::Pointer::kControllers)) {
        return;
    }
    Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
    pointer.active = true;
    pointer.brisaEffectActive = true;
    f32 offset = 0.0f;
    f32 across = 1.0f;
    f32 down = 1.0f;
    // Lower sensitivity maps the full cursor range onto a smaller part of the screen. With both
    // factors at 2, the rectangle starts at 200 and measures 405 by 230, and a cursor at (400,
    // 300) becomes 200 + 400 / 2 = 400 and 300 / 2 = 150. The same factors must serve the
    // rectangle and the conversion below, or shots would land beside the pointer.
    if (m_DecreasedSensitivity) {
        offset = 200.0f;
        across = 2.0f;
        down = game->GetGameMode() == 2 && game->m_Game.m_GameShowType != 11 ? 2.0f : 1.4f;
    }
    Wii::gPointer.SetScreenRect(controller, offset, 0.0f, 5.0f + 800.0f / across, 5.0f + 450.0f / down);
    if (!pointer.active || !Wii::gPointer.IsPointerOnScreen(controller, 2)) {
        return;
    }
    s32 x = 0;
    s32 y = 0;
    Wii::gPointer.GetCursorPosition(controller, &x, &y);
    if (m_DecreasedSensitivity) {
        x = static_cast<s32>(offset + static_cast<f32>(x) / across);
        y = static_cast<s32>(static_cast<f32>(y) / down);
    }
    if (!IsShootChipButtonPressed(input)) {
        return;
    }
    // Show type 11 and the choosing phase of mode 5 aim at chips in the rack; otherwise the shot
    // is meant for the falling ones.
    if (game->m_Game.m_GameShowType == 11 || (game->GetGameMode() == 5 && m_ShootingRackChips)) {
        UpdateSelectedChip(x, y);
        UpdateShootingRackChips(x, y);
    } else {
        UpdateShootFallingChips(x, y, player);
    }
}

// [SECTION] Shooting falling chips

s32 QuadrelAdvanced::ActivePanel() const {
    // Panels are ordered by turn and not by player, so the active player's id is translated first.
    const Quadrel* game = Quadrel::Get();
    return game != nullptr ? static_cast<s32>(game->GetTurnIdFromPlayerId(game->ActivePlayerSlot())) : 0;
}

void QuadrelAdvanced::HideActiveComboScore() const {
    if (cFeQuadrelHud_Base* hud = Hud()) {
        if (cFeQuadrelPlayerPanel* panel = hud->Panel(ActivePanel())) {
            panel->HideComboScore(true);
        }
    }
}

// Called when a wrong chip lands. The mascot reacts only to a combo lost at 9, so this test has to
// come before the count is cleared.
void QuadrelAdvanced::BreakCombo() {
    if (m_ComboCount == 9) {
        PlayMascot("QUADREL_krp_lookup_lose");
    }
    HideActiveComboScore();
    m_ComboCount = 0;
    m_PerfectRound = false;
}

// One shot takes at most one chip, the first hit in row order, so the lower slot wins where two
// chips overlap on screen. Another colour earns 2 points and raises the combo; the shooter's own
// colour costs 1 point, the combo and the perfect round.
void QuadrelAdvanced::UpdateShootFallingChips(s32 x, s32 y, u32 player) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    for (u32 row = 0; row < kRows; ++row) {
        for (u32 column = 0; column < kColumns; ++column) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                QuadrelChip* chip = m_Chip[column][row][layer];
                if (chip == nullptr || !Hits(game->Get2DPosition(chip->GetMatrix().wa), x, y, kHitHalfSize)) {
                    continue;
                }
                QuadrelPlayer& shooter = game->m_Players[player % Quadrel::kPlayers];
                if (chip->m_Colour != shooter.m_Colour) {
                    gAudioInterface.PlaySFX("shoot_hitchip");
                    chip->DoExplodeNoShakeEffect();
                    shooter.AddToScore(2, true);
                    game->SetPlayerHuds();
                    // The combo display is hidden whenever the count returns to 0, so the first
                    // hit of a new combo has to show it again.
                    if (m_ComboCount == 0 && Hud() != nullptr) {
                        if (cFeQuadrelPlayerPanel* panel = Hud()->Panel(ActivePanel())) {
                            panel->HideComboScore(false);
                        }
                    }
                    ++m_ComboCount;
                } else {
                    if (!m_SimultaneousPlay && m_ComboCount == 9) {
                        PlayMascot("QUADREL_krp_lookup_lose");
                    }
                    gAudioInterface.PlaySFX("shoot_hitown");
                    chip->DoExplodeEffect();
                    m_PerfectRound = false;
                    shooter.AddToScore(-1, true);
                    HideActiveComboScore();
                    m_ComboCount = 0;
                }
                if (!m_SimultaneousPlay) {
                    // Each multiple of kComboStep up to kLastPaidCombo gets the full message;
                    // other counts only update the number on the panel. After an own chip the
                    // count is 0 and neither happens.
                    if (m_ComboCount != 0 && m_ComboCount % kComboStep == 0 && m_ComboCount <= kLastPaidCombo) {
                        ShowComboMessage();
                    } else if (m_ComboCount != 0 && Hud() != nullptr) {
                        if (cFeQuadrelPlayerPanel* panel = Hud()->Panel(ActivePanel())) {
                            panel->SetComboScore(static_cast<s32>(m_ComboCount));
                        }
                    }
                }
                chip->EnableFallEffect(false);
                chip->EnableFillEffect(false);
                chip->m_Ejecting = false;
                // The chip stays out of the silo until this timer ends, so the rain cannot release
                // it again in the meantime.
                chip->StartTimer(kHitChipMs);
                chip->Hide(true);
                m_ChipsHit.push_back(chip);
                m_Chip[column][row][layer] = nullptr;
                // Those above will now land a row lower.
                for (u32 above = row + 1; above < kRows; ++above) {
                    if (QuadrelChip* moved = m_Chip[column][above][layer]) {
                        m_Chip[column][above - 1][layer] = moved;
                        m_Chip[column][above][layer] = nullptr;
                        moved->m_Locator.m_Row = static_cast<u8>(above - 1);
                    }
                }
                return;
            }
        }
    }
    gAudioInterface.PlaySFX("shoot_nohit");
}

void QuadrelAdvanced::ShowComboMessage() {
    Quadrel* game = Quadrel::Get();
    cFeQuadrelHud_Base* hud = Hud();
    if (game == nullptr) {
        return;
    }
    const s32 panelIndex = ActivePanel();
    const u32 active = game->ActivePlayerSlot();
    if (hud != nullptr) {
        if (cFeQuadrelPlayerPanel* panel = hud->Panel(panelIndex)) {
            cVector combo;
            panel->GetComboScorePosition(combo);
            // The message starts 20 units to the right of the combo score for panels 0 and 2 and
            // 20 to the left for the others. For panel 1 with the score at x 100 and the popup end
            // at 30, that gives 100 - 20 + 30 = 110.
            const f32 side = panelIndex == 0 || panelIndex == 2 ? 20.0f : -20.0f;
            const cVector panelAt = hud->PopupEnd(panelIndex, cVector(0.0f, 0.0f, 0.0f, 0.0f));
            const cVector start(combo.x + side + panelAt.x, combo.y + 20.0f + panelAt.y, combo.z + panelAt.z, 0.0f);
            // The argument is built from the address of gComboCount, so the count has to be
            // written before the message is set.
            gComboCount = S32String{static_cast<s32>(m_ComboCount), 0, 1};
            const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&gComboCount));
            hud->SetMessage(GUIStringId("%1"), ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1), panelIndex,
                            static_cast<s32>(game->GetColourFromPlayerId(active)), true, static_cast<s32>(m_ComboCount), 1,
                            start);
        }
    }
    // Sound, mascot and crowd do not depend on the HUD and also run when there is none.
    gAudioInterface.PlaySFX("shoot_combo");
    PlayMascot("QUADREL_krp_lookup_win");
    CrowdReaction(*game, GameShowCommon::eCR_Whoo);
    if (hud != nullptr) {
        if (cFeQuadrelPlayerPanel* panel = hud->Panel(panelIndex)) {
            panel->SetComboScore(static_cast<s32>(m_ComboCount));
            panel->PlayComboEffect();
        }
    }
}

// Moves the selection to another colour chip under the pointer. The current one is skipped, so
// shooting it again does not restart its effect.
void QuadrelAdvanced::UpdateSelectedChip(s32 x, s32 y) {
    if (m_CurrentSelectedColour < 0) {
        return;
    }
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    for (u32 i = 0; i < kQuadrelColours; ++i) {
        Hybrid* chip = m_ColourSelectChip[i].GetpHybrid();
        if (static_cast<s32>(i) == m_CurrentSelectedColour || chip == nullptr ||
            !Hits(game->Get2DPosition(chip->mPosition.wa), x, y, kHitHalfSize)) {
            continue;
        }
        // The old chip's effect is switched off while m_CurrentSelectedColour still names it;
        // after the assignment below it could no longer be found.
        if (Hybrid* current = m_ColourSelectChip[static_cast<u32>(m_CurrentSelectedColour) % kQuadrelColours].GetpHybrid()) {
            if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(current, PluginBrisa::kKind))) {
                effect->TurnOff();
            }
        }
        m_CurrentSelectedColour = static_cast<s32>(i);
        if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(chip, PluginBrisa::kKind))) {
            effect->TurnOn();
        }
        return;
    }
}

// [SECTION] Shooting rack chips

void QuadrelAdvanced::UpdateShootingRackChips(s32 x, s32 y) {
    Quadrel* game = Quadrel::Get();
    if (!m_ShootingRackChips || game == nullptr) {
        return;
    }
    QuadrelChip* chip = game->m_Rack.HitRackChip(static_cast<f32>(x), static_cast<f32>(y));
    if (game->GetGameMode() == 5) {
        // A miss or a chip that belongs to a hover square only plays the sound.
        // m_ShootingRackChips stays set, so the player may try again.
        if (chip == nullptr || chip->m_HoveringCount != 0) {
            gAudioInterface.PlaySFX("shoot_nohit");
            return;
        }
        Wii::gPointer.SetMode(WII_POINTER_FINGER);
        TeleportToChipHit(chip);
        return;
    }
    if (chip != nullptr) {
        RemoveChipHit(chip);
    }
}

void QuadrelAdvanced::RemoveChipHit(QuadrelChip* chip) {
    Quadrel* game = Quadrel::Get();
    if (chip == nullptr || game == nullptr) {
        return;
    }
    gAudioInterface.PlaySFX("shoot_hitchip");
    // Copied by value, so the position stays valid while the rack moves chips about.
    const QuadrelChipLocator at = chip->m_Locator;
    QuadrelRack& rack = game->m_Rack;
    if (at.m_Column < kColumns && at.m_Row < kRows) {
        // Both layers are emptied because a blocker can occupy both, and a pointer left in one
        // would keep a hidden chip in the rack.
        rack.m_Chip[at.m_Column][at.m_Row][0] = nullptr;
        rack.m_Chip[at.m_Column][at.m_Row][1] = nullptr;
    }
    chip->DoExplodeEffect();
    chip->StartTimer(kHitChipMs);
    chip->Hide(true);
    rack.DropChipsAboveARemoval(at);
    m_ChipsHit.push_back(chip);
    QuadrelGame& machine = game->m_Game;
    // The count stops at 0, and the HUD is told only when it has really changed.
    if (machine.m_ChipsLeft > 0) {
        --machine.m_ChipsLeft;
        if (machine.m_GameShowType == 11 && Hud() != nullptr) {
            Hud()->SetPlayerShots(static_cast<s32>(machine.m_GameRoundManager.m_CurrentTurn), machine.m_ChipsLeft);
        }
    }
}

// Swaps the cell of the chip that was shot with the cell of the last chip placed, both layers
// together. Any early return happens before the rack is touched and leaves the choosing phase
// open.
void QuadrelAdvanced::TeleportToChipHit(QuadrelChip* shot) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr || shot == nullptr) {
        return;
    }
    QuadrelRack& rack = game->m_Rack;
    QuadrelChip* last = rack.GetLastChip();
    if (last == nullptr) {
        return;
    }
    const QuadrelChipLocator shotAt = shot->m_Locator;
    const QuadrelChipLocator lastAt = last->m_Locator;
    if (shotAt.m_Column >= kColumns || shotAt.m_Row >= kRows || lastAt.m_Column >= kColumns || lastAt.m_Row >= kRows) {
        return;
    }
    gAudioInterface.PlaySFX("teleport_exit");
    StopTeleportLoop();
    gAudioInterface.PlaySFX("shoot_hitchip");
    rack.OnTeleport(shotAt.m_Column, shotAt.m_Row, lastAt.m_Column, lastAt.m_Row);
    // Both cells are read and then emptied before anything is put back, since inserting into one
    // would otherwise overwrite chips not yet moved.
    QuadrelChip* shotCell[kLayers] = {rack.m_Chip[shotAt.m_Column][shotAt.m_Row][0], rack.m_Chip[shotAt.m_Column][shotAt.m_Row][1]};
    QuadrelChip* lastCell[kLayers] = {rack.m_Chip[lastAt.m_Column][lastAt.m_Row][0], rack.m_Chip[lastAt.m_Column][lastAt.m_Row][1]};
    for (u32 layer = 0; layer < kLayers; ++layer) {
        rack.m_Chip[shotAt.m_Column][shotAt.m_Row][layer] = nullptr;
        rack.m_Chip[lastAt.m_Column][lastAt.m_Row][layer] = nullptr;
    }
    const auto move = [&rack](QuadrelChip* const (&from)[kLayers], const QuadrelChipLocator& to) {
        for (u32 layer = 0; layer < kLayers; ++layer) {
            QuadrelChip* chip = from[layer];
            if (chip == nullptr || (layer == 1 && chip->IsBlocker())) {
                continue;  // a blocker placed from the front fills both layers
            }
            rack.InsertChipDirect(chip, to.m_Column, to.m_Row, chip->m_Locator.m_Layer);
        }
    };
    move(shotCell, lastAt);
    move(lastCell, shotAt);
    // Row 0 makes the whole column settle, as a swapped cell may now have gaps beneath or above
    // it. If both chips share a column, one pass is enough.
    rack.DropChipsAboveARemoval(QuadrelChipLocator{lastAt.m_Column, 0, 0});
    if (shotAt.m_Column != lastAt.m_Column) {
        rack.DropChipsAboveARemoval(QuadrelChipLocator{shotAt.m_Column, 0, 0});
    }
    shot->DoExplodeEffect();
    last->DoExplodeEffect();
    m_ShootingRackChips = false;
}

// Makes the computer's choice for the teleport: a random chip of another colour than the last one
// placed that is not part of a hover square.
void QuadrelAdvanced::TeleportAIChip() {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    QuadrelRack& rack = game->m_Rack;
    const QuadrelChip* last = rack.GetLastChip();
    if (last == nullptr) {
        return;
    }
    std::deque<QuadrelChip*> candidates;
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 0; row < kRows; ++row) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                QuadrelChip* chip = rack.m_Chip[column][row][layer];
                if (chip != nullptr && chip->m_HoveringCount == 0 && chip->m_Colour != last->m_Colour) {
                    candidates.push_back(chip);
                    // One candidate per cell is enough, because the teleport moves both layers
                    // anyway; a second entry would make that cell more likely to be drawn.
                    break;
                }
            }
        }
    }
    if (candidates.empty()) {
        return;
    }
    Shuffle(candidates);
    TeleportToChipHit(candidates.front());
}

// [SECTION] Explosions

void QuadrelAdvanced::ExplodeChip(QuadrelChip* chip, bool drop) {
    Quadrel* game = Quadrel::Get();
    if (chip == nullptr || game == nullptr) {
        return;
    }
    QuadrelRack& rack = game->m_Rack;
    const QuadrelChipLocator at = chip->m_Locator;
    // Done while the chip is still in its cell, before RemoveChip empties it.
    rack.DisableIfHoverSquare(at.m_Column, at.m_Row);
    chip->DoExplodeEffect();
    rack.RemoveChip(at.m_Column, at.m_Row, at.m_Layer);
    chip->StartTimer(kHitChipMs);
    chip->Hide(true);
    if (drop) {
        rack.DropChipsAboveARemoval(at);
    }
    m_ChipsHit.push_back(chip);
}

void QuadrelAdvanced::ExplodeCell(u32 column, u32 row, bool drop) {
    Quadrel* game = Quadrel::Get();
    for (u32 layer = 0; layer < kLayers && game != nullptr; ++layer) {
        if (QuadrelChip* chip = game->m_Rack.GetChip(column, row, layer)) {
            ExplodeChip(chip, drop);
        }
    }
}

// A chip at column 3, row 2 clears (3, 1), (2, 2), (4, 2) and finally its own cell; the cell above
// is spared, and neighbours outside the rack are skipped.
void QuadrelAdvanced::DetonateChip(QuadrelChip* chip) {
    if (chip == nullptr) {
        return;
    }
    gAudioInterface.PlaySFX("explode");
    const u32 column = chip->m_Locator.m_Column;
    const u32 row = chip->m_Locator.m_Row;
    // The cell below goes without a drop. If the column settled now, the detonating chip would
    // slide down and the last call would hit whatever had taken its row.
    if (row > 0) {
        ExplodeCell(column, row - 1, false);
    }
    if (column > 0) {
        ExplodeCell(column - 1, row, true);
    }
    if (column + 1 < kColumns) {
        ExplodeCell(column + 1, row, true);
    }
    ExplodeCell(column, row, true);
}

// The stored handle marks the loop as running, so repeated calls do not stack a second sound that
// could no longer be stopped.
void QuadrelAdvanced::PlayTeleportLoop() {
    if (m_pTeleportLoop == nullptr) {
        m_pTeleportLoop = gAudioInterface.PlaySFX("teleport_loop");
    }
}

// May be called at any time: clearing the handle makes a second call do nothing and lets the loop
// be started again.
void QuadrelAdvanced::StopTeleportLoop() {
    if (m_pTeleportLoop != nullptr) {
        m_pTeleportLoop->Stop();
        m_pTeleportLoop = nullptr;
    }
}

// [SECTION] End of a turn

void QuadrelAdvanced::EndPlayerTurn() {
    Quadrel* game = Quadrel::Get();
    // The flag is still set only if no own chip was shot and no other colour landed during the
    // turn. Simultaneous play and mode 5 give no such message.
    if (game != nullptr && m_PerfectRound && !m_SimultaneousPlay && game->GetGameMode() != 5) {
        if (cFeQuadrelHud_Base* hud = Hud()) {
            const s32 panel = ActivePanel();
            const cVector start = hud->PopupEnd(panel, cVector(0.0f, 0.0f, 0.0f, 0.0f));
            hud->SetMessage(GUIStringId("$QuadrelHUDPerfectBonus"), panel,
                            static_cast<s32>(game->GetColourFromPlayerId(game->ActivePlayerSlot())), true, 0, 2, start);
        }
        CrowdReaction(*game, GameShowCommon::eCR_WahHay);
    }
    HideActiveComboScore();
    // Reset after the test above, so that the next turn starts as perfect with an empty combo.
    m_PerfectRound = true;
    m_ComboCount = 0;
    m_SpecialChipDeployed = false;
    m_SpecialChip = nullptr;
}
