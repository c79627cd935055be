/*
 * Carries one chip from its silo to the rack during a player's turn. StartPlayerTurn takes the
 * chip through SetDeployingChip, UpdateInput then changes the column, layer and chip type,
 * SimUpdate moves the chip and the landing arrow to match, and DeployChip hands the chip to the
 * rack. The methods share m_pChip, where null means an empty hand, and m_ChipDeployState, which
 * has to agree with the chip type and layer. Register has to run before a turn, because the chip
 * and arrow positions are read from the entities it looks up.
 */
#include "Games/Quadrel/QuadrelGridSelector.h"

#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Games/GameTime.h"
#include "Games/Quadrel/Quadrel.h"
#include "QuorvaneGameBase.h"
#include "Wii/Pointer.h"
#include "hybrid_system/HybridManager.h"
#include "input/InputRecords.h"
#include "plugins/render/PluginRender.h"

namespace {

// The mapping number passes through two tables: aInputMappings turns it into a button index, and
// that index picks the button's state.
bool Pressed(const sQuorvaneGameInput& input, u32 mapping) { return input.aButtons[aInputMappings[mapping]].Pressed(); }

// These are indices into aInputMappings, not into aButtons. Up and down have the same numbers as
// kForward and kBackward in the class.
constexpr u32 kMapUp = 6;
constexpr u32 kMapDown = 7;
constexpr u32 kMapLeft = 8;
constexpr u32 kMapRight = 9;
constexpr u32 kMapDeploy = 10;
constexpr u32 kMapTrigger = 11;
constexpr u32 kMapUndo = 13;

// Columns run towards negative z and column 0 is the unshifted place, so column 2 lies 2 *
// 3.400872 = 6.801744 below it in z. The other components are kept.
cVector ShiftedToColumn(const cVector& at, u32 column) {
    return cVector(at.x, at.y, at.z - QuadrelGridSelector::kColumnPitch * static_cast<f32>(column), at.w);
}

void SetHidden(Hybrid* entity, bool hidden) {
    if (auto* render = static_cast<PluginRender*>(gHybridManager.GetpPlugin(entity, PluginRender::kKind))) {
        render->SetHiddenFlag(hidden);
    }
}

// The array length sets how many names are built, counting from 0: two entries with
// "GridSelector_Large%d" give GridSelector_Large0 and GridSelector_Large1. The format must hold
// exactly one integer field, and a name is cut at 63 characters.
template <std::size_t N>
void RegisterNumbered(HybridRef (&refs)[N], const char* format) {
    for (std::size_t i = 0; i < N; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, format, static_cast<int>(i));
        refs[i].Register(name);
    }
}

}  // namespace

// Forgets the held chip without returning it to its silo; EndPlayerTurn is the method that gives
// it back.
void QuadrelGridSelector::Reset() {
    m_Active = false;
    m_ChipDeployState = eDeploy_FrontChecker;
    m_CurrentColumn = 0;
    m_CurrentLayer = 0;
    m_CurrentRow = 0;
    m_CurrentChipType = eChipType_Checker;
    m_LastUpdate = cTime(0);
    m_KeyRepeatTimer = cTime(0);
    m_FadeFrontRow = false;
    m_pChip = nullptr;
    m_CurrentLayout = 0;
    m_LargeSlotDepth = 5.54f;
    m_FastDeploy = false;
    m_DisableChecker = false;
    // A negative column means the computer has made no choice yet, and UpdateInput makes no move
    // while it stays so.
    m_AIColumn = -1;
    m_AILayer = -1;
    m_OverPlayerPanel = -1;
    m_DeployChipColour = 0;
    m_DecreasedSensitivity = false;
}

