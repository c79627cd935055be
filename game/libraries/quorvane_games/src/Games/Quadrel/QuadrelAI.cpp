/*
 * Picks a computer player's column and layer by dropping test chips on a private copy of the rack
 * and scoring the result. TakeTurn copies the rack, notes whose turn it is, lets FindBestMove fill
 * the list of equally good moves, then draws one and shifts it if its slot is full. FindBestMove
 * brackets its tries with TryMove and RevertMove, which share the saved grids and the lookahead
 * position, while CanOpponentWinNextMove probes on top of whatever lies on the copy at that
 * moment. Reset has to run before the first turn, since it colours the test chips and reads the
 * difficulty.
 */
#include "Games/Quadrel/QuadrelAI.h"

#include "Games/Quadrel/Quadrel.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Falls back to lo without a random manager. The callers treat hi as exclusive: Rand(0, size) is
// used directly as an index into the move list.
s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

}  // namespace

void QuadrelAI::Reset() {
    // The colours repeat after kQuadrelColours, so chips 0 to 3 and 4 to 7 are two full sets.
    // FindBestMove drops from the first and CanOpponentWinNextMove from the second, so a probe
    // never reuses the chip object already lying on the working copy.
    for (u32 i = 0; i < kTestChips; ++i) {
        m_Chip[i].Init(static_cast<EChipColour>(i % kQuadrelColours), 0, eChipType_Checker);
    }
    for (u32& column : m_LastPlayerColumn) {
        column = 0;
    }
    m_RackState.Init();
    m_RackStates[0].Init();
    m_RackStates[1].Init();
    m_PotentialMoves.clear();
    m_PotentialMoves.reserve(kReservedMoves);
    const Quadrel* game = Quadrel::Get();
    m_Difficulty = eAIDifficulty_Easy;
    if (game != nullptr) {
        const QuadrelOptions& options = game->m_Options;
        m_Difficulty = game->GetGameMode() == 1   ? options.optionAIDifficultyClassic
                       : game->GetGameMode() == 5 ? options.optionAIDifficultyRemix
                                                  : options.optionAIDifficultyOriginal;
    }
    m_NumErrorsBlocked = 0;
    // On medium, the first 30 overlooked moves that the roll would grant are cancelled in
    // FindBestMove. With an allowance of 0 they take effect at once.
    m_BlockNumErrors = m_Difficulty == eAIDifficulty_Medium ? kMediumBlockedErrors : 0u;
    // The state must not be 0: xorshift maps 0 to 0, so each roll would be 0 and count as a
    // mistake.
    m_ErrorState = kErrorSeed;
    m_LookaheadPosition = 0;
}

u32 QuadrelAI::OverlookPercent() const {
    return m_Difficulty == eAIDifficulty_Easy ? 50u : m_Difficulty == eAIDifficulty_Medium ? 40u : 0u;
}

u32 QuadrelAI::MissPercent() const {
    return m_Difficulty == eAIDifficulty_Easy ? 50u : m_Difficulty == eAIDifficulty_Medium ? 20u : 0u;
}

// Percent 0 returns before anything is drawn, so the sequence does not advance on hard. Otherwise
// a roll below percent counts: at 40, rolls 0 to 39 are mistakes and 40 to 99 are not.
bool QuadrelAI::ChanceOfHumanError(u32 percent) {
    if (percent == 0) {
        return false;
    }
    u32 roll;
    if (m_ErrorRoll) {
        roll = m_ErrorRoll() % 100u;
    } else {
        // xorshift32: the opponent's own sequence, the same in every run from Reset on.
        m_ErrorState ^= m_ErrorState << 13;
        m_ErrorState ^= m_ErrorState >> 17;
        m_ErrorState ^= m_ErrorState << 5;
        roll = m_ErrorState % 100u;
    }
    return roll < percent;
}

// Wraps to 0 after the last player: with three players turn 1 gives 2, and turn 2 gives 0.
u32 QuadrelAI::GetNextTurn(u32 turn) const {
    const Quadrel* game = Quadrel::Get();
    const u32 players = game != nullptr ? game->NumPlayers() : kQuadrelColours;
    return turn + 1 >= players ? 0u : turn + 1;
}

