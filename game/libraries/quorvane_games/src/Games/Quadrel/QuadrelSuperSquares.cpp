// The super squares of the super-squares game: spreading them over the rack, the firework respawn,
// landing on one, the hover mechanics and switching them between turns.
#include <algorithm>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Quadrel/QuadrelRack.h"
#include "audio/AudioHelper.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/rfw/PluginBrisa.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

s32 SquareRand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

// The points a points square's pop-up shows; kept because the pop-up reads its label again later.
S32String gSuperSquarePoints = {};

}  // namespace

void SwitchSuperSquareEffect(Hybrid* hybrid, bool on) {
    if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(hybrid, ePLUGIN_BRISA))) {
        on ? effect->TurnOn() : effect->TurnOff();
    }
}

bool IsSuperSquareEffectOn(const Hybrid* hybrid) {
    const auto* effect = static_cast<const PluginBrisa*>(gHybridManager.GetpPlugin(hybrid, ePLUGIN_BRISA));
    return effect != nullptr && effect->mDesiredActive;
}

// Pairs each super square reference with its effect name, so registering and unregistering walk
// the same list and cannot drift apart. A name may be null, and a callback that uses it has to
// check first. The body stands in this source file, so the template serves only the code here.
template <typename F>
void QuadrelRack::ForEachSuperSquareRef(F&& f) {
    static const char* const kScore5[] = {"QuadrelEffect_SS_5Points_1", "QuadrelEffect_SS_5Points_2",
                                          "QuadrelEffect_SS_5Points_3", "QuadrelEffect_SS_5Points_4"};
    static const char* const kScore10[] = {"QuadrelEffect_SS_10Points_1", "QuadrelEffect_SS_10Points_2",
                                           "QuadrelEffect_SS_10Points_3"};
    static const char* const kBonus[] = {"QuadrelEffect_SS_BonusTurn_1", "QuadrelEffect_SS_BonusTurn_2",
                                         "QuadrelEffect_SS_BonusTurn_3", "QuadrelEffect_SS_BonusTurn_4"};
    static const char* const kStars[] = {"QuadrelEffect_SS_BonusTurnStars_1", "QuadrelEffect_SS_BonusTurnStars_2",
                                         "QuadrelEffect_SS_BonusTurnStars_3", "QuadrelEffect_SS_BonusTurnStars_4"};
    static const char* const kTeleport[] = {"QuadrelEffect_SS_Teleport_1", "QuadrelEffect_SS_Teleport_2",
                                            "QuadrelEffect_SS_Teleport_3", "QuadrelEffect_SS_Teleport_4"};
    // The fourth detonate references are never bound.
    static const char* const kDetonate[] = {"QuadrelEffect_SS_Detonate_1", "QuadrelEffect_SS_Detonate_2",
                                            "QuadrelEffect_SS_Detonate_3", nullptr};
    static const char* const kExplode[] = {"QuadrelEffect_SS_Detonate_Explode_1", "QuadrelEffect_SS_Detonate_Explode_2",
                                           "QuadrelEffect_SS_Detonate_Explode_3", nullptr};
    f(m_SuperSquareLocator, "SuperSquare_Locator");
    for (u32 i = 0; i < 4; ++i) {
        f(m_Score5Hybrid[i], kScore5[i]);
        f(m_BonusTurnHybrid[i], kBonus[i]);
        f(m_BonusTurnStarsHybrid[i], kStars[i]);
        f(m_TeleportHybrid[i], kTeleport[i]);
        f(m_DetonateHybrid[i], kDetonate[i]);
        f(m_DetonateExplodeHybrid[i], kExplode[i]);
    }
    for (u32 i = 0; i < 3; ++i) {
        f(m_Score10Hybrid[i], kScore10[i]);
    }
    f(m_Score15Hybrid[0], "QuadrelEffect_SS_15Points_1");
    f(m_TeleportDisintegrateHybrid1, "QuadrelEffect_SS_TeleportDisintegrate_1");
    f(m_TeleportDisintegrateHybrid2, "QuadrelEffect_SS_TeleportDisintegrate_2");
    f(m_HoverHybrid, "QuadrelEffect_SS_Hover_1");
    f(m_HoverWhizzHybrid, "QuadrelEffect_SS_HoverWhizz");
    f(m_FireworksHybrid, "QuadrelEffect_SS_Fireworks_1");
    f(m_FireworkBloomShakeHybrid, "QuadrelEffect_SS_FireworkBloomShake");
    f(m_FireworksStreamHybrid, "QuadrelEffect_SS_FireworkStream");
}

