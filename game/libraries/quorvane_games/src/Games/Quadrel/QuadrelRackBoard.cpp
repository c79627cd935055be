// The rack's whole-board work: emptying, the tide rows, the filled back layer, the hidden-line finders,
// the opponent's side-effect-free board, queries, the hit test and the intro.
#include <algorithm>
#include <cstring>
#include <utility>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Quadrel/QuadrelRack.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "random_number_manager/RandomNumberManager.h"

using namespace QuadrelPlacement;

namespace {

// Without a random manager the result is lo, so callers still get a legal value. They treat hi as
// exclusive: Rand(0, kColumns) is used directly as a column index.
s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}
QuadrelChipManager* Chips() { return Quadrel::Get() != nullptr ? &Quadrel::Get()->m_ChipManager : nullptr; }
void ToSilo(QuadrelChip* chip) {
    if (QuadrelChipManager* chips = Chips()) {
        chips->ReturnChipToTopOfSilo(chip);
    }
}
QuadrelChip* PopChecker(u32 colour) { return Chips() != nullptr ? Chips()->PopCheckerFromSilo(colour) : nullptr; }

}  // namespace

s32 QuadrelRack::ShuffleRand(u32 n) { return Rand(0, static_cast<s32>(n)); }

u32 QuadrelRack::CountOccupiedSlots() const {
    u32 count = 0;
    for (const auto& column : m_Chip) {
        for (const auto& row : column) {
            count += (row[0] != nullptr ? 1u : 0u) + (row[1] != nullptr ? 1u : 0u);
        }
    }
    return count;
}

// [SECTION] Emptying

void QuadrelRack::EmptyRack() {
    m_EmptyingRack = true;
    m_Timer = QuadrelNow();
    // Counted before StartVanishAllChips, which already takes chips out of the rack. 31 occupied
    // slots or more get the long sound, 30 or fewer the short one; a blocker counts as 2 because
    // it holds both slots of its cell.
    gAudioInterface.PlaySFX(CountOccupiedSlots() > 30 ? "chip_endgame_long" : "chip_endgame_short");
    StartVanishAllChips();
}

// Queues the rack's chips in random order and starts the first one straight away;
// UpdateVanishingChips then releases the rest one at a time. Chips that have already faded out
// have nothing left to show and go directly to the silo.
void QuadrelRack::StartVanishAllChips() {
    m_EjectChipInterval = Rand(5, 21);
    for (u32 row = 0; row < kRows; ++row) {
        for (u32 column = 0; column < kColumns; ++column) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                QuadrelChip* chip = m_Chip[column][row][layer];
                // A blocker is stored in both slots, so its back copy is skipped; otherwise the
                // same chip would be queued twice.
                if (chip == nullptr || (layer == 1 && chip->IsBlocker())) {
                    continue;
                }
                if (chip->m_FadedOut) {
                    ToSilo(chip);
                    RemoveChip(column, row, layer);
                } else {
                    m_ChipsToRemove.push_back(chip);
                }
            }
        }
    }
    if (m_ChipsToRemove.empty()) {
        m_EmptyingRack = false;
        return;
    }
    // Each entry swaps with a random one at or before it. At i = 3 the draw is from 0 to 3, so an
    // entry may also stay put.
    for (u32 i = 1; i < m_ChipsToRemove.size(); ++i) {
        const s32 j = ShuffleRand(i + 1);
        std::swap(m_ChipsToRemove[i], m_ChipsToRemove[static_cast<u32>(j)]);
    }
    StartVanishing(m_ChipsToRemove.front());
}

// Expects chip to be the front of m_ChipsToRemove, because it pops the front without comparing.
// The chip leaves its slot now, but m_ChipsOutOfRack holds it until its timer runs out and it can
// go to the silo.
void QuadrelRack::StartVanishing(QuadrelChip* chip) {
    m_ChipsToRemove.pop_front();
    const QuadrelChipLocator& at = chip->m_Locator;
    if (GetChip(at.m_Column, at.m_Row, at.m_Layer) != chip) {
        return;  // its slot was emptied meanwhile
    }
    RemoveChip(at.m_Column, at.m_Row, at.m_Layer);
    chip->DoHighlight();
    chip->FadeOut(true);
    chip->StartTimer(kVanishMs);
    m_ChipsOutOfRack.push_back(chip);
}

