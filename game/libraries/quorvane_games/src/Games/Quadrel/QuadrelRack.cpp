/*
 * Keeps the chips of a two-layer board in a grid and carries a drop from landing to scoring. An
 * insertion fills the slot, stamps the chip's locator and queues the chip; CheckForLintu drains
 * that queue and scans the row, column and both diagonals through each chip. Found lines collect
 * in m_LintuLines, where the entry just past the count is the scratch line of the running scan.
 * HighlightLintuChips starts a timer that SimUpdate follows, ScoreLines reads the recorded lines
 * and RemoveWinLines consumes them, so scoring has to come before removal. Chips that fall after a
 * removal are queued again, so a further CheckForLintu finds the lines they form.
 */
#include "Games/Quadrel/QuadrelRack.h"

#include <algorithm>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "hybrid_system/HybridManager.h"

using namespace QuadrelPlacement;

namespace {

// The points a line's pop-up shows, read when its text is built: one entry per line of a batch.
S32String gLinePoints[QuadrelRack::kMaxLintuLines];
// Next entry of gLinePoints to hand out; it wraps from 9 to 0, so a pop-up's text stays intact
// until ten more lines have been scored.
u32 gNextLinePoints = 0;

// What the rack reads of the game: a rack without a live game plays the original game's rules.
u32 GameMode() { return Quadrel::Get() != nullptr ? Quadrel::Get()->GetGameMode() : 0u; }
u32 RoundType() { return Quadrel::Get() != nullptr ? Quadrel::Get()->GetGameShowType() : 0u; }
bool Fireworks() { return Quadrel::Get() != nullptr && Quadrel::Get()->m_Game.m_Fireworks; }
bool PlainGame() { return GameMode() <= 1 && RoundType() == 0; }
QuadrelChipManager* Chips() { return Quadrel::Get() != nullptr ? &Quadrel::Get()->m_ChipManager : nullptr; }

}  // namespace

// Forgets the chips without handing them back to the chip manager, so a caller that still needs
// them in the silos must return them first. The entity references are left alone; Register and
// DeInit deal with those.
void QuadrelRack::Init() {
    for (auto& column : m_Chip) {
        for (auto& row : column) {
            row[0] = nullptr;
            row[1] = nullptr;
        }
    }
    for (auto& column : m_SuperSquares) {
        for (QuadrelSuperSquare& square : column) {
            square = QuadrelSuperSquare();
        }
    }
    m_EmptyingRack = false;
    m_ShowingWinLine = false;
    m_FadedWinLine = false;
    m_HighlightedWinLine = false;
    m_SuperSquaresEnabled = false;
    m_SSDistributionList.clear();
    StopHoverSound();
    m_ShowingHiddenLintu = false;
    m_EmptyRackType = eEmptyRackType_VanishChips;
    m_NumLintuLines = 0;
    // Runs over the whole array, so the spare work entry after the ten recorded lines is cleared
    // too.
    for (QuadrelLine& line : m_LintuLines) {
        line.Clear();
    }
    m_ScoringEnabled = true;
    m_ChipsInserted.clear();
    m_ChipsOutOfRack.clear();
    m_ChipsToRemove.clear();
    m_DroppedLines = 0;
}

void QuadrelRack::DeInit() {
    StopHoverSound();
    m_Rack.UnRegister();
    m_DropPosition.UnRegister();
    UnRegisterSuperSquares();
}

void QuadrelRack::Register() {
    m_Rack.Register("Quadrel_Rack2");
    m_DropPosition.Register("DropPosition_ChipCol1Lay1");
    RegisterSuperSquares();
}

// [SECTION] Placement

s32 QuadrelRack::GetNextFreeRow(u32 column, u32 layer) const {
    // A column is full for a layer as soon as its top slot is taken, whatever gaps lie below; bad
    // indices give the same -1.
    if (column >= kColumns || layer >= kLayers || m_Chip[column][kRows - 1][layer] != nullptr) {
        return -1;
    }
    // A hover square holds chips up: with one at row 3 and a single chip at row 1, the answer is
    // max(2, 3) = 3, not 2. With a chip already at row 4 it is 5.
    s32 hoverFloor = 0;
    for (u32 row = 0; row < kRows; ++row) {
        if (m_SuperSquares[column][row].IsHover()) {
            hoverFloor = static_cast<s32>(row);
            break;
        }
    }
    // Starts one below the top, which is known to be empty, so row + 1 stays inside the grid.
    // Searching downwards finds the highest chip, and gaps beneath it are never offered.
    for (s32 row = static_cast<s32>(kRows) - 2; row >= 0; --row) {
        if (m_Chip[column][row][layer] != nullptr) {
            return std::max(row + 1, hoverFloor);
        }
    }
    return hoverFloor;
}