void QuadrelRack::RegisterSuperSquares() {
    ForEachSuperSquareRef([](HybridRef& ref, const char* name) {
        if (name != nullptr) {
            ref.Register(name);
        }
    });
}

void QuadrelRack::UnRegisterSuperSquares() {
    ForEachSuperSquareRef([](HybridRef& ref, const char*) { ref.UnRegister(); });
}

// Places an entity by counting from the locator, which marks column 0, row 0: rows go up along y
// and columns go down along z. Column 3, row 2 is 2 row steps higher in y and 3 column steps lower
// in z. Nothing happens until both entities exist.
void QuadrelRack::PlaceOnCell(Hybrid* hybrid, u32 column, u32 row) const {
    const Hybrid* locator = m_SuperSquareLocator.GetpHybrid();
    if (hybrid == nullptr || locator == nullptr) {
        return;
    }
    const cVector& at = locator->mPosition.wa;
    hybrid->mPosition.wa = cVector(at.x, at.y + QuadrelPlacement::kRowStep * static_cast<f32>(row),
                                   at.z - QuadrelPlacement::kColumnStep * static_cast<f32>(column), 1.0f);
}

void QuadrelRack::StopHoverSound() {
    // The pointer is cleared as well as the sound stopped, because EnableSuperSquares starts the
    // loop again only while it is null.
    if (m_pHoverSFX != nullptr) {
        m_pHoverSFX->Stop();
        m_pHoverSFX = nullptr;
    }
}

void QuadrelRack::ShuffleDistributionList() {
    const u32 n = static_cast<u32>(m_SSDistributionList.size());
    for (u32 i = 1; i < n; ++i) {
        const u32 j = static_cast<u32>(SquareRand(0, static_cast<s32>(i + 1)));
        // At the last index i + 1 equals n, so a draw of the upper bound itself would fall outside
        // the list; it becomes a swap of the entry with itself instead.
        std::swap(m_SSDistributionList[i], m_SSDistributionList[j < n ? j : i]);
    }
}

void QuadrelRack::ClearSuperSquares() {
    for (u32 column = 0; column < kColumns; ++column) {
        // Row 0 is left out because neither the distribution nor the firework respawn puts a
        // square there.
        for (u32 row = 1; row < kRows; ++row) {
            QuadrelSuperSquare& square = m_SuperSquares[column][row];
            // Tested before the type is reset, since the kind is what tells that a triggered
            // effect and a sound may be running here.
            if (square.m_Type == eSuperSquare_Hover) {
                StopHoverSound();
                SwitchSuperSquareEffect(square.m_pTriggeredHybrid, false);
            }
            square.m_Type = eSuperSquare_None;
            square.Enable(false);
        }
    }
}