void QuadrelRack::UpdateEmptyingRack(const cTime& now) {
    if (m_EmptyingRack) {
        UpdateVanishingChips(now);
    }
}

// One step of the animation: at most one chip returns to the silo and at most one starts vanishing
// per call. Only the front of m_ChipsOutOfRack is tested, which suits chips that were queued in
// order with the same kVanishMs.
void QuadrelRack::UpdateVanishingChips(const cTime& now) {
    if (!m_ChipsOutOfRack.empty() && m_ChipsOutOfRack.front()->IsTimerUp()) {
        ToSilo(m_ChipsOutOfRack.front());
        m_ChipsOutOfRack.pop_front();
    }
    // The interval is drawn again after each release, so the chips leave at an uneven pace. With
    // an interval of 5, the next one goes once more than 5 ms have passed.
    if (!m_ChipsToRemove.empty() && QuadrelElapsedMs(now, m_Timer) > m_EjectChipInterval) {
        m_Timer = now;
        m_EjectChipInterval = Rand(5, 21);
        StartVanishing(m_ChipsToRemove.front());
    }
    // Both queues must be empty, as the last chips may still be fading after the removal queue has
    // run out.
    if (m_ChipsOutOfRack.empty() && m_ChipsToRemove.empty()) {
        m_EmptyingRack = false;
    }
}

void QuadrelRack::EmptyRackQuick() {
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 row = 0; row < kRows; ++row) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                if (QuadrelChip* chip = m_Chip[column][row][layer]) {
                    ToSilo(chip);
                    m_Chip[column][row][layer] = nullptr;
                }
            }
        }
    }
    // The insertion history must go too, since LastChipLandedInSuperSquare and ApplySuperSquare
    // read its last entry as a chip on the board.
    m_ChipsInserted.clear();
}

void QuadrelRack::EjectChip(u32 column, u32 row, u32 layer) {
    QuadrelChip* chip = GetChip(column, row, layer);
    if (chip == nullptr) {
        return;
    }
    const Quadrel* game = Quadrel::Get();
    chip->EnableTrailEffect(true);
    chip->Eject(game != nullptr && game->GetGameMode() == 2 ? 150.0f : 100.0f);
    m_ChipsOutOfRack.push_back(chip);
    RemoveChip(column, row, layer);
}

// [SECTION] Tide

void QuadrelRack::MoveChipsUpARow(u32 column, u32 layer) {
    if (column >= kColumns || layer >= kLayers) {
        return;
    }
    // Works from the top row down so that each chip moves into a row already cleared; going
    // upwards would overwrite the next chip before it had moved.
    for (s32 row = kRows - 1; row >= 0; --row) {
        QuadrelChip* chip = m_Chip[column][row][layer];
        if (chip == nullptr) {
            continue;
        }
        m_Chip[column][row][layer] = nullptr;
        if (row == static_cast<s32>(kRows) - 1) {
            // The top row has nowhere to go, so its chips return to the silo. A blocker is
            // returned from the front pass only, because its back slot holds the same chip.
            if (!chip->IsBlocker() || layer == 0) {
                ToSilo(chip);
            }
            continue;
        }
        chip->StopMoving();
        m_Chip[column][row + 1][layer] = chip;
        if (chip->IsBlocker() && layer == 1) {
            continue;  // the back copy only moves with the cell
        }
        chip->SetHeight(RowHeight(static_cast<u32>(row + 1)));
        chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row + 1), static_cast<u8>(chip->IsBlocker() ? 0 : layer)};
    }
}