// A blocker needs both slots of one cell, so it rests on the higher of the two stacks. If the
// front is free from row 2 and the back from row 4, it lands at 4 and leaves front rows 2 and 3
// empty beneath it. One full layer is enough to refuse it.
s32 QuadrelRack::GetNextFreeBlockerRow(u32 column) const {
    const s32 front = GetNextFreeRow(column, 0);
    const s32 back = GetNextFreeRow(column, 1);
    return front == -1 || back == -1 ? -1 : std::max(front, back);
}

bool QuadrelRack::InsertChip(QuadrelChip* chip, u32 column, u32 layer, bool placeAtTop) {
    if (chip == nullptr) {
        return false;
    }
    // The layer is ignored for a blocker, which takes both.
    return chip->IsBlocker() ? InsertBlocker(chip, column, placeAtTop) : InsertChecker(chip, column, layer, placeAtTop);
}

// Lets a chip fall into the lowest row open to it. Returns false and changes nothing when the
// column is full or the chip is null.
bool QuadrelRack::InsertChecker(QuadrelChip* chip, u32 column, u32 layer, bool placeAtTop) {
    const s32 row = GetNextFreeRow(column, layer);
    if (chip == nullptr || row == -1) {
        return false;
    }
    m_Chip[column][row][layer] = chip;
    // With placeAtTop the chip starts from the drop entity; without it the chip falls from where
    // it already is, which is how DropChipsAboveARemoval lets chips slide down.
    if (placeAtTop) {
        const Hybrid* drop = m_DropPosition.GetpHybrid();
        if (drop != nullptr) {
            chip->SetPosition(drop->mPosition);
        }
        const f32 top = drop != nullptr ? drop->mPosition.wa.y : chip->GetHeight();
        // The entity stands for one column and layer only, so side and depth are replaced with
        // those of the target slot and just its height is kept.
        chip->SetPosition(cVector(LayerSide(layer), top, ColumnDepth(column), 0.0f));
    }
    chip->DropToPosition(RowHeight(static_cast<u32>(row)), static_cast<u32>(row));
    // The locator must match the slot: the line scan, ClearSlotOf and RemoveWinLines find the chip
    // through it.
    chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), static_cast<u8>(layer)};
    m_ChipsInserted.push_back(chip);
    chip->EnableFillEffect(layer == 1);
    CheckForHoverSquare(chip, column, static_cast<u32>(row));
    // Comes after the slot is filled, because the blocked-line test swaps another chip into this
    // slot and gives up when it finds it empty.
    PostProcessInsertion(chip->m_Colour, column, static_cast<u32>(row), layer);
    return true;
}

bool QuadrelRack::InsertBlocker(QuadrelChip* chip, u32 column, bool placeAtTop) {
    const s32 row = GetNextFreeBlockerRow(column);
    if (chip == nullptr || row == -1) {
        return false;
    }
    // Both slots are written together and cleared together in RemoveChip; the locator below names
    // layer 0 for the pair.
    m_Chip[column][row][0] = chip;
    m_Chip[column][row][1] = chip;
    if (placeAtTop) {
        const Hybrid* drop = m_DropPosition.GetpHybrid();
        if (drop != nullptr) {
            chip->SetPosition(drop->mPosition);
        }
        const f32 top = drop != nullptr ? drop->mPosition.wa.y : chip->GetHeight();
        chip->SetPosition(cVector(kBlockerSide, top, ColumnDepth(column), 0.0f));
    }
    chip->DropToPosition(RowHeight(static_cast<u32>(row)), static_cast<u32>(row));
    chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), 0};
    m_ChipsInserted.push_back(chip);
    CheckForHoverSquare(chip, column, static_cast<u32>(row));
    PostProcessInsertion(chip->m_Colour, column, static_cast<u32>(row), 0);
    return true;
}