void QuadrelRack::DistributeSuperSquares() {
    // The old squares must be off before new ones are set: they draw on a fixed set of entities,
    // and a leftover square switched off later would darken an entity that already shows
    // elsewhere.
    ClearSuperSquares();
    // With an exclusive upper bound this gives row 2 or 3, so the hover square has at least two
    // rows beneath it.
    const u32 hoverRow = static_cast<u32>(SquareRand(2, 4));
    const u32 hoverColumn = static_cast<u32>(SquareRand(0, kColumns));
    QuadrelSuperSquare& hover = m_SuperSquares[hoverColumn][hoverRow];
    hover.m_Type = eSuperSquare_Hover;
    hover.m_pHybrid = m_HoverHybrid.GetpHybrid();
    hover.m_pTriggeredHybrid = m_HoverWhizzHybrid.GetpHybrid();
    PlaceOnCell(hover.m_pHybrid, hoverColumn, hoverRow);
    PlaceOnCell(hover.m_pTriggeredHybrid, hoverColumn, hoverRow);
    hover.Enable(true);

    m_SSDistributionList.clear();
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 1; row < kRows; ++row) {
            if (m_Chip[column][row][0] != nullptr || m_Chip[column][row][1] != nullptr) {
                continue;
            }
            // The hover square raises its column's floor, so cells below it cannot be landed on,
            // and its own cell is taken. With the hover at row 3, rows 1 to 3 of that column drop
            // out.
            if (column == hoverColumn && row <= hoverRow) {
                continue;
            }
            m_SSDistributionList.push_back({static_cast<u8>(column), static_cast<u8>(row), 0});
        }
    }
    if (m_SSDistributionList.empty()) {
        return;
    }
    ShuffleDistributionList();

    struct Kind {
        ESuperSquareType type;
        HybridRef* hybrid;
        HybridRef* triggered;
    };
    // Twelve squares besides the hover one, in order of precedence when cells run short: with 10
    // free cells the second detonate and the firework are left out. The cells are shuffled, not
    // the kinds.
    const Kind kinds[] = {
        {eSuperSquare_5Points, &m_Score5Hybrid[0], nullptr},
        {eSuperSquare_5Points, &m_Score5Hybrid[1], nullptr},
        {eSuperSquare_5Points, &m_Score5Hybrid[2], nullptr},
        {eSuperSquare_10Points, &m_Score10Hybrid[0], nullptr},
        {eSuperSquare_10Points, &m_Score10Hybrid[1], nullptr},
        {eSuperSquare_BonusTurn, &m_BonusTurnHybrid[0], &m_BonusTurnStarsHybrid[0]},
        {eSuperSquare_BonusTurn, &m_BonusTurnHybrid[1], &m_BonusTurnStarsHybrid[1]},
        {eSuperSquare_Teleport, &m_TeleportHybrid[0], nullptr},
        {eSuperSquare_Teleport, &m_TeleportHybrid[1], nullptr},
        {eSuperSquare_Detonate, &m_DetonateHybrid[0], &m_DetonateExplodeHybrid[0]},
        {eSuperSquare_Detonate, &m_DetonateHybrid[2], &m_DetonateExplodeHybrid[2]},
        {eSuperSquare_Firework, &m_FireworksHybrid, &m_FireworksStreamHybrid},
    };
    // A filled rack may offer fewer cells than squares: as many squares as there are cells.
    for (const Kind& kind : kinds) {
        if (m_SSDistributionList.empty()) {
            break;
        }
        const QuadrelChipLocator cell = m_SSDistributionList.front();
        m_SSDistributionList.pop_front();
        QuadrelSuperSquare& square = m_SuperSquares[cell.m_Column][cell.m_Row];
        square.m_Type = kind.type;
        square.m_pHybrid = kind.hybrid->GetpHybrid();
        square.m_pTriggeredHybrid = kind.triggered != nullptr ? kind.triggered->GetpHybrid() : nullptr;
        PlaceOnCell(square.m_pHybrid, cell.m_Column, cell.m_Row);
        PlaceOnCell(square.m_pTriggeredHybrid, cell.m_Column, cell.m_Row);
        square.Enable(true);
    }
    m_SSDistributionList.clear();
}

// Puts the firework on a random free cell, or does nothing if there is none. There is a single
// firework entity, so call this only while IsFireworkSquareSpawned is false; a second square would
// drag the entity away from the first.
void QuadrelRack::RespawnFirework() {
    m_SSDistributionList.clear();
    for (u32 column = 0; column < kColumns; ++column) {
        const s32 front = GetNextFreeRow(column, 0);
        const s32 back = GetNextFreeRow(column, 1);
        // A column with no room in one of its slots is skipped; its -1 would be lost in the
        // maximum below.
        if (front == -1 || back == -1) {
            continue;
        }
        // Starts one above the higher of the two landing rows, so the next chip in that column
        // cannot fall straight onto the firework. With front at 2 and back at 1 the candidates
        // begin at row 3.
        for (s32 row = std::max(front, back) + 1; row < static_cast<s32>(kRows); ++row) {
            if (m_SuperSquares[column][row].m_Type == eSuperSquare_None) {
                m_SSDistributionList.push_back({static_cast<u8>(column), static_cast<u8>(row), 0});
            }
        }
    }
    if (m_SSDistributionList.empty()) {
        return;
    }
    ShuffleDistributionList();
    const QuadrelChipLocator cell = m_SSDistributionList.front();
    QuadrelSuperSquare& square = m_SuperSquares[cell.m_Column][cell.m_Row];
    square.m_Type = eSuperSquare_Firework;
    square.m_pHybrid = m_FireworksHybrid.GetpHybrid();
    square.m_pTriggeredHybrid = m_FireworksStreamHybrid.GetpHybrid();
    PlaceOnCell(square.m_pHybrid, cell.m_Column, cell.m_Row);
    PlaceOnCell(square.m_pTriggeredHybrid, cell.m_Column, cell.m_Row);
    square.Enable(true);
    m_SSDistributionList.clear();
}

