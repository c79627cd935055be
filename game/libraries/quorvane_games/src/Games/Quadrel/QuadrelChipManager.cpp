/*
 * Stocks the chips of a Quadrel game and draws the players' order. Init fixes how many chips each
 * colour gets, Register finds the places of the stacks and starts a staged cloning, and SimUpdate
 * clones one colour per step before it begins to update chips. Chips then leave a silo at the
 * front and come back at the end; the pools own the objects and the silos hold pointers to them.
 * The draw is a small state machine run from SimUpdate: it spins, reshuffles the slots still
 * turning, stops them one by one, moves the silos to match and, after a pause, hides the spin
 * entities.
 */
#include "Games/Quadrel/QuadrelChipManager.h"

#include <algorithm>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Quadrel/Quadrel.h"
#include "hybrid_system/HybridManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

const char* const kCheckerLocators[kQuadrelColours] = {"SiloLocator_RedChip", "SiloLocator_BlueChip",
                                                       "SiloLocator_YellowChip", "SiloLocator_GreenChip"};
const char* const kBlockerLocators[kQuadrelColours] = {"SiloLocator_RedBlocker", "SiloLocator_BlueBlocker",
                                                       "SiloLocator_YellowBlocker", "SiloLocator_GreenBlocker"};
const char* const kSpinChips[kQuadrelColours] = {"Spin_Chip1", "Spin_Chip2", "Spin_Chip3", "Spin_Chip4"};

// Six steps of 60 degrees make one revolution, the unit in which the draw counts its stops and
// reshuffles.
constexpr f32 kSpinStepDegrees = 60.0f;
constexpr f32 kPi = 3.14159265358979f;

// Callers test the result, so a null plugin just leaves that spin entity without its effect.
PluginBrisa* SpinEffect(const HybridRef& spin) {
    return static_cast<PluginBrisa*>(gHybridManager.GetpPluginIndexed(spin.GetpHybrid(), ePLUGIN_BRISA, 1));
}

void ShowSpin(const HybridRef& spin, bool shown) {
    if (auto* render = static_cast<PluginRender*>(gHybridManager.GetpPlugin(spin.GetpHybrid(), ePLUGIN_RENDER))) {
        render->SetHiddenFlag(!shown);
    }
}

}  // namespace

// [SECTION] Silo

cMatrix QuadrelChipSilo::StackMatrix(u32 slot) const {
    // The slot is clamped, so chips past the limit share the top place: with m_MaxSiloHeight 10,
    // slots 10 to 21 of a blocker silo all stand 10 * 1.554677 = 15.54677 units above the bottom.
    cMatrix matrix = m_BottomChipPosition;
    matrix.wa.y += m_ChipDepth * static_cast<f32>(std::min(slot, m_MaxSiloHeight));
    return matrix;
}

void QuadrelChipSilo::AddToTop(QuadrelChip* chip) {
    if (chip == nullptr) {
        return;
    }
    // The reset comes before the membership test, so a chip that is already stacked is still
    // hidden and cleared of its hover count, trail and fade; it just keeps its place.
    chip->m_HoveringCount = 0;
    chip->EnableTrailEffect(false);
    chip->Hide(true);
    chip->ClearFadeOut();
    if (Contains(chip)) {
        return;
    }
    // Size() is read before the push, so it is the index the chip is about to get: the fourth chip
    // goes to slot 3.
    chip->SetPosition(StackMatrix(Size()), true);
    m_Chips.push_back(chip);
}

QuadrelChip* QuadrelChipSilo::PopChip() {
    if (m_Chips.empty()) {
        return nullptr;
    }
    // Front out, back in: a chip just returned is the last to be handed out again. The chips left
    // behind are not moved here; Reposition lays the stack out anew.
    QuadrelChip* chip = m_Chips.front();
    m_Chips.pop_front();
    return chip;
}