void QuadrelRack::PlaceAtSlot(QuadrelChip* chip, u32 column, u32 row, u32 layer, f32 side) {
    if (const Hybrid* drop = m_DropPosition.GetpHybrid()) {
        chip->SetPosition(drop->mPosition);
    }
    chip->SetPosition(cVector(side, RowHeight(row), ColumnDepth(column), 0.0f));
    chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), static_cast<u8>(layer)};
}

// Puts a chip into an exact cell with no fall and no support needed under it. The chip is still
// queued for the line check, but PostProcessInsertion is not run, so no blocked line is rewarded.
void QuadrelRack::InsertChipDirect(QuadrelChip* chip, u32 column, u32 row, u32 layer) {
    if (chip == nullptr || column >= kColumns || row >= kRows || layer >= kLayers) {
        return;
    }
    if (chip->IsBlocker()) {
        if (m_Chip[column][row][0] != nullptr) {
            return;
        }
        m_Chip[column][row][0] = chip;
        m_Chip[column][row][1] = chip;
        PlaceAtSlot(chip, column, row, 0, kBlockerSide);
    } else {
        if (m_Chip[column][row][layer] != nullptr) {
            return;
        }
        m_Chip[column][row][layer] = chip;
        PlaceAtSlot(chip, column, row, layer, LayerSide(layer));
        chip->EnableFillEffect(layer == 1);
    }
    m_ChipsInserted.push_back(chip);
    CheckForHoverSquare(chip, column, row);
}

// Empties the slot only: the chip keeps its locator, which RemoveWinLines goes on to use, and goes
// back to no silo here. Indices outside the grid are ignored through GetChip.
void QuadrelRack::RemoveChip(u32 column, u32 row, u32 layer) {
    QuadrelChip* chip = GetChip(column, row, layer);
    if (chip == nullptr) {
        return;
    }
    if (chip->IsBlocker()) {
        m_Chip[column][row][0] = nullptr;
        m_Chip[column][row][1] = nullptr;
    } else {
        m_Chip[column][row][layer] = nullptr;
    }
}

void QuadrelRack::ClearSlotOf(QuadrelChip* chip) {
    const QuadrelChipLocator& at = chip->m_Locator;
    // The pointer comparison guards against a stale locator, which would otherwise remove
    // whichever chip sits there now.
    if (GetChip(at.m_Column, at.m_Row, at.m_Layer) == chip) {
        RemoveChip(at.m_Column, at.m_Row, at.m_Layer);
    }
}

// [SECTION] Lines

bool QuadrelRack::CheckForLintu() {
    // Each queued chip is checked once and then forgotten, so a second call finds nothing new. The
    // result still counts lines recorded earlier and not yet cleared.
    while (!m_ChipsInserted.empty()) {
        QuadrelChip* chip = m_ChipsInserted.front();
        m_ChipsInserted.pop_front();
        if (chip != nullptr) {
            CheckForLintu(chip);
        }
    }
    return m_NumLintuLines != 0;
}

bool QuadrelRack::CheckForLintu(QuadrelChip* chip) {
    if (chip == nullptr) {
        return false;
    }
    u32 longest = 0;
    return CheckForLintu(chip->m_Locator.m_Column, chip->m_Locator.m_Row, chip->m_Locator.m_Layer, longest);
}

// The layer only selects the chip whose colour is searched for; the scans look at both layers. On
// an empty slot it returns before longest is reset.
bool QuadrelRack::CheckForLintu(u32 column, u32 row, u32 layer, u32& longest) {
    const QuadrelChip* chip = GetChip(column, row, layer);
    if (chip == nullptr) {
        return false;
    }
    longest = 0;
    return CheckCell(column, row, chip->m_Colour, longest);
}

bool QuadrelRack::CheckCell(u32 column, u32 row, EChipColour colour, u32& longest) {
    bool found = CheckForHorizontalLintu(row, colour, longest);
    // The call stands before || found so that it runs even after an earlier hit; the other way
    // round, a chip completing a row and a column would record only the row.
    found = CheckForVerticleLintu(column, colour, longest) || found;
    found = CheckForDiagonalUpLintu(column, row, colour, longest) || found;
    found = CheckForDiagonalDownLintu(column, row, colour, longest) || found;
    return found;
}

// Walks the full row, not just the cells near the chip. Stopping at the first new line loses
// nothing, since two separate runs of four would need nine columns and there are seven.
bool QuadrelRack::CheckForHorizontalLintu(u32 row, EChipColour colour, u32& longest) {
    WorkLine().Init(eLineType_Horizontal);
    for (u32 column = 0; column < kColumns; ++column) {
        if (MatchChip(column, row, colour, longest)) {
            return true;
        }
    }
    return EndScan(longest);
}