void QuadrelGridSelector::Register() {
    m_GridSelectorBlocker.Register("GridSelector_Blocker");
    RegisterNumbered(m_GridBackground_BackRow, "GridBackground_BackRow%d");
    RegisterNumbered(m_GridBackground_FrontRow, "GridBackground_FrontRow%d");
    RegisterNumbered(m_GridSelector_Large, "GridSelector_Large%d");
    m_DeployPosition[0].Register("DropPosition_ChipCol1Lay1");
    m_DeployPosition[1].Register("DropPosition_ChipCol1Lay2");
    m_DropPosition.Register("DropPosition_ChipCol1Lay3");
    // The names count down while the row index counts up: row 0 gets number 6 and row 5 gets
    // number 1. UpdateArrow indexes this array directly with the landing row, so the reversal has
    // to happen here.
    for (u32 row = 0; row < kRows; ++row) {
        char name[64];
        std::snprintf(name, sizeof name, "Quadrel_ArrowFront_%u", kRows - row);
        m_ArrowHybrid[row][0].Register(name);
        std::snprintf(name, sizeof name, "Quadrel_ArrowBack_%u", kRows - row);
        m_ArrowHybrid[row][1].Register(name);
    }
    // The starting places are saved now because UpdateArrow later overwrites the arrows' own
    // positions. Row 0 supplies the base for every row of its layer, and an arrow that is not
    // found leaves the base at its earlier value.
    if (const Hybrid* front = m_ArrowHybrid[0][0].GetpHybrid()) {
        m_ArrowPos0 = front->mPosition;
    }
    if (const Hybrid* back = m_ArrowHybrid[0][1].GetpHybrid()) {
        m_ArrowPos1 = back->mPosition;
    }
}

void QuadrelGridSelector::DeInit() {
    m_GridSelectorBlocker.UnRegister();
    for (u32 i = 0; i < 2; ++i) {
        m_GridBackground_BackRow[i].UnRegister();
        m_GridBackground_FrontRow[i].UnRegister();
        m_GridSelector_Large[i].UnRegister();
        m_DeployPosition[i].UnRegister();
    }
    m_DropPosition.UnRegister();
    for (auto& row : m_ArrowHybrid) {
        for (HybridRef& arrow : row) {
            arrow.UnRegister();
        }
    }
}

bool QuadrelGridSelector::ActiveIsComputer() const {
    const Quadrel* game = Quadrel::Get();
    return game != nullptr && game->IsActiveComputer();
}

void QuadrelGridSelector::SetFill(bool on) const {
    if (m_pChip != nullptr) {
        m_pChip->EnableFillEffect(on);
    }
}

// The flag is set before the arrows are updated, since UpdateArrow hides them all and then stops
// when the selector is inactive. Switching on needs no such call, because the next SimUpdate
// brings the arrow back.
void QuadrelGridSelector::SetActive(bool on) {
    m_Active = on;
    if (!on) {
        UpdateArrow();
    }
}

void QuadrelGridSelector::StartPlayerTurn() {
    // SetDeployingChip does nothing while a chip is in hand, so a leftover chip has to go back to
    // its silo before a new one can be taken.
    if (m_pChip != nullptr) {
        EndPlayerTurn();
    }
    Quadrel* game = Quadrel::Get();
    const bool editor = game != nullptr && game->IsEditorActive();
    // Disabled checkers force a blocker, even in the editor. Otherwise the editor keeps the type
    // last used, and a normal turn starts with a checker.
    if (m_DisableChecker) {
        m_CurrentChipType = eChipType_Blocker;
    } else if (!editor) {
        m_CurrentChipType = eChipType_Checker;
    }
    m_Active = true;
    SetDeployingChip();
    if (game == nullptr || !game->IsActiveComputer()) {
        return;
    }
    // Starting the clock here makes the computer wait a full step before its first move.
    m_AIMoveTimer = QuadrelNow();
    bool useBlocker = false;
    game->m_AI.TakeTurn(m_pChip, m_AIColumn, m_AILayer, useBlocker, &game->m_Rack);
    // The computer's wish for a blocker is ignored in the editor and in mode 1. If no blocker is
    // left, ChangeChipType puts a checker back in hand and the turn goes on with that.
    if (useBlocker && !editor && game->GetGameMode() != 1) {
        ChangeChipType();
    }
}

void QuadrelGridSelector::EndPlayerTurn() {
    // After a successful drop DeployChip has already cleared m_pChip, so a chip that landed is not
    // returned to the silo here.
    if (m_pChip != nullptr) {
        if (Quadrel* game = Quadrel::Get()) {
            game->m_ChipManager.ReturnChipToTopOfSilo(m_pChip);
        }
        m_pChip = nullptr;
    }
    m_Active = false;
    UpdateArrow();
}