void QuadrelChipSilo::Reposition(const cMatrix& bottom) {
    m_BottomChipPosition = bottom;
    for (u32 i = 0; i < Size(); ++i) {
        m_Chips[i]->SetPosition(StackMatrix(i), true);
    }
}

// Comparing m_Index is enough because a silo holds a single colour and kind, within which Init
// gives each chip its own index; red checker 3 and red blocker 3 are kept in different silos.
bool QuadrelChipSilo::Contains(const QuadrelChip* chip) const {
    return std::any_of(m_Chips.begin(), m_Chips.end(),
                       [chip](const QuadrelChip* held) { return held->m_Index == chip->m_Index; });
}

// [SECTION] Pools

void QuadrelChipManager::Init() {
    const Quadrel* game = Quadrel::Get();
    // Without a game the round and mode count as 0 and no players are set up, so no pooled chip is
    // initialised.
    const u32 round = game != nullptr ? game->GetGameShowType() : 0u;
    const u32 mode = game != nullptr ? game->GetGameMode() : 0u;
    // The first match wins, so a round with a single kind of chip overrides the editor's even
    // split. The counts must stay within kMaxCheckers and kMaxBlockers, as they bound the loops
    // over the fixed pools.
    if (round == 7 || round == 11 || mode == 1) {
        m_NumCheckersPerColour = 0;
        m_NumBlockersPerColour = kMaxBlockers;
    } else if (round == 5 || round == 6 || round == 8 || round == 10) {
        m_NumCheckersPerColour = kMaxCheckers;
        m_NumBlockersPerColour = 0;
    } else if (Quadrel::m_bEditorEnabled) {
        m_NumCheckersPerColour = 21;
        m_NumBlockersPerColour = 21;
    } else {
        m_NumCheckersPerColour = kMaxCheckers;
        m_NumBlockersPerColour = 2;
    }
    m_NumPlayersInitialized = game != nullptr ? std::min(game->NumPlayers(), kQuadrelColours) : 0u;
    for (u32 colour = 0; colour < m_NumPlayersInitialized; ++colour) {
        for (u32 i = 0; i < m_NumCheckersPerColour; ++i) {
            m_Checkers[colour][i].Init(static_cast<EChipColour>(colour), i, eChipType_Checker);
        }
        for (u32 i = 0; i < m_NumBlockersPerColour; ++i) {
            m_Blockers[colour][i].Init(static_cast<EChipColour>(colour), i, eChipType_Blocker);
        }
    }
    m_SpinningChips = false;
    m_SpinChipsEnd = false;
    m_SpinChipYRotAngle = 0.0f;
    m_RegisterColour = -1;
}

// On a reload this must run before Init, while m_NumPlayersInitialized still names the colours
// that were set up. It walks the whole pools, so it does not depend on the chip counts.
void QuadrelChipManager::DeInit() {
    for (HybridRef& spin : m_SpinChip) {
        spin.UnRegister();
    }
    for (u32 colour = 0; colour < m_NumPlayersInitialized; ++colour) {
        for (QuadrelChip& chip : m_Checkers[colour]) {
            chip.DeInit();
        }
        for (QuadrelChip& chip : m_Blockers[colour]) {
            chip.DeInit();
        }
        m_CheckersSilo[colour].DeInit();
        m_BlockersSilo[colour].DeInit();
    }
    // The locators were registered for all four colours whatever the number of players, so all
    // four are released.
    for (u32 colour = 0; colour < kQuadrelColours; ++colour) {
        m_CheckerSiloLocator[colour].UnRegister();
        m_BlockerSiloLocator[colour].UnRegister();
    }
    m_RegisterColour = -1;
}