bool QuadrelRack::CheckForVerticleLintu(u32 column, EChipColour colour, u32& longest) {
    WorkLine().Init(eLineType_Verticle);
    for (u32 row = 0; row < kRows; ++row) {
        if (MatchChip(column, row, colour, longest)) {
            return true;
        }
    }
    return EndScan(longest);
}

bool QuadrelRack::CheckForDiagonalUpLintu(u32 column, u32 row, EChipColour colour, u32& longest) {
    WorkLine().Init(eLineType_DiagonalUp);
    // Steps back down the diagonal to the edge of the grid. From column 1, row 3 the start is
    // column 0, row 2 with 6 - 2 = 4 cells; from column 5, row 1 it is column 4, row 0 with min(7
    // - 4, 6) = 3 cells.
    u32 startColumn = 0;
    u32 startRow = 0;
    u32 cells = 0;
    if (column < row) {
        startRow = row - column;
        cells = kRows - startRow;
    } else {
        startColumn = column - row;
        cells = std::min(kColumns - startColumn, kRows);
    }
    for (u32 i = 0; i < cells; ++i) {
        if (MatchChip(startColumn + i, startRow + i, colour, longest)) {
            return true;
        }
    }
    return EndScan(longest);
}

bool QuadrelRack::CheckForDiagonalDownLintu(u32 column, u32 row, EChipColour colour, u32& longest) {
    WorkLine().Init(eLineType_DiagonalDown);
    // Column plus row is constant along this diagonal. For column 5, row 3 the sum is 8, so the
    // start is column 3, row 5 with min(6, 4) = 4 cells, ending at column 6, row 2. The inner min
    // keeps the unsigned subtraction from wrapping.
    const u32 sum = column + row;
    const u32 startColumn = sum > kRows - 1 ? sum - (kRows - 1) : 0;
    const u32 startRow = sum > kRows - 1 ? kRows - 1 : sum;
    const u32 cells = std::min(startRow + 1, kColumns - std::min(startColumn, kColumns));
    for (u32 i = 0; i < cells; ++i) {
        if (MatchChip(startColumn + i, startRow - i, colour, longest)) {
            return true;
        }
    }
    return EndScan(longest);
}

// Feeds one cell to the running scan. True means that a run which ended at this cell was recorded
// as a new line; a matching cell only extends the run and gives false.
bool QuadrelRack::MatchChip(u32 column, u32 row, EChipColour colour, u32& longest) {
    QuadrelLine& work = WorkLine();
    QuadrelChip* front = GetChip(column, row, 0);
    QuadrelChip* back = GetChip(column, row, 1);
    const bool frontMatches = front != nullptr && front->m_Colour == colour;
    const bool backMatches = back != nullptr && back->m_Colour == colour;
    if (frontMatches || backMatches) {
        // Both slots can match, and then both chips join the line, so highlighting and removal
        // reach the two layers. A blocker is added through each slot.
        if (frontMatches) {
            work.AddChip(front);
        }
        if (backMatches) {
            work.AddChip(back);
        }
        // The run's length counts when it ends (here at a cell without the colour, or in EndScan).
        return false;
    }
    const u32 length = work.GetLength();
    longest = std::max(longest, length);
    if (length >= 4) {
        // Two chips dropped in one batch can lie on the same line, and each one's scan finds it;
        // the second find is discarded so that it is not scored twice.
        if (LintuLineExists(work)) {
            work.Clear();
            return false;
        }
        return RecordWorkLine();
    }
    work.Clear();
    return false;
}

// Closes a run that reaches the edge, such as columns 3 to 6 of a row, where no differing cell
// follows to end it in MatchChip.
bool QuadrelRack::EndScan(u32& longest) {
    QuadrelLine& work = WorkLine();
    const u32 length = work.GetLength();
    longest = std::max(longest, length);
    if (length >= 4 && !LintuLineExists(work)) {
        return RecordWorkLine();
    }
    work.Clear();
    return false;
}