u32 QuadrelAI::Layers() const {
    const Quadrel* game = Quadrel::Get();
    return game != nullptr && game->GetGameMode() == 1 ? 1u : 2u;
}

// A try never changes the squares (they were copied with the rack at the start of the turn), so the
// saved states keep the chip grid alone.
void QuadrelAI::StoreRackState() { m_RackStates[m_LookaheadPosition % kLookahead].CopyChips(m_RackState); }

void QuadrelAI::SetRackState() { m_RackState.CopyChips(m_RackStates[m_LookaheadPosition % kLookahead]); }

// Steps back first, because the grid from before the move was saved at the previous position. Each
// TryMove needs one RevertMove, or the test chip stays on the working copy and distorts the scores
// that follow.
void QuadrelAI::RevertMove() {
    if (m_LookaheadPosition > 0) {
        --m_LookaheadPosition;
    }
    SetRackState();
}

s32 QuadrelAI::TryMove(QuadrelChip* chip, u32 column, u32 layer) {
    // The state before the move is what RevertMove comes back to; the deeper entry is stored by the
    // next try before anything reads it.
    StoreRackState();
    ++m_LookaheadPosition;
    return m_RackState.TestMove(chip, column, layer);
}

bool QuadrelAI::OwnChipBehind(u32 column, u32 row, u32 layer) const {
    const Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return false;
    }
    const QuadrelChip* other = game->m_Rack.GetChip(column, row, 1u - layer);
    return other != nullptr &&
           other->m_Colour == m_Chip[game->GetPlayerIdFromTurnId(m_CurrentPlayerTurn) % kQuadrelColours].m_Colour;
}

bool QuadrelAI::TakeTurn(QuadrelChip* chip, s32& column, s32& layer, bool& useBlocker, QuadrelRack* rack) {
    Quadrel* game = Quadrel::Get();
    if (chip == nullptr || game == nullptr) {
        return false;
    }
    if (rack == nullptr) {
        rack = &game->m_Rack;
    }
    m_RackState.Copy(rack);
    // Set before the search, because FindBestMove, CanOpponentWinNextMove and OwnChipBehind read
    // it to tell the player's own side from the others.
    m_CurrentPlayerTurn = game->GetTurnIdFromColour(chip->m_Colour) % kQuadrelColours;
    if (rack->IsRackEmpty()) {
        column = 3;
        layer = 0;
        m_LastPlayerColumn[m_CurrentPlayerTurn] = 3;
        return true;
    }
    m_LookaheadPosition = 0;
    MoveInfo best{3, 0, 0, 0};
    m_PotentialMoves.clear();
    FindBestMove(m_CurrentPlayerTurn, 0, 3, best);
    m_LookaheadPosition = 0;
    // A single candidate is already held in best, so only a tie needs a draw.
    if (m_PotentialMoves.size() > 1) {
        best = m_PotentialMoves[static_cast<u32>(Rand(0, static_cast<s32>(m_PotentialMoves.size())))];
        if (game->GetGameMode() == 1) {
            useBlocker = true;
        } else if (game->GetGameMode() != 2) {
            useBlocker = PlayBlocker(chip->m_Colour, best, m_CurrentPlayerTurn);
        }
    }
    column = best.m_Column;
    layer = best.m_Layer;
    // A score of 0 means the search found neither a gain nor a threat, so the slot is drawn from
    // the whole rack. best keeps its old column, which the loop below uses as its turning point.
    if (best.m_Score == 0) {
        column = Rand(0, QuadrelRack::kColumns);
        layer = Rand(0, QuadrelRack::kLayers);
    }
    u32 steps = 0;
    // Steps through the columns and changes layer on reaching best's column, which visits each
    // slot once. With seven columns, a start at column 5, layer 0 and best column 3, it tries 5,
    // 6, 0, 1, 2 in layer 0, then 3 round to 2 in layer 1, then 3 and 4 in layer 0. A blocker was
    // chosen for the first slot only, so moving on cancels it.
    while (rack->IsColumnFull(static_cast<u32>(column), static_cast<u32>(layer))) {
        useBlocker = false;
        column = (column + 1) % static_cast<s32>(QuadrelRack::kColumns);
        if (column == best.m_Column) {
            layer = (layer + 1) % static_cast<s32>(QuadrelRack::kLayers);
        }
        if (++steps >= QuadrelRack::kColumns * QuadrelRack::kLayers) {
            m_LastPlayerColumn[m_CurrentPlayerTurn] = 0;
            return false;
        }
    }
    m_LastPlayerColumn[m_CurrentPlayerTurn] = static_cast<u32>(column);
    return true;
}