// The type alone decides, because a used firework square goes back to none; one that is merely
// disabled still counts.
bool QuadrelRack::IsFireworkSquareSpawned() const {
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 1; row < kRows; ++row) {
            if (m_SuperSquares[column][row].m_Type == eSuperSquare_Firework) {
                return true;
            }
        }
    }
    return false;
}

// Has to be asked before EnableSuperSquares(true) runs again after the landing: that call switches
// off squares with a chip on them, apart from those with a hovering chip, and the answer would
// turn false.
bool QuadrelRack::LastChipLandedInSuperSquare() const {
    if (!m_SuperSquaresEnabled || m_ChipsInserted.empty()) {
        return false;
    }
    const QuadrelChipLocator& at = m_ChipsInserted.back()->m_Locator;
    const QuadrelSuperSquare& square = m_SuperSquares[at.m_Column % kColumns][at.m_Row % kRows];
    return square.m_Enabled && square.m_Type != eSuperSquare_None;
}

// Carries out the effect of the square under the chip, or under the last inserted chip when given
// null, and reports the outcome to the game. Each case reports exactly once while a game exists;
// with null and no inserted chip it returns without a report.
void QuadrelRack::ApplySuperSquare(QuadrelChip* chip) {
    if (chip == nullptr) {
        if (m_ChipsInserted.empty()) {
            return;
        }
        chip = m_ChipsInserted.back();
    }
    Quadrel* game = Quadrel::Get();
    auto report = [game](ApplySuperSquareStateResult result) {
        if (game != nullptr) {
            game->m_Game.ApplySuperSquareStateCompleted(result);
        }
    };
    cVector screen;
    cFeQuadrelHud_Base::Convert3DPosTo2DPos(chip->GetMatrix().wa, screen);
    // The remainder keeps the index inside the board whatever the locator holds.
    const u32 column = chip->m_Locator.m_Column % kColumns;
    const u32 row = chip->m_Locator.m_Row % kRows;
    QuadrelSuperSquare& square = m_SuperSquares[column][row];
    switch (square.m_Type) {
        case eSuperSquare_5Points:
        case eSuperSquare_10Points:
        case eSuperSquare_15Points: {
            gAudioInterface.PlaySFX("scoreadd_enter");
            // Only disabled, so the kind survives and EnableSuperSquares can bring the square back
            // once its cell is empty. The bonus turn and teleport squares work the same way.
            square.Enable(false);
            report(eApplySuperSquareStateResult_None);
            // Kinds 1, 2 and 3 give 5, 10 and 15 points.
            const s32 points = static_cast<s32>(square.m_Type) * 5;
            if (cFeQuadrelHud_Base* hud = Quadrel::m_HudScreen) {
                gSuperSquarePoints = S32String{points, 0, 1};
                const GUIArgumentEvaluator argument =
                    MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&gSuperSquarePoints));
                const u32 colour = static_cast<u32>(chip->m_Colour);
                const s32 panel = game != nullptr ? static_cast<s32>(game->GetTurnIdFromColour(colour)) : 0;
                hud->SetMessage(GUIStringId("%1"), ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1), panel,
                                static_cast<s32>(colour), true, points, 0, screen);
            }
            chip->DoHighlight();
            break;
        }
        case eSuperSquare_BonusTurn:
            gAudioInterface.PlaySFX("bonus");
            square.OnTrigger();
            square.Enable(false);
            report(eApplySuperSquareStateResult_BonusTurn);
            break;
        case eSuperSquare_Teleport:
            gAudioInterface.PlaySFX("teleport_enter");
            if (game != nullptr) {
                game->m_Advanced.PlayTeleportLoop();
            }
            chip->DoHighlight();
            square.Enable(false);
            report(eApplySuperSquareStateResult_Teleport);
            break;
        case eSuperSquare_Hover: {
            // The hover square stays enabled, because it still has to carry the chip. The entry
            // sound is left out when the chip in the other slot is at count 1, on its last step
            // before falling.
            const u32 other = chip->m_Locator.m_Layer == 0 ? 1u : 0u;
            const QuadrelChip* neighbour = m_Chip[column][row][other];
            if (neighbour == nullptr || neighbour->m_HoveringCount != 1) {
                gAudioInterface.PlaySFX("hover_enter");
            }
            report(eApplySuperSquareStateResult_None);
            break;
        }
        case eSuperSquare_Detonate:
            square.OnTrigger();
            square.Enable(false);
            // Used up before DetonateChip runs, so the cell no longer counts as a super square
            // while the chip goes.
            square.m_Type = eSuperSquare_None;
            if (game != nullptr) {
                game->m_Advanced.DetonateChip(chip);
            }
            report(eApplySuperSquareStateResult_Detonate);
            break;
        case eSuperSquare_Firework:
            square.OnTrigger();
            square.Enable(false);
            square.m_Type = eSuperSquare_None;
            report(eApplySuperSquareStateResult_Firework);
            if (game != nullptr) {
                game->m_RewardsManager.OnFirework(game->ActivePlayerSlot());
            }
            break;
        default:
            // A cell without a square still reports, so the game gets an answer for each chip it
            // asks about.
            square.Enable(false);
            square.m_Type = eSuperSquare_None;
            report(eApplySuperSquareStateResult_None);
            break;
    }
}