// Pushes every column up one row and fills row 0 in both slots with random player colours, trying
// another colour when one would make a line. With no players the rows still move up and row 0
// stays empty.
void QuadrelRack::AddBottomRow() {
    for (u32 column = 0; column < kColumns; ++column) {
        MoveChipsUpARow(column, 0);
        MoveChipsUpARow(column, 1);
    }
    const Quadrel* game = Quadrel::Get();
    const u32 players = game != nullptr ? game->NumPlayers() : 0u;
    if (players == 0) {
        return;
    }
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 layer = 0; layer < kLayers; ++layer) {
            u32 colour = static_cast<u32>(Rand(0, static_cast<s32>(players)));
            // One attempt per player colour. With 2 players and a start at colour 1, the tries are
            // 1 and then 0. An empty silo uses up an attempt as well, so the slot stays empty if
            // the last colour tried has no chip left.
            for (u32 attempt = 0; attempt < players; ++attempt) {
                QuadrelChip* chip = PopChecker(colour);
                if (chip == nullptr) {
                    colour = (colour + 1) % players;
                    continue;
                }
                m_Chip[column][0][layer] = chip;
                PlaceAtSlot(chip, column, 0, layer, LayerSide(layer));
                chip->EnableFillEffect(layer == 1);
                chip->DoTideEffect();
                u32 longest = 0;
                if (!CheckCell(column, 0, chip->m_Colour, longest)) {
                    break;
                }
                // The line that CheckCell found is wiped even when the chip stays;
                // CheckRowForLintu can look for it afresh later.
                ClearLintuLines();
                if (attempt + 1 == players) {
                    break;  // the last colour stays, line or not
                }
                m_Chip[column][0][layer] = nullptr;
                ToSilo(chip);
                colour = (colour + 1) % players;
            }
        }
    }
}

bool QuadrelRack::CheckRowForLintu(u32 row) {
    bool found = false;
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 layer = 0; layer < kLayers; ++layer) {
            if (QuadrelChip* chip = GetChip(column, row, layer)) {
                // The call stands left of the || so that it runs for each chip even after a line
                // was found; the other way round, later lines in the row would be missed.
                found = CheckForLintu(chip) || found;
            }
        }
    }
    return found;
}

// [SECTION] The filled back layer

void QuadrelRack::AddCompleteBackLayer() {
    auto backFree = [this] {
        for (u32 column = 0; column < kColumns; ++column) {
            if (GetNextFreeRow(column, 1) != -1) {
                return true;
            }
        }
        return false;
    };
    u32 colour = 0;
    // Colours in a row that placed nothing; a whole pass of them ends the fill, so a board on which no
    // colour fits (or silos that ran dry) cannot keep it going.
    u32 idle = 0;
    // Each pass offers one chip of the current colour to the columns, starting at a random one and
    // wrapping round. The chip stays in the first column where it makes no line; failing that it
    // returns to the silo, and the next colour is up.
    while (backFree()) {
        if (idle >= kQuadrelColours) {
            PlatformTrace("QuadrelRack: the back layer cannot be completed without a line, left part-filled\n");
            break;
        }
        QuadrelChip* chip = PopChecker(colour);
        u32 column = static_cast<u32>(Rand(0, kColumns));
        bool placed = false;
        for (u32 attempt = 0; attempt < kColumns && !placed; ++attempt) {
            if (chip == nullptr) {
                continue;
            }
            const s32 row = GetNextFreeRow(column, 1);
            if (row == -1) {
                column = (column + 1) % kColumns;
                continue;
            }
            const u32 r = static_cast<u32>(row);
            m_Chip[column][r][1] = chip;
            PlaceAtSlot(chip, column, r, 1, LayerSide(1));
            // Recorded as an insertion while still on trial, so the failure branch has to pop it
            // again as well as clear the slot.
            m_ChipsInserted.push_back(chip);
            chip->EnableFillEffect(true);
            CheckForHoverSquare(chip, column, r);
            u32 longest = 0;
            if (CheckCell(column, r, chip->m_Colour, longest)) {
                ClearLintuLines();
                m_Chip[column][r][1] = nullptr;
                m_ChipsInserted.pop_back();
                column = (column + 1) % kColumns;
            } else {
                placed = true;
            }
        }
        if (chip != nullptr && !placed) {
            ToSilo(chip);
        }
        idle = placed ? 0 : idle + 1;
        colour = (colour + 1) % kQuadrelColours;
    }
}

// [SECTION] Hidden lines