bool QuadrelRack::RecordWorkLine() {
    // The work line already sits at index m_NumLintuLines, so raising the count is all it takes to
    // keep it, and WorkLine() then yields the next entry. With ten recorded, the work line is
    // entry 10, which can never be counted.
    if (m_NumLintuLines < kMaxLintuLines) {
        ++m_NumLintuLines;
        return true;
    }
    // The list is full: this line is left out rather than written past the list.
    ++m_DroppedLines;
    PlatformTrace("QuadrelRack: %u lines found at once, a further line is left out\n", kMaxLintuLines);
    WorkLine().Clear();
    return false;
}

bool QuadrelRack::LintuLineExists(const QuadrelLine& line) const {
    for (u32 i = 0; i < m_NumLintuLines && i < kMaxLintuLines; ++i) {
        if (m_LintuLines[i].Equals(line)) {
            return true;
        }
    }
    return false;
}

void QuadrelRack::ClearLintuLines() {
    while (m_NumLintuLines > 0) {
        --m_NumLintuLines;
        m_LintuLines[m_NumLintuLines].Clear();
    }
    // The spare entry lies outside the count, so the loop does not reach it.
    m_LintuLines[kMaxLintuLines].Clear();
}

// Swaps a chip of the given colour into an occupied slot, runs the normal scan and puts everything
// back. It needs a chip to borrow from the silo; with none left the answer is false.
bool QuadrelRack::CheckForPotentialLintu(EChipColour colour, u32 column, u32 row, u32 layer) {
    QuadrelChipManager* chips = Chips();
    if (chips == nullptr || GetChip(column, row, layer) == nullptr) {
        return false;
    }
    QuadrelChip* remembered = m_Chip[column][row][layer];
    QuadrelChip* test = GameMode() == 1 ? chips->PopBlockerFromSilo(colour) : chips->PopCheckerFromSilo(colour);
    if (test == nullptr) {
        return false;
    }
    // The borrowed chip's own locator is kept and restored before it returns to the silo, since
    // the scan needs it to name the tested slot.
    const QuadrelChipLocator testAt = test->m_Locator;
    test->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), static_cast<u8>(layer)};
    m_Chip[column][row][layer] = test;
    // The lines recorded before the test stay (they may still be on show); only the test's go.
    const u32 kept = m_NumLintuLines;
    const bool answer = CheckForLintu(test);
    // The lines found by the test hold pointers to the borrowed chip, so they are dropped before
    // it goes back.
    while (m_NumLintuLines > kept) {
        --m_NumLintuLines;
        m_LintuLines[m_NumLintuLines].Clear();
    }
    // Also clears the work entry, where the last scan ran; the min keeps the index on the spare
    // entry when the list was full.
    m_LintuLines[std::min(kept, kMaxLintuLines)].Clear();
    test->m_Locator = testAt;
    chips->ReturnChipToTopOfSilo(test);
    m_Chip[column][row][layer] = remembered;
    return answer;
}

// Counts opponents, not lines: a chip that stops two lines of the same colour adds one.
u32 QuadrelRack::BlockedLintus(EChipColour colour, u32 column, u32 row, u32 layer) {
    const Quadrel* game = Quadrel::Get();
    const u32 players = game != nullptr ? game->NumPlayers() : 0u;
    u32 blocked = 0;
    for (u32 other = 0; other < players; ++other) {
        if (other != colour && CheckForPotentialLintu(static_cast<EChipColour>(other), column, row, layer)) {
            ++blocked;
        }
    }
    return blocked;
}

void QuadrelRack::PostProcessInsertion(EChipColour colour, u32 column, u32 row, u32 layer) {
    const Quadrel* game = Quadrel::Get();
    // Blocking is rewarded only for human players in rounds of type 0 without fireworks.
    if (game == nullptr || game->m_Game.m_Fireworks || game->GetGameShowType() != 0 || game->IsComputerPlayer(colour)) {
        return;
    }
    const u32 blocked = BlockedLintus(colour, column, row, layer);
    if (blocked > 0) {
        Quadrel::Get()->m_RewardsManager.OnBlockedLintus(game->GetPlayerIdFromColour(colour), blocked);
    }
}

// [SECTION] Presentation and scoring