void QuadrelChipManager::RegisterSilos() {
    for (u32 colour = 0; colour < kQuadrelColours; ++colour) {
        m_CheckerSiloLocator[colour].Register(kCheckerLocators[colour]);
        m_BlockerSiloLocator[colour].Register(kBlockerLocators[colour]);
    }
    for (u32 colour = 0; colour < m_NumPlayersInitialized; ++colour) {
        if (const Hybrid* locator = m_CheckerSiloLocator[colour].GetpHybrid()) {
            m_CheckersSilo[colour].Init(locator->mPosition, kCheckerDepth);
        }
        if (const Hybrid* locator = m_BlockerSiloLocator[colour].GetpHybrid()) {
            m_BlockersSilo[colour].Init(locator->mPosition, kBlockerDepth);
            // The silo's Init sets the limit to 24, so the lower blocker limit has to be assigned
            // after it.
            m_BlockersSilo[colour].m_MaxSiloHeight = kBlockerSiloHeight;
        }
    }
}

void QuadrelChipManager::Register() {
    RegisterSilos();
    // 0 starts the staged cloning at the first colour; -1 means none is pending, so with no
    // players SimUpdate skips that branch.
    m_RegisterColour = m_NumPlayersInitialized > 0 ? 0 : -1;
    for (u32 i = 0; i < kQuadrelColours; ++i) {
        m_SpinChip[i].Register(kSpinChips[i]);
    }
    const Quadrel* game = Quadrel::Get();
    const u32 players = game != nullptr ? std::min(game->NumPlayers(), kQuadrelColours) : 0u;
    for (u32 i = 0; i < players; ++i) {
        // The saved place belongs to the turn slot, not to the chip: the draw later puts whichever
        // chip it picks onto this matrix. Slots start with their own number as chip id, giving the
        // order 0, 1, 2, 3.
        if (const Hybrid* spin = m_SpinChip[i].GetpHybrid()) {
            m_SpinChipInfo[i].m_Position = spin->mPosition;
        }
        m_SpinChipInfo[i].m_ChipId = i;
    }
}

void QuadrelChipManager::SimUpdate(const cTime& now) {
    // One colour per call spreads the cloning: with four players, four calls handle colours 0 to 3
    // and the last one sets -1. The early return holds back the chips and the draw until the last
    // colour is stocked.
    if (m_RegisterColour != -1) {
        const u32 colour = static_cast<u32>(m_RegisterColour);
        for (u32 i = 0; i < m_NumCheckersPerColour; ++i) {
            // Register comes first because the silo goes on to hide and place the chip's entity.
            m_Checkers[colour][i].Register();
            ReturnChipToTopOfSilo(&m_Checkers[colour][i]);
        }
        for (u32 i = 0; i < m_NumBlockersPerColour; ++i) {
            m_Blockers[colour][i].Register();
            ReturnChipToTopOfSilo(&m_Blockers[colour][i]);
        }
        ++m_RegisterColour;
        if (static_cast<u32>(m_RegisterColour) >= m_NumPlayersInitialized) {
            m_RegisterColour = -1;
        }
        return;
    }
    m_LastTime = now;
    if (m_SpinningChips) {
        UpdateSpinningPlayerOrderBlockers(now);
    }
    for (u32 colour = 0; colour < m_NumPlayersInitialized; ++colour) {
        for (u32 i = 0; i < m_NumCheckersPerColour; ++i) {
            m_Checkers[colour][i].SimUpdate(now);
        }
        for (u32 i = 0; i < m_NumBlockersPerColour; ++i) {
            m_Blockers[colour][i].SimUpdate(now);
        }
    }
}

// Null for a colour that is not in play as well as for an empty silo, so callers must test the
// result.
QuadrelChip* QuadrelChipManager::PopCheckerFromSilo(u32 colour) {
    if (colour >= m_NumPlayersInitialized) {
        return nullptr;
    }
    return m_CheckersSilo[colour].PopChip();
}

QuadrelChip* QuadrelChipManager::PopBlockerFromSilo(u32 colour) {
    if (colour >= m_NumPlayersInitialized || m_BlockersSilo[colour].Size() == 0) {
        return nullptr;
    }
    // The HUD's blocker count of the player follows the silo once the HUD exists.
    return m_BlockersSilo[colour].PopChip();
}