// With matrix set, the chip takes the whole transform, orientation included; without it only the
// position changes. The column shift is made on a copy, so the reference entity stays where it is.
// A missing reference entity leaves the chip unmoved.
void QuadrelGridSelector::PlaceHeldChip(bool matrix) {
    if (m_pChip == nullptr) {
        return;
    }
    if (m_CurrentChipType == eChipType_Checker) {
        const Hybrid* deploy = m_DeployPosition[m_CurrentLayer % kLayers].GetpHybrid();
        if (deploy == nullptr) {
            return;
        }
        cMatrix at = deploy->mPosition;
        at.wa = ShiftedToColumn(at.wa, m_CurrentColumn);
        if (matrix) {
            m_pChip->SetPosition(at, true);
        } else {
            m_pChip->SetPosition(at.wa, true);
        }
        return;
    }
    const Hybrid* blocker = m_GridSelectorBlocker.GetpHybrid();
    if (blocker == nullptr) {
        return;
    }
    cMatrix at = blocker->mPosition;
    at.wa = ShiftedToColumn(at.wa, m_CurrentColumn);
    // Only the height comes from the drop position. Without that entity the blocker position's own
    // height is used.
    if (const Hybrid* drop = m_DropPosition.GetpHybrid()) {
        at.wa.y = drop->mPosition.wa.y;
    }
    if (matrix) {
        m_pChip->SetPosition(at, true);
        m_pChip->Hide(false);
    } else {
        m_pChip->SetPosition(at.wa, true);
    }
}

void QuadrelGridSelector::SetDeployingChip() {
    Quadrel* game = Quadrel::Get();
    // Taking a second chip would lose the pointer to the first, so this works only with an empty
    // hand.
    if (m_pChip != nullptr || game == nullptr) {
        return;
    }
    const u32 colour = static_cast<u32>(game->GetColourFromPlayerId(game->ActivePlayerSlot()));
    if (m_CurrentChipType == eChipType_Checker) {
        m_pChip = game->m_ChipManager.PopCheckerFromSilo(colour);
        // The layer is kept from the previous checker, so the deploy state is derived from it to
        // keep the chip-type cycle in step.
        m_ChipDeployState = m_CurrentLayer == 1 ? eDeploy_BackChecker : eDeploy_FrontChecker;
    } else {
        m_pChip = game->m_ChipManager.PopBlockerFromSilo(colour);
        m_ChipDeployState = eDeploy_Blocker;
    }
    // An empty silo leaves m_pChip null. ChangeChipType relies on that to notice that no blocker
    // was available.
    if (m_pChip == nullptr) {
        return;
    }
    SetFill(m_CurrentLayer == 1);
    // A newly taken chip needs the full transform once; the updates after that change only its
    // position.
    PlaceHeldChip(true);
    // A checker comes out of its silo hidden like a blocker and is shown in hand like one: nothing else
    // shows it before it lands, so it stayed hidden in the rack.
    m_pChip->Hide(false);
}

void QuadrelGridSelector::SimUpdate(const cTime& now) {
    if (!m_Active) {
        return;
    }
    // A last update below 1 ms counts as not yet set. Taking the present time makes the first step
    // after a reset add zero instead of the whole clock value.
    if (Games::TicksToMs(m_LastUpdate) < 1) {
        m_LastUpdate = now;
    }
    m_KeyRepeatTimer += now - m_LastUpdate;
    // The chip is placed again on each active step, which is how a column changed in UpdateInput
    // reaches the chip.
    if (m_CurrentChipType == eChipType_Blocker) {
        PlaceHeldChip(false);
    } else {
        DrawLargeGrid();
    }
    UpdateArrow();
    m_LastUpdate = now;
}

// Moves the held checker to its place over the current column. A blocker is left alone, as
// SimUpdate places it directly.
void QuadrelGridSelector::DrawLargeGrid() {
    if (m_CurrentChipType == eChipType_Checker) {
        PlaceHeldChip(false);
    }
}