// TakeTurn passes the current turn, so own moves are scored first and threats are then weighed
// against the best of them. With an own best of 3, a threat of -2 is skipped because 2 < 3, while
// a threat of -3 passes and replaces the own move, since -3 is the lower score.
void QuadrelAI::FindBestMove(u32 turn, u32, u32, MoveInfo& best) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    // Taken before any chip is tried, as the baseline for the test further down that rejects moves
    // which open a win.
    const bool oppCanWin = CanOpponentWinNextMove();
    const u32 mode = game->GetGameMode();
    const u32 players = game->NumPlayers();
    u32 t = turn;
    for (u32 p = 0; p < players; ++p, t = GetNextTurn(t)) {
        const bool own = t == m_CurrentPlayerTurn;
        const s32 sign = own ? 1 : -1;
        const u32 playerId = game->GetPlayerIdFromTurnId(t) % kQuadrelColours;
        const bool human = game->IsHumanPlayer(playerId);
        for (u32 layer = 0; layer < Layers(); ++layer) {
            for (u32 column = 0; column < QuadrelRack::kColumns; ++column) {
                MoveInfo m{static_cast<s32>(column), static_cast<s32>(layer), 0, t};
                if (IsColumnFull(column, layer)) {
                    continue;
                }
                if (human && ChanceOfHumanError(OverlookPercent())) {
                    if (m_NumErrorsBlocked < m_BlockNumErrors) {
                        ++m_NumErrorsBlocked;
                    } else {
                        continue;
                    }
                }
                const s32 row = TryMove(&m_Chip[playerId], column, layer);
                if (row < 0) {
                    // TryMove advances the lookahead position even when the chip finds no row, so
                    // the position still has to be taken back.
                    RevertMove();
                    continue;
                }
                m.m_Score = sign * static_cast<s32>(m_RackState.ScoreMove(column, static_cast<u32>(row), layer));
                // Stays 0 for opponents, for a missed super square and while fireworks run. A
                // negative super square score rules the move out.
                s32 ss = 0;
                if (own && !ChanceOfHumanError(MissPercent()) && !game->m_Game.m_Fireworks) {
                    ss = game->m_Rack.ScoreMoveSuperSquare(column, static_cast<u32>(row));
                    if (ss < 0) {
                        RevertMove();
                        continue;
                    }
                }
                // Opponents' scores are negated, so only an own move can reach 4 here. The win
                // ends the search, and the list is cut to this one entry so that TakeTurn has no
                // tie to draw from.
                if (m.m_Score >= 4 && m.m_Score > ss) {
                    if (ChanceOfHumanError(MissPercent())) {
                        RevertMove();
                        continue;
                    }
                    m_PotentialMoves.assign(1, m);
                    best = m;
                    RevertMove();
                    return;
                }
                if (human && m.m_Score <= -4 && m.m_Score < -ss && ChanceOfHumanError(MissPercent())) {
                    RevertMove();
                    continue;
                }
                // Asked while the own chip still lies on the working copy, so it must precede the
                // revert. If an opponent could win beforehand, the test is skipped, as it could
                // otherwise reject nearly every move.
                if (own && !oppCanWin && CanOpponentWinNextMove()) {
                    RevertMove();
                    continue;
                }
                if (own) {
                    if ((mode == 2 && column == m_LastPlayerColumn[m_CurrentPlayerTurn]) ||
                        OwnChipBehind(column, static_cast<u32>(row), layer)) {
                        RevertMove();
                        continue;
                    }
                    if (ss > m.m_Score) {
                        m.m_Score = ss;
                    }
                    if (m.m_Score > best.m_Score) {
                        m_PotentialMoves.assign(1, m);
                        best = m;
                    } else if (m.m_Score == best.m_Score) {
                        m_PotentialMoves.push_back(m);
                    }
                    RevertMove();
                    continue;
                }
                if (mode == 2 || (mode == 5 && -m.m_Score < 4) || -m.m_Score < best.m_Score) {
                    RevertMove();
                    continue;
                }
                // Before blocking a threat short of a win, hard replaces the opponent's test chip
                // with its own in the same slot and checks whether that hands an opponent a win. A
                // threat of -4 or lower is blocked without this check.
                if (m_Difficulty == eAIDifficulty_Hard && m.m_Score > -4) {
                    RevertMove();
                    const u32 ownId = game->GetPlayerIdFromTurnId(m_CurrentPlayerTurn) % kQuadrelColours;
                    const s32 ownRow = TryMove(&m_Chip[ownId], column, layer);
                    const bool opens = ownRow >= 0 && CanOpponentWinNextMove();
                    RevertMove();
                    if (opens) {
                        continue;
                    }
                } else {
                    RevertMove();
                }
                if (m.m_Score < best.m_Score) {
                    m_PotentialMoves.assign(1, m);
                    best = m;
                } else if (m.m_Score == best.m_Score) {
                    m_PotentialMoves.push_back(m);
                }
            }
        }
    }
}