void QuadrelRack::CheckForHoverSquare(QuadrelChip* chip, u32 column, u32 row) {
    if (chip == nullptr || column >= kColumns || row >= kRows) {
        return;
    }
    QuadrelSuperSquare& square = m_SuperSquares[column][row];
    // The count is set to 4 only for a chip that is not hovering yet, so checking again during the
    // hover cannot prolong it.
    if (square.IsHover() && chip->m_HoveringCount == 0) {
        chip->SetHovering(4);
        SwitchSuperSquareEffect(square.m_pTriggeredHybrid, true);
    }
}

// Counts the hovering chips down and lets those that reach 0 fall, returning whether one did. A
// second pass evens out the two chips of a cell. It has to wait until the counts have all gone
// down: with front 2 and back 3, evening out at once would set the back to 1 and then count it
// down to 0 in the same call.
bool QuadrelRack::DecHoveringCounter() {
    bool fell = false;
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 0; row < kRows; ++row) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                QuadrelChip* chip = m_Chip[column][row][layer];
                // The back copy of a blocker is skipped, or the same chip would be counted down
                // twice in one call.
                if (chip == nullptr || (layer == 1 && chip->IsBlocker()) || chip->m_TargetYPos != 0.0f ||
                    chip->m_HoveringCount == 0) {
                    continue;
                }
                chip->DecHoveringCounter();
                if (chip->m_HoveringCount != 0) {
                    continue;
                }
                // Two chips in a cell share the hover, so when one falls the other's hover ends
                // too. For a blocker the other slot holds the chip itself, which needs no second
                // reset.
                if (QuadrelChip* other = m_Chip[column][row][layer == 0 ? 1 : 0]; other != nullptr && other != chip) {
                    other->SetHovering(0);
                }
                gAudioInterface.PlaySFX("hover_exit");
                StopHoverSound();
                QuadrelSuperSquare& square = m_SuperSquares[column][row];
                // Disabled before the drop, since an enabled hover square would still raise the
                // floor under the falling chips.
                square.Enable(false);
                if (row > 0) {
                    // Names the cell below as the removed one so that the hover row itself counts
                    // among the chips above it: for a chip at row 3 the call gets row 2.
                    DropChipsAboveARemoval({static_cast<u8>(column), static_cast<u8>(row - 1), 0});
                }
                SwitchSuperSquareEffect(square.m_pTriggeredHybrid, false);
                fell = true;
            }
        }
    }
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 0; row < kRows; ++row) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                const QuadrelChip* chip = m_Chip[column][row][layer];
                if (chip == nullptr || (layer == 1 && chip->IsBlocker()) || chip->m_TargetYPos != 0.0f ||
                    chip->m_HoveringCount != 1) {
                    continue;
                }
                QuadrelChip* other = m_Chip[column][row][layer == 0 ? 1 : 0];
                // Brings both chips to their last step together, so they fall on the same call.
                // Front 1 and back 3, for example, become 1 and 1.
                if (other != nullptr && other != chip && other->m_HoveringCount > 1) {
                    other->m_HoveringCount = 1;
                }
            }
        }
    }
    return fell;
}