void QuadrelGridSelector::UpdateInput(const sQuorvaneGameInput& input) {
    if (!m_Active) {
        return;
    }
    // The cursor moves before the buttons are tested, so a drop lands in the column chosen in this
    // same call. For a computer player this call returns without changing anything.
    UpdateGridPosition(input);
    if (!ActiveIsComputer()) {
        if (IsDeployChipButtonPressed(input)) {
            DeployChip();
        } else if (IsTriggerButtonPressed(input)) {
            SelectDeployChipType(kForward);
        }
        return;
    }
    const cTime now = QuadrelNow();
    // Exactly 150 ms still waits, and 151 ms is enough to act.
    if (m_AIColumn < 0 || Games::TicksToMs(now - m_AIMoveTimer) <= kAIStepMs) {
        return;
    }
    m_AIMoveTimer = now;
    const s32 column = m_CurrentColumn;
    // Each step does one thing: the column is matched first, then the layer, and then the chip
    // drops. From column 3, layer 0 to column 5, layer 1 the steps are column 4, column 5, layer 1
    // and the drop. A refused drop changes neither cursor nor choice, so it is tried again on a
    // later step.
    if (column == m_AIColumn && m_CurrentLayer == m_AILayer) {
        DeployChip();
    } else if (column != m_AIColumn) {
        m_CurrentColumn = static_cast<u8>(column + (m_AIColumn > column ? 1 : -1));
        gAudioInterface.PlaySFX("cursor_slide");
    } else {
        m_CurrentLayer = static_cast<u8>(m_CurrentLayer + (m_AILayer > m_CurrentLayer ? 1 : -1));
    }
}

// Works on squared screen distances, which order the slots the same way without a square root.
// Slots of both layers compete but only the column is returned, so the pointer leaves the layer as
// it is.
u32 QuadrelGridSelector::NearestColumn(const cVector (&slots)[kColumns][kLayers], f32 x, f32 y, u32 column, u32 layer) {
    u32 nearest = column;
    f32 best = 0.0f;
    bool any = false;
    for (u32 c = 0; c < kColumns; ++c) {
        for (u32 l = 0; l < kLayers; ++l) {
            const f32 dx = slots[c][l].x - x;
            const f32 dy = slots[c][l].y - y;
            f32 distance = dx * dx + dy * dy;
            // A squared distance of 100 to the current slot counts as 90, so another slot wins
            // only below 90. This stops the cursor from flickering between two columns at their
            // border.
            if (c == column && l == layer) {
                distance *= kCurrentSlotWeight;
            }
            // The first slot is taken whatever its distance, so the initial zero in best is never
            // compared.
            if (!any || distance < best) {
                best = distance;
                nearest = c;
                any = true;
            }
        }
    }
    return nearest;
}