void QuadrelRack::HighlightLintuChips() {
    if (m_NumLintuLines == 0) {
        return;
    }
    m_HighlightedWinLine = false;
    // With fireworks or in round type 9 the sound and highlight are held back:
    // m_HighlightedWinLine stays false and SimUpdate triggers them once its delay has passed.
    if (!Fireworks() && RoundType() != 9) {
        gAudioInterface.PlaySFX(m_ShowingHiddenLintu ? "line_miss" : "line_win");
        for (u32 i = 0; i < m_NumLintuLines; ++i) {
            // The looping highlight has to be switched off again, which SimUpdate does at the fade
            // under the same PlainGame test.
            if (PlainGame()) {
                m_LintuLines[i].EnableLoopingHighlight(true);
            } else {
                m_LintuLines[i].Highlight();
            }
        }
        m_HighlightedWinLine = true;
    }
    m_Timer = QuadrelNow();
    m_ShowingWinLine = true;
    m_FadedWinLine = false;
}

// Plays the win show as three one-time steps, highlight, fade and end, each guarded by a flag. The
// limits are separate checks in that order, so one long frame can pass several of them and still
// run each step.
void QuadrelRack::SimUpdate(const cTime& now) {
    UpdateEmptyingRack(now);
    if (!m_ShowingWinLine) {
        return;
    }
    const s32 elapsed = QuadrelElapsedMs(now, m_Timer);
    const u32 round = RoundType();
    s32 highlightMs = 0;
    s32 fadeMs = 500;
    s32 endMs = 1000;
    // The plain game is tested first and so wins over the fireworks timing. A plain line fades
    // after 2000 ms and ends after 3000, where the defaults are 500 and 1000.
    if (PlainGame()) {
        fadeMs = 2000;
        endMs = 3000;
    } else if (round >= 5 && round <= 7) {
        endMs = 2000;
    } else if (Fireworks() || round == 9) {
        highlightMs = 350;
        fadeMs = 1100;
        endMs = 1600;
    }
    if (!m_HighlightedWinLine && elapsed > highlightMs) {
        gAudioInterface.PlaySFX("line_win");
        for (u32 i = 0; i < m_NumLintuLines; ++i) {
            m_LintuLines[i].Highlight();
        }
        m_HighlightedWinLine = true;
    }
    if (!m_FadedWinLine && elapsed > fadeMs) {
        for (u32 i = 0; i < m_NumLintuLines; ++i) {
            if (PlainGame()) {
                m_LintuLines[i].EnableLoopingHighlight(false);
            }
            if (!Quadrel::m_bEditorEnabled) {
                m_LintuLines[i].FadeOut();
            }
        }
        m_FadedWinLine = true;
    }
    if (elapsed > endMs) {
        m_ShowingWinLine = false;
        const bool findRound = round >= 5 && round <= 7;
        // Elsewhere the lines stay recorded when the show ends, so RemoveWinLines can still take
        // their chips out.
        if (PlainGame() || findRound) {
            ClearLintuLines();
        }
        if (findRound) {
            m_ShowingHiddenLintu = false;
        }
    }
}

// Credits the round to the owner of the first recorded line, then scores each line. The lines must
// still be recorded; with none it does nothing.
void QuadrelRack::ScoreLines(bool roundWin) {
    if (m_NumLintuLines == 0) {
        return;
    }
    Quadrel* game = Quadrel::Get();
    if (roundWin && game != nullptr) {
        const u32 player = game->GetPlayerIdFromColour(m_LintuLines[0].GetColour());
        // Modes 0 and 1 count rounds won, one point per round however many lines were made; the
        // winner display appears only when the mode's round option is not zero.
        if (GameMode() <= 1) {
            game->m_Players[player].AddToScore(1, false);
            const QuadrelOptions& options = game->m_Options;
            const u32 rounds = GameMode() == 1 ? options.optionRoundClassic : options.optionRoundOriginal;
            if (rounds != 0 && Quadrel::m_HudScreen != nullptr) {
                Quadrel::m_HudScreen->PlayWinner(static_cast<s32>(player));
                game->SetPlayerHuds();
            }
        } else {
            const char* animation =
                game->IsComputerPlayer(player) ? "Generic_Lose" : gKRPCustomiseManager.GetKrpWinAnimations();
            gKrumple.PlayAnimation(animation, true, false);
        }
    }
    for (u32 i = 0; i < m_NumLintuLines; ++i) {
        ScoreLine(m_LintuLines[i]);
    }
}