// Works on the rack as it stands, including a chip that FindBestMove has just dropped. A line
// score of 4 or a positive super square counts as a win, and the first one found ends the search.
bool QuadrelAI::CanOpponentWinNextMove() {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return false;
    }
    const u32 players = game->NumPlayers();
    for (u32 t = 0; t < players; ++t) {
        if (t == m_CurrentPlayerTurn) {
            continue;
        }
        QuadrelChip* chip = &m_Chip[game->GetPlayerIdFromTurnId(t) % kQuadrelColours + 4];
        for (u32 layer = 0; layer < Layers(); ++layer) {
            for (u32 column = 0; column < QuadrelRack::kColumns; ++column) {
                if (IsColumnFull(column, layer)) {
                    continue;
                }
                // A try changes one slot of the working copy and nothing reads the saved racks in
                // between, so undoing that slot is the revert, without copying the grid twice per try
                // (42 tries each time this asks).
                const s32 row = m_RackState.TestMove(chip, column, layer);
                bool wins = false;
                if (row >= 0) {
                    wins = m_RackState.ScoreMove(column, static_cast<u32>(row), layer) >= 4 ||
                           (!game->m_Game.m_Fireworks && game->m_Rack.ScoreMoveSuperSquare(column, static_cast<u32>(row)) > 0);
                    m_RackState.m_Chip[column][row][layer] = nullptr;
                }
                if (wins) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Agrees only if the colour has a blocker left, the chosen move stops a winning threat, and the
// tied moves hold both layers of its column. Ties at column 4 in layers 0 and 1 with -4 qualify if
// both are still open in the game's rack; one of them alone does not.
bool QuadrelAI::PlayBlocker(u32 colour, MoveInfo move, u32) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr || game->m_ChipManager.GetNumberBlockersInSilo(colour) == 0 || move.m_Score > -4) {
        return false;
    }
    bool front = false;
    bool back = false;
    for (const MoveInfo& m : m_PotentialMoves) {
        if (m.m_Column == move.m_Column) {
            front = front || m.m_Layer == 0;
            back = back || m.m_Layer == 1;
        }
    }
    const u32 column = static_cast<u32>(move.m_Column);
    return front && back && !game->m_Rack.IsColumnFull(column, 0) && !game->m_Rack.IsColumnFull(column, 1);
}