void QuadrelGridSelector::UpdateGridPosition(const sQuorvaneGameInput& input) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr || game->IsActiveComputer()) {
        return;
    }
    // The old column and layer are kept so that the end of the method can tell whether either one
    // changed.
    const u8 column = m_CurrentColumn;
    const u8 layer = m_CurrentLayer;
    if (!gInGameFlow.m_Running || !gInGameFlow.m_PausedFlow.m_Callback.IsNull() || !game->ShowPointer()) {
        return;
    }
    const s32 controller = game->ActiveController();
    // The controller number indexes the pointer data, so it is checked against both ends of the
    // range first.
    const bool validController = controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers);
    if (validController) {
        Wii::gPointer.mData[controller].active = true;
        Wii::gPointer.mData[controller].brisaEffectActive = true;
        Wii::gPointer.SetScreenRect(controller, 0.0f, 0.0f, 805.0f, 455.0f);
    }
    const Hybrid* large = m_GridSelector_Large[m_CurrentLayout % 2].GetpHybrid();
    // The pointer takes precedence while it is on screen. Otherwise the pad is read, and only with
    // a chip in hand.
    if (validController && large != nullptr && Wii::gPointer.IsPointerOnScreen(controller, 2)) {
        s32 x = 0;
        s32 y = 0;
        Wii::gPointer.GetCursorPosition(controller, &x, &y);
        cVector slots[kColumns][kLayers];
        for (u32 c = 0; c < kColumns; ++c) {
            for (u32 l = 0; l < kLayers; ++l) {
                // Slots are laid out in world space and then projected, because the cursor
                // position is in screen coordinates.
                cVector at = large->mPosition.wa;
                at.z -= kSlotPitch * static_cast<f32>(c);
                // Only a checker has separate front and back slots. For a blocker both layers fall
                // on the same point, and the choice is by column alone.
                if (m_CurrentChipType == eChipType_Checker && l == 0) {
                    at.x += kFrontSlotOffset;
                }
                slots[c][l] = game->Get2DPosition(at);
            }
        }
        m_CurrentColumn = static_cast<u8>(NearestColumn(slots, static_cast<f32>(x), static_cast<f32>(y), column, layer));
    } else if (m_pChip != nullptr) {
        // Left is tested before right, so it wins when both are pressed. The cursor stops at
        // columns 0 and 6 and does not wrap round.
        if (input.aButtons[aInputMappings[kMapLeft]].Pressed() && m_CurrentColumn > 0) {
            gAudioInterface.PlaySFX("cursor_slide");
            --m_CurrentColumn;
        } else if (input.aButtons[aInputMappings[kMapRight]].Pressed() && m_CurrentColumn < kColumns - 1) {
            gAudioInterface.PlaySFX("cursor_slide");
            ++m_CurrentColumn;
        }
        if (Pressed(input, kMapDown)) {
            SelectDeployChipType(kBackward);
        }
        if (Pressed(input, kMapUp)) {
            SelectDeployChipType(kForward);
        }
    }
    if (m_CurrentColumn != column) {
        gAudioInterface.PlaySFX("cursor_slide");
    }
    // Within this method the layer changes only through SelectDeployChipType, which the pad branch
    // calls.
    if (m_CurrentLayer != layer) {
        SetFill(m_CurrentLayer == 1);
        gAudioInterface.PlaySFX("cursor_side_switch");
    }
}

void QuadrelGridSelector::ToChecker(u32 layer) {
    // The swap comes first because SetDeployingChip sets the state and fill from the old layer;
    // the lines below then put the wanted layer in place.
    if (m_CurrentChipType == eChipType_Blocker) {
        ChangeChipType();
    }
    m_CurrentLayer = static_cast<u8>(layer);
    // The layer number doubles as the deploy state, since the front and back checker states are 0
    // and 1.
    m_ChipDeployState = layer;
    SetFill(layer == 1);
}

void QuadrelGridSelector::SelectDeployChipType(u32 button) {
    if (m_DisableChecker) {
        return;
    }
    const bool forward = button == kForward;
    // The cycle is front checker, back checker, blocker. Adding 2 modulo 3 steps back without an
    // unsigned value going below zero: from 0 it gives 2.
    const u32 next = forward ? (m_ChipDeployState + 1) % 3 : (m_ChipDeployState + 2) % 3;
    gAudioInterface.PlaySFX("cursor_side_switch");
    if (next != eDeploy_Blocker) {
        ToChecker(next);
        return;
    }
    // Without a blocker to take, the cycle passes over that state in the same direction: forward
    // from the back checker reaches the front one, and backward from the front checker reaches the
    // back one.
    if (m_CurrentChipType == eChipType_Checker && ChangeChipType()) {
        m_ChipDeployState = eDeploy_Blocker;
        return;
    }
    ToChecker(forward ? eDeploy_FrontChecker : eDeploy_BackChecker);
}

bool QuadrelGridSelector::ChangeChipType() {
    Quadrel* game = Quadrel::Get();
    if (m_pChip == nullptr || game == nullptr) {
        return false;
    }
    m_pChip->Hide(true);
    // The old chip has to leave the hand before SetDeployingChip is called, or that call would
    // return without taking a new one.
    game->m_ChipManager.ReturnChipToTopOfSilo(m_pChip);
    m_pChip = nullptr;
    const bool wantBlocker = m_CurrentChipType == eChipType_Checker;
    m_CurrentChipType = wantBlocker ? eChipType_Blocker : eChipType_Checker;
    // A blocker takes up both boards and is handled as layer 0, which also selects the front arrow
    // for it.
    if (wantBlocker) {
        m_CurrentLayer = 0;
    }
    SetDeployingChip();
    // The silo had no blocker, so the type goes back to checker and a checker is taken again. The
    // layer stays 0, and SelectDeployChipType then sets the one it wants.
    if (wantBlocker && m_pChip == nullptr) {
        m_CurrentChipType = eChipType_Checker;
        SetDeployingChip();
        return false;
    }
    return true;
}