void QuadrelRack::DisableIfHoverSquare(u32 column, u32 row) {
    if (column >= kColumns || row >= kRows) {
        return;
    }
    QuadrelSuperSquare& square = m_SuperSquares[column][row];
    // IsHover needs the square enabled, so a second call does nothing. The type stays, and
    // EnableSuperSquares can switch the square on again.
    if (square.IsHover()) {
        StopHoverSound();
        square.Enable(false);
        SwitchSuperSquareEffect(square.m_pTriggeredHybrid, false);
    }
}

void QuadrelRack::CheckAndDisableEmptyHoverSquare() {
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 0; row < kRows; ++row) {
            if (m_SuperSquares[column][row].m_Type != eSuperSquare_Hover) {
                continue;
            }
            if (m_Chip[column][row][0] == nullptr && m_Chip[column][row][1] == nullptr) {
                DisableIfHoverSquare(column, row);
            }
            // Stops at the first hover square, as DistributeSuperSquares sets exactly one.
            return;
        }
    }
}

// Switching on enables a square only if both its slots are free or a chip there is hovering and
// still needs holding up. Switching off spares a hover square whose triggered effect is running.
// The kinds are not touched, so a disabled square can return when its cell empties.
void QuadrelRack::EnableSuperSquares(bool on) {
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 0; row < kRows; ++row) {
            QuadrelSuperSquare& square = m_SuperSquares[column][row];
            if (square.m_Type == eSuperSquare_None) {
                continue;
            }
            const QuadrelChip* front = m_Chip[column][row][0];
            const QuadrelChip* back = m_Chip[column][row][1];
            if (!on) {
                if (!(square.m_Type == eSuperSquare_Hover && square.IsVfxTriggered())) {
                    square.Enable(false);
                }
                continue;
            }
            const bool hovering = (front != nullptr && front->m_HoveringCount != 0) || (back != nullptr && back->m_HoveringCount != 0);
            if (hovering) {
                // The pointer check keeps repeated calls from starting a second loop over the
                // first.
                if (m_pHoverSFX == nullptr) {
                    m_pHoverSFX = gAudioInterface.PlaySFX("hover_loop");
                }
                square.Enable(true);
            } else {
                square.Enable(front == nullptr && back == nullptr);
            }
        }
    }
    m_SuperSquaresEnabled = on;
}

void QuadrelRack::OnTriggerFireworkBloomShake() { SwitchSuperSquareEffect(m_FireworkBloomShakeHybrid.GetpHybrid(), true); }

void QuadrelRack::OnTeleport(u32 column1, u32 row1, u32 column2, u32 row2) {
    Hybrid* first = m_TeleportDisintegrateHybrid1.GetpHybrid();
    Hybrid* second = m_TeleportDisintegrateHybrid2.GetpHybrid();
    // Each end has its own entity, so both effects can show at once; they are moved into place
    // before they are switched on.
    PlaceOnCell(first, column1, row1);
    PlaceOnCell(second, column2, row2);
    SwitchSuperSquareEffect(first, true);
    SwitchSuperSquareEffect(second, true);
}