u32 QuadrelRack::ScoreLine(QuadrelLine& line) {
    if (!m_ScoringEnabled) {
        return 0;
    }
    u32 points = 0;
    // Lengths outside 4 to 7 are worth nothing; 7 is the longest run, a full row.
    switch (line.GetLength()) {
        case 4: points = 10; break;
        case 5: points = 20; break;
        case 6: points = 50; break;
        case 7: points = 100; break;
        default: break;
    }
    const u32 round = RoundType();
    const u32 mode = GameMode();
    const Quadrel* game = Quadrel::Get();
    const u32 colour = line.GetColour();
    // Stands before the early returns, so the reward is given even where the line itself earns no
    // points.
    if (round == 0 && line.ContainsBlocker() && game != nullptr) {
        Quadrel::Get()->m_RewardsManager.MadeLintuUsingBlocker(game->GetPlayerIdFromColour(colour));
    }
    // In round types 5 to 7 a line only draws a crowd reaction, a disappointed one when the line
    // on show is the missed one.
    if (round >= 5 && round <= 7) {
        gGameShowManager.PlayCrowdReaction(m_ShowingHiddenLintu ? GameShowCommon::eCR_Ahh : GameShowCommon::eCR_Cheer);
        return 0;
    }
    if ((mode == 0 && round == 0) || mode == 1) {
        return 0;
    }
    // A negative active player counts as player 0, which keeps the unsigned comparisons and the
    // index below meaningful.
    const u32 active = game != nullptr && game->m_ActivePlayer >= 0 ? static_cast<u32>(game->m_ActivePlayer) : 0u;
    if (round == 9) {
        gGameShowManager.PlayCrowdReaction(colour == active ? GameShowCommon::eCR_Cheer : GameShowCommon::eCR_Ahh);
        if (game == nullptr || colour >= game->NumHumanPlayers()) {
            return 0;
        }
    }
    if (round == 10 && colour != active) {
        return 0;
    }
    u32 scoring = colour;
    // Round types 8 and 11 give the points to the active player whatever the line's colour, and
    // build up a multiplier: lines of four and five in one turn add 2 to m_ScoreMultiplier and 10
    // + 20 = 30 to m_MultiplierScore.
    if ((round == 8 || round == 11) && game != nullptr) {
        scoring = static_cast<u32>(game->GetColourFromPlayerId(active));
        QuadrelPlayer& player = Quadrel::Get()->m_Players[active % Quadrel::kPlayers];
        player.m_ScoreMultiplier += 1;
        player.m_MultiplierScore += points;
    }
    // The HUD credits the points when it plays the pop-up.
    if (cFeQuadrelHud_Base* hud = Quadrel::m_HudScreen) {
        S32String& shown = gLinePoints[gNextLinePoints];
        gNextLinePoints = (gNextLinePoints + 1) % kMaxLintuLines;
        shown = S32String{static_cast<s32>(points), 0, 1};
        const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&shown));
        cVector start(0.0f, 0.0f, 0.0f, 0.0f);
        // The pop-up starts at the line's second chip on screen, or at the zero vector when there
        // is none.
        if (const QuadrelChip* second = line.GetChip(1)) {
            cFeQuadrelHud_Base::Convert3DPosTo2DPos(second->GetMatrix().wa, start);
        }
        const s32 panel = game != nullptr ? static_cast<s32>(game->GetTurnIdFromColour(scoring)) : 0;
        hud->SetMessage(GUIStringId("%1"), ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1), panel,
                        static_cast<s32>(scoring), true, static_cast<s32>(points), 0, start);
    }
    PlatformTrace("QuadrelRack: a line of %u scores %u points for colour %u\n", line.GetLength(), points, scoring);
    return points;
}

void QuadrelRack::RemoveWinLines() {
    u32 lowest[kColumns];
    // kRows marks a column from which nothing was removed, as real rows end at kRows - 1.
    std::fill(std::begin(lowest), std::end(lowest), kRows);
    std::vector<QuadrelChip*> listed;
    // All lines are emptied into one list before any chip is removed, since crossing lines share
    // chips.
    while (m_NumLintuLines > 0) {
        QuadrelLine& line = m_LintuLines[m_NumLintuLines - 1];
        while (QuadrelChip* chip = line.PopFront()) {
            listed.push_back(chip);
        }
        --m_NumLintuLines;
    }
    QuadrelChipManager* chips = Chips();
    for (QuadrelChip* chip : listed) {
        const QuadrelChipLocator& at = chip->m_Locator;
        // A chip shared by two lines, or a blocker listed through both slots, comes up again after
        // its slot is empty; skipping it keeps it from being returned to the silo twice.
        if (GetChip(at.m_Column, at.m_Row, at.m_Layer) == nullptr) {
            continue;
        }
        RemoveChip(at.m_Column, at.m_Row, at.m_Layer);
        if (chips != nullptr) {
            chips->ReturnChipToTopOfSilo(chip);
        }
        lowest[at.m_Column] = std::min<u32>(lowest[at.m_Column], at.m_Row);
    }
    for (QuadrelChip* chip : listed) {
        // Only the lowest gap in a column starts a fall, because the fall lifts everything above
        // it: with rows 1 and 3 removed, the call for row 1 also closes row 3.
        if (chip->m_Locator.m_Row == lowest[chip->m_Locator.m_Column]) {
            DropChipsAboveARemoval(chip->m_Locator);
        }
    }
    HighlightLintuChips();
}