void QuadrelGridSelector::DeployChip() {
    Quadrel* game = Quadrel::Get();
    if (m_pChip == nullptr || game == nullptr) {
        return;
    }
    const bool checker = m_CurrentChipType == eChipType_Checker;
    const u32 layer = checker ? m_CurrentLayer : 0u;
    // The chip stays in hand when the rack refuses it, and the turn is not completed.
    if (!game->m_Rack.InsertChip(m_pChip, m_CurrentColumn, layer, true)) {
        return;
    }
    const bool computer = game->IsActiveComputer();
    PlatformTrace("QuadrelGridSelector: player %d drops a %s in column %u, layer %u\n", game->m_ActivePlayer,
                  checker ? "checker" : "blocker", static_cast<u32>(m_CurrentColumn), layer);
    // Only a person's drop counts for rewards, and only outside the editor and with a round ID of
    // 0.
    if (game->m_Options.gameShowMiniGameID == 0 && !computer && !game->IsEditorActive()) {
        game->m_RewardsManager.OnChipPlaced(game->ActivePlayerSlot());
    }
    if (game->IsEditorActive()) {
        game->m_Editor.ChipInserted(m_pChip);
    }
    // The rack holds the chip from here on. The pointer is cleared before the state is completed,
    // so that an EndPlayerTurn that follows cannot send the landed chip back to its silo.
    m_pChip = nullptr;
    game->m_Game.DeployingStateCompleted();
}

s32 QuadrelGridSelector::LandingRow() const {
    const Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return -1;
    }
    if (m_CurrentChipType == eChipType_Checker) {
        return game->m_Rack.GetNextFreeRow(m_CurrentColumn, m_CurrentLayer);
    }
    const s32 front = game->m_Rack.GetNextFreeRow(m_CurrentColumn, 0);
    const s32 back = game->m_Rack.GetNextFreeRow(m_CurrentColumn, 1);
    // A blocker rests on the taller of the two stacks: with free rows 2 in front and 4 at the back
    // it lands in row 4.
    return front < 0 || back < 0 ? -1 : (front > back ? front : back);
}

void QuadrelGridSelector::UpdateArrow() {
    // Hiding all arrows first leaves at most one visible, and lets each early return below mean
    // that no arrow shows.
    for (auto& row : m_ArrowHybrid) {
        for (HybridRef& arrow : row) {
            SetHidden(arrow.GetpHybrid(), true);
        }
    }
    const s32 row = LandingRow();
    const Quadrel* game = Quadrel::Get();
    if (row < 0 || !m_Active || m_pChip == nullptr || game == nullptr || game->IsComputerPlayer(m_pChip->m_Colour)) {
        return;
    }
    const u32 layer = m_CurrentLayer % kLayers;
    Hybrid* arrow = m_ArrowHybrid[row][layer].GetpHybrid();
    if (arrow == nullptr) {
        return;
    }
    // The shift starts from the saved base and not from the arrow's present position, otherwise
    // the offsets would add up with each update.
    cVector at = ShiftedToColumn((layer == 0 ? m_ArrowPos0 : m_ArrowPos1).wa, m_CurrentColumn);
    at.w = 1.0f;
    arrow->mPosition.wa = at;
    if (auto* render = static_cast<PluginRender*>(gHybridManager.GetpPlugin(arrow, PluginRender::kKind))) {
        render->TeleportWithCut();
    }
    SetHidden(arrow, false);
}

bool QuadrelGridSelector::IsDeployChipButtonPressed(const sQuorvaneGameInput& input) { return Pressed(input, kMapDeploy); }
bool QuadrelGridSelector::IsUndoDeployChipButtonPressed(const sQuorvaneGameInput& input) { return Pressed(input, kMapUndo); }
bool QuadrelGridSelector::IsTriggerButtonPressed(const sQuorvaneGameInput& input) { return Pressed(input, kMapTrigger); }