void QuadrelChipManager::ReturnChipToTopOfSilo(QuadrelChip* chip) {
    if (chip == nullptr || chip->m_Colour >= kQuadrelColours) {
        return;
    }
    if (chip->IsChecker()) {
        // The back look is undone on return, so a checker that stood in the back layer leaves the
        // silo with its front look next time.
        chip->EnableFillEffect(false);
        chip->Hide(true);
        m_CheckersSilo[chip->m_Colour].AddToTop(chip);
        return;
    }
    // A blocker already stacked is left entirely alone, whereas a checker goes through AddToTop
    // and its reset even when it is present.
    if (m_BlockersSilo[chip->m_Colour].Contains(chip)) {
        return;
    }
    m_BlockersSilo[chip->m_Colour].AddToTop(chip);
}

u32 QuadrelChipManager::GetTurnOrderFromColour(u32 colour) const {
    const Quadrel* game = Quadrel::Get();
    const u32 players = game != nullptr ? std::min(game->NumPlayers(), kQuadrelColours) : 0u;
    // Searches for the slot that holds this colour: after a draw of 2, 0, 1, colour 0 returns 1. A
    // colour that is not found returns 0, the same as the first slot.
    for (u32 i = 0; i < players; ++i) {
        if (m_SpinChipInfo[i].m_ChipId == colour) {
            return i;
        }
    }
    return 0;
}

// [SECTION] The order draw

u32 QuadrelChipManager::SpinPlayers() const {
    const Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return 0;
    }
    const u32 round = game->GetGameShowType();
    // Each step of the draw asks for this count again and derives slot numbers from it, so round,
    // mode and player numbers must stay the same while a draw runs.
    const bool humansOnly = (round >= 5 && round <= 8) || round == 10 || game->GetGameMode() == 2;
    return std::min(humansOnly ? game->NumHumanPlayers() : game->NumPlayers(), kQuadrelColours);
}

void QuadrelChipManager::SpinPlayerOrderBlockers() {
    const u32 n = SpinPlayers();
    for (u32 i = 0; i < n; ++i) {
        m_SpinChipInfo[i].m_Rotating = true;
        ShowSpin(m_SpinChip[i], true);
        if (PluginBrisa* effect = SpinEffect(m_SpinChip[i])) {
            effect->TurnOn();
        }
    }
    // The wait halves at each stop: 8, 4, 2 and 1 revolutions, so four players take 15
    // revolutions, or 90 steps when the angle starts at 0.
    m_StopChipNumSpins = kFirstSpinStop;
    m_SpinCount = 0;
    m_NumSpinningChips = n;
    m_SpinningChips = true;
    m_StoppedSlots = 0;
    gAudioInterface.PlaySFX("chip_rotate");
}