void QuadrelRack::FindHiddenCheckerLintu(EChipColour colour) {
    // Tries one borrowed chip in the landing cell of each column and slot and stops at the first
    // that completes a line. The slot is cleared before the result is looked at, so the slots end
    // as they began whether or not a line turns up.
    QuadrelChip* test = PopChecker(colour);
    if (test == nullptr) {
        return;
    }
    m_ShowingHiddenLintu = true;
    m_bHiddenLintuFound = false;
    for (u32 column = 0; column < kColumns; ++column) {
        for (u32 layer = 0; layer < kLayers; ++layer) {
            const s32 row = GetNextFreeRow(column, layer);
            if (row == -1) {
                continue;
            }
            const u32 r = static_cast<u32>(row);
            m_Chip[column][r][layer] = test;
            test->m_Locator = {static_cast<u8>(column), static_cast<u8>(r), static_cast<u8>(layer)};
            u32 longest = 0;
            const bool found = CheckCell(column, r, colour, longest);
            m_Chip[column][r][layer] = nullptr;
            if (found) {
                ClearLintuLines();
                ToSilo(test);
                // The grid selector deploys its chip here once it exists.
                m_HiddenLintuFound = test->m_Locator;
                m_bHiddenLintuFound = true;
                return;
            }
        }
    }
    ToSilo(test);
}

// The same search for a blocker. One chip takes both slots of its cell, so there is a single test
// per column and the chip is written to front and back, with the front slot as its locator.
void QuadrelRack::FindHiddenBlockerLintu(EChipColour colour) {
    QuadrelChip* test = Chips() != nullptr ? Chips()->PopBlockerFromSilo(colour) : nullptr;
    if (test == nullptr) {
        return;
    }
    m_ShowingHiddenLintu = true;
    m_bHiddenLintuFound = false;
    for (u32 column = 0; column < kColumns; ++column) {
        const s32 row = GetNextFreeBlockerRow(column);
        if (row == -1) {
            continue;
        }
        const u32 r = static_cast<u32>(row);
        m_Chip[column][r][0] = test;
        m_Chip[column][r][1] = test;
        test->m_Locator = {static_cast<u8>(column), static_cast<u8>(r), 0};
        u32 longest = 0;
        const bool found = CheckCell(column, r, colour, longest);
        m_Chip[column][r][0] = nullptr;
        m_Chip[column][r][1] = nullptr;
        if (found) {
            ClearLintuLines();
            ToSilo(test);
            m_HiddenLintuFound = test->m_Locator;
            m_bHiddenLintuFound = true;
            return;
        }
    }
    ToSilo(test);
}

// [SECTION] The opponent's board

void QuadrelRack::Copy(const QuadrelRack* source) {
    if (source == nullptr || source == this) {
        return;
    }
    // Copies pointers, not chips: both racks then refer to the same chip objects, but a slot
    // changed in one leaves the other alone. The insertion history and the vanish queues are not
    // taken over.
    std::memcpy(m_Chip, source->m_Chip, sizeof m_Chip);
    std::copy(&source->m_SuperSquares[0][0], &source->m_SuperSquares[0][0] + kColumns * kRows, &m_SuperSquares[0][0]);
}

// Puts a chip in the landing cell without an insertion record and returns the row, or -1 if there
// is no room or no chip. The chip's own locator changes, which shows in each rack sharing that
// chip, and nothing here undoes the move.
s32 QuadrelRack::TestMove(QuadrelChip* chip, u32 column, u32 layer) {
    const s32 row = GetNextFreeRow(column, layer);
    if (row == -1 || chip == nullptr) {
        return -1;
    }
    m_Chip[column][row][layer] = chip;
    chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), static_cast<u8>(layer)};
    return row;
}

u32 QuadrelRack::ScoreMove(u32 column, u32 row, u32 layer) {
    const QuadrelChip* chip = GetChip(column, row, layer);
    if (chip == nullptr) {
        return 0;
    }
    // What the line scans through the cell measure (the longest run of the chip's colour along the
    // row, the column and both diagonals, a cell counting when either slot holds it), without building
    // their lines: the opponent scores every slot it tries this way. The row and the column go first;
    // a diagonal with no more cells than the best run so far cannot beat it and is not walked.
    const EChipColour colour = chip->m_Colour;
    u32 longest = std::max(LongestRun(column, row, 1, 0, colour), LongestRun(column, row, 0, 1, colour));
    for (const s32 dr : {1, -1}) {
        // With a best run of 4 so far, a diagonal of 4 cells is skipped and one of 5 is walked.
        if (LineLength(column, row, 1, dr) > longest) {
            longest = std::max(longest, LongestRun(column, row, 1, dr, colour));
        }
    }
    ClearLintuLines();
    return longest;
}