// Lifts all chips above the given row out of the column and inserts them again from the bottom up,
// so each lands on the ones already settled. Both layers are lifted, as a blocker ties them
// together.
void QuadrelRack::DropChipsAboveARemoval(const QuadrelChipLocator& locator) {
    const u32 column = locator.m_Column;
    if (column >= kColumns) {
        return;
    }
    s32 hoverRow = -1;
    for (s32 row = kRows - 1; row >= 0; --row) {
        if (m_SuperSquares[column][row].IsHover()) {
            // The hover square is switched off while the lower chips settle; GetNextFreeRow gives
            // no row under a hover square, so they would otherwise be raised onto it.
            m_SuperSquares[column][row].m_Enabled = false;
            hoverRow = row;
            break;
        }
    }
    std::vector<QuadrelChip*> below;
    std::vector<QuadrelChip*> above;
    for (u32 row = locator.m_Row + 1u; row < kRows; ++row) {
        for (u32 layer = 0; layer < kLayers; ++layer) {
            QuadrelChip* chip = m_Chip[column][row][layer];
            if (chip == nullptr) {
                continue;
            }
            m_Chip[column][row][layer] = nullptr;
            if (layer == 1 && chip->IsBlocker()) {
                continue;  // the back copy of a blocker taken with its front
            }
            if (chip->IsBlocker()) {
                m_Chip[column][row][1] = nullptr;
            }
            (hoverRow >= 0 && static_cast<s32>(row) >= hoverRow ? above : below).push_back(chip);
        }
    }
    // Re-inserting also queues each chip for the next line check and refreshes its locator.
    for (QuadrelChip* chip : below) {
        InsertChip(chip, column, chip->m_Locator.m_Layer, false);
    }
    if (hoverRow >= 0) {
        // Switched on again before the upper chips return, so they rest on it. With the square at
        // row 3 and row 1 removed, a checker from row 2 falls to 1 while one from row 4 stops at
        // 3.
        m_SuperSquares[column][hoverRow].m_Enabled = true;
        for (QuadrelChip* chip : above) {
            InsertChip(chip, column, chip->m_Locator.m_Layer, false);
        }
    }
}

s32 QuadrelRack::ScoreMoveSuperSquare(u32 column, u32 row) const {
    if (GameMode() != 5 || column >= kColumns || row >= kRows) {
        return 0;
    }
    static constexpr s32 kValues[] = {0, 3, 4, 5, 5, 2, -1, 1, 5};
    const u32 type = m_SuperSquares[column][row].m_Type;
    // A type beyond the table is worth 0 instead of reading past its end.
    if (type >= sizeof kValues / sizeof kValues[0]) {
        return 0;
    }
    if (type != eSuperSquare_Detonate) {
        return kValues[type];
    }
    const Quadrel* game = Quadrel::Get();
    // With no live game the owner is -1, so neighbouring chips all count as another colour's.
    const s32 own = game != nullptr ? game->m_ActivePlayer : -1;
    s32 value = 1;
    // Slots are counted, not chips, so a blocker weighs double. With an own checker on the left
    // and another colour's blocker on the right the value is 1 - 1 + 2 = 2.
    auto count = [&](u32 c, u32 r) {
        for (u32 layer = 0; layer < kLayers; ++layer) {
            if (const QuadrelChip* chip = m_Chip[c][r][layer]) {
                value += static_cast<s32>(chip->m_Colour) == own ? -1 : 1;
            }
        }
    };
    if (column > 0) {
        count(column - 1, row);
    }
    if (column + 1 < kColumns) {
        count(column + 1, row);
    }
    if (row > 0) {
        count(column, row - 1);
    }
    return value;
}