void QuadrelChipManager::UpdateSpinningPlayerOrderBlockers(const cTime& now) {
    const u32 n = SpinPlayers();
    // Closing pause: the final order stays in view until more than 1000 ms have passed. Clearing
    // m_SpinningChips then ends the calls from SimUpdate.
    if (m_SpinChipsEnd) {
        if (QuadrelElapsedMs(now, m_Timer) > kSpinEndMs) {
            m_SpinningChips = false;
            m_SpinChipsEnd = false;
            for (u32 i = 0; i < n; ++i) {
                ShowSpin(m_SpinChip[i], false);
            }
        }
        return;
    }
    cMatrix turn;
    turn.BuildRotateY(kSpinStepDegrees * kPi / 180.0f);
    for (u32 s = 0; s < n; ++s) {
        if (!m_SpinChipInfo[s].m_Rotating) {
            continue;
        }
        if (Hybrid* spin = m_SpinChip[m_SpinChipInfo[s].m_ChipId % kQuadrelColours].GetpHybrid()) {
            // The product would also swing the translation about the world origin, so the place is
            // saved and put back and the chip turns on the spot.
            const cVector at = spin->mPosition.wa;
            spin->mPosition = spin->mPosition * turn;
            spin->mPosition.wa = at;
        }
    }
    m_SpinChipYRotAngle += kSpinStepDegrees;
    // What follows runs once per revolution, when the sixth step brings the angle to 360.
    if (m_SpinChipYRotAngle < 360.0f) {
        return;
    }
    ++m_SpinCount;
    if (m_SpinCount >= m_StopChipNumSpins && m_NumSpinningChips > 0) {
        // Slots stop in ascending order: with n = 4 and 4 still spinning, slot 0 stops to
        // chip_stop4; with 3 left, slot 1 stops to chip_stop3.
        const u32 s = n - m_NumSpinningChips;
        char name[24];
        std::snprintf(name, sizeof name, "chip_stop%u", m_NumSpinningChips);
        gAudioInterface.PlaySFX(name);
        gAudioInterface.PlaySFX("player_placement");
        // The HUD shows the slot's colour in its place once it exists.
        m_StopChipNumSpins /= 2;
        if (s < kQuadrelColours) {
            m_SpinChipInfo[s].m_Rotating = false;
            if (PluginBrisa* effect = SpinEffect(m_SpinChip[s])) {
                effect->TurnOff();
            }
        }
        m_SpinCount = 0;
        --m_NumSpinningChips;
        ++m_StoppedSlots;
    }
    // Reached when the last slot has stopped, or after one revolution when nobody takes part. The
    // order is final here, so the silos can move.
    if (m_NumSpinningChips == 0) {
        RepositionSilos();
        m_SpinChipsEnd = true;
        m_Timer = now;
        return;
    }
    m_SpinChipYRotAngle = 0.0f;
    // Only the chips of slots still turning are collected, so a stopped slot keeps its colour and
    // no colour is dealt twice.
    u32 k = 0;
    for (u32 s = 0; s < n; ++s) {
        if (m_SpinChipInfo[s].m_Rotating) {
            m_SpinChipOrder[k++] = m_SpinChipInfo[s].m_ChipId;
        }
    }
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    for (u32 s = 0; s < n && k > 0; ++s) {
        if (!m_SpinChipInfo[s].m_Rotating) {
            continue;
        }
        // Without a random manager index 0 is taken each time, which hands each slot back the chip
        // it had.
        const u32 j = random != nullptr ? static_cast<u32>(random->Rand(0, static_cast<s32>(k))) : 0u;
        m_SpinChipInfo[s].m_ChipId = m_SpinChipOrder[j];
        if (Hybrid* spin = m_SpinChip[m_SpinChipOrder[j] % kQuadrelColours].GetpHybrid()) {
            // Copying the whole slot matrix moves the chip there and also drops the rotation built
            // up so far, in step with the angle reset to 0.
            spin->mPosition = m_SpinChipInfo[s].m_Position;
        }
        // Closing the gap makes this a draw without replacement: from 2, 0, 3 with j = 1 the list
        // becomes 2, 3 and k drops to 2.
        for (u32 i = j; i + 1 < k; ++i) {
            m_SpinChipOrder[i] = m_SpinChipOrder[i + 1];
        }
        --k;
    }
}

void QuadrelChipManager::RepositionSilos() {
    const u32 n = SpinPlayers();
    for (u32 i = 0; i < n; ++i) {
        // Slot i supplies the place and its chip the colour: if slot 0 drew chip 2, both silos of
        // colour 2 move to the locators numbered 0.
        const u32 colour = m_SpinChipInfo[i].m_ChipId % kQuadrelColours;
        if (const Hybrid* locator = m_CheckerSiloLocator[i].GetpHybrid()) {
            m_CheckersSilo[colour].Reposition(locator->mPosition);
        }
        if (const Hybrid* locator = m_BlockerSiloLocator[i].GetpHybrid()) {
            m_BlockersSilo[colour].Reposition(locator->mPosition);
        }
    }
}