namespace {

// Steps from `at` to the edge of a side of `size` cells going by `d` (-1, 0 or 1); 0 does not limit.
s32 StepsToEdge(u32 at, s32 d, u32 size) {
    // On a side of 7 cells, position 2 has 7 - 1 - 2 = 4 steps going up and 2 going down.
    return d > 0 ? static_cast<s32>(size - 1 - at) : d < 0 ? static_cast<s32>(at) : static_cast<s32>(size);
}

}  // namespace

// Number of cells on the whole line through this cell, edge to edge. Whichever side is nearer ends
// a diagonal: with 2 steps possible behind and 3 ahead, the line has 2 + 1 + 3 = 6 cells.
u32 QuadrelRack::LineLength(u32 column, u32 row, s32 dc, s32 dr) {
    const s32 back = std::min(StepsToEdge(column, -dc, kColumns), StepsToEdge(row, -dr, kRows));
    const s32 forward = std::min(StepsToEdge(column, dc, kColumns), StepsToEdge(row, dr, kRows));
    return static_cast<u32>(back + 1 + forward);
}

// Walks the line from edge to edge, so the best run counts even if it does not pass through the
// given cell. Cells that match as yes, yes, no, yes, yes, yes give 3.
u32 QuadrelRack::LongestRun(u32 column, u32 row, s32 dc, s32 dr, EChipColour colour) const {
    const s32 behind = std::min(StepsToEdge(column, -dc, kColumns), StepsToEdge(row, -dr, kRows));
    s32 c = static_cast<s32>(column) - behind * dc;
    s32 r = static_cast<s32>(row) - behind * dr;
    const u32 cells = LineLength(column, row, dc, dr);
    u32 longest = 0;
    u32 run = 0;
    for (u32 i = 0; i < cells; ++i, c += dc, r += dr) {
        const QuadrelChip* front = m_Chip[c][r][0];
        const QuadrelChip* back = m_Chip[c][r][1];
        const bool matches = (front != nullptr && front->m_Colour == colour) || (back != nullptr && back->m_Colour == colour);
        run = matches ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Sets the slot and the locator only; a chip already in the slot is overwritten, not returned to
// the silo.
bool QuadrelRack::AddChecker(QuadrelChip* chip, u32 column, u32 row, u32 layer) {
    if (chip == nullptr || column >= kColumns || row >= kRows || layer >= kLayers) {
        return false;
    }
    m_Chip[column][row][layer] = chip;
    chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), static_cast<u8>(layer)};
    return true;
}

// [SECTION] Queries

bool QuadrelRack::IsRackFull() const {
    for (u32 column = 0; column < kColumns; ++column) {
        if (GetNextFreeRow(column, 0) != -1 || GetNextFreeRow(column, 1) != -1) {
            return false;
        }
    }
    return true;
}

bool QuadrelRack::IsRackEmpty() const {
    for (u32 column = 0; column < kColumns; ++column) {
        if (GetNextFreeRow(column, 0) != 0 || GetNextFreeRow(column, 1) != 0) {
            return false;
        }
    }
    return true;
}

bool QuadrelRack::RackContainsColourChip(EChipColour colour) const {
    for (const auto& column : m_Chip) {
        for (const auto& row : column) {
            for (const QuadrelChip* chip : row) {
                if (chip != nullptr && chip->m_Colour == colour) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Returns the first chip whose projected position is less than 10 units from the point on both
// axes, not the nearest. The search runs from row 0 upwards and takes the front slot before the
// back, so a front chip wins over the one behind it.
QuadrelChip* QuadrelRack::HitRackChip(f32 x, f32 y) const {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return nullptr;
    }
    for (u32 row = 0; row < kRows; ++row) {
        for (u32 column = 0; column < kColumns; ++column) {
            for (u32 layer = 0; layer < kLayers; ++layer) {
                QuadrelChip* chip = m_Chip[column][row][layer];
                if (chip == nullptr) {
                    continue;
                }
                const cVector screen = game->Get2DPosition(chip->GetMatrix().wa);
                if (screen.x - 10.0f < x && x < screen.x + 10.0f && screen.y - 10.0f < y && y < screen.y + 10.0f) {
                    return chip;
                }
            }
        }
    }
    return nullptr;
}

void QuadrelRack::PlayIntro() {
    if (auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(m_Rack.GetpHybrid(), ePLUGIN_ANIMATE))) {
        animate->StartAnimationByName("Intro", false, true, Callback0<void>());
    }
}
